#pragma once
// Streamed events of the report and its bands: an event names an invokable method of the form
// that handles it, taking the sender and, for a var parameter, a pointer to the value.
//   Q_INVOKABLE void TitleBandBeforePrint(QObject* Sender, bool* PrintBand);
#include "classlib/component/component.h"

namespace report {

void InvokeBkEvent(const classlib::TMethod& event, QObject* sender);
// A var Boolean: the handler may change *value.
void InvokeBkEvent(const classlib::TMethod& event, QObject* sender, bool* value);
void InvokeBkEvent(const classlib::TMethod& event, QObject* sender, bool value);
// A var Boolean and a pointer (the printer settings events: Handled and the device mode).
void InvokeBkEvent(const classlib::TMethod& event, QObject* sender, bool* value, void* data);

} // namespace report
