// USB reports from the panel as the receiver hands them on: reports of the device's size (report
// number, the packet's length, up to 63 bytes of packet), joining the session's receive ring and
// matched as idle tokens.
#include "fuzz_target.h"

#include "link/session/device_session.h"
#include "platform/hid/hidraw.h"

namespace hid_fuzz {
namespace {

void run(kxfuzz::Input input) {
    devlink::DeviceSession session;
    constexpr size_t kReport = platform::hid::kReportSize;
    for (size_t at = 0; at < input.size(); at += kReport) {
        uint8_t report[kReport] = {};
        std::copy_n(input.begin() + at, std::min(kReport, input.size() - at), report);
        session.HidPacketReceived(report + 2, static_cast<int8_t>(report[1]));
        session.DispatchReceivedBytes();
    }
}

kxfuzz::Seeds seeds() {
    kxfuzz::Bytes seed;
    for (const std::string& packet : {std::string("Y6_061111"), std::string(" BOOT ACK"),
                                      std::string("CRCERROR Y6CFGDATASEND")}) {
        kxfuzz::Bytes report(platform::hid::kReportSize, 0);
        report[1] = static_cast<uint8_t>(packet.size());
        std::copy(packet.begin(), packet.end(), report.begin() + 2);
        seed.insert(seed.end(), report.begin(), report.end());
    }
    // A long reception, which takes the receive ring around its end more than once.
    kxfuzz::Bytes long_;
    for (int i = 0; i < 600; ++i) {
        kxfuzz::Bytes report(platform::hid::kReportSize, static_cast<uint8_t>('A' + i % 26));
        report[0] = 0;
        report[1] = 63;
        long_.insert(long_.end(), report.begin(), report.end());
    }
    return {{"tokens", seed}, {"ring-around-twice", long_}};
}

const kxfuzz::Registration registration("hid", run, seeds);
} // namespace
} // namespace hid_fuzz
