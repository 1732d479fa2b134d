#pragma once
// Web programs: a program that serves a request answers it with an error page in place of the
// dialog, and the page it wrote last is kept for the report. Of the kinds of web program only
// CGI exists here: a console program started with REQUEST_METHOD set, whose page goes to fd 1.
#include <cstddef>
#include <string>

namespace faultlog {

class TMishapModuleOptions;

// The button that takes the user back to the page before.
extern const char kWebPageOkButton[];

bool IsCGIProgram();
bool IsWebProgram();

// The page marker of the last page made: "<!-- MishapLog ID: XXXXXXXX -->".
std::string PageMarker();
// The template of the options with Body in place of its placeholder, the marker after it.
std::string TemplatePage(const TMishapModuleOptions& o, const std::string& body);
std::string MakeErrorPage(const TMishapModuleOptions& o, const std::string& text, bool withButton);
// Writes the page with its header to the standard output; false (and the library's error)
// when that fails.
bool WriteErrorPage(const std::string& page);
// The dispatcher's web step: the page of the text, with its button; true when it was written.
bool ShowWebErrorPage(const TMishapModuleOptions& o, const std::string& text);

// The page the program wrote last to its standard output (CGI programs only), bounded in size.
std::string LastHtmlPage();
void SetLastHtmlPage(std::string page);
constexpr size_t kLastHtmlPageLimit = size_t{4} << 20;

// Catches the program's writes to fd 1 through the imports of `write` of the program and of
// the C++ run time. Writes made inside the C library (its stdio) are not seen.
bool InstallPageCapture();
void RemovePageCapture();
// The C library's own `write` (null when it cannot be found).
using TWriteRoutine = long (*)(int, const void*, size_t);
TWriteRoutine OriginalWrite();

} // namespace faultlog
