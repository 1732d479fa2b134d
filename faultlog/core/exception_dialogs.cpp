/*
 * Runs the dialogs of a handling and holds the settings they share. A session gathers the record,
 * the options and a pointer to the process's dialog choices, so whatever a dialog answers is seen
 * by the later stages. Before anything is shown, the log's location is tested, and a failure
 * becomes a note under the message. The main loop then shows the dialog kind asked for, falls back
 * to a message box if none was painted, and repeats while a dialog leads to a refused termination.
 * Runners, page factory and watcher are replaceable and are copied out under a lock.
 */
#include "faultlog/core/exception_dialogs.h"

#include "faultlog/core/core_state.h"
#include "faultlog/core/detailed_dialog.h"
#include "faultlog/core/events.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/log_file.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/report_text.h"
#include "faultlog/core/request_dialogs.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/text_helpers.h"
#include "platform/dialogs.h"
#include "platform/file_writer.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace faultlog {
namespace {

// Guards the three replaceable functions below; the e-mail address has a lock of its own.
std::mutex registryLock;
TClassicDialogRunner& classicRunner() {
    static TClassicDialogRunner runner;
    return runner;
}
TDetailPageFactory& pageFactory() {
    static TDetailPageFactory factory;
    return factory;
}
TDialogWatcher& watcherSlot() {
    static TDialogWatcher watcher;
    return watcher;
}
std::mutex emailLock;
std::string& emailSlot() {
    static std::string email;
    return email;
}

// One object for the whole process, so a change made through a session that uses it lasts.
TMishapModuleOptionsEx& fallbackOptions() {
    static TMishapModuleOptionsEx options("");
    return options;
}

// A QCoreApplication without widgets, or a system without a screen, counts as no GUI.
bool guiAvailable() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           !QGuiApplication::screens().isEmpty();
}

// The size of the log once the report is in it: the log is written whole, beside the old one.
long long logSizeWith(const std::string& path, const std::string& report, int32_t maxCount) {
    std::vector<std::string> items = TLogFile::ReadReports(path);
    // Dropping comes before adding up, so that reports that will not be kept claim no room. With
    // two kept reports, the line ends at the bottom add 2 * (2 + 1) = 6 bytes.
    TLogFile::DropOldest(items, maxCount);
    long long total =
        static_cast<long long>(BoundLogEntry(report).size() + std::strlen(kLogReportSeparator));
    for (const std::string& item : items)
        total += static_cast<long long>(item.size());
    // The kept reports and this one, each with a line end more.
    return total + 2 * (static_cast<long long>(items.size()) + 1);
}

// Why the log file cannot be written, 0 when it can. A folder that is missing is made first: the
// reason is then why it cannot be made (a home that is read-only, or gone). A disk without room
// for the log with this report is full.
int logWriteError(const std::string& path, long long size) {
    // Only a missing path leads to making folders. After success the file is tested again, as the
    // new folder may still refuse it; after failure errno must be read before another call can
    // change it.
    int error = WriteError(path);
    if (error == ENOENT)
        error = platform::makeFolders(ExtractFilePath(path)) ? WriteError(path) : errno;
    if (error != 0)
        return error;
    const int room = platform::roomForFile(ExtractFilePath(path), size);
    // A folder that takes no new file while the log itself may be written: it is written in
    // place, and its room claimed then.
    return room == EACCES || room == EPERM ? 0 : room;
}

// The log is written after the dialog: a log that cannot be kept is told now, once, with the
// dialog, rather than lost without a word.
void noteLogRoom(TDialogSession& s) {
    if (!s.Options->SaveLogFile)
        return;
    const std::string path = LogFilePathOf(*s.Options);
    const std::string report = s.Record ? s.Record->LogText : std::string();
    const int32_t count = s.Options->ErrorsNumberToSave;
    const int error = logWriteError(path, logSizeWith(path, report, count));
    // Where its own folder cannot take it, the log goes to the user's log folder.
    const std::string moved = MishapLogFolder() + "/" + ProgramName() + "/" + ExtractFileName(path);
    // The user's folder is tried only if the first place failed and is a different one; otherwise
    // the first result is carried over. A note therefore appears only when no place is left: an
    // error at the first path with 0 at the second stays silent.
    const int movedError =
        error && moved != path ? logWriteError(moved, logSizeWith(moved, report, count)) : error;
    auto reason = [](int e) { return QString::fromStdString(platform::systemErrorText(e)); };
    if (error && movedError && moved != path)
        s.LogNote =
            QCoreApplication::translate("MishapLog", "This report could not be kept in the log: "
                                                     "\"%1\" cannot be written (%2), nor can "
                                                     "\"%3\" (%4).")
                .arg(QString::fromStdString(path), reason(error), QString::fromStdString(moved),
                     reason(movedError));
    else if (error && movedError)
        s.LogNote =
            QCoreApplication::translate("MishapLog", "This report could not be kept in the log: "
                                                     "\"%1\" cannot be written (%2).")
                .arg(QString::fromStdString(path), reason(error));
}

// The message box of the library: the exception's message, captioned with text 3. A box the
// program's end took away was not answered.
void showMessageBox(const TDialogSession& s) {
    if (platform::MessageBox(DialogMessage(s), DialogText(*s.Options, 3),
                             platform::MB_OK | platform::MB_ICONHAND) != platform::IDOK)
        NoAnswer(*s.Outcome);
}

} // namespace

// Options come from the record, else from the installed library, else from the fallback, so the
// pointer is never null and the functions below use it untested. Record, in contrast, may be null.
TDialogSession CurrentDialogSession() {
    TDialogSession s;
    s.Record = CurrentExceptionRecord();
    if (s.Record && s.Record->ModuleOptions)
        s.Options = s.Record->ModuleOptions;
    else if (IsMishapLogInstalled() && Core().Options)
        s.Options = Core().Options.get();
    else
        s.Options = &fallbackOptions();
    s.Outcome = &DialogChoices();
    s.ExceptionCount = ExceptionCounter();
    s.Message = DisplayExceptionMessage();
    return s;
}

QString DialogMessage(const TDialogSession& s) {
    // An exception's message may name a file (UTF-8) where the library's own texts are 8-bit.
    const QString message = platform::messageText(s.Message);
    return s.LogNote.isEmpty() ? message : message + QStringLiteral("\n\n") + s.LogNote;
}

// Needs a way to send (mail or web), the dialog flag for it, and a report that is not a duplicate.
bool SendOffered(const TDialogSession& s) {
    const TMishapModuleOptions& o = *s.Options;
    return (o.EMailSendOptions != esoNoSend || o.WebUploadKind != 0) && (o.DialogFlags & 0x80) &&
           !s.Outcome->Duplicate;
}

bool ScreenshotOffered(const TDialogSession& s) {
    return (s.Options->SendFlags & sndSendScreenshot) && SendOffered(s) &&
           (s.Options->DialogFlags & 0x100);
}

bool CopyOffered(const TDialogSession& s) {
    return (s.Options->DialogFlags & 0x04) != 0;
}

bool SupportLinkShown(const TDialogSession& s) {
    return !Trim(s.Options->SupportPageAddress).empty();
}

// The comparison is strict: with a threshold of 3 the button is missing at the third exception and
// appears at the fourth. Both sides are widened to signed 64 bits, so differing integer types
// compare by value.
bool TerminateOffered(const TDialogSession& s) {
    return s.Options->TerminateBtnOperation != 0 &&
           static_cast<int64_t>(s.Options->ErrorsNumberToShowTerminateBtn) <
               static_cast<int64_t>(s.ExceptionCount);
}

// The stored right and bottom edges lie one past the area, while a QRect made from two points
// includes both. Stored as 0, 0, 1920, 1080, the area gets the corner (1919, 1079) and is 1920 by
// 1080. An empty or reversed area is taken as not noted.
QRect OutcomeWorkArea(const TDialogSession& s) {
    const int* a = s.Outcome->WorkArea;
    if (a[2] > a[0] && a[3] > a[1])
        return QRect(QPoint(a[0], a[1]), QPoint(a[2] - 1, a[3] - 1));
    return ForegroundWorkArea();
}

void NoteDialogWorkArea(const TFaultFacts* facts, bool otherProcess) {
    if (!guiAvailable())
        return;
    QRect area;
    // For another process the area is found from its main window's rectangle in the facts; an
    // empty one is passed on as a null QRect.
    if (otherProcess && facts) {
        const int32_t* m = facts->Windows.Main;
        area = WorkAreaOfRect(m[2] > m[0] && m[3] > m[1]
                                  ? QRect(QPoint(m[0], m[1]), QPoint(m[2] - 1, m[3] - 1))
                                  : QRect());
    } else {
        area = ForegroundWorkArea();
    }
    // The edges are computed from width and height because QRect::right() is one less than left
    // plus width; OutcomeWorkArea relies on this form.
    int* a = DialogChoices().WorkArea;
    a[0] = area.left();
    a[1] = area.top();
    a[2] = area.left() + area.width();
    a[3] = area.top() + area.height();
}

// A dialog that ends without being marked finished, for instance closed from outside, counts as
// unanswered.
void RunDetailedDialog(TDialogSession& session) {
    TDetailedDialog dialog(session);
    dialog.show();
    dialog.exec();
    if (!dialog.Finished())
        NoAnswer(*session.Outcome);
}

// Leaves the choices as a cancelled dialog would: nothing is sent, copied or terminated, and no
// further dialog follows.
void NoAnswer(TDialogChoices& outcome) {
    outcome.Send = false;
    outcome.Cancelled = true;
    outcome.CopyToClipboard = false;
    outcome.TerminateRequested = false;
    outcome.DialogKind = 0;
}

void SetClassicDialogRunner(TClassicDialogRunner runner) {
    std::lock_guard lock(registryLock);
    classicRunner() = std::move(runner);
}

void SetDetailPageFactory(TDetailPageFactory factory) {
    std::lock_guard lock(registryLock);
    pageFactory() = std::move(factory);
}

// Returns a copy, so the factory can be called without holding the lock.
TDetailPageFactory DetailPageFactory() {
    std::lock_guard lock(registryLock);
    return pageFactory();
}

namespace {
std::atomic<bool> fourTabDialog{false};
} // namespace

void SetFourTabDialog(bool fourTabs) {
    fourTabDialog = fourTabs;
}

bool FourTabDialog() {
    return fourTabDialog;
}

// A negative index names a page directly: -1 is page 0 and -3 is page 2. In the four-tab dialog
// the last tab is page 5. When modules and processes are not saved, their two pages are left out,
// so tabs 2 and 3 become pages 4 and 5.
int PageOfTab(int tabIndex, uint8_t logOptions) {
    if (tabIndex < 0)
        return -tabIndex - 1;
    if (FourTabDialog())
        return tabIndex == 3 ? 5 : tabIndex;
    if (!(logOptions & loSaveModulesAndProcesses) && (tabIndex == 2 || tabIndex == 3))
        return tabIndex + 2;
    return tabIndex;
}

void ShowDialog(bool first) {
    TDialogSession session = CurrentDialogSession();
    // This must come before the dialog, which shows the note as part of its message.
    noteLogRoom(session);
    ShowDialogFor(session, first);
}

void ShowDialogFor(TDialogSession& s, bool first) {
    TDialogChoices& outcome = *s.Outcome;
    outcome.DialogFailed = false;
    // The destructor clears the flag on whatever way the function is left, including an exception,
    // so the next handling does not find it set.
    struct TPaintedCleared {
        TDialogChoices& Outcome;
        ~TPaintedCleared() { Outcome.DialogPainted = false; }
    } cleared{outcome};
    // The window may be destroyed while a dialog runs; the QPointer is then null and the
    // activation at the end is skipped.
    QPointer<QWidget> foreground = guiAvailable() ? QApplication::activeWindow() : nullptr;
    if (first && outcome.DialogKind != 1 && guiAvailable())
        QApplication::beep();
    TClassicDialogRunner classic;
    {
        std::lock_guard lock(registryLock);
        // The runner is called from this copy, as holding the lock through a whole dialog would
        // block threads that set or read a registered function.
        classic = classicRunner();
    }
    bool done = true;
    do {
        outcome.DialogPainted = false;
        // Remembered because the dialog may overwrite DialogKind with the one to show next, and a
        // refused termination has to return to this one.
        const uint8_t kind = outcome.DialogKind;
        switch (kind) {
        // The dialog is expected to set DialogPainted itself. Without a GUI nothing runs, the flag
        // stays false, and the message box after the switch stands in.
        case 3:
            if (guiAvailable())
                RunDetailedDialog(s);
            break;
        case 2:
            if (classic) {
                if (guiAvailable())
                    classic(s);
                break;
            }
            [[fallthrough]]; // without a classic dialog the message box stands in
        case 1:
            outcome.DialogPainted = true;
            showMessageBox(s);
            outcome.DialogKind = 0;
            break;
        default:
            outcome.DialogPainted = true;
            break;
        }
        if (!outcome.DialogPainted)
            showMessageBox(s);
        done = true;
        // Handlers can veto the termination by clearing `execute`. The request is then withdrawn,
        // the kind restored and the loop goes round again; with consent, operation 1 terminates
        // and other values restart.
        if (outcome.TerminateRequested) {
            ClearLastMishapLogError();
            bool execute = true;
            FireActionNotify(atTerminating, execute);
            outcome.TerminateRequested = execute;
            done = execute;
            if (!done)
                outcome.DialogKind = kind; // refused: the same dialog again
            else
                ForceApplicationTermination(s.Options->TerminateBtnOperation == 1 ? toTerminate
                                                                                  : toRestart);
        }
        // A dialog still marked as unpainted is recorded as failed even though the message box
        // stood in. Setting `done` here overrides a refused termination, which would otherwise
        // bring back a dialog that cannot be shown.
        if (!outcome.DialogPainted) {
            Warning(eeShowError, "Cannot show the DialogBox window.");
            outcome.DialogKind = 0;
            outcome.DialogFailed = true;
            done = true;
        }
    } while (!done);
    if (foreground)
        foreground->activateWindow();
}

void AskReproduceText(TDialogSession& s) {
    TDialogChoices& outcome = *s.Outcome;
    const TMishapModuleOptions& o = *s.Options;
    // The user is asked only if the text has somewhere to go, by sending or in the log.
    // Duplicates, console programs and handlings whose dialog failed are left out.
    if (!(o.LogOptions & loAppendReproduceText) || IsConsole() || outcome.Duplicate ||
        !(outcome.Send || o.SaveLogFile) || outcome.DialogFailed || !guiAvailable())
        return;
    outcome.DialogPainted = false;
    RunReproduceRequest(s);
    outcome.DialogPainted = false;
}

// The previous watcher is returned, so a caller can put it back later.
TDialogWatcher SetDialogWatcher(TDialogWatcher watcher) {
    std::lock_guard lock(registryLock);
    return std::exchange(watcherSlot(), std::move(watcher));
}

// The watcher runs outside the lock, so it may call SetDialogWatcher itself without a deadlock.
void NotifyDialogWatcher(QDialog* dialog) {
    TDialogWatcher watcher;
    {
        std::lock_guard lock(registryLock);
        watcher = watcherSlot();
    }
    if (watcher)
        watcher(dialog);
}

std::string UserEmailAddress() {
    std::lock_guard lock(emailLock);
    return emailSlot();
}

void SetUserEmailAddress(const std::string& address) {
    std::lock_guard lock(emailLock);
    emailSlot() = address;
}

// Both texts carry the address, so they have to be changed together to agree.
void SetRecordEmail(TMishapExceptionRecord& record, const std::string& address) {
    SetReportEmail(record.GeneralText, address);
    SetReportEmail(record.LogText, address);
}

} // namespace faultlog
