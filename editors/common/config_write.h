#pragma once
// The HX2 editor's configuration write: everything on the main thread, with fixed pauses, and one
// "CfgOK" from the panel at the end (handled by the reply engine once this returns).
#include <cstddef>
#include <cstdint>

class QTimer;

namespace devreply {

// `storage` holds the plain image just built from the controls (at least 8194 bytes; it holds
// ciphertext afterwards). Shows the progress window (maximum 8240), sends "\n\rexit\n\r", block 1
// under "\n\rCFGDATA1" (50 ms after the header, 800 ms after the block), block 2 under
// "\n\rCFGDATA2" (50 ms, 200 ms), then starts `responseTimer`. A port that fails while sending
// ends the write: progress window closed, port closed, "Device Not Responding".
void SendImageHX2(uint8_t* storage, size_t size, QTimer* responseTimer);

inline constexpr int kProgressMaximumHX2 = 8240;

} // namespace devreply
