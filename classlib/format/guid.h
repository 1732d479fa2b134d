#pragma once
// Globally unique identifiers in their registry text form: "{8-4-4-4-12}" in upper-case
// hexadecimal digits, 38 characters with the braces.
#include "classlib/format/errors.h"

#include <QUuid>
#include <string>
#include <string_view>

namespace classlib {

using TGUID = QUuid;

// A new random identifier.
TGUID CreateGUID();
std::string GUIDToString(const TGUID& value);
// Only the registry form is read (either case of digits); other text raises EConvertError
// "'%s' is not a valid GUID value".
TGUID StringToGUID(std::string_view text);
bool TryStringToGUID(std::string_view text, TGUID& value);

} // namespace classlib
