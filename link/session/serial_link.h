#pragma once
// What the device session needs of its serial port. The program opens the port before every exchange
// and closes it afterwards; everything else of the port object stays behind this seam so that the
// session can be driven by a test port as well.
#include <cstdint>
#include <functional>
#include <string>

namespace devlink {

class TSerialPort;

class SerialLink {
public:
    virtual ~SerialLink() = default;

    virtual std::string PortName() const = 0;
    virtual bool Connected() const = 0;
    // Sets the name, 115200 baud, 8 data bits, no parity, one stop bit, and opens the port.
    // Raises on failure; the port is then closed.
    virtual void OpenAt(const std::string& name) = 0;
    // Closes the port (nothing when closed).
    virtual void Close() = 0;
    // One byte ahead of any queued output.
    virtual void TransmitChar(uint8_t byte) = 0;
    // Blocks until the driver has taken the bytes.
    virtual void Write(const uint8_t* data, int count) = 0;
    // Reads `count` bytes that the port reported waiting.
    virtual std::string ReadStr(int count) = 0;

    // The port object behind the link, when there is one.
    virtual TSerialPort* Object() { return nullptr; }

    // Called on the main thread with the number of bytes waiting.
    std::function<void(int count)> OnRxChar;
    // Called on the main thread when the port's device went away while it was open (its adapter
    // pulled, the far end of a pseudo-terminal closed); the port has closed by then.
    std::function<void()> OnHangUp;
};

} // namespace devlink
