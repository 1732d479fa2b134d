#pragma once
// The component stream as a tree of values, shared by the binary form ("TPF0") and the text form
// ("object Name: TClass ... end"). Readers of either form build it; writers of either form take
// it, so that each form converts to the other without loss of what the other can hold.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace classlib {

// Failures of component streams: truncated or malformed data, unknown classes, properties of
// the wrong kind. The message names what and where.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum class TValueType : uint8_t {
    vaNull = 0, // also the end of a list
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
};

// Filer flags of an object's prefix.
constexpr uint8_t ffInherited = 1;
constexpr uint8_t ffChildPos = 2;
constexpr uint8_t ffInline = 4;

using Extended80 = std::array<uint8_t, 10>; // little-endian 80-bit extended float

struct StreamProperty;
struct CollectionItem;

struct StreamValue {
    TValueType Type = TValueType::vaNull;
    int64_t Int = 0;       // integers; currency in 1/10000
    Extended80 Extended{}; // vaExtended, exactly as stored
    float Single = 0;      // vaSingle
    double Date = 0;       // vaDate
    std::string Bytes;     // ANSI and UTF-8 strings, identifiers, binary data
    std::u16string Wide;   // vaWString
    std::vector<std::string> Set;
    std::vector<StreamValue> List;
    std::vector<CollectionItem> Items;

    static StreamValue Integer(int64_t v); // the smallest integer kind that holds v
    static StreamValue Float(long double v);
    static StreamValue AnsiString(std::string v); // vaString up to 255 bytes, else vaLString
    static StreamValue WideString(std::u16string v);
    static StreamValue Ident(std::string v); // True, False, nil and Null become their kinds
    static StreamValue Of(TValueType type);

    bool IsInteger() const {
        return Type == TValueType::vaInt8 || Type == TValueType::vaInt16 ||
               Type == TValueType::vaInt32 || Type == TValueType::vaInt64;
    }
    bool IsString() const {
        return Type == TValueType::vaString || Type == TValueType::vaLString ||
               Type == TValueType::vaWString || Type == TValueType::vaUTF8String;
    }
    friend bool operator==(const StreamValue&, const StreamValue&) = default;
};

struct StreamProperty {
    std::string Name;
    StreamValue Value;
    friend bool operator==(const StreamProperty&, const StreamProperty&) = default;
};

struct CollectionItem {
    std::optional<StreamValue> Index; // an integer value when the stream gives one
    std::vector<StreamProperty> Properties;
    friend bool operator==(const CollectionItem&, const CollectionItem&) = default;
};

struct StreamObject {
    uint8_t Flags = 0;
    std::optional<StreamValue> ChildPos; // an integer value when Flags has ffChildPos
    std::string ClassName;
    std::string Name;
    std::vector<StreamProperty> Properties;
    std::vector<StreamObject> Children;
    friend bool operator==(const StreamObject&, const StreamObject&) = default;
};

long double ExtendedToLongDouble(const Extended80& e);
Extended80 LongDoubleToExtended(long double v);

const char* ValueTypeName(TValueType type);

} // namespace classlib
