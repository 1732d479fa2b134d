/*
 * Checks the LZW coder from three sides: against itself by round trips, against a bit-level reader
 * and writer written here, and against qpdf. The local reader turns an encoder's output into codes
 * with their widths, and the local writer builds streams for the decoder that the encoder would
 * not produce. Both repeat the same width rule, so they must change together. The coder appends to
 * its target and overwrites its statistics on a call, so tests start from a fresh buffer, or a
 * deliberately filled one, and read statistics before the next call.
 */
#include "report/output/lzw.h"

#include "platform/clock.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace lzw_test {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encode(const Bytes& in) {
    Bytes out;
    LZWEncode(in, out);
    return out;
}

Bytes decode(const Bytes& in) {
    Bytes out;
    LZWDecode(in, out);
    return out;
}

// The fixed seed makes the same bytes on every run. An alphabet of 4 keeps values in 0 to 3, so
// strings repeat far more than with 256.
Bytes randomBytes(size_t n, uint32_t seed, unsigned alphabet = 256) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(gen() % alphabet);
    return b;
}

// Text-like data: words from a small vocabulary, so that strings grow long and the table fills.
Bytes wordsText(size_t n, uint32_t seed) {
    static const char* words[] = {"alarm ", "zone ",   "partition ", "user ", "keypad ",
                                  "HX3 ",   "event\n", "output ",    "code ", "1234 "};
    std::mt19937 gen(seed);
    Bytes b;
    while (b.size() < n) {
        // The divisor must equal the number of words in the table above.
        const char* w = words[gen() % 10];
        b.insert(b.end(), w, w + strlen(w));
    }
    // The last word may overshoot; cutting it gives exactly n bytes.
    b.resize(n);
    return b;
}

// Independent reading of the code sequence: widths follow the table's growth, a clear code
// starts over at 9 bits.
struct Code {
    unsigned value;
    unsigned width;
};
std::vector<Code> listCodes(const Bytes& stream) {
    std::vector<Code> codes;
    size_t bitPos = 0;
    // 256 is the clear code and 257 the end code, so 258 is the first number a string can get.
    unsigned width = 9, next = 258;
    for (;;) {
        // A stream cut before its end code gives a list without 257; the leftover bits are
        // dropped.
        if (bitPos + width > stream.size() * 8)
            break;
        unsigned v = 0;
        // The most significant bit comes first: 80 40 40 in hex reads as 100000000 and 100000001,
        // that is 256 and 257, with six padding bits left.
        for (unsigned i = 0; i < width; ++i, ++bitPos)
            v = (v << 1) | ((stream[bitPos / 8] >> (7 - bitPos % 8)) & 1);
        codes.push_back({v, width});
        if (v == 257)
            break;
        if (v == 256) {
            width = 9;
            next = 258;
            continue;
        }
        // Tested before next moves on, so the data code that hands out 511 is still 9 bits wide
        // and the one after it has 10, although 511 itself would fit in 9.
        if (next == 511 || next == 1023 || next == 2047)
            ++width;
        ++next;
    }
    return codes;
}

// Packs codes of given widths most significant bit first, padding the last byte with zeros.
Bytes packCodes(const std::vector<Code>& codes) {
    Bytes out;
    uint64_t acc = 0;
    unsigned bits = 0;
    for (const Code& c : codes) {
        // Bits already written are not masked off: the cast to a byte below drops them. At most 7
        // bits wait here, so a 12-bit code fits easily.
        acc = (acc << c.width) | c.value;
        bits += c.width;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
            bits -= 8;
        }
    }
    if (bits)
        out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
    return out;
}

// The error text; what was decoded before it must be a prefix of `whole`, after what the target
// held.
std::string decodeError(const Bytes& in, const Bytes& whole = {}) {
    // The three bytes show that a failing decode leaves earlier content of the target alone. With
    // the default `whole`, nothing may be decoded before the error.
    Bytes target = {1, 2, 3};
    try {
        LZWDecode(in, target);
    } catch (const ELZWError& e) {
        const Bytes head = {1, 2, 3};
        EXPECT_TRUE(std::equal(head.begin(), head.end(), target.begin()));
        const Bytes partial(target.begin() + 3, target.end());
        EXPECT_LE(partial.size(), whole.size());
        EXPECT_TRUE(std::equal(partial.begin(), partial.end(), whole.begin())) << "not a prefix";
        return e.what();
    }
    // Returned as text, so a missing exception fails the caller's comparison with a readable
    // message.
    return "no error";
}

} // namespace

TEST(Lzw, KnownStreams) {
    EXPECT_EQ(encode({}), (Bytes{0x80, 0x40, 0x40}));
    EXPECT_EQ(LZWEncode(std::string()), std::string("\x80\x40\x40"));
    // clear, 'A', end: 100000000 001000001 100000001, padded with zeros.
    EXPECT_EQ(encode({'A'}), (Bytes{0x80, 0x10, 0x60, 0x20}));
    // "ABABABA": A B 258(AB) 260(ABA)
    const auto codes = listCodes(encode({'A', 'B', 'A', 'B', 'A', 'B', 'A'}));
    std::vector<unsigned> values;
    for (auto c : codes)
        values.push_back(c.value);
    // 258 is AB, 259 BA and 260 ABA. 260 is used right after it was opened, when the decoder knows
    // only its number and must build it from the previous string.
    EXPECT_EQ(values, (std::vector<unsigned>{256, 65, 66, 258, 260, 257}));
    EXPECT_EQ(decode({0x80, 0x40, 0x40}), Bytes{});
}

TEST(Lzw, RoundTrips) {
    struct Case {
        const char* name;
        Bytes data;
    };
    // In a run each code can be one byte longer than the last: 5000 bytes need about 100 codes and
    // stay in 9 bits, 70000 need about 374 and reach 10 bits.
    Bytes abab(1001), run(5000, 0x00), run255(70000, 0xFF);
    for (size_t i = 0; i < abab.size(); ++i)
        abab[i] = "ab"[i % 2];
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x00}},
        {"two equal bytes", {7, 7}},
        {"abab", abab},
        {"zero run", run},
        {"long run of 0xFF", run255},
        {"random", randomBytes(100000, 1)},
        {"random over four letters", randomBytes(300000, 2, 4)},
        {"1 MB of text", wordsText(1 << 20, 3)},
    };
    for (const Case& c : cases) {
        const Bytes packed = encode(c.data);
        EXPECT_EQ(decode(packed), c.data) << c.name;
    }
    // Every length of abab... and of a run up to a few hundred bytes.
    for (size_t n = 0; n < 300; ++n) {
        Bytes a(abab.begin(), abab.begin() + n), r(n, 'x');
        ASSERT_EQ(decode(encode(a)), a) << "abab of length " << n;
        ASSERT_EQ(decode(encode(r)), r) << "run of length " << n;
    }
    const std::string text = "To be or not to be, that is the question; to be.";
    EXPECT_EQ(LZWDecode(LZWEncode(text)), text);
    // A zero byte is data: the string's length counts, not a terminator.
    EXPECT_EQ(LZWDecode(LZWEncode(std::string(1, '\0'))), std::string(1, '\0'));
}

TEST(Lzw, FullTableIsClearedAndWidthsGrow) {
    // Random bytes seldom repeat, so nearly every byte costs a code and the table fills more than
    // once.
    const Bytes data = randomBytes(20000, 4);
    const auto codes = listCodes(encode(data));
    // One clear code, 3838 data codes, a second clear code and one code after it; the indexes
    // below rely on this.
    ASSERT_GE(codes.size(), 3839u + 2);
    EXPECT_EQ(codes[0].value, 256u);
    EXPECT_EQ(codes[0].width, 9u);
    // The data code that hands out 511 is the last in 9 bits, and so on.
    EXPECT_EQ(codes[254].width, 9u);
    EXPECT_EQ(codes[255].width, 10u);
    EXPECT_EQ(codes[766].width, 10u);
    EXPECT_EQ(codes[767].width, 11u);
    EXPECT_EQ(codes[1790].width, 11u);
    EXPECT_EQ(codes[1791].width, 12u);
    // 3838 strings opened: the clear code follows in 12 bits, then 9-bit codes again.
    EXPECT_EQ(codes[3839].value, 256u);
    EXPECT_EQ(codes[3839].width, 12u);
    EXPECT_EQ(codes[3840].width, 9u);
    for (size_t i = 1; i < 3839; ++i)
        ASSERT_NE(codes[i].value, 256u) << i;
    // Reaching the end code after several clears shows that the widths stayed in step to the end.
    EXPECT_EQ(codes.back().value, 257u);
}

TEST(Lzw, AppendsToTheTarget) {
    Bytes target = {9, 9};
    LZWEncode(Bytes{}, target);
    EXPECT_EQ(target, (Bytes{9, 9, 0x80, 0x40, 0x40}));
    Bytes plain = {1};
    LZWDecode(Bytes{0x80, 0x10, 0x60, 0x20}, plain);
    EXPECT_EQ(plain, (Bytes{1, 'A'}));
}

TEST(Lzw, DamagedStreamsRaiseAndKeepThePartialResult) {
    const Bytes text = wordsText(5000, 5);
    const Bytes good = encode(text);
    EXPECT_EQ(decodeError({}), "LZWDecode: End of stream");
    // Three bytes are 24 bits, more than a 12-bit end code with 7 bits of padding, so the end code
    // is surely gone.
    EXPECT_EQ(decodeError(Bytes(good.begin(), good.end() - 3), text), "LZWDecode: End of stream");
    {
        Bytes partial;
        EXPECT_THROW(LZWDecode(Bytes(good.begin(), good.begin() + good.size() / 2), partial),
                     ELZWError);
        // Later codes stand for longer strings, so half of the stream yields less than half of the
        // text; a third is a cautious bound.
        EXPECT_GT(partial.size(), text.size() / 3);
    }
    EXPECT_EQ(decodeError({0x80}), "LZWDecode: End of stream");
    // A code beyond the next free one.
    EXPECT_EQ(decodeError(packCodes({{256, 9}, {65, 9}, {300, 9}, {257, 9}}), {'A'}),
              "LZWDecode: code>=idxCodeTable");
    // 258 is the next number to be given, but as the first code it has no previous string to grow
    // from.
    EXPECT_EQ(decodeError(packCodes({{258, 9}, {257, 9}})), "LZWDecode: code>=idxCodeTable");

    // 3838 strings opened, then one more data code without a clear code.
    std::vector<Code> codes = {{256, 9}};
    unsigned next = 258, width = 9;
    // The decoder must count a string per data code even when the codes are plain letters. 258 +
    // 3838 = 4096, so the table is exactly full afterwards.
    for (int i = 0; i < 3838; ++i) {
        codes.push_back({'A', width});
        if (next == 511 || next == 1023 || next == 2047)
            ++width;
        ++next;
    }
    // Copied here, before the two streams get different endings.
    std::vector<Code> cleared = codes;
    cleared.push_back({256, 12});
    cleared.push_back({'B', 9});
    cleared.push_back({257, 9});
    EXPECT_EQ(decode(packCodes(cleared)), [] {
        Bytes b(3838, 'A');
        b.push_back('B');
        return b;
    }());
    // The surplus letter must not reach the output: the expected text stays at 3838 letters.
    codes.push_back({'A', 12});
    codes.push_back({257, 12});
    EXPECT_EQ(decodeError(packCodes(codes), Bytes(3838, 'A')), "LZWDecode: code table overflow");

    // Garbage of every kind ends in an error or a result, never outside the table.
    for (uint32_t seed = 0; seed < 300; ++seed) {
        const Bytes junk = randomBytes(1 + seed % 700, 100 + seed);
        Bytes out;
        try {
            LZWDecode(junk, out);
        } catch (const ELZWError&) {
        }
        // No code is narrower than 9 bits and no string is longer than 4096 bytes. One byte of
        // junk gives 8 / 9 = 0 codes, so its output must be empty.
        ASSERT_LE(out.size(), junk.size() * 8 / 9 * 4096) << seed;
    }
}

TEST(Lzw, Statistics) {
    platform::ManualClock clock(1000);
    const Bytes data(1000, 'z');
    const Bytes packed = encode(data);
    // Nothing here advances the clock, so no time passes, and the throughput is expected as 0
    // instead of a division by zero.
    EXPECT_EQ(LZWEncodeStat.ElapsedTime, 0.0);
    EXPECT_EQ(LZWEncodeStat.Throughput, 0.0);
    EXPECT_DOUBLE_EQ(LZWEncodeStat.SizeRatio, packed.size() / 1000.0);
    decode(packed);
    // The ratio is output over input in both directions, so decoding gives the inverse of the
    // encoder's value.
    EXPECT_DOUBLE_EQ(LZWDecodeStat.SizeRatio, 1000.0 / packed.size());
    encode({});
    // Three bytes come out of none: the ratio is still a finite number for empty input.
    EXPECT_EQ(LZWEncodeStat.SizeRatio, 3.0);
}

// A PDF reader's LZWDecode filter must read our streams: qpdf decodes the stream of a one-page
// document and hands back the bytes.
TEST(Lzw, OutsideDecoderReadsTheStream) {
    const QString qpdf = QStandardPaths::findExecutable("qpdf");
    if (qpdf.isEmpty())
        GTEST_SKIP() << "qpdf is not installed";
    Bytes content = wordsText(200000, 6);
    const std::string ops = "BT /F1 24 Tf 72 700 Td (Kanterix) Tj ET\n";
    content.insert(content.begin(), ops.begin(), ops.end());
    content.push_back('\n');
    // Comment lines keep the long text harmless as page content.
    for (size_t i = ops.size() - 1; i < content.size(); ++i)
        if (content[i] == '\n' && i + 1 < content.size())
            content[i + 1] = '%';
    const Bytes packed = encode(content);

    std::string pdf = "%PDF-1.3\n";
    std::vector<size_t> offsets;
    auto object = [&](const std::string& body) {
        // The offset is taken before the object is written, and the count after it gives the
        // object's number. The calls below must keep their order, because references such as 4 0 R
        // name these numbers.
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> >>");
    // The length covers the packed bytes only, not the line break before endstream.
    object("<< /Length " + std::to_string(packed.size()) + " /Filter /LZWDecode >>\nstream\n" +
           std::string(packed.begin(), packed.end()) + "\nendstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        // A cross-reference entry is exactly 20 bytes, line end included, plus the terminator.
        char line[21];
        snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

    QTemporaryDir dir;
    const QString path = dir.filePath("lzw.pdf");
    {
        // The inner block closes the file, so its data is written out before qpdf opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf.data(), static_cast<qint64>(pdf.size()));
    }
    auto run = [&](const QStringList& args, QByteArray* out) {
        QProcess p;
        p.start(qpdf, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        if (out)
            *out = p.readAllStandardOutput();
        // A crash gives -1, so it cannot pass for exit code 0.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QByteArray report;
    EXPECT_EQ(run({"--check", path}, &report), 0) << report.toStdString();
    QByteArray stream;
    // Object 4 is the page's content; qpdf is asked for its data after the filter was undone.
    EXPECT_EQ(run({"--show-object=4", "--filtered-stream-data", path}, &stream), 0);
    EXPECT_EQ(Bytes(stream.begin(), stream.end()), content);
}

} // namespace lzw_test
