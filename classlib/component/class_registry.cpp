/*
 * Maps stream class names to the meta object and factory that make instances. RegisterClassInfo
 * fills one process-wide list, TReader looks names up in it through GetClass, and registryMutex
 * guards the list while it is searched or changed.
 */
#include "classlib/component/class_registry.h"

#include <memory>
#include <mutex>
#include <vector>

namespace classlib {

namespace {

std::mutex registryMutex;

// Entries are held by unique_ptr so that a RegisteredClass keeps its address when the vector
// grows; GetClass hands out such addresses and they are used after its lock is gone.
std::vector<std::unique_ptr<RegisteredClass>>& Classes() {
    static std::vector<std::unique_ptr<RegisteredClass>> classes;
    return classes;
}

// The caller holds registryMutex. It is not recursive, so locking here again would not work.
RegisteredClass* Lookup(std::string_view name) {
    for (const auto& c : Classes())
        if (SameText(c->Name, name))
            return c.get();
    return nullptr;
}

} // namespace

void RegisterClassInfo(const QMetaObject* meta, ComponentFactory create) {
    if (!meta || !create)
        return;
    const std::string name = StreamClassName(meta);
    std::lock_guard lock(registryMutex);
    if (RegisteredClass* existing = Lookup(name)) {
        if (existing->Meta == meta)
            return;
        throw EComponentError("A class named " + name + " already exists");
    }
    Classes().push_back(std::make_unique<RegisteredClass>(RegisteredClass{name, meta, create}));
}

void UnRegisterClass(std::string_view name) {
    std::lock_guard lock(registryMutex);
    auto& classes = Classes();
    std::erase_if(classes, [&](const auto& c) { return SameText(c->Name, name); });
}

const RegisteredClass* GetClass(std::string_view name) {
    std::lock_guard lock(registryMutex);
    return Lookup(name);
}

std::vector<RegisteredClass> RegisteredClasses() {
    std::lock_guard lock(registryMutex);
    std::vector<RegisteredClass> out;
    for (const auto& c : Classes())
        out.push_back(*c);
    return out;
}

const RegisteredClass& FindClass(std::string_view name) {
    const RegisteredClass* c = GetClass(name);
    if (!c)
        throw EClassNotFound("Class " + std::string(name) + " not found");
    return *c;
}

} // namespace classlib
