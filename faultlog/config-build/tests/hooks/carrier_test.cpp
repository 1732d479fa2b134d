// A program that carries the older build's module data: the library installs from it, publishes
// its options, and patches entries and imports of this process.
#include "faultlog/config-build/code_patching.h"
#include "faultlog/config-build/installation.h"

#include "platform/process_info.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

extern "C" __attribute__((noinline, noipa)) int kx_old_target(int x) {
    if (x < 0)
        throw std::invalid_argument("negative");
    return x * 2;
}

namespace carrier_test {
using namespace faultlog_config;

TEST(OlderCarrier, InstallsFromItsModuleDataAndStopsClean) {
    ASSERT_TRUE(StartMishapLog());
    EXPECT_TRUE(IsMishapLogInstalled());
    TMishapModuleOptionsEx& options = CurrentMishapLogOptions();
    EXPECT_EQ(options.SMTPHost, "mail.example.org");
    EXPECT_EQ(options.EMailSendOptions, faultlog::esoSMTPClient);
    EXPECT_EQ(options.GetCustomizedTexts(mtDialog_Caption), "Trouble.");
    ASSERT_EQ(options.ExceptionMessage.size(), 1u);
    const std::invalid_argument e("x");
    EXPECT_EQ(options.IndexOfFilter(faultlog::TObjectRef::Of(e)), 0);

    const uintptr_t own = platform::ownModuleBase();
    TMishapModuleOptions published("published", false);
    ASSERT_TRUE(LoadSharedOptions(own, published, MishapLogCurrentVersion));
    EXPECT_EQ(published.EMailAddresses, "support@example.org");
    std::string name, message;
    EXPECT_FALSE(TakeExceptFile(own, name, message)); // created with the flag 0

    StopMishapLog();
    EXPECT_FALSE(IsMishapLogInstalled());
    EXPECT_FALSE(LoadSharedOptions(own, published, MishapLogCurrentVersion));
    EXPECT_FALSE(platform::TSharedMemory::Exists(OldVirtualFileName(own, kExceptSuffix)));
}

using Target = int (*)(int);
Target original = nullptr;
int replacementCalls = 0;

int replacement(int x) {
    ++replacementCalls;
    return original(x) + 1;
}

TEST(OlderPatching, PatchedEntryWorksAfterAnExceptionAndIsRestoredAtStop) {
    volatile Target target = kx_old_target;
    original = reinterpret_cast<Target>(HookProcedureEx(
        reinterpret_cast<void*>(target), reinterpret_cast<void*>(&replacement), "kx_old_target"));
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(target(3), 7);
    EXPECT_THROW(target(-1), std::invalid_argument);
    // The entry stayed patched while the original ran and raised.
    EXPECT_TRUE(ReHook_ProcedureByCaller(reinterpret_cast<void*>(original)));
    EXPECT_EQ(target(4), 9);
    EXPECT_EQ(replacementCalls, 3);
    MhHookDone();
    EXPECT_EQ(target(4), 8);
    EXPECT_EQ(replacementCalls, 3);
    EXPECT_FALSE(ReHook_ProcedureByCaller(reinterpret_cast<void*>(original)));
}

pid_t fakeParent() {
    return 4242;
}

TEST(OlderPatching, ImportSlotsBehindJumpStubsAreRewrittenAndRestored) {
    const pid_t parent = getppid(); // binds the slot
    void* old = nullptr;
    const std::string program = platform::executablePath();
    ASSERT_TRUE(TryHookDllProcedureEx({"not-loaded.so", program}, "libc.so.6", "getppid",
                                      reinterpret_cast<void*>(&fakeParent), old, false));
    EXPECT_NE(old, nullptr);
    EXPECT_EQ(getppid(), 4242);
    // Nothing holds the old routine any more: a second patch changes nothing.
    EXPECT_THROW(
        HookDllProcedureEx(program, "libc.so.6", "getppid", reinterpret_cast<void*>(&fakeParent)),
        EHookingError);
    EXPECT_EQ(ImportPatch(platform::ownModuleBase(), old, nullptr, "again", true), nullptr);
    EXPECT_THROW(ImportPatch(platform::ownModuleBase(), nullptr, nullptr, "null", true), EProcNull);
    MhHookDone();
    EXPECT_EQ(getppid(), parent);
}

} // namespace carrier_test
