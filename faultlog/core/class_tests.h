#pragma once
// Objects and their classes as the library tests them: an object is an address with the type the
// compiler gave it (a thrown exception's type, or a QObject's meta-object). Class names are the
// demangled type names; a name matches a class when it equals the full name or the name without
// its namespaces, trimmed and without regard to case. Every test first checks that the memory it
// reads is there, so a wild pointer gives "no" instead of a fault.
#include <QObject>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace faultlog {

struct TObjectRef {
    const void* Object = nullptr;
    const std::type_info* Type = nullptr;
    // Set when the object is a QObject: its meta-object names its classes as well.
    const QObject* QtObject = nullptr;

    template <class T> static TObjectRef Of(const T& object) {
        TObjectRef ref;
        if constexpr (std::is_polymorphic_v<T>)
            ref.Object = dynamic_cast<const void*>(&object);
        else
            ref.Object = &object;
        ref.Type = &typeid(object);
        if constexpr (std::is_base_of_v<QObject, T>)
            ref.QtObject = &object;
        return ref;
    }
};

// The type record is one the run time made, and its name is readable text.
bool IsValidClass(const std::type_info* type);
// Readable, with a valid class.
bool IsValidObject(const TObjectRef& object);

// The demangled name of the object's class; empty for an invalid object.
std::string ClassNameOf(const TObjectRef& object);
std::string DemangledName(const std::type_info& type);
// The class and all its ancestors, nearest first (without duplicates).
std::vector<std::string> ClassAndAncestorNames(const TObjectRef& object);

// The object's class or one of its ancestors bears `className`.
bool IsAParentStr(const TObjectRef& object, std::string_view className);
bool IsAParent(const TObjectRef& object, const std::type_info& type);
bool IsAParents(const TObjectRef& object, const std::vector<std::string>& classNames);
// The same without the validity tests, for objects known to be alive.
bool IsAParentStrUnsafe(const TObjectRef& object, std::string_view className);

// A valid object that is not the silent EAbort.
bool IsManageableObject(const TObjectRef& object);
// Not an operating-system exception wrapped in an object (a descendant of EExternal).
bool IsLanguageException(const TObjectRef& object);

} // namespace faultlog
