#include "platform/shared_memory.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace shared_memory_test {

using namespace platform;

namespace {
std::string testName(const char* what) {
    return "kx-shm-test-" + std::to_string(getpid()) + "-" + what;
}
} // namespace

TEST(SharedMemory, LivesWhileItsCreatorHoldsIt) {
    const std::string name = testName("life");
    {
        bool existed = true;
        TSharedMemory created = TSharedMemory::Create(name, 100, &existed);
        ASSERT_TRUE(created.Valid());
        EXPECT_FALSE(existed);
        EXPECT_TRUE(created.Created());
        EXPECT_EQ(created.Size(), 100u);
        uint8_t* view = created.Map();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view[99], 0);
        view[0] = 7;
        EXPECT_TRUE(TSharedMemory::Exists(name));

        // A second holder sees the same bytes and the size the object has.
        TSharedMemory opened = TSharedMemory::Create(name, 500, &existed);
        ASSERT_TRUE(opened.Valid());
        EXPECT_TRUE(existed);
        EXPECT_EQ(opened.Size(), 100u);
        EXPECT_EQ(opened.Map()[0], 7);
        opened.Close();
        EXPECT_TRUE(TSharedMemory::Exists(name)); // only its creator removes the name
    }
    EXPECT_FALSE(TSharedMemory::Exists(name));
    EXPECT_FALSE(TSharedMemory::Open(name).Valid());
}

TEST(SharedMemory, RefusesWhatItCannotName) {
    EXPECT_FALSE(TSharedMemory::Create("", 10).Valid());
    EXPECT_FALSE(TSharedMemory::Create("a/b", 10).Valid());
    EXPECT_FALSE(TSharedMemory::Create(testName("empty"), 0).Valid());
    EXPECT_FALSE(TSharedMemory::Exists(testName("empty")));
}

TEST(SharedMemory, MovesKeepOwnership) {
    const std::string name = testName("move");
    TSharedMemory a = TSharedMemory::Create(name, 16);
    TSharedMemory b = std::move(a);
    EXPECT_FALSE(a.Valid());
    EXPECT_TRUE(b.Valid());
    a = std::move(b);
    EXPECT_TRUE(TSharedMemory::Exists(name));
    a.Close();
    EXPECT_FALSE(TSharedMemory::Exists(name));
}

} // namespace shared_memory_test
