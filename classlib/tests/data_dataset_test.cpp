/*
 * Tests the in-memory data set and its typed fields: value conversion, number patterns, field
 * events, index order, cursor movement and the edit, post, cancel and delete cycle. Tests built on
 * the Zones fixture share one set of field pointers, and such a pointer reads whichever record the
 * cursor is on, so moving the cursor changes what it returns. Fields are created first, then the
 * data set is opened, and only then are records appended. Later steps in a test start from the
 * cursor position and state that earlier ones left, so their order matters.
 */
#include "classlib/data/dataset.h"
#include "classlib/format/format_settings.h"

#include <gtest/gtest.h>

namespace data_dataset_test {

using namespace classlib;

namespace {

// A small zone table as the editors keep it.
struct Zones : ::testing::Test {
    // Declared before the field pointers because their initialisers call it, and members are
    // initialised in declaration order.
    TClientDataSet ds;
    TField* id = ds.CreateField("Zone_ID", TFieldType::ftInteger);
    TField* name = ds.CreateField("Zn_Name", TFieldType::ftString, 20);
    // The last argument makes the field required: a post without a code is refused, which
    // EditPostCancelDelete relies on.
    TField* code = ds.CreateField("Code", TFieldType::ftString, 3, true);
    TField* alarm = ds.CreateField("Alarm", TFieldType::ftBoolean);
    TField* speed = ds.CreateField("Zn_Speed", TFieldType::ftWord);

    // The values follow the order in which the fields were created. The ids may come unsorted, as
    // the index on Zone_ID orders the records; each record gets a code because that field is
    // required.
    void fill(std::initializer_list<int> ids) {
        ds.SetIndexFieldNames("Zone_ID");
        ds.CreateDataSet();
        for (int i : ids)
            ds.AppendRecord({i, QString("Zone %1").arg(i), "000", false, 200});
    }
    // Moves the real cursor through the records in index order and leaves it at the end, on the
    // last one. A caller that needs another position must set it again.
    std::vector<int> ids() {
        std::vector<int> out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out.push_back(id->AsInteger());
        return out;
    }
};

} // namespace

TEST_F(Zones, TypedFieldsWithDefaultsAndConversions) {
    auto* flt = ds.CreateField("F", TFieldType::ftFloat);
    auto* when = ds.CreateField("When", TFieldType::ftDateTime);
    auto* memo = ds.CreateField("Notes", TFieldType::ftMemo);
    auto* wide = ds.CreateField("W", TFieldType::ftWideString, 4);
    code->DefaultExpression = "000";
    ds.CreateDataSet();
    ds.Append();
    // A new record: nulls read as zero values, defaults applied.
    EXPECT_TRUE(id->IsNull());
    EXPECT_EQ(id->AsInteger(), 0);
    EXPECT_EQ(name->AsString(), "");
    EXPECT_FALSE(alarm->AsBoolean());
    EXPECT_EQ(code->AsString(), "000");
    EXPECT_FALSE(ds.Modified());

    name->SetAsString("A name longer than twenty bytes");
    EXPECT_EQ(name->AsString(), "A name longer than t");
    // A word field holds 0 to 65535, so the values just outside either end are refused, not cut to
    // fit as the long text above is.
    EXPECT_THROW(speed->SetAsInteger(65536), EDatabaseError);
    EXPECT_THROW(speed->SetAsInteger(-1), EDatabaseError);
    EXPECT_THROW(id->SetAsString("12a"), EDatabaseError);
    id->SetAsString(" 7 ");
    EXPECT_EQ(id->AsInteger(), 7);
    alarm->SetText("t");
    EXPECT_TRUE(alarm->AsBoolean());
    EXPECT_EQ(alarm->Text(), "True");
    EXPECT_THROW(alarm->SetAsString("maybe"), EDatabaseError);
    // The text before the semicolon stands for true, the one after it for false; the field then
    // reads the same words it shows.
    dynamic_cast<TBooleanField*>(alarm)->SetDisplayValues("Active;Inactive");
    alarm->SetAsString("Inactive");
    EXPECT_EQ(alarm->DisplayText(), "Inactive");
    speed->SetAsInteger(200);
    dynamic_cast<TIntegerField*>(speed)->DisplayFormat = "#ms";
    EXPECT_EQ(speed->DisplayText(), "200ms");
    EXPECT_EQ(speed->Text(), "200ms");
    flt->SetAsString("2.5");
    EXPECT_DOUBLE_EQ(flt->AsFloat(), 2.5);
    // The half is rounded up: 2.5 gives 3, where cutting off or rounding to the even number would
    // give 2.
    EXPECT_EQ(flt->AsInteger(), 3);
    // Stays in force to the end of the test. The date goes in with the year first and a 24-hour
    // clock and comes out in the English form, so the accepted and the written forms differ.
    const ScopedFormatSettings english(EnglishFormatSettings());
    when->SetAsString("2024-02-29 13:45:00");
    EXPECT_EQ(when->AsString(), "2/29/2024 1:45:00 PM");
    memo->SetAsString(std::string(1000, 'x'));
    EXPECT_EQ(memo->AsString().size(), 1000u);
    EXPECT_EQ(memo->DisplayText(), "(MEMO)");
    wide->SetAsWideString(u"\u0416abcdef");
    EXPECT_EQ(wide->AsWideString(), u"\u0416abc");
    name->SetAsVariant(QVariant(42));
    EXPECT_EQ(name->AsString(), "42");
    EXPECT_EQ(name->AsInteger(), 42);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(speed->AsInteger(), 200);
    EXPECT_THROW(speed->SetAsInteger(1), EDatabaseError); // browse state: not writable
}

// A # leaves out a digit that is not needed and a 0 forces one: zero gives "s" under "#s" but "0s"
// under "0s". Letters and quoted characters are copied as they stand, and the minus sign goes in
// front.
TEST(FormatFloat, Patterns) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    } cases[] = {{"#ms", 200, "200ms"}, {"#s", 0, "s"},       {"0s", 0, "0s"},
                 {"0.00", 2.5, "2.50"}, {"#.##", 2.5, "2.5"}, {"#,##0", 1234567, "1,234,567"},
                 {"#ms", -5, "-5ms"},   {"'#'0", 3, "#3"},    {"000", 7, "007"}};
    ScopedFormatSettings english(EnglishFormatSettings());
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format;
}

TEST_F(Zones, FieldEventsGetSetValidateChange) {
    ds.CreateDataSet();
    int changes = 0;
    code->OnChange = [&](TField*) { ++changes; };
    // The editors' rule: a code of exactly three characters, else "000".
    code->OnSetText = [](TField* f, const std::string& text) {
        // SetAsString stores the value without coming back to OnSetText, so the handler does not
        // call itself. "12" has two characters and becomes "000".
        f->SetAsString(text.size() == 3 ? text : "000");
    };
    // DisplayText() passes display as true and Text() passes false, so the brackets show up in the
    // first only.
    name->OnGetText = [](TField* f, std::string& text, bool display) {
        text = display ? "<" + f->AsString() + ">" : f->AsString();
    };
    // Runs when the field already reads as the new value, which is why AsInteger() gives 13 here.
    // Abort() throws EAbort, and the field must then return to the 12 it held.
    speed->OnValidate = [](TField* f) {
        if (f->AsInteger() == 13)
            Abort();
    };
    ds.Append();
    code->SetText("12");
    EXPECT_EQ(code->AsString(), "000");
    code->SetText("ABC");
    EXPECT_EQ(code->AsString(), "ABC");
    EXPECT_EQ(changes, 2);
    name->SetAsString("n");
    EXPECT_EQ(name->DisplayText(), "<n>");
    EXPECT_EQ(name->Text(), "n");
    speed->SetAsInteger(12);
    EXPECT_THROW(speed->SetAsInteger(13), EAbort);
    EXPECT_EQ(speed->AsInteger(), 12); // the refused value did not stay
}

TEST_F(Zones, IndexOrdersRecordsAndCursorWalks) {
    fill({5, 1, 3, 2, 4});
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 5}));
    ds.First();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    // MoveBy returns the distance really moved: from record 1 of 5 only 4 steps are left. Running
    // past the end sets Eof while the cursor stays on record 5, so MoveBy(-2) lands on 3.
    EXPECT_EQ(ds.MoveBy(10), 4);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.MoveBy(1), 0);
    EXPECT_EQ(ds.MoveBy(-2), -2);
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(id->AsInteger(), 3);
    // From record 3 two steps reach record 1; the third has nowhere to go and sets Bof.
    ds.Prior();
    ds.Prior();
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(id->AsInteger(), 1);
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 5);
    ds.SetRecNo(2);
    EXPECT_EQ(id->AsInteger(), 2);
    EXPECT_THROW(ds.SetRecNo(6), EDatabaseError);

    EXPECT_TRUE(ds.Locate("Zn_Name", "zone 4", loCaseInsensitive));
    EXPECT_EQ(id->AsInteger(), 4);
    EXPECT_FALSE(ds.Locate("Zn_Name", "zone 4"));
    // Key fields and values are paired by position. The partial key lets "Zone" match the start of
    // a name, and the 5 picks the record among those sharing it.
    EXPECT_TRUE(ds.Locate("Zn_Name;Zone_ID", QVariantList{"Zone", 5}, loPartialKey));
    EXPECT_EQ(ds.RecNo(), 5);
    ds.First();
    EXPECT_EQ(ds.Lookup("Zone_ID", 3, "Zn_Name").toString(), "Zone 3");
    EXPECT_EQ(ds.RecNo(), 1); // Lookup does not move
    EXPECT_FALSE(ds.Lookup("Zone_ID", 9, "Zn_Name").isValid());
    EXPECT_THROW(ds.FieldByName("Nope"), EDatabaseError);
    EXPECT_EQ(ds.FindField("zn_name"), name);

    TClientDataSet empty;
    empty.CreateField("X", TFieldType::ftInteger);
    empty.Open();
    empty.First();
    EXPECT_TRUE(empty.Bof() && empty.Eof() && empty.IsEmpty());
    EXPECT_EQ(empty.RecNo(), 0);
    EXPECT_THROW(empty.Delete(), EDatabaseError);
}

TEST(DataSetIndex, DatesAndAmountsOrderByValueAlsoBelowZero) {
    // These are kept as doubles: read as raw integers, negative values sorted backwards.
    for (TFieldType type : {TFieldType::ftDate, TFieldType::ftTimeStamp, TFieldType::ftCurrency}) {
        TClientDataSet ds;
        TField* key = ds.CreateField("K", type);
        ds.SetIndexFieldNames("K");
        ds.CreateDataSet();
        // Two negative values are needed to show the order among them: as raw signed integers the
        // bits of -2 come before those of -700.
        for (double v : {3.0, -700.0, 0.0, -2.0, 45000.0}) {
            ds.Append();
            key->SetAsFloat(v);
            ds.Post();
        }
        std::vector<double> got;
        for (ds.First(); !ds.Eof(); ds.Next())
            got.push_back(key->AsFloat());
        EXPECT_EQ(got, (std::vector<double>{-700, -2, 0, 3, 45000})) << int(type);
    }
}

TEST_F(Zones, EditPostCancelDelete) {
    fill({1, 2, 3});
    std::vector<std::string> log;
    // Hooked up after fill(), so its posts are not logged and the first entry comes from the
    // Cancel below.
    ds.BeforePost = [&](TDataSet*) { log.push_back("BeforePost"); };
    ds.AfterPost = [&](TDataSet*) { log.push_back("AfterPost"); };
    ds.AfterCancel = [&](TDataSet*) { log.push_back("AfterCancel"); };

    ds.SetRecNo(2);
    ds.Edit();
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    name->SetAsString("changed");
    ds.Cancel();
    EXPECT_EQ(name->AsString(), "Zone 2");

    // A changed key moves the record to its place; the cursor follows it.
    ds.Edit();
    // Record 2 becomes 9, so the order is 1, 3, 9 and its position goes from 2 to 3.
    id->SetAsInteger(9);
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ids(), (std::vector<int>{1, 3, 9}));

    // Moving away posts a pending change; an untouched new record vanishes.
    ds.First();
    ds.Edit();
    name->SetAsString("first");
    ds.Next();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    ds.Append();
    ds.First();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(name->AsString(), "first");

    // A required field left empty refuses the post and keeps the record in edit.
    ds.Append();
    id->SetAsInteger(4);
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    code->SetAsString("001");
    ds.Post();
    EXPECT_EQ(ids(), (std::vector<int>{1, 3, 4, 9}));

    // Replaces the logging handler. The last ids() left the cursor on record 9, so that one is
    // edited, and the aborted post leaves its change pending.
    ds.BeforePost = [](TDataSet*) { Abort(); };
    ds.Edit();
    name->SetAsString("x");
    EXPECT_THROW(ds.Post(), EAbort);
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    // Needed before moving on: a move posts a pending change, and this handler would abort that
    // post too.
    ds.Cancel();

    ds.SetRecNo(2);
    ds.Delete();
    EXPECT_EQ(ids(), (std::vector<int>{1, 4, 9}));
    ds.Last();
    ds.Delete();
    EXPECT_EQ(ds.RecNo(), 2); // the last record went: the cursor is on the new last
    ds.Insert();
    EXPECT_EQ(ds.RecNo(), -1);
    ds.Delete(); // deleting a record being inserted cancels it
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(log.front(), "AfterCancel");

    // Edit on an empty table inserts.
    ds.EmptyDataSet();
    ds.Edit();
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    ds.Cancel();
    ds.Close();
    EXPECT_THROW(ds.First(), EDatabaseError);
    EXPECT_EQ(id->AsString(), "");
}

TEST_F(Zones, AppendRecordThatFailsLeavesNothingBehind) {
    fill({1});
    // 70000 is above the 65535 a word field holds, while the other values fit. The half-made
    // record must be dropped and the data set must be back in browse state.
    EXPECT_THROW(ds.AppendRecord({2, "x", "000", false, 70000}), EDatabaseError);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 1);
}

} // namespace data_dataset_test
