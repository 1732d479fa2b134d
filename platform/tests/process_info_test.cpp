/*
 * Checks what the process reports about itself against independent evidence: the kernel's mapping
 * list, addresses of known functions, pages whose protection the test sets, and the program's own
 * file on disk. Two small probe functions serve as known symbols; the file reader looks them up by
 * name, and module base plus symbol offset has to equal the live address. The last test feeds the
 * same reader shortened and overwritten copies of the program. The tests can run in any order,
 * since the one override, the debugger answer, is cleared where it is set.
 */
#include "platform/elf_file.h"
#include "platform/process_info.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace process_info_test {

using namespace platform;

// C linkage keeps the symbol's name plain despite the namespace, so it can be looked up exactly;
// noinline and used keep a real body at one address.
extern "C" __attribute__((noinline, used)) int kxElfProbe(int x) {
    return x * 3;
}

namespace {
// Internal linkage makes this a local symbol with a mangled name. The factor differs from the
// other probe's, so the two bodies are not identical code that a linker could fold to one address.
__attribute__((noinline, used)) int localElfProbe(int x) {
    return x * 5;
}

// Files mapped executable into this process, from the kernel's own list.
std::set<std::string> executableMappings() {
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        char perms[5] = {};
        unsigned long lo, hi, offset, inode;
        char dev[16];
        int pathAt = 0;
        // sscanf does not count %n, so a full line yields 6. Taking the path from that position,
        // instead of with %s, keeps blanks inside it.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %lx %15s %lu %n", &lo, &hi, perms, &offset, dev,
                        &inode, &pathAt) < 6)
            continue;
        const std::string path =
            pathAt > 0 ? line.substr(static_cast<size_t>(pathAt)) : std::string();
        // In "r-xp" index 2 is the execute flag. The inode and the leading slash rule out
        // anonymous memory and entries such as [vdso].
        if (perms[2] == 'x' && inode != 0 && !path.empty() && path[0] == '/')
            files.insert(path);
    }
    return files;
}
} // namespace

TEST(ProcessModules, ListsEveryModuleOfItsOwnProcess) {
    const auto modules = loadedModules();
    ASSERT_FALSE(modules.empty());
    EXPECT_TRUE(modules.front().MainProgram);
    EXPECT_EQ(modules.front().Path, executablePath());
    std::set<std::string> listed;
    for (const auto& m : modules) {
        listed.insert(m.Path);
        EXPECT_NE(m.Base, 0u) << m.Path;
        // The module handle is where the ELF header is mapped.
        char magic[4];
        // Reading through readMemory lets a wrong base fail the test instead of crashing it.
        ASSERT_TRUE(readMemory(reinterpret_cast<const void*>(m.Base), magic, 4)) << m.Path;
        EXPECT_EQ(std::string(magic, 4), "\177ELF") << m.Path;
    }
    for (const auto& file : executableMappings()) {
        struct stat a {
        }, b{};
        // Files are matched by device and inode, because the kernel and the module list may spell
        // one file's path differently, for instance through a symbolic link.
        const bool found = std::any_of(listed.begin(), listed.end(), [&](const std::string& p) {
            return stat(p.c_str(), &a) == 0 && stat(file.c_str(), &b) == 0 &&
                   a.st_ino == b.st_ino && a.st_dev == b.st_dev;
        });
        EXPECT_TRUE(found) << file;
    }
}

TEST(ProcessModules, AddressesBelongToTheirModule) {
    const auto own = moduleOfAddress(reinterpret_cast<const void*>(&ownModuleBase));
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->MainProgram);
    EXPECT_EQ(own->Base, ownModuleBase());
    // A routine of the C library that no sanitizer replaces.
    const auto libc = moduleOfAddress(reinterpret_cast<const void*>(&gnu_get_libc_version));
    ASSERT_TRUE(libc);
    EXPECT_NE(libc->Path.find("libc"), std::string::npos);
    int local = 0;
    // A stack address lies in no module, so the lookup has to come back empty.
    EXPECT_FALSE(moduleOfAddress(&local));
}

TEST(ProcessMemory, ReadabilityIsTestedWithoutFaulting) {
    const long page = sysconf(_SC_PAGESIZE);
    auto* area = static_cast<uint8_t*>(
        mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    // The layout is now readable, no access, readable, which gives an exact boundary on both sides
    // of the middle page.
    ASSERT_EQ(mprotect(area + page, page, PROT_NONE), 0);
    area[page - 1] = 42;
    uint8_t byte = 0;
    EXPECT_TRUE(readMemory(area + page - 1, &byte, 1));
    EXPECT_EQ(byte, 42);
    EXPECT_TRUE(isReadable(area, page));
    // One byte more than the first page already touches the closed one.
    EXPECT_FALSE(isReadable(area, page + 1));
    EXPECT_FALSE(isReadable(area + page + 10, 1));
    EXPECT_TRUE(isReadable(area + 2 * page, page));
    // The start is 20 bytes before the boundary, so of the 100 asked for only 20 count.
    EXPECT_EQ(readableLength(area + page - 20, 100), 20u);
    uint8_t buffer[64];
    // Eight bytes are readable and eight are not; a partly readable range has to fail as a whole.
    EXPECT_FALSE(readMemory(area + page - 8, buffer, 16));
    EXPECT_FALSE(isReadable(nullptr, 1));
    // The end of this range wraps round: UINTPTR_MAX - 3 + 8 comes out as 4, so a plain comparison
    // of end with limit would be misled.
    EXPECT_FALSE(isReadable(reinterpret_cast<const void*>(UINTPTR_MAX - 3), 8));
    EXPECT_TRUE(isReadable(area, 0));
    munmap(area, 3 * page);
}

TEST(ProcessThreads, StackBoundsHoldTheCurrentPosition) {
    // Runs on whichever thread calls it, so the same checks serve the main thread and the worker.
    auto check = [] {
        const TStackBounds s = currentThreadStack();
        const uintptr_t here = currentStackPosition();
        EXPECT_LT(s.Low, here);
        EXPECT_GT(s.High, here);
        return s;
    };
    const TStackBounds main = check();
    // The main thread's answer is kept; another thread gets its own stack, not that one.
    const TStackBounds again = check();
    EXPECT_EQ(again.Low, main.Low);
    EXPECT_EQ(again.High, main.High);
    TStackBounds other;
    std::thread worker([&] { other = check(); });
    worker.join();
    // The main stack is still in use while the worker runs, so the two ranges cannot overlap;
    // either may lie lower.
    EXPECT_TRUE(other.High <= main.Low || other.Low >= main.High);
}

TEST(ProcessFacts, CommandLineAndDebugger) {
    const auto args = commandLine();
    ASSERT_FALSE(args.empty());
    // Ties the test to the program's file name: renaming the test program breaks this line.
    EXPECT_NE(args.front().find("platform_tests"), std::string::npos);
    setDebuggerPresentForTesting(true);
    EXPECT_TRUE(debuggerPresent());
    setDebuggerPresentForTesting(false);
    EXPECT_FALSE(debuggerPresent());
    // Leaves no forced answer behind for later tests in this process.
    setDebuggerPresentForTesting(std::nullopt);
}

TEST(ElfFile, TellsProgramsFromLibrariesAndFindsSymbols) {
    const TElfFile self = TElfFile::Open(executablePath());
    ASSERT_TRUE(self.Valid());
    EXPECT_TRUE(self.IsProgram());
    EXPECT_GT(self.CodeStart(), 0u);
    const auto probe = self.FindSymbol("kxElfProbe");
    ASSERT_TRUE(probe);
    // The symbol's offset is its distance from the module's base in memory.
    EXPECT_EQ(ownModuleBase() + probe->Offset, reinterpret_cast<uintptr_t>(&kxElfProbe));
    EXPECT_GT(probe->Size, 0u);
    EXPECT_FALSE(self.HasSection(".mhdata"));
    EXPECT_FALSE(self.Section(".mhdata", 1 << 20));
    EXPECT_TRUE(self.Section(".text", 1u << 30));
    EXPECT_FALSE(self.Section(".text", 16)); // larger than allowed

    // The code segment's bytes in the file are the bytes in memory.
    const auto& segments = self.Segments();
    const auto code = std::find_if(segments.begin(), segments.end(), [&](const TElfSegment& s) {
        // Comparing first keeps the unsigned subtraction from wrapping. FileSize is used because
        // bytes beyond it exist only in memory.
        return probe->Offset >= s.Offset && probe->Offset - s.Offset < s.FileSize;
    });
    ASSERT_NE(code, segments.end());
    EXPECT_TRUE(code->Executable && code->Readable && !code->Writable);
    uint8_t fromFile[8], inMemory[8];
    // Turns a memory offset into a file position: with a segment at offset 0x1000 stored at 0x400,
    // a probe at 0x1230 is read from 0x630.
    ASSERT_TRUE(self.ReadAt(code->FileOffset + (probe->Offset - code->Offset), fromFile, 8));
    ASSERT_TRUE(readMemory(reinterpret_cast<const void*>(&kxElfProbe), inMemory, 8));
    // Holds as long as nothing patches the code in memory; a debugger's software breakpoint on the
    // probe would make it differ.
    EXPECT_EQ(0, std::memcmp(fromFile, inMemory, 8));
    EXPECT_TRUE(std::any_of(segments.begin(), segments.end(),
                            [](const TElfSegment& s) { return s.Writable; }));

    const auto libc = moduleOfAddress(reinterpret_cast<const void*>(&gnu_get_libc_version));
    ASSERT_TRUE(libc);
    const TElfFile library = TElfFile::Open(libc->Path);
    ASSERT_TRUE(library.Valid());
    // The ELF type alone cannot decide this, since position-independent programs and shared
    // libraries are both ET_DYN.
    EXPECT_FALSE(library.IsProgram());
    const auto exports = library.ExportedFunctions();
    const auto fopen = std::find_if(exports.begin(), exports.end(),
                                    [](const TElfSymbol& s) { return s.Name == "fopen"; });
    ASSERT_NE(fopen, exports.end());
    EXPECT_GT(fopen->Size, 0u);
    EXPECT_TRUE(std::is_sorted(
        exports.begin(), exports.end(),
        [](const TElfSymbol& a, const TElfSymbol& b) { return a.Offset < b.Offset; }));

    // Every function, local ones too; a file without .symtab gives those of .dynsym.
    const auto functions = self.Functions();
    // Searched by part of the name because it is mangled. The test program must not be stripped,
    // or the local symbol is gone.
    const auto local = std::find_if(functions.begin(), functions.end(), [](const TElfSymbol& s) {
        return s.Name.find("localElfProbe") != std::string::npos;
    });
    ASSERT_NE(local, functions.end());
    EXPECT_EQ(ownModuleBase() + local->Offset, reinterpret_cast<uintptr_t>(&localElfProbe));
    EXPECT_TRUE(std::is_sorted(
        functions.begin(), functions.end(),
        [](const TElfSymbol& a, const TElfSymbol& b) { return a.Offset < b.Offset; }));
    const auto libraryFunctions = library.Functions();
    EXPECT_TRUE(std::any_of(libraryFunctions.begin(), libraryFunctions.end(),
                            [](const TElfSymbol& s) { return s.Name == "fopen"; }));
}

TEST(ElfFile, DamagedFilesAreNotBelieved) {
    QTemporaryDir dir;
    std::ifstream in(executablePath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps each length below within the bytes read, and makes the 4096 case a real cut.
    ASSERT_GT(bytes.size(), 4096u);
    const std::string path = dir.path().toStdString() + "/cut";
    // Cut at the header, in the program headers, and before the section headers at the end.
    for (size_t length : {size_t{0}, size_t{3}, size_t{63}, size_t{64}, size_t{200}, size_t{4096},
                          bytes.size() / 2, bytes.size() - 1}) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is opened below.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(length));
        const TElfFile f = TElfFile::Open(path);
        // Results are ignored on purpose: a cut file may still give some answers, and the check is
        // that none of these calls crashes or throws.
        f.FindSymbol("main");
        f.ExportedFunctions();
        f.Functions();
        f.Section(".text", 1u << 30);
    }
    std::string garbage = bytes.substr(0, 64);
    // The first 16 bytes, the ELF identification, stay intact so the file still looks like ELF,
    // while the header's offsets and counts become as large as their fields allow.
    for (size_t i = 16; i < 64; ++i)
        garbage[i] = static_cast<char>(0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << garbage;
    const TElfFile g = TElfFile::Open(path);
    EXPECT_FALSE(g.FindSymbol("main"));
    EXPECT_FALSE(TElfFile::Open(dir.path().toStdString() + "/missing").Valid());
    // A folder can be opened for reading on Linux although its bytes cannot be read, so it is
    // tried apart from the missing file.
    EXPECT_FALSE(TElfFile::Open(dir.path().toStdString()).Valid());
}

} // namespace process_info_test
