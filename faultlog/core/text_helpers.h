#pragma once
// Text routines the whole library leans on. Texts are 8-bit (the active ANSI code page).
#include "faultlog/core/date_time.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace faultlog {

// Every dot-separated part padded with leading "0" to five characters (a part with a blank is
// padded before the blank), and missing parts up to four added as ".00000": "6.1" gives
// "00006.00001.00000.00000".
std::string NormalizeVersion(std::string_view version);
// <0, 0, >0 as the normalised texts compare; nullopt when either version is empty (unknown).
std::optional<int> CompareVersions(std::string_view a, std::string_view b);

// Cuts `text` at every character of `separators`. Unless `keepAsIs`, the whole text and every
// part are trimmed. Empty parts are kept only with `keepEmpty`, and a last empty part never.
std::vector<std::string> SplitText(std::string_view text, std::string_view separators,
                                   bool keepAsIs, bool keepEmpty);
// Skips leading separators, trims every part and leaves out empty ones.
std::vector<std::string> SplitTrimmed(std::string_view text, std::string_view separators);
std::string Trim(std::string_view text);

// UTF-8 of an ANSI text, each character as 1, 2 or 3 bytes, stopping before the character that
// would make it longer than `maxBytes`. No terminator.
std::string Utf8OfAnsi(std::string_view text, size_t maxBytes = std::string::npos);

// Real numbers with "." as the decimal separator whatever the locale.
std::string FloatToText(double value);
std::optional<double> TextToFloat(std::string_view text);

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// 1-based position of `what` in `text` from 1-based `start` on; 0 when absent.
size_t PosFrom(std::string_view what, std::string_view text, size_t start);

// Every run of characters below 32 becomes one blank.
std::string SquashControlChars(std::string_view text);
std::string PadRight(std::string_view text, size_t width);
// The word with "s" when the number is above 1.
std::string Plural(std::string_view word, long long number);

// "1 day, 2 hours, 3 minutes, 4 seconds": days, hours and minutes only when not zero, seconds
// always. `days` is a date-time span.
std::string DurationText(TDateTime days);
// "Tue, 3 Mar 2009 14:05:09 +0200": English names, the local offset from UTC of that moment
// with its minutes (half-hour zones give +0530).
std::string MailDateText(TDateTime local);
std::string UtcOffsetText(int offsetMinutes);
// Local time minus UTC now, rounded to whole hours.
int LocalOffsetHours();

// A path in its long form; file systems here have no short names, so it is the path itself.
std::string LongFileName(const std::string& path);
// Last write time of a file in local time; 0 when it cannot be found.
TDateTime FileTime(const std::string& fileName);

// A registry text value (platform registry), without a leading "\" of the key; empty when the
// key or value is missing. `machine` reads HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER.
std::string RegistryText(bool machine, std::string_view key, const std::string& valueName);

} // namespace faultlog
