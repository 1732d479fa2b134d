/*
 * Converts component streams between bytes and a StreamObject tree. Parser descends from Object
 * through Properties to Value and back for children, all sharing the cursor pos_; Emitter walks
 * the tree in the same order and appends to one buffer. Lists of every sort end with a zero byte,
 * so a change to the layout must be made on both sides. The reader also refuses names that the
 * text form could not give back, and reports errors with their offset.
 */
#include "classlib/component/binary_stream.h"

#include <cctype>

#include <cstring>
#include <string>
#include <string_view>

namespace classlib {

namespace {

// Names as the text form writes and reads them: a letter or '_', then letters, digits and '_';
// a property name may also hold single dots between its parts ("Font.Name"). A name with
// anything else could not come back from the text form unchanged.
bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The test on the previous character refuses "A..B"; a leading or trailing dot has already been
// refused above.
bool IsIdent(std::string_view s, bool dotted) {
    if (s.empty() || !IsIdentStart(s.front()) || s.back() == '.')
        return false;
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.' && dotted && s[i - 1] != '.')
            continue;
        if (!IsIdentStart(c) && !(c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

class Parser {
public:
    explicit Parser(std::span<const uint8_t> data) : data_(data) {}

    // Parsing stops at the end of the root object; bytes after it are not examined.
    StreamObject Root() {
        Need(4, "signature");
        if (std::memcmp(data_.data(), "TPF0", 4) != 0)
            Fail("Invalid stream format: no TPF0 signature");
        pos_ = 4;
        return Object(0);
    }

private:
    // The message quotes pos_, which is why several callers move pos_ back to the start of the bad
    // item before failing.
    [[noreturn]] void Fail(const std::string& what) const {
        throw EReadError("Stream read error at offset " + std::to_string(pos_) + ": " + what);
    }

    // pos_ moves only past bytes already checked, so it never exceeds the size and the subtraction
    // cannot wrap. Adding n to pos_ instead could overflow.
    void Need(size_t n, const char* what) const {
        if (data_.size() - pos_ < n)
            Fail(std::string("unexpected end of data in ") + what);
    }

    uint8_t U8(const char* what) {
        Need(1, what);
        return data_[pos_++];
    }

    // The lowest byte comes first whatever the host's byte order: 0x34 0x12 gives 0x1234.
    uint64_t Little(size_t n, const char* what) {
        Need(n, what);
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= uint64_t(data_[pos_ + i]) << (8 * i);
        pos_ += n;
        return v;
    }

    std::string Bytes(size_t n, const char* what) {
        Need(n, what);
        std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
        pos_ += n;
        return s;
    }

    std::string ShortString(const char* what) { return Bytes(U8(what), what); }

    // A name that must be an identifier; `optional` lets it be empty (unnamed objects).
    std::string Name(const char* what, bool dotted, bool optional = false) {
        // Kept so that an error points at the name's length byte and not behind the name.
        const size_t at = pos_;
        std::string s = ShortString(what);
        if (!(optional && s.empty()) && !IsIdent(s, dotted)) {
            pos_ = at;
            Fail(std::string(s.empty() ? "empty " : "invalid ") + what + Printable(s));
        }
        return s;
    }

    // Makes a name fit for an error message: at most 64 bytes, with those outside printable ASCII
    // shown by number, so a line feed appears as #10.
    static std::string Printable(const std::string& s) {
        if (s.empty())
            return {};
        std::string out = " '";
        for (const char c : s.substr(0, 64)) {
            const auto b = static_cast<uint8_t>(c);
            if (b < 0x20 || b >= 0x7F)
                out += "#" + std::to_string(b);
            else
                out += c;
        }
        return out + "'";
    }

    // Reads an element count and checks it against the remaining data before the caller allocates.
    // Dividing the remainder avoids an overflow in n * unit: with 7 bytes left and a unit of 2, at
    // most 3 elements pass.
    size_t Length32(size_t unit, const char* what) {
        const uint64_t n = Little(4, what);
        if (n > (data_.size() - pos_) / unit)
            Fail(std::string("length ") + std::to_string(n) + " beyond the end of data in " + what);
        return static_cast<size_t>(n);
    }

    // Bounds the recursion of Value and Object, so deeply nested data ends in an error instead of
    // exhausting the stack.
    void Deeper(int depth) const {
        if (depth > kMaxStreamDepth)
            Fail("nesting too deep");
    }

    // Consumes the byte only if it is the terminator; otherwise it stays for the element's own
    // reader.
    bool AtListEnd(const char* what) {
        Need(1, what);
        if (data_[pos_] == 0) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Expects the type byte to be consumed already. The narrow signed casts extend the sign, so a
    // one-byte 0xFF becomes -1. Any type not listed is read as eight bytes, so callers must pass
    // integer kinds only.
    StreamValue Integer(TValueType type) {
        StreamValue v = StreamValue::Of(type);
        switch (type) {
        case TValueType::vaInt8:
            v.Int = static_cast<int8_t>(Little(1, "integer"));
            break;
        case TValueType::vaInt16:
            v.Int = static_cast<int16_t>(Little(2, "integer"));
            break;
        case TValueType::vaInt32:
            v.Int = static_cast<int32_t>(Little(4, "integer"));
            break;
        default:
            v.Int = static_cast<int64_t>(Little(8, "integer"));
            break;
        }
        return v;
    }

    // Reads the kind byte and then the payload that belongs to it. The cast to TValueType comes
    // before any check; the default case turns unknown kinds away.
    StreamValue Value(int depth) {
        Deeper(depth);
        const size_t at = pos_;
        const uint8_t kind = U8("value");
        const auto type = static_cast<TValueType>(kind);
        StreamValue v = StreamValue::Of(type);
        switch (type) {
        // These kinds are complete with their type byte.
        case TValueType::vaNull:
        case TValueType::vaFalse:
        case TValueType::vaTrue:
        case TValueType::vaNil:
            break;
        case TValueType::vaList:
            while (!AtListEnd("list"))
                v.List.push_back(Value(depth + 1));
            break;
        case TValueType::vaInt8:
        case TValueType::vaInt16:
        case TValueType::vaInt32:
        case TValueType::vaInt64:
            return Integer(type);
        case TValueType::vaExtended:
            // The ten bytes are kept as they are, so no conversion can lose precision.
            Need(10, "extended");
            std::memcpy(v.Extended.data(), data_.data() + pos_, 10);
            pos_ += 10;
            break;
        case TValueType::vaSingle: {
            // The bits are assembled as an integer first and then copied, which makes the result
            // independent of the host's byte order.
            const auto bits = static_cast<uint32_t>(Little(4, "single"));
            std::memcpy(&v.Single, &bits, 4);
            break;
        }
        case TValueType::vaCurrency:
            v.Int = static_cast<int64_t>(Little(8, "currency"));
            break;
        case TValueType::vaDate: {
            const uint64_t bits = Little(8, "date");
            std::memcpy(&v.Date, &bits, 8);
            break;
        }
        case TValueType::vaString:
            v.Bytes = ShortString("string");
            break;
        case TValueType::vaIdent: {
            // As the text form reads it back: a name, True, False, nil and Null of any case
            // become their kinds, and NAN and INF would come back as numbers.
            const size_t start = pos_;
            std::string name = Name("identifier", true);
            if (name == "NAN" || name == "INF") {
                pos_ = start;
                Fail("invalid identifier" + Printable(name));
            }
            // Replaces the whole value, so the kind may no longer be vaIdent.
            v = StreamValue::Ident(std::move(name));
            break;
        }
        case TValueType::vaLString:
        case TValueType::vaUTF8String:
        case TValueType::vaBinary: {
            const size_t n = Length32(1, "string");
            v.Bytes = Bytes(n, "string");
            break;
        }
        case TValueType::vaWString: {
            // The count is in 16-bit units, not bytes. Length32 has already shown that 2 * n bytes
            // remain, so the resize is bounded by the input.
            const size_t n = Length32(2, "wide string");
            v.Wide.resize(n);
            for (size_t i = 0; i < n; ++i)
                v.Wide[i] = static_cast<char16_t>(Little(2, "wide string"));
            break;
        }
        case TValueType::vaSet:
            for (;;) {
                // A set has no separate terminator: an empty name, a single zero length byte, ends
                // it, hence the optional flag.
                std::string name = Name("set element", false, true);
                if (name.empty())
                    break;
                v.Set.push_back(std::move(name));
            }
            break;
        case TValueType::vaCollection:
            while (!AtListEnd("collection")) {
                // An item is an optional integer index, the vaList marker, then properties up to a
                // zero byte.
                CollectionItem item;
                Need(1, "collection");
                // Only looked at, not consumed, because the byte may already be the marker of an
                // item without an index.
                const auto next = static_cast<TValueType>(data_[pos_]);
                if (next == TValueType::vaInt8 || next == TValueType::vaInt16 ||
                    next == TValueType::vaInt32) {
                    ++pos_;
                    item.Index = Integer(next);
                }
                if (U8("collection item") != static_cast<uint8_t>(TValueType::vaList))
                    Fail("collection item without its list marker");
                // Items have no child objects, so only "end" is refused as a property name here.
                Properties(item.Properties, depth + 1, false);
                v.Items.push_back(std::move(item));
            }
            break;
        default:
            pos_ = at;
            Fail("unknown value kind " + std::to_string(kind));
        }
        return v;
    }

    // The text form ends an object's or item's properties at "end" and starts a child object
    // at the other keywords, of any case: a property of such a name could not come back.
    static bool IsKeyword(const std::string& s, bool inObject) {
        std::string lower = s;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower == "end" ||
               (inObject && (lower == "object" || lower == "inherited" || lower == "inline"));
    }

    // The terminator sits where the next name's length byte would be, so an empty property name
    // cannot occur inside the list.
    void Properties(std::vector<StreamProperty>& out, int depth, bool inObject) {
        while (!AtListEnd("property list")) {
            StreamProperty p;
            const size_t at = pos_;
            p.Name = Name("property name", true);
            if (IsKeyword(p.Name, inObject)) {
                pos_ = at;
                Fail("property named like a keyword" + Printable(p.Name));
            }
            p.Value = Value(depth + 1);
            out.push_back(std::move(p));
        }
    }

    // Reads an optional flag prefix, class name, object name, properties and children, in that
    // order.
    StreamObject Object(int depth) {
        Deeper(depth);
        StreamObject o;
        Need(1, "object");
        // A first byte of 0xF0 or more is the prefix, with the flags in its low half: 0xF2 gives
        // Flags 2. A lower byte is the length of the class name and is left for Name.
        if ((data_[pos_] & 0xF0) == 0xF0) {
            o.Flags = data_[pos_++] & 0x0F;
            if (o.Flags & ffChildPos) {
                const auto type = static_cast<TValueType>(U8("child position"));
                if (type != TValueType::vaInt8 && type != TValueType::vaInt16 &&
                    type != TValueType::vaInt32)
                    Fail("child position is no integer");
                o.ChildPos = Integer(type);
            }
        }
        o.ClassName = Name("class name", false);
        o.Name = Name("object name", false, true);
        Properties(o.Properties, depth, true);
        // Properties and children each have their own terminator, so an object without children
        // ends in two zero bytes.
        while (!AtListEnd("object list"))
            o.Children.push_back(Object(depth + 1));
        return o;
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

// Writes the layout that Parser reads. Output is only ever appended to out, so the order of the
// calls is the order of the bytes.
class Emitter {
public:
    std::vector<uint8_t> out;

    void U8(uint8_t b) { out.push_back(b); }
    // Writes the low n bytes, lowest first. Higher bytes are dropped, so -1 with n = 1 becomes
    // 0xFF, which reads back as -1.
    void Little(uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Raw(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
    void ShortString(const std::string& s) {
        // The length is stored in one byte; a longer string would have its length cut and put the
        // reader out of step.
        if (s.size() > 255)
            throw EStreamError("Name too long for a component stream: " + s.substr(0, 40));
        U8(static_cast<uint8_t>(s.size()));
        Raw(s);
    }
    // For wide strings n counts 16-bit units, as the reader expects.
    void Length32(size_t n) {
        if (n > UINT32_MAX)
            throw EStreamError("Value too long for a component stream");
        Little(n, 4);
    }

    // Writes the type byte itself, so callers must not write it first. Kinds not listed take eight
    // bytes.
    void Integer(const StreamValue& v) {
        U8(static_cast<uint8_t>(v.Type));
        switch (v.Type) {
        case TValueType::vaInt8:
            Little(static_cast<uint64_t>(v.Int), 1);
            break;
        case TValueType::vaInt16:
            Little(static_cast<uint64_t>(v.Int), 2);
            break;
        case TValueType::vaInt32:
            Little(static_cast<uint64_t>(v.Int), 4);
            break;
        default:
            Little(static_cast<uint64_t>(v.Int), 8);
            break;
        }
    }

    void Value(const StreamValue& v) {
        // Integers leave before the type byte below, which would otherwise be written twice.
        if (v.IsInteger()) {
            Integer(v);
            return;
        }
        U8(static_cast<uint8_t>(v.Type));
        switch (v.Type) {
        case TValueType::vaList:
            for (const StreamValue& e : v.List)
                Value(e);
            U8(0);
            break;
        case TValueType::vaExtended:
            out.insert(out.end(), v.Extended.begin(), v.Extended.end());
            break;
        case TValueType::vaSingle: {
            uint32_t bits;
            std::memcpy(&bits, &v.Single, 4);
            Little(bits, 4);
            break;
        }
        case TValueType::vaCurrency:
            Little(static_cast<uint64_t>(v.Int), 8);
            break;
        case TValueType::vaDate: {
            uint64_t bits;
            std::memcpy(&bits, &v.Date, 8);
            Little(bits, 8);
            break;
        }
        case TValueType::vaString:
        case TValueType::vaIdent:
            ShortString(v.Bytes);
            break;
        case TValueType::vaLString:
        case TValueType::vaUTF8String:
        case TValueType::vaBinary:
            Length32(v.Bytes.size());
            Raw(v.Bytes);
            break;
        case TValueType::vaWString:
            Length32(v.Wide.size());
            for (char16_t c : v.Wide)
                Little(c, 2);
            break;
        case TValueType::vaSet:
            for (const std::string& s : v.Set)
                if (!s.empty())
                    ShortString(s);
            U8(0);
            break;
        case TValueType::vaCollection:
            for (const CollectionItem& item : v.Items) {
                // The index is left out when absent; the marker that follows lets the reader tell
                // the two forms apart.
                if (item.Index)
                    Integer(*item.Index);
                U8(static_cast<uint8_t>(TValueType::vaList));
                Properties(item.Properties);
            }
            U8(0);
            break;
        // Kinds without a payload, such as vaNil or vaTrue, need nothing after the type byte.
        default:
            break;
        }
    }

    void Properties(const std::vector<StreamProperty>& props) {
        for (const StreamProperty& p : props) {
            ShortString(p.Name);
            Value(p.Value);
        }
        U8(0);
    }

    void Object(const StreamObject& o) {
        const uint8_t flags = o.Flags & 0x0F;
        // With no flags the prefix is left out, and the object starts directly with its class
        // name.
        if (flags) {
            U8(0xF0 | flags);
            if (flags & ffChildPos)
                Integer(o.ChildPos && o.ChildPos->IsInteger() ? *o.ChildPos
                                                              : StreamValue::Integer(0));
        }
        ShortString(o.ClassName);
        ShortString(o.Name);
        Properties(o.Properties);
        for (const StreamObject& c : o.Children)
            Object(c);
        U8(0);
    }
};

} // namespace

// Malformed or truncated data raises EReadError; no partial tree is returned.
StreamObject ReadBinaryObject(std::span<const uint8_t> data) {
    return Parser(data).Root();
}

std::vector<uint8_t> WriteBinaryObject(const StreamObject& object) {
    Emitter e;
    // The signature is written raw, since a short string would put a length byte before it.
    e.Raw("TPF0");
    e.Object(object);
    // out is a member of a local object and would be copied without the explicit move.
    return std::move(e.out);
}

} // namespace classlib
