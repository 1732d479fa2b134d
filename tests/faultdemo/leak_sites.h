#pragma once
// Memory the fault demonstration loses, overruns or frees twice on command; the leak demo loses
// the same, for the side check under the sanitizers' leak checker.

namespace faultdemo {

// A block of data, ten alike, and an object with the buffers its constructor made.
void LoseMemory();
// A byte written past a block's end, then the block freed.
void WritePastEnd();
void FreeTwice();

} // namespace faultdemo
