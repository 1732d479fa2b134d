/*
 * Reads 64-bit little-endian ELF files and answers questions about their sections and symbols.
 * Open() runs load() once, which keeps the base address, the segments, the section headers and
 * their names; later queries fetch contents through ReadAt from the descriptor, which stays open
 * as long as the object owns it. Counts and sizes come from the file, so they are bounded before
 * buffers are allocated, and ReadAt refuses ranges outside the file. An fd_ of -1 marks an object
 * with no file, whose reads fail. Symbol and segment addresses are given relative to baseVaddr_.
 */
#include "platform/elf_file.h"

#include "platform/process_info.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {
// Upper bounds for values read from the file, so that a damaged header cannot demand huge buffers.
// kMaxHeaders also bounds the entries of the dynamic segment.
constexpr uint64_t kMaxHeaders = 1u << 16;
constexpr uint64_t kMaxSymbols = 1u << 22;
constexpr size_t kMaxName = 4096;
constexpr uint64_t kMaxTable = uint64_t{256} << 20;

bool inside(uint64_t offset, uint64_t length, uint64_t size) {
    // Written with a subtraction because offset + length could wrap around. With size 100, offset
    // 90 and length 20 the test is 20 <= 10, which fails.
    return offset <= size && length <= size - offset;
}
} // namespace

TElfFile::~TElfFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The assignment closes any fd_ that is not negative, so the member must already start out
// negative here.
TElfFile::TElfFile(TElfFile&& other) noexcept {
    *this = std::move(other);
}

TElfFile& TElfFile::operator=(TElfFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        // The source gives up the descriptor; otherwise its destructor would close the one now
        // owned here.
        fd_ = std::exchange(other.fd_, -1);
        fileSize_ = other.fileSize_;
        program_ = other.program_;
        baseVaddr_ = other.baseVaddr_;
        codeStart_ = other.codeStart_;
        sections_ = std::move(other.sections_);
        sectionNames_ = std::move(other.sectionNames_);
        segments_ = std::move(other.segments_);
    }
    return *this;
}

TElfFile TElfFile::Open(const std::string& path) {
    TElfFile f;
    f.fd_ = ::open(openablePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd_ < 0)
        return f;
    struct stat st {};
    // Only regular files are accepted, as st_size is the bound for all later range checks.
    if (fstat(f.fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
        !f.loadWithSize(static_cast<uint64_t>(st.st_size))) {
        ::close(f.fd_);
        // Marks the object as having no file and keeps the destructor from closing the descriptor
        // twice.
        f.fd_ = -1;
    }
    return f;
}

bool TElfFile::ReadAt(uint64_t offset, void* out, size_t length) const {
    if (fd_ < 0 || !inside(offset, length, fileSize_))
        return false;
    auto* p = static_cast<uint8_t*>(out);
    size_t done = 0;
    // pread may deliver less than asked, so it repeats until all is there. An early end, as when
    // the file has shrunk since opening, counts as failure and may leave the buffer partly filled.
    while (done < length) {
        const ssize_t n = pread(fd_, p + done, length - done, static_cast<off_t>(offset + done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TElfFile::loadWithSize(uint64_t size) {
    // Must be set before load(), whose reads are checked against it.
    fileSize_ = size;
    return load();
}

// False only when the ELF header cannot be read or is of another format. Missing or unreadable
// segments or sections just leave their lists empty, and the file still counts as opened.
bool TElfFile::load() {
    Elf64_Ehdr eh{};
    if (!ReadAt(0, &eh, sizeof eh))
        return false;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB)
        return false;

    // Segments: the base, where the code starts, and whether a shared object is an executable.
    bool pie = false;
    bool haveBase = false;
    // e_phnum is 16 bits wide: no count it holds passes kMaxHeaders.
    if (eh.e_phnum > 0 && eh.e_phentsize == sizeof(Elf64_Phdr)) {
        std::vector<Elf64_Phdr> ph(eh.e_phnum);
        if (ReadAt(eh.e_phoff, ph.data(), ph.size() * sizeof(Elf64_Phdr))) {
            for (const auto& p : ph) {
                // The base is the lowest address at which offset 0 of the file would lie. Segments
                // at 0x400000 (offset 0) and 0x402000 (offset 0x1000) give 0x400000 and 0x401000,
                // so the base is 0x400000.
                if (p.p_type == PT_LOAD && (!haveBase || p.p_vaddr - p.p_offset < baseVaddr_)) {
                    baseVaddr_ = p.p_vaddr - p.p_offset;
                    haveBase = true;
                }
            }
            // A second pass, because offsets can be taken only once the base is final.
            for (const auto& p : ph) {
                if (p.p_type == PT_LOAD && p.p_vaddr >= baseVaddr_)
                    segments_.push_back({p.p_vaddr - baseVaddr_, p.p_memsz, p.p_offset,
                                         std::min(p.p_filesz, p.p_memsz), (p.p_flags & PF_R) != 0,
                                         (p.p_flags & PF_W) != 0, (p.p_flags & PF_X) != 0});
                // 0 doubles as not found yet, so this keeps the first executable segment that does
                // not start at the base itself.
                if (p.p_type == PT_LOAD && (p.p_flags & PF_X) && codeStart_ == 0)
                    codeStart_ = p.p_vaddr - baseVaddr_;
                // Shared libraries and position-independent executables are both ET_DYN; the
                // DF_1_PIE flag in the dynamic segment tells them apart.
                if (p.p_type == PT_DYNAMIC && p.p_filesz / sizeof(Elf64_Dyn) < kMaxHeaders) {
                    std::vector<Elf64_Dyn> dyn(p.p_filesz / sizeof(Elf64_Dyn));
                    if (ReadAt(p.p_offset, dyn.data(), dyn.size() * sizeof(Elf64_Dyn))) {
                        for (const auto& d : dyn) {
                            if (d.d_tag == DT_NULL)
                                break;
                            if (d.d_tag == DT_FLAGS_1 && (d.d_un.d_val & DF_1_PIE))
                                pie = true;
                        }
                    }
                }
            }
        }
    }
    program_ = eh.e_type == ET_EXEC || (eh.e_type == ET_DYN && pie);

    // Sections, with the extended numbering of very large files.
    if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Elf64_Shdr))
        return true;
    Elf64_Shdr first{};
    if (!ReadAt(eh.e_shoff, &first, sizeof first))
        return true;
    // When a count or index does not fit the ELF header, section header 0 carries it: with 65400
    // sections e_shnum is 0 and sh_size holds 65400.
    uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : first.sh_size;
    uint64_t strIndex = eh.e_shstrndx != SHN_XINDEX ? eh.e_shstrndx : first.sh_link;
    // The index check also covers the access to sections_[strIndex] below.
    if (count == 0 || count > kMaxHeaders || strIndex >= count)
        return true;
    std::vector<Elf64_Shdr> sh(count);
    if (!ReadAt(eh.e_shoff, sh.data(), count * sizeof(Elf64_Shdr)))
        return true;
    sections_.reserve(count);
    for (const auto& s : sh)
        sections_.push_back({s.sh_name, s.sh_type, s.sh_flags, s.sh_addr, s.sh_offset, s.sh_size,
                             s.sh_link, s.sh_entsize});
    const auto& names = sections_[strIndex];
    // Without readable names the sections stay listed but nameless: lookups by name fail, while
    // symbols() still works because it goes by type.
    if (names.type == SHT_NOBITS || !readTable(names.offset, names.size, sectionNames_))
        sectionNames_.clear();
    return true;
}

std::string TElfFile::stringAt(const std::vector<char>& table, uint32_t index) {
    if (index >= table.size())
        return {};
    const char* begin = table.data() + index;
    // The search for the terminator stops at the table's end or after kMaxName bytes. A string not
    // ended by then gives an empty result, never a cut one.
    const size_t left = std::min(table.size() - index, kMaxName);
    const void* nul = std::memchr(begin, 0, left);
    return nul ? std::string(begin, static_cast<const char*>(nul) - begin) : std::string();
}

bool TElfFile::readTable(uint64_t offset, uint64_t size, std::vector<char>& out) const {
    // Checked before the resize, so a false size allocates nothing.
    if (size > kMaxTable || !inside(offset, size, fileSize_))
        return false;
    out.resize(static_cast<size_t>(size));
    return ReadAt(offset, out.data(), out.size());
}

std::string TElfFile::sectionName(const SectionHeader& s) const {
    return stringAt(sectionNames_, s.name);
}

const TElfFile::SectionHeader* TElfFile::findSection(const std::string& name) const {
    for (const auto& s : sections_)
        if (sectionName(s) == name)
            return &s;
    return nullptr;
}

bool TElfFile::HasSection(const std::string& name) const {
    return findSection(name) != nullptr;
}

std::optional<std::vector<uint8_t>> TElfFile::Section(const std::string& name, size_t limit) const {
    const SectionHeader* s = findSection(name);
    // SHT_NOBITS sections, such as .bss, have a size but no bytes in the file. A section that
    // exists with size 0 gives an empty vector, not null.
    if (!s || s->type == SHT_NOBITS || s->size > limit || !inside(s->offset, s->size, fileSize_))
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(s->size));
    if (!ReadAt(s->offset, bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}

// Walks the tables of one type and collects their defined, named symbols; a table that fails a
// check is skipped and the others still count. With `wanted` the first match ends the search.
// `exportedOnly` has an effect only together with `functionsOnly`.
std::vector<TElfSymbol> TElfFile::symbols(uint32_t tableType, bool functionsOnly,
                                          const std::string* wanted, bool exportedOnly) const {
    std::vector<TElfSymbol> out;
    for (const auto& table : sections_) {
        if (table.type != tableType || table.entsize != sizeof(Elf64_Sym) ||
            table.link >= sections_.size())
            continue;
        const uint64_t count = table.size / sizeof(Elf64_Sym);
        if (count > kMaxSymbols || !inside(table.offset, count * sizeof(Elf64_Sym), fileSize_))
            continue;
        // The link field of a symbol table is the index of the section that holds its strings.
        const auto& strings = sections_[table.link];
        std::vector<char> names;
        if (strings.type == SHT_NOBITS || !readTable(strings.offset, strings.size, names))
            continue;
        std::vector<Elf64_Sym> syms(static_cast<size_t>(count));
        if (!ReadAt(table.offset, syms.data(), syms.size() * sizeof(Elf64_Sym)))
            continue;
        for (const auto& s : syms) {
            // Undefined symbols are imports, with no address in this file.
            if (s.st_shndx == SHN_UNDEF || s.st_name == 0)
                continue;
            const unsigned type = ELF64_ST_TYPE(s.st_info);
            const unsigned bind = ELF64_ST_BIND(s.st_info);
            if (functionsOnly) {
                if (type != STT_FUNC && type != STT_GNU_IFUNC)
                    continue;
                const unsigned visibility = ELF64_ST_VISIBILITY(s.st_other);
                // Other modules can bind only to global or weak symbols whose visibility is
                // default or protected.
                if (exportedOnly && ((bind != STB_GLOBAL && bind != STB_WEAK) ||
                                     (visibility != STV_DEFAULT && visibility != STV_PROTECTED)))
                    continue;
            }
            std::string name = stringAt(names, s.st_name);
            if (name.empty() || (wanted && name != *wanted))
                continue;
            // A value of 0x401130 with base 0x400000 gives offset 0x1130.
            out.push_back({std::move(name), s.st_value - baseVaddr_, s.st_size});
            if (wanted)
                return out;
        }
    }
    return out;
}

std::vector<TElfSymbol> TElfFile::ExportedFunctions() const {
    auto list = symbols(SHT_DYNSYM, true, nullptr);
    // Stable, so that several names for one address keep their order from the table.
    std::stable_sort(list.begin(), list.end(),
                     [](const TElfSymbol& a, const TElfSymbol& b) { return a.Offset < b.Offset; });
    return list;
}

std::vector<TElfSymbol> TElfFile::Functions() const {
    auto list = symbols(SHT_SYMTAB, true, nullptr, false);
    // Stripped files have no SHT_SYMTAB; the dynamic table is then the only source of names.
    if (list.empty())
        list = symbols(SHT_DYNSYM, true, nullptr, false);
    std::stable_sort(list.begin(), list.end(),
                     [](const TElfSymbol& a, const TElfSymbol& b) { return a.Offset < b.Offset; });
    return list;
}

std::optional<TElfSymbol> TElfFile::FindSymbol(const std::string& name) const {
    // The full table comes first, the dynamic one only if the name is not there. Symbols of any
    // type match, data as well as functions.
    for (uint32_t type : {uint32_t{SHT_SYMTAB}, uint32_t{SHT_DYNSYM}}) {
        auto found = symbols(type, false, &name);
        if (!found.empty())
            return found.front();
    }
    return std::nullopt;
}

} // namespace platform
