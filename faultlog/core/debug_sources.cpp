/*
 * Looks up unit, routine and line in debug information of four kinds: map text, JDBG tables, TD32
 * tables and DWARF. Each source loads its data in InitializeSource, which has to succeed before
 * GetLocationInfo can answer. The first three hand the bytes to a scanner that parses them into
 * vectors and searches those; the DWARF source queries libdw under a lock. CreateDebugInfoSource
 * tries the kinds in a fixed order and keeps the first that loads and is valid, and the overload
 * for a module record stores it there for later calls.
 */
#include "faultlog/core/debug_sources.h"

#include "faultlog/core/debug_data.h"
#include "faultlog/core/modules_list.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/text_helpers.h"
#include "platform/elf_file.h"
#include "platform/process_info.h"

#include <algorithm>
#include <cstring>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <fstream>
#include <gelf.h>
#include <mutex>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace faultlog {
namespace {

// The last item whose first is not above r, or null when r lies before them all. Items must be
// sorted ascending by first; among equal ones the last is returned. The pointer refers into the
// vector.
template <typename T> const T* lastAtOrBelow(const std::vector<T>& items, uint64_t r) {
    auto it = std::upper_bound(items.begin(), items.end(), r,
                               [](uint64_t v, const T& e) { return v < e.first; });
    return it == items.begin() ? nullptr : &*std::prev(it);
}

// Tells table rows from what follows them: a blank line or a heading ends a table.
bool startsWithDigit(const std::string& line) {
    const std::string t = Trim(line);
    return !t.empty() && t[0] >= '0' && t[0] <= '9';
}

// "0001:00401000" into segment and offset.
bool segmentAddress(const std::string& text, unsigned& segment, uint64_t& offset) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    char* end = nullptr;
    const std::string seg = text.substr(0, colon);
    segment = static_cast<unsigned>(std::strtoul(seg.c_str(), &end, 16));
    // Text left over after the number rejects the field, so ordinary words with a colon are not
    // taken for addresses.
    if (*end)
        return false;
    const std::string off = text.substr(colon + 1);
    offset = std::strtoull(off.c_str(), &end, 16);
    return !off.empty() && *end == '\0';
}

// Reads lengths such as "00001A40H", with or without the trailing letter.
uint64_t hexLength(std::string text) {
    if (!text.empty() && (text.back() == 'H' || text.back() == 'h'))
        text.pop_back();
    return std::strtoull(text.c_str(), nullptr, 16);
}

// Skips lines until one holds the words in this order.
bool findHeader(const std::vector<std::string>& lines, size_t& at,
                std::initializer_list<const char*> words) {
    // On success the position is the first line with text after the heading. On failure it is the
    // end of the lines, so a search going on from there finds nothing.
    for (; at < lines.size(); ++at) {
        const std::string t = Trim(lines[at]);
        size_t pos = 0;
        bool all = true;
        for (const char* w : words) {
            // Each word is sought behind the one before it, which lets the spacing between them
            // vary.
            pos = t.find(w, pos);
            if (pos == std::string::npos) {
                all = false;
                break;
            }
            pos += std::strlen(w);
        }
        if (all) {
            ++at;
            while (at < lines.size() && Trim(lines[at]).empty())
                ++at;
            return true;
        }
    }
    return false;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// These two readers check no bounds; the caller has to make sure, with fits or a test of its own,
// that the bytes exist.
uint32_t rd32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 |
           uint32_t{d[at + 3]} << 24;
}
uint16_t rd16(const std::vector<uint8_t>& d, size_t at) {
    return static_cast<uint16_t>(d[at] | d[at + 1] << 8);
}
// Compares n with what remains instead of adding it to at, so large values from a damaged file
// cannot overflow the test.
bool fits(const std::vector<uint8_t>& d, uint64_t at, uint64_t n) {
    return at <= d.size() && n <= d.size() - at;
}

} // namespace

bool LoadFileToStream(std::vector<uint8_t>& stream, const std::string& fileName, size_t limit) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    // Refuses a file over the limit before memory is taken for it; tellg gives -1 on failure.
    if (size < 0 || static_cast<uint64_t>(size) > limit)
        return false;
    in.seekg(0);
    stream.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(stream.data()), size);
    // False also when fewer bytes came than were asked for. The stream then already has its new
    // size.
    return static_cast<bool>(in);
}

// ---- Map

TMHMapScanner::TMHMapScanner(const std::string& text) {
    // Reads the text as lines, takes the segment and publics tables in their order, then scans
    // from the top for the line tables, which repeat for each unit and file.
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
    }
    size_t at = 0;
    if (findHeader(lines, at, {"Start", "Length", "Name", "Class"}))
        while (at < lines.size() && startsWithDigit(lines[at]))
            ++at; // segment classes: not kept
    if (findHeader(lines, at, {"Detailed", "map", "of", "segments"})) {
        for (; at < lines.size() && startsWithDigit(lines[at]); ++at) {
            const auto w = words(lines[at]);
            unsigned seg = 0;
            uint64_t start = 0;
            if (w.size() < 2 || !segmentAddress(w[0], seg, start))
                break;
            std::string unit;
            for (const auto& x : w)
                if (x.rfind("M=", 0) == 0)
                    unit = x.substr(2);
            // Only rows of segment 1 are kept, here and in the tables below, so a plain offset is
            // enough as a key.
            if (seg != 1)
                continue;
            const uint64_t end = start + hexLength(w[1]);
            segments_.push_back({start, end, unit});
            // The highest end seen becomes the upper bound for the line offsets accepted below.
            highest_ = std::max(highest_, end);
        }
    }
    size_t publicsAt = at;
    if (findHeader(lines, publicsAt, {"Address", "Publics", "by", "Value"})) {
        for (at = publicsAt; at < lines.size() && startsWithDigit(lines[at]); ++at) {
            const auto w = words(lines[at]);
            unsigned seg = 0;
            uint64_t offset = 0;
            if (w.size() < 2 || !segmentAddress(w[0], seg, offset))
                break;
            if (seg == 1)
                publics_.emplace_back(offset, w[1]);
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = Trim(lines[i]);
        if (t.rfind("Line numbers for", 0) != 0)
            continue;
        // Skips the 16 characters of "Line numbers for". "Unit1(Unit1.pas) segment .text" then
        // gives unit "Unit1" and file "Unit1.pas".
        std::string rest = Trim(t.substr(16));
        const auto paren = rest.find('(');
        const std::string unit = Trim(rest.substr(0, paren));
        std::string file;
        if (paren != std::string::npos) {
            const auto close = rest.find(')', paren);
            file = rest.substr(paren + 1,
                               close == std::string::npos ? std::string::npos : close - paren - 1);
        }
        bool firstOfFile = true;
        bool wentDown = false;
        size_t j = i + 1;
        while (j < lines.size() && Trim(lines[j]).empty())
            ++j;
        for (; j < lines.size() && startsWithDigit(lines[j]); ++j) {
            const auto w = words(lines[j]);
            // A row holds several pairs of a decimal line and a hexadecimal address, such as "12
            // 0001:00000040".
            for (size_t k = 0; k + 1 < w.size(); k += 2) {
                unsigned seg = 0;
                uint64_t offset = 0;
                char* end = nullptr;
                const long line = std::strtol(w[k].c_str(), &end, 10);
                if (*end || !segmentAddress(w[k + 1], seg, offset))
                    continue;
                // FindLine searches lines_ by halves, so offsets have to rise strictly across all
                // units. After 0x50 an entry for 0x40 is dropped, counted in rejected_, and marks
                // the unit as having gone backwards.
                if (!lines_.empty()) {
                    const bool down = offset <= lines_.back().first;
                    if (offset == 0 || offset > highest_ || seg != 1 || down) {
                        ++rejected_;
                        wentDown = wentDown || down;
                        continue;
                    }
                } else if (seg != 1) {
                    ++rejected_;
                    continue;
                }
                lines_.emplace_back(offset, static_cast<int32_t>(line));
                // A file is entered at its first accepted line, so sources_ rises along with
                // lines_ and can be searched the same way.
                if (firstOfFile) {
                    sources_.emplace_back(offset, file);
                    firstOfFile = false;
                }
            }
        }
        // Only the first unit whose offsets went backwards is remembered.
        if (wentDown && linkerBugUnit_.empty())
            linkerBugUnit_ = unit;
        // The outer loop adds one, so the line that ended this table is looked at again; it may be
        // the next heading.
        i = j - 1;
    }
    // Publics and segments keep the order of the file until here. lines_ and sources_ need no
    // sorting because of the test above.
    std::sort(publics_.begin(), publics_.end());
    std::sort(segments_.begin(), segments_.end(),
              [](const Segment& a, const Segment& b) { return a.start < b.start; });
}

const TMHMapScanner::Segment* TMHMapScanner::segmentOf(uint64_t r) const {
    for (const auto& s : segments_)
        if (r >= s.start && r <= s.end)
            return &s;
    return nullptr;
}

std::string TMHMapScanner::FindUnitName(uint64_t r) const {
    const Segment* s = segmentOf(r);
    return s ? s->unit : std::string();
}

bool TMHMapScanner::FindUnitStart(uint64_t r, uint64_t& start) const {
    const Segment* s = segmentOf(r);
    if (s)
        start = s->start;
    return s != nullptr;
}

bool TMHMapScanner::FindProcedure(uint64_t r, std::string& name, uint64_t& offset) const {
    const Segment* s = segmentOf(r);
    const auto* p = lastAtOrBelow(publics_, r);
    // The nearest symbol below may belong to the unit before; one that lies ahead of this
    // segment's start is refused rather than named wrongly.
    if (!s || !p || p->first < s->start)
        return false;
    name = p->second;
    offset = r - p->first;
    return true;
}

bool TMHMapScanner::FindLine(uint64_t r, int32_t& line, uint64_t& offset) const {
    const Segment* s = segmentOf(r);
    const auto* p = lastAtOrBelow(lines_, r);
    // The same rule as for routines: a line from before the segment's start does not count.
    if (!s || !p || p->first < s->start)
        return false;
    line = p->second;
    offset = r - p->first;
    return true;
}

std::string TMHMapScanner::FindSourceName(uint64_t r) const {
    const Segment* s = segmentOf(r);
    const auto* p = lastAtOrBelow(sources_, r);
    return s && p && p->first >= s->start ? p->second : std::string();
}

bool TMHDebugInfoMap::InitializeSource() {
    std::vector<uint8_t> bytes;
    // The map is expected beside the module under the same base name, with at most 64 MiB.
    if (!LoadFileToStream(bytes, ChangeFileExt(FileName, ".map"), size_t{64} << 20))
        return false;
    scanner_ = std::make_unique<TMHMapScanner>(std::string(bytes.begin(), bytes.end()));
    return true;
}

bool TMHDebugInfoMap::GetLocationInfo(uintptr_t address, TMHLocationInfo& info) {
    if (!scanner_)
        return false;
    const uint64_t r = VAFromAddr(address);
    const std::string unit = scanner_->FindUnitName(r);
    // An address without a unit gives no result, and info stays as the caller had it.
    if (unit.empty())
        return false;
    info = {};
    info.Address = address;
    info.UnitName = unit;
    info.DebugInfo = this;
    uint64_t procOffset = 0, lineOffset = 0;
    if (!scanner_->FindProcedure(r, info.ProcedureName, procOffset))
        procOffset = 0;
    if (scanner_->FindLine(r, info.LineNumber, lineOffset)) {
        int32_t first = 0;
        uint64_t ignored = 0;
        if (scanner_->FindLine(r - procOffset, first, ignored))
            info.ProcOffsetLine = info.LineNumber - first;
    }
    info.SourceName = scanner_->FindSourceName(r);
    return true;
}

// ---- JDBG

namespace {
constexpr uint32_t kJdbgSignature = 0x4742444A;
// Ends a value stream wherever it turns up in a group.
constexpr uint32_t kStreamEnd = 0x7FFFFFFF;

// Values in 7-bit groups, least significant first.
bool readValue(const std::vector<uint8_t>& d, size_t& at, uint32_t& value) {
    // 0x85 0x01 gives 5 + 128 = 133. A value takes at most five bytes; a fifth one that still has
    // its top bit set, or the end of the data, is a failure.
    uint64_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (at >= d.size())
            return false;
        const uint8_t b = d[at++];
        v |= uint64_t{b & 0x7Fu} << shift;
        if (!(b & 0x80)) {
            value = static_cast<uint32_t>(v);
            return true;
        }
    }
    return false;
}
} // namespace

TMHBinDebugScanner::TMHBinDebugScanner(std::vector<uint8_t> data) : data_(std::move(data)) {
    const auto& d = data_;
    // The header fields read below end before byte 35, and a size divisible by four lets the
    // checksum take whole words. Any failed test returns with valid_ not set.
    if (d.size() < 35 || d.size() % 4 != 0 || rd32(d, 0) != kJdbgSignature || d[4] != 1)
        return;
    if (d[33] != 0) {
        uint32_t sum = 0;
        for (size_t i = 0; i < d.size(); i += 4)
            sum += rd32(d, i);
        const uint32_t stored = rd32(d, 29);
        // The stored sum begins at byte 29, off the word grid, so the loop counted it rotated left
        // by 8 bits. Taking it off once and rotating back compares it with the sum of all other
        // bytes. If both are 1, the total is 0x101, less 1 is 0x100, rotated 1.
        sum -= stored;
        if (((sum >> 8) | (sum << 24)) != stored)
            return;
    }
    // The value streams: units, procedures, lines.
    auto stream = [&d](size_t offset, int arity, auto&& add) {
        // Values are steps added to running sums, one sum for each column: the groups (16, 5) and
        // (8, 3) yield (16, 5) and (24, 8). A group cut short by the end mark or the end of the
        // data is not added.
        size_t at = offset;
        uint32_t sums[3] = {0, 0, 0};
        for (size_t guard = 0; guard < d.size(); ++guard) {
            uint32_t v[3] = {0, 0, 0};
            for (int k = 0; k < arity; ++k) {
                if (!readValue(d, at, v[k]) || v[k] == kStreamEnd)
                    return;
                sums[k] += v[k];
            }
            add(sums);
        }
    };
    // Steps are unsigned, so addresses come out ascending, as the searches need, as long as the
    // sums do not wrap.
    stream(rd32(d, 9), 2, [this](const uint32_t* s) { units_.emplace_back(s[0], s[1]); });
    stream(rd32(d, 13), 3, [this](const uint32_t* s) { procs_.push_back({s[0], s[1], s[2]}); });
    stream(rd32(d, 17), 2,
           [this](const uint32_t* s) { lines_.emplace_back(s[0], static_cast<int32_t>(s[1])); });
    valid_ = true;
}

// Decodes the name at an offset from the start of the name area, which the header gives at byte
// 21. An offset beyond the data gives an empty name.
std::string TMHBinDebugScanner::nameAt(uint64_t offset) const {
    const uint64_t at = uint64_t{rd32(data_, 21)} + offset;
    if (at >= data_.size())
        return {};
    std::string out;
    size_t p = static_cast<size_t>(at);
    const uint8_t kind = data_[p];
    if (kind == 1) {
        // Text under XOR 0xAA, ended by a zero byte. 0xAA itself is stored unchanged, because XOR
        // would turn it into that zero.
        for (++p; p < data_.size() && data_[p] != 0 && out.size() < 255; ++p)
            out.push_back(static_cast<char>(data_[p] == 0xAA ? 0xAA : data_[p] ^ 0xAA));
        return out;
    }
    // Kind 2 stands for a leading "@" with packed text after it. With any other value the first
    // byte is already part of the packed text.
    if (kind == 2) {
        out = "@";
        ++p;
    }
    // Packed text: four 6-bit codes in three bytes, least significant bits first.
    for (; p + 2 < data_.size() + 2 && out.size() < 255; p += 3) {
        uint32_t bits = 0;
        // Bytes past the end count as zero, which reads as the end code below.
        for (int k = 0; k < 3; ++k)
            bits |= uint32_t{p + k < data_.size() ? data_[p + k] : 0u} << (8 * k);
        for (int k = 0; k < 4; ++k) {
            // Code 0 ends the name, 1 to 10 are digits, 11 to 36 capitals, 37 to 62 small letters
            // and 63 the underscore. The bytes 4B 09 00 hold codes 11, 37 and 0, which read "Aa".
            const uint32_t c = (bits >> (6 * k)) & 0x3F;
            if (c == 0)
                return out;
            if (c <= 10)
                out.push_back(static_cast<char>('0' + c - 1));
            else if (c <= 36)
                out.push_back(static_cast<char>('A' + c - 11));
            else if (c <= 62)
                out.push_back(static_cast<char>('a' + c - 37));
            else
                out.push_back('_');
        }
        if (p + 3 >= data_.size())
            break;
    }
    return out;
}

// Units have a start but no end here, so an address belongs to the nearest unit below it, however
// far away.
bool TMHBinDebugScanner::ModuleStartFromAddr(uint64_t r, uint64_t& start) const {
    const auto* u = lastAtOrBelow(units_, r);
    if (!u)
        return false;
    start = u->first;
    return true;
}

std::string TMHBinDebugScanner::ModuleNameFromAddr(uint64_t r) const {
    const auto* u = lastAtOrBelow(units_, r);
    return u ? nameAt(u->second) : std::string();
}

bool TMHBinDebugScanner::LineNumberFromAddr(uint64_t r, int32_t& line) const {
    uint64_t start = 0;
    const auto* l = lastAtOrBelow(lines_, r);
    // A line from before the unit's start belongs to another unit and is not reported.
    if (!l || !ModuleStartFromAddr(r, start) || l->first < start)
        return false;
    line = l->second;
    return true;
}

std::string TMHBinDebugScanner::ProcNameFromAddr(uint64_t r) const {
    uint64_t start = 0;
    auto it = std::upper_bound(procs_.begin(), procs_.end(), r,
                               [](uint64_t v, const Proc& p) { return v < p.address; });
    if (it == procs_.begin() || !ModuleStartFromAddr(r, start))
        return {};
    const Proc& p = *std::prev(it);
    if (p.address < start)
        return {};
    // The unit name is part of the result, as in "Unit.Routine".
    return nameAt(p.unitName) + "." + nameAt(p.procName);
}

bool TMHDebugInfoJedy::InitializeSource() {
    std::vector<uint8_t> bytes;
    const platform::TElfFile elf = platform::TElfFile::Open(FileName);
    // Data embedded in the module as a section goes before a .jdbg file beside it.
    if (auto section = elf.Valid() ? elf.Section("JCLDEBUG", size_t{64} << 20) : std::nullopt)
        bytes = std::move(*section);
    else if (!LoadFileToStream(bytes, ChangeFileExt(FileName, ".jdbg"), size_t{64} << 20))
        return false;
    // Damaged data still returns true here; the scanner notes it, and callers have to ask IsValid
    // as well.
    scanner_ = std::make_unique<TMHBinDebugScanner>(std::move(bytes));
    return true;
}

bool TMHDebugInfoJedy::GetLocationInfo(uintptr_t address, TMHLocationInfo& info) {
    if (!IsValid())
        return false;
    const uint64_t r = VAFromAddr(address);
    info = {};
    info.UnitName = scanner_->ModuleNameFromAddr(r);
    if (info.UnitName.empty())
        return false;
    info.Address = address;
    info.DebugInfo = this;
    info.ProcedureName = scanner_->ProcNameFromAddr(r);
    // A missing line is no failure: unit and routine are reported with the default line number.
    scanner_->LineNumberFromAddr(r, info.LineNumber);
    return true;
}

// ---- TD32

bool IsTD32Data(const std::vector<uint8_t>& data) {
    // Eight bytes are demanded because parse reads the first directory's position at byte 4
    // without a check of its own.
    return data.size() >= 8 && data[0] == 'F' && data[1] == 'B' && data[2] == '0' &&
           (data[3] == '9' || data[3] == 'A');
}

TMHTD32InfoScanner::TMHTD32InfoScanner(std::vector<uint8_t> data) : data_(std::move(data)) {
    valid_ = IsTD32Data(data_) && parse();
    // Find stops at the first line beyond the address, so the lines must be in order of offset.
    std::sort(lines_.begin(), lines_.end(),
              [](const Line& a, const Line& b) { return a.offset < b.offset; });
}

// Name indexes count from 1; 0 and indexes beyond the table give an empty name.
std::string TMHTD32InfoScanner::name(uint32_t index) const {
    return index >= 1 && index <= names_.size() ? names_[index - 1] : std::string();
}

bool TMHTD32InfoScanner::parse() {
    const auto& d = data_;
    uint64_t directory = rd32(d, 4);
    // Directories are chained by position. Remembering the visited ones stops data whose chain
    // leads back to itself.
    std::set<uint64_t> seen;
    struct Entry {
        uint16_t type, module;
        uint32_t offset, size;
    };
    std::vector<Entry> entries;
    while (directory != 0) {
        // A header of an unexpected size makes the data invalid.
        if (!seen.insert(directory).second || !fits(d, directory, 16) || rd16(d, directory) != 16 ||
            rd16(d, directory + 2) != 12)
            return false;
        const uint32_t count = rd32(d, directory + 4);
        const uint64_t next = rd32(d, directory + 8);
        if (!fits(d, directory + 16, uint64_t{count} * 12))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t e = directory + 16 + uint64_t{i} * 12;
            entries.push_back({rd16(d, e), rd16(d, e + 2), rd32(d, e + 4), rd32(d, e + 8)});
        }
        directory = next;
    }
    for (const auto& e : entries) {
        // Checks the entry's whole extent against the data first; the cases below then measure
        // their reads against end.
        if (!fits(d, e.offset, e.size))
            return false;
        const uint64_t s = e.offset, end = uint64_t{e.offset} + e.size;
        switch (e.type) {
        case 0x120: { // module
            if (e.size < 8)
                return false;
            const uint16_t segments = rd16(d, s + 4);
            // The name index lies behind the segment table, twelve bytes for each segment.
            const uint64_t nameAt = s + 8 + uint64_t{segments} * 12;
            if (nameAt + 4 > end)
                return false;
            // Entries may name modules in any order, so the vector grows to the number needed and
            // gaps keep their default values.
            if (modules_.size() <= e.module)
                modules_.resize(e.module + 1u);
            modules_[e.module].nameIndex = rd32(d, nameAt);
            break;
        }
        case 0x125: { // aligned symbols
            for (uint64_t p = s + 4; p + 4 <= end;) {
                const uint16_t length = rd16(d, p), type = rd16(d, p + 2);
                // The length leaves out its own two bytes but counts the type's two, so less than
                // 2 is damaged. The bound keeps the record within the entry.
                if (length < 2 || p + 2 + length > end)
                    return false;
                // The last field read ends 43 bytes into the record, which is the length field
                // plus the 41 demanded here.
                if ((type == 0x0204 || type == 0x0205) && length >= 41) {
                    const uint64_t b = p + 4;
                    procs_.push_back({rd32(d, b + 24), rd32(d, b + 12), rd32(d, b + 35), e.module});
                }
                p += 2 + length;
            }
            break;
        }
        case 0x127: { // source module with line tables
            if (e.size < 4)
                return false;
            const uint16_t files = rd16(d, s);
            if (!fits(d, s + 4, uint64_t{files} * 4) || s + 4 + uint64_t{files} * 4 > end)
                return false;
            for (uint16_t f = 0; f < files; ++f) {
                // Positions within this table are relative to the entry's start s, not to the
                // data's.
                const uint64_t file = s + rd32(d, s + 4 + f * 4u);
                if (file + 4 > end)
                    return false;
                const uint16_t segs = rd16(d, file);
                const uint64_t nameAt = file + 4 + uint64_t{segs} * 12;
                if (nameAt + 4 > end)
                    return false;
                const uint32_t fileName = rd32(d, nameAt);
                for (uint16_t k = 0; k < segs; ++k) {
                    const uint64_t block = s + rd32(d, file + 4 + k * 4u);
                    if (block + 4 > end)
                        return false;
                    const uint16_t pairs = rd16(d, block + 2);
                    // A block is four bytes, then all offsets at four bytes each, then all line
                    // numbers at two. With three pairs the offsets are at 4, 8 and 12 and the
                    // lines at 16, 18 and 20.
                    if (block + 4 + uint64_t{pairs} * 6 > end)
                        return false;
                    for (uint16_t q = 0; q < pairs; ++q)
                        lines_.push_back({rd32(d, block + 4 + q * 4u),
                                          rd16(d, block + 4 + pairs * 4u + q * 2u), fileName,
                                          e.module});
                }
            }
            break;
        }
        case 0x130: { // names
            if (e.size < 4)
                return false;
            const uint32_t count = rd32(d, s);
            uint64_t p = s + 4;
            for (uint32_t i = 0; i < count; ++i) {
                // A name takes a length byte, its characters and one closing byte, so "Main" takes
                // six bytes. The order of the names gives their index.
                if (p + 1 > end || p + 2 + d[p] > end)
                    return false;
                names_.emplace_back(reinterpret_cast<const char*>(d.data() + p + 1), d[p]);
                p += 2 + d[p];
            }
            break;
        }
        default:
            break;
        }
    }
    return true;
}

bool TMHTD32InfoScanner::Find(uint64_t r, TMHLocationInfo& info) const {
    // Goes through all routines and keeps the last one that holds the address. Size 0 counts as 1,
    // so such a routine still matches its own start.
    const Proc* proc = nullptr;
    for (const auto& p : procs_)
        if (r >= p.offset && r - p.offset < std::max<uint32_t>(p.size, 1))
            proc = &p;
    if (!proc)
        return false;
    info.ProcedureName = name(proc->nameIndex);
    info.UnitName = proc->module < modules_.size() ? name(modules_[proc->module].nameIndex) : "";
    const Line* best = nullptr;
    const Line* first = nullptr;
    for (const auto& l : lines_) {
        if (l.offset > r)
            break;
        if (l.module == proc->module || modules_.empty()) {
            best = &l;
            if (l.offset <= proc->offset || !first)
                first = l.offset >= proc->offset || !first ? &l : first;
        }
    }
    // A line from before the routine's start belongs to other code, so the routine is then
    // reported without a line.
    if (best && best->offset >= proc->offset) {
        info.LineNumber = best->line;
        info.SourceName = name(best->fileNameIndex);
        // The first line entry at or after the routine's start gives its first line. With 50 there
        // and 57 at the address, the offset is 7.
        for (const auto& l : lines_)
            if (l.module == best->module && l.offset >= proc->offset) {
                info.ProcOffsetLine = best->line - l.line;
                break;
            }
    }
    return true;
}

bool TMHDebugInfoTD32::InitializeSource() {
    std::vector<uint8_t> bytes;
    // The signature is tested before a scanner is built; damage further inside shows only through
    // IsValid.
    if (!LoadFileToStream(bytes, ChangeFileExt(FileName, ".tds"), size_t{256} << 20) ||
        !IsTD32Data(bytes))
        return false;
    scanner_ = std::make_unique<TMHTD32InfoScanner>(std::move(bytes));
    return true;
}

bool TMHDebugInfoTD32::GetLocationInfo(uintptr_t address, TMHLocationInfo& info) {
    if (!IsValid())
        return false;
    // Cleared before the search, so info is empty after a miss.
    info = {};
    if (!scanner_->Find(VAFromAddr(address), info))
        return false;
    info.Address = address;
    info.DebugInfo = this;
    return true;
}

// ---- DWARF

namespace {
// The scopes that hold `pc` below `parent` in the unit's tree, outermost first: the routine, the
// routines inlined into it and their blocks. Namespaces hold routines; nothing else does.
void ConcreteScopesAt(Dwarf_Die* parent, Dwarf_Addr pc, std::vector<Dwarf_Die>& chain) {
    Dwarf_Die child;
    if (dwarf_child(parent, &child) != 0)
        return;
    do {
        const int tag = dwarf_tag(&child);
        if (tag == DW_TAG_namespace) {
            // A namespace adds nothing to the chain itself. Growth of the chain tells that the
            // address was found inside; otherwise the siblings are tried, as a namespace can be
            // reopened.
            const size_t before = chain.size();
            ConcreteScopesAt(&child, pc, chain);
            if (chain.size() > before)
                return;
        } else if ((tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine ||
                    tag == DW_TAG_lexical_block) &&
                   dwarf_haspc(&child, pc) > 0) {
            // Added before going deeper, which puts the outermost scope first. Only the first
            // child that holds the address is followed.
            chain.push_back(child);
            ConcreteScopesAt(&child, pc, chain);
            return;
        }
    } while (dwarf_siblingof(&child, &child) == 0);
}
} // namespace

bool IsSystemHeader(const std::string& path) {
    // Compares the text from its start, so relative paths have to be completed first. The closing
    // slash keeps out folders whose names merely begin alike.
    for (const char* folder : {"/usr/include/", "/usr/local/include/", "/usr/lib/gcc/"})
        if (path.rfind(folder, 0) == 0)
            return true;
    return false;
}

// libdw fills caches in its handle while it reads, so lookups on one source take turns under this
// lock.
struct TMHDebugInfoDwarf::Impl {
    std::mutex lock;
};

TMHDebugInfoDwarf::TMHDebugInfoDwarf(uintptr_t module, std::string fileName)
    : TMHDebugInfoSource(module, std::move(fileName)), impl_(std::make_unique<Impl>()) {}

TMHDebugInfoDwarf::~TMHDebugInfoDwarf() {
    // The handle reads through the descriptor but does not own it, so it is ended first and the
    // descriptor closed after.
    if (dwarf_)
        dwarf_end(static_cast<Dwarf*>(dwarf_));
    if (fd_ >= 0)
        close(fd_);
}

bool TMHDebugInfoDwarf::InitializeSource() {
    fd_ = open(platform::openablePath(FileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    Dwarf* dwarf = dwarf_begin(fd_, DWARF_C_READ);
    if (!dwarf)
        return false;
    Elf* elf = dwarf_getelf(dwarf);
    size_t headers = 0;
    bool base = false;
    if (elf && elf_getphdrnum(elf, &headers) == 0)
        for (size_t i = 0; i < headers && !base; ++i) {
            GElf_Phdr ph;
            if (gelf_getphdr(elf, static_cast<int>(i), &ph) && ph.p_type == PT_LOAD) {
                // The address the file was linked for, rounded down to a page of 4096 bytes:
                // 0x400040 gives 0x400000.
                baseAddress_ = ph.p_vaddr & ~uint64_t{0xFFF};
                base = true;
            }
        }
    if (!base) {
        // dwarf_ is not set yet, so the destructor would not end this handle. The descriptor is
        // left to the destructor.
        dwarf_end(dwarf);
        return false;
    }
    dwarf_ = dwarf;
    return true;
}

bool TMHDebugInfoDwarf::GetLocationInfo(uintptr_t address, TMHLocationInfo& info) {
    if (!dwarf_ || address < Module)
        return false;
    std::lock_guard lock(impl_->lock);
    auto* dwarf = static_cast<Dwarf*>(dwarf_);
    // From the loaded address to the file's: with Module 0x7f0000000000 and base 0x400000, address
    // 0x7f0000001234 becomes 0x401234.
    const Dwarf_Addr a = address - Module + baseAddress_;
    Dwarf_Die cu;
    // dwarf_addrdie relies on the file's address range table, which may lack the unit; then the
    // ranges of each unit are tried in turn.
    if (!dwarf_addrdie(dwarf, a, &cu)) {
        Dwarf_CU* unit = nullptr;
        Dwarf_Half version = 0;
        uint8_t type = 0;
        bool found = false;
        while (!found && dwarf_get_units(dwarf, unit, &unit, &version, &type, &cu, nullptr) == 0)
            found = dwarf_haspc(&cu, a) > 0;
        if (!found)
            return false;
    }
    info = {};
    info.Address = address;
    info.DebugInfo = this;
    Dwarf_Attribute attribute;
    const char* folder = dwarf_formstring(dwarf_attr(&cu, DW_AT_comp_dir, &attribute));
    // Relative names are completed with the folder of the compilation: "/src" and "a.cpp" give
    // "/src/a.cpp". IsSystemHeader needs this form.
    const auto fullPath = [folder](const char* file) {
        std::string path = file;
        if (path[0] != '/' && folder)
            path = std::string(folder) + "/" + path;
        return path;
    };
    // The line table names the innermost source position, which may be in a header whose routine
    // was inlined; the loop below then replaces it.
    if (Dwarf_Line* line = dwarf_getsrc_die(&cu, a)) {
        int number = 0;
        dwarf_lineno(line, &number);
        info.LineNumber = number;
        if (const char* file = dwarf_linesrc(line, nullptr, nullptr); file && *file) {
            info.SourceName = fullPath(file);
            info.UnitName = info.SourceName;
        }
    }
    // A routine of a system header inlined into the module's code (the C library's checked
    // calls, the standard library's templates) is named by the module's routine and line that
    // call it: that is where a report's reader can look. The scopes that hold the address in
    // the module's code come from the unit's tree: dwarf_getscopes continues an inlined
    // routine's scopes with those of its definition, not with its caller.
    std::vector<Dwarf_Die> chain;
    ConcreteScopesAt(&cu, a, chain);
    Dwarf_Files* files = nullptr;
    size_t fileCount = 0;
    const auto fileOf = [&](Dwarf_Die* die, unsigned int name) -> const char* {
        // The attributes hold an index into the unit's file table, which is loaded on first use.
        // An inlined instance has its declaration on its abstract origin, so the attribute is
        // looked up through that.
        Dwarf_Word index = 0;
        if (dwarf_formudata(dwarf_attr_integrate(die, name, &attribute), &index) != 0 ||
            (!files && dwarf_getsrcfiles(&cu, &files, &fileCount) != 0) || index >= fileCount)
            return nullptr;
        return dwarf_filesrc(files, index, nullptr, nullptr);
    };
    // Goes outwards from the innermost scope, dropping blocks and inlined system header routines.
    // If push_back is inlined into helper and helper into main, the result is helper, with the
    // line in it that calls push_back.
    while (!chain.empty() && dwarf_tag(&chain.back()) != DW_TAG_subprogram) {
        Dwarf_Die& inner = chain.back();
        if (dwarf_tag(&inner) == DW_TAG_inlined_subroutine) {
            const char* declared = fileOf(&inner, DW_AT_decl_file);
            const char* caller = fileOf(&inner, DW_AT_call_file);
            Dwarf_Word callLine = 0;
            // Stops at the first inlined routine that is not from a system header, or whose call
            // site is incomplete, and reports that one.
            if (!declared || !IsSystemHeader(fullPath(declared)) || !caller || !*caller ||
                dwarf_formudata(dwarf_attr(&inner, DW_AT_call_line, &attribute), &callLine) != 0)
                break;
            info.SourceName = fullPath(caller);
            info.UnitName = info.SourceName;
            info.LineNumber = static_cast<int32_t>(callLine);
        }
        chain.pop_back();
    }
    Dwarf_Die* scopes = nullptr;
    int count = 0;
    // The tree gave no scope for the address, so libdw's own search is used. It lists the
    // innermost first; inserting at the front restores the outermost-first order.
    if (chain.empty()) {
        count = dwarf_getscopes(&cu, a, &scopes);
        for (int i = 0; i < count; ++i)
            chain.insert(chain.begin(), scopes[i]);
    }
    for (auto scope = chain.rbegin(); scope != chain.rend(); ++scope) {
        const int tag = dwarf_tag(&*scope);
        // Blocks have no name, so the innermost routine, inlined or not, supplies it.
        if (tag != DW_TAG_subprogram && tag != DW_TAG_inlined_subroutine)
            continue;
        // The linkage name carries class and namespaces, which the plain name lacks, so it is
        // preferred.
        const char* linkage =
            dwarf_formstring(dwarf_attr_integrate(&*scope, DW_AT_linkage_name, &attribute));
        const char* plain = dwarf_diename(&*scope);
        std::string cls, routine;
        SplitQualifiedRoutine(DemangledRoutineName(linkage ? linkage : (plain ? plain : "")), cls,
                              routine);
        info.ProcedureName = cls.empty() ? routine : cls + "." + routine;
        int first = 0;
        if (info.LineNumber && dwarf_decl_line(&*scope, &first) == 0 && first > 0)
            info.ProcOffsetLine = std::max(0, info.LineNumber - first);
        break;
    }
    // dwarf_getscopes allocates this array for the caller; the entries in chain are copies.
    free(scopes);
    // Either a source file or a routine name is enough for a hit.
    return !info.UnitName.empty() || !info.ProcedureName.empty();
}

// ---- Choice of source

std::unique_ptr<TMHDebugInfoSource> CreateDebugInfoSource(uintptr_t module,
                                                          const std::string& fileName) {
    // The order is the preference: a map beside the module wins over TD32, JDBG and the DWARF data
    // in the module itself.
    std::unique_ptr<TMHDebugInfoSource> candidates[] = {
        std::make_unique<TMHDebugInfoMap>(module, fileName),
        std::make_unique<TMHDebugInfoTD32>(module, fileName),
        std::make_unique<TMHDebugInfoJedy>(module, fileName),
        std::make_unique<TMHDebugInfoDwarf>(module, fileName)};
    // Both tests are needed, since a source can load its bytes and still find them damaged. The
    // candidates not chosen are destroyed on return.
    for (auto& c : candidates)
        if (c->InitializeSource() && c->IsValid())
            return std::move(c);
    return nullptr;
}

bool CreateDebugInfoSource(TMishapModuleInfo& record) {
    // A record that already has its data is not searched again. A failed search stores nothing, so
    // the next call tries once more.
    if (record.OtherDebugData)
        return record.OtherDebugData->Source != nullptr;
    auto source = CreateDebugInfoSource(record.Handle, record.FileName);
    if (!source)
        return false;
    record.OtherDebugData = std::make_shared<TOtherDebugData>();
    record.OtherDebugData->Source = std::move(source);
    return true;
}

} // namespace faultlog
