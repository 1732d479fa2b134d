#pragma once
// The device editors share no base class: the program picks the operation by the class name of
// the active MDI child. Each editor class registers the operations it has under its class name
// (editors::RegisterAll); RegisterDeviceEditor<T>() binds whatever of the common set T offers.
// An editor is created with the program's host.
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace editors {

class DeviceEditorHost;

inline const QString kClassHX2 = QStringLiteral("THX13_cfg");
inline const QString kClassHX3 = QStringLiteral("THX3_cfg");
inline const QString kClassJQ8 = QStringLiteral("TJQ8_cfg");

struct DeviceEditorOps {
    std::function<QWidget*(DeviceEditorHost&)> Create;
    std::function<void(QWidget*)> InitEditor;
    // True when the file was read and shown, or written.
    std::function<bool(QWidget*, const QString&)> ReadConfigFile;
    std::function<bool(QWidget*, const QString&)> WriteConfigFile;
    std::function<void(QWidget*)> WriteDevice;
    std::function<void(QWidget*)> StartFirmwareUpdate;
    std::function<void(QWidget*)> FirmwareTick;
    std::function<void(QWidget*)> SendConfigBlocks;
    std::function<void(QWidget*)> PrintReport;
    // Stores what the window's open editors hold before an action reads its data; false when a
    // field refused a text (said, naming the field): the action then does nothing.
    std::function<bool(QWidget*)> CommitEdits;
    std::function<void(QWidget*)> StartResponseTimer; // the editor's Timer1
    std::function<bool(QWidget*, uint8_t)> OnDeviceByte;
};

// Replaces any earlier registration of the class name.
void RegisterDeviceEditorOps(const QString& className, DeviceEditorOps ops);
void UnregisterDeviceEditor(const QString& className);
const DeviceEditorOps* FindDeviceEditor(const QString& className);

// The class name the dispatch compares: the one the widget declares for the language files, else
// its C++ class without any namespace.
QString DeviceClassName(const QWidget* w);

// The outcome of an editor operation: what it answers, or true for one that answers nothing.
template <class F> bool OperationDone(F&& call) {
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return true;
    } else {
        return bool(call());
    }
}

template <class E> void RegisterDeviceEditor(const QString& className) {
    DeviceEditorOps ops;
    ops.Create = [](DeviceEditorHost& host) { return static_cast<QWidget*>(new E(host)); };
    auto self = [](QWidget* w) { return static_cast<E*>(w); };
    if constexpr (requires(E & e) { e.InitEditor(); })
        ops.InitEditor = [=](QWidget* w) { self(w)->InitEditor(); };
    if constexpr (requires(E & e, const QString& s) { e.ReadConfigFile(s); })
        ops.ReadConfigFile = [=](QWidget* w, const QString& f) {
            return OperationDone([&] { return self(w)->ReadConfigFile(f); });
        };
    if constexpr (requires(E & e, const QString& s) { e.WriteConfigFile(s); })
        ops.WriteConfigFile = [=](QWidget* w, const QString& f) {
            return OperationDone([&] { return self(w)->WriteConfigFile(f); });
        };
    if constexpr (requires(E & e) { e.WriteDevice(); })
        ops.WriteDevice = [=](QWidget* w) { self(w)->WriteDevice(); };
    if constexpr (requires(E & e) { e.StartFirmwareUpdate(); })
        ops.StartFirmwareUpdate = [=](QWidget* w) { self(w)->StartFirmwareUpdate(); };
    if constexpr (requires(E & e) { e.FirmwareTick(); })
        ops.FirmwareTick = [=](QWidget* w) { self(w)->FirmwareTick(); };
    if constexpr (requires(E & e) { e.SendConfigBlocks(); })
        ops.SendConfigBlocks = [=](QWidget* w) { self(w)->SendConfigBlocks(); };
    if constexpr (requires(E & e) { e.PrintReport(); })
        ops.PrintReport = [=](QWidget* w) { self(w)->PrintReport(); };
    if constexpr (requires(E & e) { e.CommitEdits(); })
        ops.CommitEdits = [=](QWidget* w) { return bool(self(w)->CommitEdits()); };
    if constexpr (requires(E & e) { e.Timer1->start(); })
        ops.StartResponseTimer = [=](QWidget* w) { self(w)->Timer1->start(); };
    if constexpr (requires(E & e, uint8_t b) { e.OnDeviceByte(b); })
        ops.OnDeviceByte = [=](QWidget* w, uint8_t b) { return bool(self(w)->OnDeviceByte(b)); };
    RegisterDeviceEditorOps(className, std::move(ops));
}

} // namespace editors
