// Codec throughput over one HX3 image (12288 bytes) and over 1 MiB, beside zlib's crc32 and,
// when present, OpenSSL's Blowfish ECB, so the ratios can be read from one run.
#include "link/blowfish.h"
#include "link/checksum.h"

#include <benchmark/benchmark.h>
#include <vector>
#include <zlib.h>
#ifdef KX_HAVE_OPENSSL
#include <openssl/blowfish.h>
#endif

namespace {
// Fills n bytes with a fixed pattern, so each run and each codec sees the same input. The factor
// 131 is odd, so the low byte goes through all 256 values before it repeats: 7, 138, then 269 -
// 256 = 13.
std::vector<uint8_t> buffer(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 131 + 7);
    return b;
}
// Both ciphers use these ten bytes. The calls pass the length as a literal 10, so a change of key
// size must be made there too.
const uint8_t kKey[10] = {'B', 'e', 'n', 'c', 'h', 'K', 'e', 'y', '0', '1'};

void BM_Crc16(benchmark::State& s) {
    auto b = buffer(size_t(s.range(0)));
    for (auto _ : s)
        benchmark::DoNotOptimize(devlink::Crc16(b.data(), b.size()));
    // Iterations times the buffer size is what turns the measured time into bytes per second. The
    // buffer is made before the loop and stays out of that time.
    s.SetBytesProcessed(int64_t(s.iterations()) * s.range(0));
}
void BM_Crc32(benchmark::State& s) {
    auto b = buffer(size_t(s.range(0)));
    for (auto _ : s)
        benchmark::DoNotOptimize(devlink::Crc32(b.data(), b.size()));
    s.SetBytesProcessed(int64_t(s.iterations()) * s.range(0));
}
void BM_ZlibCrc32(benchmark::State& s) {
    auto b = buffer(size_t(s.range(0)));
    for (auto _ : s)
        benchmark::DoNotOptimize(crc32(0, b.data(), uInt(b.size())));
    s.SetBytesProcessed(int64_t(s.iterations()) * s.range(0));
}
void BM_BlowfishEncipher(benchmark::State& s) {
    auto b = buffer(size_t(s.range(0)));
    for (auto _ : s)
        benchmark::DoNotOptimize(devlink::BlowfishEncipher(b.data(), int(b.size()), kKey, 10));
    s.SetBytesProcessed(int64_t(s.iterations()) * s.range(0));
}
// Deciphers the plain pattern, not the output of the encipher bench: only the cost matters here,
// and the result is not compared with anything.
void BM_BlowfishDecipher(benchmark::State& s) {
    auto b = buffer(size_t(s.range(0)));
    for (auto _ : s)
        benchmark::DoNotOptimize(devlink::BlowfishDecipher(b.data(), int(b.size()), kKey, 10));
    s.SetBytesProcessed(int64_t(s.iterations()) * s.range(0));
}
#ifdef KX_HAVE_OPENSSL
// Key schedule on every call, like ours.
void BM_OpenSslBlowfishEcb(benchmark::State& s) {
    auto b = buffer(size_t(s.range(0)));
    for (auto _ : s) {
        BF_KEY key;
        BF_set_key(&key, 10, kKey);
        // Works in place, so each iteration encrypts the ciphertext the last one left. Only whole
        // 8-byte blocks are taken: 12288 bytes make 1536 blocks, and both registered sizes divide
        // evenly.
        for (size_t i = 0; i + 8 <= b.size(); i += 8)
            BF_ecb_encrypt(b.data() + i, b.data() + i, &key, BF_ENCRYPT);
        // The output stays in b and is never read, so this makes the compiler treat those writes
        // as needed.
        benchmark::ClobberMemory();
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * s.range(0));
}
BENCHMARK(BM_OpenSslBlowfishEcb)->Arg(12288)->Arg(1 << 20);
#endif
} // namespace

BENCHMARK(BM_Crc16)->Arg(12288)->Arg(1 << 20);
BENCHMARK(BM_Crc32)->Arg(12288)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(12288)->Arg(1 << 20);
BENCHMARK(BM_BlowfishEncipher)->Arg(12288)->Arg(1 << 20);
BENCHMARK(BM_BlowfishDecipher)->Arg(12288)->Arg(1 << 20);
BENCHMARK_MAIN();
