#include "faultlog/editor-build/send_dispatch.h"

#include "faultlog/core/app_windows.h"
#include "faultlog/core/attachments.h"
#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/events.h"
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/log_file.h"
#include "faultlog/core/mail_client.h"
#include "faultlog/core/paths.h"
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
#include "platform/process_info.h"
#include "platform/text_codec.h"
#include "platform/thread_call.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace faultlog {

namespace {

// Task-modal, topmost, of the service-notification kind.
constexpr unsigned kOutcomeBoxFlags = 0x2000 | 0x40000 | 0x200000;

std::mutex sendThreadsLock;
std::condition_variable sendThreadsChanged;
int sendThreads = 0;
thread_local bool onSendThread = false;

// From the send thread the box is queued for the GUI thread and not waited for: that thread
// may itself be waiting for the handling lock the send holds.
void showOutcomeBox(const QString& text, const QString& caption, unsigned flags) {
    if (onSendThread && QCoreApplication::instance())
        platform::queueOnMainThread(
            [text, caption, flags] { platform::MessageBox(text, caption, flags); });
    else
        platform::MessageBox(text, caption, flags);
}

TAttachmentFiles attachmentFiles(const TMishapExceptionRecord& record) {
    TAttachmentFiles files(*record.ModuleOptions);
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

bool sameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error))
        return true;
    return std::filesystem::weakly_canonical(a, error) ==
           std::filesystem::weakly_canonical(b, error);
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

void saveLogCopy(const TMishapExceptionRecord& record, const std::string& path) {
    std::string text = TextToSend(record);
    if (text.size() < 6 || text.compare(text.size() - 6, 6, "\r\n\r\n\r\n") != 0)
        text += "\r\n\r\n\r\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text; // a failure leaves the copy out of the report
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
    for (const std::string& path : list)
        if (fileExists(path))
            s.Attachments.push_back(path);
    const std::string archive = files.ZipPath();
    if (!s.Attachments.empty()) {
        TZipWriter zip(QString::fromStdString(archive), record.ModuleOptions->ArchivePassword);
        for (const std::string& path : s.Attachments)
            zip.AddFile(QString::fromStdString(path),
                        QString::fromStdString(ExtractFileName(path)));
        zip.Close();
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
    } while (s.Retry);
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
    } while (s.Retry);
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
    auto copy = std::make_shared<TMishapExceptionRecord>(record);
    {
        std::lock_guard lock(sendThreadsLock);
        ++sendThreads;
    }
    std::thread([copy] {
        onSendThread = true;
        {
            // Nothing else is handled while the report goes; the handling that started this
            // send gives the lock up when it ends.
            std::lock_guard handling(Core().HandlingLock);
            if (IsMishapLogInstalled() && copy->ModuleOptions) {
                try {
                    SendErrorReport(*copy);
                } catch (...) {
                    InternalError("TSendThread");
                }
                copy->CallStack.reset();
                FinishThreadedSend(*copy->ModuleOptions);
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
    const TAttachmentFiles files = attachmentFiles(record);
    std::string logCopy = files.LogCopyPath();
    // With the log in the temporary folder its copy would be the log itself: writing and
    // removing the copy would lose the log. The log then goes as it is.
    if (sameFile(logCopy, ExpandVariables(o.OutputLogFile(""))))
        logCopy.clear();
    const std::string xmlCopy = files.XmlLogCopyPath();
    // The page is kept in memory, so its file goes with the other copies.
    const std::string pageCopy = files.LastHtmlPagePath();
    try {
        if (!ExtractFileName(logCopy).empty())
            saveLogCopy(record, logCopy);
        files.SaveLastHtmlPage(record.LastHtmlPage);
        if (o.SendFlags & sndSendXmlLogCopy) {
            try {
                ExportLogXML(o);
            } catch (const std::exception&) {
                // The report goes without its XML copy.
            }
        }
        bool result = true;
        if (o.EMailSendOptions != esoNoSend) {
            PrepareAttachments(record, true);
            result = SendByEMail(record) && result;
        }
        if (o.WebUploadKind != 0) {
            if (o.EMailSendOptions == esoNoSend || o.AppendLogs)
                PrepareAttachments(record, false);
            result = SendByWeb(record) && result;
        }
        if (!result && (o.BehaviourFlags & 0x10))
            CopyTextToClipboard(record.LogText);
        if ((o.SendFlags & sndShowOutcome) && !s.BugClosed)
            showOutcomeBox(platform::fromAnsi(o.GetCustomizedTexts(result ? 144 : 145)),
                           platform::fromAnsi(o.GetCustomizedTexts(0)),
                           (result ? platform::MB_ICONINFORMATION : platform::MB_ICONERROR) |
                               kOutcomeBoxFlags);
        if ((o.BehaviourFlags & 0x20) && !result) {
            const std::string folder = ExtractFilePath(ExpandVariables(o.OutputLogFile("")));
            const std::string kept = folder + files.AttachmentName("BugReport.zip");
            std::error_code error;
            if (fileExists(files.ZipPath()) && !std::filesystem::exists(kept, error))
                std::filesystem::copy_file(files.ZipPath(), kept, error);
            PruneKeptArchives(folder);
        }
        removeFile(files.ZipPath());
    } catch (...) {
        removeFile(xmlCopy);
        removeFile(pageCopy);
        removeFile(logCopy);
        throw;
    }
    removeFile(xmlCopy);
    removeFile(pageCopy);
    removeFile(logCopy);
}

} // namespace faultlog
