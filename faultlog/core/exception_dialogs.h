#pragma once
// The exception dialogs of a handling: ShowDialog shows the presentation that
// DialogChoices().DialogKind names (the message box, the classic dialog or the detailed
// dialog) and returns when it is closed; the choices the user made are in DialogChoices() and
// in the options in force. The classic dialog and the detailed dialog's tab pages belong to the
// build that carries the library, which registers them here; the detailed dialog, the look,
// the reproduce request and the send progress are the core's. All of it runs on the GUI thread.
#include "faultlog/core/dispatch.h"

#include <QRect>
#include <QString>
#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace faultlog {

struct TDialogFonts;
class TAutoCloseTimer;

// Resource names, which the dialogs carry as their object names.
inline constexpr char kDetailedDialogName[] = "MH_DIALOG";
inline constexpr char kClassicDialogName[] = "MH_MS_DIALOG";
inline constexpr char kRequestDialogName[] = "MH_REQUEST";
inline constexpr char kSendDialogName[] = "MH_SERVER";

// What one showing of a dialog works on: the options in force, the exception's record (its
// report, call stack and facts; null when there is none) and the outcome.
struct TDialogSession {
    TMishapModuleOptionsEx* Options = nullptr;
    TMishapExceptionRecord* Record = nullptr;
    TDialogChoices* Outcome = nullptr;
    uint32_t ExceptionCount = 0;
    // The message the dialogs show (DisplayExceptionMessage of the handling).
    std::string Message;
    // Said under the message when the report's log cannot be kept: where it would have gone,
    // and why not.
    QString LogNote;
};
// The message with the note under it, as a dialog shows it.
QString DialogMessage(const TDialogSession& s);
// The session of the handling under way (the running options when there is none).
TDialogSession CurrentDialogSession();

// What a dialog offers, from the options and the outcome.
bool SendOffered(const TDialogSession& s);
bool ScreenshotOffered(const TDialogSession& s);
bool CopyOffered(const TDialogSession& s);
bool SupportLinkShown(const TDialogSession& s);
// From the exception after the ErrorsNumberToShowTerminateBtn-th one on, when a terminate or
// restart operation is set.
bool TerminateOffered(const TDialogSession& s);
QRect OutcomeWorkArea(const TDialogSession& s);

// The dispatcher's step: shows DialogChoices().DialogKind. `first` on the handling's first
// call sounds the error beep. A choice of terminate that the terminating-action event refuses
// brings the same dialog back; one it allows asks for the program's termination or restart.
void ShowDialog(bool first);
void ShowDialogFor(TDialogSession& session, bool first);

// The detailed dialog, modally; it sets the outcome.
void RunDetailedDialog(TDialogSession& session);

// The classic dialog of the build that carries the library; without one the message box
// stands in.
using TClassicDialogRunner = std::function<void(TDialogSession&)>;
void SetClassicDialogRunner(TClassicDialogRunner runner);

// The detailed dialog's tab pages: page 0 General, 1 Call Stack, 2 Modules, 3 Processes,
// 4 Assembler, 5 CPU. The factory makes the page as a child of `parent`; null leaves the tab
// empty.
struct TDetailPageContext {
    TDialogSession* Session = nullptr;
    const TDialogFonts* Fonts = nullptr;
    TAutoCloseTimer* AutoClose = nullptr;
};
using TDetailPageFactory =
    std::function<QWidget*(int page, QWidget* parent, const TDetailPageContext& context)>;
void SetDetailPageFactory(TDetailPageFactory factory);
TDetailPageFactory DetailPageFactory();
// The page that a tab index shows (a negative index names the page itself): without Modules
// and Processes, tabs 2 and 3 show pages 4 and 5; in the four-tab form, tab 3 shows page 5.
int PageOfTab(int tabIndex, uint8_t logOptions);
// The four-tab form of the detailed dialog (a build's profile): General, Call Stack, Modules and
// CPU, whatever the log options say.
void SetFourTabDialog(bool fourTabs);
bool FourTabDialog();

// The reproduce request, after the dialogs, when the detailed dialog was the first one shown:
// only when the options ask for the text, the error is new, the report is sent or saved, and
// the dialogs could be shown. The text goes into ReproduceText.
void AskReproduceText(TDialogSession& session);
// A dialog ended without the user's answer (its close box, the program's end while it waited):
// nothing is sent, copied or ended, as after Escape.
void NoAnswer(TDialogChoices& outcome);

// Notes the work area of the monitor where the error happened: that of the active window, or,
// for another process, of its main window in the facts.
void NoteDialogWorkArea(const TFaultFacts* facts, bool otherProcess);

// Tests and demonstrations watch the dialogs: the watcher is called on the GUI thread, once a
// dialog has been painted for the first time (its object name is its resource name).
using TDialogWatcher = std::function<void(QDialog* dialog)>;
TDialogWatcher SetDialogWatcher(TDialogWatcher watcher);
void NotifyDialogWatcher(QDialog* dialog);

// The user's e-mail address as the library holds it (the report's item 3.3).
std::string UserEmailAddress();
void SetUserEmailAddress(const std::string& address);
// Puts the address into the report texts of the record (the report and its General part).
void SetRecordEmail(TMishapExceptionRecord& record, const std::string& address);

} // namespace faultlog
