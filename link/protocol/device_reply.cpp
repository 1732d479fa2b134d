/*
 * Interprets the byte stream of a panel or bootloader and turns recognized replies into callbacks.
 * A byte passes through up to four steps in a fixed order, and a reply matched in the last step
 * arms one of the earlier ones, which therefore starts with the next byte. Token and raw-receive
 * state live in the shared session fields, while version and clock capture belong to the object. A
 * finished raw image goes through the codec before the editor is asked to show it.
 */
#include "link/protocol/device_reply.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace devlink {

namespace {
constexpr uint32_t kTokenLimit = 19; // a token is compared for the last time at this length
constexpr size_t kHX3ClearedOnReceive = 16384;

// The replies each model knows; anything else is never matched.
enum class Reply {
    Greeting,
    OtherGreeting, // the bootloader of another device than the window's
    Boot,
    Ack,
    CrcError,
    UnknownCommand,
    Reset,
    WriteError,
    CfgDataSend,
    CfgOk,
    VerId,
    SystemTime,
};

// Ties the exact, case-sensitive text of a reply to its meaning. The length of a text must stay
// within kTokenLimit, or it can never match.
struct Entry {
    const char* text;
    Reply reply;
};

// Used for HX2 and HX3. "RESET" is not listed, so it has no effect for these models.
constexpr Entry kRepliesPanel[] = {
    {"HX1_071122", Reply::Greeting},
    {"JQ8_boot_v1", Reply::OtherGreeting},
    {"BOOT", Reply::Boot},
    {"ACK", Reply::Ack},
    {"CRCERROR", Reply::CrcError},
    {"UNKNOWNCOMMAND", Reply::UnknownCommand},
    {"WRITEERROR", Reply::WriteError},
    {"CFGDATASEND", Reply::CfgDataSend},
    {"CfgOK", Reply::CfgOk},
    {"VerID:", Reply::VerId},
    {"SystemTime", Reply::SystemTime},
};
// The two greetings swap their roles compared with the panel table. There is no "SystemTime"
// entry, as this model has no clock capture.
constexpr Entry kRepliesJQ8[] = {
    {"JQ8_boot_v1", Reply::Greeting},
    {"HX1_071122", Reply::OtherGreeting},
    {"BOOT", Reply::Boot},
    {"ACK", Reply::Ack},
    {"CRCERROR", Reply::CrcError},
    {"UNKNOWNCOMMAND", Reply::UnknownCommand},
    {"RESET", Reply::Reset},
    {"WRITEERROR", Reply::WriteError},
    {"CFGDATASEND", Reply::CfgDataSend},
    {"CfgOK", Reply::CfgOk},
    {"VerID:", Reply::VerId},
};

// Fallback state for engines constructed without a token buffer. It is static, so such engines
// share one token and one raw-receive state.
SharedReplyState& standIn() {
    static char buf[128] = {};
    static int32_t len = 0;
    static uint8_t mode = 0;
    static uint32_t count = 0;
    static SharedReplyState s{buf, &len, &mode, &count};
    return s;
}
} // namespace

// The result 0 for JQ8 switches off the raw image step in OnDeviceByte, so completeRawReceive is
// not reached for that model.
uint32_t DeviceReply::TransferLength(PanelModel m) {
    switch (m) {
    case PanelModel::HX2:
        return kTransferHX2;
    case PanelModel::HX3:
        return kTransferHX3;
    case PanelModel::JQ8:
        break;
    }
    return 0;
}

// TokenBuf alone decides whether the shared state is used, so when it is set the other three
// pointers must be valid too. Without an image the capacity becomes 0, which stops bytes from
// being stored and makes the decoders answer InvalidData before they touch the null pointer.
DeviceReply::DeviceReply(PanelModel model, SharedReplyState shared, ReplyEffects effects,
                         uint8_t* image, size_t imageCapacity)
    : model_(model), shared_(shared.TokenBuf ? shared : standIn()), effects_(std::move(effects)),
      image_(image), imageCapacity_(image ? imageCapacity : 0) {}

// The bytes are plain binary numbers, not digits: 24, 3, 5, 9, 7, 0 gives "24/03/05 09:07:00" for
// HX2 and "2024/03/05 09:07:00" for HX3. Values out of range are printed as they are, and even six
// times 255 fits the buffer.
QString FormatPanelClock(PanelModel model, const uint8_t b[6]) {
    char text[64];
    std::snprintf(text, sizeof text,
                  model == PanelModel::HX3 ? "20%02u/%02u/%02u %02u:%02u:%02u"
                                           : "%02u/%02u/%02u %02u:%02u:%02u",
                  unsigned(b[0]), unsigned(b[1]), unsigned(b[2]), unsigned(b[3]), unsigned(b[4]),
                  unsigned(b[5]));
    return QString::fromLatin1(text);
}

bool DeviceReply::OnDeviceByte(uint8_t byte) {
    const auto c = static_cast<int8_t>(byte); // 0x80..0xFF count as below 33
    uint8_t& rxMode = *shared_.CfgRxMode;
    uint32_t& rxCount = *shared_.CfgRxCount;
    char* tokenBuf = shared_.TokenBuf;
    int32_t& tokenLen = *shared_.TokenLen;

    // 1. raw image
    const uint32_t transfer = TransferLength(model_);
    if (rxMode && transfer) {
        // Stored only within the transfer and the storage: a count left from another editor's
        // longer transfer must not write past this one's image.
        if (rxCount < transfer && rxCount < imageCapacity_)
            image_[rxCount] = byte;
        // Counted even when the byte was not stored, so that the receive still reaches its end. A
        // refused version returns at once and the last byte skips the remaining steps; otherwise a
        // raw byte goes on through them as well.
        ++rxCount;
        if (rxCount >= transfer && !completeRawReceive())
            return false;
    }

    // 2. version capture
    if (VersionCapture) {
        // Collects up to 50 visible characters. The first byte below 33, or the one after the
        // fiftieth, ends the capture and is not part of the text: "VerID:1.2" followed by a
        // carriage return reports "1.2".
        if (c >= 33 && VersionLen < 50) {
            VersionText[VersionLen++] = static_cast<char>(byte);
        } else {
            // Index 50 is the last element of VersionText, so the terminator fits after a full
            // text.
            VersionText[std::clamp(VersionLen, 0, 50)] = 0;
            call(effects_.setVersionText, QString::fromLatin1(VersionText));
            VersionCapture = 0;
        }
    }

    // 3. clock capture
    if (ClockCapture && model_ != PanelModel::JQ8) {
        // Six bytes of whatever value are taken, since a clock byte such as 0 or 13 is data here
        // and not a separator.
        if (ClockLen >= 0 && ClockLen < 6)
            ClockBytes[ClockLen] = byte;
        ++ClockLen;
        if (ClockLen >= 6) {
            call(effects_.setClockLabel, FormatPanelClock(model_, ClockBytes));
            ClockCapture = 0;
            call(effects_.stopClockTimer);
            call(effects_.startIdleTimer);
        }
    }

    // 4. token assembly
    if (tokenLen > 0) {
        // The last append writes index 18 and the terminator index 19, which is why the token
        // buffer needs 20 characters.
        if (static_cast<uint32_t>(tokenLen) < kTokenLimit) {
            tokenBuf[tokenLen++] = static_cast<char>(byte);
            tokenBuf[tokenLen] = 0;
        }
        // A match happens on the reply's last character, without waiting for a separator. The
        // early return leaves the token length as the reply set it: at 0 the next reply may follow
        // directly, so "ACKACK" counts as two.
        if (applyReply(tokenBuf))
            return true;
    } else if (c >= 33 && c <= 122) {
        // The first character is not compared yet, which is enough because no table holds a reply
        // of one character.
        tokenBuf[0] = static_cast<char>(byte);
        tokenBuf[1] = 0;
        tokenLen = 1;
    }
    // A separator or a full token starts over. Text in front of a reply therefore hides it: "xACK"
    // matches nothing until a byte outside 33..122 has closed the token.
    if (static_cast<uint32_t>(tokenLen) >= kTokenLimit || c < 33 || c > 122)
        tokenLen = 0;
    return true;
}

// Looks for the whole token in the model's table and carries out the reply. False means that
// nothing matched and the token goes on growing.
bool DeviceReply::applyReply(const char* token) {
    const Entry* begin =
        model_ == PanelModel::JQ8 ? std::begin(kRepliesJQ8) : std::begin(kRepliesPanel);
    const Entry* end = model_ == PanelModel::JQ8 ? std::end(kRepliesJQ8) : std::end(kRepliesPanel);
    const Entry* hit =
        std::find_if(begin, end, [&](const Entry& e) { return std::strcmp(e.text, token) == 0; });
    if (hit == end)
        return false;
    int32_t& tokenLen = *shared_.TokenLen;
    const bool hx2 = model_ == PanelModel::HX2;
    switch (hit->reply) {
    case Reply::Greeting:
        // A loaded firmware file means an update is waiting for this greeting, and the byte 'A' is
        // the answer to it.
        if (effects_.firmwareLoaded && effects_.firmwareLoaded() && effects_.sendByte)
            effects_.sendByte('A');
        if (hx2) {
            call(effects_.log, "Hardware HX1 is connected");
            call(effects_.log, "Bootloader SW: HX1_071122");
        } else {
            call(effects_.log, "Hardware is connected");
            if (model_ == PanelModel::JQ8)
                call(effects_.log, "Bootloader: JQ8_boot_v1");
        }
        tokenLen = 0;
        break;
    case Reply::OtherGreeting: {
        tokenLen = 0;
        const QString greeting = QString::fromLatin1(hit->text);
        call(effects_.log, "Bootloader " + greeting + " is not this window's device");
        // An update waiting for its device would wait for ever: it ends, and the user is told.
        if (effects_.firmwareLoaded && effects_.firmwareLoaded()) {
            call(effects_.stopFirmwareUpdate);
            call(effects_.wrongBootloader, greeting);
        }
        break;
    }
    case Reply::Boot:
        call(effects_.log, "Please wait...");
        call(effects_.log, "Updating firmware is proceed...");
        tokenLen = 0;
        call(effects_.firmwareBoot);
        break;
    case Reply::Ack:
        tokenLen = 0;
        call(effects_.firmwareAck);
        break;
    case Reply::CrcError:
    case Reply::UnknownCommand:
        // Cleared before the callbacks, so that a byte handled while the error box is open begins
        // a new token instead of extending this one.
        tokenLen = 0;
        call(effects_.stopFirmwareUpdate);
        call(effects_.log, hit->reply == Reply::CrcError
                               ? "Update file is damaged, CRC ERROR..."
                               : "Update file is damaged, Unknown Command...");
        call(effects_.log, "Update failure");
        call(effects_.errorBox, "Update failure");
        break;
    case Reply::Reset:
        tokenLen = 0;
        if (effects_.firmwareReset)
            call(effects_.firmwareReset);
        else
            call(effects_.stopFirmwareUpdate);
        break;
    case Reply::WriteError:
        call(effects_.closeProgress);
        call(effects_.stopResponseTimer);
        tokenLen = 0;
        call(effects_.log, "Write ERROR...");
        // The write worker polls this flag with a bound of its own: set it before the box waits
        // for the user, or the worker reports silence instead of the error.
        if (model_ == PanelModel::HX3)
            call(effects_.writeErrorSeen);
        call(effects_.errorBox, "Write ERROR");
        // The exchange has ended: HX2 writes on the main thread, and nothing else would close
        // the port (the HX3 worker closes it as it ends).
        if (hx2)
            call(effects_.startIdleTimer);
        break;
    case Reply::CfgDataSend:
        // The raw step has already run for the final 'D' of this reply, so the next byte received
        // becomes image byte 0.
        tokenLen = 0;
        *shared_.CfgRxCount = 0;
        *shared_.CfgRxMode = 1;
        call(effects_.log, "Receiving configuration data...");
        if (model_ == PanelModel::HX3 && image_)
            std::fill_n(image_, std::min(imageCapacity_, kHX3ClearedOnReceive), uint8_t(0));
        break;
    case Reply::CfgOk:
        // With the token left open, a byte outside 33..122 has to arrive before HX2 can recognize
        // another reply. The other models clear the token at once, and HX3 just raises a flag.
        if (hx2) {
            call(effects_.closeProgress);
            call(effects_.stopResponseTimer);
            call(effects_.showMessage, "Configuration was sent");
            call(effects_.startIdleTimer);
            // the token stays open
        } else {
            tokenLen = 0;
            if (model_ == PanelModel::HX3)
                call(effects_.cfgOkSeen);
        }
        break;
    case Reply::VerId:
        // The guard keeps a capture already in progress from being restarted and losing its text.
        // The version's characters also extend the open token, which then matches nothing, and the
        // byte below 33 that ends the text closes both.
        if (!VersionCapture) {
            VersionLen = 0;
            VersionCapture = 1;
        }
        break; // the token stays open
    case Reply::SystemTime:
        ClockLen = 0;
        ClockCapture = 1;
        tokenLen = 0;
        break;
    }
    return true;
}

// Ends a full raw receive and reports the outcome. The mode is cleared before the decoding and the
// message boxes, so bytes handled during a box are not counted as image bytes.
bool DeviceReply::completeRawReceive() {
    call(effects_.closeProgress);
    call(effects_.stopResponseTimer);
    *shared_.CfgRxMode = 0;
    const bool hx2 = model_ == PanelModel::HX2;
    if (hx2)
        call(effects_.log, "Configuration was received");
    const ReceiveStatus status =
        hx2 ? DecodeReceivedHX2(image_, imageCapacity_) : DecodeReceivedHX3(image_, imageCapacity_);
    switch (status) {
    case ReceiveStatus::Ok:
        // Reached on Ok alone: after a failure the storage may hold partly deciphered bytes, and
        // the editor is not told to show them.
        call(effects_.showImage);
        call(effects_.showMessage, "Configuration was received");
        break;
    case ReceiveStatus::InvalidData:
        call(effects_.showMessage, "Invalid Data");
        break;
    case ReceiveStatus::IncompatibleVersion:
        call(effects_.showMessage, "Firmware version is incompatible with configuration software. "
                                   "Please update the module or software");
        // This branch returns early and so has to start the idle timer itself.
        call(effects_.startIdleTimer);
        return false;
    }
    call(effects_.startIdleTimer);
    return true;
}

// The raw receive and the port are shut before the error box, which may wait for the user. The
// byte count keeps its old value until the next "CFGDATASEND" sets it to 0.
void DeviceReply::ResponseTimeout() {
    call(effects_.stopResponseTimer);
    EndRawReceive();
    call(effects_.portOff);
    call(effects_.errorBox, "Device Not Responding");
    call(effects_.closeProgress);
}

} // namespace devlink
