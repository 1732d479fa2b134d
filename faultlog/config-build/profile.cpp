/*
 * Turns the core's dispatcher into the older build by handing it this build's switches, options
 * and stage functions. InstallOldStages puts the report, duplicate test, log, web page and sending
 * over the older options, and RemoveOldStages undoes it. One shared text ties the stages together:
 * building the report stores it, saving the log replaces it with what the log step returns, and
 * sending reads whatever is there, so sending has to come last. ApplyOldOptions separately
 * translates the older options into the core's ids and numbers, for core code that reads its own
 * options object.
 */
#include "faultlog/config-build/profile.h"

#include "faultlog/config-build/dialog_pages.h"
#include "faultlog/config-build/log_file.h"
#include "faultlog/config-build/mail.h"
#include "faultlog/config-build/options.h"
#include "faultlog/config-build/report_text.h"
#include "faultlog/config-build/trace_log.h"
#include "faultlog/core/class_tests.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/web_pages.h"

#include <mutex>
#include <utility>

namespace faultlog_config {
namespace {

// The lock guards textToSend alone. pagesBefore and pagesSet have no lock, so installing and
// removing must not overlap.
std::mutex textToSendLock;
std::string textToSend;
faultlog::TDetailPageFactory pagesBefore;
bool pagesSet = false;

// The dispatch's entries in the trace log: the exception, its address and language flag on
// entry; the result on exit ("name="), where the handler thread repeats its name alone.
void traceDispatch(const char* name, const faultlog::TNotifyArguments* a, const bool* result) {
    if (!IsInterlanLogActive())
        return;
    const std::string_view entry(name);
    const bool thread = entry == "TExceptionThread.Execute";
    if (result) {
        if (thread)
            InternalLog(entry, {}, -2);
        else
            InternalLog(std::string(entry) + "=", {*result}, -2);
        return;
    }
    // Leaves before the save below, so an entry without arguments is logged but does not save the
    // trace.
    if (!a) {
        InternalLog(entry, {}, 2);
        return;
    }
    InternalLog(entry,
                {TLogArg::Object(a->Exception ? faultlog::ClassNameOf(
                                                    faultlog::ExceptionObjectRef(a->Exception))
                                              : std::string()),
                 reinterpret_cast<const void*>(a->Address), a->Language},
                2);
    // The trace is saved as this stage begins, so what led up to it is kept even if handling never
    // reaches the exit entry.
    if (entry == "InternalExceptNotify")
        SaveLog();
}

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
    s.Profile.FourTabDialog = true;
    return s;
}

void ApplyOldOptions(const TMishapModuleOptions& o, faultlog::TMishapModuleOptions& c) {
    // Paired with EnableSharedDataWrite at the end, so the save follows the last field and runs
    // outside the guard. A return added in between would leave the guard raised.
    c.DisableSharedDataWrite();
    c.SMTPFrom = o.SMTPFrom;
    c.SMTPHost = o.SMTPHost;
    c.SMTPUserID = o.SMTPUserID;
    c.SMTPPassword = o.SMTPPassword;
    c.SMTPPort = o.SMTPPort;
    // tbRestart (1) becomes 2; tbTerminate (0) and every other value become 1.
    c.TerminateBtnOperation = o.TerminateBtnOperation == tbRestart ? 2 : 1;
    c.FreezeActivate = o.FreezeActivate;
    c.FreezeTimeout = o.FreezeTimeout;
    // The detailed dialog in its four-tab form; it opens compact, in the library look when the
    // options ask for it.
    c.DialogStyle = o.ShowExceptionDialog ? 3 : 0;
    // With the library look the flags are 0x018F | 0x40 = 0x01CF, without it 0x018F.
    c.DialogFlags = static_cast<uint16_t>(0x018F | (o.MishapLogLook ? 0x40 : 0));
    static const int pageOfTab[] = {0, 1, 2, 5};
    // The mask keeps the index inside the four entries: ftCPU (3) gives page 5, and a stray 6
    // becomes 2 and gives page 2.
    c.ForegroundTab = static_cast<uint8_t>(pageOfTab[o.ForegroundTab & 3]);
    // Emptied first, so that applying the options again does not double the filters.
    c.ExceptionFilterList.Clear();
    // The class names decide the count. With three names and two messages the third filter gets an
    // empty message; surplus messages are dropped.
    for (size_t i = 0; i < o.ExceptionClassName.size(); ++i)
        c.ExceptionFilterList.Add({true, o.ExceptionClassName[i],
                                   i < o.ExceptionMessage.size() ? o.ExceptionMessage[i] : "", 0, 1,
                                   2, 0});
    // The core's texts that its box and dialog show, from this build's.
    static const std::pair<int, int> texts[] = {{0, 0},   {1, 1},   {2, 2},   {3, 2},   {4, 3},
                                                {5, 4},   {6, 5},   {7, 6},   {8, 7},   {9, 8},
                                                {10, 9},  {15, 10}, {16, 11}, {17, 12}, {18, 13},
                                                {19, 14}, {20, 15}, {22, 16}, {23, 17}, {24, 18}};
    // Each pair is core id, then older id. Older text 2 fills both core 2 and core 3, and the ids
    // drift apart from there: core 22 takes older 16. Core texts not in the table stay as they
    // were.
    for (const auto& [core, old] : texts)
        c.CustomizedTexts[static_cast<size_t>(core)] = o.GetCustomizedTexts(old);
    c.ActivateLog = o.ActivateLog;
    c.ActivateHandle = o.ActivateHandle;
    c.AppendLogs = o.AppendLogs;
    c.SaveLogFile = o.SaveLogFile;
    // Other bits are dropped, so 0x07 arrives as 0x03.
    c.LogOptions = o.LogOptions & (loNoDuplicateErrors | loAppendReproduceText);
    c.SendFlags = (o.SendEntireLog ? faultlog::sndSendEntireLog : 0) |
                  (o.AttachScreenshot ? faultlog::sndSendScreenshot : 0) |
                  (o.SMTPShowDialog ? faultlog::sndShowProgress : 0);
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
    // Saved on the first install only. A second install without a remove would otherwise record
    // this build's own factory as the one to restore.
    if (!pagesSet) {
        pagesBefore = faultlog::DetailPageFactory();
        pagesSet = true;
    }
    faultlog::SetDetailPageFactory(OldDetailPageFactory(options));
    faultlog::TDispatchStages& s = faultlog::DispatchStages();
    s.Trace = traceDispatch;
    // The capture copies the current stage before the assignment replaces it; calling s.ShowDialog
    // from inside the lambda would call the lambda itself. An unset stage stays unset.
    if (s.ShowDialog)
        s.ShowDialog = [show = s.ShowDialog](bool first) {
            InternalLog("ShowDialog");
            show(first);
        };
    // The lambdas hold the options pointer, so later option changes take effect, but they copy
    // moduleFile. The report is stored as well as returned, so there is text to send even when no
    // log is saved.
    s.BuildReport = [options](faultlog::TMishapExceptionRecord& record,
                              const faultlog::TFaultFacts& facts) {
        std::string report = BuildOldReport(*options, record, facts);
        setTextToSend(report);
        return report;
    };
    // When the test is not asked for, the result is false and the log is not consulted.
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
    // A web program's page is this build's own: the report alone, no template or button.
    s.WebPage = [options](const faultlog::TMishapModuleOptions&, const std::string& text) {
        return faultlog::WriteErrorPage(OldErrorPage(*options, text));
    };
    // Whatever sending throws stops here and goes to InternalError, so a mail failure does not
    // break off the handling of the exception.
    s.Send = [options, moduleFile](faultlog::TMishapExceptionRecord& record, bool) {
        try {
            SendOldReport(*options, OldTextToSend(), OldOutputLogFile(*options, moduleFile),
                          record.FilesFolder);
        } catch (...) {
            faultlog::InternalError("SendErrorReport");
        }
        return false; // sent on the handling thread
    };
}

// pagesBefore is moved out, so pagesSet must drop to false or a second remove would install the
// emptied factory. Without a prior install the page factory is left alone. Clearing the text keeps
// an old report from being sent later.
void RemoveOldStages() {
    faultlog::ResetDispatchStages();
    if (pagesSet)
        faultlog::SetDetailPageFactory(std::move(pagesBefore));
    pagesSet = false;
    setTextToSend({});
}

std::string OldTextToSend() {
    // The returned copy is complete before the guard is released, so the caller's text cannot
    // change under it.
    std::lock_guard lock(textToSendLock);
    return textToSend;
}

} // namespace faultlog_config
