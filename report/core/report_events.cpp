/*
 * Calls a handler by name on the object the event holds, doing nothing for an unassigned event.
 * The connection is direct, so the handler has finished when the call returns. The result of
 * invokeMethod is dropped: a name or signature that doesn't match runs nothing.
 */
#include "report/core/report_events.h"

#include <QMetaObject>

namespace report {

void InvokeBkEvent(const classlib::TMethod& event, QObject* sender) {
    if (event.Assigned())
        QMetaObject::invokeMethod(event.Data, event.Code.c_str(), Qt::DirectConnection,
                                  Q_ARG(QObject*, sender));
}

// The caller may pass the address of a local and read it right after; without a handler it keeps
// its initial value.
void InvokeBkEvent(const classlib::TMethod& event, QObject* sender, bool* value) {
    if (event.Assigned())
        QMetaObject::invokeMethod(event.Data, event.Code.c_str(), Qt::DirectConnection,
                                  Q_ARG(QObject*, sender), Q_ARG(bool*, value));
}

void InvokeBkEvent(const classlib::TMethod& event, QObject* sender, bool value) {
    if (event.Assigned())
        QMetaObject::invokeMethod(event.Data, event.Code.c_str(), Qt::DirectConnection,
                                  Q_ARG(QObject*, sender), Q_ARG(bool, value));
}

void InvokeBkEvent(const classlib::TMethod& event, QObject* sender, bool* value, void* data) {
    if (event.Assigned())
        QMetaObject::invokeMethod(event.Data, event.Code.c_str(), Qt::DirectConnection,
                                  Q_ARG(QObject*, sender), Q_ARG(bool*, value), Q_ARG(void*, data));
}

} // namespace report
