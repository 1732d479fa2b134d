#pragma once
// The class registry: streams name classes, the registry makes instances of them. Names are
// compared without regard to case.
#include "classlib/component/component.h"
#include "classlib/component/stream_value.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace classlib {

class EClassNotFound : public EStreamError {
public:
    using EStreamError::EStreamError;
};

using ComponentFactory = std::function<TComponent*(TComponent* owner)>;

struct RegisteredClass {
    std::string Name;
    const QMetaObject* Meta = nullptr;
    ComponentFactory Create;
};

// Registers a class under its stream class name. Registering the same class again does nothing;
// another class under a taken name raises EComponentError.
void RegisterClassInfo(const QMetaObject* meta, ComponentFactory create);
void UnRegisterClass(std::string_view name);
// Null when no class of that name is registered; valid until the class is unregistered.
const RegisteredClass* GetClass(std::string_view name);
// Raises EClassNotFound ("Class <name> not found").
const RegisteredClass& FindClass(std::string_view name);
// Every registered class, in the order of registration.
std::vector<RegisteredClass> RegisteredClasses();

template <class T> void RegisterClass() {
    RegisterClassInfo(&T::staticMetaObject,
                      [](TComponent* owner) -> TComponent* { return new T(owner); });
}

} // namespace classlib
