// Report definitions read from files into a hidden form, refused when damaged or naming a class
// that is not registered, and the data sets found on a form.
#include "report/controls/tests/controls_support.h"

#include "classlib/component/strings.h"
#include "platform/testing/test_support.h"
#include "report/controls/builders/report_files.h"
#include "report/core/bands.h"

#include <QFile>
#include <QTemporaryDir>

namespace report_files_test {

using namespace report;
using namespace controls_support;

class ReportFiles : public ControlsTest {
protected:
    // A form with a data set and a report of one band and one label.
    static std::unique_ptr<TBkReportForm> MakeDefinition() {
        // The form owns everything made below, so the plain pointers need no delete and the
        // returned form is all a caller has to keep.
        auto form = std::make_unique<TBkReportForm>();
        form->SetName("ListForm");
        auto* rep = new TBriskRep(form.get());
        rep->SetName("ListReport");
        rep->SetParent(form.get());
        rep->SetReportTitle("Stored list");
        TBkBand* band = AddBand(rep, rbDetail, 8);
        band->SetName("DetailBand");
        AddLabel(band, "Caption", "Stored caption");
        (new classlib::TClientDataSet(form.get()))->SetName("Table1");
        return form;
    }
    void Write(const QByteArray& bytes) {
        QFile f(path());
        // Truncating matters because one test writes the same file several times, and a shorter
        // definition must not keep the tail of a longer one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QString path() const { return dir.filePath("list.dfm"); }
    // The fixture is made anew for each test, so every test starts with an empty directory that is
    // removed with it.
    QTemporaryDir dir;
};

TEST_F(ReportFiles, ADefinitionLoadsInEitherFormAndIsFreedWithItsForm) {
    std::unique_ptr<TBkReportForm> definition = MakeDefinition();
    // The first pass reads the binary form and the second the text form. Both use the same path,
    // so the loader has to tell them apart by content rather than by file name.
    classlib::WriteComponentResFile(path(), definition.get());
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            Write(QByteArray::fromStdString(classlib::WriteComponentText(definition.get())));
        TBriskRep* rep = BkLoadReport(path().toStdString());
        ASSERT_NE(rep, nullptr) << pass;
        EXPECT_EQ(rep->Name(), "ListReport");
        EXPECT_EQ(rep->ReportTitle(), "Stored list");
        ASSERT_TRUE(rep->Bands()->HasDetail());
        // The label and the data set are looked up through the report's owner, the hidden form
        // that holds everything read from the file.
        EXPECT_NE(rep->Owner()->FindComponent("Caption"), nullptr);
        EXPECT_NE(rep->Owner()->FindComponent("Table1"), nullptr);
        // The caller has to give the report back. This frees its form too, so the second pass
        // loads the same names afresh.
        BkFreeReport(rep);
    }
}

TEST_F(ReportFiles, DamagedOrUnknownDefinitionsAreRefusedWithAMessage) {
    std::unique_ptr<TBkReportForm> definition = MakeDefinition();
    const std::vector<uint8_t> res = classlib::WriteComponentRes(definition.get());
    QByteArray text = QByteArray::fromStdString(classlib::WriteComponentText(definition.get()));
    // Only the class name changes, to one that is not registered; the text itself stays well
    // formed.
    text.replace("TClientDataSet", "TTable");
    // Well formed, but no report in it.
    auto noReport = std::make_unique<TBkReportForm>();
    noReport->SetName("EmptyForm");
    (new classlib::TClientDataSet(noReport.get()))->SetName("Table1");
    // The four cases are a binary definition cut in half, an unregistered class, bytes that are no
    // definition, and a valid form without a report. All must end in a null result and the same
    // message.
    const std::vector<QByteArray> bad{
        QByteArray(reinterpret_cast<const char*>(res.data()), qsizetype(res.size() / 2)),
        text,
        QByteArray("not a definition"),
        QByteArray::fromStdString(classlib::WriteComponentText(noReport.get())),
    };
    for (const QByteArray& bytes : bad) {
        Write(bytes);
        // A new recorder for each case starts its count at zero, so exactly one dialog is expected
        // every time.
        testing_support::DialogRecorder dialogs;
        EXPECT_EQ(BkLoadReport(path().toStdString()), nullptr);
        ASSERT_EQ(dialogs.requests().size(), 1u);
        EXPECT_EQ(dialogs.requests()[0].text, "Error loading report");
    }
    testing_support::DialogRecorder dialogs;
    EXPECT_EQ(BkLoadReport(dir.filePath("missing.dfm").toStdString()), nullptr);
    EXPECT_EQ(dialogs.requests().size(), 1u);
}

TEST_F(ReportFiles, DataSetsOfAFormIncludeThoseOfItsControls) {
    // No form gives an empty list rather than a null one, so the result can be used without a
    // check.
    EXPECT_EQ(AllDataSets(nullptr, false)->Count(), 0);
    std::unique_ptr<TBkReportForm> form = MakeDefinition();
    auto* panel = new TBkReportForm(form.get());
    panel->SetName("Panel1");
    auto* inner = new classlib::TClientDataSet(panel);
    inner->SetName("Inner");
    std::unique_ptr<classlib::TStringList> list = AllDataSets(form.get(), true);
    // The form's own data set comes first, followed by the one owned by the nested form.
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Strings(0), "Table1");
    EXPECT_EQ(list->Strings(1), "Inner");
    // Each entry pairs the name with the data set it belongs to, so callers need not look it up
    // again.
    EXPECT_EQ(list->Objects(1), inner->Object());
}

} // namespace report_files_test
