/*
 * Turns "Name=Value" text into the fields of two option classes, one for the current module data
 * and one for the older. Each line is cut at its first "=", and the name picks either a special
 * form (show options, filters, numbered texts, leak bytes) or an entry in a table of member
 * pointers, where the member's type decides how the value is parsed. The small parsers report a
 * misfit by returning false, and the line loops turn that into an error carrying the line number.
 * Reading stops at the first bad line and earlier settings stay applied, so the options are
 * complete only when true is returned.
 */
#include "faultlog/tools/options_text.h"

#include "faultlog/config-build/options.h"

#include <charconv>
#include <limits>
#include <sstream>
#include <variant>
#include <vector>

namespace faultlog_tools {
namespace {
using O = faultlog::TMishapModuleOptions;
using Member = std::variant<std::string O::*, bool O::*, uint8_t O::*, uint16_t O::*, int32_t O::*>;

// Ties an option's name in the text to the member it sets. A member of a type outside the
// variant's alternatives needs a new alternative and a branch in setField that can parse it.
struct Field {
    const char* name;
    Member member;
};

// Names match exactly, including case. ShowOptions, Filter and Text[n] are absent because
// ApplyOptionsText handles their forms before it searches here.
const Field kFields[] = {
    {"SMTPFrom", &O::SMTPFrom},
    {"SMTPHost", &O::SMTPHost},
    {"SMTPUserID", &O::SMTPUserID},
    {"SMTPPassword", &O::SMTPPassword},
    {"SMTPPort", &O::SMTPPort},
    {"ProxyAddress", &O::ProxyAddress},
    {"ProxyLogin", &O::ProxyLogin},
    {"ProxyLoginPassword", &O::ProxyLoginPassword},
    {"ProxyServerPort", &O::ProxyServerPort},
    {"TrackerLogin", &O::TrackerLogin},
    {"TrackerLoginPassword", &O::TrackerLoginPassword},
    {"TrackerAssignee", &O::TrackerAssignee},
    {"TrackerProjectName", &O::TrackerProjectName},
    {"TrackerCategoryName", &O::TrackerCategoryName},
    {"TrackerTrialCode", &O::TrackerTrialCode},
    {"ArchivePassword", &O::ArchivePassword},
    {"BuildFlags", &O::BuildFlags},
    {"TerminateBtnOperation", &O::TerminateBtnOperation},
    {"FreezeActivate", &O::FreezeActivate},
    {"FreezeTimeout", &O::FreezeTimeout},
    {"DialogStyle", &O::DialogStyle},
    {"TextsLanguage", &O::TextsLanguage},
    {"ActivateLog", &O::ActivateLog},
    {"ActivateHandle", &O::ActivateHandle},
    {"AppendLogs", &O::AppendLogs},
    {"SaveLogFile", &O::SaveLogFile},
    {"LogOptions", &O::LogOptions},
    {"SendFlags", &O::SendFlags},
    {"ForegroundTab", &O::ForegroundTab},
    {"ErrorsNumberToSave", &O::ErrorsNumberToSave},
    {"ErrorsNumberToShowTerminateBtn", &O::ErrorsNumberToShowTerminateBtn},
    {"OutputPath", &O::OutputPath},
    {"EMailAddresses", &O::EMailAddresses},
    {"EMailSubject", &O::EMailSubject},
    {"EMailMessage", &O::EMailMessage},
    {"EMailSendOptions", &O::EMailSendOptions},
    {"WebUploadKind", &O::WebUploadKind},
    {"ExtraAttachments", &O::ExtraAttachments},
    {"DialogFlags", &O::DialogFlags},
    {"DialogAutoCloseSeconds", &O::DialogAutoCloseSeconds},
    {"SupportPageAddress", &O::SupportPageAddress},
    {"WebPageTemplate", &O::WebPageTemplate},
    {"CrashLimitAction", &O::CrashLimitAction},
    {"CrashLimitCount", &O::CrashLimitCount},
    {"CrashLimitMinutes", &O::CrashLimitMinutes},
    {"CallStackFlags", &O::CallStackFlags},
    {"BehaviourFlags", &O::BehaviourFlags},
    {"LeakFlags", &O::LeakFlags},
    {"WebServerAddress", &O::WebServerAddress},
    {"WebServerPort", &O::WebServerPort},
    {"WebLoginPassword", &O::WebLoginPassword},
    {"WebLogin", &O::WebLogin},
};

// Makes one pass, so an escaped backslash is used up before the next character is seen: C:\\new
// becomes C:\new, while C:\new becomes "C:", a newline and "ew".
std::string unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept; the test also keeps the
        // ++i below inside the text.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        // Any other escaped character stands for itself, which is how a doubled backslash gives
        // one.
        default:
            out += text[i];
        }
    }
    return out;
}

// Accepts decimal or 0x-prefixed hexadecimal within [low, high]. The result counts only when true
// is returned: unparsable text leaves value as it was, but a number outside the limits has already
// been stored in it.
bool number(std::string_view text, long long low, long long high, long long& value) {
    int base = 10;
    // A bare "0x" is too short for this branch; it is read as decimal, stops at the "x" and is
    // refused below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The end pointer must reach the end of the text, so "25x" is refused instead of being read as
    // 25. Empty text fails through the error code.
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && value >= low &&
           value <= high;
}

// Only these four lower-case spellings are accepted; with anything else value stays untouched.
bool flag(std::string_view text, bool& value) {
    if (text == "1" || text == "true") {
        value = true;
        return true;
    }
    if (text == "0" || text == "false") {
        value = false;
        return true;
    }
    return false;
}

// Empty pieces are kept because callers check the exact count; empty text gives no pieces at all.
std::vector<std::string> parts(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        out.push_back(part);
    // getline reports no piece after a final separator, so "a|b|" would give two; this adds the
    // empty third one.
    if (!text.empty() && text.back() == separator)
        out.emplace_back();
    return out;
}

// Sets one field; false when the value does not fit it.
template <class Options, class MemberVariant>
bool setField(Options& options, const MemberVariant& member, const std::string& value) {
    long long n = 0;
    // The visitor is compiled for each alternative of the variant, so the branches must be if
    // constexpr: the string assignment would not compile for a number, nor the number limits for a
    // string.
    return std::visit(
        [&](auto m) -> bool {
            using T = std::remove_reference_t<decltype(options.*m)>;
            if constexpr (std::is_same_v<T, std::string>) {
                options.*m = unescape(value);
                return true;
            } else if constexpr (std::is_same_v<T, bool>) {
                return flag(value, options.*m);
            } else {
                // The range is checked on the wide number before narrowing, so 300 for a uint8_t
                // member is refused instead of wrapping to 44.
                if (!number(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), n))
                    return false;
                options.*m = static_cast<T>(n);
                return true;
            }
        },
        member);
}

// Takes six bytes as twelve hexadecimal digits without a prefix: "0A00FF000000" gives 10, 0, 255,
// 0, 0, 0.
bool setShowOptions(O& options, const std::string& value) {
    if (value.size() != 12)
        return false;
    // Filled apart from the options, so a bad pair leaves the previous ShowOptions whole.
    faultlog::TShowOptions bits{};
    for (size_t i = 0; i < 6; ++i) {
        long long b = 0;
        if (!number("0x" + value.substr(2 * i, 2), 0, 255, b))
            return false;
        bits[i] = static_cast<uint8_t>(b);
    }
    options.ShowOptions = bits;
    return true;
}

// Reads active|class|message|scope|dialog|handler|action, as in "1|EFoo|text|0|1|2|3". Each Filter
// line adds another entry, in the order of the text.
bool addFilter(O& options, const std::string& value) {
    // Splitting comes before unescaping, so a "|" ends a piece even after a backslash.
    const auto p = parts(value, '|');
    if (p.size() != 7)
        return false;
    faultlog::TMishapExceptionFilter f;
    long long kinds[4];
    if (!flag(p[0], f.Active))
        return false;
    // All numbers are checked before the filter is added, so a refused line leaves the list
    // unchanged.
    for (int i = 0; i < 4; ++i)
        if (!number(p[3 + static_cast<size_t>(i)], 0, 255, kinds[i]))
            return false;
    f.ExceptionClassName = unescape(p[1]);
    f.ExceptionMessage = unescape(p[2]);
    f.ScopeKind = static_cast<uint8_t>(kinds[0]);
    f.DialogKind = static_cast<uint8_t>(kinds[1]);
    f.HandlerKind = static_cast<uint8_t>(kinds[2]);
    f.ActionKind = static_cast<uint8_t>(kinds[3]);
    options.ExceptionFilterList.Add(std::move(f));
    return true;
}
using OldO = faultlog_config::TMishapModuleOptions;
using OldMember = std::variant<std::string OldO::*, bool OldO::*, uint8_t OldO::*, uint16_t OldO::*,
                               int32_t OldO::*>;

struct OldField {
    const char* name;
    OldMember member;
};

// The older class has its own member pointer types, hence a second table; setField is a template
// so that it serves both.
const OldField kOldFields[] = {
    {"SMTPFrom", &OldO::SMTPFrom},
    {"SMTPHost", &OldO::SMTPHost},
    {"SMTPUserID", &OldO::SMTPUserID},
    {"SMTPPassword", &OldO::SMTPPassword},
    {"SMTPPort", &OldO::SMTPPort},
    {"TerminateBtnOperation", &OldO::TerminateBtnOperation},
    {"FreezeActivate", &OldO::FreezeActivate},
    {"FreezeTimeout", &OldO::FreezeTimeout},
    {"FreezeMessage", &OldO::FreezeMessage},
    {"MishapLogLook", &OldO::MishapLogLook},
    {"ActivateLog", &OldO::ActivateLog},
    {"ActivateHandle", &OldO::ActivateHandle},
    {"ShowExceptionDialog", &OldO::ShowExceptionDialog},
    {"AppendLogs", &OldO::AppendLogs},
    {"AttachScreenshot", &OldO::AttachScreenshot},
    {"SMTPShowDialog", &OldO::SMTPShowDialog},
    {"ShowTerminateBtn", &OldO::ShowTerminateBtn},
    {"SaveLogFile", &OldO::SaveLogFile},
    {"SendEntireLog", &OldO::SendEntireLog},
    {"LogOptions", &OldO::LogOptions},
    {"ForegroundTab", &OldO::ForegroundTab},
    {"ErrorsNumberToSave", &OldO::ErrorsNumberToSave},
    {"ErrorsNumberToShowTerminateBtn", &OldO::ErrorsNumberToShowTerminateBtn},
    {"OutputPath", &OldO::OutputPath},
    {"EMailAddresses", &OldO::EMailAddresses},
    {"EMailSubject", &OldO::EMailSubject},
    {"EMailMessage", &OldO::EMailMessage},
    {"EMailSendOptions", &OldO::EMailSendOptions},
};

// Walks the "Name=Value" lines; `apply` sets one and says whether the name was known and the
// value fitted.
enum class LineResult { Set, UnknownName, BadValue };
// Blank lines and those starting with "#" are skipped, but a line of spaces counts as an option
// without "=" and fails.
template <class Apply>
bool forEachOptionLine(const std::string& text, std::string& error, Apply apply) {
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        // Counts skipped lines too, so the number in an error matches the line in the file.
        ++lineNumber;
        // Removes the CR of a CRLF ending before the empty test; otherwise a blank line would fail
        // and values would end in a CR.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first "=" divides, so a value may contain more. Spaces around it are not
        // trimmed and belong to the name or value.
        const size_t equals = line.find('=');
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        if (equals == std::string::npos)
            return fail("no \"=\" in \"" + line + "\"");
        const std::string name = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        switch (apply(name, value)) {
        case LineResult::Set:
            break;
        case LineResult::UnknownName:
            return fail("unknown option \"" + name + "\"");
        case LineResult::BadValue:
            return fail("value \"" + value + "\" does not fit \"" + name + "\"");
        }
    }
    return true;
}
} // namespace

bool ApplyOldOptionsText(const std::string& text, faultlog_config::TMishapModuleOptions& options,
                         std::string& error) {
    return forEachOptionLine(text, error, [&](const std::string& name, const std::string& value) {
        long long n = 0;
        bool ok = false;
        if (name == "ShowOptions") {
            // Here ShowOptions is one 32-bit number, decimal or 0x-prefixed, unlike the twelve
            // digits of the newer form.
            ok = number(value, 0, UINT32_MAX, n);
            options.ShowOptions = static_cast<uint32_t>(n);
        } else if (name == "Filter") {
            const auto p = parts(value, '|');
            ok = p.size() == 2;
            if (ok) {
                // Class names and messages are parallel lists matched by index, so both are pushed
                // under the same check. "EFoo|" is valid and gives an empty message.
                options.ExceptionClassName.push_back(unescape(p[0]));
                options.ExceptionMessage.push_back(unescape(p[1]));
            }
        } else if (name.rfind("Text[", 0) == 0 && name.back() == ']') {
            // Cuts the index from between the brackets: "Text[12]" has 8 characters, so 2 are
            // taken from position 5. "Text[]" gives empty text, which number refuses.
            ok = number(name.substr(5, name.size() - 6), 0, faultlog_config::kMessageTypeCount - 1,
                        n);
            if (ok)
                options.CustomizedTexts[static_cast<size_t>(n)] = unescape(value);
        } else {
            const OldField* field = nullptr;
            for (const auto& f : kOldFields)
                if (name == f.name)
                    field = &f;
            if (!field)
                return LineResult::UnknownName;
            ok = setField(options, field->member, value);
        }
        return ok ? LineResult::Set : LineResult::BadValue;
    });
}

bool ApplyOptionsText(const std::string& text, O& options, TOptionsText& extra,
                      std::string& error) {
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    // Records that the line was present, since a given 0 must not be taken for a missing value.
    bool leakSwitchesGiven = false;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        if (equals == std::string::npos)
            return fail("no \"=\" in \"" + line + "\"");
        const std::string name = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        bool ok = false;
        long long n = 0;
        if (name == "ShowOptions") {
            ok = setShowOptions(options, value);
        } else if (name == "Filter") {
            ok = addFilter(options, value);
        } else if (name.rfind("Text[", 0) == 0 && name.back() == ']') {
            // The upper limit is the count less one, so the index is known to lie inside
            // CustomizedTexts before it is used.
            ok = number(name.substr(5, name.size() - 6), 0, faultlog::kCustomizedTextCount - 1, n);
            if (ok)
                options.CustomizedTexts[static_cast<size_t>(n)] = unescape(value);
        } else if (name == "ModuleData.LeakSwitches") {
            ok = number(value, 0, 255, n);
            extra.LeakSwitches = static_cast<uint8_t>(n);
            leakSwitchesGiven = true;
        } else if (name == "ModuleData.LeakDefer") {
            ok = number(value, 0, 255, n);
            extra.LeakDefer = static_cast<uint8_t>(n);
        } else {
            const Field* field = nullptr;
            for (const auto& f : kFields)
                if (name == f.name)
                    field = &f;
            if (!field)
                return fail("unknown option \"" + name + "\"");
            ok = setField(options, field->member, value);
        }
        if (!ok)
            return fail("value \"" + value + "\" does not fit \"" + name + "\"");
    }
    // Done after the loop so that the final LeakFlags is copied wherever its line stands.
    // LeakDefer has no such fallback and keeps the value that extra came with.
    if (!leakSwitchesGiven)
        extra.LeakSwitches = options.LeakFlags;
    return true;
}

} // namespace faultlog_tools
