#include "leak_sites.h"

#include <cstring>

namespace faultdemo {

// An object that owns buffers made by its constructor.
class TLostList {
public:
    __attribute__((noinline)) TLostList() {
        for (auto*& b : buffers_)
            b = new char[64];
    }
    virtual ~TLostList() {
        for (auto* b : buffers_)
            delete[] b;
    }

private:
    char* buffers_[2] = {};
};

// Keeps the compiler from seeing through a pointer it would warn about.
template <typename T> T* opaque(T* p) {
    asm volatile("" : "+r"(p));
    return p;
}

__attribute__((noinline)) void LoseMemory() {
    std::memset(opaque(new char[4096]), 1, 4096);
    for (int i = 0; i < 10; ++i)
        std::memset(opaque(new char[100]), 2, 100);
    opaque(new TLostList);
}

__attribute__((noinline)) void WritePastEnd() {
    char* block = opaque(new char[16]);
    opaque(block)[16] = 1;
    delete[] block;
}

__attribute__((noinline)) void FreeTwice() {
    int* block = opaque(new int(7));
    delete block;
    delete opaque(block);
}

} // namespace faultdemo
