/*
 * Hands an error report to the user's mail program by starting the desktop's command-line tools.
 * InternalSendMail checks the addresses, collects the existing files and runs xdg-email;
 * SendByMailto puts the whole report into a mailto URL and opens it through Qt or xdg-open. Both
 * spawn with retries, wait a limited time and leave a child that is still running to a background
 * thread. True therefore means that the tool accepted the message or is still at work, not that
 * mail was delivered; failures are recorded as warnings.
 */
#include "faultlog/core/mail_client.h"

#include "faultlog/core/child_environment.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/mime_message.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/text_helpers.h"
#include "platform/text_codec.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace faultlog {
namespace {

// The mail program may keep its compose window open: after this the send counts as done and
// the tool is left to finish on its own.
constexpr auto kMailToolWait = std::chrono::minutes(2);

// Starts the program as posix_spawnp does; a busy machine that has no process slot or memory
// free for a moment (EAGAIN, ENOMEM) is asked again for a few seconds.
int spawnSoon(pid_t* child, const char* program, char* const argv[], char* const envp[]) {
    int error = ::posix_spawnp(child, program, nullptr, nullptr, argv, envp);
    // The pause doubles from 10 to 1280 ms: eight retries, about 2.5 seconds in all. Any other
    // error is returned at once. posix_spawnp returns its error code, so errno is not consulted.
    for (auto pause = std::chrono::milliseconds(10);
         (error == EAGAIN || error == ENOMEM) && pause <= std::chrono::milliseconds(1280);
         pause *= 2) {
        std::this_thread::sleep_for(pause);
        error = ::posix_spawnp(child, program, nullptr, nullptr, argv, envp);
    }
    return error;
}

std::string utf8(const std::string& ansi) {
    return platform::fromAnsi(ansi).toUtf8().toStdString();
}

// Waits for the child to end, at most `wait`; its exit code, or nullopt when it still runs.
std::optional<int> waitForChild(pid_t child, std::chrono::milliseconds wait) {
    // The steady clock keeps the limit right when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + wait;
    // The descriptor becomes readable when the child ends, so poll wakes at once. Where the call
    // fails, the negative handle selects the 10 ms sleeps below.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    for (;;) {
        int status = 0;
        // Asked before the time is checked, so even a wait of zero looks once. WNOHANG returns 0
        // while the child runs.
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            if (handle >= 0)
                ::close(handle);
            // A child killed by a signal has no exit code; -1 makes the callers treat it as a
            // failure.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (ended < 0 && errno != EINTR) {
            if (handle >= 0)
                ::close(handle);
            return -1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // Time is up with the child not reaped: a caller that gets nullopt must pass the child to
        // reapLater.
        if (left.count() <= 0)
            break;
        if (handle >= 0) {
            // At most a second per poll, which fits poll's int and has waitpid asked again
            // regularly.
            pollfd p{handle, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (handle >= 0)
        ::close(handle);
    return std::nullopt;
}

// A child still at work (composing, say) is reaped whenever it ends.
void reapLater(pid_t child) {
    // The thread blocks until the child ends, so the caller can return. Without it the ended child
    // would stay a zombie for as long as this program runs.
    std::thread([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    }).detach();
}

} // namespace

// Escapes every ASCII character but letters, digits and "-", so that "&", "?" or "%" in a text
// cannot be taken for URL syntax. "a b" becomes "a%20b" and CR LF becomes "%0D%0A". Bytes from 128
// up stay as they are, because SendByMailto still has to decode them from the ANSI code page.
std::string MailtoEncode(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
            (c >= 'a' && c <= 'z') || b >= 128) {
            out += c;
        } else {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out;
}

bool InternalSendMail(const std::string& addresses, const std::string& subject,
                      const std::string& body, const std::vector<std::string>* attachments,
                      const std::vector<std::string>& extraPaths) {
    const std::vector<std::string> recipients = SplitTrimmed(addresses, ",;");
    // Every address is checked before anything starts, so one bad address stops the whole message.
    for (const std::string& address : recipients) {
        if (address.size() > kMaxMailAddress) {
            Warning(eeEmailMAPIError, "Cannot send the MAPI message. An address is longer than " +
                                          std::to_string(kMaxMailAddress) + " characters.");
            return false;
        } else if (address.front() == '-') {
            // The tool would take it for one of its options (an attachment, say).
            Warning(eeEmailMAPIError,
                    "Cannot send the MAPI message. The address \"" + address + "\" is not valid.");
            return false;
        }
    }
    std::vector<std::string> files;
    std::vector<std::string> paths = extraPaths;
    if (attachments)
        paths.insert(paths.end(), attachments->begin(), attachments->end());
    // The extra paths come first, so when the limit is reached it is attachments at the end that
    // are dropped. Only files accepted count towards the limit; empty paths, folders and missing
    // files are skipped without a warning.
    for (const std::string& path : paths) {
        if (files.size() >= kMaxMailFiles)
            break;
        const QFileInfo info(QString::fromLocal8Bit(path.c_str()));
        if (!path.empty() && info.isFile())
            files.push_back(info.absoluteFilePath().toLocal8Bit().toStdString());
    }

    // Each entry reaches the tool as one argument with no shell between, so quotes and spaces need
    // no escaping. Variables in the subject are expanded before it is flattened, so that what they
    // bring in is flattened too.
    std::vector<std::string> arguments = {
        "xdg-email", "--utf8",
        "--subject", utf8(FlattenHeaderValue(ExpandVariables(subject))),
        "--body",    utf8(ExpandVariables(body))};
    for (const std::string& file : files) {
        arguments.push_back("--attach");
        arguments.push_back(file);
    }
    for (const std::string& address : recipients)
        arguments.push_back(utf8(address));
    // The pointers lead into the strings of `arguments`, so they are taken only once that list is
    // complete: adding to it later could move the strings. The closing null ends the list for
    // posix_spawnp.
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<char*> environment(4096);
    ChildEnvironment(environment.data(), environment.size());
    pid_t child = 0;
    if (spawnSoon(&child, "xdg-email", argv.data(), environment.data()) != 0) {
        Warning(eeEmailMAPIError, "Cannot open the MAPI dll.");
        return false;
    }
    const std::optional<int> code =
        waitForChild(child, std::chrono::duration_cast<std::chrono::milliseconds>(kMailToolWait));
    // Still running after the wait, probably with a compose window open: this counts as sent.
    if (!code) {
        reapLater(child);
        return true;
    }
    if (*code != 0) {
        Warning(eeEmailMAPIError, "Cannot send the MAPI message.");
        return false;
    }
    return true;
}

bool InternalSendMail(const std::string& addresses, const std::string& subject,
                      const std::string& body, const std::string& attachmentPaths) {
    // The single empty extra path passed below is skipped by the file loop, so only the listed
    // attachments are added.
    const std::vector<std::string> paths = SplitTrimmed(attachmentPaths, ",;");
    return InternalSendMail(addresses, subject, body, &paths, {""});
}

bool SendByMailto(const std::string& addresses, const std::string& subject,
                  const std::string& body) {
    // A mailto URL carries no attachment here, so the current report's text goes into the body
    // after three line ends. Without a current record that part is empty.
    std::string report;
    if (const TMishapExceptionRecord* record = CurrentExceptionRecord())
        report = record->LogText;
    const std::string text =
        "mailto:" + addresses + "?Subject=" + MailtoEncode(ExpandVariables(subject)) +
        "&Body=" + MailtoEncode(ExpandVariables(body) + "\r\n\r\n\r\n" + report);
    const QUrl url(platform::fromAnsi(text), QUrl::TolerantMode);
    // The desktop's own services when the screen has them; else the opener they would use.
    const QString platformName = QGuiApplication::platformName();
    // The tests run from left to right: openUrl is tried only when a GUI application exists on a
    // real screen. If it fails, control falls through to xdg-open.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
        !platformName.startsWith("offscreen") && !platformName.startsWith("minimal") &&
        QDesktopServices::openUrl(url))
        return true;
    // A named, writable copy, because argv needs a char* that stays valid during the spawn.
    std::string encoded = url.toEncoded().toStdString();
    char* argv[] = {const_cast<char*>("xdg-open"), encoded.data(), nullptr};
    std::vector<char*> environment(4096);
    ChildEnvironment(environment.data(), environment.size());
    pid_t child = 0;
    if (const int error = spawnSoon(&child, "xdg-open", argv, environment.data())) {
        Warning(eeEmailShellError, std::strerror(error));
        return false;
    }
    // The opener normally hands the URL on and exits, so ten seconds are enough here; one still
    // running is taken as a success.
    const std::optional<int> code = waitForChild(child, std::chrono::seconds(10));
    if (!code) {
        reapLater(child);
        return true;
    }
    if (*code != 0) {
        Warning(eeEmailShellError, "Cannot open the mailto URL.");
        return false;
    }
    return true;
}

} // namespace faultlog
