#pragma once
// ANSI (8-bit code page) <-> UTF-16 text. ANSI strings stay bytes inside the programs and are
// converted at the screen edge only. The active code page is 1252 unless set otherwise (the
// programs set the desktop's at their start).
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

namespace platform {

constexpr int CP_WINDOWS_1252 = 1252;
constexpr int CP_LATIN1 = 28591;
constexpr int CP_UTF8 = 65001;

int activeCodePage();
void setActiveCodePage(int codePage);

// codePage 0 means the active one. Unknown code pages fall back to 1252.
// Every text comes back byte for byte: a byte that the code page does not turn into a character
// and back (unassigned, a lead byte without its trail, a second spelling of a character) becomes
// U+DC00 plus the byte, which shows as no letter and is written back as that byte.
std::u16string ansiToWide(std::string_view text, int codePage = 0);
// Characters the code page cannot hold become '?'; U+DC00 plus a byte, not after a high
// surrogate, is that byte.
std::string wideToAnsi(std::u16string_view text, int codePage = 0);

// The text as the screen shows it and as every output that carries Unicode (PDF, XLS, the
// enhanced metafile, XML, HTML, RTF) writes it: a byte the code page does not read is the
// replacement character U+FFFD, never the lone surrogate ansiToWide keeps it as. For showing
// and writing out only: it does not convert back to the same bytes.
std::u16string ansiToShown(std::string_view text, int codePage = 0);
QString fromAnsiShown(std::string_view text, int codePage = 0);
// Every lone surrogate of a text (a kept byte, or a pair cut in half) becomes U+FFFD.
void replaceLoneSurrogates(std::u16string& text);

// Whether the byte starts a two-byte character of a double-byte code page (932, 936, 949, 950,
// 1361); single-byte code pages and UTF-8 have no lead bytes.
bool isLeadByte(unsigned char byte, int codePage = 0);

// The name files declare for the code page's bytes ("windows-1252", "UTF-8"...).
std::string charsetName(int codePage = 0);

QString fromAnsi(std::string_view text, int codePage = 0);
std::string toAnsi(const QString& text, int codePage = 0);

// The ANSI code page of a desktop in that locale ("ru_RU.UTF-8", "pl_PL", "sr_RS@latin"), as
// the system the programs' 8-bit files come from chooses it by language: 1251 for Cyrillic
// alphabets, 1250 for Central European ones, 1253 Greek, ..., 1252 for every other.
int codePageOfLocale(std::string_view locale);
// The desktop's code page: of LC_ALL, else LC_CTYPE, else LANG (as the C library takes them).
int desktopCodePage();

// The characters of `text` that the code page cannot hold, each once, in their order.
QStringList unencodable(const QString& text, int codePage = 0);

// Whether the bytes are well-formed UTF-8.
bool isUtf8(std::string_view text);

// An exception's message for the screen. Messages that name a file carry its name as UTF-8 (as
// file names are kept) and the system's reason; the engines' own messages are 8-bit text of the
// code page. Well-formed UTF-8 is read as such, anything else in the code page.
QString messageText(std::string_view text);

} // namespace platform
