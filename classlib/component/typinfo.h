#pragma once
// Published properties of a class: the Q_PROPERTYs declared by our own classes (Qt's own classes
// publish nothing), plus TComponent's Tag. Kinds follow the class library's type information so
// that ordinal, float, string, class and method accessors apply as there.
//
// Declaring a stream default:   Q_CLASSINFO("default:Zoom", "100")   (integer, enum or [set])
// Integer values written as identifiers: Q_CLASSINFO("idents:Color", "TColor") (filer.h).
// Properties without a default are always written when ordinal; floats when not 0, strings when
// not empty, references when set, events when assigned.
#include "classlib/component/component.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace classlib {

enum class TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration, // Boolean included
    tkFloat,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString, // ANSI string (std::string)
    tkWString, // wide string (std::u16string or QString)
    tkInt64,
};

enum class TFloatType { ftSingle, ftDouble, ftExtended };

struct PropInfo {
    std::string Name;
    TTypeKind Kind = TTypeKind::tkUnknown;
    QMetaProperty Prop;     // invalid for Tag
    bool IsTag = false;     // TComponent's Tag
    bool IsBoolean = false; // tkEnumeration of bool
    bool Writable = false;
    bool Unsigned = false; // tkInteger of an unsigned type
    TFloatType FloatType = TFloatType::ftExtended;
    bool IsQString = false;                 // tkWString held as QString
    QMetaEnum Enum;                         // tkEnumeration (not Boolean) and tkSet
    const QMetaObject* ClassType = nullptr; // tkClass: the class of the referenced object
    std::optional<int64_t> Default;         // ordinal stream default
    bool RawInteger = false;                // tkInteger held in an enumeration type
    std::string IdentTable; // tkInteger: table of identifiers for its values (filer.h)

    bool IsOrdinal() const {
        return Kind == TTypeKind::tkInteger || Kind == TTypeKind::tkChar ||
               Kind == TTypeKind::tkEnumeration || Kind == TTypeKind::tkSet ||
               Kind == TTypeKind::tkWChar;
    }
    bool IsString() const { return Kind == TTypeKind::tkLString || Kind == TTypeKind::tkWString; }
};

// Published properties of a class in declaration order, base classes first (without Tag). A
// property a derived class declares again keeps the base's place and takes the derived access.
const std::vector<PropInfo>& GetPropList(const QMetaObject* meta);
// Published properties of an object, Tag first for a component.
std::vector<const PropInfo*> GetPropInfos(const TPersistent* instance);
// Property by name, compared without regard to case; null when the class publishes none such.
const PropInfo* GetPropInfo(const TPersistent* instance, std::string_view name);

// Accessors. Each answers 0 / empty / null when the property is not of its kind, and each setter
// then leaves the property alone.
int64_t GetOrdProp(const TPersistent* instance, const PropInfo& prop);
void SetOrdProp(TPersistent* instance, const PropInfo& prop, int64_t value);
int64_t GetInt64Prop(const TPersistent* instance, const PropInfo& prop);
void SetInt64Prop(TPersistent* instance, const PropInfo& prop, int64_t value);
long double GetFloatProp(const TPersistent* instance, const PropInfo& prop);
void SetFloatProp(TPersistent* instance, const PropInfo& prop, long double value);
std::string GetStrProp(const TPersistent* instance, const PropInfo& prop); // ANSI
void SetStrProp(TPersistent* instance, const PropInfo& prop, const std::string& value);
std::u16string GetWideStrProp(const TPersistent* instance, const PropInfo& prop);
void SetWideStrProp(TPersistent* instance, const PropInfo& prop, const std::u16string& value);
QObject* GetObjectProp(const TPersistent* instance, const PropInfo& prop);
// False when the object is not of the property's class (nothing is set then).
bool SetObjectProp(TPersistent* instance, const PropInfo& prop, QObject* value);
TMethod GetMethodProp(const TPersistent* instance, const PropInfo& prop);
void SetMethodProp(TPersistent* instance, const PropInfo& prop, const TMethod& value);

// Enumeration and set names.
std::string GetEnumName(const PropInfo& prop, int64_t value);
std::optional<int64_t> GetEnumValue(const PropInfo& prop, std::string_view name);
// The single-bit members of a set type, in bit order.
std::vector<std::pair<std::string, int64_t>> GetSetElements(const PropInfo& prop);

// The persistent or component a class-kind property holds, when it is one.
TPersistent* AsPersistent(QObject* object);
TComponent* AsComponent(QObject* object);

} // namespace classlib
