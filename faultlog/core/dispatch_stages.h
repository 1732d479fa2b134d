#pragma once
// The later stages of a handling that other parts of the library provide: the report text, the
// dialogs, the log file with its duplicate test, and the sending. Until those parts take their
// places, nothing is sent.
#include "faultlog/core/dispatch.h"

#include <functional>
#include <string>

namespace faultlog {

// A build's trace log at the dispatch's entry points: on entry with the notified exception (none
// for an entry point without one), on exit with the result.
using TDispatchTrace =
    std::function<void(const char* name, const TNotifyArguments* arguments, const bool* result)>;

struct TDispatchStages {
    // The report text, built from the facts (it may keep its General text in the record).
    std::function<std::string(TMishapExceptionRecord&, const TFaultFacts&)> BuildReport;
    // Shows the dialog of DialogChoices().DialogKind and sets the kind to show next (0: none);
    // `first` on the first call of a handling. Runs on the GUI thread.
    std::function<void(bool first)> ShowDialog;
    // Whether the log holds this report already (its count raised when asked).
    std::function<bool(const TMishapExceptionRecord&, bool updateCount)> IsDuplicate;
    // The application version of the log's last report; empty when unknown.
    std::function<std::string(const TMishapExceptionRecord&)> LoggedVersion;
    std::function<void(const TMishapExceptionRecord&)> DeleteLog;
    std::function<void(const TMishapExceptionRecord&)> SaveLog;
    // Sends the report; true when a send thread took it over (`mayUseThread` allows one).
    std::function<bool(TMishapExceptionRecord&, bool mayUseThread)> Send;
    // A web program's answer: the error page of the text; true when it was written.
    std::function<bool(const TMishapModuleOptions&, const std::string& text)> WebPage;
    // None by default.
    TDispatchTrace Trace;
};

TDispatchStages& DispatchStages();
// Puts the stand-ins back.
void ResetDispatchStages();

// The short report: a few lines that need nothing but the facts.
std::string BuildShortReport(const TMishapExceptionRecord& record, const TFaultFacts& facts);
// The message box of the library: the custom message of a matching filter, else the exception's
// message, captioned with text 3.
void ShowMessageBoxDialog(bool first);

} // namespace faultlog
