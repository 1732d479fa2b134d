#pragma once
// The writers' unit: the stream registration of the filter components, so that report forms
// that carry them read them back.
namespace report {

void RegisterBkOutputClasses();

} // namespace report
