#pragma once
// A combo box and a radio group bound to one setting of a serial port: they list the setting's
// values, select the port's current one, keep what the user picks and write it to the port at
// once (AutoApply) or when the owner calls ApplySettings.
#include "link/serial_port.h"
#include "serialui/list_controls.h"

#include <functional>
#include <string>
#include <vector>

namespace serialui {

enum TSerialProperty {
    cpNone,
    cpPort,
    cpBaudRate,
    cpDataBits,
    cpStopBits,
    cpParity,
    cpFlowControl
};

// Where the port names come from: the system's serial ports, sorted. Tests point it at a fake
// tree; an empty function restores the system's list. Returns the previous source.
using SerialPortLister = std::function<std::vector<std::string>()>;
SerialPortLister setSerialPortLister(SerialPortLister lister);
// Replaces the list's contents with the port names.
void EnumSerialPorts(TItemList& Strings);

// The work both controls share.
class TSerialSelect {
public:
    explicit TSerialSelect(TItemList& Items) : items_(Items) {}

    devlink::TCustomSerialPort* SerialPort() const { return port_; }
    void SetSerialPort(devlink::TCustomSerialPort* Port) { port_ = Port; }
    TSerialProperty SerialProperty() const { return property_; }
    // Stores the property and fills the item list with its values.
    void SetSerialProperty(TSerialProperty Value);
    bool AutoApply() const { return autoApply_; }
    void SetAutoApply(bool Value) { autoApply_ = Value; }

    // The user chose Text: it becomes the pending value (then applied with AutoApply).
    void Change(const std::string& Text);
    // Writes the pending value to the port. An empty port name is never written: it would close
    // a connected port.
    void ApplySettings();
    // The index of the port's current value in the list (-1: none), which also becomes the
    // pending value.
    void UpdateSettings(int& ItemIndex);

private:
    TItemList& items_;
    devlink::TCustomSerialPort* port_ = nullptr;
    TSerialProperty property_ = cpNone;
    bool autoApply_ = false;
    std::string portName_;
    devlink::TBaudRate baudRate_ = devlink::brCustom;
    devlink::TDataBits dataBits_ = devlink::dbFive;
    devlink::TStopBits stopBits_ = devlink::sbOneStopBit;
    devlink::TParityBits parity_ = devlink::prNone;
    devlink::TFlowControl flowControl_ = devlink::fcHardware;
};

class TSerialComboBox : public TCustomComboBox {
    Q_OBJECT
public:
    explicit TSerialComboBox(classlib::TComponent* Owner = nullptr, QWidget* parent = nullptr);
    ~TSerialComboBox() override;

    devlink::TCustomSerialPort* SerialPort() const { return select_.SerialPort(); }
    void SetSerialPort(devlink::TCustomSerialPort* Value);
    TSerialProperty SerialProperty() const { return select_.SerialProperty(); }
    void SetSerialProperty(TSerialProperty Value);
    bool AutoApply() const { return select_.AutoApply(); }
    void SetAutoApply(bool Value) { select_.SetAutoApply(Value); }

    // Writes nothing while the box shows no value (the port's name is not listed, say).
    void ApplySettings();
    void UpdateSettings();
    const TSerialSelect& Select() const { return select_; }

protected:
    void Change() override;

private:
    void portRemoved(devlink::TCustomSerialPort* port);

    TSerialSelect select_;
};

class TSerialRadioGroup : public TCustomRadioGroup {
    Q_OBJECT
public:
    explicit TSerialRadioGroup(classlib::TComponent* Owner = nullptr, QWidget* parent = nullptr);
    ~TSerialRadioGroup() override;

    devlink::TCustomSerialPort* SerialPort() const { return select_.SerialPort(); }
    void SetSerialPort(devlink::TCustomSerialPort* Value);
    TSerialProperty SerialProperty() const { return select_.SerialProperty(); }
    void SetSerialProperty(TSerialProperty Value);
    bool AutoApply() const { return select_.AutoApply(); }
    void SetAutoApply(bool Value) { select_.SetAutoApply(Value); }

    // Writes nothing while no button is checked.
    void ApplySettings();
    void UpdateSettings();
    const TSerialSelect& Select() const { return select_; }

protected:
    void Click() override;

private:
    void portRemoved(devlink::TCustomSerialPort* port);

    TSerialSelect select_;
    int lastIndex_ = -1;
};

} // namespace serialui
