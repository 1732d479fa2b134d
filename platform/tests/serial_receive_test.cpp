// The receive stage of a serial device: the filter that decodes the terminal's parity marks, drops
// zero bytes and notices the event character, and the bounded input queue that reads, the queue
// count and the receive events see, on a pseudo-terminal.
#include "platform/serial/receive_filter.h"
#include "platform/serial/serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace serial_receive_test {

namespace ps = platform::serial;

namespace {

// Feeds one block and returns the bytes that came out of it. The counts are added to `*r`, because
// a case may span several blocks; a null `r` drops them. A mark left unfinished at the end of a
// block is kept in `f`, not here.
std::string decoded(ps::ReceiveFilter& f, const std::string& in, ps::ReceiveFilter::Result* r) {
    std::deque<uint8_t> out;
    const auto result = f.feed(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out);
    if (r) {
        r->errors += result.errors;
        r->eventChars += result.eventChars;
    }
    return std::string(out.begin(), out.end());
}

} // namespace

TEST(ReceiveFilter, DecodesMarksDropsZerosAndCountsEventCharacters) {
    using S = std::string;
    ps::ReceiveOptions none;
    ps::ReceiveOptions marks;
    marks.parityMarks = true;
    ps::ReceiveOptions replace = marks;
    replace.replaceErrors = true;
    replace.errorChar = '?';
    ps::ReceiveOptions nulls;
    nulls.discardNull = true;
    nulls.eventChar = '\r';
    ps::ReceiveOptions marksAndNulls = marks;
    marksAndNulls.discardNull = true;
    struct Case {
        const char* name;
        ps::ReceiveOptions options;
        std::vector<S> blocks; // fed one after the other
        S out;
        size_t errors, eventChars;
    };
    // With marks on, 0xFF 0x00 says that the byte after it arrived with an error: a FF 00 x b
    // gives "axb" and one error, or "a?b" when errors are replaced. The zero inside a mark is not
    // data, so it does not count as the NUL event character. In FF 00 00 z the marked byte is
    // itself zero: it counts as an error, is then dropped, and is not counted as an event
    // character either. Blocks with zero bytes need an explicit length, or the string would end at
    // the first one.
    const Case cases[] = {
        // The event character is NUL unless set: a zero byte counts.
        {"plain bytes pass", none, {S("a\xff\0b", 4)}, S("a\xff\0b", 4), 0, 1},
        {"no marks without parity checking", none, {S("\xff\0x", 3)}, S("\xff\0x", 3), 0, 1},
        {"a marked byte is kept", marks, {S("a\xff\0xb", 5)}, "axb", 1, 0},
        {"a marked byte is replaced", replace, {S("a\xff\0xb", 5)}, "a?b", 1, 0},
        {"a doubled 0xFF is one", marks, {"\xff\xff"}, "\xff", 0, 0},
        {"0xFF before another byte is data",
         marks,
         {"\xff"
          "A"},
         "\xff"
         "A",
         0,
         0},
        {"a mark split over blocks", marks, {"a\xff", S("\0", 1), "xb"}, "axb", 1, 0},
        {"a doubled 0xFF split over blocks",
         marks,
         {"\xff", "\xff"
                  "c"},
         "\xff"
         "c",
         0,
         0},
        {"zeros dropped", nulls, {S("\0a\0\0b\0", 6)}, "ab", 0, 0},
        {"event characters counted", nulls, {"a\rb\r", "\r"}, "a\rb\r\r", 0, 3},
        {"a marked zero is dropped too", marksAndNulls, {S("\xff\0\0z", 4)}, "z", 1, 0},
        {"marks of several errors", replace, {S("\xff\0a\xff\0b", 6)}, "??", 2, 0},
    };
    for (const Case& c : cases) {
        // A new filter for each case, so no half-read mark carries over; the blocks of one case
        // share it, which is what the split cases test.
        ps::ReceiveFilter f;
        f.setOptions(c.options);
        ps::ReceiveFilter::Result r;
        std::string out;
        for (const S& block : c.blocks)
            out += decoded(f, block, &r);
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_EQ(r.errors, c.errors) << c.name;
        EXPECT_EQ(r.eventChars, c.eventChars) << c.name;
    }
    // A mark cut off by a purge is forgotten.
    ps::ReceiveFilter f;
    f.setOptions(marks);
    // The filter holds this 0xFF back until it sees the next byte. Without the reset it would pair
    // with the first 0xFF below and leave the second as data, giving FF FF q instead of FF q.
    decoded(f, "\xff", nullptr);
    f.reset();
    EXPECT_EQ(decoded(f,
                      "\xff\xff"
                      "q",
                      nullptr),
              "\xff"
              "q");
}

namespace {

// A device on the slave end of a pseudo-terminal, with the test writing to the master. Line
// settings are left to each test, which applies them before sending.
struct ReceiveOnPty : ::testing::Test {
    int master = -1, slave = -1;
    ps::SerialDevice device;

    void SetUp() override {
        char name[256];
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        ASSERT_EQ(device.open(name), 0);
        device.setTimeouts({ps::MAXDWORD, 0, 0, 0, 0}); // reads return what has come
    }
    void TearDown() override {
        device.close();
        ::close(slave);
        ::close(master);
    }
    void send(const std::string& s) {
        ASSERT_EQ(::write(master, s.data(), s.size()), ssize_t(s.size()));
    }
    // Reads in pieces of up to 256 bytes until one brings nothing. This relies on the time-outs
    // from SetUp: a read that waited for data would never give the empty result that ends the
    // loop.
    std::string readAll() {
        std::string out;
        char buf[256];
        for (;;) {
            ps::Transfer t;
            device.startRead(t, buf, sizeof buf);
            device.progress(t, true);
            if (t.done == 0)
                return out;
            out.append(buf, t.done);
        }
    }
    // Waits for the events of `mask` (bounded).
    uint32_t events(uint32_t mask, int ms = 1000) { return device.waitEvents(mask, -1, ms).events; }
};

} // namespace

TEST_F(ReceiveOnPty, ZerosAreDroppedAndTheEventCharacterIsReported) {
    ps::LineSettings s;
    s.discardNull = true;
    s.eventChar = '#';
    ASSERT_EQ(device.applyLine(s), 0);
    send(std::string("a\0b\0", 4));
    // Both events are asked for, but no '#' has come, so only the arrival of bytes is reported.
    EXPECT_EQ(events(ps::EV_RXCHAR | ps::EV_RXFLAG), ps::EV_RXCHAR);
    EXPECT_EQ(readAll(), "ab");
    // One event per wait that saw the character, each time it comes.
    send("c#");
    EXPECT_EQ(events(ps::EV_RXFLAG), ps::EV_RXFLAG);
    EXPECT_EQ(events(ps::EV_RXFLAG, 30), 0u);
    send("#");
    EXPECT_EQ(events(ps::EV_RXFLAG), ps::EV_RXFLAG);
    // Reporting the event character does not take it out of the data.
    EXPECT_EQ(readAll(), "c##");
}

TEST_F(ReceiveOnPty, ARealFFSurvivesParityMarking) {
    ps::LineSettings s;
    s.parity = ps::Parity::Even;
    s.parityCheck = true;
    s.replaceErrors = true;
    s.errorChar = '?';
    ASSERT_EQ(device.applyLine(s), 0);
    // A terminal that marks parity errors passes a real 0xFF as two, and the filter has to turn
    // each pair back into one. The literal is split because \xff followed directly by "a" or "b"
    // would be read as one longer hex escape.
    send("\xff"
         "a\xff\xff"
         "b");
    EXPECT_EQ(events(ps::EV_RXCHAR), ps::EV_RXCHAR);
    EXPECT_EQ(readAll(), "\xff"
                         "a\xff\xff"
                         "b");
    uint32_t errors = 0;
    device.takeLineErrors(errors);
    EXPECT_EQ(errors, 0u);
}

TEST_F(ReceiveOnPty, TheQueueHoldsAsMuchAsItsSize) {
    // With 10 bytes the 80 percent mark is at 8: the first 7 bytes stay below it, and the next 9
    // pass it. Of the 16 sent, 10 fit in the queue and 6 stay with the terminal.
    device.setInputQueueSize(10);
    ASSERT_EQ(device.applyLine(ps::LineSettings{}), 0);
    send("0123456");
    EXPECT_EQ(events(ps::EV_RXCHAR | ps::EV_RX80FULL), ps::EV_RXCHAR);
    send("789abcdef");
    EXPECT_EQ(events(ps::EV_RX80FULL), ps::EV_RX80FULL);
    uint32_t count = 0;
    ASSERT_EQ(device.inputCount(count), 0);
    EXPECT_EQ(count, 10u); // the rest waits with the terminal
    char buf[4];
    ps::Transfer t;
    // The read takes 4 bytes and completes without a progress call. That leaves 6 in the queue,
    // and 4 of the 6 held by the terminal fill it to 10 again; readAll then gets those 10 and the
    // last 2.
    device.startRead(t, buf, 4);
    EXPECT_EQ(std::string(buf, t.done), "0123");
    ASSERT_EQ(device.inputCount(count), 0);
    EXPECT_EQ(count, 10u); // refilled from the terminal
    EXPECT_EQ(readAll(), "456789abcdef");

    // A purge empties the queue.
    send("xyz");
    // There is no wait between sending and counting, so the count has to include bytes that no
    // event has reported yet.
    ASSERT_EQ(device.inputCount(count), 0);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(device.purge(true, false), 0);
    ASSERT_EQ(device.inputCount(count), 0);
    EXPECT_EQ(count, 0u);
}

TEST_F(ReceiveOnPty, BytesBeforeAHangUpCanStillBeRead) {
    ASSERT_EQ(device.applyLine(ps::LineSettings{}), 0);
    send("last");
    EXPECT_EQ(events(ps::EV_RXCHAR), ps::EV_RXCHAR);
    ::close(master);
    master = ::open("/dev/null", O_RDONLY); // keeps TearDown simple
    // The arrival of "last" was already reported by the wait above, so although EV_RXCHAR is in
    // the mask and the bytes are unread, only the hang-up shows, as EV_ERR.
    const ps::WaitResult r = device.waitEvents(ps::EV_RXCHAR | ps::EV_ERR, -1, 1000);
    EXPECT_TRUE(r.hungUp);
    EXPECT_EQ(r.events, ps::EV_ERR);
    uint32_t count = 0;
    // The count still succeeds after the hang-up, and the four queued bytes are read before
    // readAll meets its empty read.
    EXPECT_EQ(device.inputCount(count), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(readAll(), "last");
}

} // namespace serial_receive_test
