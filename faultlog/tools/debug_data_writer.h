#pragma once
// The build step's writer of a program's own debug data: the line table and the routine names
// that the compiler left in the program (read through libdw), packed into the library's units
// and bit-packed line records, names enciphered under the tool's password.
#include <cstdint>
#include <string>
#include <vector>

namespace faultlog_tools {

struct TLineRow {
    uint64_t Address = 0; // as the file's addresses count
    std::string File;
    int Line = 0;
    bool EndSequence = false;
};

struct TRoutine {
    uint64_t Address = 0;
    uint64_t Size = 0;
    std::string Name; // "Class.Method" or "Function"
};

// The code of a routine inlined into another (the outermost of a nesting): its address range and
// the place of the call it stands for in the routine that holds it.
struct TInlinedCall {
    uint64_t Low = 0, High = 0; // [Low, High)
    std::string File;
    int Line = 0;
};

struct TDebugFacts {
    uint64_t BaseAddress = 0; // where the file's first loadable segment starts (page-aligned)
    std::vector<TLineRow> Rows;
    std::vector<TRoutine> Routines;
};

// The line table and function symbols of an ELF file with DWARF; code inlined into a routine
// counts as the line of the routine that calls it (see FoldInlinedCalls).
bool ReadDebugFacts(const std::string& fileName, TDebugFacts& facts, std::string& error);

// Rows inside inlined code take the file and line of the call they stand for, so that a
// location names its routine with that routine's own file and line (a return address inside
// inlined code is the holding routine's frame); rows are added where such code begins and ends.
void FoldInlinedCalls(std::vector<TLineRow>& rows, std::vector<TInlinedCall> calls);

// The debug data in the layout of `version` (500 or later): one unit per contiguous range of one
// source file, a named record where each routine begins.
std::vector<uint8_t> BuildDebugData(const TDebugFacts& facts, const std::string& password,
                                    uint16_t version = 6101);

// "Class.Method" of a (mangled) symbol name.
std::string DebugRoutineName(const std::string& symbol);

// A name as the data keeps it: its last 255 bytes, and (layout 502 and later) each piece
// between its dots its last 127 bytes; a cut name begins at a character. A source file in a
// folder deeper than that is named by its end.
std::string KeptName(const std::string& name, uint16_t version = 6101);

// Helpers of the writer, for tests that make small data by hand.
void WriteCodedName(std::vector<uint8_t>& out, const std::string& name, uint16_t version,
                    const std::string& password);
// An address delta of at most 65536.
void WriteLineRecord(std::vector<uint8_t>& out, uint32_t addressDelta, int lineDelta, bool named);

} // namespace faultlog_tools
