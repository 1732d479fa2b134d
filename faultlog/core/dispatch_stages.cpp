/*
 * Supplies the default functions behind the handling's later stages, and two plain outputs of its
 * own: a text report and a message box. One table per process holds the stages, and callers get it
 * by reference, so assigning to a member replaces that stage for whoever calls through the table
 * next. A reset overwrites the whole table with fresh defaults. The report is built purely from
 * the facts and record passed in, while the message box reads and updates the shared dialog
 * choices.
 */
#include "faultlog/core/dispatch_stages.h"

#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/log_file.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/report_builder.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/text_helpers.h"
#include "faultlog/core/version.h"
#include "faultlog/core/web_pages.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"

#include <cstdio>

namespace faultlog {
namespace {

// Sixteen digits and the terminator need 17 of the 20 bytes; 0x401000 becomes "0000000000401000".
std::string hex16(uint64_t v) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
    return text;
}

std::string line(const char* label, const std::string& value) {
    return PadRight(label, 14) + ": " + value + "\r\n";
}

TDispatchStages standIns() {
    TDispatchStages s;
    s.BuildReport = BuildFullReport;
    s.ShowDialog = ShowDialog;
    // The check has to run first, because the second call takes no record and just reads back the
    // answer.
    s.IsDuplicate = [](const TMishapExceptionRecord& r, bool updateCount) {
        CheckDuplicateReport(r, updateCount);
        return IsDuplicateReport();
    };
    s.LoggedVersion = LoggedApplicationVersion;
    s.DeleteLog = DeleteLogFile;
    s.SaveLog = SaveReportToLog;
    // False tells the caller that no send thread has taken the report over.
    s.Send = [](TMishapExceptionRecord&, bool) { return false; };
    s.WebPage = ShowWebErrorPage;
    return s;
}

} // namespace

TDispatchStages& DispatchStages() {
    static TDispatchStages stages = standIns();
    return stages;
}

// This drops an installed Trace as well, since the defaults leave it empty.
void ResetDispatchStages() {
    DispatchStages() = standIns();
}

std::string BuildShortReport(const TMishapExceptionRecord& record, const TFaultFacts& f) {
    std::string text = std::string("MishapLog ") + kMishapVisibleVersion + "\r\n";
    text += line("Date/Time", FormatReportDate(f.ExceptionTime ? f.ExceptionTime : NowLocal()));
    std::string application = ProgramName();
    if (const TModuleFacts* m = f.ModuleOf(f.ModuleHandle))
        application = ExtractFileName(m->Path);
    text += line("Application", application);
    text += line("Exception", f.ExceptionClass);
    text += line("Message", f.ExceptionMessage);
    // A zero address in the facts counts as unknown, and the record's own address is used.
    const uint64_t address = f.ExceptionAddress ? f.ExceptionAddress : record.ExceptionAddress;
    std::string where = hex16(address);
    if (const TModuleFacts* m = f.ModuleOf(address)) {
        char offset[24];
        // The offset is relative to the module's base: 0x401234 in a module based at 0x400000
        // prints "+ 1234".
        std::snprintf(offset, sizeof offset, "%llX",
                      static_cast<unsigned long long>(address - m->Base));
        where += " (" + ExtractFileName(m->Path) + " + " + offset + ")";
    }
    text += line("Address", where);
    std::string thread = std::to_string(f.ThreadId);
    const TThreadFacts* t = f.Thread(f.ThreadId);
    // The main thread is labelled as such even when it has a name; t may be null here, so it is
    // tested before use.
    if (f.ThreadId == f.MainThreadId)
        thread += " (main thread)";
    else if (t && !t->Name.empty())
        thread += " (" + t->Name + ")";
    text += line("Thread", thread);
    if (t && t->CreatorId)
        text += line("Created by", std::to_string(t->CreatorId));
    if (f.Registers)
        text += line("Registers", "RIP " + hex16(f.Registers->Rip) + "  RSP " +
                                      hex16(f.Registers->Rsp) + "  RBP " + hex16(f.Registers->Rbp));
    if (!f.Damage.empty())
        text += line("Facts", f.Damage);
    return text;
}

void ShowMessageBoxDialog(bool) {
    TDialogChoices& choices = DialogChoices();
    if (choices.DialogKind != 0) {
        std::string message = CustomExceptionMessage();
        if (message.empty())
            message = LastExceptionMessage();
        std::string caption = "Error occurred";
        if (TMishapExceptionRecord* r = CurrentExceptionRecord(); r && r->ModuleOptions)
            caption = r->ModuleOptions->GetCustomizedTexts(3);
        platform::MessageBox(platform::fromAnsi(message), platform::fromAnsi(caption),
                             platform::MB_OK | platform::MB_ICONERROR);
    }
    // Zero means that no further dialog follows, so this is set even when nothing was shown.
    choices.DialogKind = 0;
}

} // namespace faultlog
