/*
 * Describes the properties of a class from Qt's meta-object data and reads or writes them through
 * those descriptions. GetPropList builds the PropInfo list of a class once and keeps it in a cache
 * guarded by a mutex; the lookups hand out pointers into that list. The typed getters and setters
 * choose by the Kind stored in the PropInfo and pass values as QVariant through Read and Write.
 * Tag stands apart: no meta-property backs it, so it has a fixed PropInfo and goes straight to
 * TComponent.
 */
#include "classlib/component/typinfo.h"

#include "platform/text_codec.h"

#include <QVariant>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace classlib {

namespace {

// Goes by the naming pattern alone: a Q followed by a capital, such as QObject. A class of the
// program named that way would have its properties left out of the lists.
bool IsQtClass(const QMetaObject* m) {
    const char* n = m->className();
    return n[0] == 'Q' && n[1] >= 'A' && n[1] <= 'Z';
}

// Accepts the sign and $ notation of the text streams: "-$10" gives -16. Empty text, trailing
// characters or a number out of range yield nullopt rather than a partial value.
std::optional<int64_t> ParseInteger(std::string_view s) {
    int base = 10;
    bool neg = false;
    if (!s.empty() && s[0] == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    if (!s.empty() && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || ptr != s.data() + s.size() || s.empty())
        return std::nullopt;
    return neg ? -v : v;
}

// Tries a plain number first, whatever the kind, and names only after that. The Kind, Enum and
// IsBoolean fields of p must already be filled in, since they decide how names are looked up.
std::optional<int64_t> ParseDefault(const PropInfo& p, std::string_view text) {
    if (auto v = ParseInteger(text))
        return v;
    if (p.IsBoolean) {
        if (SameText(text, "true"))
            return 1;
        if (SameText(text, "false"))
            return 0;
        return std::nullopt;
    }
    if (p.Kind == TTypeKind::tkEnumeration)
        return GetEnumValue(p, text);
    if (p.Kind == TTypeKind::tkSet) {
        // A set must be written in brackets; "[]" is valid and gives 0. With names worth 1 and 4,
        // "[a, b]" gives 5.
        if (text.size() < 2 || text.front() != '[' || text.back() != ']')
            return std::nullopt;
        text = text.substr(1, text.size() - 2);
        int64_t bits = 0;
        while (!text.empty()) {
            auto comma = text.find(',');
            auto item = text.substr(0, comma);
            while (!item.empty() && item.front() == ' ')
                item.remove_prefix(1);
            while (!item.empty() && item.back() == ' ')
                item.remove_suffix(1);
            if (!item.empty()) {
                auto v = GetEnumValue(p, item);
                // One unknown name voids the whole default, so a half-read set is not mistaken for
                // the declared one.
                if (!v)
                    return std::nullopt;
                bits |= *v;
            }
            if (comma == std::string_view::npos)
                break;
            text.remove_prefix(comma + 1);
        }
        return bits;
    }
    return std::nullopt;
}

PropInfo Describe(const QMetaObject* meta, const QMetaProperty& mp) {
    PropInfo p;
    p.Name = mp.name();
    p.Prop = mp;
    p.Writable = mp.isWritable();
    const QMetaType t = mp.metaType();
    // Flags must be tested before enumerations, because Qt counts a flag type as an enumeration
    // type as well.
    if (mp.isFlagType()) {
        p.Kind = TTypeKind::tkSet;
        p.Enum = mp.enumerator();
    } else if (mp.isEnumType()) {
        p.Kind = TTypeKind::tkEnumeration;
        p.Enum = mp.enumerator();
    } else {
        switch (t.id()) {
        // A bool is treated as an enumeration of two values, but no QMetaEnum stands behind it;
        // code that uses names must test IsBoolean before it touches Enum.
        case QMetaType::Bool:
            p.Kind = TTypeKind::tkEnumeration;
            p.IsBoolean = true;
            break;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::SChar:
            p.Kind = TTypeKind::tkInteger;
            break;
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
            p.Kind = TTypeKind::tkInteger;
            p.Unsigned = true;
            break;
        case QMetaType::Char:
            p.Kind = TTypeKind::tkChar;
            break;
        case QMetaType::Char16:
            p.Kind = TTypeKind::tkWChar;
            break;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            p.Kind = TTypeKind::tkInt64;
            break;
        case QMetaType::Float:
            p.Kind = TTypeKind::tkFloat;
            p.FloatType = TFloatType::ftSingle;
            break;
        case QMetaType::Double:
            p.Kind = TTypeKind::tkFloat;
            p.FloatType = TFloatType::ftDouble;
            break;
        case QMetaType::QString:
            p.Kind = TTypeKind::tkWString;
            p.IsQString = true;
            break;
        default:
            // These types have no constant id to switch on, so they are compared at run time. A
            // type that no branch matches keeps its initial Kind, and GetPropList drops the ones
            // marked tkUnknown.
            if (t == QMetaType::fromType<long double>()) {
                p.Kind = TTypeKind::tkFloat;
                p.FloatType = TFloatType::ftExtended;
            } else if (t == QMetaType::fromType<std::string>()) {
                p.Kind = TTypeKind::tkLString;
            } else if (t == QMetaType::fromType<std::u16string>()) {
                p.Kind = TTypeKind::tkWString;
            } else if (t == QMetaType::fromType<TMethod>()) {
                p.Kind = TTypeKind::tkMethod;
            } else if (t.flags() & QMetaType::PointerToQObject) {
                p.Kind = TTypeKind::tkClass;
                p.ClassType = t.metaObject();
            } else if (t.flags() & QMetaType::IsEnumeration) {
                // An enumeration without names of its own: an integer type.
                p.Kind = TTypeKind::tkInteger;
                p.RawInteger = true;
            }
            break;
        }
    }
    // Identifier tables are looked up for integers only, in the class info entry "idents:"
    // followed by the property name.
    if (p.Kind == TTypeKind::tkInteger) {
        const QByteArray key = "idents:" + QByteArray(mp.name());
        const int ci = meta->indexOfClassInfo(key.constData());
        if (ci >= 0)
            p.IdentTable = meta->classInfo(ci).value();
    }
    // Must come after the branches above, since ParseDefault reads the kind and the names found
    // there. Text that cannot be parsed leaves the property without a default.
    if (p.IsOrdinal()) {
        const QByteArray key = "default:" + QByteArray(mp.name());
        const int ci = meta->indexOfClassInfo(key.constData());
        if (ci >= 0)
            p.Default = ParseDefault(p, meta->classInfo(ci).value());
    }
    return p;
}

// Guards the map below and the building of its entries. A finished list is neither changed nor
// removed here, so callers may read it without the lock.
std::mutex cacheMutex;
std::unordered_map<const QMetaObject*, std::unique_ptr<std::vector<PropInfo>>> cache;

// Its Prop is left empty, so nothing may read or write through it; Read and Write refuse it, and
// GetOrdProp and SetOrdProp handle it first.
const PropInfo& TagInfo() {
    static const PropInfo tag = [] {
        PropInfo p;
        p.Name = "Tag";
        p.Kind = TTypeKind::tkInteger;
        p.IsTag = true;
        p.Writable = true;
        p.Default = 0;
        return p;
    }();
    return tag;
}

// Returns an invalid QVariant for a null instance, an instance without a QObject, or Tag. The
// getters test for that and return a zero or empty value.
QVariant Read(const TPersistent* instance, const PropInfo& prop) {
    const QObject* obj = instance ? instance->Object() : nullptr;
    if (!obj || prop.IsTag)
        return {};
    return prop.Prop.read(obj);
}

// Does nothing for a read-only property or a missing object, and the caller is not told.
void Write(TPersistent* instance, const PropInfo& prop, const QVariant& value) {
    QObject* obj = instance ? instance->Object() : nullptr;
    if (obj && prop.Writable && !prop.IsTag)
        prop.Prop.write(obj, value);
}

// Reads the stored bytes directly, by size, so it works for enumeration types whatever their
// declared type. Sizes 1 and 2 are widened without sign, so byte 200 stays 200; sizes 4 and 8 keep
// their sign, so FFFFFFFF hex gives -1.
int64_t RawToInt(const QVariant& v) {
    const qsizetype size = v.metaType().sizeOf();
    const void* data = v.constData();
    if (!data)
        return 0;
    switch (size) {
    case 1: {
        uint8_t x;
        std::memcpy(&x, data, 1);
        return x;
    }
    case 2: {
        uint16_t x;
        std::memcpy(&x, data, 2);
        return x;
    }
    case 4: {
        int32_t x;
        std::memcpy(&x, data, 4);
        return x;
    }
    case 8: {
        int64_t x;
        std::memcpy(&x, data, 8);
        return x;
    }
    default:
        return 0;
    }
}

// Counterpart of RawToInt: builds a value of exactly the property's type from the low bytes of the
// integer. Higher bits are dropped, so 300 in a one-byte type becomes 44.
QVariant IntToRaw(QMetaType type, int64_t value) {
    unsigned char buf[8] = {};
    const qsizetype size = type.sizeOf();
    if (size != 1 && size != 2 && size != 4 && size != 8)
        return {};
    // Narrowing through typed variables, instead of copying the first bytes of the 64-bit value,
    // gives the right bytes on either byte order.
    int8_t v1 = static_cast<int8_t>(value);
    int16_t v2 = static_cast<int16_t>(value);
    int32_t v4 = static_cast<int32_t>(value);
    const void* src = size == 1   ? static_cast<const void*>(&v1)
                      : size == 2 ? static_cast<const void*>(&v2)
                      : size == 4 ? static_cast<const void*>(&v4)
                                  : static_cast<const void*>(&value);
    std::memcpy(buf, src, static_cast<size_t>(size));
    // QVariant copies from buf, so the local buffer need not outlive the call.
    return QVariant(type, buf);
}

} // namespace

// Returns a reference that stays valid after the lock is released, because the list is held by
// pointer and its entry is not erased. The first call for a class does the work, and later ones
// only look it up.
const std::vector<PropInfo>& GetPropList(const QMetaObject* meta) {
    static const std::vector<PropInfo> none;
    if (!meta)
        return none;
    std::lock_guard lock(cacheMutex);
    auto& slot = cache[meta];
    if (!slot) {
        slot = std::make_unique<std::vector<PropInfo>>();
        // Finds the class that declares a property. Indices run from the base class down, and
        // propertyOffset is the first one a class adds itself; climbing stops at the first class
        // whose offset is not above the index. Index 0, objectName, thus leads to QObject and is
        // left out.
        auto ownClass = [meta](int index) {
            const QMetaObject* owner = meta;
            while (owner->superClass() && owner->propertyOffset() > index)
                owner = owner->superClass();
            return !IsQtClass(owner);
        };
        for (int i = 0; i < meta->propertyCount(); ++i) {
            if (!ownClass(i))
                continue;
            // A property a derived class declares again takes the base's place in the order.
            const char* name = meta->property(i).name();
            bool redeclared = false;
            // Earlier declarations in Qt classes are ignored here: they were skipped above and
            // took no place in the list, so the later one must still be added.
            for (int j = 0; j < i && !redeclared; ++j)
                redeclared = ownClass(j) && qstrcmp(meta->property(j).name(), name) == 0;
            if (redeclared)
                continue;
            // indexOfProperty searches from the most derived class up, so the entry keeps the
            // base's position but describes the newest declaration.
            const int latest = meta->indexOfProperty(name);
            PropInfo p = Describe(meta, meta->property(latest >= 0 ? latest : i));
            if (p.Kind != TTypeKind::tkUnknown)
                slot->push_back(std::move(p));
        }
    }
    return *slot;
}

// Tag comes first, and only for components. The pointers refer to static data and cached lists, so
// they may be kept; the vector itself belongs to the caller.
std::vector<const PropInfo*> GetPropInfos(const TPersistent* instance) {
    std::vector<const PropInfo*> out;
    if (!instance)
        return out;
    if (dynamic_cast<const TComponent*>(instance))
        out.push_back(&TagInfo());
    const QObject* obj = instance->Object();
    if (obj)
        for (const PropInfo& p : GetPropList(obj->metaObject()))
            out.push_back(&p);
    return out;
}

const PropInfo* GetPropInfo(const TPersistent* instance, std::string_view name) {
    if (!instance || name.empty())
        return nullptr;
    // Tested before the class's own list, so on a component the built-in Tag hides a declared
    // property of that name.
    if (SameText(name, "Tag") && dynamic_cast<const TComponent*>(instance))
        return &TagInfo();
    const QObject* obj = instance->Object();
    if (!obj)
        return nullptr;
    for (const PropInfo& p : GetPropList(obj->metaObject()))
        if (SameText(p.Name, name))
            return &p;
    return nullptr;
}

// Returns 0 for a missing instance, a kind that is not ordinal or a failed read, so a 0 alone does
// not show that the property was read.
int64_t GetOrdProp(const TPersistent* instance, const PropInfo& prop) {
    if (prop.IsTag) {
        auto* c = dynamic_cast<const TComponent*>(instance);
        return c ? c->Tag() : 0;
    }
    if (!prop.IsOrdinal())
        return 0;
    const QVariant v = Read(instance, prop);
    if (!v.isValid())
        return 0;
    if (prop.IsBoolean)
        return v.toBool() ? 1 : 0;
    // Enumerations, sets and unnamed enumeration types are read from their bytes, which does not
    // depend on a conversion to int being available.
    if (prop.Kind == TTypeKind::tkEnumeration || prop.Kind == TTypeKind::tkSet || prop.RawInteger)
        return RawToInt(v);
    // Going through uint8_t keeps characters above 127 positive: byte E9 hex gives 233, not -23.
    if (prop.Kind == TTypeKind::tkChar)
        return static_cast<uint8_t>(v.value<char>());
    if (prop.Kind == TTypeKind::tkWChar)
        return static_cast<int64_t>(v.value<char16_t>());
    return prop.Unsigned ? static_cast<int64_t>(v.toUInt()) : static_cast<int64_t>(v.toInt());
}

void SetOrdProp(TPersistent* instance, const PropInfo& prop, int64_t value) {
    if (prop.IsTag) {
        if (auto* c = dynamic_cast<TComponent*>(instance))
            c->SetTag(static_cast<int>(value));
        return;
    }
    if (!prop.IsOrdinal())
        return;
    // Fetched only after the Tag case has returned, as Tag has no meta-property to ask. IntToRaw
    // then produces the property's exact type.
    const QMetaType t = prop.Prop.metaType();
    if (prop.IsBoolean)
        Write(instance, prop, QVariant(value != 0));
    else if (prop.Kind == TTypeKind::tkEnumeration || prop.Kind == TTypeKind::tkSet)
        Write(instance, prop, IntToRaw(t, value));
    else if (prop.Kind == TTypeKind::tkChar)
        Write(instance, prop, QVariant::fromValue(static_cast<char>(value)));
    else if (prop.Kind == TTypeKind::tkWChar)
        Write(instance, prop, QVariant::fromValue(static_cast<char16_t>(value)));
    else
        Write(instance, prop, IntToRaw(t, value));
}

int64_t GetInt64Prop(const TPersistent* instance, const PropInfo& prop) {
    if (prop.Kind != TTypeKind::tkInt64)
        return 0;
    const QVariant v = Read(instance, prop);
    return v.isValid() ? v.toLongLong() : 0;
}

void SetInt64Prop(TPersistent* instance, const PropInfo& prop, int64_t value) {
    // Uses the size of the property's own type, which matters for long: it has 4 bytes on some
    // platforms and 8 on others.
    if (prop.Kind == TTypeKind::tkInt64)
        Write(instance, prop, IntToRaw(prop.Prop.metaType(), value));
}

long double GetFloatProp(const TPersistent* instance, const PropInfo& prop) {
    if (prop.Kind != TTypeKind::tkFloat)
        return 0;
    const QVariant v = Read(instance, prop);
    if (!v.isValid())
        return 0;
    switch (prop.FloatType) {
    case TFloatType::ftSingle:
        return v.value<float>();
    case TFloatType::ftDouble:
        return v.value<double>();
    case TFloatType::ftExtended:
        return v.value<long double>();
    }
    return 0;
}

// Narrows to the declared precision before writing, so what GetFloatProp returns later may differ
// from value in its last digits.
void SetFloatProp(TPersistent* instance, const PropInfo& prop, long double value) {
    if (prop.Kind != TTypeKind::tkFloat)
        return;
    switch (prop.FloatType) {
    case TFloatType::ftSingle:
        Write(instance, prop, QVariant::fromValue(static_cast<float>(value)));
        break;
    case TFloatType::ftDouble:
        Write(instance, prop, QVariant::fromValue(static_cast<double>(value)));
        break;
    case TFloatType::ftExtended:
        Write(instance, prop, QVariant::fromValue(value));
        break;
    }
}

// A wide property is read through GetWideStrProp and converted. The two functions call each other
// only for the opposite kind, so the second call answers directly and the recursion ends.
std::string GetStrProp(const TPersistent* instance, const PropInfo& prop) {
    if (prop.Kind == TTypeKind::tkLString) {
        const QVariant v = Read(instance, prop);
        return v.isValid() ? v.value<std::string>() : std::string();
    }
    if (prop.Kind == TTypeKind::tkWString)
        return platform::wideToAnsi(GetWideStrProp(instance, prop));
    return {};
}

void SetStrProp(TPersistent* instance, const PropInfo& prop, const std::string& value) {
    if (prop.Kind == TTypeKind::tkLString)
        Write(instance, prop, QVariant::fromValue(value));
    else if (prop.Kind == TTypeKind::tkWString)
        SetWideStrProp(instance, prop, platform::ansiToWide(value));
}

std::u16string GetWideStrProp(const TPersistent* instance, const PropInfo& prop) {
    if (prop.Kind == TTypeKind::tkWString) {
        const QVariant v = Read(instance, prop);
        if (!v.isValid())
            return {};
        // tkWString covers two storage types, and the variant must be unpacked as the one it
        // holds; SetWideStrProp makes the same choice when writing.
        if (prop.IsQString)
            return v.toString().toStdU16String();
        return v.value<std::u16string>();
    }
    if (prop.Kind == TTypeKind::tkLString)
        return platform::ansiToWide(GetStrProp(instance, prop));
    return {};
}

void SetWideStrProp(TPersistent* instance, const PropInfo& prop, const std::u16string& value) {
    if (prop.Kind == TTypeKind::tkWString) {
        if (prop.IsQString)
            Write(instance, prop, QVariant(QString::fromStdU16String(value)));
        else
            Write(instance, prop, QVariant::fromValue(value));
    } else if (prop.Kind == TTypeKind::tkLString) {
        SetStrProp(instance, prop, platform::wideToAnsi(value));
    }
}

QObject* GetObjectProp(const TPersistent* instance, const PropInfo& prop) {
    if (prop.Kind != TTypeKind::tkClass)
        return nullptr;
    const QVariant v = Read(instance, prop);
    return v.isValid() ? v.value<QObject*>() : nullptr;
}

// Returns false, without writing, for a wrong kind, a read-only property or an object not derived
// from the property's class. A null value skips the class test and clears the reference.
bool SetObjectProp(TPersistent* instance, const PropInfo& prop, QObject* value) {
    if (prop.Kind != TTypeKind::tkClass || !prop.Writable)
        return false;
    if (value && prop.ClassType && !value->metaObject()->inherits(prop.ClassType))
        return false;
    // QObject is the first base of every QObject class, so the pointer is the same for the
    // property's own class.
    Write(instance, prop, QVariant(prop.Prop.metaType(), &value));
    // Both ends must be components for this. AsComponent gives null for a null value, so clearing
    // the property registers nothing.
    auto* holder = dynamic_cast<TComponent*>(instance);
    TComponent* target = AsComponent(value);
    if (holder && target)
        holder->FreeNotification(target);
    return true;
}

TMethod GetMethodProp(const TPersistent* instance, const PropInfo& prop) {
    if (prop.Kind != TTypeKind::tkMethod)
        return {};
    const QVariant v = Read(instance, prop);
    return v.isValid() ? v.value<TMethod>() : TMethod{};
}

void SetMethodProp(TPersistent* instance, const PropInfo& prop, const TMethod& value) {
    if (prop.Kind == TTypeKind::tkMethod)
        Write(instance, prop, QVariant::fromValue(value));
}

// Returns an empty string when the value has no name; a combination of flags without a key of its
// own counts as such a value.
std::string GetEnumName(const PropInfo& prop, int64_t value) {
    if (prop.IsBoolean)
        return value == 0 ? "False" : value == 1 ? "True" : std::string();
    if (!prop.Enum.isValid())
        return {};
    const char* key = prop.Enum.valueToKey(static_cast<int>(value));
    return key ? std::string(key) : std::string();
}

std::optional<int64_t> GetEnumValue(const PropInfo& prop, std::string_view name) {
    if (prop.IsBoolean) {
        if (SameText(name, "True"))
            return 1;
        if (SameText(name, "False"))
            return 0;
        return std::nullopt;
    }
    if (!prop.Enum.isValid())
        return std::nullopt;
    for (int i = 0; i < prop.Enum.keyCount(); ++i)
        if (SameText(prop.Enum.key(i), name))
            return prop.Enum.value(i);
    return std::nullopt;
}

// Lists the names that stand for exactly one bit, from bit 0 upwards. With keys worth 1, 2 and 3
// only the first two appear, and if two keys share a bit the first declared one is used.
std::vector<std::pair<std::string, int64_t>> GetSetElements(const PropInfo& prop) {
    std::vector<std::pair<std::string, int64_t>> out;
    if (prop.Kind != TTypeKind::tkSet || !prop.Enum.isValid())
        return out;
    for (int bit = 0; bit < 32; ++bit) {
        const int64_t mask = int64_t(1) << bit;
        for (int i = 0; i < prop.Enum.keyCount(); ++i)
            if (static_cast<int64_t>(static_cast<uint32_t>(prop.Enum.value(i))) == mask) {
                out.emplace_back(prop.Enum.key(i), mask);
                break;
            }
    }
    return out;
}

// A null object or one that is not a TPersistent gives null, so callers need only one test on the
// result.
TPersistent* AsPersistent(QObject* object) {
    return dynamic_cast<TPersistent*>(object);
}

TComponent* AsComponent(QObject* object) {
    return dynamic_cast<TComponent*>(object);
}

} // namespace classlib
