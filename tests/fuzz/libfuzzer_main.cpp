// The libFuzzer side of a target: each fuzzer program carries one target. With KX_FUZZ_SEEDS set
// to a folder, the program writes the target's seeds there and ends.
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
    if (kxfuzz::Targets().size() != 1) {
        std::fprintf(stderr, "a fuzzer program carries exactly one target\n");
        std::exit(2);
    }
    target = &kxfuzz::Targets().front();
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
