// The HX2 report printed through the preview to a real print system: a CUPS daemon of the test's
// own (its own configuration folder, socket and port) with queues that write their output to a
// file. One queue has the PDF printer driver, which lists resolutions from 150 to 2400 dpi as
// most drivers do; the other has the same driver without its resolution list. Skipped with a
// message where cupsd cannot be started.
#include "report/controls/tests/controls_support.h"
#include "report/output/tests/output_support.h"
#include "reports/report_forms.h"
#include "reports/tests/fake_editor.h"

#include "classlib/printing/print_server.h"
#include "classlib/printing/printer.h"
#include "classlib/printing/testing/private_print_server.h"
#include "platform/app_exception.h"
#include "platform/dialogs.h"
#include "platform/widgets/qt_dialogs.h"
#include "report/core/printer.h"
#include "report/core/testing/input_during_loop.h"
#include "report/output/output_services.h"
#include "report/output/output_unit.h"
#include "report/output/standard_preview.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <iostream>

namespace cups_print_test {

using namespace reports;
using namespace controls_support;
using reports_testing::FakeEditor;

namespace {

constexpr const char* driverFile = classlib::testing::PdfDriver;
using PrivateCups = classlib::testing::PrivatePrintServer;

QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    return classlib::testing::RunTool(program, args, exitCode);
}

// A PDF's pages: their count, sizes in points ("842 x 595") and texts.
struct PdfPages {
    int count = 0;
    std::vector<QString> sizes;
    std::vector<QString> texts;
};

PdfPages readPdf(const QString& pdf) {
    PdfPages pages;
    const QString info = run("pdfinfo", {"-f", "1", "-l", "99", pdf});
    const QRegularExpression count("^Pages:\\s+(\\d+)", QRegularExpression::MultilineOption);
    pages.count = count.match(info).captured(1).toInt();
    const QRegularExpression size("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+)",
                                  QRegularExpression::MultilineOption);
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        pages.sizes.push_back(QString::number(std::lround(m.captured(1).toDouble())) + " x " +
                              QString::number(std::lround(m.captured(2).toDouble())));
    }
    for (int p = 1; p <= pages.count; ++p)
        pages.texts.push_back(
            run("pdftotext", {"-f", QString::number(p), "-l", QString::number(p), pdf, "-"}));
    return pages;
}

// What the queue wrote for the printer (PostScript): its pages and the copies it asks for.
struct Output {
    int pages = 0;
    int copies = 0;
};

Output readOutput(const QString& file, const QString& scratch) {
    Output out;
    QFile ps(file);
    if (ps.open(QIODevice::ReadOnly)) {
        const QRegularExpression copies("^%RBINumCopies: (\\d+)",
                                        QRegularExpression::MultilineOption);
        out.copies = copies.match(QString::fromLatin1(ps.readAll())).captured(1).toInt();
    }
    run("ps2pdf", {file, scratch});
    out.pages = readPdf(scratch).count;
    return out;
}

// A reading of how long the calling thread has stood idle, in milliseconds (the difference of
// two readings counts): neither running nor waiting for a processor (the scheduler's run-queue
// time), that is, waiting on something, such as a server. A busy machine stretches a thread's
// work, not its waits. Without the scheduler's figures, the clock.
qint64 idleMs(const QElapsedTimer& since) {
    QFile stat("/proc/thread-self/schedstat");
    if (!stat.open(QIODevice::ReadOnly))
        return since.elapsed();
    const QList<QByteArray> fields = stat.readAll().split(' ');
    if (fields.size() < 2)
        return since.elapsed();
    return since.elapsed() - (fields[0].toLongLong() + fields[1].toLongLong()) / 1000000;
}

// The window of a wait for the print server, while it shows.
QProgressDialog* waitWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible())
            return progress;
    return nullptr;
}

// The document the program handed the print system: the only one in the daemon's spool.
QString jobDocument(const QString& spool) {
    const QStringList files = QDir(spool).entryList({"d*"}, QDir::Files);
    return files.size() == 1 ? QDir(spool).filePath(files.front()) : QString();
}

class CupsPrint : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        if (QStandardPaths::findExecutable("ps2pdf").isEmpty() ||
            QStandardPaths::findExecutable("pdftotext").isEmpty())
            GTEST_SKIP() << "ps2pdf or pdftotext is not installed (ghostscript, poppler-utils)";
        cups = std::make_unique<PrivateCups>();
        const QString why = cups->Start();
        if (!why.isEmpty())
            GTEST_SKIP() << "no private print system: " << why.toStdString();
        RegisterReportForms();
        report::RegisterBkOutputServices(); // the standard preview and print dialog, as Kanterix
        hx2.reset(CreateReportHX2());
        platform::setApplicationExceptionHandler(
            [this](std::exception_ptr e) { failures.push_back(platform::exceptionMessage(e)); });
    }
    void TearDown() override {
        platform::setDialogHandler(nullptr);
        platform::setApplicationExceptionHandler(nullptr);
        hx2.reset();
        cups.reset();
        ControlsTest::TearDown();
        classlib::Printer().Refresh();
    }

    // Makes `queue` known to the program: the installed printers replace the test's fake one.
    int useQueue(const QString& queue) {
        classlib::SetPrinterDevices(std::nullopt);
        classlib::Printer().Refresh();
        const QStringList names = classlib::Printer().Printers();
        return static_cast<int>(names.indexOf(queue));
    }

    // Previews the filled report and runs `checks` in the preview.
    void withPreview(const std::function<void(report::TBkStandardPreview&)>& checks) {
        report::TBriskRep* rep = hx2->BriskRep1();
        rep->SetShowProgress(false);
        EXPECT_TRUE(output_support::InPreview(rep, checks));
    }

    // The printer setup answered as the user would: the queue, and the range and copies given
    // (a range of 0..0 prints all pages); the orientation as shown unless one is given (1
    // portrait, 2 landscape). Other boxes are recorded and answered with `answer`.
    void answerSetup(int printerIndex, int from, int to, int copies, int turn = 0,
                     int answer = platform::IDOK) {
        platform::setDialogHandler(
            [this, printerIndex, from, to, copies, turn, answer](const platform::DialogRequest& r) {
                platform::DialogAnswer a;
                if (r.kind != platform::DialogRequest::Kind::Print &&
                    r.kind != platform::DialogRequest::Kind::PrinterSetup) {
                    dialogs.push_back(r.text);
                    a.result = answer;
                    return a;
                }
                notices.push_back(r.print.notice);
                shown.push_back(r.print);
                platform::PrintDialogData d = r.print;
                d.printerIndex = printerIndex;
                // The dialog shows the chosen printer's papers; the orientation stays as chosen.
                const int orientation = turn ? turn : d.orientation;
                if (d.printerChanged)
                    d.printerChanged(d);
                d.orientation = orientation;
                d.printRange = from > 0 ? 2 : 0;
                d.fromPage = from;
                d.toPage = to;
                d.copies = copies;
                d.collate = true;
                a.print = {d};
                return a;
            });
    }

    // The server thawed answers again: the listing given up ends (a minute at most).
    static void untilTheServerAnswers() {
        QDeadlineTimer settled(60000);
        while (!classlib::InstalledPrinters().Unavailable.isEmpty() && !settled.hasExpired())
            QThread::msleep(100);
    }

    // A distinct text of each preview page: one that no other page holds.
    static std::vector<std::string> distinctTexts(report::TBkPrinter& printer) {
        std::vector<Texts> pages;
        for (int p = 1; p <= printer.PageCount(); ++p)
            pages.push_back(PageTexts(*printer.GetPage(p)));
        std::vector<std::string> out;
        for (size_t p = 0; p < pages.size(); ++p) {
            std::string found;
            for (const std::string& t : pages[p]) {
                if (t.size() < 4 ||
                    t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789 +") != std::string::npos)
                    continue;
                bool elsewhere = false;
                for (size_t q = 0; q < pages.size(); ++q)
                    if (q != p && std::find(pages[q].begin(), pages[q].end(), t) != pages[q].end())
                        elsewhere = true;
                if (!elsewhere) {
                    found = t;
                    break;
                }
            }
            out.push_back(found);
        }
        return out;
    }

    std::unique_ptr<PrivateCups> cups;
    std::unique_ptr<THX13_rep> hx2;
    std::vector<std::string> failures;
    std::vector<QString> dialogs;
    std::vector<QString> notices; // what each printer setup said above its choices
    // What each printer setup showed.
    std::vector<platform::PrintDialogData> shown;
};

// The page sizes ("842 x 595") of the one document the server holds.
std::vector<QString> spooledSizes(PrivateCups& cups) {
    return readPdf(jobDocument(cups.path("spool"))).sizes;
}

// The PDF printer's driver with US Letter as its only paper.
QString letterOnlyDriver(PrivateCups& cups) {
    QFile source(driverFile);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray driver;
    const QRegularExpression paper("^\\*(PageSize|PageRegion|ImageableArea|PaperDimension) ");
    // Custom sizes go too: their value runs over three lines.
    int customLines = 0;
    while (!source.atEnd()) {
        QByteArray line = source.readLine();
        const QString text = QString::fromLatin1(line);
        if (text.startsWith("*CustomPageSize"))
            customLines = 3;
        if (customLines > 0) {
            --customLines;
            continue;
        }
        if (text.contains("CustomPageSize") ||
            (paper.match(text).hasMatch() && !text.contains(" Letter/")))
            continue;
        if (text.startsWith("*Default") && text.contains(": A4"))
            line.replace(": A4", ": Letter");
        driver += line;
    }
    QFile out(cups.path("letter.ppd"));
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(driver);
    return out.fileName();
}

} // namespace

TEST_F(CupsPrint, AQueueWhoseDriverListsResolutionsPrintsTheChosenPagesAndCopies) {
    ASSERT_EQ(cups->AddQueue("KxListed", driverFile), "");
    const QPrinterInfo info = QPrinterInfo::printerInfo("KxListed");
    ASSERT_FALSE(info.isNull()) << cups->lpstat({"-p"}).toStdString();
    ASSERT_GT(info.supportedResolutions().size(), 1) << "the driver lists no resolutions";
    const int queue = useQueue("KxListed");
    ASSERT_GE(queue, 0);

    FakeEditor editor;
    FillReportHX2(editor.window.get());
    answerSetup(queue, 2, 3, 2);
    std::vector<std::string> distinct;
    withPreview([&](report::TBkStandardPreview& preview) {
        ASSERT_GE(preview.Printer()->PageCount(), 3);
        distinct = distinctTexts(*preview.Printer());
        preview.PrintSetupClick();
        preview.PrintClick();
    });
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(dialogs, std::vector<QString>{});

    const QStringList jobs = cups->CompletedJobs();
    ASSERT_EQ(jobs, QStringList{"KxListed-1"}) << cups->log().toStdString();
    // The program sent pages 2 and 3 as the preview shows them: A4 in landscape.
    const PdfPages sent = readPdf(jobDocument(cups->path("spool")));
    ASSERT_EQ(sent.count, 2) << cups->log().toStdString();
    EXPECT_EQ(sent.sizes, (std::vector<QString>{"842 x 595", "842 x 595"}));
    for (int p = 0; p < 2; ++p) {
        const std::string& wanted = distinct.at(p + 1);
        ASSERT_FALSE(wanted.empty());
        EXPECT_TRUE(sent.texts.at(p).contains(QString::fromStdString(wanted)))
            << wanted << " not on sent page " << p + 1 << ":\n"
            << sent.texts.at(p).toStdString();
    }
    // The printer gets those two pages and is asked for two copies; the print system counts
    // four sheets.
    const Output out = readOutput(cups->path("out/KxListed"), cups->path("listed.pdf"));
    EXPECT_EQ(out.pages, 2);
    EXPECT_EQ(out.copies, 2);
    EXPECT_TRUE(cups->log().contains(QRegularExpression("KxListed \\S+ 1 \\[.*\\] total 4 ")))
        << cups->log().toStdString();
}

TEST_F(CupsPrint, AQueueWithoutAResolutionListPrintsEveryPage) {
    // The same driver with its resolution choice taken out.
    QFile source(driverFile);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray driver;
    while (!source.atEnd()) {
        const QByteArray line = source.readLine();
        if (!line.contains("Resolution"))
            driver += line;
    }
    QFile stripped(cups->path("plain.ppd"));
    ASSERT_TRUE(stripped.open(QIODevice::WriteOnly));
    stripped.write(driver);
    stripped.close();
    ASSERT_EQ(cups->AddQueue("KxPlain", stripped.fileName()), "");
    const QPrinterInfo info = QPrinterInfo::printerInfo("KxPlain");
    ASSERT_FALSE(info.isNull());
    EXPECT_LE(info.supportedResolutions().size(), 1);
    const int queue = useQueue("KxPlain");
    ASSERT_GE(queue, 0);

    FakeEditor editor;
    FillReportHX2(editor.window.get());
    answerSetup(queue, 0, 0, 1);
    std::vector<std::string> distinct;
    withPreview([&](report::TBkStandardPreview& preview) {
        distinct = distinctTexts(*preview.Printer());
        preview.PrintSetupClick();
        preview.PrintClick();
    });
    EXPECT_EQ(failures, std::vector<std::string>{});
    ASSERT_EQ(cups->CompletedJobs(), QStringList{"KxPlain-1"}) << cups->log().toStdString();
    const PdfPages sent = readPdf(jobDocument(cups->path("spool")));
    ASSERT_EQ(sent.count, static_cast<int>(distinct.size())) << cups->log().toStdString();
    for (int p = 0; p < sent.count; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(sent.sizes.at(p), "842 x 595");
        if (!distinct[p].empty()) {
            EXPECT_TRUE(sent.texts.at(p).contains(QString::fromStdString(distinct[p])))
                << distinct[p];
        }
    }
    const Output out = readOutput(cups->path("out/KxPlain"), cups->path("plain.pdf"));
    EXPECT_EQ(out.pages, sent.count);
    EXPECT_EQ(out.copies, 1);
}

// The choice of a printer is kept by its name: a printer added while the preview is open (and
// sorted before the chosen one) takes no job of it, on both roads a print takes.
TEST_F(CupsPrint, APrinterAddedWhileThePreviewIsOpenTakesNothing) {
    for (bool storedPages : {false, true}) {
        SCOPED_TRACE(storedPages ? "stored pages" : "the report run again");
        const QString chosen = storedPages ? "KxStored" : "KxRerun";
        const QString added = storedPages ? "KxAddedS" : "KxAddedR";
        ASSERT_EQ(cups->AddQueue(chosen, driverFile), "");
        const int queue = useQueue(chosen);
        ASSERT_GE(queue, 0);
        FakeEditor editor;
        FillReportHX2(editor.window.get());
        answerSetup(queue, 1, 1, 1);
        report::PrintMetafileFromPreview = storedPages;
        withPreview([&](report::TBkStandardPreview& preview) {
            preview.PrintSetupClick();
            ASSERT_EQ(cups->AddQueue(added, driverFile), "");
            report::PrintMetafileFromPreview = storedPages;
            preview.PrintClick();
        });
        report::PrintMetafileFromPreview = false;
        EXPECT_EQ(failures, std::vector<std::string>{});
        EXPECT_EQ(cups->JobsOn(chosen).size(), 1) << cups->log().toStdString();
        EXPECT_EQ(cups->JobsOn(added), QStringList{});
    }
}

// Without a choice the job goes to the server's default queue.
TEST_F(CupsPrint, WithoutAChoiceTheDefaultQueuePrints) {
    ASSERT_EQ(cups->AddQueue("KxAlpha", driverFile), "");
    ASSERT_EQ(cups->AddQueue("KxDefault", driverFile), "");
    cups->MakeDefault("KxDefault");
    useQueue("KxDefault");
    FakeEditor editor;
    FillReportHX2(editor.window.get());
    withPreview([&](report::TBkStandardPreview& preview) { preview.PrintClick(); });
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(cups->JobsOn("KxDefault").size(), 1) << cups->log().toStdString();
    EXPECT_EQ(cups->JobsOn("KxAlpha"), QStringList{});
}

// A queue that refuses jobs: the user is told, with the server's reason, on both roads; no job.
TEST_F(CupsPrint, AQueueThatRefusesJobsIsSaid) {
    ASSERT_EQ(cups->AddQueue("KxClosed", driverFile), "");
    ASSERT_EQ(cups->Refuse("KxClosed"), "");
    const int queue = useQueue("KxClosed");
    ASSERT_GE(queue, 0);
    for (bool storedPages : {false, true}) {
        SCOPED_TRACE(storedPages ? "stored pages" : "the report run again");
        failures.clear();
        FakeEditor editor;
        FillReportHX2(editor.window.get());
        answerSetup(queue, 0, 0, 1);
        withPreview([&](report::TBkStandardPreview& preview) {
            preview.PrintSetupClick();
            report::PrintMetafileFromPreview = storedPages;
            preview.PrintClick();
            report::PrintMetafileFromPreview = false;
        });
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].rfind("\"KxClosed\" did not take the document: ", 0), 0u)
            << failures[0];
        // The server's reason, in the desktop's language: it names the queue again.
        EXPECT_NE(failures[0].find("KxClosed", 10), std::string::npos) << failures[0];
    }
    EXPECT_EQ(cups->CompletedJobs(), QStringList{});
}

// A print server that stops answering holds nothing: the preview's window goes on (its timers
// run while the wait's window is up) and the user hears of it within the wait (the time the
// print stood idle is one wait, whatever a busy machine adds), whether the printers are being
// listed or a document handed over.
TEST_F(CupsPrint, AServerThatDoesNotAnswerIsSaidWithinTheWait) {
    ASSERT_EQ(cups->AddQueue("KxFrozen", driverFile), "");
    const int queue = useQueue("KxFrozen");
    ASSERT_GE(queue, 0);
    const int wait = classlib::PrintServerWait();
    classlib::SetPrintServerWait(1500);
    for (bool storedPages : {false, true}) {
        SCOPED_TRACE(storedPages ? "handing the stored pages over" : "listing the printers");
        failures.clear();
        FakeEditor editor;
        FillReportHX2(editor.window.get());
        answerSetup(queue, 1, 1, 1);
        bool aliveInTheWait = false;
        QTimer alive;
        QObject::connect(&alive, &QTimer::timeout, [&] {
            if (waitWindow())
                aliveInTheWait = true;
        });
        withPreview([&](report::TBkStandardPreview& preview) {
            preview.PrintSetupClick();
            cups->Freeze();
            alive.start(10);
            QElapsedTimer took;
            took.start();
            const qint64 idleBefore = idleMs(took);
            report::PrintMetafileFromPreview = storedPages;
            preview.PrintClick();
            report::PrintMetafileFromPreview = false;
            alive.stop();
            EXPECT_LT(idleMs(took) - idleBefore, 2 * 1500);
        });
        cups->Thaw();
        untilTheServerAnswers();
        EXPECT_TRUE(aliveInTheWait) << "the preview's timers stood still while the print waited";
        ASSERT_EQ(failures.size(), 1u);
        const std::string& said = failures[0];
        EXPECT_TRUE(said.find("The print server does not answer (waited 2 s).") !=
                        std::string::npos ||
                    said.find("The print server did not answer in 2 s.") != std::string::npos)
            << said;
    }
    classlib::SetPrintServerWait(wait);
}

// A printer chosen in the setup that is gone (or that a server that stopped cannot confirm)
// does not keep the report from being shown: the preview opens on another printer, the setup
// says that the chosen one is missing, and a print says so instead of printing elsewhere.
TEST_F(CupsPrint, AChosenPrinterThatIsGoneLeavesThePreviewOpenAndIsSaidWhenPrinting) {
    ASSERT_EQ(cups->AddQueue("KxDefault", driverFile), "");
    cups->MakeDefault("KxDefault");
    const int wait = classlib::PrintServerWait();
    for (bool serverStopped : {false, true}) {
        SCOPED_TRACE(serverStopped ? "the server stopped" : "the queue removed");
        const QString chosen = serverStopped ? "KxStopped" : "KxRemoved";
        ASSERT_EQ(cups->AddQueue(chosen, driverFile), "");
        const int queue = useQueue(chosen);
        ASSERT_GE(queue, 0);
        hx2.reset(CreateReportHX2()); // a report that chose no printer yet
        FakeEditor editor;
        FillReportHX2(editor.window.get());
        answerSetup(queue, 0, 0, 1);
        withPreview([&](report::TBkStandardPreview& preview) { preview.PrintSetupClick(); });
        ASSERT_EQ(notices, std::vector<QString>{QString()});
        if (serverStopped) {
            classlib::SetPrintServerWait(1500);
            cups->Freeze();
        } else {
            ASSERT_EQ(cups->Remove(chosen), "");
        }
        failures.clear();
        notices.clear();
        bool shown = false;
        withPreview([&](report::TBkStandardPreview& preview) {
            shown = preview.Printer()->PageCount() > 0;
            preview.PrintClick();
            // The setup looked at, and cancelled.
            platform::setDialogHandler([&](const platform::DialogRequest& r) {
                platform::DialogAnswer a;
                if (r.kind == platform::DialogRequest::Kind::Print) {
                    notices.push_back(r.print.notice);
                    a.result = platform::IDCANCEL;
                }
                return a;
            });
            preview.PrintSetupClick();
        });
        EXPECT_TRUE(shown);
        ASSERT_EQ(failures.size(), 1u);
        // A server that does not answer is said first: no printer can be reached then.
        if (serverStopped) {
            EXPECT_EQ(failures[0].rfind("The print server does not answer (waited ", 0), 0u)
                << failures[0];
            EXPECT_NE(failures[0].find("The printer \"" + chosen.toStdString() +
                                       "\" cannot be used until the print server answers."),
                      std::string::npos)
                << failures[0];
        } else {
            EXPECT_EQ(failures[0], "The printer \"" + chosen.toStdString() +
                                       "\" is not available. Choose another one in the printer "
                                       "setup.");
        }
        EXPECT_EQ(notices, std::vector<QString>{"The printer \"" + chosen +
                                                "\" chosen before is not available. Another "
                                                "printer is shown."});
        if (serverStopped) {
            cups->Thaw();
            classlib::SetPrintServerWait(wait);
        }
        notices.clear();
    }
    EXPECT_EQ(cups->CompletedJobs(), QStringList{});
}

// A server with printers but no default: Print says so and opens the setup, and the print goes
// to the printer chosen there (never into a PDF file the user did not ask for).
TEST_F(CupsPrint, WithoutADefaultPrinterPrintOpensTheSetup) {
    ASSERT_EQ(cups->AddQueue("KxOnly", driverFile), "");
    const int queue = useQueue("KxOnly");
    ASSERT_GE(queue, 0);
    ASSERT_FALSE(classlib::Printer().Chosen());
    FakeEditor editor;
    FillReportHX2(editor.window.get());
    answerSetup(queue, 1, 1, 1);
    withPreview([&](report::TBkStandardPreview& preview) { preview.PrintClick(); });
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(dialogs, std::vector<QString>{"No default printer is set. Choose the printer in "
                                            "the printer setup."});
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(cups->JobsOn("KxOnly").size(), 1) << cups->log().toStdString();
}

// What a message says of a wait is the wait the user had: asked again before the user did
// anything else (the same command), the server is not waited for again and the wait there was
// is said; asked again by the user, a listing that joins one already waiting waits only the rest
// of the grace, and says so.
TEST_F(CupsPrint, TheWaitSaidIsTheWaitTaken) {
    ASSERT_EQ(cups->AddQueue("KxSlow", driverFile), "");
    useQueue("KxSlow");
    const int wait = classlib::PrintServerWait();
    classlib::SetPrintServerWait(4000);
    cups->Freeze();
    EXPECT_EQ(classlib::ListSystemPrinters().Unavailable,
              "The print server does not answer (waited 4 s).");
    QElapsedTimer again;
    again.start();
    const qint64 idleBefore = idleMs(again);
    EXPECT_EQ(classlib::ListSystemPrinters().Unavailable,
              "The print server does not answer (waited 4 s).");
    EXPECT_LT(idleMs(again) - idleBefore, 1000) << "the same command waited twice";
    QWidget window;
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_EQ(classlib::ListSystemPrinters().Unavailable,
              "The print server does not answer (waited 3 s).");
    cups->Thaw();
    classlib::SetPrintServerWait(wait);
}

// While a print waits for the server, the user's input goes to the wait's own window and no
// further: a second click on Print starts nothing, and Escape stops the wait (the preview stays
// open; the message says the wait was cut short).
TEST_F(CupsPrint, InputDuringAWaitGoesToTheWaitAlone) {
    ASSERT_EQ(cups->AddQueue("KxHeld", driverFile), "");
    const int queue = useQueue("KxHeld");
    ASSERT_GE(queue, 0);
    const int wait = classlib::PrintServerWait();
    classlib::SetPrintServerWait(20000);
    FakeEditor editor;
    FillReportHX2(editor.window.get());
    answerSetup(queue, 1, 1, 1);
    bool open = false, shownAtOnce = false;
    qint64 took = 0;
    // The server takes the document and falls silent: the wait is for the job.
    ASSERT_EQ(cups->StartRelay(0), "");
    withPreview([&](report::TBkStandardPreview& preview) {
        preview.PrintSetupClick();
        cups->FreezeOnDocument();
        QTimer frozen;
        QObject::connect(&frozen, &QTimer::timeout, [&] {
            if (!cups->Frozen())
                return;
            frozen.stop();
            // Through the application, as the window system's input comes. The click refused
            // brings the wait's window up at once: it is not dropped without a word.
            QTimer::singleShot(100, &preview, [&] {
                report::testing::ClickAsUser(preview.Print);
                QTimer::singleShot(0, [&] { shownAtOnce = waitWindow() != nullptr; });
            });
            QTimer::singleShot(700, &preview, [&] {
                QWidget* target = waitWindow() ? static_cast<QWidget*>(waitWindow()) : &preview;
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(target, &escape);
            });
        });
        frozen.start(10);
        // The time the print stood idle: a busy machine stretches its work, not its waits.
        QElapsedTimer clock;
        clock.start();
        const qint64 idleBefore = idleMs(clock);
        report::PrintMetafileFromPreview = true;
        preview.PrintClick();
        report::PrintMetafileFromPreview = false;
        took = idleMs(clock) - idleBefore;
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        open = preview.isVisible();
    });
    cups->Thaw();
    classlib::SetPrintServerWait(wait);
    EXPECT_TRUE(open);
    EXPECT_TRUE(shownAtOnce);
    EXPECT_LT(took, 10000);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind("The print server was not waited for (cancelled after ", 0), 0u)
        << failures[0];
}

// Escape typed at any moment of a print's wait for the server stops it, and the print that does
// not go is said: before the wait's window shows, the instant it shows (the window system still
// hands the key to the preview, which had the keyboard: the toolkit dropped a key to a window
// that a modal one blocks, and the print went on once the server answered), and once the
// window has the keyboard. The keys come through the window system's way in.
TEST_F(CupsPrint, EscapeAtAnyMomentOfTheWaitStopsThePrint) {
    ASSERT_EQ(cups->AddQueue("KxDefault", driverFile), "");
    cups->MakeDefault("KxDefault");
    useQueue("KxDefault");
    const int wait = classlib::PrintServerWait();
    // A lost Escape meets the end of the wait instead, said as a server that did not answer.
    classlib::SetPrintServerWait(8000);
    enum class Moment { BeforeTheWindow, AsTheWindowShows, InTheWindow };
    const std::pair<Moment, const char*> moments[] = {
        {Moment::BeforeTheWindow, "before the wait's window shows"},
        {Moment::AsTheWindowShows, "the instant the wait's window shows, to the preview"},
        {Moment::InTheWindow, "in the wait's window"},
    };
    for (const auto& [moment, what] : moments) {
        SCOPED_TRACE(what);
        failures.clear();
        FakeEditor editor;
        FillReportHX2(editor.window.get());
        bool typed = false;
        withPreview([&, moment = moment](report::TBkStandardPreview& preview) {
            QPointer<QWindow> previewWindow = preview.windowHandle();
            const auto escapeTo = [&](QWindow* window) {
                typed = true;
                QTest::keyClick(window, Qt::Key_Escape);
            };
            // The wait's window, as it shows: its show event comes before it is on the screen,
            // the key right after it is up.
            struct AtShow : QObject {
                std::function<void(QWidget*)> shown;
                bool eventFilter(QObject* target, QEvent* event) override {
                    if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(target))
                        shown(static_cast<QWidget*>(target));
                    return false;
                }
            } atShow;
            atShow.shown = [&](QWidget* progress) {
                if (typed)
                    return;
                if (moment == Moment::AsTheWindowShows)
                    QTimer::singleShot(0, progress, [&] { escapeTo(previewWindow); });
                else if (moment == Moment::InTheWindow)
                    QTimer::singleShot(0, progress, [&, progress] {
                        EXPECT_TRUE(QTest::qWaitForWindowActive(progress));
                        escapeTo(progress->windowHandle());
                    });
            };
            qApp->installEventFilter(&atShow);
            cups->Freeze();
            // Before the window: once the wait stands (its loop runs), not at a set time after
            // the click, which a busy machine may reach before the wait has begun (a key typed
            // then is no stop of the wait's).
            QTimer beforeTheWindow;
            const int outside = QThread::currentThread()->loopLevel();
            QObject::connect(&beforeTheWindow, &QTimer::timeout, &preview, [&] {
                if (QThread::currentThread()->loopLevel() <= outside)
                    return;
                beforeTheWindow.stop();
                escapeTo(previewWindow);
            });
            if (moment == Moment::BeforeTheWindow)
                beforeTheWindow.start(5);
            preview.PrintClick();
            qApp->removeEventFilter(&atShow);
        });
        cups->Thaw();
        EXPECT_TRUE(typed);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_TRUE(QString::fromStdString(failures[0])
                        .contains(QRegularExpression(
                            "^The print server was not waited for \\(cancelled after \\d+ "
                            "s\\)\\. Nothing was printed\\.$")))
            << failures[0];
        untilTheServerAnswers();
    }
    classlib::SetPrintServerWait(wait);
    EXPECT_EQ(cups->CompletedJobs(), QStringList{});
}

// A printer of a 5,000-letter name asked about, and a document handed to it, while the server
// does not answer: the wait's window names it cut, fits the screen and has its Cancel on it (it
// was 32,767 pixels wide, Cancel off the screen), and Cancel there stops the wait.
TEST_F(CupsPrint, TheWaitForAPrinterOfThousandsOfLettersFitsTheScreen) {
    const QString name = QString::fromUtf8("Büro ") + QString(5000, 'W');
    const int wait = classlib::PrintServerWait();
    classlib::SetPrintServerWait(20000);
    // Each road says whether Cancel stopped its wait.
    const std::pair<const char*, std::function<bool()>> roads[] = {
        {"asking about the printer", [&] { return classlib::AskSystemPrinter(name).Cancelled; }},
        {"handing a document to it",
         [&] {
             try {
                 classlib::SubmitToPrintServer(name, QByteArray("%PDF-1.4\n%%EOF\n"), "HX2", {});
             } catch (const classlib::EPrinter& e) {
                 return std::string(e.what()).find("was not waited for") != std::string::npos;
             }
             return false;
         }},
    };
    cups->Freeze();
    for (const auto& [what, ask] : roads) {
        SCOPED_TRACE(what);
        QWidget window; // the user does something between the roads: each waits
        QTest::keyClick(&window, Qt::Key_F5);
        QString label;
        int width = 0, screenWidth = 0;
        bool cancelOnScreen = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            QProgressDialog* progress = waitWindow();
            if (!progress)
                return;
            look.stop();
            const QRect screen = progress->screen()->availableGeometry();
            screenWidth = screen.width();
            width = progress->frameGeometry().width();
            for (QLabel* l : progress->findChildren<QLabel*>())
                label += l->text();
            for (QPushButton* b : progress->findChildren<QPushButton*>())
                if (b->isVisible()) {
                    cancelOnScreen =
                        screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
                    QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton); });
                }
        });
        look.start(10);
        const bool cancelled = ask();
        look.stop();
        EXPECT_LE(width, screenWidth);
        EXPECT_GT(width, 0);
        EXPECT_TRUE(cancelOnScreen);
        EXPECT_TRUE(label.contains(QString::fromUtf8("\"Büro W"))) << label.left(100).toStdString();
        EXPECT_LT(label.size(), 200) << label.left(100).toStdString() << "...";
        EXPECT_TRUE(cancelled) << "Cancel did not stop the wait";
    }
    cups->Thaw();
    classlib::SetPrintServerWait(wait);
}

// The preview's window closed (as its window manager's close asks) while Print waits for the
// server, and Print clicked again: the print goes on to its printer once, the window closes
// when the document is handed over, and the report opens and prints again afterwards.
TEST_F(CupsPrint, ThePreviewClosedWhilePrintWaitsClosesOnceThePrintIsHandedOver) {
    ASSERT_EQ(cups->AddQueue("KxDefault", driverFile), "");
    cups->MakeDefault("KxDefault");
    useQueue("KxDefault");
    FakeEditor editor;
    FillReportHX2(editor.window.get());
    report::TBriskRep* rep = hx2->BriskRep1();
    bool delivered = false, stayed = false;
    withPreview([&](report::TBkStandardPreview& preview) {
        QPointer<report::TBkStandardPreview> window(&preview);
        cups->Freeze();
        QTimer::singleShot(200, &preview, [&] {
            delivered = true;
            window->close();
            report::testing::ClickAsUser(window->Print);
            stayed = window && window->isVisible();
            cups->Thaw();
        });
        preview.PrintClick();
        EXPECT_TRUE(!window || !window->isVisible());
    });
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(stayed) << "the window closed under the print";
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(rep->ReportPrinter(), nullptr) << "the closed preview's pages were kept";
    // The next Report.
    withPreview([&](report::TBkStandardPreview& preview) { preview.PrintClick(); });
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(cups->JobsOn("KxDefault").size(), 2) << cups->log().toStdString();
}

// Enter on the setup and Escape typed right after it: the choice is taken, then the preview
// closes; the report prints on the chosen printer afterwards.
TEST_F(CupsPrint, EscapeTypedRightAfterTheSetupsOkClosesThePreviewOnceTheChoiceIsTaken) {
    ASSERT_EQ(cups->AddQueue("KxDefault", driverFile), "");
    ASSERT_EQ(cups->AddQueue("KxTyped", driverFile), "");
    cups->MakeDefault("KxDefault");
    const int queue = useQueue("KxTyped");
    ASSERT_GE(queue, 0);
    FakeEditor editor;
    FillReportHX2(editor.window.get());
    report::TBriskRep* rep = hx2->BriskRep1();
    QPointer<report::TBkStandardPreview> window;
    answerSetup(queue, 0, 0, 1);
    const platform::DialogHandler setup = platform::setDialogHandler(nullptr);
    platform::setDialogHandler([&](const platform::DialogRequest& r) {
        // The key typed ahead waits in the queue behind the dialog's answer.
        if (window)
            QCoreApplication::postEvent(window,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
        return setup(r);
    });
    withPreview([&](report::TBkStandardPreview& preview) {
        window = &preview;
        preview.PrintSetupClick();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(!window || !window->isVisible()) << "Escape did not close the preview";
    });
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(rep->ReportPrinter(), nullptr);
    EXPECT_EQ(rep->PrinterSettings()->PrinterName(), "KxTyped");
    platform::setDialogHandler(setup);
    withPreview([&](report::TBkStandardPreview& preview) { preview.PrintClick(); });
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(cups->JobsOn("KxTyped").size(), 1) << cups->log().toStdString();
    EXPECT_EQ(cups->JobsOn("KxDefault"), QStringList{});
}

// With no printer chosen (the usual case) a print lists the printers once: Escape during that
// wait ends the print, which is said, and a server left to time out is said with the time the
// user waited.
TEST_F(CupsPrint, APrintListsThePrintersOnceAndCancelEndsIt) {
    ASSERT_EQ(cups->AddQueue("KxDefault", driverFile), "");
    cups->MakeDefault("KxDefault");
    useQueue("KxDefault");
    const int wait = classlib::PrintServerWait();
    classlib::SetPrintServerWait(1500);
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape during the wait" : "left alone");
        failures.clear();
        FakeEditor editor;
        FillReportHX2(editor.window.get());
        qint64 took = 0;
        withPreview([&](report::TBkStandardPreview& preview) {
            cups->Freeze();
            if (escape)
                QTimer::singleShot(300, &preview, [&] {
                    QWidget* target = waitWindow() ? static_cast<QWidget*>(waitWindow()) : &preview;
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(target, &key);
                });
            // The time the print stood idle: a busy machine stretches its work, not its waits.
            QElapsedTimer clock;
            clock.start();
            const qint64 idleBefore = idleMs(clock);
            preview.PrintClick();
            took = idleMs(clock) - idleBefore;
        });
        cups->Thaw();
        untilTheServerAnswers();
        if (escape) {
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_TRUE(QString::fromStdString(failures[0])
                            .contains(QRegularExpression(
                                "^The print server was not waited for \\(cancelled after \\d+ "
                                "s\\)\\. Nothing was printed\\.$")))
                << failures[0];
            EXPECT_LT(took, 1500);
        } else {
            EXPECT_EQ(failures,
                      std::vector<std::string>{"The print server does not answer (waited 2 s)."});
            // One wait of the server's time, not two.
            EXPECT_LT(took, 2 * 1500 - 400);
        }
    }
    classlib::SetPrintServerWait(wait);
    EXPECT_EQ(cups->CompletedJobs(), QStringList{});
}

// A page range chosen in a preview's setup is that preview's: the setup shows it while it
// stands, and a preview made afterwards prints every page and shows "all".
TEST_F(CupsPrint, APageRangeBelongsToThePreviewItWasChosenIn) {
    ASSERT_EQ(cups->AddQueue("KxRange", driverFile), "");
    const int queue = useQueue("KxRange");
    ASSERT_GE(queue, 0);
    FakeEditor editor;
    FillReportHX2(editor.window.get());
    int pages = 0;
    answerSetup(queue, 2, 3, 1);
    withPreview([&](report::TBkStandardPreview& preview) {
        pages = preview.Printer()->PageCount();
        preview.PrintSetupClick();
        preview.PrintClick();
        // Looked at again and cancelled: it shows the range that prints.
        platform::setDialogHandler([&](const platform::DialogRequest& r) {
            shown.push_back(r.print);
            return platform::DialogAnswer{platform::IDCANCEL, {}};
        });
        preview.PrintSetupClick();
    });
    ASSERT_GE(pages, 3);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(std::tuple(shown[1].printRange, shown[1].fromPage, shown[1].toPage),
              std::tuple(2, 2, 3));
    shown.clear();
    withPreview([&](report::TBkStandardPreview& preview) {
        preview.PrintSetupClick();
        preview.PrintClick();
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].printRange, 0);
    EXPECT_EQ(failures, std::vector<std::string>{});
    const QStringList jobs = cups->CompletedJobs();
    ASSERT_EQ(jobs.size(), 2) << cups->log().toStdString();
    EXPECT_TRUE(cups->log().contains(QRegularExpression("KxRange \\S+ 1 \\[.*\\] total 2 ")))
        << cups->log().toStdString();
    EXPECT_TRUE(cups->log().contains(
        QRegularExpression(QString("KxRange \\S+ 2 \\[.*\\] total %1 ").arg(pages))))
        << cups->log().toStdString();
}

// Portrait chosen in the setup lasts until a print is handed over: after a print the queue
// refused, the next Print asks about the width again and prints in portrait, and the setup
// shows portrait meanwhile.
TEST_F(CupsPrint, AnOrientationChoiceLastsUntilAPrintIsHandedOver) {
    ASSERT_EQ(cups->AddQueue("KxTurn", driverFile), "");
    const int queue = useQueue("KxTurn");
    ASSERT_GE(queue, 0);
    FakeEditor editor;
    FillReportHX2(editor.window.get());
    answerSetup(queue, 1, 1, 1, 1, platform::IDYES);
    withPreview([&](report::TBkStandardPreview& preview) {
        preview.PrintSetupClick();
        ASSERT_EQ(cups->Refuse("KxTurn"), "");
        preview.PrintClick();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].rfind("\"KxTurn\" did not take the document: ", 0), 0u)
            << failures[0];
        run(QStandardPaths::findExecutable("cupsaccept", {"/usr/sbin"}),
            {"-h", cups->path("cups.sock"), "KxTurn"});
        // The setup, looked at and left as it is, shows what the next print takes.
        platform::setDialogHandler([&](const platform::DialogRequest& r) {
            platform::DialogAnswer a;
            if (r.kind == platform::DialogRequest::Kind::Print) {
                shown.push_back(r.print);
                a.result = platform::IDCANCEL;
            } else {
                dialogs.push_back(r.text);
                a.result = platform::IDYES;
            }
            return a;
        });
        preview.PrintSetupClick();
        preview.PrintClick();
        preview.PrintSetupClick();
    });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].orientation, 1) << "after a print that failed the setup shows landscape";
    EXPECT_EQ(shown[2].orientation, 2) << "portrait outlived the print it was chosen for";
    EXPECT_EQ(dialogs.size(), 2u) << "the second portrait print was not asked about";
    ASSERT_EQ(cups->JobsOn("KxTurn").size(), 1) << cups->log().toStdString();
    EXPECT_EQ(spooledSizes(*cups), std::vector<QString>{"595 x 842"});
}

// A server that answers with no printer at all: Print says so and opens the setup, where the
// PDF file is the choice; a server stopped is said before the printer it keeps out of reach.
TEST_F(CupsPrint, NoPrinterAtAllIsSaidAndTheSetupOffersThePdfFile) {
    classlib::SetPrinterDevices(std::nullopt);
    classlib::Printer().Refresh();
    ASSERT_EQ(classlib::Printer().Printers(), QStringList{"PDF file"});
    const QString pdf = cups->path("out/printed.pdf");
    FakeEditor editor;
    FillReportHX2(editor.window.get());
    platform::setDialogHandler([&](const platform::DialogRequest& r) {
        platform::DialogAnswer a;
        switch (r.kind) {
        case platform::DialogRequest::Kind::Print:
            a.print = {r.print};
            break;
        case platform::DialogRequest::Kind::SaveFile:
            a.text = pdf;
            break;
        default:
            dialogs.push_back(r.text);
            a.result = platform::IDOK;
        }
        return a;
    });
    int pages = 0;
    withPreview([&](report::TBkStandardPreview& preview) {
        pages = preview.Printer()->PageCount();
        preview.PrintClick();
    });
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(dialogs, std::vector<QString>{"There is no printer. To print into a PDF file, "
                                            "choose the PDF file in the printer setup."});
    EXPECT_EQ(readPdf(pdf).count, pages);
}

// A print that would lose part of the report is asked about first; No prints nothing, Yes prints
// as asked. The landscape report on portrait paper loses its right part (its own orientation
// then prints without a question); on a printer with Letter paper only, it is printed on Letter.
TEST_F(CupsPrint, APrintThatLosesPartOfTheReportIsAskedFirst) {
    struct Case {
        const char* queue;
        bool letterOnly;
        int turn; // the orientation chosen in the setup (1 portrait), 0 as shown
        const char* asked;
        int jobs;
    };
    const Case cases[] = {
        {"KxNarrow", false, 1,
         "^The report is 2\\d\\d mm wide; the paper in portrait is 210 mm wide\\. What lies "
         "beyond the paper's right edge is not printed\\.\n\nPrint all the same\\?$",
         3},
        {"KxLetter", true, 0,
         "^The printer \"KxLetter\" has no paper of the report's size \\(A4 210 x 297 mm\\)\\. "
         "It prints on its own paper \\(Letter 8 1/2 x 11 in\\): what lies beyond that "
         "paper's edges is not printed\\.\n\nPrint all the same\\?$",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        const QString driver = c.letterOnly ? letterOnlyDriver(*cups) : QString(driverFile);
        ASSERT_EQ(cups->AddQueue(c.queue, driver).toStdString(), "");
        const int queue = useQueue(c.queue);
        ASSERT_GE(queue, 0);
        for (int answer : {platform::IDNO, platform::IDYES}) {
            SCOPED_TRACE(answer == platform::IDYES ? "yes" : "no");
            dialogs.clear();
            FakeEditor editor;
            FillReportHX2(editor.window.get());
            answerSetup(queue, 1, 1, 1, c.turn, answer);
            withPreview([&](report::TBkStandardPreview& preview) {
                preview.PrintSetupClick();
                preview.PrintClick();
                if (c.turn) {
                    answerSetup(queue, 1, 1, 1, 2, answer);
                    preview.PrintSetupClick();
                    preview.PrintClick();
                }
            });
            ASSERT_EQ(dialogs.size(), 1u);
            EXPECT_TRUE(dialogs[0].contains(QRegularExpression(c.asked)))
                << dialogs[0].toStdString();
        }
        EXPECT_EQ(failures, std::vector<std::string>{});
        EXPECT_EQ(cups->JobsOn(c.queue).size(), c.jobs) << cups->log().toStdString();
    }
    // The Letter printer's one job: on its own paper.
    const QStringList letterJobs = cups->JobsOn("KxLetter");
    ASSERT_EQ(letterJobs.size(), 1);
    const QString document =
        QString("spool/d%1-001").arg(letterJobs[0].section('-', -1).toInt(), 5, 10, QChar('0'));
    EXPECT_EQ(readPdf(cups->path(document)).sizes, std::vector<QString>{"792 x 612"});
}

// The print server as an office has it: fifteen queues, and each answer of the server held back
// as a link to it does. Reports come the way Kanterix makes them: the form read at its first
// Report, the report filled from the editor and previewed.
class PrintServerPace : public CupsPrint {
protected:
    static constexpr int queueCount = 15;

    void SetUp() override {
        CupsPrint::SetUp();
        if (IsSkipped())
            return;
        for (int q = 0; q < queueCount; ++q)
            ASSERT_EQ(cups->AddQueue(QString("KxOffice%1").arg(q, 2, 10, QChar('0'))), "");
        ASSERT_EQ(cups->MakeDefault("KxOffice07"), "");
        // Nothing known of the printers: as at a program's start.
        classlib::SetPrinterDevices(std::nullopt);
        hx2.reset(CreateReportHX2(true));
    }

    // The Report command: the report filled from the editor and previewed; `checks` run in the
    // preview once its pages are there, and it closes however they end. False when no preview
    // showed.
    bool report(FakeEditor& editor,
                const std::function<void(report::TBkStandardPreview&)>& checks = nullptr) {
        bool ran = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Looked up without reading the form: that is the Report's own doing.
            auto* rep = HX13_rep
                            ? dynamic_cast<report::TBriskRep*>(HX13_rep->FindComponent("BriskRep1"))
                            : nullptr;
            report::TBkPrinter* printer = rep ? rep->ReportPrinter() : nullptr;
            if (!printer || !printer->PagesComplete() || !printer->PreviewWindow())
                return;
            auto* preview = qobject_cast<report::TBkStandardPreview*>(printer->PreviewWindow());
            if (!preview)
                return;
            poll.stop();
            rep->SetShowProgress(false);
            ran = true;
            QPointer<report::TBkStandardPreview> shown(preview);
            if (checks)
                checks(*preview);
            if (shown)
                shown->close();
        });
        poll.start();
        PrintReport(editor.window.get());
        return ran;
    }

    // The requests the server answered for `step`, with what they were when there are more
    // than `most`.
    void expectRequests(const char* step, int from, int most) {
        const int made = cups->Requests() - from;
        EXPECT_LE(made, most) << step << ": " << made << " requests\n"
                              << cups->RequestsSince(from).toStdString();
        counts.push_back(made);
    }

    std::vector<int> counts;
};

// A print server 0.1 s away with fifteen printers: the first Report of a run asks for the
// printers once (one request for all of them with their papers, one for the default's name), a
// Print asks only about its own printer and hands the job over, the setup takes the printers as
// they are now, and a Report once a printer was chosen asks nothing. Every job reaches the
// printer it was meant for.
TEST_F(PrintServerPace, ThroughASlowLinkAReportAndAPrintAskTheServerAFewTimes) {
    ASSERT_EQ(cups->StartRelay(100), "");
    FakeEditor editor;
    int before = cups->Requests();
    ASSERT_TRUE(report(editor, [&](report::TBkStandardPreview& preview) {
        expectRequests("the first Report", before, 2);
        before = cups->Requests();
        preview.PrintClick();
        expectRequests("Print on the default printer", before, 3);
        answerSetup(3, 0, 0, 1);
        before = cups->Requests();
        preview.PrintSetupClick();
        expectRequests("the printer setup", before, 2);
    }));
    ASSERT_EQ(HX13_rep->BriskRep1()->PrinterSettings()->PrinterName(), "KxOffice03");
    before = cups->Requests();
    ASSERT_TRUE(report(editor, [&](report::TBkStandardPreview& preview) {
        EXPECT_EQ(cups->Requests(), before) << "a Report once a printer was chosen asked the "
                                               "server:\n"
                                            << cups->RequestsSince(before).toStdString();
        preview.PrintClick();
        expectRequests("Print on the printer chosen", before, 2);
    }));
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(cups->JobsOn("KxOffice07").size(), 1) << cups->log().toStdString();
    EXPECT_EQ(cups->JobsOn("KxOffice03").size(), 1) << cups->log().toStdString();
    std::cout << "requests: first Report " << counts[0] << ", Print " << counts[1]
              << ", printer setup " << counts[2] << ", Report after a choice 0, Print " << counts[3]
              << "\n";
}

// OK on the setup with a printer just picked, then Escape typed right behind it; Yes on the
// question about the report's width, then Escape: each dialog keeps the answer given (the
// printer picked prints what was agreed to). The dialogs are Qt's own, the keys come as the
// window system hands them to the dialog that had the keyboard.
TEST_F(PrintServerPace, AnAnswerGivenStandsWhenEscapeFollowsIt) {
    FakeEditor editor;
    std::vector<QString> asked;
    platform::setDialogHandler([&](const platform::DialogRequest& r) {
        QTimer::singleShot(0, [&, kind = r.kind] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            if (kind == platform::DialogRequest::Kind::Print) {
                auto* printers = dialog->findChildren<QComboBox*>().value(0);
                ASSERT_NE(printers, nullptr);
                printers->setCurrentIndex(printers->findText("KxOffice11"));
                for (QRadioButton* b : dialog->findChildren<QRadioButton*>())
                    if (b->text().remove('&') == "Portrait")
                        b->setChecked(true);
            } else if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                asked.push_back(box->text());
            }
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            QWidget* keys = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
                QCoreApplication::postEvent(keys, new QKeyEvent(QEvent::KeyPress, key, {}));
                QCoreApplication::postEvent(keys, new QKeyEvent(QEvent::KeyRelease, key, {}));
            }
        });
        return platform::widgets::ShowQtDialog(r);
    });
    ASSERT_TRUE(report(editor, [&](report::TBkStandardPreview& preview) {
        preview.PrintSetupClick();
        EXPECT_EQ(HX13_rep->BriskRep1()->PrinterSettings()->PrinterName(), "KxOffice11")
            << "the printer picked was dropped";
        preview.PrintClick();
    }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].startsWith("The report is ")) << asked[0].toStdString();
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(cups->JobsOn("KxOffice11").size(), 1) << cups->log().toStdString();
    EXPECT_EQ(cups->CompletedJobs().size(), 1);
}

// Keys typed back to back, as the window system hands them over: Enter on "Print all the same?"
// and Escape right behind it, which reaches the preview once the box has gone, as the print's
// wait for the server begins, print what was agreed to; Enter typed while the wait's window
// shows does not press its Cancel; Escape there stops the wait, and the print that does not go
// is said. The server answers through a link 0.1 s away (or not at all until the keys are in).
TEST_F(PrintServerPace, KeysTypedBackToBackKeepTheAnswerGiven) {
    ASSERT_EQ(cups->StartRelay(100), "");
    FakeEditor editor;
    std::vector<QString> asked;
    QPointer<QWidget> preview;
    platform::setDialogHandler([&](const platform::DialogRequest& r) {
        const bool setup = r.kind == platform::DialogRequest::Kind::Print ||
                           r.kind == platform::DialogRequest::Kind::PrinterSetup;
        QTimer::singleShot(0, [&, setup] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            if (setup) {
                auto* printers = dialog->findChildren<QComboBox*>().value(0);
                ASSERT_NE(printers, nullptr);
                printers->setCurrentIndex(printers->findText("KxOffice11"));
                for (QRadioButton* b : dialog->findChildren<QRadioButton*>())
                    if (b->text().remove('&') == "Portrait")
                        b->setChecked(true);
            } else if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                asked.push_back(box->text());
            }
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            QWidget* keys = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QCoreApplication::postEvent(keys, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, {}));
            QCoreApplication::postEvent(keys,
                                        new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, {}));
        });
        const platform::DialogAnswer answer = platform::widgets::ShowQtDialog(r);
        // Escape typed right behind Enter: the box has gone, the preview has the keyboard.
        if (!setup && preview) {
            QCoreApplication::postEvent(preview,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
            QCoreApplication::postEvent(preview,
                                        new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, {}));
        }
        return answer;
    });
    // Keys for the wait's window once it shows, then the server answers again. The timers go
    // with the test: one still pending at its end would reach into the next.
    QObject alive;
    const auto atTheWait = [&](Qt::Key key) {
        auto* watch = new QTimer(&alive);
        QObject::connect(watch, &QTimer::timeout, [this, watch, key, &alive] {
            QProgressDialog* progress = waitWindow();
            if (!progress || !progress->isVisible())
                return;
            watch->stop();
            watch->deleteLater();
            QTest::keyClick(progress, key);
            QTimer::singleShot(300, &alive, [this] { cups->Thaw(); });
        });
        watch->start(10);
    };
    ASSERT_TRUE(report(editor, [&](report::TBkStandardPreview& shown) {
        preview = &shown;
        shown.PrintSetupClick();
        ASSERT_EQ(HX13_rep->BriskRep1()->PrinterSettings()->PrinterName(), "KxOffice11");
        // Enter, then Escape: the question's answer stands and the print goes.
        shown.PrintClick();
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_TRUE(preview && preview->isVisible());
        EXPECT_EQ(failures, std::vector<std::string>{});
        EXPECT_EQ(cups->JobsOn("KxOffice11").size(), 1) << cups->log().toStdString();
        // Enter while the wait shows: the wait goes on and the print goes once it is answered.
        cups->Freeze();
        atTheWait(Qt::Key_Return);
        QTest::keyClick(&shown, Qt::Key_F5); // the user does something between the prints
        shown.PrintClick();
        EXPECT_EQ(failures, std::vector<std::string>{});
        EXPECT_EQ(cups->JobsOn("KxOffice11").size(), 2) << cups->log().toStdString();
        // Escape there: the wait stops, and nothing printed is said.
        cups->Freeze();
        atTheWait(Qt::Key_Escape);
        QTest::keyClick(&shown, Qt::Key_F5);
        shown.PrintClick();
    }));
    cups->Thaw();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(failures[0])
                    .contains(QRegularExpression("^The print server was not waited for "
                                                 "\\(cancelled after \\d+ s\\)\\. Nothing was "
                                                 "printed\\.$")))
        << failures[0];
    // Portrait was asked about once: it lasts until a print is handed over.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(cups->JobsOn("KxOffice11").size(), 2) << cups->log().toStdString();
}

// The main window closed (as its window manager's close asks) while the first Report of a run
// waits for the server: the program's quit ends the Report as well, no preview opens, and the
// program's event loop ends.
TEST_F(PrintServerPace, TheMainWindowClosedDuringTheFirstReportEndsItAndTheProgram) {
    FakeEditor editor;
    QWidget mainWindow;
    mainWindow.setWindowTitle("Kanterix");
    mainWindow.show();
    bool reported = false, previewShown = false;
    QTimer closer, guard;
    // The window manager's close, once the Report waits for the server.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QThread::currentThread()->loopLevel() < 2)
            return;
        closer.stop();
        mainWindow.close();
    });
    // A preview that opens anyway is looked at and closed, so that the loop ends.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<report::TBkStandardPreview*>(w) && w->isVisible()) {
                previewShown = true;
                w->close();
            }
    });
    // The time the Report stood idle: a busy machine stretches its work, not its waits.
    QElapsedTimer clock;
    qint64 idleBefore = 0;
    QTimer::singleShot(0, [&] {
        cups->Freeze();
        closer.start(5);
        guard.start(500);
        clock.start();
        idleBefore = idleMs(clock);
        PrintReport(editor.window.get());
        reported = true;
    });
    // The test's own bound: bound to its window, so that it never ends a later test's wait.
    QTimer::singleShot(30000, &mainWindow, [] { QCoreApplication::exit(1); });
    const int ended = QApplication::exec();
    const qint64 took = idleMs(clock) - idleBefore;
    cups->Thaw();
    closer.stop();
    guard.stop();
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(reported);
    EXPECT_FALSE(previewShown) << "a preview opened after the program was told to quit";
    EXPECT_LT(took, 5000);
    EXPECT_EQ(failures, std::vector<std::string>{});
}

// A server that does not answer at the first Report of a run: one wait, which one Escape ends;
// left alone, one wait of the server's time. The report is shown either way.
TEST_F(PrintServerPace, ASilentServerAtTheFirstReportIsOneWait) {
    const int wait = classlib::PrintServerWait();
    classlib::SetPrintServerWait(1500);
    // How long the first Report stands idle without a wait: a wait is measured beyond it, in
    // the time the thread stood idle (under the sanitizers on a busy machine a report's own
    // work takes seconds, and more or less from one to the next).
    qint64 unhindered = 0;
    {
        classlib::SetPrinterDevices(std::nullopt);
        hx2.reset(CreateReportHX2(true));
        FakeEditor editor;
        QElapsedTimer clock;
        clock.start();
        const qint64 idleBefore = idleMs(clock);
        EXPECT_TRUE(report(
            editor, [&](report::TBkStandardPreview&) { unhindered = idleMs(clock) - idleBefore; }));
    }
    cups->Freeze();
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "left alone");
        classlib::SetPrinterDevices(std::nullopt);
        hx2.reset(CreateReportHX2(true));
        FakeEditor editor;
        int waits = 0;
        QPointer<QProgressDialog> current;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QProgressDialog* progress = waitWindow();
            if (!progress || progress == current)
                return;
            current = progress;
            ++waits;
            if (escape) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(progress, &key);
            }
        });
        watch.start(10);
        QElapsedTimer clock;
        clock.start();
        const qint64 idleBefore = idleMs(clock);
        qint64 shownAfter = 0;
        EXPECT_TRUE(report(editor, [&](report::TBkStandardPreview& preview) {
            shownAfter = idleMs(clock) - idleBefore;
            EXPECT_GT(preview.Printer()->PageCount(), 0);
        }));
        watch.stop();
        EXPECT_EQ(waits, 1);
        if (!escape) {
            EXPECT_LT(shownAfter - unhindered, 2 * 1500)
                << "the report alone stood idle " << unhindered << " ms";
        }
        // The user does something else: the next command may wait again.
        QWidget window;
        QTest::keyClick(&window, Qt::Key_F5);
    }
    cups->Thaw();
    classlib::SetPrintServerWait(wait);
    EXPECT_EQ(failures, std::vector<std::string>{});
}

} // namespace cups_print_test

namespace cups_print_test {

// The server's answers as a link or a server may spoil them. A fixture of its own: its cases
// run on a German desktop too, where the system's own texts come in German.
class PrintServerAnswers : public CupsPrint {};

// A server that answers with bytes that are no print server's, one whose answer breaks off, and
// one that has ended: the message says what happened, never the system's reason of an
// unrelated call ("Success", "Bad file descriptor"), for the printers listed, a printer asked
// about, a document handed over, and a Print from the preview. A server that answered with an
// error of its own, the web server's status or the print server's, is said to have answered,
// with that status (it was said as "nothing answers at ..." and as one that "cannot be
// reached").
TEST_F(PrintServerAnswers, AServerNotReachedIsSaidWithWhatHappened) {
    ASSERT_EQ(cups->AddQueue("KxDefault", driverFile), "");
    cups->MakeDefault("KxDefault");
    useQueue("KxDefault");
    FakeEditor editor;
    FillReportHX2(editor.window.get());
    using Fault = PrivateCups::RelayFault;
    const auto exactly = [](const QString& text) { return QRegularExpression::escape(text); };
    const QString broke = exactly("The print server cannot be reached (its answer broke off or "
                                  "was no print server's answer).");
    const QString ended =
        exactly("The print server cannot be reached (nothing answers at " + cups->Socket() + ").");
    // The web server's status text is the client library's, in the desktop's language.
    const QString http500 = "HTTP 500 \\([^)]+\\)";
    const QString http404 = "HTTP 404 \\([^)]+\\)";
    const QString ippError =
        exactly(QString(PrivateCups::RelayErrorMessage) + " (server-error-internal-error)");
    const struct {
        const char* what;
        std::function<void()> spoil;
        QString said;       // a pattern of the whole message
        QString handedOver; // likewise
    } cases[] = {
        {"no print server's answer", [&] { ASSERT_EQ(cups->StartRelay(0, Fault::Garbage), ""); },
         broke, broke + exactly(" \"KxDefault\" may have taken the document all the same.")},
        {"an answer that breaks off", [&] { ASSERT_EQ(cups->StartRelay(0, Fault::Cut), ""); },
         broke, broke + exactly(" \"KxDefault\" may have taken the document all the same.")},
        {"the web server's error", [&] { ASSERT_EQ(cups->StartRelay(0, Fault::HttpError), ""); },
         exactly("The print server answered with an error: ") + http500 + "\\.",
         exactly("\"KxDefault\" did not take the document: the print server answered ") + http500},
        // A web server where the print server was looked for: not "There is no printer".
        {"the web server's 404", [&] { ASSERT_EQ(cups->StartRelay(0, Fault::HttpNotFound), ""); },
         exactly("The print server answered with an error: ") + http404 + "\\.",
         exactly("\"KxDefault\" did not take the document: the print server answered ") + http404},
        {"the print server's error", [&] { ASSERT_EQ(cups->StartRelay(0, Fault::IppError), ""); },
         exactly("The print server answered with an error: ") + ippError + "\\.",
         exactly("\"KxDefault\" did not take the document: ") +
             exactly(PrivateCups::RelayErrorMessage)},
        {"a server that has ended",
         [&] {
             cups->StopRelay();
             cups->Stop();
         },
         ended, ended + exactly(" Nothing was printed on \"KxDefault\".")},
    };
    const auto matches = [](const QString& text, const QString& pattern) {
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern))
            .match(text)
            .hasMatch();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        for (const QString& said : {classlib::ListSystemPrinters().Unavailable,
                                    classlib::AskSystemPrinter("KxDefault").Unavailable,
                                    classlib::AskSystemPrinter({}).Unavailable})
            EXPECT_TRUE(matches(said, c.said)) << said.toStdString();
        try {
            classlib::SubmitToPrintServer("KxDefault", QByteArray("%PDF-1.4\n%%EOF\n"), "HX2", {});
            ADD_FAILURE() << "the document was taken";
        } catch (const classlib::EPrinter& e) {
            EXPECT_TRUE(matches(QString::fromStdString(e.what()), c.handedOver)) << e.what();
        }
        failures.clear();
        withPreview([&](report::TBkStandardPreview& preview) { preview.PrintClick(); });
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_TRUE(matches(QString::fromStdString(failures[0]), c.said)) << failures[0];
    }
}

// A printer's name goes into the job's request percent-encoded once, as the server's own tools
// send it ("/printers/KxB%C3%BCro", not "KxB%25C3%25BCro"), whatever it holds: a letter beyond
// ASCII, a blank, a '%', and a '#' or '?', which went in raw and ended the path there
// ("/printers/Kx#1" names the printer "Kx"). The server takes the job of the queue it has. Each
// request is read from the server's log once the server has written it there.
TEST_F(PrintServerAnswers, APrinterNameIsEncodedOnceInTheJobsRequest) {
    const QString office = QString::fromUtf8("KxBüro");
    ASSERT_EQ(cups->AddQueue(office, driverFile), "");
    const QByteArray document("%PDF-1.4\n%%EOF\n");
    const auto requestPath = [&](int from) {
        for (const QString& line : cups->RequestsSince(from).split('\n'))
            if (line.contains("Print-Job") || line.contains("Send-Document"))
                return line.section(' ', 1, 1).toStdString();
        return std::string();
    };
    // What the standard tool sends for the same printer.
    QFile file(cups->path("document.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document);
    file.close();
    int from = cups->Requests();
    const QString lp = QStandardPaths::findExecutable("lp");
    if (!lp.isEmpty()) {
        run(lp, {"-h", cups->Socket(), "-d", office, file.fileName()});
        EXPECT_EQ(requestPath(from), "/printers/KxB%C3%BCro")
            << cups->RequestsSince(from).toStdString();
    }
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"KxBüro", "/printers/KxB%C3%BCro"},
        // No queue of the server's has one of these: the request names them as well.
        {"Kx Büro Süd", "/printers/Kx%20B%C3%BCro%20S%C3%BCd"},
        {"Kx%1", "/printers/Kx%251"},
        {"Kx%41", "/printers/Kx%2541"},
        // The client library leaves these as they are and encodes a '%' given to it: the
        // request goes to the printers' place, its printer URI naming the printer.
        {"Kx#1", "/printers/"},
        {"Kx?1", "/printers/"},
        {"Kx/1", "/printers/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        from = cups->Requests();
        if (name == office) {
            EXPECT_NO_THROW(classlib::SubmitToPrintServer(name, document, "HX2", {}));
        } else {
            EXPECT_THROW(classlib::SubmitToPrintServer(name, document, "HX2", {}),
                         classlib::EPrinter);
        }
        EXPECT_EQ(requestPath(from), c.path) << cups->RequestsSince(from).toStdString();
    }
}

} // namespace cups_print_test
