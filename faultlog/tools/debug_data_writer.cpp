/*
 * Reads the line table, function symbols and inlined calls of an ELF file and packs them into a
 * compact table of source files, line steps and routine names. ReadDebugFacts gathers the facts
 * and has FoldInlinedCalls move the rows of inlined code to the line of the call. BuildDebugData
 * then sorts the rows, cuts them into units of one source file each, and encodes the units with
 * WriteLineRecord and WriteCodedName. The version number decides the header and how names are
 * split and enciphered, so the same one must be used for KeptName and for the data.
 */
#include "faultlog/tools/debug_data_writer.h"

#include "faultlog/core/cipher.h"
#include "faultlog/core/debug_data.h"

#include <algorithm>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <filesystem>
#include <gelf.h>
#include <map>
#include <unistd.h>

namespace faultlog_tools {
namespace {

// Numbers are stored with the low byte first, whatever the machine: 0x12345678 becomes 78 56 34
// 12.
void u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Offsets count from the module's base plus 0x1000.
constexpr uint64_t kCodeBase = 0x1000;

// A place in a unit where the line may change or a routine begins. BuildDebugData keeps its points
// in address order with one point per address.
struct Point {
    uint64_t address;
    int line;
    std::string name; // a routine that begins here
};

// A file name of the unit as the rows give it: from the unit's build folder, normalised.
std::string unitPath(const char* file, const std::string& folder) {
    // "../src/a.cpp" built in "/work/out" becomes "/work/src/a.cpp". Units are cut where the file
    // text changes, so one file must not appear under two spellings. A null name gives empty text.
    std::string path = file ? file : "";
    if (!path.empty() && path[0] != '/' && !folder.empty())
        path = folder + "/" + path;
    if (!path.empty())
        path = std::filesystem::path(path).lexically_normal().string();
    return path;
}

// The outermost inlined calls below a routine (not those nested in them).
void collectInlinedCalls(Dwarf_Die* parent, Dwarf_Files* files, const std::string& folder,
                         std::vector<TInlinedCall>& calls) {
    // Walks the children of a routine and goes down through blocks, but not into an inlined call:
    // code nested in it belongs to the outer call's line already.
    Dwarf_Die child;
    if (dwarf_child(parent, &child) != 0)
        return;
    do {
        const int tag = dwarf_tag(&child);
        // In a do-while loop, continue goes on to the condition, so each skipped entry still moves
        // to its next sibling.
        if (tag == DW_TAG_subprogram)
            continue; // a routine of its own (a local class's method): its own pass
        if (tag != DW_TAG_inlined_subroutine) {
            collectInlinedCalls(&child, files, folder, calls);
            continue;
        }
        Dwarf_Attribute attribute;
        Dwarf_Word file = 0, line = 0;
        // A call without a file or line cannot be shown as a place in the caller; it is passed
        // over and its code keeps its own rows.
        if (dwarf_formudata(dwarf_attr(&child, DW_AT_call_file, &attribute), &file) != 0 ||
            dwarf_formudata(dwarf_attr(&child, DW_AT_call_line, &attribute), &line) != 0 ||
            line == 0)
            continue;
        const char* name = files ? dwarf_filesrc(files, file, nullptr, nullptr) : nullptr;
        if (!name)
            continue;
        const std::string path = unitPath(name, folder);
        Dwarf_Addr base = 0, low = 0, high = 0;
        // Inlined code may be split into several ranges, and each becomes a call of its own.
        // dwarf_ranges returns 0 at the end and a negative value on failure, and both stop the
        // loop.
        for (ptrdiff_t at = 0; (at = dwarf_ranges(&child, at, &base, &low, &high)) > 0;)
            if (high > low)
                calls.push_back({low, high, path, static_cast<int>(line)});
    } while (dwarf_siblingof(&child, &child) == 0);
}

// Every routine of the unit, however deep in namespaces and classes.
void collectUnitInlinedCalls(Dwarf_Die* die, Dwarf_Files* files, const std::string& folder,
                             std::vector<TInlinedCall>& calls) {
    Dwarf_Die child;
    if (dwarf_child(die, &child) != 0)
        return;
    do {
        if (dwarf_tag(&child) == DW_TAG_subprogram)
            collectInlinedCalls(&child, files, folder, calls);
        // Goes below routines as well, to reach the methods of local classes. collectInlinedCalls
        // stops at nested routines, so a routine's calls are not collected twice.
        collectUnitInlinedCalls(&child, files, folder, calls);
    } while (dwarf_siblingof(&child, &child) == 0);
}

} // namespace

void FoldInlinedCalls(std::vector<TLineRow>& rows, std::vector<TInlinedCall> calls) {
    if (calls.empty())
        return;
    // The search below looks at one candidate, the last range that begins at or before the
    // address. It relies on this order and on ranges that do not overlap, which is why only
    // outermost calls are collected.
    std::sort(calls.begin(), calls.end(),
              [](const TInlinedCall& a, const TInlinedCall& b) { return a.Low < b.Low; });
    auto callAt = [&calls](uint64_t address) -> const TInlinedCall* {
        auto it = std::upper_bound(calls.begin(), calls.end(), address,
                                   [](uint64_t a, const TInlinedCall& c) { return a < c.Low; });
        // The range is half open: code at High is again the caller's.
        return it != calls.begin() && address < std::prev(it)->High ? &*std::prev(it) : nullptr;
    };
    // Where inlined code begins and ends, the row in force there, when no row stands there.
    std::vector<TLineRow> sorted = rows;
    // The sort is stable, so among rows of one address the last one given stays last and counts as
    // the one in force.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TLineRow& a, const TLineRow& b) { return a.Address < b.Address; });
    auto rowInForce = [&sorted](uint64_t address) -> const TLineRow* {
        auto it = std::upper_bound(sorted.begin(), sorted.end(), address,
                                   [](uint64_t a, const TLineRow& r) { return a < r.Address; });
        if (it == sorted.begin())
            return nullptr;
        const TLineRow& r = *std::prev(it);
        // After an end mark no row is in force, and where a row already stands at the edge no copy
        // is needed.
        return r.EndSequence || r.Address == address ? nullptr : &r;
    };
    std::vector<TLineRow> added;
    for (const TInlinedCall& c : calls)
        for (const uint64_t edge : {c.Low, c.High})
            if (const TLineRow* r = rowInForce(edge)) {
                TLineRow copy = *r;
                copy.Address = edge;
                added.push_back(std::move(copy));
            }
    // The copies go to the end, so the rows are no longer in address order afterwards;
    // BuildDebugData sorts them again.
    rows.insert(rows.end(), added.begin(), added.end());
    for (TLineRow& r : rows)
        if (const TInlinedCall* c = r.EndSequence ? nullptr : callAt(r.Address)) {
            r.File = c->File;
            r.Line = c->Line;
        }
}

namespace {
// The last `most` bytes of a UTF-8 text, from the start of a character.
std::string endOf(const std::string& text, size_t most) {
    // The end of a long name is kept because it holds the file or routine itself. When the cut
    // falls inside a character its remaining bytes are dropped too, so the result may be a little
    // shorter than `most`.
    if (text.size() <= most)
        return text;
    size_t from = text.size() - most;
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)
        ++from;
    return text.substr(from);
}

// A name's pieces at "." (the reader joins them with "."), each as it is kept.
std::vector<std::string> keptPieces(const std::string& whole, uint16_t version) {
    // The whole name is cut to 255 bytes first, the most a length byte can hold. From version 502
    // the top bit of that byte means that another piece follows, which leaves 127 bytes for a
    // piece. An empty name still gives one empty piece.
    const std::string name = endOf(whole, 255);
    std::vector<std::string> pieces;
    if (version >= 502) {
        size_t start = 0;
        for (;;) {
            const auto dot = name.find('.', start);
            pieces.push_back(endOf(
                name.substr(start, dot == std::string::npos ? std::string::npos : dot - start),
                127));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
    } else {
        pieces.push_back(name);
    }
    return pieces;
}
} // namespace

// Gives the name as it will read after the cuts of WriteCodedName; both go through keptPieces, so
// they cannot drift apart.
std::string KeptName(const std::string& name, uint16_t version) {
    const std::vector<std::string> pieces = keptPieces(name, version);
    std::string kept = pieces.front();
    for (size_t i = 1; i < pieces.size(); ++i)
        kept += "." + pieces[i];
    return kept;
}

void WriteCodedName(std::vector<uint8_t>& out, const std::string& whole, uint16_t version,
                    const std::string& password) {
    const std::vector<std::string> pieces = keptPieces(whole, version);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        std::vector<uint8_t> bytes(piece.begin(), piece.end());
        // Versions below 500 only flip bits with a constant. Later ones encipher with the
        // password, setting the key again before each piece; the length stays the same either way.
        if (version < 500) {
            for (auto& b : bytes)
                b ^= 0x62;
        } else if (!bytes.empty()) {
            faultlog::SetCipherKey(password);
            faultlog::EncryptBuffer(bytes.data(), bytes.data(), bytes.size());
        }
        const bool more = i + 1 < pieces.size();
        // In version 502 "a.bc" is written as 0x81, one byte, 0x02 and two bytes: the top bit of
        // the first length says that a piece follows.
        out.push_back(static_cast<uint8_t>(bytes.size() | (more ? 0x80 : 0)));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
}

// Writes one step: `d` bytes forward, `lineDelta` lines on, and whether a name follows. The low
// bits tell the forms apart, and the shortest form that fits is used. `d` may be at most 65536;
// BuildDebugData splits longer gaps.
void WriteLineRecord(std::vector<uint8_t>& out, uint32_t d, int lineDelta, bool named) {
    const int ld = std::clamp(lineDelta, -32768, 32767);
    const uint32_t n = named ? 4 : 0;
    // One byte with bit 0 clear: five bits for d - 1 and two for the line step less one. d = 5 and
    // two lines on give (4 << 1) | (1 << 6) = 0x48.
    if (!named && d >= 1 && d <= 32 && ld >= 1 && ld <= 4) {
        out.push_back(static_cast<uint8_t>(((d - 1) << 1) | ((ld - 1) << 6)));
    } else if (named && d >= 1 && d <= 8 && ld >= 1 && ld <= 8) {
        out.push_back(static_cast<uint8_t>(1 | ((d - 1) << 2) | ((ld - 1) << 5)));
    } else if (d >= 1 && d <= 128 && ld >= 1 && ld <= 32) {
        // Two bytes ending in binary 0011, or 0111 with a name. d = 40 and three lines on give 3 |
        // 0x270 | 0x1000 = 0x1273.
        u16(out, static_cast<uint16_t>(3 | n | ((d - 1) << 4) | ((ld - 1) << 11)));
    } else {
        // The wide form also takes line steps of zero or backwards, as 16 bits in two's
        // complement. d = 10 with no line step gives x = 0x9FFFF and the record 0x9FFFFB. A
        // distance of zero is stored as 0xFFF, which d - 1 cannot reach while d is at most 4095.
        const uint32_t lineBits = static_cast<uint16_t>(ld - 1);
        const uint32_t x = ((d == 0 ? 0xFFFu : d - 1) << 16) | lineBits;
        // One value of x is reserved to announce the long form. The step that would produce it, d
        // = 4095 with one line back, therefore takes the long form itself.
        if (d <= 4095 && x != 0x0FFEFFFE) {
            u32(out, 0xB | n | (x << 4));
        } else {
            // The long form is the reserved value followed by two 16-bit numbers, the line step
            // and d - 1, so 65536 is stored as 65535.
            u32(out, 0xB | n | (0x0FFEFFFEu << 4));
            u16(out, static_cast<uint16_t>(lineBits));
            u16(out, static_cast<uint16_t>(d - 1));
        }
    }
}

std::string DebugRoutineName(const std::string& symbol) {
    std::string cls, routine;
    faultlog::SplitQualifiedRoutine(faultlog::DemangledRoutineName(symbol), cls, routine);
    // A class and its routine are joined with a dot, the place where keptPieces splits names
    // again.
    return cls.empty() ? routine : cls + "." + routine;
}

std::vector<uint8_t> BuildDebugData(const TDebugFacts& facts, const std::string& password,
                                    uint16_t version) {
    // One row per address (the last one there wins), in address order.
    std::vector<TLineRow> rows = facts.Rows;
    std::stable_sort(rows.begin(), rows.end(), [](const TLineRow& a, const TLineRow& b) {
        if (a.Address != b.Address)
            return a.Address < b.Address;
        // At one address an end mark sorts before a row, so a sequence that begins where another
        // ends replaces the mark and the code runs on without a gap.
        return a.EndSequence && !b.EndSequence;
    });
    std::vector<TLineRow> unique;
    for (const auto& r : rows) {
        // Offsets are unsigned and count from this address, so a row below it has no offset that
        // could be written.
        if (r.Address < facts.BaseAddress + kCodeBase)
            continue;
        if (!unique.empty() && unique.back().Address == r.Address) {
            if (!r.EndSequence || unique.back().EndSequence)
                unique.back() = r;
            continue;
        }
        unique.push_back(r);
    }
    // The searches below need the routines in address order, whatever order the facts bring.
    std::vector<TRoutine> routines = facts.Routines;
    std::sort(routines.begin(), routines.end(),
              [](const auto& a, const auto& b) { return a.Address < b.Address; });
    auto routineAt = [&routines](uint64_t address) -> const TRoutine* {
        auto it = std::upper_bound(routines.begin(), routines.end(), address,
                                   [](uint64_t a, const TRoutine& r) { return a < r.Address; });
        if (it == routines.begin())
            return nullptr;
        --it;
        // A symbol without a size covers just its first byte.
        return address < it->Address + std::max<uint64_t>(it->Size, 1) ? &*it : nullptr;
    };

    std::vector<uint8_t> units;
    uint32_t unitCount = 0;
    for (size_t i = 0; i < unique.size();) {
        if (unique[i].EndSequence) {
            ++i;
            continue;
        }
        // A unit runs over rows of one file up to an end mark or a change of file, so a file whose
        // code alternates with another's gives several units.
        size_t j = i + 1;
        while (j < unique.size() && !unique[j].EndSequence && unique[j].File == unique[i].File)
            ++j;
        const uint64_t start = unique[i].Address;
        // The unit ends where the next row or end mark stands. With nothing after it, its last row
        // is given one byte.
        const uint64_t end = j < unique.size() ? unique[j].Address : unique[j - 1].Address + 1;
        // Line points, and a point where each routine inside begins.
        std::vector<Point> points;
        for (size_t k = i; k < j; ++k)
            points.push_back({unique[k].Address, unique[k].Line, {}});
        for (auto it = std::lower_bound(routines.begin(), routines.end(), start,
                                        [](const TRoutine&r, uint64_t a) { return r.Address < a; });
             it != routines.end() && it->Address < end; ++it) {
            auto at = std::lower_bound(points.begin(), points.end(), it->Address,
                                       [](const Point& p, uint64_t a) { return p.address < a; });
            if (at != points.end() && at->address == it->Address) {
                at->name = it->Name;
            } else {
                // A routine that begins between two rows gets a point of its own with the line in
                // force there, inserted where the address order holds.
                const int line = at == points.begin() ? points.front().line : std::prev(at)->line;
                points.insert(at, {it->Address, line, it->Name});
            }
        }
        // A unit may begin in the middle of a routine, for example after a change of file. Its
        // first point then takes that routine's name, so the addresses before the next routine are
        // not left nameless.
        if (points.front().name.empty())
            if (const TRoutine* r = routineAt(start))
                points.front().name = r->Name;
        // Points that change nothing go.
        std::vector<Point> kept;
        for (auto& p : points)
            if (kept.empty() || !p.name.empty() || p.line != kept.back().line)
                kept.push_back(std::move(p));

        std::vector<uint8_t> records;
        // The unit header gives the first address and line, so the first point needs a record only
        // to carry a name: a step of zero with the name behind it.
        if (!kept.front().name.empty()) {
            WriteLineRecord(records, 0, 0, true);
            WriteCodedName(records, kept.front().name, version, password);
        }
        for (size_t k = 0; k + 1 < kept.size(); ++k) {
            uint64_t delta = kept[k + 1].address - kept[k].address;
            // A gap of 150000 becomes 65536, 65536 and 18928. The filler steps leave the line
            // alone; the last one carries the line change and the name. Since addresses are unique
            // the remainder is at least 1.
            while (delta > 65536) {
                WriteLineRecord(records, 65536, 0, false);
                delta -= 65536;
            }
            const bool named = !kept[k + 1].name.empty();
            WriteLineRecord(records, static_cast<uint32_t>(delta), kept[k + 1].line - kept[k].line,
                            named);
            if (named)
                WriteCodedName(records, kept[k + 1].name, version, password);
        }
        const uint64_t offset = start - facts.BaseAddress - kCodeBase;
        // The header fields have 32 bits; a unit that does not fit is left out and not counted.
        if (offset <= UINT32_MAX && end - start <= UINT32_MAX) {
            WriteCodedName(units, unique[i].File, version, password);
            u32(units, static_cast<uint32_t>(kept.front().line));
            u32(units, static_cast<uint32_t>(offset));
            u32(units, static_cast<uint32_t>(end - start));
            // The size of the records comes before them, so it is known where the next unit
            // begins.
            u32(units, static_cast<uint32_t>(records.size()));
            units.insert(units.end(), records.begin(), records.end());
            ++unitCount;
        }
        i = j;
    }
    std::vector<uint8_t> out;
    // Versions 405 to 499 have four zero bytes ahead of the unit count.
    if (version > 404 && version < 500)
        u32(out, 0);
    u32(out, unitCount);
    out.insert(out.end(), units.begin(), units.end());
    return out;
}

// Fills `facts` from the file; on false `error` names the reason and `facts` may be partly filled.
// A file without function symbols still succeeds, with no routines.
bool ReadDebugFacts(const std::string& fileName, TDebugFacts& facts, std::string& error) {
    facts = {};
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + fileName;
        return false;
    }
    // libdw reads through this descriptor, so it stays open until dwarf_end.
    Dwarf* dwarf = dwarf_begin(fd, DWARF_C_READ);
    if (!dwarf) {
        close(fd);
        error = fileName + " has no debug information";
        return false;
    }
    Elf* elf = dwarf_getelf(dwarf);
    size_t headers = 0;
    bool haveBase = false;
    if (elf && elf_getphdrnum(elf, &headers) == 0) {
        for (size_t i = 0; i < headers; ++i) {
            GElf_Phdr ph;
            if (gelf_getphdr(elf, static_cast<int>(i), &ph) && ph.p_type == PT_LOAD) {
                // ELF lists loadable segments by rising address, so the first one gives the base,
                // rounded down to a 4 KiB page: 0x400040 becomes 0x400000.
                facts.BaseAddress = ph.p_vaddr & ~uint64_t{0xFFF};
                haveBase = true;
                break;
            }
        }
    }
    // Function symbols: one name per address.
    std::map<uint64_t, TRoutine> byAddress;
    for (Elf_Scn* scn = elf ? elf_nextscn(elf, nullptr) : nullptr; scn;
         scn = elf_nextscn(elf, scn)) {
        GElf_Shdr sh;
        if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_SYMTAB || sh.sh_entsize == 0)
            continue;
        Elf_Data* data = elf_getdata(scn, nullptr);
        const size_t count = sh.sh_size / sh.sh_entsize;
        for (size_t i = 0; data && i < count; ++i) {
            GElf_Sym sym;
            if (!gelf_getsym(data, static_cast<int>(i), &sym) ||
                GELF_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF ||
                sym.st_value == 0)
                continue;
            const char* name = elf_strptr(elf, sh.sh_link, sym.st_name);
            if (!name || !*name)
                continue;
            auto& r = byAddress[sym.st_value];
            // The first name at an address stays. A global symbol takes over only while the
            // recorded size is 0.
            if (r.Name.empty() || (GELF_ST_BIND(sym.st_info) == STB_GLOBAL && r.Size == 0)) {
                r.Address = sym.st_value;
                r.Size = sym.st_size;
                r.Name = DebugRoutineName(name);
            }
        }
    }
    // The map hands the routines over in address order.
    for (auto& [address, r] : byAddress)
        facts.Routines.push_back(std::move(r));

    std::vector<TInlinedCall> inlined;
    Dwarf_CU* cu = nullptr;
    Dwarf_Die cudie;
    uint8_t unitType = 0;
    Dwarf_Half version = 0;
    while (dwarf_get_units(dwarf, cu, &cu, &version, &unitType, &cudie, nullptr) == 0) {
        Dwarf_Lines* lines = nullptr;
        size_t count = 0;
        // A unit without a line table is skipped whole, its inlined calls included.
        if (dwarf_getsrclines(&cudie, &lines, &count) != 0)
            continue;
        Dwarf_Attribute attribute;
        const char* compDir = dwarf_formstring(dwarf_attr(&cudie, DW_AT_comp_dir, &attribute));
        const std::string folder = compDir ? compDir : "";
        for (size_t i = 0; i < count; ++i) {
            Dwarf_Line* line = dwarf_onesrcline(lines, i);
            Dwarf_Addr address = 0;
            int number = 0;
            bool end = false;
            if (!line || dwarf_lineaddr(line, &address) != 0 || dwarf_lineno(line, &number) != 0 ||
                dwarf_lineendsequence(line, &end) != 0)
                continue;
            // Relative names count from the unit's build folder, as addr2line shows them.
            const std::string path = unitPath(dwarf_linesrc(line, nullptr, nullptr), folder);
            facts.Rows.push_back({address, path, number, end});
        }
        Dwarf_Files* files = nullptr;
        size_t fileCount = 0;
        // Without a file table the calls cannot be given a file name, and collectInlinedCalls then
        // skips them.
        if (dwarf_getsrcfiles(&cudie, &files, &fileCount) != 0)
            files = nullptr;
        collectUnitInlinedCalls(&cudie, files, folder, inlined);
    }
    // Paths and names have been copied into strings by now. The Elf handle belongs to `dwarf` and
    // goes with it.
    dwarf_end(dwarf);
    close(fd);
    // Folding waits until the rows and calls of all units are gathered, because it works on the
    // two lists as a whole.
    FoldInlinedCalls(facts.Rows, std::move(inlined));
    // These checks come after the handles are closed, so their early returns leave nothing open.
    if (!haveBase) {
        error = fileName + " has no loadable segment";
        return false;
    }
    if (facts.Rows.empty()) {
        error = fileName + " has no line table";
        return false;
    }
    return true;
}

} // namespace faultlog_tools
