#pragma once
// A reader of ELF files (64-bit, little-endian) that trusts nothing in them: every offset and
// count is checked against the file before it is used, and reads go through the file, never
// through a mapping of it. It serves what a module's file can tell about it: its kind, a named
// section's bytes, its exported routines and the value of a symbol.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A loadable segment, placed from the module's base.
struct TElfSegment {
    uint64_t Offset = 0; // from the module's base
    uint64_t MemorySize = 0;
    uint64_t FileOffset = 0;
    uint64_t FileSize = 0; // the bytes past it up to MemorySize are zero
    bool Readable = false, Writable = false, Executable = false;
};

struct TElfSymbol {
    std::string Name;
    uint64_t Offset = 0; // from the module's base (where its ELF header is mapped)
    uint64_t Size = 0;   // 0 when the file does not know it
};

class TElfFile {
public:
    TElfFile() = default;
    ~TElfFile();
    TElfFile(TElfFile&& other) noexcept;
    TElfFile& operator=(TElfFile&& other) noexcept;
    TElfFile(const TElfFile&) = delete;
    TElfFile& operator=(const TElfFile&) = delete;

    // An invalid reader when the file cannot be opened or is not an ELF file it understands.
    static TElfFile Open(const std::string& path);
    bool Valid() const { return fd_ >= 0; }
    uint64_t FileSize() const { return fileSize_; }

    // An executable (fixed or position-independent), not a shared library.
    bool IsProgram() const { return program_; }
    // Offset from the base of the first executable segment (where the code starts).
    uint64_t CodeStart() const { return codeStart_; }

    // The bytes of the named section; nullopt when there is none, it has no bytes in the file,
    // or it is larger than `limit`.
    std::optional<std::vector<uint8_t>> Section(const std::string& name, size_t limit) const;
    bool HasSection(const std::string& name) const;

    // The defined functions the module exports (.dynsym), sorted by offset.
    std::vector<TElfSymbol> ExportedFunctions() const;
    // Every defined function, local ones too, from .symtab (from .dynsym when the file has no
    // .symtab), sorted by offset.
    std::vector<TElfSymbol> Functions() const;
    // A defined symbol by exact name, from .symtab, else .dynsym.
    std::optional<TElfSymbol> FindSymbol(const std::string& name) const;

    // The loadable segments, in file order.
    const std::vector<TElfSegment>& Segments() const { return segments_; }

    // Reads raw bytes of the file; false when the range is not inside it.
    bool ReadAt(uint64_t offset, void* out, size_t length) const;

private:
    struct SectionHeader {
        uint32_t name = 0;
        uint32_t type = 0;
        uint64_t flags = 0;
        uint64_t addr = 0;
        uint64_t offset = 0;
        uint64_t size = 0;
        uint32_t link = 0;
        uint64_t entsize = 0;
    };
    bool load();
    bool loadWithSize(uint64_t size);
    std::string sectionName(const SectionHeader& s) const;
    const SectionHeader* findSection(const std::string& name) const;
    // `exportedOnly`: functions of default or protected visibility, global or weak.
    std::vector<TElfSymbol> symbols(uint32_t tableType, bool functionsOnly,
                                    const std::string* wanted, bool exportedOnly = true) const;
    static std::string stringAt(const std::vector<char>& table, uint32_t index);
    bool readTable(uint64_t offset, uint64_t size, std::vector<char>& out) const;

    int fd_ = -1;
    uint64_t fileSize_ = 0;
    bool program_ = false;
    uint64_t baseVaddr_ = 0;
    uint64_t codeStart_ = 0;
    std::vector<SectionHeader> sections_;
    std::vector<char> sectionNames_;
    std::vector<TElfSegment> segments_;
};

} // namespace platform
