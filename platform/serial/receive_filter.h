#pragma once
// What a Windows port driver does to received bytes before the program sees them, done here in
// user space on the way from the terminal into the port's input queue: the terminal's marks of
// bytes received with a parity error decoded (PARMRK: "\377\0" and the byte; a real 0xFF comes
// doubled), zero bytes dropped, and the event character noticed.
#include <cstddef>
#include <cstdint>
#include <deque>

namespace platform::serial {

struct ReceiveOptions {
    bool parityMarks = false;   // the terminal marks errors (parity checking is on)
    bool replaceErrors = false; // a byte with an error becomes errorChar
    uint8_t errorChar = 0;
    bool discardNull = false;
    uint8_t eventChar = 0;

    bool operator==(const ReceiveOptions&) const = default;
};

class ReceiveFilter {
public:
    struct Result {
        size_t errors = 0;     // bytes received with a parity (or framing) error
        size_t eventChars = 0; // event characters that went into the queue
    };

    void setOptions(const ReceiveOptions& options) { options_ = options; }
    const ReceiveOptions& options() const { return options_; }
    // Forgets a mark cut off at the end of the last block.
    void reset() { state_ = State::Plain; }

    // Decodes `count` bytes onto the end of `out`. A mark split across blocks is completed by
    // the next block.
    Result feed(const uint8_t* data, size_t count, std::deque<uint8_t>& out);

private:
    enum class State { Plain, Mark, MarkZero };
    void put(uint8_t c, std::deque<uint8_t>& out, Result& r) const;

    ReceiveOptions options_;
    State state_ = State::Plain;
};

} // namespace platform::serial
