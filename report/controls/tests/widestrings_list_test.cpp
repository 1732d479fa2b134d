/*
 * Drives TWideStringList through its public calls: streams and files, text and comma text, sorted
 * lists, editing with notifications, name=value entries and the tagged binary form of WriteData.
 * The helpers at the top turn a list into a plain vector, pass bytes through an in-memory buffer
 * and capture error texts, so that the tests compare whole results and exact messages. Many tests
 * take one list through several steps and count calls or indexes along the way, so a later
 * expectation often rests on the state left by an earlier step.
 */
#include "report/controls/widestrings/wide_strings.h"

#include "platform/testing/test_support.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <system_error>

namespace widestrings_list_test {

namespace {
// Reads through Count() and Get() only, so objects attached to the entries take no part in a
// comparison.
std::vector<WideString> lines(const TWideStrings& list) {
    std::vector<WideString> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Get(i));
    return out;
}

// Takes int so that a braced 0xFF compiles: where char is signed, a braced list of char would
// reject it as a narrowing conversion.
QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

void load(TWideStrings& list, const QByteArray& data) {
    QBuffer buffer;
    // The data has to be set before open, because QBuffer ignores setData on an open buffer.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    list.LoadFromStream(buffer);
}

// Gives back an empty array when the list declines to write, which the confirmation test relies
// on.
QByteArray save(TWideStrings& list) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    list.SaveToStream(buffer);
    return buffer.data();
}

// Catches EStringListError alone, so an exception of another type leaves this helper and fails the
// test. The fixed text for the case without an error makes a missing exception show up as an
// ordinary mismatch.
std::string message(const std::function<void()>& f) {
    try {
        f();
    } catch (const EStringListError& e) {
        return e.what();
    }
    return "(no error)";
}
} // namespace

TEST(WideStringsStream, BigEndianMarkLoadsAndSavesAsLittleEndian) {
    TWideStringList list;
    load(list, bytes({0xFE, 0xFF, 0x00, 0x41, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0x42}));
    EXPECT_EQ(lines(list), (std::vector<WideString>{u"A", u"B"}));
    EXPECT_TRUE(list.SaveUnicode);
    // Loading a marked stream set SaveUnicode, so the output starts with FF FE and has each unit
    // low byte first. The input had no break after B, yet the output ends in one, since a CR LF is
    // written after each line.
    EXPECT_EQ(save(list),
              bytes({0xFF, 0xFE, 0x41, 0, 0x0D, 0, 0x0A, 0, 0x42, 0, 0x0D, 0, 0x0A, 0}));
    EXPECT_TRUE(list.Saved);
}

TEST(WideStringsStream, LittleEndianRoundTripKeepsEveryCharacter) {
    TWideStringList list;
    list.Add(u"\u041F\u0440\u0438\u0432\u0435\u0442");
    list.Add(u"\xD83D\xDE00 \u00E9");
    // Without this the list would be saved as ANSI, where characters outside the code page turn
    // into '?' and the comparison below would fail.
    list.SaveUnicode = true;
    QByteArray data = save(list);
    TWideStringList back;
    load(back, data);
    EXPECT_TRUE(back.Equals(list));
    EXPECT_TRUE(back.SaveUnicode);
}

TEST(WideStringsStream, UnmarkedBytesAreAnsiAndStayAnsi) {
    TWideStringList list;
    // The expected texts hold for a code page such as Windows-1252, with é at 0xE9 and the euro
    // sign at 0x80. In Latin-1 the byte 0x80 would be a control character.
    load(list, QByteArray("caf\xE9\r\n\x80 x"));
    EXPECT_EQ(lines(list), (std::vector<WideString>{u"caf\u00E9", u"\u20AC x"}));
    EXPECT_FALSE(list.SaveUnicode);
    EXPECT_EQ(save(list), QByteArray("caf\xE9\r\n\x80 x\r\n"));

    TWideStringList filled; // filled in code: saved as ANSI, unrepresentable characters become '?'
    filled.Add(u"a\u4E00");
    EXPECT_EQ(save(filled), QByteArray("a?\r\n"));
}

TEST(WideStringsStream, ShortAndOddInputNeverCrashes) {
    TWideStringList list;
    load(list, QByteArray());
    EXPECT_EQ(list.Count(), 0);
    // A byte order mark takes two bytes, so a single 0xFF is read as ANSI text.
    load(list, bytes({0xFF}));
    EXPECT_EQ(lines(list), (std::vector<WideString>{u"\u00FF"}));
    // A mark with nothing after it is an empty text and gives no lines, not one empty line. The
    // count of 0 also shows that loading replaces the entry left by the step before.
    load(list, bytes({0xFF, 0xFE}));
    EXPECT_EQ(list.Count(), 0);
    load(list, bytes({0xFF, 0xFE, 0x41, 0x00, 0x42})); // odd last byte dropped
    EXPECT_EQ(lines(list), (std::vector<WideString>{u"A"}));
    load(list, bytes({0xFF, 0xFE, 0x00, 0xD8, 0x41, 0x00})); // unpaired surrogate kept as is
    // The literal is in two pieces because a \x escape takes in all hex digits that follow it:
    // joined up, the A would become part of the number.
    EXPECT_EQ(lines(list), (std::vector<WideString>{u"\xD800"
                                                    u"A"}));
}

TEST(WideStringsStream, DeclinedConversionWritesNothingAndKeepsTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
    }
    TWideStringList list;
    list.Add(u"\u4E00");
    int asked = 0;
    list.OnConfirmConversion = [&](TWideStrings* sender, bool& allowed) {
        EXPECT_EQ(sender, &list);
        ++asked;
        allowed = false;
    };
    // U+4E00 does not fit the ANSI form, so the handler is asked and refuses. Nothing reaches the
    // stream, not even a line break.
    EXPECT_EQ(save(list), QByteArray());
    EXPECT_FALSE(list.Saved);
    // The question must be settled before the file is opened for writing, since opening would
    // already truncate it and lose "old". Each of the two saves asks once, hence the count of 2.
    list.SaveToFile(path);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(list.Saved);
    EXPECT_EQ(testing_support::readFileBytes(path),
              (std::vector<unsigned char>{'o', 'l', 'd', '\r', '\n'}));

    list.Clear();
    list.Add(u"\u00FF only Latin-1"); // nothing above 255: no question
    // The handler is still attached and would refuse again, so a completed save with the count
    // still at 2 shows that it was not called.
    list.SaveToFile(path);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(list.Saved);
    TWideStringList back;
    back.LoadFromFile(path);
    EXPECT_TRUE(back.Equals(list));
}

TEST(WideStringsStream, MissingFileRaisesTheSystemError) {
    QTemporaryDir dir;
    TWideStringList list;
    list.Add(u"kept");
    try {
        list.LoadFromFile(dir.filePath("absent.txt"));
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("absent.txt"), std::string::npos);
    }
    // The failed open must come before the list is cleared, or the entry would be gone by now.
    EXPECT_EQ(lines(list), (std::vector<WideString>{u"kept"}));
    EXPECT_THROW(list.SaveToFile(dir.filePath("no/such/folder/x.txt")), EFCreateError);
}

// CR LF counts as one break, while CR, LF, VT, FF, U+2028 and U+2029 each count as one by
// themselves. LF CR is therefore two breaks and leaves an empty line between, and CR CR LF does
// the same. A break at the end closes the last line without opening another, so "\r\n" gives one
// empty line and "" gives none.
TEST(WideStringsText, LineBreaks) {
    struct Case {
        std::u16string text;
        std::vector<WideString> lines;
    } cases[] = {
        {u"", {}},
        {u"a", {u"a"}},
        {u"a\r\nb", {u"a", u"b"}},
        {u"a\r\n", {u"a"}},
        {u"a\rb\nc", {u"a", u"b", u"c"}},
        {u"a\n\rb", {u"a", u"", u"b"}},
        {u"a\r\r\nb", {u"a", u"", u"b"}},
        {u"\r\n", {u""}},
        {u"a\vb\fc", {u"a", u"b", u"c"}},
        {u"a\u2028b\u2029c", {u"a", u"b", u"c"}},
        {u"a\tb", {u"a\tb"}},
    };
    for (const auto& c : cases) {
        TWideStringList list;
        list.SetTextStr(c.text);
        EXPECT_EQ(lines(list), c.lines);
    }
    TWideStringList list;
    list.SetTextStr(u"x\ny");
    EXPECT_EQ(list.GetTextStr(), u"x\r\ny\r\n");
    // The caller owns the block that GetText returns and frees it with StrDisposeW. Its size is 7:
    // six units of text, with two CR LF pairs, and the terminator. An empty list gives a null
    // pointer instead of an empty block.
    char16_t* text = list.GetText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string_view(text), u"x\r\ny\r\n");
    EXPECT_EQ(StrBufSizeW(text), 7u);
    TWideStringList copy;
    copy.SetText(text);
    EXPECT_TRUE(copy.Equals(list));
    StrDisposeW(text);
    list.Clear();
    EXPECT_EQ(list.GetText(), nullptr);
}

TEST(WideStringsText, CommaText) {
    TWideStringList list;
    list.Add(u"a b");
    list.Add(u"x");
    EXPECT_EQ(list.GetCommaText(), u"\"a b\",x");
    list.Clear();
    // A single empty entry has to be written as a quoted pair, because an empty comma text reads
    // back as a list without entries. Among other entries, an empty one is just nothing between
    // two commas, as the next expectation shows.
    list.Add(u"");
    EXPECT_EQ(list.GetCommaText(), u"\"\"");
    list.Add(u"q\"uote");
    list.Add(u"");
    list.Add(u"c,d");
    EXPECT_EQ(list.GetCommaText(), u",\"q\"\"uote\",,\"c,d\"");

    TWideStringList back;
    back.SetCommaText(list.GetCommaText());
    EXPECT_TRUE(back.Equals(list));

    back.SetCommaText(u"a, \"b,c\"");
    EXPECT_EQ(lines(back), (std::vector<WideString>{u"a", u"b,c"}));
    // Blanks around an entry are dropped, two commas in a row give an empty entry, and a quote
    // left open runs to the end of the text.
    back.SetCommaText(u"  one ,two,,\"open");
    EXPECT_EQ(lines(back), (std::vector<WideString>{u"one", u"two", u"", u"open"}));
    back.SetCommaText(u"");
    EXPECT_EQ(back.Count(), 0);
}

TEST(WideStringsSorted, DuplicatesModesAndFind) {
    TWideStringList list;
    list.SetLanguage(kLocaleEnglishUS);
    list.SetSorted(true);
    EXPECT_EQ(list.Add(u"pear"), 0);
    // Goes in front of pear, which moves to index 1. Comparison ignores case, so APPLE below
    // counts as a duplicate of Apple.
    EXPECT_EQ(list.Add(u"Apple"), 0);
    EXPECT_EQ(list.Add(u"APPLE"), 0); // dupIgnore: the index of the one already there
    EXPECT_EQ(lines(list), (std::vector<WideString>{u"Apple", u"pear"}));

    list.Duplicates = dupError;
    EXPECT_EQ(message([&] { list.Add(u"apple"); }), "String list does not allow duplicates");
    EXPECT_EQ(list.Count(), 2);

    list.Duplicates = dupAccept;
    // The three spellings compare as equal and fill indexes 0 to 2, with pear at 3. The indexes
    // expected below rest on this.
    list.Add(u"apple");
    list.Add(u"aPPle");
    EXPECT_EQ(list.Count(), 4);
    int index = -1;
    EXPECT_TRUE(list.Find(u"APPLE", index));
    EXPECT_EQ(index, 0); // the first of the equal strings
    EXPECT_FALSE(list.Find(u"banana", index));
    EXPECT_EQ(index, 3); // where it would go
    EXPECT_EQ(list.IndexOf(u"PEAR"), 3);
    EXPECT_EQ(list.IndexOf(u"plum"), -1);

    // Insert, Put and Move let the caller choose what stands at an index, which could break the
    // sort order, so a sorted list refuses all three and stays as it was.
    EXPECT_EQ(message([&] { list.Insert(0, u"x"); }), "Operation not allowed on sorted list");
    EXPECT_EQ(message([&] { list.Put(0, u"x"); }), "Operation not allowed on sorted list");
    EXPECT_EQ(message([&] { list.Move(0, 3); }), "Operation not allowed on sorted list");
    EXPECT_EQ(list.Count(), 4);
}

TEST(WideStringsSorted, SortingFollowsTheLanguage) {
    TWideStringList list;
    list.SetLanguage(0x0407); // German: a-umlaut sorts with a
    for (const char16_t* s : {u"z", u"\u00E4b", u"B", u"a", u"ac", u"10", u"2"})
        list.Add(s);
    list.SetSorted(true);
    // The digits compare as text, so "10" comes before "2", and case is ignored, so B follows ac.
    EXPECT_EQ(lines(list),
              (std::vector<WideString>{u"10", u"2", u"a", u"\u00E4b", u"ac", u"B", u"z"}));
    list.SetLanguage(0x041D); // Swedish: a-umlaut after z; the sorted list follows
    EXPECT_EQ(lines(list),
              (std::vector<WideString>{u"10", u"2", u"a", u"ac", u"B", u"z", u"\u00E4b"}));
    // Lookup has to follow the same language as the sort. By German rules this string would be
    // sought among the words with a, far from its place at the end.
    EXPECT_EQ(list.IndexOf(u"\u00C4B"), 6);
    EXPECT_EQ(list.IndexOf(u"b"), 4);
}

TEST(WideStringsSorted, LargeSortIsOrderedAndKeepsObjects) {
    TWideStringList list;
    list.SetLanguage(kLocaleEnglishUS);
    std::vector<int> tags(2000);
    for (int i = 0; i < 2000; ++i) {
        // 7919 has no factor in common with 2000, so v takes each value from 0 to 1999 once, in
        // scrambled order. The suffix is unique for each v: 1999 gives x, 6 and H, so "itemx6H".
        // The tag at v thus belongs to exactly one string.
        int v = (i * 7919) % 2000;
        list.AddObject(WideString(u"item") + char16_t(u'a' + v % 26) +
                           char16_t(u'0' + v / 26 % 10) + char16_t(u'A' + v / 260),
                       &tags[size_t(v)]);
    }
    list.Add(u"same");
    list.Add(u"same"); // equal strings: a pivot equal to its neighbours
    list.Sort();
    for (int i = 1; i < list.Count(); ++i)
        ASSERT_LE(WideLowerCase(list[i - 1]), WideLowerCase(list[i]));
    // Finding the string and finding its object must lead to the same index, which shows that the
    // sort moved the two together.
    EXPECT_EQ(list.IndexOfObject(&tags[0]), list.IndexOf(u"itemA0A")); // tag 0: "itema0A"
}

TEST(WideStringsList, IndexErrorsAndCapacity) {
    TWideStringList list;
    list.Add(u"a");
    EXPECT_EQ(message([&] { list.Get(1); }), "List index out of bounds (1)");
    EXPECT_EQ(message([&] { list.Get(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(message([&] { list.Delete(5); }), "List index out of bounds (5)");
    // With one entry, Insert accepts index 1, which appends, as the call further down does, but
    // not 2.
    EXPECT_EQ(message([&] { list.Insert(2, u"x"); }), "List index out of bounds (2)");
    EXPECT_EQ(message([&] { list.Exchange(0, 1); }), "List index out of bounds (1)");
    EXPECT_EQ(message([&] { list.PutObject(1, nullptr); }), "List index out of bounds (1)");
    EXPECT_EQ(message([&] { list.Move(0, 1); }), "List index out of bounds (1)");
    EXPECT_EQ(lines(list), (std::vector<WideString>{u"a"})); // nothing lost by the failed move
    // The capacity may not drop below the number of entries, which is 1 here.
    EXPECT_EQ(message([&] { list.SetCapacity(0); }), "List capacity out of bounds (0)");
    list.Insert(1, u"b");

    TWideStringList grow;
    std::vector<int> capacities;
    for (int i = 0; i < 96; ++i) {
        grow.Add(u"x");
        if (capacities.empty() || capacities.back() != grow.GetCapacity())
            capacities.push_back(grow.GetCapacity());
    }
    // Growth goes by 4 up to 12, by 16 up to 76, and then by a quarter of the current capacity: 76
    // + 19 = 95 and 95 + 23 = 118. The last step needs the 96th Add, so the length of the loop
    // matters.
    EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    grow.Clear();
    EXPECT_EQ(grow.GetCapacity(), 0);
}

TEST(WideStringsList, EditingKeepsObjectsAndNotifies) {
    TWideStringList list;
    int changing = 0, changed = 0;
    list.OnChanging = [&](TWideStrings*) { ++changing; };
    list.OnChange = [&](TWideStrings*) { ++changed; };
    int o1 = 0, o2 = 0, o3 = 0;
    list.AddObject(u"one", &o1); // insert and object: two changes
    list.AddObject(u"two", &o2);
    list.AddObject(u"three", &o3);
    EXPECT_EQ(changed, 6);
    EXPECT_EQ(changing, 6);
    list.Move(0, 2);
    EXPECT_EQ(lines(list), (std::vector<WideString>{u"two", u"three", u"one"}));
    EXPECT_EQ(list.GetObject(2), &o1);
    EXPECT_EQ(changed, 7); // one change for the whole move
    // The list now reads three, two, one. Put changes the text and leaves the object in place,
    // while Delete(1) takes "two" away together with its object.
    list.Exchange(0, 1);
    EXPECT_EQ(list.GetObject(0), &o3);
    list.Put(0, u"THREE");
    EXPECT_EQ(list.GetObject(0), &o3);
    list.Delete(1);
    EXPECT_EQ(list.IndexOfObject(&o2), -1);
    EXPECT_EQ(list.IndexOfObject(&o1), 1);

    changed = 0;
    // The calls nest: only the EndUpdate that matches the first BeginUpdate sends OnChange, once
    // for the Add and the Delete together.
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add(u"x");
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(changed, 0);
    list.EndUpdate();
    EXPECT_EQ(changed, 1);
}

TEST(WideStringsList, NamesAndValues) {
    TWideStringList list;
    list.SetLanguage(kLocaleEnglishUS);
    list.SetTextStr(u"Width=10\r\n=blank name\r\nnoequals\r\nColor=red=ish");
    EXPECT_EQ(list.GetName(0), u"Width");
    EXPECT_EQ(list.GetName(1), u"");
    // A line without '=' gives an empty name, just like "=blank name", so an empty result does not
    // tell the two apart.
    EXPECT_EQ(list.GetName(2), u"");
    EXPECT_EQ(list.IndexOfName(u"COLOR"), 3);
    // The first '=' separates name from value, so later ones belong to the value.
    EXPECT_EQ(list.GetValue(u"color"), u"red=ish");
    EXPECT_EQ(list.GetValue(u"missing"), u"");
    // The whole entry is rewritten with the caller's spelling of the name. An unknown name is
    // appended, as with Height, and an empty value removes the entry, as with COLOR.
    list.SetValue(u"width", u"20");
    EXPECT_EQ(list.Get(0), u"width=20");
    list.SetValue(u"Height", u"5");
    EXPECT_EQ(list.Get(4), u"Height=5");
    list.SetValue(u"COLOR", u"");
    EXPECT_EQ(list.IndexOfName(u"Color"), -1);
    EXPECT_EQ(list.Count(), 4);

    TWideStringList sorted;
    sorted.SetSorted(true);
    sorted.SetValue(u"b", u"1");
    sorted.SetValue(u"a", u"2");
    EXPECT_EQ(lines(sorted), (std::vector<WideString>{u"a=2", u"b=1"}));
    // Changing an existing entry in a sorted list is refused, and the refusal must come before any
    // new entry is added.
    EXPECT_THROW(sorted.SetValue(u"a", u"3"), EStringListError);
    EXPECT_EQ(lines(sorted), (std::vector<WideString>{u"a=2", u"b=1"})); // no stray entry
}

TEST(WideStringsList, AssignAndAnsiLists) {
    TWideStringList list;
    int o = 0;
    list.AddObject(u"\u00E9t\u00E9", &o);
    list.Add(u"\u4E00");
    // Assigning a list to itself must not clear it before copying.
    list.Assign(list);
    EXPECT_EQ(list.Count(), 2);
    // The number of entries to add has to be fixed at the start: a loop that read Count() afresh
    // each time would never end.
    list.AddStrings(list);
    EXPECT_EQ(list.Count(), 4);

    TAnsiStrings ansi;
    list.AssignTo(ansi);
    ASSERT_EQ(ansi.size(), 4u);
    EXPECT_EQ(ansi[0].string, "\xE9t\xE9");
    EXPECT_EQ(ansi[0].object, &o);
    EXPECT_EQ(ansi[1].string, "?");

    TWideStringList back;
    back.Add(u"old");
    back.Assign(ansi);
    EXPECT_EQ(back.Get(0), u"\u00E9t\u00E9");
    // Entry 2 is the copy of entry 0 that AddStrings made, and it carried the object along,
    // through the ANSI list as well.
    EXPECT_EQ(back.GetObject(2), &o);
    EXPECT_EQ(back.Count(), 4);

    TWideStringList copy;
    list.AssignTo(copy);
    EXPECT_TRUE(copy.Equals(list));
    copy.Put(1, u"\u4E01");
    EXPECT_FALSE(copy.Equals(list));
}

TEST(WideStringsList, StreamPropertyRoundTripAndDamage) {
    TWideStringList list;
    TWideStringList ancestor;
    // Without an ancestor, an empty list need not be written. With one, the difference between the
    // two decides, so equal lists are skipped.
    EXPECT_FALSE(list.ShouldWriteData(nullptr));
    list.Add(u"first \u4E00");
    list.Add(u"");
    EXPECT_TRUE(list.ShouldWriteData(nullptr));
    EXPECT_TRUE(list.ShouldWriteData(&ancestor));
    ancestor.Assign(list);
    EXPECT_FALSE(list.ShouldWriteData(&ancestor));
    EXPECT_TRUE(list.ShouldWriteData(nullptr, true));

    std::vector<uint8_t> data;
    list.WriteData(data);
    EXPECT_EQ(data.front(), 1);
    EXPECT_EQ(data.back(), 0);
    TWideStringList back;
    size_t pos = 0;
    back.ReadData(data, pos);
    EXPECT_EQ(pos, data.size());
    EXPECT_TRUE(back.Equals(list));

    // Tries prefixes from the empty one up to two bytes short of the whole. Each must throw and
    // leave the position where it was, and the list is compared only after all of them have
    // failed.
    for (size_t len = 0; len + 1 < data.size(); ++len) {
        size_t p = 0;
        EXPECT_THROW(back.ReadData(std::span(data).first(len), p), EWideStreamError) << len;
        EXPECT_EQ(p, 0u);
    }
    EXPECT_TRUE(back.Equals(list)); // a damaged value replaces nothing

    // 1 opens the list and 0 closes it. The entry after 6 has a one-byte length, while the one
    // after 0x14 has a four-byte length, low byte first, and holds UTF-8: C3 A9 is é.
    std::vector<uint8_t> ansi = {1, 6, 2, 'h', 'i', 0x14, 2, 0, 0, 0, 0xC3, 0xA9, 0};
    pos = 0;
    back.ReadData(ansi, pos);
    EXPECT_EQ(lines(back), (std::vector<WideString>{u"hi", u"\u00E9"}));
}

} // namespace widestrings_list_test
