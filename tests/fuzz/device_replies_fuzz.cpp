// What a panel or a bootloader sends back, byte by byte through an editor's reply engine: tokens,
// version and clock captures, and raw configuration images. The first byte picks the model and
// whether a firmware file counts as loaded.
#include "fuzz_target.h"

#include "editors/hx2/hx2_tcfg.h"
#include "editors/hx3/hx3_tcfg.h"
#include "link/protocol/device_reply.h"
#include "tests/sim/panel_wire.h"

namespace device_replies_fuzz {
namespace {
using devlink::PanelModel;

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const uint8_t mode = s.Byte();
    const PanelModel model = mode % 3 == 0 ? PanelModel::HX2
                             : mode % 3 == 1 ? PanelModel::HX3
                                             : PanelModel::JQ8;
    char token[128] = {};
    int32_t tokenLength = 0;
    uint8_t rxMode = 0;
    uint32_t rxCount = 0;
    std::vector<uint8_t> image(devlink::DeviceReply::TransferLength(model) + 16);
    devlink::ReplyEffects effects;
    const bool loaded = mode & 4;
    effects.firmwareLoaded = [loaded] { return loaded; };
    devlink::DeviceReply reply(model, {token, &tokenLength, &rxMode, &rxCount}, effects,
                               model == PanelModel::JQ8 ? nullptr : image.data(),
                               model == PanelModel::JQ8 ? 0 : image.size());
    for (uint8_t byte : s.Rest())
        reply.OnDeviceByte(byte);
    reply.EndRawReceive();
}

kxfuzz::Seeds seeds() {
    kxfuzz::Seeds out;
    // The images of the default configurations, as a panel would hold them.
    editors::hx2::ConfigImageHX2 plain2{};
    editors::hx2::DecodeTcfg(kxfuzz::ReadFile(kxfuzz::kHx2DefaultConfig), plain2);
    const std::vector<uint8_t> image2(plain2.begin(), plain2.end());
    editors::hx3::ConfigImageHX3 plain3{};
    editors::hx3::DecodeTcfg(kxfuzz::ReadFile(kxfuzz::kHx3DefaultConfig), plain3);
    const std::vector<uint8_t> image3(plain3.begin(), plain3.end());
    const auto read = [](uint8_t mode, const char* before, const std::vector<uint8_t>& wire) {
        kxfuzz::Bytes b{mode};
        const std::string text(before);
        b.insert(b.end(), text.begin(), text.end());
        b.insert(b.end(), wire.begin(), wire.end());
        const std::string after = "ACK WRITEERROR CRCERROR UNKNOWNCOMMAND ";
        b.insert(b.end(), after.begin(), after.end());
        return b;
    };
    out.push_back({"hx2-read", read(0, "HX1_071122 CFGDATASEND",
                                    sim::EncodeReadTransfer(sim::PanelModel::HX2, image2))});
    out.push_back({"hx3-read", read(1, "Y6_061111 CFGDATASEND",
                                    sim::EncodeReadTransfer(sim::PanelModel::HX3, image3))});
    out.push_back({"jq8-boot", read(6, "BOOT ACK ACK RESET CFGDATASEND", {})});
    return out;
}

const kxfuzz::Registration registration("device_replies", run, seeds);
} // namespace
} // namespace device_replies_fuzz
