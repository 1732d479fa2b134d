#include "platform/shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

// The names are known to everyone: an object planted under one by someone else, or one that
// others may read or change, is neither opened nor taken over.
TEST(SharedMemory, AnObjectOthersMayTouchIsNotOpened) {
    const std::string name = testName("planted");
    const std::string path = "/" + name;
    const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 64), 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    bool existed = false;
    EXPECT_FALSE(TSharedMemory::Open(name).Valid());
    EXPECT_FALSE(TSharedMemory::Create(name, 64, &existed).Valid());
    if (geteuid() == 0) {
        ASSERT_EQ(fchmod(fd, 0600), 0);
        ASSERT_EQ(fchown(fd, 65534, 65534), 0);
        EXPECT_FALSE(TSharedMemory::Open(name).Valid());
        EXPECT_FALSE(TSharedMemory::Create(name, 64, &existed).Valid());
        ASSERT_EQ(fchown(fd, 0, 0), 0);
    }
    // The same object as the user's own alone: opened.
    ASSERT_EQ(fchmod(fd, 0600), 0);
    EXPECT_TRUE(TSharedMemory::Open(name).Valid());
    close(fd);
    shm_unlink(path.c_str());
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
