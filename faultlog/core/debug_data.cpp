/*
 * Turns a code address into routine, class and line, either from bit-packed debug data or from
 * exported names. A lookup reads unit headers through a bounded cursor until one covers the
 * address, then a walk replays that unit's line records, adding up offsets and lines until a step
 * spans the address. For exports, a binary search finds the routine, measuring its length by
 * stepping over instructions, and its name is demangled and split. Deciphering a name sets a key
 * shared by the process, so that step runs under a lock.
 */
#include "faultlog/core/debug_data.h"

#include "faultlog/core/base64.h"
#include "faultlog/core/cipher.h"
#include "faultlog/core/disassembler.h"
#include "faultlog/core/modules_list.h"
#include "faultlog/core/system_info.h"
#include "platform/process_info.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <mutex>
#include <optional>

namespace faultlog {
namespace {

// Longest name kept: joined names, unit names, and exported classes and routines are cut to it.
constexpr size_t kMaxName = 255;

// Little-endian reader over the debug data. Reads are checked against end alone, so end must not
// exceed the data's size. A failed read leaves pos where it was.
struct Cursor {
    std::span<const uint8_t> data;
    size_t pos = 0;
    size_t end = 0; // reads stop here

    bool bytes(void* out, size_t n) {
        // The first test keeps end - pos from wrapping; comparing the remainder with n avoids an
        // overflow in pos + n.
        if (pos > end || end - pos < n)
            return false;
        std::memcpy(out, data.data() + pos, n);
        pos += n;
        return true;
    }
    bool u8(uint8_t& v) { return bytes(&v, 1); }
    bool u16(uint16_t& v) {
        uint8_t b[2];
        if (!bytes(b, 2))
            return false;
        v = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool u32(uint32_t& v) {
        uint8_t b[4];
        if (!bytes(b, 4))
            return false;
        v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
        return true;
    }
};

// Names are deciphered under the module's password; the key is the process's, so it is set
// for every name under this lock.
std::mutex cipherLock;

bool readOneName(const TMishapModuleInfo& module, Cursor& c, bool& continues, std::string& out) {
    uint8_t length = 0;
    if (!c.u8(length))
        return false;
    const uint16_t v = module.DataVersion;
    // From version 502 the top bit is a flag, so a part holds at most 127 bytes: 0x85 means five
    // bytes and then another part.
    continues = v >= 502 && length >= 0x80;
    if (continues)
        length &= 0x7F;
    uint8_t bytes[256];
    if (!c.bytes(bytes, length))
        return false;
    if (v < 500) {
        for (size_t i = 0; i < length; ++i)
            bytes[i] ^= 0x62;
        out.assign(reinterpret_cast<const char*>(bytes), length);
    } else if (module.PasswordValid) {
        std::lock_guard lock(cipherLock);
        SetCipherKey(module.Password);
        DecryptBuffer(bytes, bytes, length);
        out.assign(reinterpret_cast<const char*>(bytes), length);
    } else {
        // Without the password the enciphered bytes are shown as base64 behind a "?"; an empty
        // name stays empty.
        out = length ? "?" + EncodeBase64Buffer(bytes, length) : std::string();
        if (out.size() > kMaxName)
            out.resize(kMaxName);
    }
    return true;
}

// Joins the parts of a coded name with dots. An empty first part followed by "Create" gives
// ".Create", the form that Walk::split reads as a routine of the last class.
bool readName(const TMishapModuleInfo& module, Cursor& c, std::string& name) {
    name.clear();
    bool continues = true;
    bool first = true;
    while (continues) {
        std::string part;
        if (!readOneName(module, c, continues, part))
            return false;
        name += first ? part : "." + part;
        first = false;
        // Cuts the text but goes on reading: the cursor has to pass all the parts, or the fields
        // after the name would be read from its middle.
        if (name.size() > kMaxName)
            name.resize(kMaxName);
    }
    return true;
}

// start and size are code offsets in the module, while records and end are positions in the debug
// data.
struct UnitHeader {
    std::string name;
    int32_t firstLine = 0;
    uint32_t start = 0;
    uint32_t size = 0;
    size_t records = 0; // position of the first record
    size_t end = 0;     // position after the last
};

// Reads one unit header and leaves the cursor on the unit's first record. To reach the next unit,
// the caller has to move the cursor to h.end.
bool readUnit(const TMishapModuleInfo& module, Cursor& c, UnitHeader& h) {
    uint32_t firstLine = 0, length = 0;
    if (!readName(module, c, h.name) || !c.u32(firstLine) || !c.u32(h.start) || !c.u32(h.size) ||
        !c.u32(length))
        return false;
    h.firstLine = static_cast<int32_t>(firstLine);
    // The reads above succeeded, so pos is not past end and the subtraction cannot wrap. The check
    // also keeps h.end within the data.
    if (length > c.end - c.pos)
        return false;
    // Puts a "p" behind the leading "?" of an undeciphered name. The position is capped at the
    // name's size because insert throws beyond it.
    if (!module.PasswordValid)
        h.name.insert(std::min<size_t>(1, h.name.size()), "p");
    else if (module.DataVersion < 6000 && h.name.find('.') == std::string::npos)
        // Older data names units without their extension; ours are file names, some of which
        // (the standard headers) have none.
        h.name += ".pas";
    if (h.name.size() > kMaxName)
        h.name.resize(kMaxName);
    h.records = c.pos;
    h.end = c.pos + length;
    return true;
}

// One step of the line table: how far the code offset and the line move, and whether a coded name
// follows the record.
struct Record {
    uint32_t addressDelta = 0;
    int16_t lineDelta = 0;
    bool named = false;
};

// The low bits of the first byte choose between forms of one, two, four or eight bytes. Deltas are
// stored less one, so a short form cannot express a step of zero.
bool readRecord(Cursor& c, uint16_t version, Record& r) {
    uint8_t f = 0;
    if (!c.u8(f))
        return false;
    // Bits 1 to 5 hold the address step and bits 6 and 7 the line step: 0x46 moves 4 bytes and 2
    // lines.
    if (!(f & 1)) {
        r.addressDelta = ((f >> 1) & 0x1F) + 1u;
        r.lineDelta = static_cast<int16_t>((f >> 6) + 1);
        r.named = false;
        return true;
    }
    // The same in one byte with a name following, both steps from 1 to 8: 0x49 moves 3 bytes and 3
    // lines.
    if (!(f & 2)) {
        r.addressDelta = ((f >> 2) & 7) + 1u;
        r.lineDelta = static_cast<int16_t>((f >> 5) + 1);
        r.named = true;
        return true;
    }
    r.named = (f & 4) != 0;
    // Two bytes: bits 4 to 10 are the address step, bits 11 to 15 the line step. 0x53 0x10 makes
    // 0x1053, which moves 6 bytes and 3 lines.
    if (!(f & 8)) {
        uint8_t high = 0;
        if (!c.u8(high))
            return false;
        const uint16_t w = static_cast<uint16_t>(f | high << 8);
        r.addressDelta = ((w >> 4) & 0x7F) + 1u;
        r.lineDelta = static_cast<int16_t>((w >> 11) + 1);
        return true;
    }
    uint8_t rest[3];
    if (!c.bytes(rest, 3))
        return false;
    const uint32_t d =
        f | uint32_t{rest[0]} << 8 | uint32_t{rest[1]} << 16 | uint32_t{rest[2]} << 24;
    const uint32_t x = d >> 4;
    // An escape: two more 16-bit values follow, the line step first, for address steps of up to
    // 65536. Before version 423 the same bits are an ordinary record of 4095 bytes and -1 line.
    if (x == 0x0FFEFFFE && version >= 423) {
        uint16_t a = 0, b = 0;
        if (!c.u16(a) || !c.u16(b))
            return false;
        r.addressDelta = uint32_t{b} + 1;
        r.lineDelta = static_cast<int16_t>(static_cast<uint16_t>(a + 1));
        return true;
    }
    // 0xFFF in the upper twelve bits means that the address stays and only the line moves.
    r.addressDelta = (x >> 16) == 0xFFF ? 0 : (x >> 16) + 1;
    // The sum wraps in 16 bits before it is taken as signed, so lines can go back: 0xFFFD gives
    // -2.
    r.lineDelta = static_cast<int16_t>(static_cast<uint16_t>((x & 0xFFFF) + 1));
    return true;
}

// Tells whether a routine begins with push rbx, or with push rbp and a move of rsp into rbp,
// optionally behind an endbr64. The walk uses the answer to choose the line that LineOffset counts
// from.
bool startsWithFrameOrPushRbx(uintptr_t address, const TCodeReader& read) {
    uint8_t b[8] = {};
    auto get = [&](size_t n) {
        return read ? read(address, b, n)
                    : platform::readMemory(reinterpret_cast<const void*>(address), b, n);
    };
    if (!get(1))
        return false;
    if (b[0] == 0x53)
        return true;
    // Near the end of readable memory fewer than 8 bytes may be available; three are enough for
    // the shortest frame form, 55 8B EC.
    if (!get(8) && !get(4) && !get(3))
        return false;
    size_t at = 0;
    static const uint8_t endbr[] = {0xF3, 0x0F, 0x1E, 0xFA};
    if (std::memcmp(b, endbr, 4) == 0) {
        // Behind the four bytes of the endbr64 the frame test needs the next four as well.
        if (!get(8))
            return false;
        at = 4;
    }
    if (b[at] == 0x53)
        return true;
    if (b[at] != 0x55)
        return false;
    if (b[at + 1] == 0x8B && b[at + 2] == 0xEC)
        return true;
    // Both byte sequences, 48 89 E5 and 48 8B EC, encode the same move of rsp into rbp.
    return at + 3 < sizeof b && b[at + 1] == 0x48 &&
           ((b[at + 2] == 0x89 && b[at + 3] == 0xE5) || (b[at + 2] == 0x8B && b[at + 3] == 0xEC));
}

// One search for one address in one unit. It keeps references to its arguments, which must outlive
// it, and its fields carry the current routine from record to record.
struct Walk {
    Walk(const TMishapModuleInfo& m, uintptr_t a, TMishapDebugInfo& e, const TCodeReader& r,
         const UnitHeader& u)
        : module(m), address(a), entry(e), readCode(r), unit(u) {}

    const TMishapModuleInfo& module;
    uintptr_t address;
    TMishapDebugInfo& entry;
    const TCodeReader& readCode;
    const UnitHeader& unit;

    bool namedSeen = false;
    std::string procedure, className, lastClass;
    int32_t procFirstLine = 0;
    std::optional<uintptr_t> procStart;

    // Tests an inclusive address range and writes the entry on a hit alone, so units that miss
    // leave it untouched.
    bool test(uintptr_t first, uintptr_t last, int32_t line) {
        if (first > address || address > last)
            return false;
        entry.Detail = ddSourceCode;
        entry.Address = address;
        entry.UnitName = unit.name;
        entry.ClassName = className;
        entry.ProcName = procedure;
        entry.Line = line;
        entry.LineOffset = 0;
        if (namedSeen) {
            int32_t base = procFirstLine;
            if (procedure == "Finalization")
                --base;
            else if (procedure != "Initialization" &&
                     !(procStart && startsWithFrameOrPushRbx(*procStart, readCode)))
                --base;
            entry.LineOffset = std::max(0, line - base);
        }
        return true;
    }

    // "TList.Add" gives class TList and routine Add, and a later ".Clear" takes TList again. A
    // plain name has no class but leaves lastClass as it is.
    void split(std::string name, std::string& cls, std::string& proc) {
        if (!name.empty() && name[0] == '.') {
            cls = lastClass;
            proc = name.substr(1);
        } else if (const auto dot = name.find('.'); dot != std::string::npos) {
            cls = name.substr(0, dot);
            proc = name.substr(dot + 1);
        } else {
            cls.clear();
            proc = name;
        }
        if (!proc.empty() && proc[0] == '@')
            proc[0] = '_';
        if (!cls.empty())
            lastClass = cls;
    }

    bool run(std::span<const uint8_t> data) {
        Cursor c{data, unit.records, unit.end};
        const uintptr_t base = module.Handle;
        int32_t line = unit.firstLine;
        uint32_t offset = unit.start;
        std::string lastProcedure, lastNamedClass;
        bool previousNamed = false;
        while (c.pos < c.end && CodeAddress(base, offset) <= address) {
            // The record before this one carried a name, so the routine begins at the position
            // reached now.
            if (previousNamed) {
                procFirstLine = line;
                procStart = CodeAddress(base, offset);
            }
            Record r;
            if (!readRecord(c, module.DataVersion, r))
                return false;
            const int32_t newLine = line + r.lineDelta;
            const uint32_t newOffset = offset + r.addressDelta;
            if (r.named) {
                namedSeen = true;
                std::string name, cls, proc;
                if (!readName(module, c, name))
                    return false;
                split(name, cls, proc);
                // A name labels the code from the record's new position on. While no routine is
                // set yet, it also covers the span before that.
                if (procedure.empty()) {
                    procedure = proc;
                    className = cls;
                }
                lastProcedure = proc;
                lastNamedClass = cls;
            }
            const uintptr_t first = CodeAddress(base, offset);
            const uintptr_t end = CodeAddress(base, newOffset);
            // A step without length moves the line alone and can hold no address.
            if (end > first && test(first, end - 1, line))
                return true;
            procedure = lastProcedure;
            className = lastNamedClass;
            previousNamed = r.named;
            line = newLine;
            offset = newOffset;
        }
        // Records are left over, so the offset passed the address without a span that holds it.
        if (c.pos < c.end)
            return false;
        if (previousNamed) {
            procFirstLine = line;
            procStart = CodeAddress(base, offset);
        }
        // The last line reaches to the end of the unit's code. The sum is made in 64 bits so that
        // start plus size cannot wrap.
        return test(CodeAddress(base, offset),
                    CodeAddress(base, uint64_t{unit.start} + unit.size - 1), line);
    }
};

bool holds(const TMishapModuleInfo& module, const UnitHeader& h, uintptr_t address) {
    if (h.size == 0)
        return false;
    return address >= CodeAddress(module.Handle, h.start) &&
           address <= CodeAddress(module.Handle, uint64_t{h.start} + h.size - 1);
}

} // namespace

bool ReadDebugName(const TMishapModuleInfo& module, std::span<const uint8_t> data, size_t& position,
                   std::string& name) {
    Cursor c{data, position, data.size()};
    if (!readName(module, c, name))
        return false;
    // Moved on success alone, so a failed read keeps the caller's position.
    position = c.pos;
    return true;
}

bool GetDebugDataLocation(const TMishapModuleInfo& module, uintptr_t address,
                          TMishapDebugInfo& entry, const TCodeReader& readCode) {
    if (!module.DebugData)
        return false;
    const std::span<const uint8_t> data(*module.DebugData);
    const uint16_t v = module.DataVersion;
    Cursor c{data, 0, data.size()};
    if (v > 404 && v < 500) {
        uint32_t skip = 0;
        if (!c.u32(skip) || skip > c.end - c.pos)
            return false;
        c.pos += skip;
    }
    uint32_t count = 0;
    if (!c.u32(count))
        return false;
    for (uint32_t u = 0; u < count; ++u) {
        UnitHeader h;
        if (!readUnit(module, c, h))
            return false;
        if (!holds(module, h, address)) {
            c.pos = h.end;
            continue;
        }
        // A later unit may lie inside this one: the innermost that holds the address wins.
        if (u + 1 < count) {
            // Units starting at or beyond this offset cannot lie inside the outer unit, so the
            // scan ends there. This relies on units being stored by ascending start.
            const uint64_t limit = uint64_t{h.start} + h.size;
            UnitHeader best = h;
            uint32_t bestIndex = u;
            Cursor next = c;
            next.pos = h.end;
            for (uint32_t k = u + 1; k < count; ++k) {
                UnitHeader n;
                // A damaged later header ends the scan, and the best unit so far is still used.
                if (!readUnit(module, next, n))
                    break;
                if (holds(module, n, address)) {
                    best = n;
                    bestIndex = k;
                }
                next.pos = n.end;
                if (n.start >= limit)
                    break;
            }
            h = best;
            // The index has to follow the chosen unit: if its walk fails, reading resumes at
            // h.end, and the count of headers left must match that position.
            u = bestIndex;
        }
        Walk walk(module, address, entry, readCode, h);
        if (walk.run(data))
            return true;
        c.pos = h.end;
    }
    return false;
}

bool GetDebugDataLocation(TMishapModulesList& modules, uintptr_t address, TMishapDebugInfo& entry) {
    TMishapModuleInfo* module = modules.ModuleByAddress(address);
    if (!module || !module->DebugData)
        return false;
    if (!GetDebugDataLocation(*module, address, entry))
        return false;
    entry.Module = module;
    return true;
}

uint32_t GetRoutineLength(uintptr_t address, uint32_t limit, const TCodeReader& readCode) {
    uint64_t walked = 0;
    while (walked < limit) {
        const uintptr_t at = address + walked;
        uint8_t bytes[16];
        size_t readable = 0;
        if (readCode) {
            // Asks for ever fewer bytes until a read succeeds, so an instruction just before
            // unreadable memory can still be decoded.
            for (readable = sizeof bytes; readable > 0 && !readCode(at, bytes, readable);)
                --readable;
        } else {
            readable = platform::readableLength(reinterpret_cast<const void*>(at), 16);
            if (readable &&
                !platform::readMemory(reinterpret_cast<const void*>(at), bytes, readable))
                readable = 0;
        }
        if (readable == 0)
            return 1;
        size_t length = InstructionLength(bytes, readable);
        // Bytes that cannot be decoded count as one, which keeps the walk moving.
        if (length == 0)
            length = 1;
        size_t p = 0;
        // Passes the prefixes to reach the opcode: in F3 C3 the return is the second byte. 0x40 to
        // 0x4F are prefixes in 64-bit code only.
        while (p < length) {
            const uint8_t b = bytes[p];
            const bool prefix = b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 ||
                                b == 0x65 || b == 0x66 || b == 0x67 || b == 0xF0 || b == 0xF2 ||
                                b == 0xF3 || (sizeof(void*) == 8 && (b & 0xF0) == 0x40);
            if (!prefix)
                break;
            ++p;
        }
        walked += length;
        if (p < length) {
            const uint8_t op = bytes[p];
            // Near and far returns, with and without an operand. A return that ends beyond the
            // limit counts as not found.
            if (op == 0xC2 || op == 0xC3 || op == 0xCA || op == 0xCB)
                return walked > limit ? 1 : static_cast<uint32_t>(walked);
        }
    }
    return 1;
}

// Binary search, so Functions must be sorted by address. Measured lengths are stored in the list,
// which means that a lookup changes the module record.
bool FindExportByAddress(uintptr_t address, TMishapModuleInfo& module, size_t& index,
                         const TCodeReader& readCode) {
    auto& list = module.Functions;
    long low = 0, high = static_cast<long>(list.size()) - 1;
    bool found = false;
    while (low <= high) {
        const long mid = (low + high) / 2;
        auto& f = list[static_cast<size_t>(mid)];
        if (f.Address > address) {
            high = mid - 1;
            continue;
        }
        if (f.Length == 0)
            f.Length = GetRoutineLength(f.Address, 0x7FFFFFFF, readCode);
        // The end counts as inside: a routine at 0x1000 of length 0x20 matches up to 0x1020. The
        // search then goes on to the left for a lower match.
        if (f.Address + f.Length >= address) {
            found = true;
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    // On a hit this is the lowest match the search reached. Otherwise it is the first routine
    // above the address and can equal the list's size.
    index = static_cast<size_t>(low);
    return found;
}

namespace {
// Template functions demangle with their return type in front: "int& A<int>::at<1>".
std::string withoutReturnType(const std::string& text) {
    int depth = 0;
    // The cut is the last space outside brackets, except one behind "operator", so "operator new"
    // and "operator bool" stay whole.
    size_t cut = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '<' || ch == '(')
            ++depth;
        else if ((ch == '>' || ch == ')') && depth > 0)
            --depth;
        else if (ch == ' ' && depth == 0 && (i < 8 || text.compare(i - 8, 8, "operator") != 0))
            cut = i;
    }
    return cut == std::string::npos ? text : text.substr(cut + 1);
}
} // namespace

std::string DemangledRoutineName(const std::string& name) {
    std::string text = name;
    if (name.rfind("_Z", 0) != 0) {
        // A part the compiler split off (".cold", ".part.0"...) is its routine's.
        for (const char* clone : {".cold", ".part.", ".isra.", ".constprop.", ".lto_priv."})
            if (const size_t at = text.find(clone); at != std::string::npos && at > 0)
                text.erase(at);
    } else {
        int status = 0;
        char* d = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
        if (status == 0 && d)
            text = d;
        // The demangler allocates its result with malloc; a null pointer is fine here.
        std::free(d);
    }
    // The parameter list: the first "(" outside template arguments that is not part of a name.
    // A routine that returns a pointer to a function is named inside its return type:
    // "int (*ns::f<T>(char const*))(int)"; its name starts after the "(*".
    int angle = 0;
    size_t nameStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // An operator's own signs would upset the bracket count. In "A::operator<<(int)" both "<"
        // are passed and the next "(" opens the parameters.
        if (text.compare(i, 8, "operator") == 0) {
            i += 8;
            if (text.compare(i, 2, "()") == 0)
                ++i;
            else
                while (i + 1 < text.size() && std::strchr("<>=!+-*/%&|^~[]", text[i + 1]))
                    ++i;
            continue;
        }
        const char ch = text[i];
        if (ch == '<')
            ++angle;
        else if (ch == '>' && angle > 0)
            --angle;
        else if (ch == '(' && angle == 0) {
            if (text.compare(i, 21, "(anonymous namespace)") == 0) {
                i += 20;
                continue;
            }
            if (nameStart == 0 && i + 1 < text.size() &&
                (text[i + 1] == '*' || text[i + 1] == '&')) {
                nameStart = i + 2;
                ++i;
                continue;
            }
            return withoutReturnType(text.substr(nameStart, i - nameStart));
        }
    }
    return withoutReturnType(text);
}

// "ns::A<x::y>::run" gives class "A<x::y>" and routine "run"; outer namespaces are dropped.
// "ns::run" gives "ns" as the class.
void SplitQualifiedRoutine(const std::string& name, std::string& className, std::string& routine) {
    std::vector<std::string> parts;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char ch = name[i];
        if (ch == '<' || ch == '(')
            ++depth;
        else if ((ch == '>' || ch == ')') && depth > 0)
            --depth;
        else if (depth == 0 && ch == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            parts.push_back(name.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    parts.push_back(name.substr(start));
    routine = parts.back();
    className = parts.size() > 1 ? parts[parts.size() - 2] : std::string();
    if (className == "(anonymous namespace)")
        className.clear();
}

// Writes the entry only once a routine name has been found, and leaves Address and Module to the
// caller.
bool ExportNameToLocation(const std::string& name, TMishapDebugInfo& entry) {
    const std::string plain = DemangledRoutineName(name);
    if (plain.empty())
        return false;
    std::string cls, routine;
    SplitQualifiedRoutine(plain, cls, routine);
    if (routine.empty())
        return false;
    entry.UnitName.clear();
    entry.ClassName = cls.substr(0, kMaxName);
    entry.ProcName = routine.substr(0, kMaxName);
    if (entry.ProcName[0] == '@')
        entry.ProcName[0] = '_';
    entry.Line = 0;
    entry.LineOffset = 0;
    entry.Detail = ddProcedure;
    return true;
}

} // namespace faultlog
