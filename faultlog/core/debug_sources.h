#pragma once
// Debug information that a module's build left beside it, for modules without the library's own
// debug data: the linker's text map (".map" beside the module), TD32 symbols (".tds"), binary
// "JDBG" data (the ELF section "JCLDEBUG" or ".jdbg" beside the module), and, tried last, the
// module's ELF symbols and DWARF lines. One source object per module answers location queries.
// Every reader stays within its data: damaged data makes the source invalid or answers "not
// found".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace faultlog {

struct TMishapModuleInfo;
class TMHDebugInfoSource;

struct TMHLocationInfo {
    uintptr_t Address = 0;
    std::string UnitName;
    std::string ProcedureName; // "Unit.Class.Proc" or shorter
    int32_t ProcOffsetLine = 0;
    int32_t LineNumber = 0;
    std::string SourceName;
    const TMHDebugInfoSource* DebugInfo = nullptr;
};

class TMHDebugInfoSource {
public:
    TMHDebugInfoSource(uintptr_t module, std::string fileName)
        : Module(module), FileName(std::move(fileName)) {}
    virtual ~TMHDebugInfoSource() = default;
    virtual bool InitializeSource() = 0;
    // Address − module − 0x1000: the offset into the module's code.
    virtual uint64_t VAFromAddr(uintptr_t address) const { return address - Module - 0x1000; }
    virtual bool IsValid() const = 0;
    virtual bool GetLocationInfo(uintptr_t address, TMHLocationInfo& info) = 0;

    const uintptr_t Module;
    const std::string FileName;
};

// The linker's text map.
class TMHMapScanner {
public:
    explicit TMHMapScanner(const std::string& text);
    std::string FindUnitName(uint64_t r) const;
    bool FindUnitStart(uint64_t r, uint64_t& start) const;
    bool FindProcedure(uint64_t r, std::string& name, uint64_t& offset) const;
    bool FindLine(uint64_t r, int32_t& line, uint64_t& offset) const;
    std::string FindSourceName(uint64_t r) const;
    int RejectedLines() const { return rejected_; }
    const std::string& LinkerBugUnit() const { return linkerBugUnit_; }

private:
    struct Segment {
        uint64_t start, end;
        std::string unit;
    };
    const Segment* segmentOf(uint64_t r) const;
    std::vector<Segment> segments_;
    std::vector<std::pair<uint64_t, std::string>> publics_;
    std::vector<std::pair<uint64_t, int32_t>> lines_;
    std::vector<std::pair<uint64_t, std::string>> sources_;
    uint64_t highest_ = 0;
    int rejected_ = 0;
    std::string linkerBugUnit_;
};

// Binary "JDBG" data.
class TMHBinDebugScanner {
public:
    explicit TMHBinDebugScanner(std::vector<uint8_t> data);
    bool ValidFormat() const { return valid_; }
    bool LineNumberFromAddr(uint64_t r, int32_t& line) const;
    std::string ProcNameFromAddr(uint64_t r) const;
    std::string ModuleNameFromAddr(uint64_t r) const;
    bool ModuleStartFromAddr(uint64_t r, uint64_t& start) const;

private:
    std::string nameAt(uint64_t offset) const;
    std::vector<uint8_t> data_;
    bool valid_ = false;
    std::vector<std::pair<uint64_t, int32_t>> lines_;
    struct Proc {
        uint64_t address, unitName, procName;
    };
    std::vector<Proc> procs_;
    std::vector<std::pair<uint64_t, uint64_t>> units_;
};

// TD32 symbol information.
class TMHTD32InfoScanner {
public:
    explicit TMHTD32InfoScanner(std::vector<uint8_t> data);
    bool Valid() const { return valid_; }
    bool Find(uint64_t r, TMHLocationInfo& info) const;

private:
    bool parse();
    std::string name(uint32_t index) const;
    std::vector<uint8_t> data_;
    bool valid_ = false;
    std::vector<std::string> names_;
    struct Module {
        uint32_t nameIndex = 0;
    };
    std::vector<Module> modules_;
    struct Proc {
        uint32_t offset, size, nameIndex;
        uint16_t module;
    };
    std::vector<Proc> procs_;
    struct Line {
        uint32_t offset;
        int32_t line;
        uint32_t fileNameIndex;
        uint16_t module;
    };
    std::vector<Line> lines_; // sorted by offset
};

bool IsTD32Data(const std::vector<uint8_t>& data);

class TMHDebugInfoMap : public TMHDebugInfoSource {
public:
    using TMHDebugInfoSource::TMHDebugInfoSource;
    bool InitializeSource() override;
    bool IsValid() const override { return scanner_ != nullptr; }
    bool GetLocationInfo(uintptr_t address, TMHLocationInfo& info) override;

private:
    std::unique_ptr<TMHMapScanner> scanner_;
};

class TMHDebugInfoJedy : public TMHDebugInfoSource {
public:
    using TMHDebugInfoSource::TMHDebugInfoSource;
    bool InitializeSource() override;
    bool IsValid() const override { return scanner_ && scanner_->ValidFormat(); }
    bool GetLocationInfo(uintptr_t address, TMHLocationInfo& info) override;

private:
    std::unique_ptr<TMHBinDebugScanner> scanner_;
};

class TMHDebugInfoTD32 : public TMHDebugInfoSource {
public:
    using TMHDebugInfoSource::TMHDebugInfoSource;
    bool InitializeSource() override;
    bool IsValid() const override { return scanner_ && scanner_->Valid(); }
    bool GetLocationInfo(uintptr_t address, TMHLocationInfo& info) override;

private:
    std::unique_ptr<TMHTD32InfoScanner> scanner_;
};

// A header of the system's (the C library's, the compiler's, an installed library's). DWARF
// locations in a routine inlined from one are given as the place that calls it.
bool IsSystemHeader(const std::string& path);

// ELF symbols and DWARF lines of the module's file.
class TMHDebugInfoDwarf : public TMHDebugInfoSource {
public:
    TMHDebugInfoDwarf(uintptr_t module, std::string fileName);
    ~TMHDebugInfoDwarf() override;
    bool InitializeSource() override;
    bool IsValid() const override { return dwarf_ != nullptr; }
    bool GetLocationInfo(uintptr_t address, TMHLocationInfo& info) override;

private:
    struct Impl;
    void* dwarf_ = nullptr;
    int fd_ = -1;
    uint64_t baseAddress_ = 0;
    std::unique_ptr<Impl> impl_;
};

// A source for the module: map, TD32, JDBG, then DWARF; null when none answers.
std::unique_ptr<TMHDebugInfoSource> CreateDebugInfoSource(uintptr_t module,
                                                          const std::string& fileName);
// Keeps it in the record (nothing happens when the record has one already).
bool CreateDebugInfoSource(TMishapModuleInfo& record);

// What the other readers found for a module without module data.
struct TOtherDebugData {
    std::unique_ptr<TMHDebugInfoSource> Source;
};

// Reads a whole file (at most `limit` bytes; false when larger or unreadable).
bool LoadFileToStream(std::vector<uint8_t>& stream, const std::string& fileName,
                      size_t limit = size_t{256} << 20);

} // namespace faultlog
