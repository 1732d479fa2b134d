#pragma once
// Writing a configuration image to a panel in enciphered, checksummed blocks. HX2 sends its two
// blocks with fixed pauses and one "CfgOK" comes at the end (seen by the reply engine after the
// write); HX3 waits for a "CfgOK" after each of its three blocks.
#include "link/protocol/device_reply.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace devlink {

// What a write needs of the line. Send and waits may raise when the port fails.
struct BlockWriteLine {
    std::function<void(const uint8_t*, uint32_t)> send;
    std::function<void(uint32_t ms)> waitMs;
    // HX3: called before any byte of a block leaves (clear the answer flags), and after the block
    // to wait for the panel's "CfgOK"; false when none came.
    std::function<void()> beforeBlock;
    std::function<bool()> awaitCfgOk;
};

enum class WriteResult { Sent, PortFailed, NoAnswer };

// `image` holds the plain image: HX2 at least 8194 bytes, HX3 at least 12288; it holds ciphertext
// afterwards. A short image sends nothing and gives PortFailed.
WriteResult WriteConfigurationBlocks(PanelModel model, uint8_t* image, size_t size,
                                     const BlockWriteLine& line);

// The progress window's maximum for a write: the bytes that leave.
int WriteProgressMaximum(PanelModel model);

} // namespace devlink
