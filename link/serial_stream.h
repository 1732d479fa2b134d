#pragma once
// An open serial port as a stream: reads and writes go to the port's blocking Read and Write;
// a port has no position, so seeking does nothing.
#include <cstdint>

namespace devlink {

class TCustomSerialPort;

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TSerialStream {
public:
    explicit TSerialStream(TCustomSerialPort* Port) : port_(Port) {}
    virtual ~TSerialStream() = default;

    virtual int Read(void* Buffer, int Count);
    virtual int Write(const void* Buffer, int Count);
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin);

private:
    TCustomSerialPort* port_;
};

} // namespace devlink
