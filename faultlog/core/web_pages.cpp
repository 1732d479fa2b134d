/*
 * Builds HTML error pages from the options' template, sends them with their headers to standard
 * output, and keeps the latest output of a CGI program. Page text flows from escaping through the
 * template to WriteErrorPage, which writes through the C library's own routine and so bypasses the
 * capture. The capture is a replacement for write, patched into the program and the C++ run time,
 * that stores what it sees before passing it on. The page marker and the captured text are shared
 * state, each with its own lock.
 */
#include "faultlog/core/web_pages.h"

#include "faultlog/core/code_patching.h"
#include "faultlog/core/default_texts.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/text_helpers.h"
#include "platform/process_info.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <random>
#include <unistd.h>

namespace faultlog {

const char kWebPageOkButton[] =
    "<br><input type=button value=\"Ok\" OnClick=\"history.go(-1)\" "
    "style=\"width:75;height:25;z-index:100;font-style:normal;font-size:10pt;text-decoration:"
    "none;\">";

namespace {

constexpr char kPlaceholder[] = "<%HTML_TAG%>";

std::mutex pageMarkerLock;
std::string pageMarkerText;

std::mutex lastPageLock;
std::string lastPageText;

// Latin-1 turns each byte into one character, so the position found in the QString is also the
// byte offset in the std::string. Decoding as UTF-8 would shift it after the first non-ASCII
// character.
size_t findNoCase(const std::string& text, const std::string& what, size_t from = 0) {
    const QString t = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    const qsizetype at = t.indexOf(QLatin1String(what.data(), static_cast<qsizetype>(what.size())),
                                   static_cast<qsizetype>(from), Qt::CaseInsensitive);
    return at < 0 ? std::string::npos : static_cast<size_t>(at);
}

std::string newPageMarker() {
    static std::mt19937 random{std::random_device{}()};
    char marker[48];
    std::snprintf(marker, sizeof marker, "<!-- MishapLog ID: %08X -->",
                  static_cast<unsigned>(random()));
    return marker;
}

// All of it, or false.
bool writeAll(int fd, const std::string& data) {
    const TWriteRoutine write = OriginalWrite();
    if (!write)
        return false;
    size_t done = 0;
    while (done < data.size()) {
        const long n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too, since repeating it might never end. A short write
        // goes on from where it stopped: after 400 of 1000 bytes the next call asks for 600.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Each captured write replaces the one before, so the kept text is the last chunk written and not
// the whole output. Only the copy is cut to the limit; the real write gets the full size, after
// the page lock is released, so a blocked pipe does not hold up readers of the page.
long capturingWrite(int fd, const void* data, size_t size) {
    if (fd == STDOUT_FILENO && size > 0 && data && IsCGIProgram()) {
        // A write that comes while another is kept (a signal handler's) is not kept.
        std::unique_lock lock(lastPageLock, std::try_to_lock);
        if (lock.owns_lock())
            lastPageText.assign(static_cast<const char*>(data), std::min(size, kLastHtmlPageLimit));
    }
    return OriginalWrite()(fd, data, size);
}

// The program and the C++ run time: the writers of a CGI program's page.
std::vector<std::string> captureModules() {
    std::vector<std::string> modules{"libstdc++.so.6"};
    for (const auto& m : platform::loadedModules())
        if (m.MainProgram)
            modules.push_back(m.Path);
    return modules;
}

} // namespace

// A web server sets REQUEST_METHOD in the environment of the CGI programs it starts.
bool IsCGIProgram() {
    return IsConsole() && std::getenv("REQUEST_METHOD") != nullptr;
}

bool IsWebProgram() {
    return IsCGIProgram();
}

std::string PageMarker() {
    std::lock_guard lock(pageMarkerLock);
    return pageMarkerText;
}

std::string TemplatePage(const TMishapModuleOptions& o, const std::string& body) {
    std::string page = o.WebPageTemplate;
    if (Trim(SquashControlChars(page)).empty())
        page = kDefaultWebPageTemplate;
    const size_t placeholder = findNoCase(page, kPlaceholder);
    // Gives the first placeholder, in whatever letter case the template has it, the exact spelling
    // that the ReplaceAll below is given.
    if (placeholder != std::string::npos)
        page.replace(placeholder, sizeof kPlaceholder - 1, kPlaceholder);
    // Checked before the body goes in, so that title tags within the body do not count. A closing
    // tag that stands before the opening one is treated as no title, and one is put in front.
    const size_t open = findNoCase(page, "<title>");
    const size_t close = findNoCase(page, "</title>");
    if (open == std::string::npos || close == std::string::npos || close < open)
        page = "<title>" + o.GetCustomizedTexts(3) + "</title>" + page;
    const std::string marker = newPageMarker();
    {
        std::lock_guard lock(pageMarkerLock);
        pageMarkerText = marker;
    }
    return ReplaceAll(page, kPlaceholder, body) + marker;
}

std::string MakeErrorPage(const TMishapModuleOptions& o, const std::string& text, bool withButton) {
    // Escaped before the button is added; the other way round the button would show as text.
    std::string body = EscapeHtml(text);
    if (withButton)
        body += kWebPageOkButton;
    return TemplatePage(o, body);
}

bool WriteErrorPage(const std::string& page) {
    // A failure must not reach the browser as success.
    std::string header = IsCGIProgram() ? "Status: 500 Error\r\n" : "";
    header += "Content-Type: text/html\r\n";
    header += "Content-Length: " + std::to_string(page.size()) + "\r\n";
    // The empty line after this last header ends the headers. If writing them fails, the page is
    // not attempted.
    header += "Content:\r\n\r\n";
    if (!writeAll(STDOUT_FILENO, header) || !writeAll(STDOUT_FILENO, page)) {
        Warning(eeShowError, "CGI: Cannot write in the ouput file.");
        return false;
    }
    return true;
}

bool ShowWebErrorPage(const TMishapModuleOptions& o, const std::string& text) {
    std::string page = MakeErrorPage(o, text, true);
    // A template without the placeholder takes in no body and thus no button, so the button is
    // appended here.
    if (findNoCase(page, kWebPageOkButton) == std::string::npos)
        page += kWebPageOkButton;
    return WriteErrorPage(page);
}

std::string LastHtmlPage() {
    std::lock_guard lock(lastPageLock);
    return lastPageText;
}

void SetLastHtmlPage(std::string page) {
    if (page.size() > kLastHtmlPageLimit)
        page.resize(kLastHtmlPageLimit);
    std::lock_guard lock(lastPageLock);
    lastPageText = std::move(page);
}

bool InstallPageCapture() {
    // capturingWrite calls the original without a check, so it must not be installed when there is
    // none.
    if (!OriginalWrite())
        return false;
    void* original = nullptr;
    return TryHookDllProcedureEx(captureModules(), "libc.so.6", "write",
                                 reinterpret_cast<void*>(&capturingWrite), original, true);
}

void RemovePageCapture() {
    const std::vector<std::string> names = captureModules();
    // The list holds the program by full path but the run time by bare file name, so both forms
    // are compared: /usr/lib/libstdc++.so.6 matches only through its file name.
    for (const auto& m : platform::loadedModules())
        if (std::find(names.begin(), names.end(), m.Path) != names.end() ||
            std::find(names.begin(), names.end(), ExtractFileName(m.Path)) != names.end())
            ImportPatch(m.Base, "write", reinterpret_cast<void*>(&capturingWrite), true, true,
                        "write", reinterpret_cast<void*>(OriginalWrite()));
}

TWriteRoutine OriginalWrite() {
    // The C library's own, never a patched slot of ours.
    static const TWriteRoutine original = [] {
        TWriteRoutine found = nullptr;
        // RTLD_NOLOAD yields a handle only if the library is already loaded. The dlclose gives
        // back just that reference, so the address found stays valid. The search runs once, and a
        // null result is kept as well.
        if (void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
            found = reinterpret_cast<TWriteRoutine>(dlsym(libc, "write"));
            dlclose(libc);
        }
        return found;
    }();
    return original;
}

} // namespace faultlog
