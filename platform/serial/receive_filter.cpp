/*
 * Runs received bytes through a three-state decoder and appends the resulting data to the caller's
 * queue, counting errors and event characters per call. The state outlives feed, so an error whose
 * mark is split counts in the call that brings its last byte. With parityMarks off the decoder is
 * bypassed and its state left alone.
 */
#include "platform/serial/receive_filter.h"

namespace platform::serial {

void ReceiveFilter::put(uint8_t c, std::deque<uint8_t>& out, Result& r) const {
    if (c == 0 && options_.discardNull)
        return;
    if (c == options_.eventChar)
        ++r.eventChars;
    out.push_back(c);
}

ReceiveFilter::Result ReceiveFilter::feed(const uint8_t* data, size_t count,
                                          std::deque<uint8_t>& out) {
    Result r;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = data[i];
        if (!options_.parityMarks) {
            put(c, out, r);
            continue;
        }
        switch (state_) {
        case State::Plain:
            if (c == 0xFF)
                state_ = State::Mark;
            else
                put(c, out, r);
            break;
        case State::Mark:
            if (c == 0xFF) { // a real 0xFF, doubled by the terminal
                put(0xFF, out, r);
                state_ = State::Plain;
            } else if (c == 0x00) {
                state_ = State::MarkZero;
            } else { // no mark after all: both bytes are data
                put(0xFF, out, r);
                put(c, out, r);
                state_ = State::Plain;
            }
            break;
        case State::MarkZero:
            ++r.errors;
            // With replaceErrors and an errorChar of '?', the bytes 0xFF 0x00 0x41 put one '?' and
            // count one error. The byte still passes through put, so zero dropping and event
            // counting apply to it.
            put(options_.replaceErrors ? options_.errorChar : c, out, r);
            state_ = State::Plain;
            break;
        }
    }
    return r;
}

} // namespace platform::serial
