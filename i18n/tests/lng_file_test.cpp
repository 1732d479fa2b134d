/*
 * Exercises the .lng reader, the writer and the file helpers against bytes whose content is known
 * in advance. Several cases start from fixture(), a file of two languages and three entries, then
 * parse it, cut it, extend it, or change one text and write it again. The cases on disk work in
 * folders of their own and check what the old file holds after a failed or needless write. One
 * case reads a stored file below KX_SOURCE_DIR, so that macro must name the source tree.
 */
#include "i18n/lng_file.h"
#include "platform/testing/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lng_file_test {

using namespace i18n;

namespace {

// Builds file bytes by hand, so that the tests do not lean on the writer.
struct Bytes {
    // Public, so that a chain can end in `.b` and hand over the finished bytes.
    std::string b;
    Bytes& i32(int32_t v) {
        // Lowest byte first: 2 becomes 02 00 00 00. The unsigned cast gives negative values their
        // two's complement bytes, so -1 becomes FF FF FF FF.
        for (int i = 0; i < 4; ++i)
            b.push_back(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    // Does not check the length, so that a case can build the 256-byte string the writer would
    // refuse.
    Bytes& str(const std::string& s) {
        i32(int32_t(s.size()));
        b += s;
        return *this;
    }
};

// Besides plain texts it holds an empty text and bytes above 0x7F (F8 and 80), which must come
// back unchanged because strings are not decoded at this level.
std::string fixture() {
    Bytes f;
    f.i32(2).str("English").str("Lietuvi\xF8");
    f.i32(3);
    f.str("MainForm").str("Kanterix").str("Kanterix");
    f.str("TButton(Button5.Caption)").str("Read").str("");
    f.str("TMenuItem(File1.Caption)").str("&File").str("&Byla \x80");
    return f.b;
}

} // namespace

TEST(LngFile, RoundTripIsByteExact) {
    const std::string bytes = fixture();
    LngFile f = parseLng(bytes, "Main.lng");
    ASSERT_EQ(f.languages, (std::vector<std::string>{"English", "Lietuvi\xF8"}));
    ASSERT_EQ(f.entries.size(), 3u);
    EXPECT_EQ(f.entries[1].key, "TButton(Button5.Caption)");
    EXPECT_EQ(f.entries[1].texts, (std::vector<std::string>{"Read", ""}));
    EXPECT_EQ(f.entries[2].texts[1], "&Byla \x80");
    // Together with the checks above, this shows that no byte is lost both when reading and when
    // writing.
    EXPECT_EQ(serializeLng(f), bytes);

    QTemporaryDir dir;
    const std::string path = (dir.path() + "/Main.lng").toStdString();
    writeLngFile(path, f);
    EXPECT_EQ(readFileBytes(path), bytes);
    EXPECT_EQ(readLngLanguageNames(path), f.languages);
}

// Eight zero bytes form the smallest valid file; both counts are zero and neither list follows.
TEST(LngFile, EmptyFileOfNoLanguagesAndNoEntries) {
    const std::string bytes = Bytes().i32(0).i32(0).b;
    LngFile f = parseLng(bytes, "x");
    EXPECT_TRUE(f.languages.empty());
    EXPECT_TRUE(f.entries.empty());
    EXPECT_EQ(serializeLng(f), bytes);
}

TEST(LngFile, DamagedFilesAreRefusedWithAMessage) {
    // The cuts hit different places: 3 bytes end inside the language count, 12 bytes end after
    // "Engl" (4 for the count, 4 for the length, 4 of the 7 letters), and size - 1 loses the last
    // byte of the last text.
    const std::string good = fixture();
    struct Case {
        const char* what;
        std::string bytes;
        const char* expect;
    } cases[] = {
        {"empty", "", "unexpected end of file"},
        {"truncated count", good.substr(0, 3), "unexpected end of file"},
        {"truncated string", good.substr(0, 12), "unexpected end of file"},
        {"truncated entry", good.substr(0, good.size() - 1), "unexpected end of file"},
        {"negative language count", Bytes().i32(-1).b, "negative count"},
        {"negative entry count", Bytes().i32(0).i32(-5).b, "negative count"},
        {"count beyond the file", Bytes().i32(0x7FFFFFFF).b, "larger than the file"},
        {"entries beyond the file", Bytes().i32(1).str("E").i32(1000).b, "larger than the file"},
        {"string over 255 bytes", Bytes().i32(1).str(std::string(256, 'x')).i32(0).b,
         "string length 256"},
        {"negative string length", Bytes().i32(1).i32(-2).b, "string length -2"},
    };
    for (const Case& c : cases) {
        try {
            // The name passed here is only a label for the messages; nothing is opened.
            parseLng(c.bytes, "Main.lng");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ELngError& e) {
            // A damage message must name the file, in quotes, as well as the cause.
            EXPECT_NE(std::string(e.what()).find("\"Main.lng\""), std::string::npos) << c.what;
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

// The limit is inclusive: 255 bytes go through for a key and for a text, and the one byte appended
// below makes the writer throw.
TEST(LngFile, ExactlyMaxLengthStringsPassLongerOnesAreNotWritten) {
    LngFile f{{"English"}, {{std::string(255, 'k'), {std::string(255, 't')}}}};
    EXPECT_EQ(parseLng(serializeLng(f), "x").entries[0].texts[0].size(), 255u);
    f.entries[0].texts[0] += 'x';
    EXPECT_THROW(serializeLng(f), ELngError);
    EXPECT_EQ(clipLngString(std::string(300, 'a')).size(), 255u);
}

TEST(LngFile, FailedWriteLeavesTheOldFile) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/Main.lng").toStdString();
    writeLngFile(path, LngFile{{"English"}, {{"A", {"a"}}}});
    const std::string before = readFileBytes(path);
    // The entry itself cannot be encoded (300 bytes against 255), so this failure does not depend
    // on the disk.
    LngFile bad{{"English"}, {{"A", {std::string(300, 'a')}}}};
    EXPECT_THROW(writeLngFile(path, bad), ELngError);
    EXPECT_EQ(readFileBytes(path), before);
    // Here the texts are fine and the folder is missing; this too must surface as ELngError.
    EXPECT_THROW(writeLngFile(dir.path().toStdString() + "/no/such/dir/x.lng", {}), ELngError);
    EXPECT_THROW(readFileBytes(dir.path().toStdString() + "/missing.lng"), ELngError);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Main.lng"});
}

TEST(LngFile, FullDiskLeavesTheOldFileAndSaysWhy) {
    testing_support::FullDisk disk;
    const std::string path = disk.file(QString::fromUtf8("Sprache Zürich.lng")).toStdString();
    writeLngFile(path, parseLng(fixture(), "x"));
    disk.fill();
    // The texts must differ from those on disk, since refreshLngFile leaves a file with equal
    // bytes alone and would never meet the full disk.
    LngFile changed = parseLng(fixture(), "x");
    changed.entries[1].texts[0] = "Lesen";
    // Both functions have the same signature, so one loop holds them to the same message and the
    // same untouched file.
    for (auto write : {writeLngFile, refreshLngFile}) {
        try {
            write(path, changed);
            ADD_FAILURE() << "a full disk took the file";
        } catch (const ELngError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot write file \"" + path + "\": No space left on device.");
        }
        EXPECT_EQ(readFileBytes(path), fixture());
    }
    // A partly written temporary file would show up here as a second entry.
    EXPECT_EQ(disk.entries(), QStringList{QString::fromUtf8("Sprache Zürich.lng")});
}

TEST(LngFile, ARefreshWithTheSameTextsLeavesTheFileAlone) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/Main_Default.lng").toStdString();
    const std::string witness = path + ".witness";
    const LngFile texts = parseLng(fixture(), "Main_Default.lng");
    refreshLngFile(path, texts); // a missing file is written
    ASSERT_EQ(readFileBytes(path), fixture());
    // A link to the file written: the same file while nothing replaces it.
    ASSERT_EQ(::link(path.c_str(), witness.c_str()), 0);
    // Replacing the file by a rename gives `path` another inode, while the witness link keeps the
    // old one in existence, so its number cannot be reused for the new file.
    auto same = [&] {
        struct stat now {}, then {};
        return ::stat(path.c_str(), &now) == 0 && ::stat(witness.c_str(), &then) == 0 &&
               now.st_ino == then.st_ino;
    };
    refreshLngFile(path, texts);
    EXPECT_TRUE(same());
    // Changed texts, and a file of the same size with other bytes, are written.
    LngFile changed = texts;
    // "Reed" is as long as "Read", so the file keeps its size and only a comparison of the bytes
    // can tell the two apart.
    changed.entries[1].texts[0] = "Reed";
    refreshLngFile(path, changed);
    EXPECT_FALSE(same());
    EXPECT_EQ(readLngFile(path).entries[1].texts[0], "Reed");
    refreshLngFile(path, texts);
    EXPECT_EQ(readFileBytes(path), fixture());
}

TEST(LngFile, BytesAfterTheLastEntryAreRefusedOrReportedNeverIgnored) {
    // A file whose entry count was lowered from 12 to 4: the other 8 entries follow the 4th.
    const std::string damaged =
        readFileBytes(std::string(KX_SOURCE_DIR) + "/i18n/tests/fixtures/lng-entry-count-12-to-4.lng");
    try {
        parseLng(damaged, "Main.lng");
        ADD_FAILURE() << "bytes after the last entry accepted";
    } catch (const ELngError& e) {
        EXPECT_NE(std::string(e.what()).find("\"Main.lng\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("500 bytes follow the last of its 4 entries"),
                  std::string::npos)
            << e.what();
    }

    // A reader that can use a part says what it left.
    std::string left = "stale";
    // With the third argument the same bytes no longer throw: the 4 counted entries are returned,
    // and the message gives 500 bytes left at byte 290, out of 790.
    const LngFile f = parseLng(damaged, "Main.lng", &left);
    EXPECT_EQ(f.languages.size(), 3u);
    ASSERT_EQ(f.entries.size(), 4u);
    EXPECT_EQ(f.entries[3].key, "TMainForm.Button3.Caption");
    EXPECT_NE(left.find("500 bytes follow the last of its 4 entries at byte 290"),
              std::string::npos)
        << left;
    // An intact file must overwrite the earlier message with an empty one, so a caller can reuse
    // the string.
    parseLng(fixture(), "Main.lng", &left);
    EXPECT_EQ(left, "");

    // One stray byte is enough, also in a file without entries.
    EXPECT_THROW(parseLng(fixture() + '\0', "x"), ELngError);
    // Nine bytes: two zero counts end at byte 8, and the "x" is left over.
    EXPECT_THROW(parseLng(Bytes().i32(0).i32(0).b + "x", "x"), ELngError);
}

// A text shipped to every desktop: its typographic marks in their ASCII forms, and a letter that
// has none named, never written as bytes another code page reads otherwise.
TEST(LngFile, AShippedTextIsAsciiAndNamesWhatHasNoAsciiForm) {
    // Shared by both calls; the first must leave it empty, as each of its marks has an ASCII form.
    QString unheld;
    EXPECT_EQ(portableLngText(QString::fromUtf8("\u201c%1\u201d is no number \u2013 "
                                                "\u201e%2\u201c, \u2018a\u2019\u2026\u00a0ok"),
                              unheld),
              "\"%1\" is no number - \"%2\", 'a'... ok");
    EXPECT_EQ(unheld, QString());
    // The space between the words stays, while the letters without an ASCII form vanish. U+0172
    // occurs twice but is named once, at its first place in the order.
    EXPECT_EQ(portableLngText(QString::fromUtf8("LIETUVI\u0172 \u00e4\u4e2d\u0172"), unheld),
              "LIETUVI ");
    EXPECT_EQ(unheld, QString::fromUtf8("\u0172\u00e4\u4e2d"));
}

} // namespace lng_file_test
