// The shared reply engine on its own: tokens, captures, raw receive and the model differences.
#include "link/blowfish.h"
#include "link/checksum.h"
#include "link/protocol/device_codec.h"
#include "link/protocol/device_reply.h"
#include "tests/sim/panel_wire.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace device_reply_test {

using devlink::DeviceReply;
using devlink::PanelModel;

namespace {

// Shared main-window state and a record of every effect, in order.
struct Rig {
    // The token and receive state lives in the rig and is handed over by pointer, so several
    // replies made from one rig continue each other's input.
    char tokenBuf[128] = {};
    int32_t tokenLen = 0;
    uint8_t rxMode = 0;
    uint32_t rxCount = 0;
    std::vector<std::string> events;
    std::vector<uint8_t> image;
    bool fwLoaded = false;

    // Each call refills the image with 0xEE, which makes untouched bytes recognisable. A reply
    // keeps a pointer into this storage, so a later call with a larger size could leave an earlier
    // reply pointing at freed memory.
    DeviceReply make(PanelModel m, size_t imageSize = 20736) {
        image.assign(imageSize, 0xEE);
        devlink::ReplyEffects e;
        // Builds a callback that records its text behind a tag. The callbacks hold a pointer to
        // the rig, so the rig has to outlive the reply and must not be moved.
        auto rec = [this](const char* tag) {
            return [this, tag](const QString& t) { events.push_back(tag + t.toStdString()); };
        };
        auto mark = [this](const char* tag) { return [this, tag] { events.push_back(tag); }; };
        e.log = rec("log:");
        e.showMessage = rec("msg:");
        e.errorBox = rec("error:");
        e.setVersionText = rec("version:");
        e.setClockLabel = rec("clock:");
        e.closeProgress = mark("closeProgress");
        e.startIdleTimer = mark("idle");
        e.portOff = mark("portOff");
        e.sendByte = [this](uint8_t b) { events.push_back("send:" + std::string(1, char(b))); };
        // Read at the moment of the call, so a test can set fwLoaded before or after make().
        e.firmwareLoaded = [this] { return fwLoaded; };
        e.firmwareBoot = mark("boot");
        e.firmwareAck = mark("ack");
        e.stopResponseTimer = mark("stopTimer1");
        e.stopClockTimer = mark("stopTimer2");
        e.stopFirmwareUpdate = mark("stopFirmware");
        e.firmwareReset = mark("firmwareReset");
        e.wrongBootloader = rec("wrong:");
        e.showImage = mark("showImage");
        e.cfgOkSeen = mark("cfgOk");
        e.writeErrorSeen = mark("writeErrorSeen");
        return DeviceReply(m, {tokenBuf, &tokenLen, &rxMode, &rxCount}, e,
                           image.empty() ? nullptr : image.data(), image.size());
    }
};

// Returns only the answer to the last byte; the answers to earlier bytes are overwritten.
bool feed(DeviceReply& r, const std::string& bytes) {
    bool result = true;
    for (char c : bytes)
        result = r.OnDeviceByte(static_cast<uint8_t>(c));
    return result;
}
// For binary data, whose zero bytes would cut a string literal short.
bool feed(DeviceReply& r, const std::vector<uint8_t>& bytes) {
    bool result = true;
    for (uint8_t b : bytes)
        result = r.OnDeviceByte(b);
    return result;
}

using Events = std::vector<std::string>;

std::vector<uint8_t> patternImage(sim::PanelModel m) {
    std::vector<uint8_t> img(sim::ImageSize(m));
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<uint8_t>(i * 7 + 3);
    // The image has to pass the model's own acceptance check after a read: HX2 needs its Crc32
    // sealed in, HX3 a version number at 12280 within the accepted range.
    if (m == sim::PanelModel::HX2)
        sim::SealImageHX2(img);
    else
        std::memcpy(img.data() + 12280, "130517\0\0", 8);
    return img;
}

} // namespace

// Each case compares the whole list of effects in order, so an extra, missing or reordered effect
// fails it. An empty list means that the model ignores the input.
TEST(DeviceReply, RepliesPerModel) {
    struct Case {
        PanelModel model;
        std::string input;
        // Decides what a bootloader's name leads to. With firmware loaded, the window's own device
        // is answered with 'A' and a foreign one stops the update; without it the name is only
        // logged.
        bool fwLoaded;
        Events expected;
    };
    const std::string ok = "Configuration was sent";
    // In the two long cases, the letters A to S fill the token to 19 characters and it is dropped,
    // so the following ACK starts a new one. With A to R the 'A' of ACK is the nineteenth
    // character, and only "CK" is left, which matches nothing. The literal with \xC3 is split in
    // two because the 'A' after it would otherwise be read as another hex digit.
    const std::vector<Case> cases = {
        // a token must start after a separator
        {PanelModel::HX3, "xACK", false, {}},
        {PanelModel::HX3, "x\r\nACK", false, {"ack"}},
        {PanelModel::HX3,
         "\r\nBOOT",
         false,
         {"log:Please wait...", "log:Updating firmware is proceed...", "boot"}},
        // HX2: CfgOK keeps its token open, so a reply glued to it is lost
        {PanelModel::HX2,
         "CfgOKVerID:1.0\r",
         false,
         {"closeProgress", "stopTimer1", "msg:" + ok, "idle"}},
        {PanelModel::HX3, "CfgOKVerID:1.0\r", false, {"cfgOk", "version:1.0"}},
        {PanelModel::JQ8, "CfgOK", false, {}},
        {PanelModel::HX2,
         "HX1_071122",
         true,
         {"send:A", "log:Hardware HX1 is connected", "log:Bootloader SW: HX1_071122"}},
        {PanelModel::HX3, "HX1_071122", false, {"log:Hardware is connected"}},
        {PanelModel::JQ8,
         "JQ8_boot_v1",
         true,
         {"send:A", "log:Hardware is connected", "log:Bootloader: JQ8_boot_v1"}},
        // another device's bootloader ends an update that waits for its own
        {PanelModel::HX3,
         "JQ8_boot_v1",
         true,
         {"log:Bootloader JQ8_boot_v1 is not this window's device", "stopFirmware",
          "wrong:JQ8_boot_v1"}},
        {PanelModel::JQ8,
         "HX1_071122",
         true,
         {"log:Bootloader HX1_071122 is not this window's device", "stopFirmware",
          "wrong:HX1_071122"}},
        {PanelModel::JQ8,
         "HX1_071122",
         false,
         {"log:Bootloader HX1_071122 is not this window's device"}},
        {PanelModel::HX3, "RESET", false, {}},
        // the module restarting ends the update: complete when it took the last record
        {PanelModel::JQ8, "RESET", false, {"firmwareReset"}},
        {PanelModel::JQ8, "SystemTime\x01\x02\x03\x04\x05\x06", false, {}},
        {PanelModel::HX2,
         "CRCERROR",
         false,
         {"stopFirmware", "log:Update file is damaged, CRC ERROR...", "log:Update failure",
          "error:Update failure"}},
        {PanelModel::JQ8,
         "UNKNOWNCOMMAND",
         false,
         {"stopFirmware", "log:Update file is damaged, Unknown Command...", "log:Update failure",
          "error:Update failure"}},
        // HX3 sets the write-error flag before the box waits for the user
        {PanelModel::HX3,
         "WRITEERROR",
         false,
         {"closeProgress", "stopTimer1", "log:Write ERROR...", "writeErrorSeen",
          "error:Write ERROR"}},
        // HX2 lets the idle close end the exchange
        {PanelModel::HX2,
         "WRITEERROR",
         false,
         {"closeProgress", "stopTimer1", "log:Write ERROR...", "error:Write ERROR", "idle"}},
        // a token is compared for the last time at 19 characters
        {PanelModel::HX3, "ABCDEFGHIJKLMNOPQRACK", false, {}},
        {PanelModel::HX3, "ABCDEFGHIJKLMNOPQRSACK", false, {"ack"}},
        // bytes 0x80..0xFF end a token like control bytes
        {PanelModel::HX3,
         "x\xC3"
         "ACK",
         false,
         {"ack"}},
    };
    for (const Case& c : cases) {
        // A new rig for each case, because an unfinished token would carry over into the next
        // input.
        Rig rig;
        rig.fwLoaded = c.fwLoaded;
        DeviceReply r = rig.make(c.model);
        feed(r, c.input);
        EXPECT_EQ(rig.events, c.expected) << c.input;
    }
}

TEST(DeviceReply, TokenStateIsSharedAcrossEditors) {
    Rig rig;
    DeviceReply hx2 = rig.make(PanelModel::HX2);
    DeviceReply hx3 = rig.make(PanelModel::HX3);
    // The token is begun in one editor and finished in the other; neither has seen all of "ACK".
    feed(hx2, "\r\nAC");
    feed(hx3, "K");
    EXPECT_EQ(rig.events, Events{"ack"});
    // A match empties the token, so the next reply starts from nothing.
    EXPECT_EQ(rig.tokenLen, 0);
}

TEST(DeviceReply, VersionCapture) {
    struct Case {
        std::string input;
        std::string shown;
    };
    // Ten characters more than a version may have; the rest is cut off and still gives only one
    // event.
    const std::string sixty(60, 'v');
    const std::vector<Case> cases = {
        {"VerID:" + sixty + "\r", std::string(50, 'v')},
        {"VerID:\r", ""},
        {"VerID:1.2\x85xyz\r", "1.2"},
        {"VerID: 4.5", ""}, // the blank ends it at once
    };
    for (const Case& c : cases) {
        Rig rig;
        DeviceReply r = rig.make(PanelModel::HX3);
        feed(r, c.input);
        EXPECT_EQ(rig.events, Events{"version:" + c.shown}) << c.input;
        // Whatever ended the capture, it has to be closed again, or later replies would be taken
        // for version text.
        EXPECT_EQ(r.VersionCapture, 0);
    }
}

// The six bytes after SystemTime are binary: year, month, day, hour, minute, second. They are
// padded to two digits but not checked for range, so on HX3, which puts "20" in front of the year,
// a year byte of 150 shows as "20150".
TEST(DeviceReply, ClockCaptureFormatsPerModel) {
    struct Case {
        PanelModel model;
        std::vector<uint8_t> bytes;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {PanelModel::HX2, {15, 3, 9, 14, 5, 0}, "15/03/09 14:05:00"},
        {PanelModel::HX3, {15, 3, 9, 14, 5, 0}, "2015/03/09 14:05:00"},
        {PanelModel::HX2, {5, 1, 1, 0, 0, 0}, "05/01/01 00:00:00"},
        {PanelModel::HX3, {5, 1, 1, 0, 0, 0}, "2005/01/01 00:00:00"},
        {PanelModel::HX3, {150, 12, 31, 23, 59, 255}, "20150/12/31 23:59:255"},
        // the payload passes the token matcher too: "CfgOK" inside it still counts
        {PanelModel::HX3, {'C', 'f', 'g', 'O', 'K', 7}, "2067/102/103 79:75:07"},
    };
    for (const Case& c : cases) {
        Rig rig;
        DeviceReply r = rig.make(c.model);
        // The separator in front makes sure that the name starts a new token.
        feed(r, std::string("\r\nSystemTime"));
        feed(r, c.bytes);
        Events expected{"clock:" + c.shown, "stopTimer2", "idle"};
        // The 'K' is the fifth of the six bytes, so the token matches one byte before the clock is
        // complete and its effect comes first.
        if (c.bytes[0] == 'C')
            expected.insert(expected.begin() + 0, "cfgOk");
        EXPECT_EQ(rig.events, expected) << c.shown;
    }
}

// The version is read as a decimal number and has to lie from 111026 to 161226, both included.
// Leading blanks and trailing text do no harm, so "150101ab" counts as 150101, while "abc" holds
// no number and is refused.
TEST(DeviceReply, HX3ReadDecodesAndChecksTheVersion) {
    struct Case {
        // Exactly 8 bytes are copied from here, so shorter texts are filled up with zeros in the
        // literal.
        const char* version; // 8 bytes at 12280
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"111026\0\0", true},  {"161226\0\0", true},  {"  130517", true},       {"150101ab", true},
        {"111025\0\0", false}, {"161227\0\0", false}, {"abc\0\0\0\0\0", false},
    };
    const std::string refusal = "msg:Firmware version is incompatible with configuration "
                                "software. Please update the module or software";
    for (const Case& c : cases) {
        Rig rig;
        DeviceReply r = rig.make(PanelModel::HX3);
        std::vector<uint8_t> img = patternImage(sim::PanelModel::HX3);
        std::memcpy(img.data() + 12280, c.version, 8);
        EXPECT_TRUE(feed(r, "\r\nCFGDATASEND"));
        EXPECT_EQ(rig.rxMode, 1);
        // The receive clears the first 16384 bytes and leaves the storage behind them as it was.
        EXPECT_EQ(rig.image[16383], 0); // cleared for the receive
        EXPECT_EQ(rig.image[16384], 0xEE);
        // Drops what the start of the receive recorded, so that only the effects of its end are
        // compared.
        rig.events.clear();
        // The last byte of the transfer triggers decoding and check, so its answer is the verdict:
        // false for a refused version.
        EXPECT_EQ(feed(r, sim::EncodeReadTransfer(sim::PanelModel::HX3, img)), c.accepted);
        EXPECT_EQ(rig.rxMode, 0);
        if (c.accepted) {
            EXPECT_EQ(rig.events, (Events{"closeProgress", "stopTimer1", "showImage",
                                          "msg:Configuration was received", "idle"}));
            EXPECT_TRUE(std::equal(img.begin(), img.end(), rig.image.begin())) << c.version;
        } else {
            EXPECT_EQ(rig.events, (Events{"closeProgress", "stopTimer1", refusal, "idle"}));
        }
    }
}

TEST(DeviceReply, CorruptedTransfersAreInvalidData) {
    for (auto pm : {sim::PanelModel::HX2, sim::PanelModel::HX3}) {
        const PanelModel m = pm == sim::PanelModel::HX2 ? PanelModel::HX2 : PanelModel::HX3;
        // A transfer is a row of 4098-byte blocks, each with 4096 bytes of data and a 2-byte check
        // word. Block 1's check word is therefore at 4096, and block 2's at 4098 + 4096 = 8194.
        const std::vector<uint8_t> good = sim::EncodeReadTransfer(pm, patternImage(pm));
        // one byte in each block, and in each check word
        std::vector<size_t> spots = {10, 4096, 4098 + 77, 8194};
        // HX3 has a third block from 8196 on; 12293 is the second byte of its check word and the
        // last byte of the transfer.
        if (pm == sim::PanelModel::HX3)
            spots.insert(spots.end(), {8196 + 5, 12293});
        for (size_t at : spots) {
            Rig rig;
            DeviceReply r = rig.make(m);
            feed(r, "\r\nCFGDATASEND");
            rig.events.clear();
            std::vector<uint8_t> bad = good;
            // Flipping one bit is sure to change the byte, whatever its value.
            bad[at] ^= 0x40;
            // Damaged data still answers true; on HX3 it is the refused version that answers
            // false.
            EXPECT_TRUE(feed(r, bad));
            Events expected{"closeProgress", "stopTimer1"};
            // HX2 logs the reception before it checks the data, so the line appears even for a bad
            // transfer.
            if (m == PanelModel::HX2)
                expected.push_back("log:Configuration was received");
            expected.insert(expected.end(), {"msg:Invalid Data", "idle"});
            EXPECT_EQ(rig.events, expected) << int(m) << " at " << at;
        }
    }
}

TEST(DeviceReply, HX2ReadDecodesAndChecksTheImageCrc32) {
    Rig rig;
    // 8196 is the whole HX2 transfer, two blocks of 4098 bytes, which is collected in the image
    // storage with its check words.
    DeviceReply r = rig.make(PanelModel::HX2, 8196);
    std::vector<uint8_t> img = patternImage(sim::PanelModel::HX2);
    feed(r, "\r\nCFGDATASEND");
    feed(r, sim::EncodeReadTransfer(sim::PanelModel::HX2, img));
    EXPECT_EQ(rig.events.back(), "idle");
    // The message comes just before the closing "idle", hence the second event from the end.
    EXPECT_EQ(rig.events[rig.events.size() - 2], "msg:Configuration was received");
    EXPECT_TRUE(std::equal(img.begin(), img.end(), rig.image.begin()));

    // A block whose Crc16 is right but whose content breaks the image's own Crc32.
    img[100] ^= 1;
    Rig rig2;
    DeviceReply r2 = rig2.make(PanelModel::HX2, 8196);
    feed(r2, "\r\nCFGDATASEND");
    feed(r2, sim::EncodeReadTransfer(sim::PanelModel::HX2, img));
    EXPECT_EQ(rig2.events[rig2.events.size() - 2], "msg:Invalid Data");
}

TEST(DeviceReply, RawReceiveEndsOnTimeoutAndStaysInsideTheImage) {
    Rig rig;
    DeviceReply r = rig.make(PanelModel::HX3);
    feed(r, "\r\nCFGDATASEND");
    // Far short of a whole transfer, so the receive is still open when the timeout comes.
    feed(r, std::string(100, 'z'));
    rig.events.clear();
    r.ResponseTimeout();
    EXPECT_EQ(rig.events,
              (Events{"stopTimer1", "portOff", "error:Device Not Responding", "closeProgress"}));
    EXPECT_EQ(rig.rxMode, 0);
    // After the timeout bytes are read as reply text again, so late ones must not reach the image.
    const auto before = rig.image;
    feed(r, std::string("late bytes"));
    EXPECT_EQ(rig.image, before);

    // A count left by a longer transfer (HX3) when the HX2 editor takes over: nothing is stored
    // past the HX2 transfer, and the receive ends at once.
    Rig small;
    DeviceReply hx2 = small.make(PanelModel::HX2, 8196);
    small.rxMode = 1;
    // Possible on HX3, whose transfer has 3 * 4098 = 12294 bytes, but already beyond the 8196 of
    // HX2.
    small.rxCount = 9000;
    feed(hx2, std::string("\x01", 1));
    EXPECT_EQ(small.rxMode, 0);
    EXPECT_EQ(small.events[small.events.size() - 2], "msg:Invalid Data");

    // JQ8 collects no image: the mode is set, the storage untouched.
    Rig jq;
    DeviceReply jq8 = jq.make(PanelModel::JQ8, 0);
    // More bytes than either of the other models transfers, and the receive still does not end by
    // count.
    feed(jq8, "\r\nCFGDATASEND" + std::string(20000, 'q'));
    EXPECT_EQ(jq.rxMode, 1);
    EXPECT_EQ(jq.events, Events{"log:Receiving configuration data..."});
}

TEST(DeviceCodec, WritesRoundTripThroughThePanelSide) {
    // HX2: block 2's plain text begins with block 1's Crc16; the panel sees both blocks verify.
    std::vector<uint8_t> img = patternImage(sim::PanelModel::HX2);
    std::vector<uint8_t> storage = img;
    // Room for block 2's check word at 8192 and 8193.
    storage.resize(8194);
    std::vector<uint8_t> block1, block2;
    // The order matters. Enciphering block 1 puts its check word at 4096 and 4097, the first two
    // bytes of block 2, and enciphering block 2 then changes them. Block 1 therefore has to be
    // decoded before the second call.
    ASSERT_TRUE(devlink::EncipherBlockHX2(storage.data(), storage.size(), 1));
    ASSERT_TRUE(sim::DecodeWrittenBlock(sim::PanelModel::HX2, storage.data(), block1));
    // The check word covers the enciphered bytes, not the plain ones; storage already holds block
    // 1 in its enciphered form here.
    const uint16_t crc1 = devlink::Crc16(storage.data(), 4096);
    ASSERT_TRUE(devlink::EncipherBlockHX2(storage.data(), storage.size(), 2));
    ASSERT_TRUE(sim::DecodeWrittenBlock(sim::PanelModel::HX2, storage.data() + 4096, block2));
    EXPECT_TRUE(std::equal(block1.begin(), block1.end(), img.begin()));
    // The check word is stored low byte first.
    EXPECT_EQ(block2[0] | block2[1] << 8, crc1);
    EXPECT_TRUE(std::equal(block2.begin() + 2, block2.end(), img.begin() + 4098));
    // One byte too few for block 2's check word, and below it a block number that HX2 does not
    // have. Both are refused.
    EXPECT_FALSE(devlink::EncipherBlockHX2(storage.data(), 8193, 2));
    EXPECT_FALSE(devlink::EncipherBlockHX2(storage.data(), storage.size(), 3));

    std::vector<uint8_t> block(img.begin(), img.begin() + 4096);
    // For HX3 the check word is returned instead of stored, so block 2's data is not overwritten
    // and the caller appends the word itself, low byte first.
    uint16_t crc = devlink::EncipherBlock(block.data(), devlink::kKeyHX3);
    block.push_back(uint8_t(crc));
    block.push_back(uint8_t(crc >> 8));
    std::vector<uint8_t> plain;
    ASSERT_TRUE(sim::DecodeWrittenBlock(sim::PanelModel::HX3, block.data(), plain));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), img.begin()));

    const auto h2 = devlink::WriteHeaderHX2(2);
    EXPECT_EQ(std::string(h2.begin(), h2.end()), "\n\rCFGDATA2");
    // HX3 numbers its blocks with a binary byte, one higher than the block: block 1 gives 0x02,
    // where HX2 sends the digit itself.
    const auto h3 = devlink::WriteHeaderHX3(1);
    EXPECT_EQ(std::string(h3.begin(), h3.end()), std::string("\n\rCFGDATA\x02"));
}

TEST(DeviceCodec, ReadDecimalAsPercentD) {
    struct Case {
        std::string text;
        bool ok;
        int32_t value;
    };
    // Leading white space and one sign are accepted, and reading stops at the first other
    // character, but at least one digit is needed. 2147483647 is the largest 32-bit value; one
    // more is refused and does not wrap around.
    const std::vector<Case> cases = {
        {"123", true, 123},
        {" \t\n+42x", true, 42},
        {"-7", true, -7},
        {"", false, 0},
        {"-", false, 0},
        {"x1", false, 0},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"99999999999999", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(
            devlink::ReadDecimal(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), v),
            c.ok)
            << c.text;
        // The value is compared only on success; a refused text makes no promise about it.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int32_t v = 0;
    EXPECT_TRUE(devlink::ReadDecimal(reinterpret_cast<const uint8_t*>("12345"), 3, v));
    EXPECT_EQ(v, 123); // never reads past the given size
}

} // namespace device_reply_test
