/*
 * Creates random identifiers and converts them to and from braced upper-case text; StringToGUID
 * adds an exception to the check and parse done by TryStringToGUID.
 */
#include "classlib/format/guid.h"

#include <cctype>

namespace classlib {

TGUID CreateGUID() {
    return QUuid::createUuid();
}

std::string GUIDToString(const TGUID& value) {
    return value.toString(QUuid::WithBraces).toUpper().toStdString();
}

bool TryStringToGUID(std::string_view text, TGUID& value) {
    // QUuid also reads forms without braces or hyphens; the registry form is stricter.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    // The braces are at 0 and 37, the hyphens at 9, 14, 19 and 24. value is written only after the
    // whole text has passed.
    for (size_t i = 1; i < 37; ++i) {
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (hyphen ? c != '-' : !std::isxdigit(c))
            return false;
    }
    value = QUuid::fromString(QLatin1StringView(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}

TGUID StringToGUID(std::string_view text) {
    TGUID value;
    if (!TryStringToGUID(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid GUID value");
    return value;
}

} // namespace classlib
