#include "faultlog/core/dispatch_stages.h"

#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/report_builder.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/text_helpers.h"
#include "faultlog/core/version.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace faultlog {
namespace {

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
    s.IsDuplicate = [](const TMishapExceptionRecord&, bool) { return false; };
    s.LoggedVersion = [](const TMishapExceptionRecord&) { return std::string(); };
    s.DeleteLog = [](const TMishapExceptionRecord&) {};
    s.SaveLog = AppendReportToLog;
    s.Send = [](TMishapExceptionRecord&, bool) { return false; };
    return s;
}

} // namespace

TDispatchStages& DispatchStages() {
    static TDispatchStages stages = standIns();
    return stages;
}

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
    const uint64_t address = f.ExceptionAddress ? f.ExceptionAddress : record.ExceptionAddress;
    std::string where = hex16(address);
    if (const TModuleFacts* m = f.ModuleOf(address)) {
        char offset[24];
        std::snprintf(offset, sizeof offset, "%llX",
                      static_cast<unsigned long long>(address - m->Base));
        where += " (" + ExtractFileName(m->Path) + " + " + offset + ")";
    }
    text += line("Address", where);
    std::string thread = std::to_string(f.ThreadId);
    const TThreadFacts* t = f.Thread(f.ThreadId);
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
    choices.DialogKind = 0;
}

void AppendReportToLog(const TMishapExceptionRecord& record) {
    if (!record.ModuleOptions)
        return;
    const std::string fileName = record.ModuleOptions->OutputLogFile("");
    if (fileName.empty())
        return;
    const QString name = QString::fromLocal8Bit(fileName.c_str());
    QByteArray content;
    {
        QFile old(name);
        if (old.open(QIODevice::ReadOnly))
            content = old.readAll();
    }
    if (!content.isEmpty())
        content += "\r\n";
    content += QByteArray::fromStdString(record.LogText);
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        Warning(eeLogError, "The log file " + fileName + " cannot be written.");
}

} // namespace faultlog
