// The field kinds the data-aware grid relies on: the further field types, look-up fields, the
// display name and the notification of a field going.
#include "classlib/data/dataset.h"
#include "classlib/format/format_settings.h"
#include "classlib/format/number_reading.h"
#include "platform/text_codec.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <optional>

namespace data_fields_test {

using namespace classlib;

TEST(DataFields, FurtherTypesStoreAndReadTheirValues) {
    TClientDataSet ds;
    TField* fixed = ds.CreateField("Code", TFieldType::ftFixedChar, 4);
    TField* guid = ds.CreateField("Key", TFieldType::ftGuid);
    TField* bytes = ds.CreateField("Raw", TFieldType::ftBytes, 3);
    TField* varBytes = ds.CreateField("Var", TFieldType::ftVarBytes, 3);
    TField* memo = ds.CreateField("Text", TFieldType::ftFmtMemo);
    ds.Open();
    ds.Append();
    fixed->SetAsString("ABCDEF");
    guid->SetAsString("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    bytes->SetAsVariant(QByteArray("\x01\x00\x02\x03", 4));
    varBytes->SetAsString(std::string("\xFF\x00\x01\x02", 4));
    memo->SetAsString("several\nlines");
    ds.Post();
    EXPECT_EQ(fixed->AsString(), "ABCD");
    EXPECT_EQ(guid->Size(), 38);
    EXPECT_EQ(guid->AsString().size(), 38u);
    EXPECT_EQ(bytes->AsVariant().toByteArray(), QByteArray("\x01\x00\x02", 3));
    EXPECT_EQ(varBytes->AsString().size(), 4u); // the varying kind keeps what it is given
    EXPECT_FALSE(bytes->IsBlob());
    EXPECT_TRUE(memo->IsBlob());
    EXPECT_EQ(memo->DisplayText(), "(MEMO)");
    EXPECT_EQ(std::string(fieldTypeName(TFieldType::ftGuid)), "Guid");
    // Sorting by the new kinds works like their storage relatives.
    ds.AppendRecord({"AAAA"});
    ds.SetIndexFieldNames("Code");
    ds.First();
    EXPECT_EQ(fixed->AsString(), "AAAA");
}

TEST(DataFields, AutoIncrementNumbersNewRecordsAfterTheLargest) {
    TClientDataSet ds;
    TField* id = ds.CreateField("ID", TFieldType::ftAutoInc);
    TField* name = ds.CreateField("Name", TFieldType::ftString, 10);
    ds.Open();
    ds.AppendRecord({QVariant(), "a"});
    ds.AppendRecord({10, "b"});
    ds.AppendRecord({QVariant(), "c"});
    std::vector<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next())
        ids.push_back(id->AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 10, 11}));
    EXPECT_EQ(name->Size(), 10);
    EXPECT_NE(id->Alignment() & Qt::AlignRight, 0);
}

TEST(DataFields, LookupFieldShowsTheListsTextAndCannotBeWritten) {
    TClientDataSet colours;
    colours.CreateField("Code", TFieldType::ftInteger);
    colours.CreateField("Text", TFieldType::ftString, 10);
    colours.Open();
    colours.AppendRecord({1, "red"});
    colours.AppendRecord({2, "green"});

    TClientDataSet items;
    TField* colour = items.CreateField("Colour", TFieldType::ftInteger);
    auto shown = std::make_unique<TStringField>("ColourName", 10);
    shown->FieldKind = TFieldKind::fkLookup;
    shown->LookupDataSet = &colours;
    shown->KeyFields = "Colour";
    shown->LookupKeyFields = "Code";
    shown->LookupResultField = "Text";
    TField* name = items.AddField(std::move(shown));
    items.Open();
    items.AppendRecord({2});
    items.AppendRecord({7});
    items.First();
    EXPECT_EQ(name->AsString(), "green");
    EXPECT_EQ(name->DisplayText(), "green");
    items.Next();
    EXPECT_TRUE(name->IsNull());
    EXPECT_EQ(name->AsString(), "");
    items.Edit();
    EXPECT_TRUE(colour->CanModify());
    EXPECT_FALSE(name->CanModify());
    items.Cancel();
    colours.Close();
    items.First();
    EXPECT_TRUE(name->IsNull());
}

TEST(DataFields, IntegerKeysAreFoundInOrderedAndUnorderedRecords) {
    TClientDataSet ds;
    TField* id = ds.CreateField("ID", TFieldType::ftInteger);
    ds.CreateField("Name", TFieldType::ftString, 10);
    ds.Open();
    for (int i : {30, 10, 20, 10})
        ds.AppendRecord({i, QString("n%1").arg(i) + (i == 10 && ds.RecordCount() > 1 ? "b" : "")});
    ds.AppendRecord({QVariant(), "null"});
    for (const char* order : {"", "ID"}) {
        ds.SetIndexFieldNames(order);
        EXPECT_EQ(ds.Lookup("ID", 20, "Name").toString(), "n20") << order;
        EXPECT_EQ(ds.Lookup("ID", 10, "Name").toString(), "n10") << order; // the first of two
        EXPECT_TRUE(ds.Lookup("ID", 15, "Name").isNull()) << order;
        EXPECT_TRUE(ds.Lookup("ID", 20.5, "Name").isNull()) << order;
        EXPECT_EQ(ds.Lookup("ID", "30", "Name").toString(), "n30") << order;
        EXPECT_EQ(ds.Lookup("ID", QVariant(), "Name").toString(), "null") << order;
        EXPECT_TRUE(ds.Locate("ID", 30));
        EXPECT_EQ(id->AsInteger(), 30);
    }
}

TEST(DataFields, DisplayNameAndFreeNotification) {
    std::vector<std::string> told;
    int keyA = 0, keyB = 0, keyC = 0;
    {
        TClientDataSet ds;
        TField* f = ds.CreateField("Zn_Name", TFieldType::ftString, 10);
        EXPECT_EQ(f->DisplayName(), "Zn_Name");
        f->SetDisplayLabel("Zone name");
        EXPECT_EQ(f->DisplayName(), "Zone name");
        f->FreeNotification(&keyA, [&](TField* gone) { told.push_back("a " + gone->FieldName()); });
        f->FreeNotification(&keyB, [&](TField*) { told.push_back("b"); });
        f->FreeNotification(&keyB, [&](TField*) { told.push_back("b2"); });
        f->FreeNotification(&keyC, [&](TField*) { told.push_back("c"); });
        f->RemoveFreeNotification(&keyC);
    }
    EXPECT_EQ(told, (std::vector<std::string>{"a Zn_Name", "b2"}));
}

// A fixed-length string keeps as many bytes as its size, never half a letter of the code page:
// a double-byte letter that would not fit goes whole; a byte the code page reads as no letter
// (a Western name's "ë" before a space on a Chinese desktop) is one of its own.
TEST(DataFields, StringsAreCutBetweenLettersOfTheCodePage) {
    const std::string nine =
        "\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0"; // 中
    const std::string western = "Zo\xEB \xD1\x61nd\xFA S\xFC\x64 \xFF\xFF";         // 16 bytes
    struct Case {
        int codePage;
        std::string value, kept;
    } cases[] = {
        {936, nine, nine.substr(0, 16)},
        {936, western + "\xD6\xD0", western},
        {949, "Abcdefghijklmnop\xC7\xD1", "Abcdefghijklmnop"},
        {932, "Abcdefghijklmno\x93\xFA", "Abcdefghijklmno\x93\xFA"},
        {1252, "Abcdefghijklmnop\xC7\xD1", "Abcdefghijklmnop\xC7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        platform::setActiveCodePage(c.codePage);
        TClientDataSet ds;
        TField* name = ds.CreateField("User_Name", TFieldType::ftString, 17);
        TField* fixed = ds.CreateField("Code", TFieldType::ftFixedChar, 17);
        ds.Open();
        ds.Append();
        name->SetAsString(c.value);
        fixed->SetText(c.value);
        ds.Post();
        EXPECT_EQ(name->AsString(), c.kept);
        EXPECT_EQ(fixed->AsString(), c.kept);
    }
    platform::setActiveCodePage(platform::CP_WINDOWS_1252);
}

// A number typed into each kind of number field is kept as typed or refused by what was typed:
// the largest numbers each holds (a 64-bit integer all its digits, a floating one fifteen, a
// decimal its precision) are taken, the next ones refused as too large or out of range. What
// the field gives back for editing is read by the number rule as the same number.
TEST(DataFields, EveryNumberFieldKeepsWhatWasTypedOrRefusesItByWhatWasTyped) {
    ScopedFormatSettings german{FormatSettingsFromLocale(QLocale("de_DE"))};
    TClientDataSet ds;
    TField* whole = ds.CreateField("Whole", TFieldType::ftInteger);
    TField* large = ds.CreateField("Large", TFieldType::ftLargeint);
    TField* real = ds.CreateField("Real", TFieldType::ftFloat);
    TField* bcd = ds.CreateField("Bcd", TFieldType::ftBCD, 2);
    TField* fmt = ds.CreateField("Fmt", TFieldType::ftFMTBcd, 2);
    static_cast<TFMTBCDField*>(fmt)->Precision = 20;
    ds.Open();
    ds.Append();
    struct Case {
        TField* field;
        const char16_t* typed;
        const char* kept; // the field's editing text; none: refused
        TNumberFault fault = TNumberFault::None;
    };
    const Case cases[] = {
        {whole, u"2.147.483.647", "2147483647"},
        {whole, u"2.147.483.648", nullptr, TNumberFault::OutOfRange},
        {large, u"9.223.372.036.854.775.807", "9223372036854775807"},
        {large, u"9223372036854775808", nullptr, TNumberFault::OutOfRange},
        {large, u"123456789012345678901234567890", nullptr, TNumberFault::OutOfRange},
        {real, u"999.999.999.999.999", "999999999999999"},
        {real, u"1000000000000000", nullptr, TNumberFault::TooLarge},
        {real, u"1234567890123456,5", nullptr, TNumberFault::TooLarge},
        {real, u"0,00001", "0,00001"},
        {real, u"-0,000000000000000001", "-0,000000000000000001"},
        {bcd, u"99.999.999.999.999,99", "99999999999999,99"},
        {bcd, u"999.999.999.999.999", nullptr, TNumberFault::TooLarge},
        {bcd, u"1234,5", "1234,5"},
        {fmt, u"123.456.789.012.345.678,5", "123456789012345678,5"},
        {fmt, u"1.234.567.890.123.456.789", nullptr, TNumberFault::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field->FieldName() + " " + QString::fromStdU16String(c.typed).toStdString());
        c.field->Clear();
        try {
            c.field->SetTypedText(c.typed);
            if (!c.kept) {
                ADD_FAILURE() << "taken: " << c.field->Text();
                continue;
            }
            EXPECT_EQ(c.field->Text(), c.kept);
            // Its editing text, left as it is, is taken again as the same number.
            const std::string before = c.field->AsString();
            c.field->SetTypedText(platform::ansiToWide(c.field->Text()));
            EXPECT_EQ(c.field->AsString(), before);
        } catch (const ENumberRefused& e) {
            EXPECT_FALSE(c.kept) << e.what();
            EXPECT_EQ(e.refusal().fault, c.fault) << e.what();
            EXPECT_EQ(e.refusal().text, std::u16string(c.typed)) << e.what();
            EXPECT_TRUE(c.field->IsNull());
        }
    }
}

} // namespace data_fields_test
