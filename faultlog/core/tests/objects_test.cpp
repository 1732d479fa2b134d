/*
 * Exercises class lookup through run-time type records, the reading of machine-code bytes, the
 * cache of recent exceptions, the memory reserve and the list of the program's windows. The class
 * tests wrap an object in a TObjectRef and put their questions to that. Tests that touch raw
 * memory share CodePages, where an unreadable page follows the bytes under test, so a read one
 * byte too far faults instead of passing unnoticed. The cache and the reserve are reached without
 * an instance, so their tests end with both empty. The window test needs a running QApplication
 * with no window shown at its start.
 */
#include "classlib/data/database_error.h"
#include "classlib/format/errors.h"
#include "faultlog/core/app_windows.h"
#include "faultlog/core/class_tests.h"
#include "faultlog/core/code_checks.h"
#include "faultlog/core/exception_cache.h"
#include "faultlog/core/memory_helpers.h"
#include "faultlog/core/memory_reserve.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QWidget>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace objects_test {

using namespace faultlog;

namespace {
// An operating-system exception in an object, and one of its kind.
class EExternal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Has EExternal and std::runtime_error as ancestors, but not classlib::Exception.
class EAccessViolation : public EExternal {
public:
    using EExternal::EExternal;
};
// The virtual destructor makes the type polymorphic, so typeid on a Mixin reference yields the
// class of the whole object.
struct Mixin {
    virtual ~Mixin() = default;
    int tag = 7;
};
// As the second base, Mixin starts some bytes into the object, so a Mixin pointer and an EMixed
// pointer to one object hold different addresses.
class EMixed : public classlib::Exception, public Mixin {
public:
    EMixed() : classlib::Exception("mixed") {}
};
// Without Q_OBJECT it shares QWidget's meta-object, so its own name can be found only through the
// type record.
class TSpecialWidget : public QWidget {};

// Pages with bytes of our choosing, the last one unreadable.
class CodePages {
public:
    CodePages() {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Both pages come from one mapping, which guarantees that they are adjacent. Anonymous
        // memory starts as zeros, so bytes that are not placed read as 0.
        base_ = static_cast<uint8_t*>(
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_ + page_, page_, PROT_NONE);
    }
    ~CodePages() { munmap(base_, 2 * page_); }
    // Address of `bytes` placed to end `gap` bytes before the unreadable page.
    uintptr_t place(std::initializer_list<uint8_t> bytes, size_t gap = 64) {
        // With 4096-byte pages, three bytes and the usual gap of 64 go to offset 4096 - 64 - 3 =
        // 4029. Gap and bytes together must fit in one page. Calls with the same gap write over
        // each other, so use an address before placing again.
        uint8_t* at = base_ + page_ - gap - bytes.size();
        std::copy(bytes.begin(), bytes.end(), at);
        return reinterpret_cast<uintptr_t>(at);
    }
    uint8_t* base() const { return base_; }
    size_t page() const { return page_; }

private:
    size_t page_ = 0;
    uint8_t* base_ = nullptr;
};
} // namespace

TEST(ClassTests, ParentsByName) {
    const classlib::EConvertError convert("bad");
    const TObjectRef ref = TObjectRef::Of(convert);
    EXPECT_TRUE(IsValidObject(ref));
    EXPECT_EQ(ClassNameOf(ref), "classlib::EConvertError");
    // Names match without regard to case or surrounding blanks, and with or without the namespace.
    EXPECT_TRUE(IsAParentStr(ref, " econverterror "));
    EXPECT_TRUE(IsAParentStr(ref, "Exception"));
    EXPECT_TRUE(IsAParentStr(ref, "std::runtime_error"));
    EXPECT_TRUE(IsAParentStr(ref, "EXCEPTION"));
    EXPECT_FALSE(IsAParentStr(ref, "EAbort"));
    // An empty name matches no class.
    EXPECT_FALSE(IsAParentStr(ref, ""));
    EXPECT_TRUE(IsAParent(ref, typeid(std::exception)));
    EXPECT_TRUE(IsAParents(ref, {"EAbort", "EConvertError"}));
    EXPECT_FALSE(IsAParents(ref, {"EAbort", "EDatabaseError"}));

    // Both bases of a class with two, reached through a pointer to the second.
    const EMixed mixed;
    const Mixin& second = mixed;
    const TObjectRef mixedRef = TObjectRef::Of(second);
    // The reference holds the start of the whole object, not the address of the Mixin part it was
    // made from.
    EXPECT_EQ(mixedRef.Object, static_cast<const void*>(&mixed));
    EXPECT_TRUE(IsAParentStr(mixedRef, "Mixin"));
    EXPECT_TRUE(IsAParentStr(mixedRef, "Exception"));
    EXPECT_EQ(ClassAndAncestorNames(mixedRef).front(), ClassNameOf(mixedRef));

    // A QObject also answers to its meta-object's names.
    TSpecialWidget widget;
    const TObjectRef widgetRef = TObjectRef::Of(widget);
    EXPECT_TRUE(IsAParentStr(widgetRef, "QWidget"));
    EXPECT_TRUE(IsAParentStr(widgetRef, "QObject"));
    EXPECT_TRUE(IsAParentStr(widgetRef, "TSpecialWidget"));

    // A plain int has a type record too, so it counts as valid.
    const int number = 5;
    EXPECT_TRUE(IsValidObject(TObjectRef::Of(number)));
    EXPECT_EQ(ClassNameOf(TObjectRef::Of(number)), "int");
}

TEST(ClassTests, WildPointersAreNoObjects) {
    CodePages pages;
    const classlib::EConvertError convert("bad");
    // Readable memory that is no type record, and memory that cannot be read at all.
    std::memset(pages.base(), 0x41, 64);
    // Any pointer taken from this record reads as 0x4141414141414141, so checking that the record
    // itself is readable is not enough.
    const auto* fakeType = reinterpret_cast<const std::type_info*>(pages.base());
    const auto* unreadable = reinterpret_cast<const std::type_info*>(pages.base() + pages.page());
    for (const std::type_info* type :
         {fakeType, unreadable, static_cast<const std::type_info*>(nullptr)}) {
        // The object pointer is good here, so each refusal comes from the type alone.
        const TObjectRef ref{&convert, type, nullptr};
        EXPECT_FALSE(IsValidClass(type));
        EXPECT_FALSE(IsValidObject(ref));
        EXPECT_EQ(ClassNameOf(ref), "");
        EXPECT_FALSE(IsAParentStr(ref, "Exception"));
    }
    // The reverse case: a real type record with an object that cannot be read.
    const TObjectRef noObject{pages.base() + pages.page(), &typeid(convert), nullptr};
    EXPECT_FALSE(IsValidObject(noObject));
    EXPECT_FALSE(IsManageableObject(noObject));
}

TEST(ClassTests, ManageableAndLanguageExceptions) {
    const classlib::EAbort abort;
    const classlib::EConvertError convert("x");
    const EAccessViolation violation("at 0");
    // EAbort is refused for its class, as the object itself is intact.
    EXPECT_FALSE(IsManageableObject(TObjectRef::Of(abort)));
    EXPECT_TRUE(IsManageableObject(TObjectRef::Of(convert)));
    EXPECT_TRUE(IsLanguageException(TObjectRef::Of(convert)));
    EXPECT_FALSE(IsLanguageException(TObjectRef::Of(violation)));
}

TEST(MemoryHelpers, ImportStubsLeadToTheirRoutine) {
    CodePages pages;
    uint8_t* cell = pages.base();
    const uintptr_t target = 0x123456789ABCull;
    std::memcpy(cell, &target, sizeof target);
    auto stubTo = [&](std::initializer_list<uint8_t> prefix) {
        // jmp *cell(%rip), the cell placed at the start of the page.
        std::vector<uint8_t> code(prefix);
        // Offset 256 keeps the stub clear of the eight-byte cell at offset 0.
        const uintptr_t stub = reinterpret_cast<uintptr_t>(pages.base()) + 256;
        // The displacement counts from the end of the six-byte jump. With no prefix that is 0 -
        // (256 + 6) = -262, and with a five-byte prefix -267.
        const int32_t displacement = static_cast<int32_t>(
            reinterpret_cast<intptr_t>(cell) - static_cast<intptr_t>(stub + code.size() + 6));
        code.push_back(0xFF);
        code.push_back(0x25);
        // Low byte first, as the processor reads it: -262 becomes FA FE FF FF.
        for (int i = 0; i < 4; ++i)
            code.push_back(static_cast<uint8_t>(displacement >> (8 * i)));
        std::copy(code.begin(), code.end(), pages.base() + 256);
        return stub;
    };
    EXPECT_EQ(FollowJumpThunk(stubTo({})), target);
    // F3 0F 1E FA is endbr64 and F2 a prefix of the jump; both have to be passed over to find FF
    // 25.
    EXPECT_EQ(FollowJumpThunk(stubTo({0xF3, 0x0F, 0x1E, 0xFA, 0xF2})), target);
    EXPECT_EQ(FollowJumpThunk(stubTo({0xF2})), target);
    // Code that does not begin with a jump gives back its own address.
    const uintptr_t plain = pages.place({0x55, 0x48, 0x89, 0xE5});
    EXPECT_EQ(FollowJumpThunk(plain), plain);
    // A stub whose cell cannot be read, and one cut by the unreadable page.
    const uintptr_t wild = pages.place({0xFF, 0x25, 0x00, 0x00, 0x00, 0x7F});
    EXPECT_EQ(FollowJumpThunk(wild), wild);
    // The opcode is complete, but its displacement would lie in the unreadable page.
    const uintptr_t cut = pages.place({0xFF, 0x25}, 0);
    EXPECT_EQ(FollowJumpThunk(cut), cut);
}

TEST(MemoryHelpers, StackAndModuleStream) {
    // The stack grows downwards, so its top has the higher address.
    EXPECT_GT(StackTop(), CurrentStackPosition());
    CodePages pages;
    pages.place({1, 2, 3, 4}, 0);
    THModuleStream stream(pages.base());
    stream.Seek(pages.page() - 4);
    uint8_t bytes[4];
    ASSERT_TRUE(stream.ReadChecked(bytes, 4));
    EXPECT_EQ(bytes[3], 4);
    // The next byte is the first of the unreadable page. The read is refused and the position
    // stays where it was.
    EXPECT_FALSE(stream.ReadChecked(bytes, 1));
    EXPECT_EQ(stream.Position(), pages.page());
    EXPECT_TRUE(IsReadableMemory(pages.base(), pages.page()));
    EXPECT_FALSE(IsReadableMemory(pages.base(), pages.page() + 1));
}

TEST(CodeChecks, VersionsAndPrologues) {
    // 600, 601 and 602 gain 5400, while their neighbours 599 and 603 pass unchanged. Left alone,
    // 600 would compare as a layout between 500 and 5999.
    for (auto [in, out] : {std::pair<uint16_t, uint16_t>{599, 599},
                           {600, 6000},
                           {601, 6001},
                           {602, 6002},
                           {603, 603},
                           {6101, 6101}}) {
        uint16_t v = in;
        NormalizeDataVersion(v);
        EXPECT_EQ(v, out) << in;
    }
    CodePages pages;
    EXPECT_TRUE(StartsWithPushEbx(pages.place({0x53})));
    EXPECT_FALSE(StartsWithPushEbx(pages.place({0x55})));
    // 55 8B EC and 55 48 89 E5 are the 32-bit and 64-bit forms of pushing the frame pointer and
    // loading it from the stack pointer. A leading endbr64 is allowed.
    EXPECT_TRUE(HasFramePrologue(pages.place({0x55, 0x8B, 0xEC})));
    EXPECT_TRUE(HasFramePrologue(pages.place({0x55, 0x48, 0x89, 0xE5})));
    EXPECT_TRUE(HasFramePrologue(pages.place({0xF3, 0x0F, 0x1E, 0xFA, 0x55, 0x48, 0x89, 0xE5})));
    // ED in place of EC copies the frame pointer to itself, so no frame is set up.
    EXPECT_FALSE(HasFramePrologue(pages.place({0x55, 0x8B, 0xED})));
    // The prologue's bytes run into the unreadable page.
    EXPECT_TRUE(HasFramePrologue(pages.place({0x55, 0x8B, 0xEC}, 0)));
    EXPECT_FALSE(HasFramePrologue(pages.place({0x55, 0x8B}, 0)));
    EXPECT_FALSE(StartsWithPushEbx(reinterpret_cast<uintptr_t>(pages.base() + pages.page())));
    AllocMemHasFramePrologue(); // answers without faulting, whatever the allocator's build
}

TEST(RecentExceptions, KeepsTheLastTenAndMatchesAllThreeKeys) {
    TExceptionCache& cache = RecentExceptions();
    cache.Clear();
    // Eleven entries are one more than fit, so entry 1 drops out and entry 2 becomes the oldest.
    // Entry 11 has the key numbers 11 and 111 and the values 11, 110, 1 and 2.
    for (uintptr_t i = 1; i <= 11; ++i)
        cache.Add({&typeid(int), i, 100 + i},
                  {static_cast<uint8_t>(i), static_cast<uint32_t>(i * 10), 1, 2});
    EXPECT_EQ(cache.Count(), TExceptionCache::kCapacity);
    EXPECT_FALSE(cache.Find({&typeid(int), 1, 101}));
    const auto found = cache.Find({&typeid(int), 11, 111});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (TExceptionCacheValues{11, 110, 1, 2}));
    EXPECT_TRUE(cache.Find({&typeid(int), 2, 102}));
    // This key and the next differ from the stored entry 2 in a single part, and that is enough to
    // miss.
    EXPECT_FALSE(cache.Find({&typeid(long), 2, 102}));
    EXPECT_FALSE(cache.Find({&typeid(int), 2, 103}));
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
}

TEST(MemoryReserve, TakenAndGivenBack) {
    TakeMemoryReserve();
    EXPECT_TRUE(MemoryReserveHeld());
    // Taking is not counted: after two calls a single release gives the reserve back, and a
    // further release does nothing.
    TakeMemoryReserve();
    ReleaseMemoryReserve();
    EXPECT_FALSE(MemoryReserveHeld());
    ReleaseMemoryReserve();
    EXPECT_FALSE(MemoryReserveHeld());
}

TEST(ProgramWindows, MainWindowBoundsAndClipboard) {
    EXPECT_EQ(MainWindowOfProcess(), nullptr);
    // A left edge of -1 stands for no windows at all.
    EXPECT_EQ(ProcessWindowsBounds().Left, -1);

    // Shown before the main window, so a search that accepted tool windows would meet it.
    QWidget tool(nullptr, Qt::Tool);
    tool.setGeometry(10, 10, 50, 50);
    tool.show();
    QWidget main;
    main.setGeometry(100, 100, 300, 200);
    main.show();
    QDialog owned(&main);
    owned.setGeometry(50, 400, 100, 100);
    owned.show();
    EXPECT_EQ(MainWindowOfProcess(), &main);
    EXPECT_TRUE(IsProcessWindow(&main));
    EXPECT_TRUE(IsWindowInList(&main, ProcessTopLevelWindows()));
    // The bounds enclose all three windows: left and top 10 from the tool window, right 100 + 300
    // = 400 from the main window, bottom 400 + 100 = 500 from the dialog. Window frames may widen
    // them, hence the inequalities.
    const TWindowBounds b = ProcessWindowsBounds();
    EXPECT_LE(b.Left, 10);
    EXPECT_LE(b.Top, 10);
    EXPECT_GE(b.Right, 400);
    EXPECT_GE(b.Bottom, 500);
    main.hide();
    EXPECT_EQ(MainWindowOfProcess(), nullptr); // neither the tool window nor the owned dialog

    // A lone E9 is not valid UTF-8, so it is taken as a single-byte character and arrives as the
    // two bytes C3 A9.
    ASSERT_TRUE(CopyTextToClipboard("caf\xE9"));
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("caf\xC3\xA9"));
}

} // namespace objects_test
