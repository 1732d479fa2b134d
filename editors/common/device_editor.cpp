/*
 * Keeps one table from class name to editor operations, filled by registration and searched by the
 * name DeviceClassName gives for a window.
 */
#include "editors/common/device_editor.h"

#include "classlib/metadata/control_metadata.h"

#include <QHash>
#include <QMetaObject>

namespace editors {
namespace {
QHash<QString, DeviceEditorOps>& table() {
    // Built on first use, so a registration made during static initialization finds it ready.
    static QHash<QString, DeviceEditorOps> t;
    return t;
}
} // namespace

void RegisterDeviceEditorOps(const QString& className, DeviceEditorOps ops) {
    table().insert(className, std::move(ops));
}

void UnregisterDeviceEditor(const QString& className) {
    table().remove(className);
}

const DeviceEditorOps* FindDeviceEditor(const QString& className) {
    auto it = table().constFind(className);
    // Points into the table: a later registration or removal can invalidate it.
    return it == table().constEnd() ? nullptr : &it.value();
}

QString DeviceClassName(const QWidget* w) {
    if (!w)
        return {};
    QString declared = classlib::className(w);
    if (!declared.isEmpty())
        return declared;
    QString name = QString::fromLatin1(w->metaObject()->className());
    int colon = name.lastIndexOf(QLatin1String("::"));
    // For "a::b::C" the last "::" is at 4, so mid(6) gives "C".
    return colon < 0 ? name : name.mid(colon + 2);
}

} // namespace editors
