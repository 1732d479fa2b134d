// A firmware update as the editors run it: the .enc file chosen in the Update dialog is loaded
// and checked, then the bootloader's replies ("BOOT", "ACK", "CRCERROR", "RESET"...) arrive
// byte by byte at the editor while the pump sends the next record whenever one was asked for.
// Input: the editor (first byte: HX2, HX3 or JQ8), the file's length (a 16-bit word, low byte
// first) and the file, then the replies.
#include "fuzz_target.h"

#include "editor_windows.h"
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <algorithm>

namespace firmware_pump_fuzz {
namespace {

template <class Editor> void update(Editor& editor, const QString& file, kxfuzz::Input replies) {
    kxfuzz::EditorHost& host = kxfuzz::EditorsHost();
    const platform::DialogHandler saved =
        platform::setDialogHandler([&](const platform::DialogRequest& r) {
            platform::DialogAnswer a;
            if (r.kind == platform::DialogRequest::Kind::OpenFile)
                a.text = file;
            return a;
        });
    host.link->sent.clear();
    host.link->Close();
    try {
        editor.StartFirmwareUpdate();
        for (uint8_t byte : replies) {
            editor.OnDeviceByte(byte);
            editor.FirmwareTick();
        }
    } catch (const std::exception&) {
    }
    editor.StopFirmwareUpdate();
    QCoreApplication::sendPostedEvents();
    platform::setDialogHandler(saved);
}

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const uint8_t model = s.Byte() % 3;
    const uint16_t stated = s.Word();
    const size_t length = std::min<size_t>(stated, s.Rest().size());
    const kxfuzz::Input file = s.Rest().first(length);
    const kxfuzz::Input replies = s.Rest().subspan(length);
    const QString path = QString::fromStdString(kxfuzz::WriteWorkFile("update.enc", file));
    if (model == 0)
        update(kxfuzz::Hx2Editor(), path, replies);
    else if (model == 1)
        update(kxfuzz::Hx3Editor(), path, replies);
    else
        update(kxfuzz::Jq8Editor(), path, replies);
}

kxfuzz::Seeds seeds() {
    const auto withFile = [](uint8_t model, bool lowFirst, const std::string& replies) {
        kxfuzz::Bytes file;
        for (uint16_t n : {16, 3, 0, 40}) {
            file.push_back(static_cast<uint8_t>(lowFirst ? n : n >> 8));
            file.push_back(static_cast<uint8_t>(lowFirst ? n >> 8 : n));
            for (uint16_t i = 0; i < n; ++i)
                file.push_back(static_cast<uint8_t>(i * 7 + n));
        }
        kxfuzz::Bytes out{model, static_cast<uint8_t>(file.size()),
                          static_cast<uint8_t>(file.size() >> 8)};
        out.insert(out.end(), file.begin(), file.end());
        out.insert(out.end(), replies.begin(), replies.end());
        return out;
    };
    return {{"hx3-whole", withFile(1, false, "Y6_061111 BOOT ACK ACK ACK ACK ACK")},
            {"hx2-crc-error", withFile(0, false, "BOOT ACK CRCERROR ACK")},
            {"jq8-reset", withFile(2, true, "JQ8_boot_v1 VerID:2.1\r BOOT ACK RESET")}};
}

const kxfuzz::Registration registration("firmware_pump", run, seeds);
} // namespace
} // namespace firmware_pump_fuzz
