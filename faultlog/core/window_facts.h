#pragma once
// Where the program's windows stand and which control has the focus, for reports made where the
// windows cannot be asked: on another thread, in a fault handler, in the reporter process. The
// GUI thread refreshes a kept copy (the freeze watchdog's probes do it).
#include "faultlog/core/fault_facts.h"

namespace faultlog {

// On the GUI thread: the facts now (and they are kept). Elsewhere: the kept copy.
TWindowFacts WindowFactsNow();
void RefreshWindowFacts();
TWindowFacts KeptWindowFacts();
// The kept rectangles without locks, for a fault handler.
void ReadKeptWindowRects(int32_t main[4], int32_t focus[4]);
// The kept texts, the same way (each cut to fit and zero-terminated; empty when they changed
// all the while).
constexpr size_t kKeptWindowText = 260;
struct TKeptWindowTexts {
    char FocusClass[kKeptWindowText] = {};
    char FocusText[kKeptWindowText] = {};
    char FormClass[kKeptWindowText] = {};
    char FormText[kKeptWindowText] = {};
};
void ReadKeptWindowTexts(TKeptWindowTexts& out);

// The text of a control as reports may show it: empty for multi-line edits, "*" for every
// character of a password field, at most 256 characters.
std::string ControlTextForReport(const std::string& text, bool multiLine, bool password);

} // namespace faultlog
