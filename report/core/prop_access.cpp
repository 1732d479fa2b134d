/*
 * Finds a published property by name in the class library's type information, then reads or writes
 * it through the library call for its kind. Nothing is kept between calls: each access does its
 * own lookup, and the functions share no state. A failed lookup ends the access there, so the
 * typed library calls are reached only with a property that was found.
 */
#include "report/core/prop_access.h"

#include "classlib/component/typinfo.h"

namespace report {

using namespace classlib;

bool PropertyExists(const TPersistent* component, std::string_view name) {
    return GetPropInfo(component, name) != nullptr;
}

QObject* GetPointerProperty(const TPersistent* component, std::string_view name) {
    const PropInfo* p = GetPropInfo(component, name);
    return p ? GetObjectProp(component, *p) : nullptr;
}

void SetPointerProperty(TPersistent* component, std::string_view name, QObject* value) {
    if (const PropInfo* p = GetPropInfo(component, name))
        SetObjectProp(component, *p, value);
}

bool GetBooleanProperty(const TPersistent* component, std::string_view name) {
    const PropInfo* p = GetPropInfo(component, name);
    // The kind is tested before the read, so a string or float property gives false without
    // GetOrdProp being called on it.
    return p && p->IsOrdinal() && GetOrdProp(component, *p) == 1;
}

void SetBooleanProperty(TPersistent* component, std::string_view name, bool value) {
    if (const PropInfo* p = GetPropInfo(component, name))
        SetOrdProp(component, *p, value ? 1 : 0);
}

int GetIntegerProperty(const TPersistent* component, std::string_view name) {
    const PropInfo* p = GetPropInfo(component, name);
    if (!p)
        return 0;
    // 64-bit properties have a library call of their own, so the kind picks the reader. The result
    // is narrowed to int, so only values within the range of int come back unchanged.
    if (p->Kind == TTypeKind::tkInt64)
        return static_cast<int>(GetInt64Prop(component, *p));
    return static_cast<int>(GetOrdProp(component, *p));
}

void SetIntegerProperty(TPersistent* component, std::string_view name, int value) {
    const PropInfo* p = GetPropInfo(component, name);
    if (!p)
        return;
    // Mirrors the choice in GetIntegerProperty; an int widens to 64 bits without loss.
    if (p->Kind == TTypeKind::tkInt64)
        SetInt64Prop(component, *p, value);
    else
        SetOrdProp(component, *p, value);
}

long double GetFloatProperty(const TPersistent* component, std::string_view name) {
    const PropInfo* p = GetPropInfo(component, name);
    return p ? GetFloatProp(component, *p) : 0;
}

void SetFloatProperty(TPersistent* component, std::string_view name, long double value) {
    if (const PropInfo* p = GetPropInfo(component, name))
        SetFloatProp(component, *p, value);
}

std::string GetStringProperty(const TPersistent* component, std::string_view name) {
    const PropInfo* p = GetPropInfo(component, name);
    return p ? GetStrProp(component, *p) : std::string();
}

void SetStringProperty(TPersistent* component, std::string_view name, const std::string& value) {
    if (const PropInfo* p = GetPropInfo(component, name))
        SetStrProp(component, *p, value);
}

void SetMethodProperty(TPersistent* component, std::string_view name, std::string_view code,
                       QObject* data) {
    // The method name is copied into a string of its own, so the caller's buffer need not outlive
    // this call.
    if (const PropInfo* p = GetPropInfo(component, name))
        SetMethodProp(component, *p, TMethod{data, std::string(code)});
}

QObject* GetFontProperty(const TPersistent* component) {
    return GetPointerProperty(component, "Font");
}

} // namespace report
