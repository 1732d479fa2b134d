/*
 * Tells which classes an object belongs to by reading the C++ run time's type records. A record is
 * recognised by comparing its vtable pointer with those of sample types, and its name is copied
 * out through guarded reads. The name tests gather the object's class names, from the Qt
 * meta-object chain first and then from the base records, and compare the wanted name with that
 * list. Most public tests check the object before gathering.
 */
#include "faultlog/core/class_tests.h"

#include "platform/process_info.h"

#include <QMetaObject>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>

namespace faultlog {
namespace {

// Sample types whose records show the vtable of each class kind: no base, one plain public base,
// and several bases. The shape of the inheritance is what counts; with one base fewer, ProbeMulti
// would yield the single-base record.
struct ProbeBase {
    virtual ~ProbeBase() = default;
};
struct ProbeSingle : ProbeBase {};
struct ProbeOther {
    virtual ~ProbeOther() = default;
};
struct ProbeMulti : ProbeBase, ProbeOther {};
enum ProbeEnum { probeValue };

// The first word of a record is its vtable pointer. It is read without a test, so the record must
// be known to be readable; collectTypes calls IsValidClass first.
const void* vtableOf(const std::type_info& t) {
    const void* vptr;
    std::memcpy(&vptr, static_cast<const void*>(&t), sizeof vptr);
    return vptr;
}

// The type records the run time makes: one vtable per kind of record.
enum class RecordKind { Other, Class, SingleBase, MultiBase };
// Other also covers records of types that are not classes, such as int; these have no bases to
// follow.
RecordKind kindOf(const void* vptr) {
    static const void* const plain = vtableOf(typeid(ProbeBase));
    static const void* const single = vtableOf(typeid(ProbeSingle));
    static const void* const multi = vtableOf(typeid(ProbeMulti));
    if (vptr == plain)
        return RecordKind::Class;
    if (vptr == single)
        return RecordKind::SingleBase;
    if (vptr == multi)
        return RecordKind::MultiBase;
    return RecordKind::Other;
}

// Types that are not classes count too, because a program can throw an int or a pointer as well as
// an object.
bool knownRecord(const void* vptr) {
    static const std::array<const void*, 9> kinds = {vtableOf(typeid(ProbeBase)),
                                                     vtableOf(typeid(ProbeSingle)),
                                                     vtableOf(typeid(ProbeMulti)),
                                                     vtableOf(typeid(int)),
                                                     vtableOf(typeid(int*)),
                                                     vtableOf(typeid(void())),
                                                     vtableOf(typeid(ProbeEnum)),
                                                     vtableOf(typeid(int[2])),
                                                     vtableOf(typeid(int ProbeBase::*))};
    return std::find(kinds.begin(), kinds.end(), vptr) != kinds.end();
}

// The type's mangled name when it is readable text of printable characters.
bool readableName(const std::type_info* type, std::string* out) {
    const char* name = nullptr;
    // The record: its vtable pointer, then its name pointer.
    const void* words[2];
    if (!platform::readMemory(type, words, sizeof words))
        return false;
    std::memcpy(&name, &words[1], sizeof name);
    char buffer[1024];
    // The name may lie close to the end of readable memory, so only the readable part is copied.
    // The closing null must be within it: 1023 characters still pass, 1024 do not.
    const size_t n = platform::readableLength(name, sizeof buffer);
    if (n == 0)
        return false;
    if (!platform::readMemory(name, buffer, n))
        return false;
    const void* nul = std::memchr(buffer, 0, n);
    if (!nul)
        return false;
    const size_t length = static_cast<const char*>(nul) - buffer;
    // Without the unsigned cast, bytes from 128 up could be negative and names with non-ASCII
    // letters would be refused.
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(buffer[i]) < 32)
            return false;
    if (out)
        out->assign(buffer, length);
    return true;
}

std::string demangle(const char* mangled) {
    // A leading '*' marks a type name that is local to its module.
    if (*mangled == '*')
        ++mangled;
    int status = 0;
    // The demangler allocates its result with malloc, hence the free as deleter. A name it cannot
    // read is returned mangled.
    std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(mangled);
}

std::string normalised(std::string_view name) {
    const auto first = name.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = name.find_last_not_of(" \t\r\n");
    std::string s(name.substr(first, last - first + 1));
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "app::TBox<std::string>" gives "TBox<std::string>": the "::" at index 3 sets the cut to 5, and
// the one inside the brackets is passed over at depth 1.
std::string withoutNamespaces(const std::string& name) {
    // The last component outside template arguments.
    int depth = 0;
    size_t cut = 0;
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '<')
            ++depth;
        else if (name[i] == '>')
            --depth;
        else if (depth == 0 && name[i] == ':' && name[i + 1] == ':')
            cut = i + 2;
    }
    return name.substr(cut);
}

// Walks depth first, a class before its bases: D with bases B and C, where B derives from A, gives
// D, B, A, C. A base reached twice is listed once. The depth limit ends the walk even if damaged
// records form a loop.
void collectTypes(const std::type_info* type, std::vector<std::string>& names, int depth) {
    if (depth > 64 || !IsValidClass(type))
        return;
    const std::string name = DemangledName(*type);
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    switch (kindOf(vtableOf(*type))) {
    case RecordKind::SingleBase:
        collectTypes(static_cast<const abi::__si_class_type_info*>(type)->__base_type, names,
                     depth + 1);
        break;
    case RecordKind::MultiBase: {
        const auto* vmi = static_cast<const abi::__vmi_class_type_info*>(type);
        unsigned count = 0;
        // A count above 256 is taken for damage. The whole base array must be readable before the
        // loop, and each base record is then tested by the recursive call. Names found so far stay
        // in the list.
        if (!platform::readMemory(&vmi->__base_count, &count, sizeof count) || count > 256)
            return;
        if (!platform::isReadable(vmi->__base_info, count * sizeof(abi::__base_class_type_info)))
            return;
        for (unsigned i = 0; i < count; ++i)
            collectTypes(vmi->__base_info[i].__base_type, names, depth + 1);
        break;
    }
    default:
        break;
    }
}

// Namespaces are dropped from the object's classes but not from the wanted name: "eabort" matches
// "app::EAbort", while "lib::EAbort" does not. A blank name matches nothing.
bool matches(const std::vector<std::string>& classes, std::string_view className) {
    const std::string wanted = normalised(className);
    if (wanted.empty())
        return false;
    for (const auto& c : classes)
        if (normalised(c) == wanted || normalised(withoutNamespaces(c)) == wanted)
            return true;
    return false;
}

// The type records add classes derived from a QObject without Q_OBJECT, which have no meta-object
// of their own. Asking for the meta-object is a virtual call, so the object must be alive.
std::vector<std::string> namesOf(const TObjectRef& object) {
    std::vector<std::string> names;
    if (object.QtObject) {
        for (const QMetaObject* m = object.QtObject->metaObject(); m; m = m->superClass()) {
            std::string n = m->className();
            if (std::find(names.begin(), names.end(), n) == names.end())
                names.push_back(std::move(n));
        }
    }
    collectTypes(object.Type, names, 0);
    return names;
}

} // namespace

bool IsValidClass(const std::type_info* type) {
    if (!type)
        return false;
    const void* vptr;
    // The name pointer is looked at only once the vtable has shown that this is a type record.
    if (!platform::readMemory(type, &vptr, sizeof vptr) || !knownRecord(vptr))
        return false;
    return readableName(type, nullptr);
}

bool IsValidObject(const TObjectRef& object) {
    return object.Object && platform::isReadable(object.Object, 1) && IsValidClass(object.Type);
}

std::string DemangledName(const std::type_info& type) {
    return demangle(type.name());
}

std::string ClassNameOf(const TObjectRef& object) {
    if (!IsValidObject(object))
        return {};
    // For a class without its own Q_OBJECT, this is the name of its nearest ancestor that has one.
    if (object.QtObject)
        return object.QtObject->metaObject()->className();
    return DemangledName(*object.Type);
}

std::vector<std::string> ClassAndAncestorNames(const TObjectRef& object) {
    if (!IsValidObject(object))
        return {};
    return namesOf(object);
}

bool IsAParentStr(const TObjectRef& object, std::string_view className) {
    return IsValidObject(object) && matches(namesOf(object), className);
}

// Skips the test of the object's address; the type records are still tested one by one during the
// walk.
bool IsAParentStrUnsafe(const TObjectRef& object, std::string_view className) {
    return object.Type && matches(namesOf(object), className);
}

// Compares names, not type identity, so a type outside any namespace also matches its namesake
// inside one.
bool IsAParent(const TObjectRef& object, const std::type_info& type) {
    return IsAParentStr(object, DemangledName(type));
}

bool IsAParents(const TObjectRef& object, const std::vector<std::string>& classNames) {
    if (!IsValidObject(object))
        return false;
    // Gathered once for the whole list of wanted names. An empty list gives false.
    const auto names = namesOf(object);
    return std::any_of(classNames.begin(), classNames.end(),
                       [&](const std::string& c) { return matches(names, c); });
}

bool IsManageableObject(const TObjectRef& object) {
    return IsValidObject(object) && !matches(namesOf(object), "EAbort");
}

// True for an invalid object as well, since IsAParentStr is false for it; a caller that cares
// tests validity first.
bool IsLanguageException(const TObjectRef& object) {
    return !IsAParentStr(object, "EExternal");
}

} // namespace faultlog
