// HX3 .tcfg files: layout, round trip and the checks on reading.
#include "editors/hx3/config_image_hx3.h"
#include "editors/hx3/hx3_tcfg.h"
#include "link/blowfish.h"
#include "link/checksum.h"
#include "platform/testing/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace hx3_tcfg_test {

using namespace editors::hx3;

namespace {

// Changes a few values from the defaults, in the controls and in the users, so that a round trip
// which merely returned the defaults would be noticed.
ConfigImageHX3 sampleImage() {
    Model m = defaultModel();
    m.controls.Edit46 = "5";
    m.controls.Edit2 = "BEEF";
    m.users[3].User_Name = "Ona";
    ConfigImageHX3 image;
    BuildImage(m, image);
    return image;
}

// Reads a little-endian word. The top byte is widened to unsigned before the shift, since as an
// int a value of 0x80 or more would reach the sign bit.
uint32_t u32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}

// File bytes for a plain image as given, version word included, with a matching Crc32.
std::vector<uint8_t> encipherAsIs(ConfigImageHX3 plain) {
    std::vector<uint8_t> file(kTcfgSize);
    // The checksum covers the plain bytes, so it has to be taken before the next call enciphers
    // them in place. The image is passed by value, which leaves the caller's copy plain.
    const uint32_t crc = devlink::Crc32(plain.data(), kImageSize);
    devlink::BlowfishEncipher(plain.data(), kImageSize, reinterpret_cast<const uint8_t*>(kHx3Key),
                              10);
    std::memcpy(file.data(), plain.data(), kImageSize);
    // Low byte first: a checksum of 0x11223344 puts 0x44 at offset 12288 and 0x11 at 12291.
    for (int b = 0; b < 4; ++b)
        file[kImageSize + b] = static_cast<uint8_t>(crc >> (8 * b));
    return file;
}

TEST(Hx3Tcfg, LayoutIsEncipheredImageAndPlainCrc) {
    ConfigImageHX3 plain = sampleImage();
    const std::vector<uint8_t> file = EncodeTcfg(plain);
    ASSERT_EQ(file.size(), 12292u);
    ConfigImageHX3 deciphered;
    std::memcpy(deciphered.data(), file.data(), kImageSize);
    // The key is spelled out here instead of taken from kHx3Key, so a change to that constant,
    // which would make existing files unreadable, fails this test.
    devlink::BlowfishDecipher(deciphered.data(), kImageSize,
                              reinterpret_cast<const uint8_t*>("Hn2v8rTqXa"), 10);
    EXPECT_EQ(u32(deciphered.data() + 12280), 111026u);
    EXPECT_EQ(u32(deciphered.data() + 12284), 0u);
    EXPECT_EQ(u32(file.data() + 12288), devlink::Crc32(deciphered.data(), kImageSize));
    // EncodeTcfg stamps the version into the image, which BuildImage's result lacks. 111026 is
    // 0x0001B1B2, so its top byte is zero and three bytes are enough to copy; all others must
    // match as they are.
    plain[12280] = deciphered[12280];
    plain[12281] = deciphered[12281];
    plain[12282] = deciphered[12282];
    EXPECT_EQ(deciphered, plain);
}

TEST(Hx3Tcfg, SaveAndOpenRoundTripIsByteExact) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.tcfg");
    const std::vector<uint8_t> file = EncodeTcfg(sampleImage());
    // WriteFileAtomically returns the error text, so an empty string means success.
    ASSERT_EQ(WriteFileAtomically(path, file), "");
    std::vector<uint8_t> read;
    ASSERT_TRUE(ReadFileBytes(path, kTcfgSize, read));
    EXPECT_EQ(read, file);
    ConfigImageHX3 image{};
    ASSERT_EQ(DecodeTcfg(read, image), TcfgStatus::Ok);
    // Building from what was shown and saving again gives the same file.
    Model m = defaultModel();
    // The model goes through the decoded image and back, so a field that ShowImage and BuildImage
    // treat differently shows up as a difference in the file bytes.
    ShowImage(image, m, {});
    ConfigImageHX3 rebuilt;
    BuildImage(m, rebuilt);
    EXPECT_EQ(EncodeTcfg(rebuilt), file);
    EXPECT_EQ(m.controls.Edit2, "BEEF");
    EXPECT_EQ(m.users[3].User_Name, "Ona");
}

TEST(Hx3Tcfg, DamagedFilesAreRefusedAndTheImageUntouched) {
    const std::vector<uint8_t> good = EncodeTcfg(sampleImage());
    ConfigImageHX3 untouched;
    // A fill pattern makes even a partial write by a refused decode visible in the comparison
    // below.
    untouched.fill(0x5A);

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        TcfgStatus status;
    };
    std::vector<Case> cases;
    // These offsets are the first enciphered byte, one in the middle, the last one (12287) and the
    // first checksum byte (12288), so damage to either part of the file is covered.
    for (size_t at : {size_t{0}, size_t{5000}, size_t{12287}, size_t{12288}}) {
        std::vector<uint8_t> f = good;
        f[at] ^= 0x01;
        cases.push_back({"one byte changed", f, TcfgStatus::WrongData});
    }
    cases.push_back({"truncated", {good.begin(), good.end() - 1}, TcfgStatus::WrongData});
    // Only the first 12292 bytes are read: what follows them does not count.
    cases.push_back({"longer", good, TcfgStatus::Ok});
    // Extends the case just added, so it must come before the next push_back.
    cases.back().file.insert(cases.back().file.end(), {0x00, 0xFF, 0x12});
    cases.push_back({"empty", {}, TcfgStatus::WrongData});
    ConfigImageHX3 plain = sampleImage();
    // One above and one below the accepted range, which runs from 111026 to 161226 with both ends
    // included.
    const uint32_t versions[] = {161227, 111025};
    for (uint32_t v : versions) {
        for (int b = 0; b < 4; ++b)
            plain[12280 + b] = static_cast<uint8_t>(v >> (8 * b));
        // EncodeTcfg would stamp its own version. encipherAsIs keeps this one and adds a matching
        // checksum, so the refusal comes from the version and not from WrongData.
        cases.push_back({"version out of range", encipherAsIs(plain), TcfgStatus::Incompatible});
    }
    for (uint32_t v : {111026u, 161226u}) {
        for (int b = 0; b < 4; ++b)
            plain[12280 + b] = static_cast<uint8_t>(v >> (8 * b));
        cases.push_back({"version in range", encipherAsIs(plain), TcfgStatus::Ok});
    }

    for (const Case& c : cases) {
        // Each case starts from a fresh copy, because a successful decode overwrites the image.
        ConfigImageHX3 image = untouched;
        EXPECT_EQ(DecodeTcfg(c.file, image), c.status) << c.name;
        if (c.status != TcfgStatus::Ok) {
            EXPECT_EQ(image, untouched) << c.name;
        }
    }
    EXPECT_EQ(TcfgMessage(TcfgStatus::WrongData), "Wrong configuration data");
    EXPECT_EQ(TcfgMessage(TcfgStatus::Incompatible),
              "Configuration software is incompatible with configuration data.");
}

TEST(Hx3Tcfg, FailedWriteLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.tcfg");
    const std::vector<uint8_t> old = EncodeTcfg(sampleImage());
    ASSERT_EQ(WriteFileAtomically(path, old), "");
    // A folder that does not exist: the error is reported.
    EXPECT_NE(WriteFileAtomically(dir.filePath("none/x.tcfg"), old), "");
    // A read-only folder: the old file stays as it was.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool writable = QFileInfo(dir.path()).isWritable(); // root ignores permissions
    if (!writable) {
        // The ten bytes differ from the old file in size and content, so a write that got through
        // would fail the next check.
        EXPECT_NE(WriteFileAtomically(path, std::vector<uint8_t>(10, 1)), "");
        EXPECT_EQ(testing_support::readFileBytes(path), old);
    }
    // Write permission has to come back before the test ends, or QTemporaryDir could not remove
    // the file and its folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(Hx3Tcfg, ShippedDefaultConfigurationOpens) {
    // Reads the copy in the build folder, so the build must have put the default configuration
    // there before this test runs.
    const QString path = QString(KX_BINARY_DIR) + "/app/DefaultConfig/HX3_Default.tcfg";
    std::vector<uint8_t> file;
    ASSERT_TRUE(ReadFileBytes(path, kTcfgSize, file));
    ConfigImageHX3 image;
    ASSERT_EQ(DecodeTcfg(file, image), TcfgStatus::Ok);
    // ShowImage writes over a default model, so the values checked below are those the editor
    // would show after opening the file.
    Model m = defaultModel();
    ShowImage(image, m, {});
    EXPECT_EQ(m.controls.Edit39, "500");
    EXPECT_EQ(m.controls.Edit10, "480317");
    EXPECT_EQ(m.zones[0].Zn_Def, "delay");
    // Made from entries of the pick lists: a fresh editor shows no "ERROR".
    for (const Zone& z : m.zones) {
        EXPECT_NE(z.Partition, "ERROR") << z.Zone_ID;
        EXPECT_NE(z.Zn_Def, "ERROR") << z.Zone_ID;
        EXPECT_NE(z.Zone_Type, "ERROR") << z.Zone_ID;
    }
    for (const auto& o : m.outputs)
        EXPECT_NE(o.Out_Def, "ERROR") << o.Out_ID;
    EXPECT_EQ(m.zones[3].Zn_Def, "24 hours");
    EXPECT_EQ(m.zones[10].Partition, "1");
    EXPECT_EQ(m.outputs[2].Out_Def, "System State");
    EXPECT_EQ(m.users[0].User_Code, "5830");
    EXPECT_EQ(m.partitions[7].P_Name, "Parttion 8");
}

} // namespace

} // namespace hx3_tcfg_test
