// The libFuzzer side of a target: each fuzzer program runs the target its build names
// (KX_FUZZ_TARGET). With KX_FUZZ_SEEDS set to a folder, the program writes the target's seeds
// there and ends.
#include "fuzz_target.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {
const kxfuzz::Target* target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kxfuzz::StartProcess(*argc, *argv);
    target = kxfuzz::FindTarget(KX_FUZZ_TARGET);
    if (!target) {
        std::fprintf(stderr, "this fuzzer program carries no target '%s'\n", KX_FUZZ_TARGET);
        std::exit(2);
    }
    if (const char* folder = std::getenv("KX_FUZZ_SEEDS")) {
        std::filesystem::create_directories(folder);
        for (const kxfuzz::Seed& s : target->seeds()) {
            std::ofstream out(std::filesystem::path(folder) / s.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(s.bytes.data()),
                      static_cast<std::streamsize>(s.bytes.size()));
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kxfuzz::BeginInput();
    target->run(kxfuzz::Input(data, size));
    kxfuzz::EndInput();
    return 0;
}
