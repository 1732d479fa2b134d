/*
 * Keeps the library's last error and reports failures of the library itself. Warnings store a code
 * and text under one lock, then go to the debugger output and, for some sending channels, to a
 * message box. Internal errors take another path: the exception is filtered, a text report is
 * built and saved to a file, and the user is asked whether to mail it. The report's pieces come
 * from replaceable callbacks, with simple local fallbacks for the system and location. Shared
 * state is guarded by two mutexes and two atomics, so setters may run while other threads report.
 */
#include "faultlog/core/library_errors.h"

#include "classlib/format/errors.h"
#include "faultlog/core/date_time.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/text_helpers.h"
#include "faultlog/core/version.h"
#include "platform/debug_output.h"
#include "platform/dialogs.h"
#include "platform/file_writer.h"
#include "platform/process_info.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <mutex>
#include <sys/utsname.h>

namespace faultlog {
namespace {
// Guards the code and the message as a pair, so a writer can't leave the code of one error beside
// the text of another.
std::mutex errorLock;
TMishapLogErrorCode lastCode = eeNone;
// The library starts while the program's statics are still being made.
std::string& lastMessage() {
    static std::string text;
    return text;
}
std::atomic<bool> visibleSendErrors{false};
std::atomic<TInternalErrorHandler> internalErrorHandler{nullptr};

std::mutex sourcesLock;
TInternalErrorSources& sourcesSlot() {
    static TInternalErrorSources sources;
    return sources;
}
// Returns a copy so that the callbacks run after the lock is released. A callback that itself
// installed new sources would otherwise lock the same mutex twice.
TInternalErrorSources currentSources() {
    std::lock_guard lock(sourcesLock);
    return sourcesSlot();
}

// Flags of the library's message boxes: task-modal, top-most, service notification.
constexpr unsigned kBoxModal =
    platform::MB_TASKMODAL | platform::MB_TOPMOST | platform::MB_SERVICE_NOTIFICATION;

// Pads to 16 upper-case digits: 0x401A2C gives "0000000000401A2C". The 32-byte buffer leaves room
// for the terminator.
std::string hexAddress(uintptr_t address) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%016llX", static_cast<unsigned long long>(address));
    return buffer;
}

std::string unameText() {
    utsname u{};
    if (uname(&u) != 0)
        return {};
    return std::string(u.sysname) + " " + u.release + " (" + u.machine + ")";
}

// The module and routine that hold an address, as the dynamic linker knows them.
std::string dynamicLocation(uintptr_t address) {
    Dl_info info{};
    if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0)
        return " -  -  -  - []";
    const uintptr_t base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    std::string routine;
    if (info.dli_sname) {
        int status = 0;
        char* text = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        // A name that can't be demangled, such as that of a plain C function, is used as it
        // stands. The text is copied into the string before the buffer is freed, and freeing null
        // does nothing.
        routine = status == 0 && text ? text : info.dli_sname;
        std::free(text);
    }
    const std::string module = info.dli_fname ? ExtractFileName(info.dli_fname) : std::string();
    char offset[32];
    std::snprintf(offset, sizeof offset, "%016llX",
                  static_cast<unsigned long long>(address - base));
    return "$" + hexAddress(address) + " - [" + offset + "] " + module + " -  -  - " + routine +
           " - []";
}

std::string memoryDump(uintptr_t address) {
    uint8_t bytes[32];
    // The bytes are copied through the platform call rather than by dereferencing, since the
    // address may not be readable. On failure the report's dump field stays empty.
    if (address == 0 ||
        !platform::readMemory(reinterpret_cast<const void*>(address), bytes, sizeof bytes))
        return {};
    std::string out;
    char b[8];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, " $%02X", v);
        out += b;
    }
    return out;
}

std::string internalLogPath() {
    return platform::programFolder() + ProgramName() + ".log";
}

// Turns an unwritable path or a write error into false. Other exceptions pass through to the
// caller.
bool saveText(const std::string& path, const std::string& text) {
    if (!CanWrite(path))
        return false;
    try {
        platform::writeFileAtomically(path, text);
    } catch (const platform::EFileWriteError&) {
        return false;
    }
    return true;
}
} // namespace

const char* ErrorCodeName(TMishapLogErrorCode code) {
    static const char* const names[] = {"eeNone",           "eeShowError",       "eeLogError",
                                        "eeEmailMAPIError", "eeEmailShellError", "eeEmailSMTPError",
                                        "eeWebHTTPError",   "eeWebHTTPSError",   "eeWebFTPError",
                                        "eeWebTrakerError"};
    // The table is indexed by the enum's value, so both must keep the same order. A value past the
    // last code gives "eeNone" instead of reading beyond the table.
    return code <= eeWebTrakerError ? names[code] : "eeNone";
}

TMishapLogErrorCode GetLastMishapLogErrorCode() {
    std::lock_guard lock(errorLock);
    return lastCode;
}

std::string GetLastMishapLogErrorMsg() {
    std::lock_guard lock(errorLock);
    return lastMessage();
}

void SetLastMishapLogError(TMishapLogErrorCode code, const std::string& message) {
    std::lock_guard lock(errorLock);
    lastCode = code;
    lastMessage() = message;
}

void ClearLastMishapLogError() {
    SetLastMishapLogError(eeNone, {});
}

void SetVisibleSendErrors(bool visible) {
    visibleSendErrors = visible;
}

void Warning(TMishapLogErrorCode code, const std::string& message, uintptr_t address) {
    // Stored before any output, so the error can already be queried while the message box is open.
    SetLastMishapLogError(code, message);
    platform::OutputDebugString(std::string("[WARNING] - Code: ") + ErrorCodeName(code) +
                                " - Address: " + hexAddress(address) + " - Message: \"" + message +
                                "\"");
    // Relies on the enum's order: codes 5 to 9, SMTP through the last web code, may show a box,
    // while MAPI (3) and shell (4) stay below the range. A new code placed inside it would show
    // boxes too.
    if (code >= eeEmailSMTPError && code <= eeWebTrakerError && visibleSendErrors)
        LibraryMessageBox(platform::fromAnsi(message), QStringLiteral("Error."),
                          platform::MB_OK | platform::MB_ICONHAND | kBoxModal);
}

void WarningFromException(TMishapLogErrorCode code, const std::string& text,
                          std::exception_ptr error) {
    Warning(code, "[" + text + "] " + ExceptionMessageOf(error));
}

void GeneralWarning(TMishapLogErrorCode code, const std::string& text) {
    Warning(code, "General '" + text + "' error.");
}

TObjectRef ExceptionObjectRef(const std::exception_ptr& error) {
    // The exception pointer of this run time is the address of the thrown object.
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    TObjectRef ref;
    if (!error)
        return ref;
    // Copies the bare address without taking a reference, so the result is valid only while some
    // exception pointer keeps the object alive.
    std::memcpy(&ref.Object, &error, sizeof(void*));
    ref.Type = error.__cxa_exception_type();
    return ref;
}

std::string ExceptionMessageOf(const std::exception_ptr& error) {
    if (!error)
        return "General internal error.";
    try {
        // Rethrowing gives access to the object's type; the catch clauses here end it again, so
        // nothing escapes for an object of another type.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "General internal error.";
    }
}

void SetInternalErrorHandler(TInternalErrorHandler handler) {
    internalErrorHandler = handler;
}

TInternalErrorHandler GetInternalErrorHandler() {
    return internalErrorHandler.load();
}

void CriticalError(void (*routine)(), const std::string& marker) {
    try {
        routine();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Loaded once, so the pointer tested is the one called even if another thread replaces the
        // handler in between.
        if (TInternalErrorHandler handler = internalErrorHandler.load()) {
            handler(marker + " (Address: " + hexAddress(reinterpret_cast<uintptr_t>(routine)) +
                    ")");
            return;
        }
        throw classlib::Exception("Critical error at: \"" + marker + "\"\r\nError: \"" +
                                  ExceptionMessageOf(error) + "\".");
    }
}

void SetInternalErrorSources(TInternalErrorSources sources) {
    std::lock_guard lock(sourcesLock);
    sourcesSlot() = std::move(sources);
}

std::string InternalErrorReport(const std::string& section, std::exception_ptr error,
                                uintptr_t address) {
    const TInternalErrorSources sources = currentSources();
    const TObjectRef object = ExceptionObjectRef(error);
    std::string location = sources.Location ? sources.Location(address) : dynamicLocation(address);
    // Lines of the call stack after the first stand under it.
    const std::string entries = sources.CallStack ? sources.CallStack() : std::string();
    std::string stack;
    size_t start = 0;
    // Each piece keeps its CR LF, and later ones get 12 blanks, the width of "Call Stack: ". For
    // "A\r\nB" the first pass takes 0 to 3 and the second adds the blanks and "B".
    while (start < entries.size()) {
        size_t end = entries.find("\r\n", start);
        end = end == std::string::npos ? entries.size() : end + 2;
        if (start > 0)
            stack += "            ";
        stack += entries.substr(start, end - start);
        start = end;
    }
    return std::string("Version   : ") + kMishapVisibleVersion + "\r\n" +
           "Date      : " + MailDateText(NowLocal()) + "\r\n" +
           "OS        : " + (sources.System ? sources.System() : unameText()) + "\r\n" +
           "RAD       : g++ " + __VERSION__ + "\r\n" + "Dump      : " + memoryDump(address) +
           "\r\n" + "Section   : " + section + "\r\n" + "LastExcept: " +
           (sources.LastExceptionClass ? sources.LastExceptionClass() : std::string()) + "\r\n" +
           "Address   : " + location + "\r\n" + "Exception : " + ClassNameOf(object) + "\r\n" +
           "Message   : " + ExceptionMessageOf(error) + "\r\n" + "Call Stack: " + stack;
}

void InternalError(const std::string& section, uintptr_t address) {
    // Outside a catch block the current exception is null, and the message then becomes the
    // general text.
    InternalError(section, std::current_exception(), address);
}

void InternalError(const std::string& section, std::exception_ptr error, uintptr_t address) {
    try {
        const TObjectRef object = ExceptionObjectRef(error);
        // Checked before the debugger test and any output, so these exceptions leave no line, file
        // or question behind.
        if (IsAParentStr(object, "EAbort") || IsAParentStr(object, "EMishapSocketError"))
            return;
        if (!platform::debuggerPresent())
            return;
        const std::string message = ExceptionMessageOf(error);
        platform::OutputDebugString("[ERROR] - Section: " + section + " - Address: " +
                                    hexAddress(address) + " - Message: \"" + message + "\"");
        const std::string logFile = internalLogPath();
        // Written before the question is asked, because the mail client is handed this file and
        // the fallback text names it.
        saveText(logFile, InternalErrorReport(section, error, address));
        const int answer = LibraryMessageBox(
            platform::fromAnsi(
                "Error: '" + message +
                "'\r\n\r\nThis is an internal MishapLog bug.\r\nDo you want to send the bug "
                "information to MishapLog author?"),
            QStringLiteral("Probably internal bug"),
            platform::MB_YESNO | platform::MB_ICONHAND | kBoxModal);
        if (answer != platform::IDYES)
            return;
        const TInternalErrorSources sources = currentSources();
        const std::string subject =
            std::string("MishapLog ") + kMishapVisibleVersion + " critical bug.";
        // An unset callback and one that returns false both lead to the box below, which tells the
        // user where the file is.
        if (sources.MailClient && sources.MailClient(kMishapSupportAddress, subject, logFile))
            return;
        LibraryMessageBox(
            platform::fromAnsi("The mail client could not be reached.\r\nPlease send the file \"" +
                               logFile + "\" to " + kMishapSupportAddress + "."),
            QStringLiteral("Information"),
            platform::MB_OK | platform::MB_ICONEXCLAMATION | kBoxModal);
    } catch (...) {
        // The library's last resort must not fail in turn.
    }
}

} // namespace faultlog
