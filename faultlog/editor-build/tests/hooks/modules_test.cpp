// Two copies of the library in one process: a shared library's copy hands its exceptions to the
// main program's, whose handling first runs the shared library's own handlers through its
// exports.
#include "faultlog/core/events.h"
#include "hook_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace faultlog;
using namespace hook_tests;

namespace {
// Names of the notify handlers in the order they ran; both handlers append here, and SetUp empties
// it for each test.
std::vector<std::string> calls;
bool carrierTakesIt = false;

// Reached through the carrier's onNotify, so `handled` points at the flag of the library's notify
// call and clearing it takes the exception.
void carrierNotify(const char* who, bool* handled) {
    calls.push_back(who);
    if (carrierTakesIt)
        *handled = false;
}

void mainNotify(TMishapExceptionRecord&, bool&) {
    calls.push_back("main");
}

// `name` must be an unmangled extern "C" export and F its exact signature: the cast checks
// neither, and dlsym gives null for an unknown name.
template <class F> F routine(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

class Modules : public ::testing::Test {
protected:
    void SetUp() override {
        options = ResetOptions(dir, 0);
        library = dlopen((std::string(KX_BINARY_DIR) + "/" KX_CARRIER).c_str(), RTLD_NOW | RTLD_LOCAL);
        // A failure here skips the test body but not TearDown, which therefore checks `library`
        // before using it.
        ASSERT_NE(library, nullptr) << dlerror();
        calls.clear();
        carrierTakesIt = false;
        // Sets the handler of the main program's copy; the carrier's copy has its own, set through
        // its export below.
        MishapLogProcedures().ExceptionNotify = mainNotify;
        routine<void (*)(void (*)(const char*, bool*))>(library,
                                                        "carrier_set_notify")(carrierNotify);
    }
    void TearDown() override {
        MishapLogProcedures().ExceptionNotify = nullptr;
        // The library stays loaded, so a handler left set would still be there in the next test.
        // Null clears both the callback and the carrier's ExceptionNotify.
        if (library)
            routine<void (*)(void (*)(const char*, bool*))>(library, "carrier_set_notify")(nullptr);
    }
    bool raise(const char* message) {
        return routine<bool (*)(const char*)>(library, "carrier_raise")(message);
    }

    QTemporaryDir dir;
    TMishapModuleOptionsEx* options = nullptr;
    void* library = nullptr;
};
} // namespace

TEST_F(Modules, TheSharedLibrarysCopyForwardsAndItsHandlersRunFirst) {
    EXPECT_TRUE(routine<bool (*)()>(library, "carrier_installed")());
    EXPECT_TRUE(routine<bool (*)()>(library, "carrier_forwards")());
    EXPECT_FALSE(raise("raised in the carrier"));
    EXPECT_EQ(calls, (std::vector<std::string>{"carrier", "main"}));
    const std::string text = ReadText(options->OutputLogFile(""));
    // Exactly one report, though two copies of the library saw the exception.
    EXPECT_EQ(Count(text, "Message       : raised in the carrier"), 1);
    EXPECT_NE(text.find("  2.3 Module Name   : libkx_mishap_carrier.so\r\n"), std::string::npos)
        << text;
}

TEST_F(Modules, AHandlerOfTheSharedLibraryCanTakeTheException) {
    carrierTakesIt = true;
    EXPECT_TRUE(raise("taken by the carrier")); // passed on: nothing more was done
    // Taking the exception does not end the chain: the main program's handler still runs, and only
    // the log is left out.
    EXPECT_EQ(calls, (std::vector<std::string>{"carrier", "main"}));
    // ReadText also gives "" for a file it cannot open, so a log that was not created passes.
    EXPECT_EQ(ReadText(options->OutputLogFile("")), "");
}
