// kx_faultdemo <case>: throws, crashes, freezes or leaks on command, for the tests of the
// exception library. The cases:
//   throw-in-slot   a slot throws; the program goes on and ends with 0 a moment later
//   throw-twice     two slots throw the same error from the same place; the program goes on
//   writer-fault    a slot throws, and the library's report writer reads a null pointer while
//                   it reports that exception
//   thread-throw    a plain thread and a QThread each throw; the program goes on
//   uncaught        an exception nobody catches
//   null            a null pointer is read
//   divide          an integer division by zero
//   abort           abort()
//   killed          another process ("kill -SEGV") sends the program SIGSEGV
//   hidden          (kx_faultdemo_hidden) a window of hidden values (hidden_window.h) waits
//                   for the user, and for the SIGSEGV that ends it
//   freeze          the main thread stops answering for a few seconds
//   leak            memory is lost: a block of data, ten alike, and an object with the buffers
//                   its constructor made
//   overrun         a byte is written past a block's end, then the block is freed
//   double-free     a block is freed twice
//   cgi             a CGI program (no screen): writes KX_FAULTDEMO_PAGE, when given, to its
//                   standard output as its page (through the C++ run time's file buffer when
//                   KX_FAULTDEMO_PAGE_STREAM is 1), then fails with an exception nobody catches
//   edges           the edges drill (edge_drill.cpp, KX_EDGE_...) runs, and ends the program
// The environment adjusts the library's options before the case runs:
//   KX_FAULTDEMO_OUTPUT     folder of the log file (OutputPath)
//   KX_FAULTDEMO_DIALOG     DialogStyle
//   KX_FAULTDEMO_LOGOPTIONS LogOptions
//   KX_FAULTDEMO_TERMINATE  TerminateBtnOperation
//   KX_FAULTDEMO_FREEZE     FreezeTimeout in seconds
//   KX_FAULTDEMO_FROZEN     how long the main thread freezes (seconds, 4 when not given)
//   KX_FAULTDEMO_ACTION     a filter that asks for this action (1 terminate, 2 restart) after
//                           every exception
//   KX_FAULTDEMO_MARK       a file: when it exists the program only appends "restarted" to it
//                           and ends; else it creates it (shows a restart)
//   KX_FAULTDEMO_TERMINATE_FROM  ErrorsNumberToShowTerminateBtn
//   KX_FAULTDEMO_SEND       EMailSendOptions, with the screenshot and the last HTML page
//                           attached; the report is not sent: the screenshot file and the page
//                           are copied into the output folder instead
//   KX_FAULTDEMO_SMTP       a port: the report is mailed, its log copy and screenshot packed in
//                           one archive, by the library's SMTP client to a server on 127.0.0.1
//                           at that port, and the outcome is told in a box
//   KX_FAULTDEMO_DNS        with KX_FAULTDEMO_SMTP: the report goes straight to the recipient's
//                           mail exchanger (at the port KX_FAULTDEMO_SMTP gives), asked of the
//                           name server at this address ("127.0.0.1:<port>")
//   KX_FAULTDEMO_UPLOAD     a port: the report is uploaded over HTTP to 127.0.0.1 at that port
//   KX_FAULTDEMO_PROGRESS   0: the report is sent without the progress window
//   KX_FAULTDEMO_SENDFLAGS  SendFlags, in place of what the switches above make of them
//   KX_DIALOG_RECORD        a file that receives every dialog asked for, answered with OK
//                           (the reporter process records its dialogs there too)
//   KX_FAULTDEMO_DRIVE      a folder: the library's dialogs are driven as a user would, in the
//                           program and in its reporter process. Each dialog is saved there as
//                           PNG (the detailed dialog after Details and on every tab too) and its
//                           name appended to "dialogs.log"; then the dialog is answered as
//                           KX_FAULTDEMO_CHOICE says: "ok" (the default), "terminate" (the
//                           detailed dialog's terminate or restart button), "link" (the
//                           classic dialog's link to the details), "send" (the classic
//                           dialog's Send), or not answered: "close" (the dialog is closed as
//                           its close button closes it), "quit" (the program ends its event
//                           loops while the dialog waits) or "quit-asked" (the program asks to
//                           end while the dialog waits, as a Quit action does: a dialog still
//                           there 10 s later is answered with Send or OK, noted "still there",
//                           and the program ends with 3; the program ends in no other way).
//                           Message boxes are noted there as "box <caption>|<text>" and answered
//                           with their button, or with KX_FAULTDEMO_BOX=quit by the program's
//                           end (=quit-asked: as the choice above). With KX_FAULTDEMO_END
//                           set the end of the event loop is noted ("end"); set to "cancel",
//                           the send's window is cancelled then.
#include "faultlog/core/dispatch.h"
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/screenshot.h"
#include "faultlog/core/smtp_client.h"
#include "faultlog/editor-build/tests/hooks/reporter_dialogs.h"
#include "leak_sites.h"
#include "platform/dialog_record.h"
#include "platform/widgets/application.h"
#include "platform/widgets/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <functional>
#include <ostream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#ifdef KX_FAULTDEMO_HIDDEN
#include "hidden_window.h"
#endif

extern char** environ;

namespace {

// ---- The user at the screen

QString driveFolder() {
    const char* folder = std::getenv("KX_FAULTDEMO_DRIVE");
    return folder ? QString::fromLocal8Bit(folder) : QString();
}

void noteDialog(const QString& line) {
    QFile log(driveFolder() + "/dialogs.log");
    if (log.open(QIODevice::Append))
        log.write((line + "\n").toUtf8());
}

void saveDialog(QWidget* dialog, const QString& name) {
    QApplication::processEvents();
    dialog->grab().save(driveFolder() + "/" + name + ".png", "PNG");
}

bool press(QWidget* dialog, const char* id) {
    auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(id));
    if (!button || button->isHidden() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

std::string driveSetting(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return value ? value : otherwise;
}

// Ends every event loop of the program, as a session's end or a call to exit does.
void quitLater() {
    QTimer::singleShot(0, [] {
        noteDialog(QStringLiteral("quit"));
        QCoreApplication::exit(0);
    });
}

// Asks the program to end while `window` waits, as a Quit action, the last window closed or the
// session's end do. A window still there a while later is answered as the user would, and the
// program then ends with 3.
void askToQuit(QWidget* window, const std::function<void()>& answer) {
    QTimer::singleShot(0, [] {
        noteDialog(QStringLiteral("quit asked"));
        QCoreApplication::quit();
    });
    QTimer::singleShot(10000, window, [answer] {
        noteDialog(QStringLiteral("still there"));
        answer();
        QTimer::singleShot(2000, [] { QCoreApplication::exit(3); });
    });
}

void driveDialog(QDialog* dialog) {
    const std::string choice = driveSetting("KX_FAULTDEMO_CHOICE", "ok");
    const QString name = dialog->objectName();
    static int shown = 0;
    ++shown;
    noteDialog(name);
    const bool exceptionDialog =
        name == faultlog::kDetailedDialogName || name == faultlog::kClassicDialogName;
    if (choice == "close" && exceptionDialog) {
        // The close button of the exception dialog: what the window system asks of its window.
        // A send it would start goes on unclosed, to be counted.
        QTimer::singleShot(0, dialog, [dialog] {
            noteDialog(QStringLiteral("close"));
            if (QWindow* window = dialog->windowHandle())
                QCoreApplication::postEvent(window, new QCloseEvent);
        });
        return;
    }
    if (choice == "quit") {
        quitLater();
        return;
    }
    if (choice == "quit-asked" && exceptionDialog) {
        askToQuit(dialog, [dialog, name] {
            press(dialog, name == faultlog::kDetailedDialogName ? "102" : "1000");
        });
        return;
    }
    if (name == faultlog::kDetailedDialogName) {
        saveDialog(dialog, QStringLiteral("%1-%2").arg(name).arg(shown));
        if (press(dialog, "104"))
            saveDialog(dialog, name + "-details");
        else
            noteDialog(QStringLiteral("no Details button"));
        if (auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("1000"))) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                saveDialog(dialog, QStringLiteral("%1-tab%2").arg(name).arg(i));
            }
        }
        if (choice == "terminate" && press(dialog, "103")) {
            noteDialog(QStringLiteral("terminate"));
            return;
        }
        press(dialog, "102");
    } else if (name == faultlog::kClassicDialogName) {
        saveDialog(dialog, name);
        if (choice == "link") {
            if (QWidget* link = dialog->findChild<QWidget*>(QStringLiteral("link"))) {
                const QPointF centre = QRectF(link->rect()).center();
                QMouseEvent release(QEvent::MouseButtonRelease, centre, link->mapToGlobal(centre),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(link, &release);
                noteDialog(QStringLiteral("link"));
                return;
            }
        }
        press(dialog, choice == "send" ? "1000" : "1001");
    } else if (name == faultlog::kRequestDialogName) {
        if (auto* edit = dialog->findChild<QPlainTextEdit*>(QStringLiteral("101")))
            edit->setPlainText(QStringLiteral("Pressed the button twice."));
        saveDialog(dialog, name);
        press(dialog, "2");
    }
}

// The message boxes and the send's window, as the user at the screen meets them.
void driveWindows() {
    static bool ending = false;
    static bool cancelled = false;
    // The end of the event loop is noted where a test asks what happens at the end.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        ending = true;
        if (std::getenv("KX_FAULTDEMO_END"))
            noteDialog(QStringLiteral("end"));
    });
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(w); box && !box->property("kxSeen").toBool()) {
                box->setProperty("kxSeen", true);
                noteDialog(QStringLiteral("box ") + box->windowTitle() + "|" + box->text());
                if (driveSetting("KX_FAULTDEMO_BOX", "ok") == "quit")
                    quitLater();
                else if (driveSetting("KX_FAULTDEMO_BOX", "ok") == "quit-asked")
                    askToQuit(box, [box] {
                        if (QAbstractButton* button = box->buttons().value(0))
                            button->click();
                    });
                else if (QAbstractButton* button = box->buttons().value(0))
                    button->click();
            } else if (ending && !cancelled && w->objectName() == faultlog::kSendDialogName &&
                       driveSetting("KX_FAULTDEMO_END", "") == "cancel" && press(w, "2")) {
                cancelled = true;
                noteDialog(QStringLiteral("cancelled at the end"));
            }
        }
    });
    timer->start(50);
}

// The copies of the screenshot and the page a send would attach.
bool keepScreenshot(faultlog::TMishapExceptionRecord& record, bool) {
    const std::string shot = faultlog::SavedScreenshotFile();
    const char* folder = std::getenv("KX_FAULTDEMO_OUTPUT");
    if (!shot.empty() && folder)
        QFile::copy(QString::fromLocal8Bit(shot.c_str()),
                    QString::fromLocal8Bit(folder) + "/Screenshot.png");
    if (!record.LastHtmlPage.empty() && folder) {
        QFile page(QString::fromLocal8Bit(folder) + "/LastHTMLPage.html");
        if (page.open(QIODevice::WriteOnly))
            page.write(record.LastHtmlPage.data(), static_cast<qint64>(record.LastHtmlPage.size()));
    }
    return false;
}

// Before the library starts: the reporter process never runs main.
struct TDemoDriver {
    TDemoDriver() {
        hook_tests::RecordReporterDialogsOnRequest();
        if (!driveFolder().isEmpty())
            faultlog::SetDialogWatcher([](QDialog* dialog) { driveDialog(dialog); });
        if (std::getenv("KX_FAULTDEMO_SEND"))
            faultlog::DispatchStages().Send = keepScreenshot;
    }
};
const TDemoDriver demoDriver;

volatile int zero = 0;
volatile int seven = 7;

// Kept out of line, so that the division happens at run time.
__attribute__((noinline)) int divide(int a, int b) {
    return a / b;
}
int* volatile nowhere = nullptr;

// One place that throws, for an error that repeats.
__attribute__((noinline)) void failAgain() {
    throw std::runtime_error("Thrown from the same place");
}

int frozenSeconds() {
    const char* v = std::getenv("KX_FAULTDEMO_FROZEN");
    return v ? std::atoi(v) : 4;
}

// True when this start is the restart of an earlier one.
bool restarted() {
    const char* mark = std::getenv("KX_FAULTDEMO_MARK");
    if (!mark)
        return false;
    FILE* file = std::fopen(mark, "r");
    if (file) {
        std::fclose(file);
        file = std::fopen(mark, "a");
        std::fputs("restarted\n", file);
        std::fclose(file);
        return true;
    }
    file = std::fopen(mark, "w");
    std::fclose(file);
    return false;
}

void adjustOptions() {
    if (!faultlog::IsMishapLogInstalled())
        return;
    faultlog::TMishapModuleOptionsEx* o = faultlog::CurrentMishapLogOptions();
    if (const char* v = std::getenv("KX_FAULTDEMO_OUTPUT"))
        o->SetOutputPath(v);
    if (const char* v = std::getenv("KX_FAULTDEMO_DIALOG"))
        o->SetDialogStyle(static_cast<uint8_t>(std::atoi(v)));
    if (const char* v = std::getenv("KX_FAULTDEMO_LOGOPTIONS"))
        o->SetLogOptions(static_cast<uint8_t>(std::atoi(v)));
    if (const char* v = std::getenv("KX_FAULTDEMO_TERMINATE"))
        o->SetTerminateBtnOperation(static_cast<uint8_t>(std::atoi(v)));
    if (const char* v = std::getenv("KX_FAULTDEMO_TERMINATE_FROM"))
        o->SetErrorsNumberToShowTerminateBtn(std::atoi(v));
    if (const char* v = std::getenv("KX_FAULTDEMO_SEND")) {
        o->SetEMailSendOptions(static_cast<uint8_t>(std::atoi(v)));
        o->SetSendFlags(static_cast<uint16_t>(o->SendFlags | faultlog::sndSendScreenshot |
                                              faultlog::sndSendLastHtmlPage));
    }
    if (const char* v = std::getenv("KX_FAULTDEMO_SMTP")) {
        o->SetEMailSendOptions(faultlog::esoSMTPClient);
        o->SetSMTPHost("127.0.0.1");
        o->SetSMTPPort(static_cast<uint16_t>(std::atoi(v)));
        o->SetSMTPFrom("demo@peer.test");
        o->SetEMailAddresses("authors@peer.test");
        o->SetAppendLogs(false);
        o->SetSendFlags(static_cast<uint16_t>(o->SendFlags | faultlog::sndSendScreenshot |
                                              faultlog::sndShowOutcome));
    }
    if (const char* v = std::getenv("KX_FAULTDEMO_DNS")) {
        o->SetEMailSendOptions(faultlog::esoSMTPServer);
        faultlog::MailTimings().DnsServers = platform::ParseDnsServers(v);
        faultlog::MailTimings().ServerModePort = o->SMTPPort;
    }
    if (const char* v = std::getenv("KX_FAULTDEMO_UPLOAD")) {
        o->SetWebUploadKind(1);
        o->SetWebServerAddress("http://127.0.0.1/upload");
        o->SetWebServerPort(std::atoi(v));
    }
    if (const char* v = std::getenv("KX_FAULTDEMO_PROGRESS"); v && std::string(v) == "0")
        o->SetSendFlags(static_cast<uint16_t>(o->SendFlags & ~faultlog::sndShowProgress));
    if (const char* v = std::getenv("KX_FAULTDEMO_SENDFLAGS"))
        o->SetSendFlags(static_cast<uint16_t>(std::strtol(v, nullptr, 0)));
    if (const char* v = std::getenv("KX_FAULTDEMO_FREEZE"))
        o->SetFreezeTimeout(std::atoi(v));
    if (const char* v = std::getenv("KX_FAULTDEMO_ACTION"))
        o->ExceptionFilterList.Add(
            {true, "std::exception", "", 0, 1, 2, static_cast<uint8_t>(std::atoi(v))});
}

class TThrowingThread : public QThread {
protected:
    void run() override { throw std::runtime_error("Thrown in a QThread"); }
};

// Stands in for a report writer that faults.
__attribute__((noinline)) std::string faultingWriter(faultlog::TMishapExceptionRecord&,
                                                     const faultlog::TFaultFacts&) {
    return std::to_string(nowhere[0]);
}

// Out of line: the line of its throw is its own.
__attribute__((noinline)) void throwBeforeTheWriterFaults() {
    faultlog::DispatchStages().BuildReport = faultingWriter;
    throw std::runtime_error("Thrown before the report writer faults");
}

void runCase(const std::string& what) {
    if (what == "throw-in-slot") {
        throw std::runtime_error("Thrown in a slot");
    } else if (what == "writer-fault") {
        throwBeforeTheWriterFaults();
    } else if (what == "throw-twice") {
        for (int i = 0; i < 2; ++i)
            QTimer::singleShot(0, QCoreApplication::instance(), [] { failAgain(); });
    } else if (what == "thread-throw") {
        // The GUI thread goes on meanwhile: the reports' dialogs run on it.
        std::thread([] { throw std::logic_error("Thrown in a plain thread"); }).detach();
        auto* object = new TThrowingThread;
        QObject::connect(object, &QThread::finished, object, [object] {
            std::puts("QThread ended");
            std::fflush(stdout);
            object->deleteLater();
        });
        object->start();
    } else if (what == "null") {
        std::printf("%d\n", *nowhere);
    } else if (what == "divide") {
        std::printf("%d\n", divide(seven, zero));
    } else if (what == "abort") {
        std::abort();
    } else if (what == "killed") {
        const std::string self = std::to_string(getpid());
        char kill[] = "kill", option[] = "-SEGV";
        char* argv[] = {kill, option, const_cast<char*>(self.c_str()), nullptr};
        pid_t sender = 0;
        if (posix_spawnp(&sender, "kill", nullptr, nullptr, argv, environ) != 0)
            std::puts("kill cannot be started");
    } else if (what == "freeze") {
        std::this_thread::sleep_for(std::chrono::seconds(frozenSeconds()));
    } else if (what == "leak") {
        faultdemo::LoseMemory();
    } else if (what == "overrun") {
        faultdemo::WritePastEnd();
    } else if (what == "double-free") {
        faultdemo::FreeTwice();
    }
}

// A CGI program has no screen: what it writes to fd 1 is its answer.
[[noreturn]] void runCgi() {
    adjustOptions();
    if (const char* page = std::getenv("KX_FAULTDEMO_PAGE")) {
        const char* stream = std::getenv("KX_FAULTDEMO_PAGE_STREAM");
        if (stream && std::string(stream) == "1") {
            // It closes its descriptor when it goes: kept until the program ends.
            static __gnu_cxx::stdio_filebuf<char> buffer(STDOUT_FILENO, std::ios::out);
            std::ostream out(&buffer);
            out << page << std::flush;
        } else {
            const ssize_t written = ::write(STDOUT_FILENO, page, std::strlen(page));
            static_cast<void>(written);
        }
    }
    throw std::runtime_error("The request <42> failed & stopped");
}

} // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (restarted())
        return 0;
    if (what == "cgi")
        runCgi();
    platform::widgets::Application application(argc, argv);
    QApplication::setApplicationName("kx_faultdemo");
    if (const char* file = std::getenv("KX_DIALOG_RECORD"))
        platform::RecordDialogsTo(QString::fromLocal8Bit(file));
    else
        platform::widgets::UseQtDialogs();
    if (!driveFolder().isEmpty())
        driveWindows();
    adjustOptions();
    if (what == "uncaught")
        throw std::runtime_error("Nobody catches this");
    QWidget window;
    window.setWindowTitle("kx_faultdemo");
    window.resize(320, 200);
#ifdef KX_FAULTDEMO_HIDDEN
    if (what == "hidden")
        faultdemo::ShowHiddenValues(window);
#endif
    window.show();
    QTimer::singleShot(100, &application, [what] { runCase(what); });
    // On a busy machine the library's dialogs may still be up when the time is over: quitting
    // then would end their loops before they are answered, so wait until they are gone.
    auto* quit = new QTimer(&application);
    QObject::connect(quit, &QTimer::timeout, [] {
        if (!QApplication::activeModalWidget())
            QApplication::quit();
    });
    // The signal another process sends ends the program; until then it waits.
    const int lasts = what == "freeze"   ? frozenSeconds() * 1000 + 1000
                      : what == "killed" ? 20000
                                         : 1500;
    // Where the test asks the program to end while a dialog waits, only that ends it; the
    // edges drill ends it itself.
    if (driveSetting("KX_FAULTDEMO_CHOICE", "") != "quit-asked" &&
        driveSetting("KX_FAULTDEMO_BOX", "") != "quit-asked" && what != "hidden" &&
        what != "edges")
        QTimer::singleShot(lasts, &application, [quit] { quit->start(100); });
    return application.exec();
}
