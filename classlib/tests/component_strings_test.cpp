/*
 * Checks how TStringList orders entries and treats duplicates, and how it saves to and loads from
 * files and Qt devices. The items helper turns a list into a vector so that whole contents can be
 * compared. The failure tests fill a list first, since a failed load has to leave it as it was.
 */
#include "classlib/component/strings.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace component_strings_test {

using namespace classlib;

namespace {

std::vector<std::string> items(const TStringList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Strings(i));
    return out;
}

} // namespace

TEST(SortedStringList, KeepsCaseInsensitiveOrderAndObeysDuplicates) {
    TStringList list;
    list.Add("pear");
    list.Add("Apple");
    list.SetSorted(true);
    EXPECT_EQ(items(list), (std::vector<std::string>{"Apple", "pear"}));
    EXPECT_EQ(list.Add("banana"), 1);
    EXPECT_EQ(list.Add("APPLE"), 0); // dupIgnore: the first one stays
    EXPECT_EQ(items(list), (std::vector<std::string>{"Apple", "banana", "pear"}));
    EXPECT_EQ(list.IndexOf("PEAR"), 2);
    EXPECT_EQ(list.IndexOf("plum"), -1);
    int at = -1;
    // Even when nothing is found, at receives the place where the string would go: after banana,
    // at 2.
    EXPECT_FALSE(list.Find("cherry", at));
    EXPECT_EQ(at, 2);

    list.SetDuplicates(TDuplicates::dupAccept);
    list.Add("apple");
    EXPECT_EQ(list.Count(), 4);
    // A new mode applies to later additions; the duplicate already accepted stays.
    list.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(list.Add("Banana"), EComponentError);
    EXPECT_EQ(list.Count(), 4);

    // Positions are the list's own while sorted.
    EXPECT_THROW(list.Insert(0, "zzz"), EComponentError);
    EXPECT_THROW(list.Put(0, "zzz"), EComponentError);
}

TEST(StringListFiles, RoundTripThroughFileAndStream) {
    QTemporaryDir dir;
    const QString path = dir.filePath("links.txt");
    TStringList list;
    list.SetSorted(true);
    for (const char* s : {"http://b.example/", "http://a.example/", "HTTP://A.EXAMPLE/"})
        list.Add(s);
    list.SaveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The upper-case address equals an entry already there and is dropped. The last line ends with
    // CR LF as well.
    EXPECT_EQ(f.readAll(), QByteArray("http://a.example/\r\nhttp://b.example/\r\n"));
    // Only the file itself is left: the temporary one was renamed over it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    TStringList back;
    back.SetSorted(true);
    // Must be gone after loading, which replaces the contents.
    back.Add("old");
    back.LoadFromFile(path);
    EXPECT_EQ(items(back), items(list));

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    back.SaveToStream(buffer);
    // Saving leaves the position at the end, so a load without rewinding would find nothing.
    buffer.seek(0);
    TStringList fromStream;
    fromStream.LoadFromStream(buffer);
    EXPECT_EQ(items(fromStream), items(list));

    // A sorted list collapses duplicate lines of what it loads and sorts them.
    QBuffer lines;
    // Mixes all three line endings and leaves the last line open. A comes before a, so A is the
    // one kept.
    lines.setData("b\nA\r\na\rc");
    lines.open(QIODevice::ReadOnly);
    TStringList sorted;
    sorted.SetSorted(true);
    sorted.LoadFromStream(lines);
    EXPECT_EQ(items(sorted), (std::vector<std::string>{"A", "b", "c"}));
}

TEST(StringListFiles, FailuresRaiseAndKeepTheList) {
    QTemporaryDir dir;
    TStringList list;
    list.Add("kept");
    EXPECT_THROW(list.LoadFromFile(dir.filePath("missing.txt")), EFOpenError);
    // The file must be opened before the old entries are cleared.
    EXPECT_EQ(items(list), (std::vector<std::string>{"kept"}));
    EXPECT_THROW(list.SaveToFile(dir.filePath("no/such/dir/x.txt")), EFCreateError);

    // A directory in the file's place: nothing is written and no temporary file is left.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    EXPECT_THROW(list.SaveToFile(dir.filePath("taken")), EFCreateError);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // Never opened, so both reading and writing have to fail.
    QBuffer closed;
    EXPECT_THROW(list.LoadFromStream(closed), EStreamIOError);
    EXPECT_THROW(list.SaveToStream(closed), EStreamIOError);
    EXPECT_EQ(items(list), (std::vector<std::string>{"kept"}));
}

} // namespace component_strings_test
