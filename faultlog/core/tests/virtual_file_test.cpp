/*
 * Checks the named shared memory blocks through which a module's options are published and read
 * back. The first tests work on bare blocks under a made-up module handle: their names, sizes and
 * lifetime. The later ones let a TMishapModuleOptionsEx for the running executable publish its
 * options, and a second object with the same handle load them. TearDown closes the shared options
 * file after each test, so that a block published by one test is not found by the next.
 */
#include "faultlog/core/version.h"
#include "faultlog/core/virtual_file.h"
#include "platform/process_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace virtual_file_test {

using namespace faultlog;

namespace {
// A module handle of no loaded module, so that the test owns its files alone.
constexpr uintptr_t kOtherModule = 0x7FAB10000000;

class VirtualFiles : public ::testing::Test {
protected:
    void TearDown() override { CloseSharedOptionsFile(); }
    static std::string ownName() { return VirtualFileName(RunningModuleHandle(), getpid()); }
};
} // namespace

TEST_F(VirtualFiles, Names) {
    // The process id comes first as 8 hexadecimal digits, then the module handle as 16, so 0x1F2E
    // becomes 00001F2E.
    EXPECT_EQ(VirtualFileName(0x55AB12340000, 0x1F2E), "00001F2E000055AB12340000");
    EXPECT_EQ(VirtualFileName(1, 0xFFFFFFFF), "FFFFFFFF0000000000000001");
}

TEST_F(VirtualFiles, OpeningAFileNobodyStoredGivesNothing) {
    // Size 0 asks only for an existing block, so the call must not create one; the next check
    // looks for the name to prove it.
    TVirtualFile file = CreateVirtualFile(kOtherModule, 0);
    EXPECT_FALSE(file);
    EXPECT_FALSE(platform::TSharedMemory::Exists(VirtualFileName(kOtherModule, getpid())));
    TMishapModuleOptionsEx options("");
    options.ModuleHandle = kOtherModule;
    options.DialogStyle = 1;
    // With nothing stored, loading has to leave the value set above as it is.
    options.LoadSharedData();
    EXPECT_EQ(options.DialogStyle, 1);
}

TEST_F(VirtualFiles, BlocksHoldTheirSizeAndOthersSeeTheSameBytes) {
    TVirtualFile owner = CreateVirtualFile(kOtherModule, 10);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner.DataSize, 10u);
    uint32_t stored;
    // The four bytes in front of Data hold the size of the whole block, themselves included: 10 +
    // 4 = 14.
    std::memcpy(&stored, owner.Data - 4, 4);
    EXPECT_EQ(stored, 14u);
    owner.Data[9] = 0x5A;
    TVirtualFile reader = CreateVirtualFile(kOtherModule, 0);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader.DataSize, 10u);
    EXPECT_EQ(reader.Data[9], 0x5A);
    EXPECT_EQ(reader.Data[0], 0);
    // Created again while it exists: the existing block and its size.
    TVirtualFile again = CreateVirtualFile(kOtherModule, 1000);
    EXPECT_EQ(again.DataSize, 10u);
    DeleteVirtualFile(reader);
    DeleteVirtualFile(again);
    EXPECT_FALSE(reader);
    DeleteVirtualFile(owner);
    // The name is checked only after all three handles are deleted, the creating one last.
    EXPECT_FALSE(platform::TSharedMemory::Exists(VirtualFileName(kOtherModule, getpid())));
}

TEST_F(VirtualFiles, TheRunningModulePublishesItsOptionsAndTakesThemBack) {
    TMishapModuleOptionsEx running(platform::executablePath());
    ASSERT_EQ(running.ModuleHandle, RunningModuleHandle());
    // The object appears with the first store and stays while the test runs.
    EXPECT_TRUE(platform::TSharedMemory::Exists(ownName()));
    running.SetDialogStyle(3);
    running.SetEMailSubject("Published");

    // Another copy of the same module's options, which shares nothing itself.
    TMishapModuleOptionsEx reader("");
    // An empty path ties the object to no module, so the handle is set by hand to make it look up
    // the running module's block. Writing is switched off so that the reader cannot publish its
    // own values over those it is meant to read.
    reader.ModuleHandle = RunningModuleHandle();
    reader.DisableSharedDataWrite();
    reader.LoadSharedData();
    EXPECT_EQ(reader.DialogStyle, 3);
    EXPECT_EQ(reader.EMailSubject, "Published");
    EXPECT_EQ(LastMishapVersion.load(), kMishapVersion);

    // A bulk change publishes once, at its end.
    running.DisableSharedDataWrite();
    running.SetEMailSubject("Not yet");
    running.EnableSharedDataWrite();
    reader.LoadSharedData();
    // Switching writing on again publishes nothing by itself; the change goes out with the
    // explicit SaveToSharedData below.
    EXPECT_EQ(reader.EMailSubject, "Published");
    running.SaveToSharedData();
    reader.LoadSharedData();
    EXPECT_EQ(reader.EMailSubject, "Not yet");

    CloseSharedOptionsFile();
    EXPECT_FALSE(platform::TSharedMemory::Exists(ownName()));
}

TEST_F(VirtualFiles, StoringAgainReplacesTheBlock) {
    TMishapModuleOptionsEx running(platform::executablePath());
    TVirtualFile first = CreateVirtualFile(RunningModuleHandle(), 0);
    ASSERT_TRUE(first);
    const size_t firstSize = first.DataSize;
    // Released before the change, so that this test holds no handle on the old block when the
    // longer options are stored. The next test shows what happens when a holder stays.
    DeleteVirtualFile(first);
    running.SetEMailMessage(std::string(5000, 'm'));
    TVirtualFile second = CreateVirtualFile(RunningModuleHandle(), 0);
    ASSERT_TRUE(second);
    // The message adds one byte for each of its 5000 characters, and nothing else in the stream
    // changes its length.
    EXPECT_EQ(second.DataSize, firstSize + 5000);
}

TEST_F(VirtualFiles, ALongerStreamIsNotWrittenIntoAnOlderSmallerBlock) {
    // Another holder created the block first, smaller than the options need.
    TVirtualFile other = CreateVirtualFile(RunningModuleHandle(), 16);
    ASSERT_TRUE(other);
    // A non-zero first byte marks the block as filled, so the zero found later can only come from
    // the attempt to store the options.
    other.Data[0] = 1;
    TMishapModuleOptionsEx running(platform::executablePath());
    running.SetEMailSubject("Too long for that block");
    EXPECT_EQ(other.DataSize, 16u);
    EXPECT_EQ(other.Data[0], 0); // marked empty rather than overrun
    TMishapModuleOptionsEx reader("");
    reader.ModuleHandle = RunningModuleHandle();
    reader.DisableSharedDataWrite();
    reader.LoadSharedData();
    EXPECT_EQ(reader.EMailSubject, "");
    DeleteVirtualFile(other);
}

TEST_F(VirtualFiles, AZeroFlagByteIsIgnored) {
    TMishapModuleOptions source("");
    source.DialogStyle = 0;
    TByteWriter w;
    // The stored form is one flag byte followed by the options stream; zero means that the block
    // holds nothing valid yet.
    w.U8(0);
    source.SaveToStream(w);
    TVirtualFile file = CreateVirtualFile(kOtherModule, w.Size());
    std::memcpy(file.Data, w.Data().data(), w.Size());
    TMishapModuleOptionsEx options("");
    options.ModuleHandle = kOtherModule;
    options.LoadSharedData();
    // The stream says 0, but the flag byte keeps it from being read, so the default style 2 stays.
    // Once the flag is 1, the same stream gives 0.
    EXPECT_EQ(options.DialogStyle, 2);
    file.Data[0] = 1;
    options.LoadSharedData();
    EXPECT_EQ(options.DialogStyle, 0);
    DeleteVirtualFile(file);
}

} // namespace virtual_file_test
