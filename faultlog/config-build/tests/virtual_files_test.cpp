/*
 * Checks that exception texts and running options written under a module handle are found again
 * through that handle. Exception texts can be taken once and are refused when damaged, while
 * published options can no longer be loaded once the running object is gone and the files are
 * closed. The tests share one handle, so the fixture closes the files after each.
 */
#include "faultlog/config-build/virtual_files.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace virtual_files_test {
using namespace faultlog_config;

// A handle no module has: the files are this test's alone.
constexpr uintptr_t kHandle = 0x7E57000000;

struct VirtualFiles : ::testing::Test {
    void TearDown() override { CloseOwnVirtualFiles(); }
};

TEST_F(VirtualFiles, ExceptTextsAreTakenOnce) {
    // The line end behind the message is cut, so "Boom" is taken. One inside the text stays, as
    // the next test shows with "two\r\nlines".
    WriteExceptFile(kHandle, std::make_exception_ptr(std::runtime_error("Boom\r\n")));
    std::string name, message;
    ASSERT_TRUE(TakeExceptFile(kHandle, name, message));
    EXPECT_EQ(name, "std::runtime_error");
    EXPECT_EQ(message, "Boom");
    // A mark: a take that finds nothing must leave the caller's string as it was.
    name = "kept";
    EXPECT_FALSE(TakeExceptFile(kHandle, name, message));
    EXPECT_EQ(name, "kept");
}

TEST_F(VirtualFiles, ExceptTextsOfObjectsThatAreNoException) {
    struct Case {
        std::exception_ptr exception;
        const char* name;
        const char* message;
    };
    // An int has a type name but no message, and a null pointer has neither, so fixed sentences
    // stand in.
    const Case cases[] = {
        {std::make_exception_ptr(42), "int", "Unknown error message."},
        {nullptr, "Unknown exception type.", "Unknown error message."},
        {std::make_exception_ptr(std::logic_error("two\r\nlines")), "std::logic_error",
         "two\r\nlines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteExceptFile(kHandle, c.exception);
        std::string name, message;
        ASSERT_TRUE(TakeExceptFile(kHandle, name, message));
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(VirtualFiles, DamagedExceptFileIsNotTaken) {
    WriteExceptFile(kHandle, "EShort", "x");
    TOldVirtualFile file = CreateOldVirtualFile(kHandle, kExceptSuffix, 0);
    ASSERT_TRUE(file);
    file.Data[1] = 0xFF; // the class name's length runs past the block
    std::string name, message;
    EXPECT_FALSE(TakeExceptFile(kHandle, name, message));
    // Asking a second time does not give out the damaged texts either.
    EXPECT_FALSE(TakeExceptFile(kHandle, name, message));
}

TEST_F(VirtualFiles, RunningOptionsPublishThemselves) {
    TMishapModuleOptions other("other", false);
    EXPECT_FALSE(LoadSharedOptions(kHandle, other, MishapLogCurrentVersion));
    {
        TMishapModuleOptionsEx running("prog", kHandle);
        running.SetSMTPHost("mail.example.org");
        running.ExceptionClassName = {"EFoo"};
        running.SetExceptionMessage({"Foo!"});
        // The options object called "other" receives the host and message through the handle
        // alone, without being given the running object.
        ASSERT_TRUE(LoadSharedOptions(kHandle, other, MishapLogCurrentVersion));
        EXPECT_EQ(other.SMTPHost, "mail.example.org");
        EXPECT_EQ(other.ExceptionMessage, std::vector<std::string>{"Foo!"});
    }
    CloseOwnVirtualFiles();
    EXPECT_FALSE(LoadSharedOptions(kHandle, other, MishapLogCurrentVersion));
    // The third argument comes first, as eight hex digits: 0x12 gives 00000012. The suffix begins
    // at character 24, behind 16 more characters.
    EXPECT_EQ(OldVirtualFileName(0xABC, kModuleSuffix, 0x12).substr(0, 8), "00000012");
    EXPECT_EQ(OldVirtualFileName(0xABC, kModuleSuffix, 0x12).substr(24), "MODULE");
}

} // namespace virtual_files_test
