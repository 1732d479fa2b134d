/*
 * Forwards reads and writes and returns the port's result unchanged; the port isn't owned and must
 * outlive the stream.
 */
#include "link/serial_stream.h"

#include "link/serial_port.h"

namespace devlink {

int TSerialStream::Read(void* Buffer, int Count) {
    return port_->Read(Buffer, Count);
}

int TSerialStream::Write(const void* Buffer, int Count) {
    return port_->Write(Buffer, Count);
}

int64_t TSerialStream::Seek(int64_t, TSeekOrigin) {
    return 0;
}

} // namespace devlink
