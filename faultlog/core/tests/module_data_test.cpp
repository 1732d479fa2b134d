/*
 * Builds small program files that carry module data, registers them in a modules list and checks
 * what the resulting records hold. A test fills a TModuleDataContent, turns it into bytes and puts
 * these into a copy of a system program, as a section or at the file's end; the list then reads
 * them back through the file's path. Data that cannot be used still gives a record, with default
 * options. The debug-data switch, the password request and the published options live outside the
 * list, so a test that sets one has to undo it before the next test runs.
 */
#include "faultlog/core/module_data.h"
#include "faultlog/core/modules_list.h"
#include "faultlog/core/text_helpers.h"
#include "faultlog/core/version.h"
#include "options_fixtures.h"
#include "platform/process_info.h"
#include "platform/testing/outside_programs.h"

#include <QTemporaryDir>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace module_data_test {

using namespace faultlog;

namespace {
// A module handle of no loaded module: only its file is read.
constexpr uintptr_t kHandle = 0x7E1000000000;

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Small ELF programs carrying module data, made from a copy of a system program.
class ModuleFiles : public ::testing::Test {
protected:
    // Only forms the path; nothing is created, so it also names files that an earlier step left in
    // the folder.
    std::string program(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }

    // The data goes to "<name>.data" first, and objcopy copies the system program with that file
    // as its .mhdata section. The stream is a temporary, closed at the end of its statement, so
    // the data is complete on disk before objcopy reads it. The data file stays beside the program
    // and tests use it again. The check is an EXPECT because an ASSERT cannot stand in a function
    // that returns a value.
    std::string withSection(const std::string& name, const std::vector<uint8_t>& data) {
        const std::string dataFile = program(name + ".data");
        std::ofstream(dataFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
        const testing_support::ProgramRun objcopy = testing_support::RunProgram(
            "objcopy", {"--add-section", QString::fromStdString(".mhdata=" + dataFile), kTrue,
                        QString::fromStdString(program(name))});
        EXPECT_EQ(objcopy.ExitCode, 0) << testing_support::Said(objcopy);
        return program(name);
    }

    // Appending makes the tail the last bytes of the file. copy_file throws when the target
    // exists, so a name can be used once in a test.
    std::string withFileEnd(const std::string& name, const std::vector<uint8_t>& tail) {
        std::filesystem::copy_file(kTrue.toStdString(), program(name));
        std::ofstream(program(name), std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(tail.data()),
                   static_cast<std::streamsize>(tail.size()));
        return program(name);
    }

    // The values differ from the defaults on purpose: DialogStyle is 3 here and 2 by default, so a
    // single comparison tells whether the options were read. BadZlibMeansNotRead counts on exactly
    // two symbols when it works out an offset; a change to the symbols has to be followed there.
    static TModuleDataContent content(uint16_t version = 6101) {
        TModuleDataContent c;
        c.Version = version;
        c.HeaderBytes = HeaderBytesOfDate(EncodeDateTime(2024, 5, 6, 7, 8, 9));
        c.LeakSwitches = 0x1F;
        TMishapModuleOptions o("");
        o.DialogStyle = 3;
        o.EMailSubject = "From the module";
        c.OptionsStream = o.StreamBytes();
        c.DebugData = {1, 2, 3};
        c.Symbols = {{16, 0x1000, 20}, {17, 0x2000, 0}};
        return c;
    }

    QTemporaryDir dir;
    TMishapModulesList list;
    const QString kTrue = "/bin/true";
};
} // namespace

TEST_F(ModuleFiles, RegistersModuleDataOfTheCurrentLayout) {
    const std::string file = withSection("current", BuildModuleData(content()));
    EXPECT_TRUE(IsMishapLogModuleFile(file));
    EXPECT_EQ(ModuleDataVersion(file), 6101);
    const TMishapModuleInfo* r = list.RegisterModule(kHandle, file, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->DataVersion, 6101);
    EXPECT_EQ(DateOfHeaderBytes(r->HeaderBytes), EncodeDateTime(2024, 5, 6, 7, 8, 9));
    EXPECT_EQ(r->Options->DialogStyle, 3);
    EXPECT_EQ(r->Options->EMailSubject, "From the module");
    EXPECT_EQ(r->DebugData, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(r->PasswordValid);
    EXPECT_EQ(r->ModuleKind, mkProgram);
    EXPECT_EQ(r->FileSize, std::filesystem::file_size(file));
    EXPECT_EQ(r->FileTime, FileTime(file));
    // Find gives the same record that the registration returned, not a second one.
    EXPECT_EQ(list.Find(kHandle), r);
    EXPECT_EQ(list.Count(), 1u);

    // The symbols are parsed from the bare module data, not from a program, so this reads the data
    // file that withSection left.
    const auto symbols = ModuleDataSymbols(fileBytes(file + ".data"));
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols[1].Id, 17);
    EXPECT_EQ(symbols[1].Offset, 0x2000u);
}

TEST_F(ModuleFiles, TheOlderMagicCountsAndNewerDataIsRefused) {
    TModuleDataContent old = content();
    // Only the magic is older; version and layout stay current, so the options must still be read.
    old.Magic = kModuleDataOldMagic;
    const TMishapModuleInfo* r =
        list.RegisterModule(kHandle, withSection("oldmagic", BuildModuleData(old)), true);
    EXPECT_EQ(r->Options->DialogStyle, 3);

    // One above 6101 is already too new. The file still counts as carrying module data, but
    // nothing of its content is used: the options are defaults, the debug data is absent and even
    // the header bytes stay zero.
    const std::string newer = withSection("newer", BuildModuleData(content(6102)));
    EXPECT_TRUE(IsMishapLogModuleFile(newer));
    r = list.RegisterModule(kHandle + 1, newer, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->DataVersion, kMishapVersion);
    EXPECT_EQ(r->Options->DialogStyle, 2); // defaults
    EXPECT_FALSE(r->DebugData);
    EXPECT_EQ(r->HeaderBytes, (std::array<uint8_t, 8>{}));

    // 600 to 602 stand for 6000 to 6002.
    r = list.RegisterModule(kHandle + 2, withSection("v601", BuildModuleData(content(601))), true);
    EXPECT_EQ(r->DataVersion, 6001);
    EXPECT_EQ(r->Options->DialogStyle, 3);
}

TEST_F(ModuleFiles, BadZlibMeansNotRead) {
    auto data = BuildModuleData(content());
    // The options block starts after the header (16 bytes) and the symbol table (4 + 18).
    const size_t optionsBlock = 16 + 4 + 18 + 4;
    // 16 + 4 + 18 + 4 is 42, so this flips every bit of byte 47, inside the compressed options.
    // The 18 is the size of the two symbols of content().
    data[optionsBlock + 5] ^= 0xFF;
    const TMishapModuleInfo* r = list.RegisterModule(kHandle, withSection("badzlib", data), true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->DataVersion, kMishapVersion);
    EXPECT_EQ(r->Options->DialogStyle, 2);
    EXPECT_EQ(r->Options->EMailSubject, "");

    // A damaged debug block also leaves the options at their defaults.
    data = BuildModuleData(content());
    // The debug block comes last, so the sixth byte from the end lies in it. The options block
    // before it is intact, yet its values are not kept: the data is taken whole or not at all.
    data[data.size() - 6] ^= 0xFF;
    r = list.RegisterModule(kHandle + 1, withSection("baddebug", data), true);
    EXPECT_EQ(r->Options->DialogStyle, 2);
    // Without debug data nothing reads that block.
    SetDebugDataSwitchedOff(true);
    // The same damaged file under a new handle. With the block left unread the options come
    // through, but the kind is mkUnknown, where the first test got mkProgram.
    r = list.RegisterModule(kHandle + 2, program("baddebug"), true);
    // Switched back before the checks, since the switch is not part of the list and would reach
    // the tests that follow.
    SetDebugDataSwitchedOff(false);
    EXPECT_EQ(r->Options->DialogStyle, 3);
    EXPECT_FALSE(r->DebugData);
    EXPECT_EQ(r->ModuleKind, mkUnknown);
}

TEST_F(ModuleFiles, OlderLayoutsAndTheFileEnd) {
    // Adding the version to the handle gives each file a record of its own and leaves kHandle free
    // for the file-end case below.
    for (uint16_t version : {454, 430}) {
        TModuleDataContent c = content(version);
        // The options stream has to be in the layout of its version, so the one content() made is
        // replaced. Its subject is "Subject", not "From the module".
        c.OptionsStream = options_fixtures::oldStream(version);
        const TMishapModuleInfo* r = list.RegisterModule(
            kHandle + version, withSection("v" + std::to_string(version), BuildModuleData(c)),
            true);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->DataVersion, version);
        EXPECT_EQ(r->Options->EMailSubject, "Subject") << version;
        EXPECT_EQ(r->DebugData, (std::vector<uint8_t>{1, 2, 3})) << version;
    }
    TModuleDataContent c = content(454);
    c.Magic = kModuleDataOldMagic;
    c.OptionsStream = options_fixtures::oldStream(454);
    // The same kind of content, without a section: it has to be found from the end of the file.
    const std::string file = withFileEnd("fileend", BuildFileEndData(c));
    EXPECT_TRUE(IsMishapLogModuleFile(file));
    EXPECT_EQ(ModuleDataVersion(file), 454);
    const TMishapModuleInfo* r = list.RegisterModule(kHandle, file, true);
    EXPECT_EQ(r->DataVersion, 454);
    EXPECT_EQ(r->Options->EMailSubject, "Subject");
    EXPECT_EQ(r->DebugData, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(DateOfHeaderBytes(r->HeaderBytes), EncodeDateTime(2024, 5, 6, 7, 8, 9));

    // A length at the file end that reaches before the file's start.
    const std::string bad = withFileEnd("badend", {0xFF, 0xFF, 0xFF, 0x7F, 0x10, 0xAB, 0x0F, 0x10});
    // The file counts as having no module data, and registering it still gives a record with the
    // defaults instead of failing.
    EXPECT_FALSE(IsMishapLogModuleFile(bad));
    EXPECT_EQ(list.RegisterModule(kHandle + 9, bad, true)->DataVersion, kMishapVersion);
}

TEST_F(ModuleFiles, ThePasswordOfTheDebugData) {
    TModuleDataContent c = content();
    c.Password = "secret";
    const std::string file = withSection("password", BuildModuleData(c));
    const TMishapModuleInfo* r = list.RegisterModule(kHandle, file, true);
    // No request is set yet, so nobody supplies the password. Only the debug data depends on it:
    // the options are read all the same.
    EXPECT_FALSE(r->PasswordValid);
    EXPECT_EQ(r->Options->DialogStyle, 3);
    std::vector<uintptr_t> asked;
    // The function holds a reference to `asked`, so it has to be taken out again before this test
    // returns.
    SetPasswordRequest([&asked](const TMishapModuleInfo& m, std::string& password) {
        asked.push_back(m.Handle);
        password = "secret";
        return true;
    });
    // A new handle makes the list read the file again, this time with a request to answer. The
    // list of handles below shows that it was asked once, and for this module only.
    r = list.RegisterModule(kHandle + 1, file, true);
    SetPasswordRequest(nullptr);
    EXPECT_TRUE(r->PasswordValid);
    EXPECT_EQ(r->Password, "secret");
    EXPECT_EQ(asked, std::vector<uintptr_t>{kHandle + 1});
}

TEST_F(ModuleFiles, AModuleWithoutDataKeepsDefaultsAndItsExports) {
    // The C library is certain to be loaded and carries no module data; the address of fopen leads
    // to it.
    const auto libc = platform::moduleOfAddress(reinterpret_cast<const void*>(&std::fopen));
    ASSERT_TRUE(libc);
    EXPECT_FALSE(IsMishapLogModule(libc->Base));
    EXPECT_FALSE(IsCompatibleVersion(libc->Base));
    TMishapModuleInfo* r = list.ModuleByAddress(reinterpret_cast<uintptr_t>(&std::fopen));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Handle, libc->Base);
    EXPECT_EQ(r->FileName, ModuleFileName(libc->Base));
    EXPECT_EQ(r->DataVersion, kMishapVersion);
    EXPECT_EQ(r->ModuleKind, mkLibrary);
    EXPECT_EQ(r->Options->DialogStyle, 2);
    const auto fopen = std::find_if(r->Functions.begin(), r->Functions.end(),
                                    [](const TMishapFunction& f) { return f.Name == "fopen"; });
    // Stops here when the export is missing, as the next lines go through the iterator.
    ASSERT_NE(fopen, r->Functions.end());
    EXPECT_EQ(fopen->Address, reinterpret_cast<uintptr_t>(dlsym(RTLD_DEFAULT, "fopen")));
    EXPECT_GT(fopen->Length, 0u);
    EXPECT_EQ(list.ModuleByHandle(libc->Base), r); // found, not made again
    EXPECT_EQ(list.ModuleByHandle(0), nullptr);
    // Without a file name the handle must belong to a loaded module. The invented handles of the
    // other tests work because they come with a file.
    EXPECT_EQ(list.RegisterModule(0x10), nullptr);            // no module there
    EXPECT_EQ(RoutineOfModule(libc->Base, "fopen"), nullptr); // not a module of the library

    // The program itself: no exports read.
    TMishapModuleInfo* self = list.ModuleByHandle(RunningModuleHandle());
    ASSERT_NE(self, nullptr);
    EXPECT_TRUE(self->Functions.empty());
    EXPECT_EQ(SymbolAddress(16), 0u); // no module data here
}

TEST_F(ModuleFiles, RecordsOfChangedFilesAreDropped) {
    const std::string file = withSection("stale", BuildModuleData(content()));
    list.RegisterModule(kHandle, file, true);
    // The second record points to the plain data file, which is not touched below, so it shows
    // that only the changed file's record goes.
    list.RegisterModule(kHandle + 1, program("stale.data"), true);
    list.DropStaleRecords();
    EXPECT_EQ(list.Count(), 2u);
    // The time moves back, not forward: any difference from the recorded time makes a record
    // stale, even with size and content unchanged.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) -
                                               std::chrono::hours(1));
    list.DropStaleRecords();
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Find(kHandle), nullptr);
}

TEST_F(ModuleFiles, OtherModulesTakeTheOptionsTheirOwnerPublished) {
    const std::string file = withSection("shared", BuildModuleData(content()));
    // The owner published other options in its virtual file.
    TMishapModuleOptions published("");
    // 1 differs both from the 3 in the module data and from the default 2, so the result shows
    // which source was used.
    published.DialogStyle = 1;
    TByteWriter w;
    w.U8(1);
    published.SaveToStream(w);
    // The options have to be published before the registration, which is when the record takes
    // them.
    TVirtualFile owner = CreateVirtualFile(kHandle, w.Size());
    std::memcpy(owner.Data, w.Data().data(), w.Size());
    EXPECT_EQ(list.RegisterModule(kHandle, file, true)->Options->DialogStyle, 1);
    // The running module's own record keeps what its module data says.
    TVirtualFile own = CreateVirtualFile(RunningModuleHandle(), w.Size());
    std::memcpy(own.Data, w.Data().data(), w.Size());
    // A fresh list, so that no record made earlier can answer for the running module.
    TMishapModulesList others;
    EXPECT_EQ(others.RegisterModule(RunningModuleHandle(), file, true)->Options->DialogStyle, 3);
    // kHandle serves nearly every test here; options left published under it would replace what
    // their files say.
    DeleteVirtualFile(own);
    DeleteVirtualFile(owner);
    CloseSharedOptionsFile();
}

} // namespace module_data_test
