#include "faultlog/editor-build/send_dispatch.h"

#include "faultlog/core/app_windows.h"
#include "faultlog/core/attachments.h"
#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/events.h"
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/fault_signals.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/log_file.h"
#include "faultlog/core/mail_client.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/private_files.h"
#include "faultlog/core/request_dialogs.h"
#include "faultlog/core/smtp_client.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/text_helpers.h"
#include "faultlog/core/virtual_file.h"
#include "faultlog/core/zip_writer.h"
#include "faultlog/editor-build/connection_status.h"
#include "faultlog/editor-build/tracker_clients.h"
#include "faultlog/editor-build/web_upload.h"
#include "faultlog/editor-build/xml_export.h"
#include "platform/dialogs.h"
#include "platform/file_bytes.h"
#include "platform/file_writer.h"
#include "platform/process_info.h"
#include "platform/text_codec.h"
#include "platform/thread_call.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace faultlog {

namespace {

// Task-modal, topmost, of the service-notification kind (no window owns it).
constexpr unsigned kOutcomeBoxFlags =
    platform::MB_TASKMODAL | platform::MB_TOPMOST | platform::MB_SERVICE_NOTIFICATION;

std::mutex sendThreadsLock;
std::condition_variable sendThreadsChanged;
int sendThreads = 0;
thread_local bool onSendThread = false;

bool sendThreadsRunning() {
    std::lock_guard lock(sendThreadsLock);
    return sendThreads > 0;
}

// The outcome boxes of send threads, queued for the GUI thread and not shown yet. Never
// destroyed: a send thread may queue one while the program's static objects go.
struct TQueuedBox {
    QString Text;
    QString Caption;
    unsigned Flags = 0;
    std::atomic<bool> Done{false}; // answered, or never to be shown
};
std::mutex queuedBoxesLock;
using TQueuedBoxes = std::vector<std::shared_ptr<TQueuedBox>>;
TQueuedBoxes& queuedBoxes() {
    // In static storage: a block of the heap would count as lost at the end.
    alignas(TQueuedBoxes) static unsigned char storage[sizeof(TQueuedBoxes)];
    static TQueuedBoxes* const boxes = new (storage) TQueuedBoxes;
    return *boxes;
}

bool takeQueuedBox(const std::shared_ptr<TQueuedBox>& box) {
    std::lock_guard lock(queuedBoxesLock);
    return std::erase(queuedBoxes(), box) > 0;
}

bool boxesQueued() {
    std::lock_guard lock(queuedBoxesLock);
    return !queuedBoxes().empty();
}

void tellOnStandardError(const QString& text, const QString& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
}

// The box is a window of the GUI thread, whichever thread sends. From the send thread it is
// queued for the GUI thread, which shows it from whatever loop it runs (its wait for the
// handling lock the send holds among them), and waited for: the send, and the lock it holds,
// end once it is answered, so that the next exception's dialog never comes up beside it (a
// key meant for one would answer the other). Once the program ends it is said on the standard
// error.
void showOutcomeBox(const QString& text, const QString& caption, unsigned flags) {
    if (!onSendThread) {
        LibraryMessageBox(text, caption, flags);
        return;
    }
    if (!QCoreApplication::instance() || GuiClosing()) {
        tellOnStandardError(text, caption);
        return;
    }
    auto box = std::make_shared<TQueuedBox>();
    box->Text = text;
    box->Caption = caption;
    box->Flags = flags;
    {
        std::lock_guard lock(queuedBoxesLock);
        queuedBoxes().push_back(box);
    }
    platform::queueOnMainThread([box] {
        if (takeQueuedBox(box))
            ShowLibraryWindow(
                [&box] { platform::MessageBox(box->Text, box->Caption, box->Flags); });
        box->Done = true;
    });
    while (!box->Done) {
        if (GuiClosing()) {
            if (takeQueuedBox(box))
                tellOnStandardError(text, caption);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// ---- A send on a thread of its own and the program's end

// Ends the sends that still run, now: the program ends, no window can be made any more. What a
// send would have shown goes to the standard error.
void endSendsNow() {
    SetGuiClosing(true);
    if (sendThreadsRunning()) {
        SendWatch().EndedWithProgram = true;
        // The send's waits look at the watch every 50 ms.
        if (!WaitForSendThreads(10000))
            std::fprintf(stderr, "MishapLog: a report is still being sent as the program ends\n");
    }
    TQueuedBoxes left;
    {
        std::lock_guard lock(queuedBoxesLock);
        left.swap(queuedBoxes());
    }
    for (const auto& box : left)
        tellOnStandardError(box->Text, box->Caption);
}

// The application object goes (its destruction runs this before its windows go).
void endSendsWithTheApplication() {
    endSendsNow();
}

// The event loop of the program has ended: its end waits for a send under way, with the send's
// progress window, whose Cancel ends the send; its outcome box is shown and answered. A send
// that shows no window for a second (the options ask for none) ends with the program, which
// says so in that box.
void waitForSendsAtQuit() {
    if (!sendThreadsRunning() && !boxesQueued())
        return;
    if (TSendProgressDialog* progress = SendProgressDialog()) {
        progress->show();
        progress->raise();
        progress->activateWindow();
    }
    QEventLoop loop;
    QTimer check;
    QElapsedTimer unseen;
    unseen.start();
    QObject::connect(&check, &QTimer::timeout, &loop, [&loop, &unseen] {
        if (!sendThreadsRunning() && !boxesQueued()) {
            loop.quit();
            return;
        }
        const TSendProgressDialog* progress = SendProgressDialog();
        if ((progress && progress->isVisible()) || QApplication::activeModalWidget())
            unseen.restart();
        else if (unseen.hasExpired(1000))
            SendWatch().EndedWithProgram = true;
    });
    check.start(20);
    loop.exec();
    check.stop();
    // A loop ended by another call to end the program: the send ends here.
    if (sendThreadsRunning() || boxesQueued())
        endSendsNow();
    else
        SendWatch().EndedWithProgram = false;
    // The errors that came meanwhile and were kept are logged: the program ends.
    LogKeptExceptions();
}

// Once for each application object that a send thread may outlive.
void watchProgramEnd() {
    static std::once_flag atExit;
    std::call_once(atExit, [] {
        // Made before the handler is registered, so that they go after it has run.
        SendWatch();
        SendState();
        SendProgressState();
        MailTimings();
        queuedBoxes();
        // A program that ends through exit() runs no event loop's end and keeps its
        // application object.
        std::atexit(endSendsNow);
    });
    static std::atomic<QCoreApplication*> watched{nullptr};
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || watched.exchange(app) == app)
        return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, waitForSendsAtQuit);
    qAddPostRoutine(endSendsWithTheApplication);
    QObject::connect(app, &QObject::destroyed, [] { watched = nullptr; });
}

TAttachmentFiles attachmentFiles(const TMishapExceptionRecord& record) {
    TAttachmentFiles files(*record.ModuleOptions, record.FilesFolder);
    files.ScreenshotTaken = DialogChoices().AttachScreenshot;
    files.HtmlPageCaught = !record.LastHtmlPage.empty();
    files.ReportDate =
        record.Facts && record.Facts->ExceptionTime ? record.Facts->ExceptionTime : NowLocal();
    return files;
}

// Deletes a file, read-only or not.
void removeFile(const std::string& path) {
    if (path.empty())
        return;
    QFile::setPermissions(QString::fromStdString(path),
                          QFile::permissions(QString::fromStdString(path)) | QFile::WriteOwner);
    std::error_code error;
    std::filesystem::remove(path, error);
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// 0, or why the copy could not be written.
int saveLogCopy(const TMishapExceptionRecord& record, const std::string& path) {
    std::string text = TextToSend(record);
    if (text.size() < 6 || text.compare(text.size() - 6, 6, "\r\n\r\n\r\n") != 0)
        text += "\r\n\r\n\r\n";
    int error = 0;
    WritePrivateFile(path, text.data(), text.size(), &error);
    return error;
}

std::string notWritten(const std::string& path, int error) {
    return platform::EFileWriteError(path, error, false).what();
}

// The library error of a send that could not carry the report: that of the channel it was for.
TMishapLogErrorCode lostFilesCode(const TMishapModuleOptions& o, bool forEMail) {
    if (forEMail)
        return o.EMailSendOptions == esoEmailClient ? eeEmailMAPIError : eeEmailSMTPError;
    switch (o.WebUploadKind) {
    case 1:
        return eeWebHTTPError;
    case 2:
        return eeWebHTTPSError;
    case 3:
        return eeWebFTPError;
    default:
        return eeWebTrakerError;
    }
}

// A channel's error as the user reads it: the socket's dialog with the server and empty
// sections left out, the server's own answer and the destination kept.
std::string userReason(const std::string& message) {
    std::vector<std::string> lines;
    bool inSocketLog = false;
    for (size_t start = 0; start <= message.size();) {
        size_t end = message.find("\r\n", start);
        if (end == std::string::npos)
            end = message.size();
        std::string line = message.substr(start, end - start);
        start = end + 2;
        if (line == "Socket log:")
            inSocketLog = true;
        else if (line.rfind("Destination: ", 0) == 0)
            inSocketLog = false;
        if (inSocketLog || Trim(line).empty())
            continue;
        // "Error log:" heads the server's answer: the answer stays, its header goes.
        static constexpr std::string_view kErrorLog = "Error log:";
        if (line.size() >= kErrorLog.size() &&
            line.compare(line.size() - kErrorLog.size(), kErrorLog.size(), kErrorLog) == 0)
            line = Trim(line.substr(0, line.size() - kErrorLog.size()));
        if (line.empty())
            continue;
        // A channel's tag alone on its line goes before the line that follows.
        if (!lines.empty() && lines.back().size() > 2 && lines.back().front() == '[' &&
            lines.back().back() == ']')
            lines.back() += " " + line;
        else
            lines.push_back(line);
    }
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

// The send dialog of a channel: each call does nothing while no dialog shows.
void showSendDialog(TMishapExceptionRecord& record) {
    TDialogSession session = CurrentDialogSession();
    session.Options = record.ModuleOptions;
    session.Record = &record;
    StartSendProgress(session, !(record.ModuleOptions->SendFlags & sndSendInThread));
}

void showSendStatus(const TMishapModuleOptions& o, int textId) {
    if (!SendProgressDialog())
        return;
    const TSendProgressState& state = SendProgressState();
    SetSendProgressStatus(platform::fromAnsi(
        o.GetCustomizedTexts(111) + " " + std::to_string(state.MessageNumber.load()) + "/" +
        std::to_string(state.MessageCount.load()) + ": " + o.GetCustomizedTexts(textId)));
}

// The bar only moves on: a later channel shows nothing until it passes the earlier position.
void setSendProgress(int position) {
    if (!SendProgressDialog() || position < SendProgressState().LastPosition)
        return;
    SetSendProgressPosition(position);
}

void closeSendDialog() {
    if (SendProgressDialog())
        CloseSendProgress();
}

TMailSendContext mailContext(const TMishapModuleOptions& o, const TAttachmentFiles& files) {
    TMailSendContext c;
    c.AttachmentName = [&files](const std::string& path) { return files.AttachmentName(path); };
    c.ShowSendStatus = [&o](int id) { showSendStatus(o, id); };
    c.SetMessageNumber = [](int number, int count) {
        SendProgressState().MessageNumber = number;
        SendProgressState().MessageCount = count;
    };
    c.SetSendProgress = setSendProgress;
    c.CloseSendDialog = closeSendDialog;
    if (SendProgressDialog())
        c.OnSend = [](TMishapClientSocket&, size_t sent, size_t total) {
            if (total > 0)
                setSendProgress(static_cast<int>(sent * 100 / total));
        };
    return c;
}

std::string mainProgramVersion() {
    for (const auto& m : platform::loadedModules())
        if (m.MainProgram) {
            std::string description, version;
            GetFileVersionTexts(m.Path, description, version);
            return version;
        }
    return {};
}

// One of the tracker clients files the report, or adds to the bug that describes it.
bool sendToTracker(TMishapExceptionRecord& record, const TMishapModuleOptions& o, TSendState& s) {
    TTrackerBug bug;
    bug.Version = mainProgramVersion();
    if (record.Facts) {
        bug.ExceptionClass = record.Facts->ExceptionClass;
        bug.Message = record.Facts->ExceptionMessage;
    }
    bug.BugIdentifier = BugIdentifier();
    bug.ServerAddress = o.WebServerAddress;
    BuildURL(bug.ServerAddress, o.WebLogin, o.WebLoginPassword,
             static_cast<uint16_t>(o.WebServerPort));
    if (!o.ProxyAddress.empty()) {
        bug.ProxyAddress = o.ProxyAddress;
        BuildURL(bug.ProxyAddress, o.ProxyLogin, o.ProxyLoginPassword, o.ProxyServerPort);
    }
    bug.Login = o.TrackerLogin;
    bug.Password = o.TrackerLoginPassword;
    bug.Project = ExpandVariables(o.TrackerProjectName);
    bug.Category = ExpandVariables(o.TrackerCategoryName);
    bug.Assignee = ExpandVariables(o.TrackerAssignee);
    if (!s.Attachments.empty() && fileExists(s.Attachments.front()))
        bug.AttachmentFile = s.Attachments.front();
    FireCustomWebFieldsRequest();
    bug.Fields = WebFieldsList();
    bug.Fields.push_back("FogBugzTrialID=" + o.TrackerTrialCode);
    bug.Fields.push_back("MH_OSType=" + GetWindowsName());
    bug.Fields.push_back("MH_OSBuild=" + GetWindowsBuild());
    bug.Fields.push_back("MH_ReproduceText=" + o.ReproduceText);

    THTTPResponse response;
    uint8_t outcome = 2;
    const bool dialogShown = SendProgressDialog() != nullptr;
    try {
        outcome = SendTrackerReport(
            [&o](const std::string& address, const std::string& proxy) {
                return std::make_unique<THTTPConnection>(o, address, proxy);
            },
            o.WebUploadKind, bug, response);
    } catch (const std::exception& e) {
        response.ErrorText = e.what();
    }
    closeSendDialog();
    if (outcome == toBugClosed && dialogShown) {
        showOutcomeBox(platform::fromAnsi(o.GetCustomizedTexts(146)),
                       platform::fromAnsi(o.GetCustomizedTexts(0)),
                       platform::MB_ICONINFORMATION | kOutcomeBoxFlags);
        s.BugClosed = true;
    }
    if (outcome == toFiled || outcome == toBugClosed)
        return true;
    int textId = 0;
    switch (outcome & 0x7F) {
    case 2:
        textId = 147;
        break;
    case 3:
        textId = 148;
        break;
    case 4:
        textId = 150;
        break;
    case 5:
        textId = 149;
        break;
    case 6:
        textId = 151;
        break;
    case 7:
        textId = 152;
        break;
    default:
        break;
    }
    const int code = response.ErrorCode ? response.ErrorCode : response.StatusCode;
    const std::string text = response.ErrorCode || response.StatusText.empty()
                                 ? response.ErrorText
                                 : response.StatusText;
    Warning(eeWebTrakerError, (textId ? o.GetCustomizedTexts(textId) : std::string()) +
                                  "\r\n\r\nError Code: " + std::to_string(code) +
                                  "\r\nError Message: \"" + text + "\"");
    return false;
}

} // namespace

TSendState& SendState() {
    static TSendState state;
    return state;
}

void PrepareAttachments(TMishapExceptionRecord& record, bool forEMail) {
    const TAttachmentFiles files = attachmentFiles(record);
    TSendState& s = SendState();
    // The event starts from an empty list (its handlers name their own files): the report's
    // files come first, then theirs.
    std::vector<std::string> list = files.AttachmentList(forEMail);
    AttachedFilesList().clear();
    FireAttachedFilesRequest();
    list.insert(list.end(), AttachedFilesList().begin(), AttachedFilesList().end());
    s.Attachments.clear();
    s.Lost.clear();
    const auto lose = [&s](const std::string& why) {
        if (std::find(s.Lost.begin(), s.Lost.end(), why) == s.Lost.end())
            s.Lost.push_back(why);
    };
    // A file the send wrote for itself is the report's: one that could not be written is lost,
    // never left out. Other missing files are dropped.
    for (const std::string& path : list) {
        if (const auto failed = s.NotWritten.find(path); failed != s.NotWritten.end())
            lose(failed->second);
        else if (fileExists(path))
            s.Attachments.push_back(path);
    }
    const std::string archive = files.ZipPath();
    if (archive.empty()) { // no private folder: nothing is written, nothing goes
        // The report's copy had nowhere to go, and nor had the archive of the other files.
        if (!(forEMail && record.ModuleOptions->AppendLogs) || !s.Attachments.empty())
            lose(s.FolderError.empty() ? "Cannot create a folder in \"" + TempFolder() + "\"."
                                       : s.FolderError);
        s.Attachments.clear();
        return;
    }
    if (!s.Attachments.empty()) {
        TZipWriter zip(QString::fromStdString(archive), record.ModuleOptions->ArchivePassword);
        for (const std::string& path : s.Attachments)
            if (!zip.AddFile(QString::fromStdString(path),
                             QString::fromStdString(ExtractFileName(path))) &&
                zip.Error() == 0)
                lose("Cannot read file \"" + path + "\".");
        if (!zip.Close())
            lose(notWritten(archive, zip.Error()));
    }
    // Channels skip a file that does not exist: with nothing packed no file goes.
    s.Attachments = {archive};
}

bool SendByEMail(TMishapExceptionRecord& record) {
    TSendState& s = SendState();
    const TMishapModuleOptions& o = *record.ModuleOptions;
    s.Success = true;
    FireActionNotify(atSendingEmail, s.Success);
    if (!s.Success)
        return false;
    const TAttachmentFiles files = attachmentFiles(record);
    bool outcome = false;
    do {
        s.Success = false;
        std::string body = o.EMailMessage;
        if (o.AppendLogs)
            body += "\r\n\r\n\r\n" + TextToSend(record);
        const bool smtp =
            o.EMailSendOptions == esoSMTPClient || o.EMailSendOptions == esoSMTPServer;
        if (smtp)
            showSendDialog(record);
        const TMailSendContext context = mailContext(o, files);
        if (smtp)
            outcome = SendBySMTP(o.EMailSendOptions == esoSMTPServer, o.SMTPFrom, o.SMTPHost,
                                 o.SMTPPort, o.SMTPUserID, o.SMTPPassword, o.EMailAddresses,
                                 o.EMailSubject, body, s.Attachments, context);
        else
            outcome = InternalSendMail(o.EMailAddresses, o.EMailSubject, body, &s.Attachments, {});
        if (!outcome && !smtp)
            outcome = SendByMailto(o.EMailAddresses, o.EMailSubject, o.EMailMessage);
        s.Success = outcome;
        s.Retry = false;
        if (!outcome)
            FireErrorNotify(GetLastMishapLogErrorCode(), s.Retry);
    } while (s.Retry && !SendWatch().Ended());
    bool execute = true;
    FireActionNotify(atSentEmail, execute);
    return outcome;
}

bool SendByWeb(TMishapExceptionRecord& record) {
    TSendState& s = SendState();
    const TMishapModuleOptions& o = *record.ModuleOptions;
    s.Success = true;
    FireActionNotify(atWebSending, s.Success);
    if (!s.Success)
        return false;
    const TAttachmentFiles files = attachmentFiles(record);
    TWebSendContext context;
    context.AttachmentName = [&files](const std::string& path) {
        return files.AttachmentName(path);
    };
    bool result = true;
    context.ShowSendStatus = [&o](int id) { showSendStatus(o, id); };
    context.SetSendProgress = setSendProgress;
    context.CloseSendDialog = closeSendDialog;
    do {
        s.Success = false;
        showSendDialog(record);
        if (o.WebUploadKind >= 1 && o.WebUploadKind <= 3) {
            result = SendByUpload(o, s.Attachments, context);
        } else {
            result = sendToTracker(record, o, s);
        }
        s.Success = result;
        s.Retry = false;
        if (!s.Success)
            FireErrorNotify(GetLastMishapLogErrorCode(), s.Retry);
    } while (s.Retry && !SendWatch().Ended());
    bool execute = true;
    FireActionNotify(atWebSent, execute);
    return result;
}

void PruneKeptArchives(const std::string& folder, size_t keep) {
    QDir dir(QString::fromStdString(folder));
    QStringList zips = dir.entryList({"*.zip"}, QDir::Files);
    std::sort(zips.begin(), zips.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (qsizetype i = 0; zips.size() - i > static_cast<qsizetype>(keep); ++i)
        removeFile(dir.filePath(zips[i]).toStdString());
}

bool StartSending(TMishapExceptionRecord& record, bool inThread) {
    if (!inThread) {
        SendErrorReport(record);
        return false;
    }
    watchProgramEnd();
    auto copy = std::make_shared<TMishapExceptionRecord>(record);
    {
        std::lock_guard lock(sendThreadsLock);
        ++sendThreads;
    }
    std::thread([copy] {
        onSendThread = true;
        // The report's texts name its variables while it is sent.
        const THandlingVariablesOnThread variables(copy->Variables);
        {
            // Nothing else is handled while the report goes; the handling that started this
            // send gives the lock up when it ends.
            std::lock_guard handling(Core().HandlingLock);
            if (IsMishapLogInstalled() && copy->ModuleOptions) {
                if (copy->Facts)
                    NoteErrorInHand(*copy->Facts, {platform::CurrentThreadId()});
                try {
                    SendErrorReport(*copy);
                } catch (...) {
                    InternalError("TSendThread");
                }
                ClearErrorInHand();
                copy->CallStack.reset();
                FinishThreadedSend(*copy);
            } else {
                RemovePrivateFolder(copy->FilesFolder);
            }
        }
        std::lock_guard lock(sendThreadsLock);
        --sendThreads;
        sendThreadsChanged.notify_all();
    }).detach();
    return true;
}

bool WaitForSendThreads(int milliseconds) {
    std::unique_lock lock(sendThreadsLock);
    return sendThreadsChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                       [] { return sendThreads == 0; });
}

void SendErrorReport(TMishapExceptionRecord& record) {
    TSendState& s = SendState();
    s = TSendState{};
    WebFieldsList().clear();
    ClearLastMishapLogError();
    const TMishapModuleOptions& o = *record.ModuleOptions;
    // A send on the GUI thread keeps its progress window answering while it waits.
    TSendWatch& watch = SendWatch();
    watch.Cancelled = false;
    watch.Pump = PumpWhileWaiting;
    struct TWatchEnd {
        ~TWatchEnd() {
            SendWatch().Pump = nullptr;
            SendWatch().Cancelled = false; // the sockets of later work are not cancelled
        }
    } watchEnd;
    // The files go into a private folder of the send: the handling's, or one of its own.
    struct TOwnFolder {
        TMishapExceptionRecord& Record;
        bool Own = false;
        ~TOwnFolder() {
            if (Own) {
                RemovePrivateFolder(Record.FilesFolder);
                Record.FilesFolder.clear();
            }
        }
    } ownFolder{record};
    if (record.FilesFolder.empty()) {
        int error = 0;
        record.FilesFolder = NewSendFolder(&error);
        ownFolder.Own = !record.FilesFolder.empty();
        if (!ownFolder.Own)
            s.FolderError = "Cannot create a folder in \"" + TempFolder() +
                            "\": " + platform::systemErrorText(error) + ".";
    }
    const TAttachmentFiles files = attachmentFiles(record);
    const std::string logCopy = files.LogCopyPath();
    const std::string xmlCopy = files.XmlLogCopyPath();
    // The page is kept in memory, so its file goes with the other copies.
    const std::string pageCopy = files.LastHtmlPagePath();
    struct TRemoveCopies {
        std::vector<std::string> Paths;
        ~TRemoveCopies() {
            for (const std::string& path : Paths)
                removeFile(path);
        }
    } removeCopies{{files.ZipPath(), xmlCopy, pageCopy, logCopy}};
    if (!ExtractFileName(logCopy).empty())
        if (const int error = saveLogCopy(record, logCopy))
            s.NotWritten[logCopy] = notWritten(logCopy, error);
    if (const int error = files.SaveLastHtmlPage(record.LastHtmlPage))
        s.NotWritten[pageCopy] = notWritten(pageCopy, error);
    // The handling wrote the screenshot into the folder.
    if (const std::string shot = files.ScreenshotPath();
        !shot.empty() && !record.ScreenshotError.empty())
        s.NotWritten[shot] = record.ScreenshotError;
    if (o.SendFlags & sndSendXmlLogCopy) {
        try {
            ExportLogXML(o, record.FilesFolder);
        } catch (const std::exception& e) {
            s.NotWritten[xmlCopy] = e.what();
        }
    }
    // Why each channel that failed did: the user is told. The channels' texts are 8-bit, those
    // of the send's own files name a file (UTF-8).
    std::vector<QString> reasons;
    const auto addReason = [&reasons](const QString& reason) {
        if (!reason.isEmpty() && std::find(reasons.begin(), reasons.end(), reason) == reasons.end())
            reasons.push_back(reason);
    };
    const auto channel = [&reasons, &addReason](bool sent, const std::string& before) {
        const std::string error = GetLastMishapLogErrorMsg();
        if (!sent && !error.empty() && (error != before || reasons.empty()))
            addReason(platform::fromAnsi(userReason(error)));
        return sent;
    };
    // A list that cannot carry the report is not sent: the send fails, saying what was lost.
    const auto carries = [&](bool forEMail) {
        if (s.Lost.empty())
            return true;
        std::string text;
        for (const std::string& why : s.Lost) {
            addReason(QString::fromStdString(why));
            text += (text.empty() ? "" : "\r\n") + why;
        }
        SetLastMishapLogError(lostFilesCode(o, forEMail), text);
        return false;
    };
    bool result = true;
    if (o.EMailSendOptions != esoNoSend) {
        PrepareAttachments(record, true);
        const std::string before = GetLastMishapLogErrorMsg();
        result = carries(true) && channel(SendByEMail(record), before) && result;
    }
    if (o.WebUploadKind != 0 && watch.Ended()) {
        result = false;
    } else if (o.WebUploadKind != 0) {
        if (o.EMailSendOptions == esoNoSend || o.AppendLogs)
            PrepareAttachments(record, false);
        const std::string before = GetLastMishapLogErrorMsg();
        result = carries(false) && channel(SendByWeb(record), before) && result;
    }
    if (!result && (o.BehaviourFlags & 0x10))
        CopyTextToClipboard(record.LogText);
    // A failed send is always told, with its reasons: the user must not believe the report
    // went. Only the news of a send that went follows the options.
    if (watch.Ended() && !result)
        reasons = {platform::fromAnsi(watch.EndedWithProgram ? SendEndedWithProgramText()
                                                             : SendCancelledText())};
    if ((!result || (o.SendFlags & sndShowOutcome)) && !s.BugClosed) {
        QString text = platform::fromAnsi(o.GetCustomizedTexts(result ? 144 : 145));
        if (!result)
            for (const QString& reason : reasons)
                text += QStringLiteral("\r\n\r\n") + reason;
        showOutcomeBox(
            text, platform::fromAnsi(o.GetCustomizedTexts(result ? txtInformation : txtError)),
            (result ? platform::MB_ICONINFORMATION : platform::MB_ICONERROR) | kOutcomeBoxFlags);
    }
    if ((o.BehaviourFlags & 0x20) && !result) {
        const std::string folder = ExtractFilePath(ExpandVariables(o.OutputLogFile("")));
        const std::string kept = folder + files.AttachmentName("BugReport.zip");
        std::error_code error;
        if (fileExists(files.ZipPath()) && !std::filesystem::exists(kept, error)) {
            // Whole or not at all: a copy cut short by a full disk is no archive.
            if (const auto bytes = platform::readFileBytes(files.ZipPath())) {
                try {
                    platform::writeFileAtomically(kept, *bytes);
                } catch (const platform::EFileWriteError&) {
                }
            }
        }
        PruneKeptArchives(folder);
    }
}

} // namespace faultlog
