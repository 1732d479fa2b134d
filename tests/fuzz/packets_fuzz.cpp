// Received serial text cut into packets by a start string, a stop string or a fixed size, as a
// data-packet component does. The first bytes give the settings and the size of each piece the
// port hands over; the rest is the received text.
#include "fuzz_target.h"

#include "link/serial_packet.h"

namespace packets_fuzz {
namespace {

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const uint8_t mode = s.Byte();
    const uint8_t piece = std::max<uint8_t>(1, s.Byte());
    devlink::TSerialDataPacket packet;
    packet.MaxBufferSize = mode & 1 ? 64 : 0;
    packet.IncludeStrings = mode & 2;
    packet.SetCaseInsensitive(mode & 4);
    if (mode & 8)
        packet.SetStartString("<");
    if (mode & 16)
        packet.SetStopString(mode & 32 ? "\r\n" : ">");
    if (mode & 64)
        packet.SetSize(1 + s.Byte() % 32);
    size_t packets = 0;
    packet.OnPacket = [&](QObject*, const std::string&) { ++packets; };
    packet.OnDiscard = [&](QObject*, const std::string&) {};
    const std::string text = kxfuzz::ToString(s.Rest());
    for (size_t at = 0; at < text.size(); at += piece)
        packet.AddData(text.substr(at, piece));
}

kxfuzz::Seeds seeds() {
    const std::string text = "noise<Zone 1 ALARM>\r\n<zone 2>junk<TIME 12:00>\r\nY6_061111\r\n";
    kxfuzz::Bytes a{24, 5}, b{16 | 32 | 4, 3}, c{64, 7, 9};
    for (kxfuzz::Bytes* seed : {&a, &b, &c})
        seed->insert(seed->end(), text.begin(), text.end());
    // Text that never closes its packet, handed over a byte at a time with no buffer limit:
    // each piece is searched once, not the whole collected text again for every one.
    kxfuzz::Bytes unended{8 | 16 | 4, 1};
    unended.insert(unended.end(), 150000, 'x');
    unended.push_back('<');
    unended.insert(unended.end(), 150000, 'y');
    return {{"start-stop", a},
            {"lines", b},
            {"sized", c},
            {"unended-packet-300000-bytes-one-at-a-time", unended}};
}

const kxfuzz::Registration registration("packets", run, seeds);
} // namespace
} // namespace packets_fuzz
