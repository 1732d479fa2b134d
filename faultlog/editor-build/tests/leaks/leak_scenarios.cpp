// kx_leak_scenarios <case> <switches> <out file>: a program that carries the leak catcher (its
// module data turns it on) and loses, overruns or frees memory twice on command. Its own leak
// procedures write what the catcher hands them to the out file, one line each:
//   start | leak <class> <size> <count> <creating routine> | show | done | overrun | multifree
//   | kept <words> | misaligned
// The switches (besides the active bit) replace those of the module data.
#include "faultlog/editor-build/leak_blocks.h"
#include "faultlog/editor-build/leak_stacks.h"
#include "platform/process_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

namespace leak_scenarios {

int out = -1;

void say(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = write(out, text.data(), text.size());
}

void onStart() {
    say("start");
}

void onAdd(const char* name, uint64_t size, uint32_t count, const uintptr_t* stack) {
    static faultlog::TLeakCode* code = nullptr; // the process ends right after the report
    if (!code) {
        auto modules = std::make_shared<faultlog::TFaultFacts>();
        for (const auto& m : platform::loadedModules())
            modules->Modules.push_back({m.Base, m.Size, m.Path});
        code = new faultlog::TLeakCode(modules);
    }
    say("leak " + std::string(name) + " " + std::to_string(size) + " " + std::to_string(count) +
        " " + code->RoutineName(stack[0]));
}

void onShow() {
    say("show");
}

void onDone() {
    say("done");
}

void onOverrun(uintptr_t) {
    say("overrun");
}

void onMultipleFree(uintptr_t) {
    say("multifree");
}

// Keeps the compiler from seeing through the pointers it would otherwise warn about.
template <typename T> T* launder(T* p) {
    asm volatile("" : "+r"(p));
    return p;
}

// An object whose constructor allocates buffers of its own.
class TLeakyList {
public:
    __attribute__((noinline)) TLeakyList() {
        for (auto*& b : buffers_)
            b = new char[40];
    }
    virtual ~TLeakyList() {
        for (auto* b : buffers_)
            delete[] b;
    }

private:
    char* buffers_[3] = {};
};

__attribute__((noinline)) void loseTen() {
    for (int i = 0; i < 10; ++i)
        launder(new char[100])[0] = 1;
}

__attribute__((noinline)) void loseList() {
    launder(new TLeakyList);
}

__attribute__((noinline)) void loseMany() {
    for (size_t size = 1; size <= 1100; ++size)
        launder(new char[size])[0] = 1;
}

__attribute__((noinline)) void keepNothing() {
    auto* list = new TLeakyList;
    auto* data = new int[5];
    delete list;
    delete[] data;
}

__attribute__((noinline)) void overrun() {
    char* p = launder(new char[16]);
    launder(p)[16] = 1;
    delete[] p;
}

__attribute__((noinline)) void freeTwice() {
    int* p = launder(new int(7));
    delete p;
    delete launder(p);
}

// A block from before the catcher tracked, and a foreign block at a page start: both go to the
// previous allocator.
__attribute__((noinline)) void freeForeign() {
    faultlog::SetLeakTracking(false);
    int* early = launder(new int(1));
    faultlog::SetLeakTracking(true);
    delete early;
    void* page = nullptr;
    if (posix_memalign(&page, 4096, 64) == 0)
        ::operator delete(launder(page));
}

__attribute__((noinline)) uintptr_t returnAddress() {
    return reinterpret_cast<uintptr_t>(__builtin_return_address(0));
}

// A block whose frame chain ends at once, as in code without frame pointers: the words of the
// stack above it, among values that are no code (a count, a local's address, a block), name
// the routine. Says how many words the block keeps.
__attribute__((noinline)) void loseWithoutChain() {
    void* heap = std::malloc(16);
    uintptr_t frame[faultlog::kLeakStackDepth + 2] = {};
    frame[2] = 7;
    frame[3] = reinterpret_cast<uintptr_t>(&frame[0]);
    frame[4] = reinterpret_cast<uintptr_t>(heap);
    frame[5] = returnAddress();
    void* data = launder(faultlog::LeakGetMem(24, 0, reinterpret_cast<void* const*>(frame)));
    std::memset(data, 0, 24);
    const faultlog::TLeakBlockHeader* h = faultlog::LeakHeaderOf(data);
    say("kept " + std::to_string(h->RawWords + h->FrameWords));
    std::free(heap);
}

// A block aligned beyond 16 bytes.
__attribute__((noinline)) void loseAligned() {
    auto* p = launder(static_cast<char*>(::operator new(100, std::align_val_t(64))));
    if (reinterpret_cast<uintptr_t>(p) % 64 != 0)
        say("misaligned");
    std::memset(p, 0, 100);
}

} // namespace leak_scenarios

int main(int argc, char** argv) {
    using namespace leak_scenarios;
    if (argc < 4)
        return 2;
    out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        return 2;
    auto& link = faultlog::LeakCatcherLink;
    if (!link.Active)
        return 3;
    link.Switches = static_cast<uint8_t>(faultlog::lkActive | std::strtoul(argv[2], nullptr, 0));
    link.Procedures = {onStart, onAdd, onShow, onDone, onOverrun, onMultipleFree};
    const std::string what = argv[1];
    if (what == "none")
        keepNothing();
    else if (what == "ten")
        loseTen();
    else if (what == "list")
        loseList();
    else if (what == "many")
        loseMany();
    else if (what == "overrun")
        overrun();
    else if (what == "twice")
        freeTwice();
    else if (what == "foreign")
        freeForeign();
    else if (what == "chainless")
        loseWithoutChain();
    else if (what == "aligned")
        loseAligned();
    else
        return 2;
    return 0;
}
