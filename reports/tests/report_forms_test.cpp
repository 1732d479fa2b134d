// The configuration report forms: what their definitions hold, that they stream back unchanged,
// a run over an editor's tables, the fill from the editor's controls and the band handlers.
#include "report/controls/tests/controls_support.h"
#include "reports/report_forms.h"
#include "reports/tests/fake_editor.h"

#include "classlib/component/filer.h"
#include "classlib/data/dataset.h"
#include "classlib/graphics/picture.h"
#include "report/core/controllers.h"
#include "report/output/output_unit.h"
#include "report/output/rtf_filter.h"
#include "report/output/tests/output_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <memory>

namespace report_forms_test {

using namespace reports;
using namespace controls_support;
using reports_testing::FakeEditor;

// Fixture that gives each test freshly created HX2 and HX3 forms, plus helpers to look up
// components by type or name and to collect the printed texts. A test that wants editor values
// creates a FakeEditor and calls FillReportHX2 before run().
class ReportForms : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        RegisterReportForms();
        hx2.reset(CreateReportHX2());
        hx3.reset(CreateReportHX3());
    }
    // The forms go in the reverse order of their creation, and before the base fixture is torn
    // down.
    void TearDown() override {
        hx3.reset();
        hx2.reset();
        ControlsTest::TearDown();
    }
    // Counts by dynamic_cast, so an object of a class derived from T counts as a T as well.
    template <class T> int count(classlib::TComponent* form) {
        int n = 0;
        for (int i = 0; i < form->ComponentCount(); ++i)
            n += dynamic_cast<T*>(form->Components(i)) ? 1 : 0;
        return n;
    }
    // Null both when the name is unknown and when the component has another type.
    template <class T> T* find(classlib::TComponent* form, const char* name) {
        return dynamic_cast<T*>(form->FindComponent(name));
    }
    // A file that can't be opened gives an empty string, so a comparison with the written
    // definition fails instead of crashing.
    static std::string resource(const char* name) {
        QFile f(QString(KX_SOURCE_DIR) + "/reports/forms/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    // Every text of the run, in print order.
    Texts run() {
        // Works on hx2 and does no fill of its own: captions are whatever the last fill left,
        // while the table rows are read during this run.
        report::TBriskRep* rep = hx2->BriskRep1();
        rep->Prepare();
        return AllTexts(rep);
    }
    std::unique_ptr<THX13_rep> hx2;
    std::unique_ptr<THX3_rep> hx3;
};

TEST_F(ReportForms, BothFormsHoldTheirBandsControlsAndSettings) {
    // Creating a form also sets its global pointer, which is checked here against the fixture's
    // own.
    EXPECT_EQ(HX13_rep, hx2.get());
    EXPECT_EQ(HX3_rep, hx3.get());
    struct Expect {
        classlib::TComponent* form;
        int subDetails, labels, rules, dataTexts, images, sysData;
    };
    // HX3 has one sub-detail, 31 labels and one rule fewer than HX2; the other counts are the
    // same.
    for (const Expect& e :
         {Expect{hx2.get(), 7, 107, 18, 19, 8, 4}, Expect{hx3.get(), 6, 76, 17, 19, 8, 4}}) {
        SCOPED_TRACE(e.form->Name());
        EXPECT_EQ(count<report::TBkSubDetail>(e.form), e.subDetails);
        EXPECT_EQ(count<report::TBkLabel>(e.form), e.labels);
        EXPECT_EQ(count<report::TBkHRule>(e.form), e.rules);
        EXPECT_EQ(count<report::TBkDBText>(e.form), e.dataTexts);
        EXPECT_EQ(count<report::TBkImage>(e.form), e.images);
        EXPECT_EQ(count<report::TBkSysData>(e.form), e.sysData);
        // Since count casts dynamically, six bands beside seven sub-details on HX2 also shows that
        // a sub-detail is not counted as a TBkBand.
        EXPECT_EQ(count<report::TBkBand>(e.form), 6);
        auto* rep = find<report::TBriskRep>(e.form, "BriskRep1");
        ASSERT_NE(rep, nullptr);
        EXPECT_EQ(rep->ReportTitle(), "HX1v3 configuration report");
        EXPECT_EQ(rep->Page()->Orientation(), report::TPrinterOrientation::poLandscape);
        EXPECT_TRUE(rep->GetPrintIfEmpty());
        for (const char* filter : {"BkPDFFilter1", "BkWMFFilter1", "BkRTFFilter1"})
            EXPECT_NE(e.form->FindComponent(filter), nullptr) << filter;
        // The check-box pictures: 13 x 13 bitmaps, checked and empty ones differ.
        auto* checked = find<report::TBkImage>(e.form, "BkImage1");
        auto* empty = find<report::TBkImage>(e.form, "BkImage2");
        // Must be an ASSERT, because the lines below dereference these pointers.
        ASSERT_TRUE(checked && empty && checked->Picture()->Graphic());
        EXPECT_EQ(checked->Picture()->Graphic()->Width(), 13);
        EXPECT_EQ(checked->Picture()->Graphic()->Height(), 13);
        EXPECT_NE(checked->Picture()->WriteData(), empty->Picture()->WriteData());
    }
    // The counts can't tell which components HX3 lacks, so a few are checked by name.
    EXPECT_EQ(hx3->FindComponent("BkSubDetail1"), nullptr);
    EXPECT_EQ(hx3->FindComponent("BkLabel44"), nullptr);
    EXPECT_NE(hx3->FindComponent("BkHRule7"), nullptr);
    EXPECT_EQ(hx2->Caption(), "HX2 report");
    EXPECT_FALSE(hx2->isVisible());
}

// Writes each form as text and compares it with the definition file it belongs to, so a property
// lost or changed in reading or writing shows up as a difference.
TEST_F(ReportForms, DefinitionsStreamBackUnchanged) {
    // Roots standing in for the editors, so that the references are bound and written back.
    std::vector<std::unique_ptr<classlib::TComponent>> roots;
    for (const char* editor : {"HX13_cfg", "HX3_cfg"}) {
        auto root = std::make_unique<classlib::ComponentObject>();
        root->SetName(editor);
        // The same four names that FakeEditor gives its tables.
        for (const char* t :
             {"ClientDataSet1", "ClientDataSet2", "ClientDataSet3", "ClientDataSet4"})
            (new classlib::TClientDataSet(root.get()))->SetName(t);
        // The global list is given a plain pointer while the vector keeps ownership, so each root
        // has to be taken off the list before the vector is destroyed.
        classlib::AddGlobalRoot(root.get());
        roots.push_back(std::move(root));
    }
    for (auto [form, file] :
         {std::pair<classlib::TComponent*, const char*>{hx2.get(), "hx13_rep.txt"},
          {hx3.get(), "hx3_rep.txt"}}) {
        const std::string written = classlib::WriteComponentText(form);
        // Setting the variable to any value, even an empty one, rewrites the definition file
        // before the comparison, which then compares the text with what was just written. Leave it
        // unset for a real check.
        if (std::getenv("KX_UPDATE_FIXTURES")) {
            QFile out(QString(KX_SOURCE_DIR) + "/reports/forms/" + file);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(written.data(), static_cast<qint64>(written.size()));
        }
        // EXPECT rather than ASSERT, so that a mismatch still reaches the loop that removes the
        // roots.
        EXPECT_EQ(written, resource(file)) << file;
    }
    for (auto& root : roots)
        classlib::RemoveGlobalRoot(root.get());
}

// Takes the text and title of a form read at creation as the reference, then creates both forms
// again with reading put off and checks that the first use brings them to the same state.
TEST_F(ReportForms, AFormPutOffAtCreationReadsItsDefinitionOnFirstUse) {
    const std::string hx3Text = classlib::WriteComponentText(hx3.get());
    const QString hx3Title = hx3->windowTitle();
    // Both old forms are destroyed before the new ones are created, since the forms share names
    // and global pointers with their successors.
    hx3.reset();
    hx2.reset();
    hx2.reset(CreateReportHX2(true));
    hx3.reset(CreateReportHX3(true));
    // Until then a hidden empty form that references by name find.
    for (TConfigReportForm* form : {static_cast<TConfigReportForm*>(hx2.get()),
                                    static_cast<TConfigReportForm*>(hx3.get())}) {
        // No components yet means that the definition has not been read, although the name already
        // resolves.
        EXPECT_EQ(form->ComponentCount(), 0);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(classlib::FindGlobalComponent(form->Name()), form);
    }
    EXPECT_EQ(hx2->objectName(), "HX13_rep");
    EXPECT_EQ(hx3->objectName(), "HX3_rep");

    // The report command's fill is the first use: it prints what the editor holds.
    FakeEditor editor;
    editor.Edit(2)->setText("A1B2");
    // No explicit Load comes before this call: the fill itself has to bring in the definition, or
    // there would be no labels to write to.
    FillReportHX2(editor.window.get());
    EXPECT_EQ(hx2->FillImages.size(), 9u);
    const Texts texts = run();
    // ZoneName8 and +359040 belong to the last zone and the last user, so finding them shows that
    // these tables were printed to their end.
    for (const char* wanted : {"HX1v3 configuration report", "A1B2", "ZoneName8", "+359040"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), wanted), texts.end()) << wanted;

    // Read once, and the same form as one read at creation.
    hx3->Load();
    // The second call must change nothing; components read twice would show in the text compared
    // below.
    hx3->Load();
    EXPECT_EQ(classlib::WriteComponentText(hx3.get()), hx3Text);
    EXPECT_EQ(hx3->windowTitle(), hx3Title);
    const auto roots = classlib::GlobalRootList();
    // Loading must not enter the form in the global list again: one entry from creation, still one
    // after two loads.
    EXPECT_EQ(std::count(roots.begin(), roots.end(), hx3.get()), 1);
}

// Checks order and repetition over one full run: first a walk through the expected texts, then
// counts for headings that must not repeat, then the captions and the page footers or headers.
TEST_F(ReportForms, ARunPrintsEverySectionOnceInOrder) {
    FakeEditor editor;
    editor.Edit(2)->setText("A1B2");
    FillReportHX2(editor.window.get());
    const Texts texts = run();
    std::vector<std::string> wanted{"HX1v3 configuration report", "General setings", "A1B2",
                                    "Inputs"};
    for (int i = 1; i <= 8; ++i)
        wanted.push_back("ZoneName" + std::to_string(i));
    // Naming the first and last row of a table, such as Out1 and Out6, is enough to bracket its
    // section.
    wanted.insert(wanted.end(),
                  {"Outputs", "Out1", "Out6", "Comunications", "SMS to USER", "DIALING to USER",
                   "Status Events", "Event1", "Event12", "Status Events", "+35901", "+359040"});
    // Each search starts at the previous match, not after it, so two equal neighbours in the list
    // would both match one text. "Status Events" is listed twice, but with Event12 between, so the
    // second entry needs a second heading further on.
    auto at = texts.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, texts.end(), w);
        ASSERT_NE(at, texts.end()) << w << " missing or out of order";
    }
    for (const char* once : {"General setings", "Inputs", "Outputs", "Comunications"})
        EXPECT_EQ(std::count(texts.begin(), texts.end(), once), 1) << once;
    // One heading stands before the events and one before the users' numbers.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Status Events"), 2);
    // The zone code shows under both code columns.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "E3"), 2);
    // No box prints its design-time caption (a component's name): the fourth priority shows
    // the editor's fourth channel, the boxes the HX2 editor has nothing for print empty.
    for (const std::string& t : texts)
        EXPECT_EQ(hx2->FindComponent(t), nullptr) << t;
    // c5 is the single item of ComboBox5, so this label takes its text from box 5, not from box 4.
    EXPECT_EQ(find<report::TBkLabel>(hx2.get(), "BkLabel47")->GetCaption(), "c5");
    for (const char* empty : {"BkLabel48", "BkLabel49", "BkLabel74"})
        EXPECT_EQ(find<report::TBkLabel>(hx2.get(), empty)->GetCaption(), "") << empty;
    const Pages pages = PagesOf(hx2->BriskRep1());
    // With a single page the loop below could not show that "Page:" is repeated on later ones.
    ASSERT_GE(pages.size(), 2u);
    for (const Texts& page : pages)
        EXPECT_EQ(std::count(page.begin(), page.end(), "Page:"), 1);
}

// The HX2 report saved as RTF: each label and the value framed beside it share a row, and both
// word processors lay the document out on the report's pages.
TEST_F(ReportForms, TheRtfOfTheHX2ReportKeepsItsPagesInBothWordProcessors) {
    FakeEditor editor;
    editor.Edit(6)->setText("internet.m\u00FCnchen.example");
    FillReportHX2(editor.window.get());
    report::TBriskRep* rep = hx2->BriskRep1();
    rep->SetShowProgress(false);
    QTemporaryDir dir;
    const QString rtf = dir.filePath("hx2.rtf");
    {
        // The inner block ends the filter's life before the file is opened for reading.
        report::TBkRTFExportFilter f(rtf.toStdString());
        rep->ExportToFilter(&f);
    }
    // The page count is taken from a fresh run of the same report, as the figure both word
    // processors must reach.
    rep->Prepare();
    const int reportPages = rep->ReportPrinter()->PageCount();
    ASSERT_GE(reportPages, 3);
    QFile file(rtf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Latin-1 turns each byte into exactly one character, so nothing in the file is lost before
    // the patterns are applied.
    const QString text = QString::fromLatin1(file.readAll());
    // [^\r]* can't cross a carriage return, so the label and e2, the text of Edit2, must stand in
    // the same row of the file.
    EXPECT_TRUE(text.contains(QRegularExpression("tab Account Number:[^\r]*tab e2")));
    // The letter by its number, then its byte for readers without Unicode.
    EXPECT_TRUE(
        text.contains(QRegularExpression("tab APN:[^\r]*tab internet.m\\\\u252\\\\'fcnchen")));
    for (const char* reader : {"soffice", "abiword"}) {
        SCOPED_TRACE(reader);
        const int pages = output_support::WordProcessorPages(reader, rtf, dir.path());
        // A result of -1 means the program is missing. That fails the test rather than skipping
        // it, and ends it before the next reader is tried.
        ASSERT_NE(pages, -1) << reader << " is not installed";
        EXPECT_EQ(pages, reportPages);
    }
}

// Runs the same report twice: once with an empty zone table, then again after the editor has been
// destroyed, without a new fill.
TEST_F(ReportForms, EmptyTablesAndAClosedEditorPrintHeadersAndEmptyRows) {
    {
        // The inner block sets the editor's lifetime: its window and tables go at the closing
        // brace, while hx2 lives on.
        FakeEditor editor("HX13_cfg", 0);
        FillReportHX2(editor.window.get());
        const Texts texts = run();
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Zn Name"), texts.end());
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "ZoneName1"), texts.end());
        // An empty zone table must not stop the sections after it.
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Event12"), texts.end());
    }
    // The editor is gone: its texts stay in the captions, the tables print nothing.
    Texts texts;
    ASSERT_NO_THROW(texts = run());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Zn Name"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Event12"), texts.end());
    // e29 came from Edit29 in the earlier fill and was copied into a caption, so it outlasts the
    // editor; Event12 was read from a table and does not.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "e29"), texts.end());
    bool print = true;
    // With no row to read, the handler must still let the band print and fall back to the empty
    // box: BkImage1 off, BkImage2 on.
    hx2->BkSubDetail2BeforePrint(nullptr, &print);
    EXPECT_TRUE(print);
    EXPECT_FALSE(find<report::TBkImage>(hx2.get(), "BkImage1")->Enabled());
    EXPECT_TRUE(find<report::TBkImage>(hx2.get(), "BkImage2")->Enabled());
}

// Calls the band handlers directly, with no fill and no run, so the pictures depend on the current
// rows alone.
TEST_F(ReportForms, HandlersShowOnePicturePerColumnFromTheCurrentRow) {
    FakeEditor editor;
    editor.zones->First(); // zone 1: Alarm true, Restore false
    bool print = true;
    hx2->BkSubDetail2BeforePrint(nullptr, &print);
    // The pairs are not numbered alike. For Alarm the checked picture is BkImage1 and the empty
    // one BkImage2; for Restore the checked one is BkImage4 and the empty one BkImage3, so a false
    // Restore turns on 3.
    std::map<std::string, bool> want{
        {"BkImage1", true}, {"BkImage2", false}, {"BkImage4", false}, {"BkImage3", true}};
    editor.events->First(); // event 1: not enabled
    hx2->BkSubDetail6BeforePrint(nullptr, &print);
    want.insert({{"BkImage5", false}, {"BkImage6", true}});
    editor.users->First(); // user 1: active
    hx2->BkSubDetail7BeforePrint(nullptr, &print);
    want.insert({{"BkImage7", true}, {"BkImage8", false}});
    // Compared after the three handlers have run, so a handler that disturbs another band's
    // pictures is caught too.
    for (const auto& [name, enabled] : want)
        EXPECT_EQ(find<report::TBkImage>(hx2.get(), name.c_str())->Enabled(), enabled) << name;
    EXPECT_TRUE(print);
}

TEST_F(ReportForms, FillPlacesCheckImagesBesideTheNewCaptionsAndReusesThem) {
    FakeEditor editor;
    // One long and one empty text give labels of very different widths, so an image placed at a
    // fixed position would fail.
    editor.Edit(15)->setText("+359888123456789");
    editor.Edit(5)->clear();
    FillReportHX2(editor.window.get());
    auto* anchor = find<report::TBkLabel>(hx2.get(), "BkLabel53");
    auto* narrow = find<report::TBkLabel>(hx2.get(), "BkLabel92");
    EXPECT_EQ(anchor->GetCaption(), "+359888123456789");
    EXPECT_EQ(narrow->GetCaption(), "");
    ASSERT_EQ(hx2->FillImages.size(), 9u);
    // Kept to show after the second fill that the image object is still the same one.
    report::TBkImage* first = hx2->FillImages[0];
    // The image starts 10 units to the right of the label's edge, measured with the width the
    // label has after the fill.
    EXPECT_EQ(first->Left(), anchor->Left() + anchor->Width() + 10);
    EXPECT_EQ(first->Top(), anchor->Top());
    EXPECT_EQ(first->Width(), 13);
    EXPECT_EQ(first->parentWidget(), dynamic_cast<QWidget*>(hx2->FindComponent("BkSubDetail4")));
    // Image 5 belongs to the label with the empty caption and lies on another sub-detail than
    // image 0, so the parent is checked as well as the position.
    EXPECT_EQ(hx2->FillImages[5]->Left(), narrow->Left() + narrow->Width() + 10);
    EXPECT_EQ(hx2->FillImages[5]->parentWidget(),
              dynamic_cast<QWidget*>(hx2->FindComponent("BkSubDetail5")));
    const auto checked = find<report::TBkImage>(hx2.get(), "BkImage1")->Picture()->WriteData();
    const auto empty = find<report::TBkImage>(hx2.get(), "BkImage2")->Picture()->WriteData();
    // CheckBox3 is checked, CheckBox4 is not.
    EXPECT_EQ(hx2->FillImages[0]->Picture()->WriteData(), checked);
    EXPECT_EQ(hx2->FillImages[1]->Picture()->WriteData(), empty);

    // A second fill with changed boxes shows the newer pictures on the same nine images.
    const int images = count<report::TBkImage>(hx2.get());
    // Box 3 starts checked, being odd, so clearing it must turn image 0 from the checked picture
    // to the empty one.
    editor.Check(3)->setChecked(false);
    editor.Edit(15)->setText("1");
    FillReportHX2(editor.window.get());
    // An unchanged count shows that the second fill added no images to the form.
    EXPECT_EQ(count<report::TBkImage>(hx2.get()), images);
    EXPECT_EQ(hx2->FillImages[0].data(), first);
    EXPECT_EQ(first->Picture()->WriteData(), empty);
    // The label's position and width are read again here: with the caption cut to "1", the image
    // has to follow the label's new edge.
    EXPECT_EQ(first->Left(), anchor->Left() + anchor->Width() + 10);
}

} // namespace report_forms_test
