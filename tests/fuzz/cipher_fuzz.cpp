// The ciphers that read outside data: the devices' Blowfish (configuration images, .tcfg files)
// and the exception library's chained block cipher (enciphered debug names and options). Any
// bytes decipher within their length and encipher back. The first byte gives the key's length.
#include "fuzz_target.h"

#include "faultlog/core/cipher.h"
#include "link/blowfish.h"

#include <cstdlib>

namespace cipher_fuzz {
namespace {

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    // The byte is taken before the rest is measured: the arguments of one call are evaluated
    // in any order.
    const uint8_t keyByte = s.Byte();
    const size_t keyLength = std::min<size_t>(keyByte % 57, s.Rest().size());
    const std::vector<uint8_t> key(s.Rest().begin(), s.Rest().begin() + keyLength);
    const std::vector<uint8_t> data(s.Rest().begin() + keyLength, s.Rest().end());

    std::vector<uint8_t> work = data;
    const int length = static_cast<int>(work.size());
    const int done = devlink::BlowfishDecipher(work.data(), length, key.data(),
                                               static_cast<int>(key.size()));
    if (done < 0 || done > length)
        std::abort();
    devlink::BlowfishEncipher(work.data(), length, key.data(), static_cast<int>(key.size()));
    if (work != data)
        std::abort();

    faultlog::SetCipherKey(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    faultlog::DecryptBuffer(data.data(), work.data(), work.size());
    faultlog::EncryptBuffer(work.data(), work.data(), work.size());
    if (work != data)
        std::abort();
}

kxfuzz::Seeds seeds() {
    kxfuzz::Bytes seed{10};
    for (char c : std::string("kP4w9zLmQe"))
        seed.push_back(static_cast<uint8_t>(c));
    for (int i = 0; i < 35; ++i)
        seed.push_back(static_cast<uint8_t>(i * 13));
    return {{"hx2-key", seed}};
}

const kxfuzz::Registration registration("cipher", run, seeds);
} // namespace
} // namespace cipher_fuzz
