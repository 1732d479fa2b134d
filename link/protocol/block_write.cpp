/*
 * Sends a configuration image to a panel block by block, enciphering each block in the caller's
 * buffer just before it leaves. WriteConfigurationBlocks checks the callback and the size, then
 * picks the model's sequence: HX2 is paced by fixed pauses, HX3 by an answer after each block. An
 * image that was started must not be passed in again, because its finished blocks would be
 * enciphered twice.
 */
#include "link/protocol/block_write.h"

#include <exception>

namespace devlink {

namespace {

void sendText(const BlockWriteLine& line, const char* text, size_t length) {
    line.send(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(length));
}

// Without a waitMs callback the pauses are skipped.
void wait(const BlockWriteLine& line, uint32_t ms) {
    if (line.waitMs)
        line.waitMs(ms);
}

WriteResult writeHX2(uint8_t* storage, size_t size, const BlockWriteLine& line) {
    constexpr uint32_t kAfterBlock[] = {800, 200};
    for (int block = 1; block <= 2; ++block) {
        // Block 2 is enciphered only after block 1 has left, because the send of block 1 runs two
        // bytes into block 2's storage.
        EncipherBlockHX2(storage, size, block);
        if (block == 1)
            sendText(line, kExitCommand, kExitCommandLength);
        const auto header = WriteHeaderHX2(block);
        line.send(header.data(), header.size());
        wait(line, 50);
        line.send(storage + (block - 1) * kBlockSize, kBlockSize + 2);
        wait(line, kAfterBlock[block - 1]);
    }
    return WriteResult::Sent;
}

WriteResult writeHX3(uint8_t* image, const BlockWriteLine& line) {
    for (int block = 1; block <= 3; ++block) {
        uint8_t* data = image + (block - 1) * kBlockSize;
        // The checksum is kept apart and sent after the block, so HX3 needs no room beyond the
        // image.
        const uint16_t crc = EncipherBlock(data, kKeyHX3);
        // Cleared before any byte of the block leaves, so that an early answer is not lost.
        if (line.beforeBlock)
            line.beforeBlock();
        try {
            if (block == 1)
                sendText(line, kExitCommand, kExitCommandLength);
            const auto header = WriteHeaderHX3(block);
            line.send(header.data(), header.size());
            wait(line, 50);
            line.send(data, kBlockSize);
            uint8_t word[2];
            StoreWord(word, crc);
            line.send(word, 2);
        } catch (const std::exception&) {
            return WriteResult::PortFailed;
        }
        // A missing answer ends the write with the later blocks unsent and still plain. Without
        // the callback, the next block follows at once.
        if (line.awaitCfgOk && !line.awaitCfgOk())
            return WriteResult::NoAnswer;
    }
    return WriteResult::Sent;
}

} // namespace

WriteResult WriteConfigurationBlocks(PanelModel model, uint8_t* image, size_t size,
                                     const BlockWriteLine& line) {
    // Only send is required; the other callbacks may be empty.
    if (!line.send)
        return WriteResult::PortFailed;
    switch (model) {
    case PanelModel::HX2:
        // The two extra bytes are read by the send of block 2, which runs past the image's end.
        // The check comes before enciphering, so a rejected image stays unchanged.
        if (size < kImageSizeHX2 + 2)
            return WriteResult::PortFailed;
        try {
            return writeHX2(image, size, line);
        } catch (const std::exception&) {
            return WriteResult::PortFailed;
        }
    case PanelModel::HX3:
        if (size < kImageSizeHX3)
            return WriteResult::PortFailed;
        return writeHX3(image, line);
    case PanelModel::JQ8:
        break;
    }
    return WriteResult::PortFailed;
}

// JQ8, for which WriteConfigurationBlocks sends nothing, gives 0.
int WriteProgressMaximum(PanelModel model) {
    switch (model) {
    case PanelModel::HX2:
        return 8240;
    case PanelModel::HX3:
        return 12336; // 3 × (10 + 4096 + 2) + 8
    case PanelModel::JQ8:
        break;
    }
    return 0;
}

} // namespace devlink
