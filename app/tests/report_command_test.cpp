// Kanterix with its real editors and report forms: the HX2 editor loads a configuration file,
// the report command fills and previews the HX2 report, and the preview saves it as PDF, RTF and
// WMF files that outside tools read.
#include "app/entry.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "app/report_forms_setup.h"
#include "classlib/data/dataset.h"
#include "classlib/data/field.h"
#include "classlib/printing/fake_printer.h"
#include "classlib/printing/printer_device.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/register_all.h"
#include "platform/program_folder.h"
#include "platform/registry.h"
#include "platform/testing/test_support.h"
#include "report/controls/printables/shape_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/export_filter.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/output/standard_preview.h"
#include "reports/report_forms.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace report_command_test {

// Outcome of one outside tool. `found` tells a tool that is not installed from one that ran and
// failed. `exitCode` stays -1 until a normal exit replaces it, so a comparison with 0 fails for a
// missing, hung or crashed tool alike.
struct ToolRun {
    bool found = false;
    int exitCode = -1;
    QString out;
};

// Blocks until the tool ends, for at most 30 seconds. A tool still running then is killed and
// reported with `found` true, `exitCode` -1 and no output, so callers need no separate case for a
// timeout.
ToolRun runTool(const QString& tool, const QStringList& args) {
    ToolRun run;
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty())
        return run;
    run.found = true;
    QProcess p;
    p.start(path, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return run;
    }
    // An exit code has meaning only after a normal exit; a crash is turned into -1.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    return run;
}

// Builds the whole application anew for each test and takes it down again, so forms, hooks and the
// printer list are not carried from one test to the next.
class ReportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Both registry files go before any form is created, so settings left by an earlier run
        // cannot reach the forms.
        for (auto root :
             {platform::RootKey::HKEY_CURRENT_USER, platform::RootKey::HKEY_LOCAL_MACHINE})
            QFile::remove(QString::fromStdString(platform::registryFile(root)));
        platform::setProgramFolder((QString(KX_BINARY_DIR) + "/app/").toStdString());
        // The fake printer is the only device in the list and, at index 0, its default.
        classlib::TPrinterList list;
        list.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
        list.DefaultIndex = 0;
        classlib::SetPrinterDevices(list);
        editors::RegisterAll();
        app::InstallReportForms();
        app::CreateApplicationForms();
        MainForm->show();
    }
    // The forms go first, while the hooks, printer list and program folder they were created with
    // are still in place.
    void TearDown() override {
        app::DestroyApplicationForms();
        app::hooks() = app::AppHooks{};
        classlib::SetPrinterDevices(std::nullopt);
        platform::setProgramFolder({});
    }
    // The save dialog's line for the writer of that extension.
    static int filterLine(const char* extension) {
        const auto& filters = report::BkExportFilterLibrary().Filters();
        for (size_t i = 0; i < filters.size(); ++i)
            if (QString::fromStdString(filters[i].Extension)
                    .compare(extension, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i) + 3;
        return 0;
    }
    // Reads one field of every record as text, in table order. It moves the table's current record
    // and leaves it on the first one, so a caller's own position is lost.
    static std::vector<std::string> column(classlib::TDataSet* table, const char* field) {
        std::vector<std::string> out;
        table->First();
        for (; !table->Eof(); table->Next())
            out.push_back(table->FieldByName(field)->AsString());
        table->First();
        return out;
    }

    QTemporaryDir dir;
    testing_support::DialogRecorder dialogs;
};

TEST_F(ReportCommand, FillsPreviewsAndSavesWhatOutsideToolsRead) {
    ASSERT_NE(reports::HX13_rep, nullptr);
    ASSERT_NE(reports::HX3_rep, nullptr);
    // The report action is disabled until an editor is open; the click below opens one and enables
    // it.
    EXPECT_FALSE(MainForm->PrintReport1->isEnabled());
    MainForm->HX1v31Click();
    auto* editor = qobject_cast<editors::hx2::THX13_cfg*>(MainForm->ActiveEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(MainForm->PrintReport1->isEnabled());
    EXPECT_TRUE(MainForm->ReportButton->isEnabled());

    // A configuration file with distinctive values, read back into the editor.
    editor->Edit2->setText("A1B2");
    editor->Edit15->setText("0888111222333444");
    editor->Edit16->setText("0888333444");
    editor->CheckBox3->setChecked(true);
    // Zones become Room1 to Room8. With eight records no name is the beginning of another, which
    // keeps the text search in the PDF unambiguous.
    int n = 0;
    for (editor->ClientDataSet1->First(); !editor->ClientDataSet1->Eof();
         editor->ClientDataSet1->Next()) {
        editor->ClientDataSet1->Edit();
        editor->ClientDataSet1->FieldByName("Zn_Name")->SetAsString("Room" + std::to_string(++n));
        editor->ClientDataSet1->Post();
    }
    // Users become 77101 to 77140: the first record gives 100 + 1 after the prefix 77. The equal
    // length keeps one number from matching inside the start of another.
    n = 0;
    for (editor->ClientDataSet4->First(); !editor->ClientDataSet4->Eof();
         editor->ClientDataSet4->Next()) {
        editor->ClientDataSet4->Edit();
        editor->ClientDataSet4->FieldByName("User_Tel")
            ->SetAsString("77" + std::to_string(100 + ++n));
        editor->ClientDataSet4->Post();
    }
    const QString tcfg = QDir(dir.path()).filePath("distinct.tcfg");
    editor->WriteConfigFile(tcfg);
    // Overwritten so that the A1B2 expected after reading can only have come from the file.
    editor->Edit2->setText("0000");
    editor->ReadConfigFile(tcfg);
    ASSERT_EQ(editor->Edit2->text(), "A1B2");
    // The expected texts are taken after the file was read back, so the report is compared with
    // what the editor now holds.
    const std::vector<std::string> zones = column(editor->ClientDataSet1, "Zn_Name");
    const std::vector<std::string> events = column(editor->ClientDataSet2, "Event_Name");
    const std::vector<std::string> users = column(editor->ClientDataSet4, "User_Tel");
    ASSERT_EQ(zones.size(), 8u);
    ASSERT_EQ(events.size(), 12u);
    ASSERT_EQ(users.size(), 40u);

    const QString base = QDir(dir.path()).filePath("config");
    bool saved = false;
    QTimer poll;
    poll.setInterval(10);
    // The trigger below returns only once the preview has closed, so the saves have to run from
    // this timer while it waits.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        report::TBriskRep* rep = reports::HX13_rep->BriskRep1();
        // Until the printer exists, its pages are complete and its window is there, the tick does
        // nothing and the next one looks again 10 ms later.
        report::TBkPrinter* printer = rep->ReportPrinter();
        if (!printer || !printer->PagesComplete() || !printer->PreviewWindow())
            return;
        poll.stop();
        auto* preview = qobject_cast<report::TBkStandardPreview*>(printer->PreviewWindow());
        ASSERT_NE(preview, nullptr);
        for (const char* ext : {"pdf", "rtf", "wmf"}) {
            platform::DialogAnswer save{platform::IDOK, base}; // the writer adds its extension
            save.filterIndex = filterLine(ext);
            ASSERT_GT(save.filterIndex, 0) << ext;
            // The answer has to be queued before the click, because the save dialog is asked for
            // during that call.
            dialogs.queue(save);
            preview->SaveClick();
        }
        // A failed ASSERT leaves only the lambda, not the test. This flag is set after all three
        // saves, and the check after the trigger carries the result outside.
        saved = true;
        preview->close();
    });
    poll.start();
    MainForm->PrintReport1->trigger();
    ASSERT_TRUE(saved);

    // Each check image sits 10 pixels right of the caption just written into its box.
    auto* anchor = dynamic_cast<report::TBkLabel*>(reports::HX13_rep->FindComponent("BkLabel53"));
    ASSERT_EQ(reports::HX13_rep->FillImages.size(), 9u);
    EXPECT_EQ(reports::HX13_rep->FillImages[0]->Left(), anchor->Left() + anchor->Width() + 10);

    // What went wrong, should a file be missing: the folder and any message shown.
    std::string seen = QDir(dir.path()).entryList(QDir::Files).join(' ').toStdString();
    for (const QString& t : dialogs.texts())
        seen += " | " + t.toStdString();
    SCOPED_TRACE(seen);
    const QString pdf = base + ".PDF";
    const ToolRun check = runTool("qpdf", {"--check", pdf});
    if (!check.found)
        GTEST_SKIP() << "qpdf is not installed";
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    // The final "-" sends the text to standard output, where runTool collects it.
    const ToolRun text = runTool("pdftotext", {"-layout", pdf, "-"});
    ASSERT_EQ(text.exitCode, 0);
    const QString all = text.out;
    // In the report's order: general settings, zones, communications, events, users.
    std::vector<std::string> wanted{"HX1v3 configuration report", "General setings", "A1B2"};
    wanted.insert(wanted.end(), zones.begin(), zones.end());
    wanted.insert(wanted.end(), {"Comunications", "0888111222333444", "0888333444"});
    wanted.insert(wanted.end(), events.begin(), events.end());
    wanted.insert(wanted.end(), users.begin(), users.end());
    // Each search starts at the previous hit, so a text that occurs only earlier gives -1 and
    // fails as out of order. The start is the hit itself, not its end, so equal neighbours can
    // share one occurrence.
    qsizetype at = 0;
    for (const std::string& w : wanted) {
        const qsizetype found = all.indexOf(QString::fromStdString(w), at);
        ASSERT_GE(found, 0) << w << " missing or out of order in:\n" << all.toStdString();
        at = found;
    }
    // pdftotext ends each page with a form feed; skipping empty parts drops the piece after the
    // last one. A page of blanks still counts here but needs no page number below.
    const QStringList pages = all.split('\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    for (const QString& page : pages) {
        if (!page.trimmed().isEmpty()) {
            EXPECT_TRUE(page.contains("Page:"));
        }
    }

    const ToolRun rtf = runTool("unrtf", {"--text", base + ".RTF"});
    if (rtf.found) {
        EXPECT_EQ(rtf.exitCode, 0);
        EXPECT_TRUE(rtf.out.contains("A1B2"));
    }
    // QDir matches name filters without regard to case by default, so an upper-case ending is
    // found too. One metafile is expected for each page of the PDF.
    const QStringList wmfs = QDir(dir.path()).entryList({"*.wmf"}, QDir::Files);
    EXPECT_EQ(wmfs.size(), pages.size());
    for (const QString& wmf : wmfs) {
        const ToolRun svg = runTool("wmf2svg", {QDir(dir.path()).filePath(wmf)});
        if (svg.found) {
            EXPECT_EQ(svg.exitCode, 0) << wmf.toStdString();
        }
    }
}

// A second Report while the preview shows (or the report is still being made under it) would
// fill the report again under pages made from the first fill: Print would then print another
// configuration than the one shown. The shown preview comes up instead and says so.
TEST_F(ReportCommand, ASecondReportWhileThePreviewShowsKeepsWhatItShows) {
    MainForm->HX1v31Click();
    auto* editor = qobject_cast<editors::hx2::THX13_cfg*>(MainForm->ActiveEditor());
    ASSERT_NE(editor, nullptr);
    editor->Edit2->setText("A1B2");
    auto caption = [] {
        auto* label = dynamic_cast<report::TBkLabel*>(reports::HX13_rep->FindComponent("BkLabel2"));
        return label ? label->GetCaption() : std::string();
    };

    QObject* shownPreview = nullptr;
    // Counts the ticks that found a preview: the first asks for the second report, later ones wait
    // for the pages. At least two are needed for both steps to have run.
    int looks = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        report::TBkPrinter* printer = reports::HX13_rep->BriskRep1()->ReportPrinter();
        if (!printer || !printer->PreviewWindow())
            return;
        ++looks;
        if (looks == 1) { // at once, while the report may still be made
            shownPreview = printer->PreviewWindow();
            // Changed before the second request, so a refill would show up as C3D4 in the caption.
            editor->Edit2->setText("C3D4");
            MainForm->PrintReport1->trigger();
            EXPECT_EQ(reports::HX13_rep->BriskRep1()->ReportPrinter(), printer);
        } else if (printer->PagesComplete()) {
            poll.stop();
            EXPECT_EQ(printer->PreviewWindow(), shownPreview);
            EXPECT_EQ(caption(), "A1B2");
            qobject_cast<QWidget*>(printer->PreviewWindow())->close();
        }
    });
    poll.start();
    MainForm->PrintReport1->trigger();
    poll.stop();
    ASSERT_GE(looks, 2);
    const std::vector<QString> said = dialogs.texts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], MainForm->MessageText("ReportShownText"));
    EXPECT_EQ(caption(), "A1B2");

    // Closed, the preview no longer stands in the way: the report is made from the editor again.
    QTimer::singleShot(0, [] {
        // Lives on the heap because this lambda returns before the first tick. deleteLater takes
        // effect only back in the event loop, so the handler can still stop the timer after
        // calling it.
        QTimer* again = new QTimer;
        again->setInterval(10);
        QObject::connect(again, &QTimer::timeout, [again] {
            report::TBkPrinter* printer = reports::HX13_rep->BriskRep1()->ReportPrinter();
            if (printer && printer->PagesComplete() && printer->PreviewWindow()) {
                again->deleteLater();
                again->stop();
                qobject_cast<QWidget*>(printer->PreviewWindow())->close();
            }
        });
        again->start();
    });
    // The editor still holds C3D4 from the refused request, so this fill must show it, and the
    // message count must stay at one.
    MainForm->PrintReport1->trigger();
    EXPECT_EQ(caption(), "C3D4");
    EXPECT_EQ(dialogs.texts().size(), 1u);
}

} // namespace report_command_test
