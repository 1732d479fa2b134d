#pragma once
// Reading and writing a component's published property by its name, without regard to case.
// When the class publishes no property of that name, setters do nothing and getters answer the
// neutral value. A property of another kind than the accessor's is treated the same way.
#include "classlib/component/component.h"

#include <string>
#include <string_view>

namespace report {

using classlib::TPersistent;

bool PropertyExists(const TPersistent* component, std::string_view name);

// Object references (a font, a data set...).
QObject* GetPointerProperty(const TPersistent* component, std::string_view name);
void SetPointerProperty(TPersistent* component, std::string_view name, QObject* value);

// True only when the ordinal value is exactly 1.
bool GetBooleanProperty(const TPersistent* component, std::string_view name);
void SetBooleanProperty(TPersistent* component, std::string_view name, bool value);

// The ordinal value (integers, enumerations, sets, characters).
int GetIntegerProperty(const TPersistent* component, std::string_view name);
void SetIntegerProperty(TPersistent* component, std::string_view name, int value);

long double GetFloatProperty(const TPersistent* component, std::string_view name);
void SetFloatProperty(TPersistent* component, std::string_view name, long double value);

std::string GetStringProperty(const TPersistent* component, std::string_view name);
void SetStringProperty(TPersistent* component, std::string_view name, const std::string& value);

// An event: `code` names an invokable method of `data`.
void SetMethodProperty(TPersistent* component, std::string_view name, std::string_view code,
                       QObject* data);

// GetPointerProperty (component, "Font").
QObject* GetFontProperty(const TPersistent* component);

} // namespace report
