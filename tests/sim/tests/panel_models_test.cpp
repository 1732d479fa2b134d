// The HX2 and HX3 panels against the wire format, checked with the bare cipher and checksums.
#include "link/blowfish.h"
#include "link/checksum.h"
#include "tests/sim/simulated_panel.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace panel_models_test {

using sim::PanelModel;
using Bytes = std::vector<uint8_t>;

namespace {

// The program's end of the line.
class Line {
public:
    // O_NOCTTY keeps the pty from becoming the test process's controlling terminal. A failed open
    // leaves -1, which ok() reports.
    explicit Line(const sim::SimulatedPanel& panel)
        : fd_(open(panel.devicePath().c_str(), O_RDWR | O_NOCTTY)) {}
    ~Line() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // A failed ASSERT leaves just this helper; the calling test runs on, marked as failed.
    void write(const Bytes& b) { ASSERT_EQ(::write(fd_, b.data(), b.size()), ssize_t(b.size())); }
    void write(const std::string& s) { write(Bytes(s.begin(), s.end())); }
    // Reads until `count` bytes came or the line stayed quiet for `quietMs`.
    Bytes read(size_t count, int quietMs = 1000) {
        Bytes out;
        while (out.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            // The quiet time starts anew for each chunk, so the whole read may last longer than
            // quietMs. A timeout gives a short result, not a failure.
            if (poll(&p, 1, quietMs) <= 0)
                break;
            uint8_t buf[4096];
            // Never takes more than was asked for, so what follows stays in the line for the next
            // read.
            ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - out.size()));
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    std::string text(size_t count, int quietMs = 1000) {
        Bytes b = read(count, quietMs);
        return std::string(b.begin(), b.end());
    }

private:
    int fd_;
};

// Both keys have 10 characters, the length passed to the cipher calls below.
const uint8_t* key(PanelModel m) {
    return reinterpret_cast<const uint8_t*>(m == PanelModel::HX2 ? "kP4w9zLmQe" : "Hn2v8rTqXa");
}
uint16_t word(const uint8_t* p) {
    // Low byte first: 0x34, 0x12 gives 0x1234.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

Bytes pattern(PanelModel m) {
    Bytes img(sim::ImageSize(m));
    // Runs through all 256 byte values and then repeats: index 0 gives 1, index 19 gives 248, and
    // index 20 gives 261, stored as 5.
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<uint8_t>(i * 13 + 1);
    return img;
}

// What the program sends for a write: exit, then per block the header, 4096 enciphered bytes
// and the Crc16 of the ciphertext. HX2's second block starts at 4096 of the storage, after
// block 1's check word was stored there.
Bytes writeStream(PanelModel m, Bytes image, int corruptBlock = 0) {
    Bytes out;
    const std::string exit = "\n\rexit\n\r";
    out.insert(out.end(), exit.begin(), exit.end());
    // Two spare bytes give the last block's check word a place, at 8192 for HX2, and let the last
    // HX3 slice below end inside the buffer.
    image.resize(image.size() + 2);
    for (size_t b = 0; b < sim::BlockCount(m); ++b) {
        const std::string head = "\n\rCFGDATA";
        out.insert(out.end(), head.begin(), head.end());
        // HX2 ids are the characters '1' and '2', HX3 ids the bytes 2, 3 and 4.
        out.push_back(m == PanelModel::HX2 ? uint8_t('1' + b) : uint8_t(0x02 + b));
        // HX3 sends each block's check word on its own, HX2 from the storage
        Bytes own(image.begin() + 4096 * b, image.begin() + 4096 * (b + 1) + 2);
        // For HX2 this points into the storage, so block 1's check word overwrites bytes
        // 4096..4097 before block 2 is enciphered. HX3 works on a copy and leaves the next block's
        // start alone.
        uint8_t* block = m == PanelModel::HX2 ? image.data() + 4096 * b : own.data();
        devlink::BlowfishEncipher(block, 4096, key(m), 10);
        const uint16_t crc = devlink::Crc16(block, 4096);
        block[4096] = uint8_t(crc);
        block[4097] = uint8_t(crc >> 8);
        out.insert(out.end(), block, block + 4098);
        // Flips one bit of the check word's high byte in the stream alone; the storage keeps the
        // right word. Blocks count from 1 here, and 0 damages none.
        if (corruptBlock == int(b) + 1)
            out.back() ^= 1;
    }
    return out;
}

} // namespace

TEST(PanelModels, ReadSendsVersionAndTheModelsTransfer) {
    for (PanelModel m : {PanelModel::HX2, PanelModel::HX3}) {
        sim::SimulatedPanel panel(m);
        const Bytes img = pattern(m);
        panel.setImage(img);
        panel.setVersionText("V-42");
        Line line(panel);
        ASSERT_TRUE(line.ok());
        line.write(sim::SimulatedPanel::readCommand());
        const std::string lead = "\r\nVerID:V-42\r\nCFGDATASEND";
        // Reads exactly the lead text, so that the next read starts at the first transfer byte.
        EXPECT_EQ(line.text(lead.size()), lead);
        const size_t blocks = sim::BlockCount(m);
        // Each block is 4096 bytes and a two-byte check word: 8196 bytes for HX2, 12294 for HX3.
        Bytes t = line.read(blocks * 4098);
        ASSERT_EQ(t.size(), blocks * 4098);
        for (size_t b = 0; b < blocks; ++b) {
            uint8_t* block = t.data() + b * 4098;
            // Must be taken before the next call, which deciphers the block in place.
            const uint16_t cipherCrc = devlink::Crc16(block, 4096);
            devlink::BlowfishDecipher(block, 4096, key(m), 10);
            // HX2 checks the ciphertext, HX3 the plain text
            const uint16_t expected =
                m == PanelModel::HX2 ? cipherCrc : devlink::Crc16(block, 4096);
            EXPECT_EQ(word(block + 4096), expected) << int(m) << " block " << b;
            EXPECT_EQ(0, std::memcmp(block, img.data() + b * 4096, 4096));
        }
        // Nothing may follow the transfer; 50 ms of quiet is taken as its end.
        EXPECT_EQ(line.read(1, 50).size(), 0u);
    }
}

TEST(PanelModels, WritesAreAnsweredPerModelAndReplaceTheImage) {
    struct Case {
        PanelModel model;
        int corruptBlock;
        std::string answers;
        bool replaced;
    };
    // HX3 answers block by block, so a bad block 2 shows as one OK and one error. HX2 answers
    // once, so a bad block 1 shows after block 2 has come in.
    const std::vector<Case> cases = {
        {PanelModel::HX3, 0, "\r\nCfgOK\r\n\r\nCfgOK\r\n\r\nCfgOK\r\n", true},
        {PanelModel::HX3, 2, "\r\nCfgOK\r\n\r\nWRITEERROR\r\n", false},
        {PanelModel::HX2, 0, "\r\nCfgOK\r\n", true},
        {PanelModel::HX2, 1, "\r\nWRITEERROR\r\n", false},
    };
    for (const Case& c : cases) {
        sim::SimulatedPanel panel(c.model);
        Line line(panel);
        const Bytes img = pattern(c.model);
        Bytes stream = writeStream(c.model, img, c.corruptBlock);
        // Takes off block 3: 9 header bytes, the id and 4098 block bytes make 4108.
        if (c.corruptBlock == 2 && c.model == PanelModel::HX3)
            stream.resize(stream.size() - 4108); // the program stops after the error
        line.write(stream);
        // Asks for one byte more than expected so that a surplus answer would show. The panel
        // updates its image and counters before it answers, so they can be checked after this.
        EXPECT_EQ(line.text(c.answers.size() + 1, 300), c.answers);
        EXPECT_EQ(panel.imagesWritten(), c.replaced ? 1 : 0);
        // A failed write must leave the image the panel was built with.
        Bytes expected = c.replaced ? img : sim::SimulatedPanel::defaultImage(c.model);
        if (c.replaced && c.model == PanelModel::HX2) {
            // bytes 4096..4097 carry block 1's check word, not a setting
            Bytes cipher(img.begin(), img.begin() + 4096);
            devlink::BlowfishEncipher(cipher.data(), 4096, key(c.model), 10);
            const uint16_t crc = devlink::Crc16(cipher.data(), 4096);
            // writeStream() put this word in its own copy of the image, so img lacks it and the
            // expected image has to be patched.
            expected[4096] = uint8_t(crc);
            expected[4097] = uint8_t(crc >> 8);
        }
        EXPECT_EQ(panel.image(), expected) << int(c.model) << " corrupt " << c.corruptBlock;
    }
}

TEST(PanelModels, MisbehaviourOnRequest) {
    const PanelModel m = PanelModel::HX3;
    {
        sim::SimulatedPanel panel(m);
        panel.setFaults({.silent = true});
        Line line(panel);
        // Two different commands, and neither may bring an answer.
        line.write(sim::SimulatedPanel::readCommand() + "\rGetTimer");
        EXPECT_TRUE(line.read(1, 200).empty());
    }
    {
        sim::SimulatedPanel panel(m);
        panel.setFaults({.corruptReadAt = 5000, .dropAfterBytes = 6000});
        Line line(panel);
        line.write(sim::SimulatedPanel::readCommand());
        // Asks for far more than will come, so the read ends through 300 ms of quiet after the
        // cut.
        const Bytes got = line.read(30000, 300);
        const Bytes good = sim::EncodeReadTransfer(m, panel.image());
        // The text before the transfer has 27 bytes: 2 for the line break, 6 for "VerID:", 6 for
        // the default version, 2 and 11 for the rest.
        ASSERT_EQ(got.size(), 27u + 6000u);
        EXPECT_EQ(got[27 + 5000], good[5000] ^ 0x10);
        // The neighbouring byte is unchanged, which pins the damage to offset 5000.
        EXPECT_EQ(got[27 + 4999], good[4999]);
    }
    {
        sim::SimulatedPanel panel(m);
        panel.setFaults({.answerBlocksUpTo = 1});
        Line line(panel);
        line.write(writeStream(m, pattern(m)));
        EXPECT_EQ(line.text(100, 300), "\r\nCfgOK\r\n");
        // All three blocks are taken in although just the first was answered.
        EXPECT_EQ(panel.blocksWritten(), 3);
    }
    {
        sim::SimulatedPanel panel(m);
        panel.setFaults({.writeErrorAtBlock = 1});
        Line line(panel);
        Bytes firstBlock = writeStream(m, pattern(m));
        // Keeps the 8-byte exit command, 10 bytes of header and id, and block 1. Its check word is
        // right, so the error comes from the fault alone.
        firstBlock.resize(8 + 10 + 4098);
        line.write(firstBlock);
        EXPECT_EQ(line.text(100, 300), "\r\nWRITEERROR\r\n");
    }
    {
        // The line drops in the middle of block 2: the rest goes nowhere, nothing is answered.
        sim::SimulatedPanel panel(m);
        // Block 1 passes because the drop waits for block 2. There the 1000th byte ends it, and
        // the other 3098 bytes and block 3 are swallowed.
        panel.setFaults({.dropAfterBytes = 1000, .dropBlock = 2});
        Line line(panel);
        line.write(writeStream(m, pattern(m)));
        EXPECT_EQ(line.text(100, 300), "\r\nCfgOK\r\n");
        EXPECT_EQ(panel.blocksWritten(), 1);
        EXPECT_EQ(panel.imagesWritten(), 0);
    }
}

TEST(PanelModels, ClockSetAndRead) {
    sim::SimulatedPanel panel(PanelModel::HX2);
    Line line(panel);
    line.write(std::string("\rSetTimer") + std::string("\x1f\x01\x02\x07\x08\x09", 6));
    // Setting the clock brings no answer, so the counter is what tells that all six bytes have
    // arrived.
    ASSERT_TRUE(panel.waitFor([&] { return panel.clockSets() == 1; }, 2000));
    EXPECT_EQ(panel.clock(), (std::array<uint8_t, 6>{31, 1, 2, 7, 8, 9}));
    line.write("\rGetTimer");
    // 2 bytes of line break, 10 of "SystemTime" and 6 of clock make 18.
    EXPECT_EQ(line.text(18), std::string("\r\nSystemTime\x1f\x01\x02\x07\x08\x09", 18));
}

} // namespace panel_models_test

namespace panel_models_test {

// The panel side's .tcfg files: the enciphered image and the model's check word, read back only
// when the word matches the bytes it covers.
TEST(PanelModels, TcfgFilesOfBothModels) {
    for (PanelModel m : {PanelModel::HX2, PanelModel::HX3}) {
        SCOPED_TRACE(m == PanelModel::HX2 ? "HX2" : "HX3");
        Bytes image(sim::ImageSize(m));
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i * 7 + 3);
        // Sealing comes after the fill, as the check word has to match the final bytes.
        if (m == PanelModel::HX2)
            sim::SealImageHX2(image);
        const Bytes file = sim::EncodeTcfg(m, image);
        ASSERT_EQ(file.size(), image.size() + 4);
        Bytes plain(file.begin(), file.begin() + long(image.size()));
        // The image is one cipher run here, without the check words that split the blocks on the
        // line.
        devlink::BlowfishDecipher(plain.data(), plain.size(),
                                  reinterpret_cast<const uint8_t*>(sim::CipherKey(m)), 10);
        EXPECT_EQ(plain, image);
        const uint32_t crc = devlink::Crc32(image.data(), image.size());
        const Bytes trailer(file.end() - 4, file.end());
        const Bytes word{uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)};
        // HX2 files end in four zero bytes; HX3 files end in the Crc32 of the plain image, low
        // byte first.
        EXPECT_EQ(trailer, m == PanelModel::HX2 ? Bytes(4, 0) : word);

        Bytes back;
        std::string why;
        ASSERT_TRUE(sim::DecodeTcfg(m, file, back, why)) << why;
        EXPECT_EQ(back, image);

        const struct {
            const char* what;
            size_t flipAt; // a byte of the plain image changed before enciphering
            long sizeChange;
            bool accepted;
        } cases[] = {
            {"a covered byte", 100, 0, false},
            {"a byte past the HX2 check word's reach", 5000, 0, m == PanelModel::HX2},
            {"one byte short", image.size(), -1, false},
            {"one byte more", image.size(), 1, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            Bytes changed = image;
            // The size cases use image.size() as offset, which means no byte is flipped.
            if (c.flipAt < changed.size())
                changed[c.flipAt] ^= 0x40;
            Bytes damaged = sim::EncodeTcfg(m, changed);
            // EncodeTcfg() gives the changed HX3 image a new, matching word, so the old one is put
            // back to make them disagree. HX2 needs no such step, because its word lies inside the
            // image.
            if (m == PanelModel::HX3 && c.flipAt < changed.size())
                std::copy(trailer.begin(), trailer.end(), damaged.end() - 4); // the old word
            if (c.sizeChange < 0)
                damaged.pop_back();
            else if (c.sizeChange > 0)
                damaged.push_back(0);
            why.clear();
            EXPECT_EQ(sim::DecodeTcfg(m, damaged, back, why), c.accepted) << why;
            // A reason must be given exactly when the file is refused; why is cleared before each
            // case so an old text cannot count.
            EXPECT_EQ(why.empty(), c.accepted);
        }
    }
}

} // namespace panel_models_test
