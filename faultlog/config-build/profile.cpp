#include "faultlog/config-build/profile.h"

#include "faultlog/config-build/log_file.h"
#include "faultlog/config-build/mail.h"
#include "faultlog/config-build/options.h"
#include "faultlog/config-build/report_text.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/library_errors.h"

#include <mutex>

namespace faultlog_config {
namespace {

std::mutex textToSendLock;
std::string textToSend;

void setTextToSend(std::string text) {
    std::lock_guard lock(textToSendLock);
    textToSend = std::move(text);
}

} // namespace

faultlog::TInstallSettings OlderInstallSettings() {
    faultlog::TInstallSettings s;
    // The caller has found this build's module data already; the core's own is not there.
    s.RequireModuleData = false;
    s.Profile.BusyFlag = true;
    s.Profile.HandlerThreadForMainOnly = true;
    s.Profile.FilterBox = true;
    s.Profile.RaiseRegisters = true;
    return s;
}

void ApplyOldOptions(const TMishapModuleOptions& o, faultlog::TMishapModuleOptions& c) {
    c.DisableSharedDataWrite();
    c.SMTPFrom = o.SMTPFrom;
    c.SMTPHost = o.SMTPHost;
    c.SMTPUserID = o.SMTPUserID;
    c.SMTPPassword = o.SMTPPassword;
    c.SMTPPort = o.SMTPPort;
    c.TerminateBtnOperation = o.TerminateBtnOperation == tbRestart ? 2 : 1;
    c.FreezeActivate = o.FreezeActivate;
    c.FreezeTimeout = o.FreezeTimeout;
    // The classic dialog of the core shows this build's report; none when the dialog is off.
    c.DialogStyle = o.ShowExceptionDialog ? 2 : 0;
    c.ExceptionFilterList.Clear();
    for (size_t i = 0; i < o.ExceptionClassName.size(); ++i)
        c.ExceptionFilterList.Add({true, o.ExceptionClassName[i],
                                   i < o.ExceptionMessage.size() ? o.ExceptionMessage[i] : "", 0, 1,
                                   2, 0});
    for (int id : {0, 1, 2})
        c.CustomizedTexts[static_cast<size_t>(id)] = o.GetCustomizedTexts(id);
    c.ActivateLog = o.ActivateLog;
    c.ActivateHandle = o.ActivateHandle;
    c.AppendLogs = o.AppendLogs;
    c.SaveLogFile = o.SaveLogFile;
    c.LogOptions = o.LogOptions & (loNoDuplicateErrors | loAppendReproduceText);
    c.SendFlags = (o.SendEntireLog ? faultlog::sndSendEntireLog : 0) |
                  (o.AttachScreenshot ? faultlog::sndSendScreenshot : 0) |
                  (o.SMTPShowDialog ? faultlog::sndShowProgress : 0);
    c.ForegroundTab = o.ForegroundTab;
    c.ErrorsNumberToSave = o.ErrorsNumberToSave;
    c.ErrorsNumberToShowTerminateBtn = o.ErrorsNumberToShowTerminateBtn;
    c.OutputPath = o.OutputPath;
    c.EMailAddresses = o.EMailAddresses;
    c.EMailSubject = o.EMailSubject;
    c.EMailMessage = o.EMailMessage;
    c.EMailSendOptions = o.EMailSendOptions;
    // Nothing of the newer channels, crash limit or handled-exception reports.
    c.WebUploadKind = 0;
    c.CrashLimitAction = 0;
    c.BehaviourFlags = static_cast<uint16_t>(c.BehaviourFlags & ~0x0100);
    c.Active = o.Active;
    c.EnableSharedDataWrite();
    c.SaveToSharedData();
}

void InstallOldStages(const TMishapModuleOptions* options, const std::string& moduleFile) {
    faultlog::TDispatchStages& s = faultlog::DispatchStages();
    s.BuildReport = [options](faultlog::TMishapExceptionRecord& record,
                              const faultlog::TFaultFacts& facts) {
        std::string report = BuildOldReport(*options, record, facts);
        setTextToSend(report);
        return report;
    };
    s.IsDuplicate = [options, moduleFile](const faultlog::TMishapExceptionRecord& record,
                                          bool asked) {
        return asked &&
               IsDuplicateOldReport(OldOutputLogFile(*options, moduleFile), record.LogText);
    };
    // No version check deletes this build's log.
    s.LoggedVersion = [](const faultlog::TMishapExceptionRecord&) { return std::string(); };
    s.DeleteLog = [](const faultlog::TMishapExceptionRecord&) {};
    s.SaveLog = [options, moduleFile](const faultlog::TMishapExceptionRecord& record) {
        const std::string reproduce =
            record.ModuleOptions ? record.ModuleOptions->ReproduceText : std::string();
        setTextToSend(SaveOldReportToLog(*options, OldOutputLogFile(*options, moduleFile),
                                         record.LogText, faultlog::DialogChoices().Duplicate,
                                         reproduce));
    };
    s.Send = [options, moduleFile](faultlog::TMishapExceptionRecord&, bool) {
        try {
            SendOldReport(*options, OldTextToSend(), OldOutputLogFile(*options, moduleFile));
        } catch (...) {
            faultlog::InternalError("SendErrorReport");
        }
        return false; // sent on the handling thread
    };
}

void RemoveOldStages() {
    faultlog::ResetDispatchStages();
    setTextToSend({});
}

std::string OldTextToSend() {
    std::lock_guard lock(textToSendLock);
    return textToSend;
}

} // namespace faultlog_config
