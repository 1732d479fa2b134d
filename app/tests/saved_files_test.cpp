// Every file the programs save goes through one writer, whose files take their names together
// or not at all. Tried on each of its consumers as Kanterix and Lexmill use them: the report
// preview's exports (the page file, PDF, CSV, XLS, RTF, text, the XML document, HTML with its
// pictures, one metafile a page), the configuration file of Kanterix's editor and the language
// file Lexmill saves. For each, the hidden files a save killed part-way left go at the next
// save of the name (a user's files named like them stay), a save over older files on a stick
// without hard links leaves nothing beside them, and a name one byte too long for the file system
// is said with the file and the reason and leaves the folder as it was (the older pictures of an
// HTML page too).
#include "app/entry.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "app/report_forms_setup.h"
#include "classlib/printing/fake_printer.h"
#include "classlib/printing/printer_device.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/register_all.h"
#include "i18n/lng_file.h"
#include "platform/dialogs.h"
#include "platform/file_writer.h"
#include "platform/program_folder.h"
#include "platform/registry.h"
#include "platform/testing/test_support.h"
#include "report/core/export_filter.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/output/ascii_filter.h"
#include "report/output/csv_filter.h"
#include "report/output/html_filter.h"
#include "report/output/standard_preview.h"
#include "report/output/xls_filter.h"
#include "report/output/xml_document_filter.h"
#include "reports/report_forms.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace saved_files_test {

// Every name in a folder, hidden ones too.
QStringList allIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

std::string bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

// A save of these files in a process of its own, killed while it writes them: what it leaves.
void killedWhileWriting(const QString& folder, const QStringList& names) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<std::unique_ptr<platform::TFileWriter>> writers;
        for (const QString& name : names) {
            writers.push_back(
                std::make_unique<platform::TFileWriter>(QDir(folder).filePath(name).toStdString()));
            writers.back()->Write(std::string(70000, 'k'));
        }
        ::raise(SIGKILL);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
}

class SavedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto root :
             {platform::RootKey::HKEY_CURRENT_USER, platform::RootKey::HKEY_LOCAL_MACHINE})
            QFile::remove(QString::fromStdString(platform::registryFile(root)));
        platform::setProgramFolder((QString(KX_BINARY_DIR) + "/app/").toStdString());
        classlib::TPrinterList list;
        list.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
        list.DefaultIndex = 0;
        classlib::SetPrinterDevices(list);
        editors::RegisterAll();
        app::InstallReportForms();
        app::CreateApplicationForms();
        MainForm->show();
        // The save dialog answered with the name given; a question about the files there
        // answered Yes; every message kept.
        platform::setDialogHandler([this](const platform::DialogRequest& r) {
            platform::DialogAnswer a;
            if (r.kind == platform::DialogRequest::Kind::SaveFile) {
                a = fileAnswer.value_or(platform::DialogAnswer{});
                fileAnswer.reset();
            } else if (r.kind == platform::DialogRequest::Kind::MessageBox &&
                       (r.flags & 0xF) == platform::MB_YESNO) {
                a.result = platform::IDYES;
            } else {
                said.push_back(r.text);
            }
            return a;
        });
    }
    void TearDown() override {
        platform::setDialogHandler(nullptr);
        app::DestroyApplicationForms();
        app::hooks() = app::AppHooks{};
        classlib::SetPrinterDevices(std::nullopt);
        platform::setProgramFolder({});
    }
    // The save dialog's line for the writer of that extension (1: the report's default type,
    // 2: the page file).
    static int filterLine(const char* extension) {
        if (QString(extension).compare("BkP", Qt::CaseInsensitive) == 0)
            return 2;
        const auto& filters = report::BkExportFilterLibrary().Filters();
        for (size_t i = 0; i < filters.size(); ++i)
            if (QString::fromStdString(filters[i].Extension)
                    .compare(extension, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i) + 3;
        return 0;
    }
    // The last message shown since `from`, empty when none was.
    QString saidSince(size_t from) const { return said.size() > from ? said.back() : QString(); }

    std::optional<platform::DialogAnswer> fileAnswer;
    std::vector<QString> said;
};

// A consumer of the writer: a save of `base` (the name without its ending) into `folder`; the
// message it showed, empty when none.
struct Consumer {
    const char* what;
    std::function<QString(const QString& folder, const QString& base)> save;
};

TEST_F(SavedFiles, EverySaveTakesItsNamesTogetherAndClearsWhatAKilledSaveLeft) {
    MainForm->HX1v31Click();
    auto* editor = qobject_cast<editors::hx2::THX13_cfg*>(MainForm->ActiveEditor());
    ASSERT_NE(editor, nullptr);
    QTemporaryDir dir;
    const testing_support::NoLinkDisk noLinks;
    SCOPED_TRACE(noLinks.what());
    // A process id that no process has: the user's drafts carry it as a killed writer's did.
    pid_t deadPid = 2024;
    while (::kill(deadPid, 0) == 0 || errno != ESRCH)
        ++deadPid;
    std::vector<std::string> failures;
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        report::TBriskRep* rep = reports::HX13_rep->BriskRep1();
        report::TBkPrinter* printer = rep->ReportPrinter();
        if (!printer || !printer->PagesComplete() || !printer->PreviewWindow())
            return;
        poll.stop();
        auto* preview = qobject_cast<report::TBkStandardPreview*>(printer->PreviewWindow());
        ASSERT_NE(preview, nullptr);
        ran = true;
        // Kanterix's report offers PDF, RTF and metafiles: the other writers join as a form of
        // a report that offers them has them.
        new report::TBkCSVFilter(reports::HX13_rep);
        new report::TBkExcelFilter(reports::HX13_rep);
        new report::TBkTextFilter(reports::HX13_rep);
        new report::TBkHTMLFilter(reports::HX13_rep);
        new report::TBkXMLSFilter(reports::HX13_rep);
        const auto fromPreview = [&](const char* extension) {
            return [&, extension](const QString& folder, const QString& base) {
                EXPECT_GT(filterLine(extension), 0) << extension << " is not offered";
                const size_t before = said.size();
                fileAnswer = platform::DialogAnswer{platform::IDOK, QDir(folder).filePath(base)};
                fileAnswer->filterIndex = filterLine(extension);
                preview->SaveClick();
                return saidSince(before);
            };
        };
        const Consumer consumers[] = {
            {"page file", fromPreview("BkP")},
            {"PDF", fromPreview("PDF")},
            {"CSV", fromPreview("CSV")},
            {"XLS", fromPreview("XLS")},
            {"RTF", fromPreview("RTF")},
            {"text", fromPreview("TXT")},
            {"XML document", fromPreview("BkX")},
            {"HTML and its pictures", fromPreview("HTM")},
            {"metafile pages", fromPreview("WMF")},
            {"Kanterix's configuration file",
             [&](const QString& folder, const QString& base) {
                 const size_t before = said.size();
                 editor->WriteConfigFile(QDir(folder).filePath(base + ".tcfg"));
                 return saidSince(before);
             }},
            {"Lexmill's language file",
             [](const QString& folder, const QString& base) {
                 i18n::LngFile lng;
                 lng.languages = {"English", "Deutsch"};
                 lng.entries.push_back({"TMainForm.Caption", {"Kanterix", "Kanterix B\xFCro"}});
                 try {
                     i18n::writeLngFile(QDir(folder).filePath(base + ".lng").toStdString(), lng);
                 } catch (const i18n::ELngError& e) {
                     return QString::fromStdString(e.what());
                 }
                 return QString();
             }},
        };
        int round = 0;
        for (const Consumer& c : consumers) {
            SCOPED_TRACE(c.what);
            const QString base = QString::fromUtf8("Bericht S\u00fcd");
            // The files a save writes, into a folder of their own.
            const QString clean = dir.filePath(QString("clean%1").arg(++round));
            ASSERT_TRUE(QDir().mkpath(clean));
            ASSERT_EQ(c.save(clean, base).toStdString(), "");
            const QStringList written = allIn(clean);
            SCOPED_TRACE("written: " + written.join(" | ").toStdString());
            ASSERT_FALSE(written.isEmpty());
            for (const QString& name : written)
                ASSERT_FALSE(name.startsWith('.')) << name.toStdString();

            // A save of the same files killed while it wrote them (a temporary file and a claim
            // of each): the next save clears what it left, and nothing else; the user's drafts
            // kept beside the files under names like the writer's keep every byte.
            const QString killed = dir.filePath(QString("killed%1").arg(round));
            ASSERT_TRUE(QDir().mkpath(killed));
            QStringList drafts;
            for (const QString& name : written) {
                drafts << "." + name + "." + QString::number(deadPid) + ".Entwurf1";
                QFile draft(QDir(killed).filePath(drafts.back()));
                ASSERT_TRUE(draft.open(QIODevice::WriteOnly));
                draft.write("the user's draft of " + name.toUtf8());
            }
            killedWhileWriting(killed, written);
            EXPECT_EQ(allIn(killed).size(), 2 * written.size() + drafts.size());
            EXPECT_EQ(c.save(killed, base).toStdString(), "");
            QStringList kept = written + drafts;
            kept.sort();
            EXPECT_EQ(allIn(killed).join(" | ").toStdString(), kept.join(" | ").toStdString());
            for (int i = 0; i < drafts.size(); ++i)
                EXPECT_EQ(bytesOf(QDir(killed).filePath(drafts[i])),
                          "the user's draft of " + written[i].toStdString());

            // On a stick without hard links, saved over the older files: the same files, and
            // nothing beside them.
            const QString stick = noLinks.path() + QString("/stick%1").arg(round);
            ASSERT_TRUE(QDir().mkpath(stick));
            EXPECT_EQ(c.save(stick, base).toStdString(), "");
            EXPECT_EQ(c.save(stick, base).toStdString(), "");
            EXPECT_EQ(allIn(stick).join(" | ").toStdString(), written.join(" | ").toStdString());

            // The longest of the names one byte too long: the older files of the other names
            // keep their bytes, no new file is left, and the message names the file and why.
            qsizetype longest = 0;
            for (const QString& name : written)
                longest = std::max(longest, name.toUtf8().size());
            const QString longer = base + QString(256 - longest, 'x');
            const QString refused = dir.filePath(QString("refused%1").arg(round));
            ASSERT_TRUE(QDir().mkpath(refused));
            QStringList tooLong; // a metafile save's pages are all as long
            for (QString name : written) {
                name.replace(base, longer);
                if (name.toUtf8().size() > 255)
                    tooLong << QDir(refused).filePath(name);
                else
                    platform::writeFileAtomically(QDir(refused).filePath(name).toStdString(),
                                                  "older " + name.toStdString());
            }
            ASSERT_FALSE(tooLong.isEmpty());
            const QStringList before = allIn(refused);
            const QString said = c.save(refused, longer);
            const QString prefix = "Cannot write file \"", suffix = "\": File name too long.";
            EXPECT_TRUE(said.startsWith(prefix) && said.endsWith(suffix) &&
                        tooLong.contains(
                            said.mid(prefix.size(), said.size() - prefix.size() - suffix.size())))
                << said.toStdString();
            EXPECT_EQ(allIn(refused).join(" | ").toStdString(), before.join(" | ").toStdString());
            for (const QString& name : before)
                EXPECT_EQ(bytesOf(QDir(refused).filePath(name)), "older " + name.toStdString());
        }
        preview->close();
    });
    poll.start();
    MainForm->PrintReport1->trigger();
    EXPECT_TRUE(ran);
}

} // namespace saved_files_test
