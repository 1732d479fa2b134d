// Libraries opened at their first use: opened once whichever thread asks, their routines found,
// and a library that is not installed named with the loader's reason rather than a crash.
#include "platform/on_demand_library.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace on_demand_library_test {

using platform::TOnDemandLibrary;

TEST(OnDemandLibrary, OpensOnceForAllThreadsAndFindsItsRoutines) {
    static TOnDemandLibrary zlib("libz.so.1");
    std::vector<void*> found(8);
    std::vector<std::thread> threads;
    for (void*& routine : found)
        threads.emplace_back([&routine] { routine = zlib.Symbol("zlibVersion"); });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(found[0], nullptr);
    for (void* routine : found)
        EXPECT_EQ(routine, found[0]);
    EXPECT_STREQ(zlib.Error(), "");
    const std::string version = reinterpret_cast<const char* (*)()>(found[0])();
    EXPECT_EQ(version.substr(0, 2), "1.");
    EXPECT_EQ(zlib.Symbol("kx_no_such_routine"), nullptr);
    EXPECT_TRUE(zlib.Open());
}

TEST(OnDemandLibrary, ALibraryThatIsNotInstalledIsNamedWithTheLoadersReason) {
    static TOnDemandLibrary absent("libkx-not-installed.so.7");
    EXPECT_FALSE(absent.Open());
    EXPECT_FALSE(absent.Open());
    EXPECT_EQ(absent.Symbol("anything"), nullptr);
    const std::string error = absent.Error();
    EXPECT_NE(error.find("libkx-not-installed.so.7"), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(ENOENT)), std::string::npos) << error;
    EXPECT_STREQ(absent.Soname(), "libkx-not-installed.so.7");
}

} // namespace on_demand_library_test
