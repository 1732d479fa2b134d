// Writes the initial Blowfish P-array and S-boxes: the fraction of pi in hexadecimal, taken as
// 32-bit words, computed by Machin's formula in fixed point. Run at build time.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
// 18 words for the P-array and 1024 for the S-boxes, 1042 in all.
constexpr int kWords = 18 + 4 * 256;
// Each division drops a remainder; the extra low words take up those errors and are not printed.
constexpr int kGuard = 8;
constexpr int kLen = 1 + kWords + kGuard; // word 0: integer part

using Fixed = std::vector<uint32_t>;

// Long division from the highest word down. The remainder stays below d, so the shifted value fits
// 64 bits and each quotient fits 32; d must not be 0.
void divide(Fixed& a, uint32_t d) {
    uint64_t rem = 0;
    for (auto& w : a) {
        uint64_t cur = (rem << 32) | w;
        w = static_cast<uint32_t>(cur / d);
        rem = cur % d;
    }
}

void add(Fixed& a, const Fixed& b) {
    uint64_t carry = 0;
    // The lowest word is last, so the carry runs towards index 0.
    for (int i = kLen - 1; i >= 0; --i) {
        uint64_t s = uint64_t(a[i]) + b[i] + carry;
        a[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
}

void subtract(Fixed& a, const Fixed& b) {
    int64_t borrow = 0;
    for (int i = kLen - 1; i >= 0; --i) {
        // Signed 64-bit, so a negative result shows that a borrow is due. The caller keeps a >= b.
        int64_t s = int64_t(a[i]) - b[i] - borrow;
        borrow = s < 0;
        a[i] = static_cast<uint32_t>(s + (borrow ? (int64_t(1) << 32) : 0));
    }
}

bool isZero(const Fixed& a) {
    for (auto w : a)
        if (w)
            return false;
    return true;
}

// m * arctan(1/x)
Fixed arctanInverse(uint32_t x, uint32_t m) {
    Fixed sum(kLen, 0), power(kLen, 0);
    power[0] = m;
    divide(power, x);
    // power holds m / x^(2k+1); the series ends once it has been cut down to zero.
    for (uint32_t k = 0; !isZero(power); ++k) {
        Fixed term = power;
        divide(term, 2 * k + 1);
        if (k % 2)
            subtract(sum, term);
        else
            add(sum, term);
        divide(power, x * x);
    }
    return sum;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    // pi = 16 arctan(1/5) - 4 arctan(1/239).
    Fixed pi = arctanInverse(5, 16);
    subtract(pi, arctanInverse(239, 4));
    FILE* f = std::fopen(argv[1], "w");
    if (!f)
        return 1;
    std::fprintf(f, "// Generated: hexadecimal digits of pi.\n");
    std::fprintf(f, "static const uint32_t kInitialP[18] = {\n");
    // Starts at word 1, as word 0 holds the integer part, 3.
    for (int i = 0; i < 18; ++i)
        std::fprintf(f, "0x%08X,%s", pi[1 + i], i % 6 == 5 ? "\n" : " ");
    std::fprintf(f, "};\nstatic const uint32_t kInitialS[4][256] = {\n");
    // The last index is 1 + 18 + 768 + 255 = 1042, just before the guard words.
    for (int s = 0; s < 4; ++s) {
        std::fprintf(f, "{\n");
        for (int i = 0; i < 256; ++i)
            std::fprintf(f, "0x%08X,%s", pi[1 + 18 + s * 256 + i], i % 6 == 5 ? "\n" : " ");
        std::fprintf(f, "},\n");
    }
    std::fprintf(f, "};\n");
    // Buffered output may fail only when flushed here, so the build step must see this result.
    return std::fclose(f) == 0 ? 0 : 1;
}
