// What a serial terminal receives: the bytes go through the emulation's escape parser onto the
// screen. The first byte picks the emulation, the screen size and the line options.
#include "fuzz_target.h"

#include "serialui/serial_terminal.h"

#include <QBuffer>

namespace terminal_fuzz {
namespace {
using namespace serialui;

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const uint8_t mode = s.Byte();
    TSerialTerminal terminal;
    terminal.SetEmulation(mode & 1 ? teVT52 : teVT100orANSI);
    terminal.SetColumns(mode & 2 ? 132 : 20);
    terminal.SetRows(mode & 4 ? 5 : 24);
    terminal.SetWrapLines(mode & 8);
    terminal.SetForce7Bit(mode & 16);
    const std::string text = kxfuzz::ToString(s.Rest());
    terminal.Write(text.data(), static_cast<int>(text.size()));
    QBuffer screen;
    screen.open(QIODevice::WriteOnly);
    terminal.SaveToStream(screen);
}

kxfuzz::Seeds seeds() {
    const std::string vt100 = "\x1b[2J\x1b[H\x1b[1;31mZ\xFCrich-Ost\x1b[0m\r\n\x1b[5;10H"
                              "\x1b[K\x1b[?7h\x1b[s\x1b[u\x1b[6n\x1b" "7\x1b" "8\x1b[3g\x1bH\tTab\r\n";
    const std::string vt52 = "\x1bH\x1bJ\x1bY%*Line\x1b" "A\x1b" "B\x1b" "C\x1b" "D\x1bK\x1bZ";
    kxfuzz::Bytes a{8}, b{1};
    a.insert(a.end(), vt100.begin(), vt100.end());
    b.insert(b.end(), vt52.begin(), vt52.end());
    return {{"vt100", a}, {"vt52", b}};
}

const kxfuzz::Registration registration("terminal", run, seeds);
} // namespace
} // namespace terminal_fuzz
