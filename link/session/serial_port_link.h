#pragma once
// The main window's port: the serial port object as the form definition sets it up.
#include "link/session/serial_link.h"
#include "link/serial_port.h"

namespace devlink {

class SerialPortLink : public SerialLink {
public:
    SerialPortLink();
    ~SerialPortLink() override;

    std::string PortName() const override { return SerialPort1.Port(); }
    bool Connected() const override { return SerialPort1.Connected(); }
    void OpenAt(const std::string& name) override;
    void Close() override { SerialPort1.Close(); }
    void TransmitChar(uint8_t byte) override { SerialPort1.TransmitChar(static_cast<char>(byte)); }
    void Write(const uint8_t* data, int count) override { SerialPort1.Write(data, count); }
    std::string ReadStr(int count) override;
    TSerialPort* Object() override { return &SerialPort1; }

    devlink::TSerialPort SerialPort1;
};

} // namespace devlink
