// Data sets and data sources as components: references to them stream, fix up after loading and
// clear when the data set goes; and the field kinds the reports print.
#include "classlib/component/class_registry.h"
#include "classlib/component/filer.h"
#include "classlib/data/datasource.h"
#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/picture.h"
#include "platform/testing/test_support.h"

#include <QLocale>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace classlib;

namespace {

// What a report keeps of its data: a data set, a master and a data source, by reference.
class TReportLike : public ComponentObject {
    Q_OBJECT
    Q_PROPERTY(classlib::TDataSet* DataSet READ DataSet WRITE SetDataSet)
    Q_PROPERTY(classlib::TDataSet* Master READ Master WRITE SetMaster)
    Q_PROPERTY(classlib::TDataSource* DataSource READ DataSource WRITE SetDataSource)
public:
    // The owner is handed to the base class; the three references below are separate from
    // ownership.
    explicit TReportLike(TComponent* owner = nullptr) : ComponentObject(owner) {}
    TDataSet* DataSet() const { return dataSet_; }
    // The setters go through SetReference rather than assign the pointer, since the tests expect
    // the member to become null when its target is destroyed. A plain assignment would leave it
    // dangling.
    void SetDataSet(TDataSet* v) { SetReference(dataSet_, v); }
    TDataSet* Master() const { return master_; }
    void SetMaster(TDataSet* v) { SetReference(master_, v); }
    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* v) { SetReference(source_, v); }

private:
    // Borrowed pointers: this class deletes none of them, and null means no reference.
    TDataSet* dataSet_ = nullptr;
    TDataSet* master_ = nullptr;
    TDataSource* source_ = nullptr;
};

// An empty root for the tests: it adds nothing to its base but a class name of its own, which the
// streamed text carries as "TDataForm".
class TDataForm : public ComponentObject {
    Q_OBJECT
public:
    explicit TDataForm(TComponent* owner = nullptr) : ComponentObject(owner) {}
};

class DataComponents : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The streamed texts name these two classes,
    // and the reader has to create objects from those names.
    static void SetUpTestSuite() {
        RegisterClass<TReportLike>();
        RegisterClass<TDataForm>();
    }
};

// Gives null when the component found is of another type, so callers check the result before they
// use it.
template <class T> T* child(TComponent* owner, const char* name) {
    return dynamic_cast<T*>(owner->FindComponent(name));
}

} // namespace

// Takes a form through writing, reading and destruction. The references are written as component
// names, turned back into pointers on reading, and cleared one after another as their targets are
// deleted.
TEST_F(DataComponents, ReportReferencesStreamFixUpAndClearWhenTheDataSetGoes) {
    TDataForm form;
    form.SetName("Form1");
    // Created before the components it refers to, so that it is also written before them and the
    // reader meets names it cannot resolve yet.
    auto* report = new TReportLike(&form);
    report->SetName("Report1");
    auto* orders = new TClientDataSet(&form);
    orders->SetName("Orders");
    auto* customers = new TClientDataSet(&form);
    customers->SetName("Customers");
    customers->SetIndexFieldNames("Id");
    auto* source = new TDataSource(&form);
    source->SetName("Source1");
    source->SetDataSet(orders);
    report->SetDataSet(orders);
    report->SetMaster(customers);
    report->SetDataSource(source);

    const std::string text = WriteComponentText(&form);
    // Children appear in the order they were created. Orders has no property line because nothing
    // but its name was set, while Customers shows the index field given above.
    EXPECT_EQ(text, "object Form1: TDataForm\n"
                    "  object Report1: TReportLike\n"
                    "    DataSet = Orders\n"
                    "    Master = Customers\n"
                    "    DataSource = Source1\n"
                    "  end\n"
                    "  object Orders: TClientDataSet\n"
                    "  end\n"
                    "  object Customers: TClientDataSet\n"
                    "    IndexFieldNames = 'Id'\n"
                    "  end\n"
                    "  object Source1: TDataSource\n"
                    "    DataSet = Orders\n"
                    "  end\n"
                    "end\n");

    // Read back: the report comes before the data sets it names, and still finds them.
    std::unique_ptr<TComponent> copy(ReadComponentData(
        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), nullptr));
    ASSERT_TRUE(copy);
    auto* report2 = child<TReportLike>(copy.get(), "Report1");
    auto* orders2 = child<TClientDataSet>(copy.get(), "Orders");
    auto* source2 = child<TDataSource>(copy.get(), "Source1");
    ASSERT_TRUE(report2 && orders2 && source2);
    EXPECT_EQ(report2->DataSet(), orders2);
    EXPECT_EQ(report2->Master(), child<TClientDataSet>(copy.get(), "Customers"));
    EXPECT_EQ(report2->DataSource(), source2);
    EXPECT_EQ(source2->DataSet(), orders2);
    // Comparing the binary form of both trees also catches differences in properties that the
    // checks above do not name.
    EXPECT_EQ(WriteComponentBinary(copy.get()), WriteComponentBinary(&form));

    // The data set goes: every reference to it is cleared, nothing dangles.
    delete orders2;
    EXPECT_EQ(report2->DataSet(), nullptr);
    EXPECT_EQ(source2->DataSet(), nullptr);
    // Only the data set went: the report still refers to the data source, whose own reference is
    // now null.
    EXPECT_EQ(report2->DataSource(), source2);
    delete source2;
    EXPECT_EQ(report2->DataSource(), nullptr);
}

// A reference may name a component under a root that does not exist yet. It stays null until that
// root is made known, and becomes null again once the root is gone.
TEST_F(DataComponents, ReferencesIntoAnotherRootBindLaterAndClearOnDestruction) {
    const std::string text = "object Form2: TDataForm\n"
                             "  object Report1: TReportLike\n"
                             "    DataSet = Data1.Table9\n"
                             "  end\n"
                             "end\n";
    std::unique_ptr<TComponent> form(ReadComponentData(
        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), nullptr));
    auto* report = child<TReportLike>(form.get(), "Report1");
    ASSERT_TRUE(report);
    // An unresolved name does not make the read fail; the property is simply left null.
    EXPECT_EQ(report->DataSet(), nullptr);
    {
        TDataForm data;
        data.SetName("Data1");
        auto* table = new TClientDataSet(&data);
        table->SetName("Table9");
        // This call binds the waiting reference: the report is not touched between here and the
        // next check. The root and its table need their names first, as "Data1.Table9" is looked
        // up by them.
        AddGlobalRoot(&data);
        EXPECT_EQ(report->DataSet(), table);
        // The table lies outside the form being written, so its name is written with that of its
        // root in front.
        EXPECT_NE(WriteComponentText(form.get()).find("DataSet = Data1.Table9"), std::string::npos);
        // Taken off the list while it is still alive; the end of the block then destroys it
        // together with its table.
        RemoveGlobalRoot(&data);
    }
    EXPECT_EQ(report->DataSet(), nullptr); // the other root went with its table
}

// With a plain QObject as parent there is no component owner, so Owner() is null and Qt's parent
// and child rule alone deletes them. The QPointers turn null by themselves, which makes the
// deletion visible without touching freed memory.
TEST_F(DataComponents, DataSetsOfWindowsThatAreNoComponentsAreTheirQtChildren) {
    auto* window = new QObject;
    QPointer<TClientDataSet> table = new TClientDataSet(window);
    QPointer<TDataSource> source = new TDataSource(window);
    source->SetDataSet(table);
    EXPECT_EQ(table->Owner(), nullptr);
    delete window;
    EXPECT_TRUE(table.isNull());
    EXPECT_TRUE(source.isNull());
}

// Active is streamed as a property, but opening needs field definitions. Those are not in the
// stream, so the outcome depends on whether the receiving form already has a data set that brings
// them.
TEST_F(DataComponents, AStreamedActiveDataSetOpensWhenLoadingEnds) {
    TDataForm form;
    form.SetName("Form1");
    auto* table = new TClientDataSet(&form);
    table->SetName("Table1");
    table->FieldDefs().push_back({"Id", TFieldType::ftInteger});
    table->Open();
    const std::string text = WriteComponentText(&form);
    EXPECT_NE(text.find("Active = True"), std::string::npos) << text;

    TDataForm target;
    auto* loaded = new TClientDataSet(&target);
    loaded->SetName("Table1");
    // The same definition as in the written form, given by hand; the name "Table1" is what ties
    // the streamed properties to this object.
    loaded->FieldDefs().push_back({"Id", TFieldType::ftInteger});
    ReadComponentData(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                      &target);
    EXPECT_TRUE(loaded->Active());

    // Read into a form that makes nothing: the data set the stream creates has no fields to
    // open with and stays closed; the rest of the form is read.
    TDataForm bare;
    ReadComponentData(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &bare);
    auto* created = dynamic_cast<TClientDataSet*>(bare.FindComponent("Table1"));
    ASSERT_NE(created, nullptr);
    EXPECT_FALSE(created->Active());
}

// ---- field kinds ------------------------------------------------------------------------------

class FieldKinds : public ::testing::Test {
protected:
    // Fixes the format settings for the length of each test, since expected texts such as
    // "$1,234.50" and "2/29/2024" depend on them and not on the machine.
    ScopedFormatSettings english{EnglishFormatSettings()};
    TClientDataSet ds;

    // To be called after the fields are created. It builds the data set from them and appends a
    // record, so that the setters have a row to write to.
    void open() {
        ds.CreateDataSet();
        ds.Append();
    }
};

// Checks rounding, digit limits and text forms of currency and decimal fields. The last argument
// of CreateField is the number of decimals kept, and Precision is the total number of digits.
TEST_F(FieldKinds, NumericKindsKeepExactValuesAndFormatThroughTheLocale) {
    auto* money = ds.CreateField("Money", TFieldType::ftCurrency);
    auto* bcd = dynamic_cast<TBCDField*>(ds.CreateField("Bcd", TFieldType::ftBCD, 2));
    auto* fmt = dynamic_cast<TFMTBCDField*>(ds.CreateField("Fmt", TFieldType::ftFMTBcd, 2));
    auto* big = dynamic_cast<TFMTBCDField*>(ds.CreateField("Big", TFieldType::ftFMTBcd, 4));
    ASSERT_TRUE(bcd && fmt && big);
    bcd->Precision = 6;
    fmt->Precision = 10;
    big->Precision = 30;
    open();

    money->SetAsFloat(1234.5);
    EXPECT_EQ(money->DisplayText(), "$1,234.50");
    EXPECT_EQ(money->Text(), "1234.50");
    // The half is rounded away from zero: 1234.5 gives 1235, where rounding to even would give
    // 1234.
    EXPECT_EQ(money->AsInteger(), 1235);
    EXPECT_DOUBLE_EQ(money->AsFloat(), 1234.5);

    bcd->SetAsString("12.345");
    // AsCurrency is the value times 10000 as an integer: 12.345 is stored as 12.35, which gives
    // 123500.
    EXPECT_EQ(bcd->AsCurrency(), 123500); // two decimals, rounded half away from zero
    EXPECT_EQ(bcd->AsString(), "12.35");
    EXPECT_DOUBLE_EQ(bcd->AsFloat(), 12.35);
    EXPECT_EQ(bcd->AsInteger(), 12);
    EXPECT_TRUE(bcd->AsBoolean());
    bcd->DisplayFormat = "0.000";
    EXPECT_EQ(bcd->DisplayText(), "12.350");
    // Half away from zero holds below zero as well: -0.005 becomes -0.01, hence -100 in
    // ten-thousandths.
    bcd->SetAsString("-0.005");
    EXPECT_EQ(bcd->AsCurrency(), -100);
    EXPECT_THROW(bcd->SetAsString("12345.6"), EDatabaseError); // six digits: four before
    // Under the English settings the comma is not the decimal separator, so this text is refused
    // rather than read as 1.2.
    EXPECT_THROW(bcd->SetAsString("1,2"), EDatabaseError);
    EXPECT_EQ(bcd->AsCurrency(), -100); // unchanged

    // Leading zeros are dropped and the decimals rounded to two, so .678 becomes .68; as an
    // integer -12345.68 then rounds to -12346.
    fmt->SetAsString("-0012345.678");
    EXPECT_EQ(fmt->AsBCDText(), "-12345.68");
    EXPECT_EQ(fmt->AsString(), "-12345.68");
    EXPECT_EQ(fmt->AsInteger(), -12346);
    EXPECT_THROW(fmt->SetAsString("123456789.1"), EDatabaseError); // 9 + 2 digits > 10
    // The sum is slightly more than 0.3 as a double. Rounding to two decimals removes the excess,
    // and the trailing zero is not written.
    fmt->SetAsFloat(0.1 + 0.2);
    EXPECT_EQ(fmt->AsBCDText(), "0.3");
    fmt->SetAsLargeInt(-7);
    EXPECT_EQ(fmt->AsBCDText(), "-7");
    // Twenty digits before the point and four after make 24, within the precision of 30. The fifth
    // decimal, a 5, rounds 1234 up to 1235.
    big->SetAsString("12345678901234567890.12345");
    EXPECT_EQ(big->AsBCDText(), "12345678901234567890.1235"); // exact beyond a double

    ds.Post();
    // A fresh record has no values: numbers read as 0 and texts as empty, so IsNull is what tells
    // a missing value from a real zero.
    ds.Append();
    for (TField* f : {money, static_cast<TField*>(bcd), static_cast<TField*>(fmt)}) {
        EXPECT_TRUE(f->IsNull());
        EXPECT_EQ(f->AsFloat(), 0);
        EXPECT_EQ(f->DisplayText(), "");
    }
}

// On a German or Russian desktop the C library takes decimal commas too: a number a field keeps
// as text reads back, whatever that locale, and the point of an exact decimal is its own.
TEST_F(FieldKinds, NumbersKeptAsTextReadBackOnADecimalCommaDesktop) {
    auto* text = ds.CreateField("Text", TFieldType::ftString, 30);
    auto* fmt = dynamic_cast<TFMTBCDField*>(ds.CreateField("Fmt", TFieldType::ftFMTBcd, 2));
    ASSERT_TRUE(fmt);
    fmt->Precision = 10;
    open();
    for (const char* name : testing_support::kCommaLocales) {
        testing_support::ScopedCLocale desktop(name);
        // The first five characters are the language and country, such as "de_DE" in
        // "de_DE.UTF-8". C library and format settings are switched together, and both return to
        // their former state at the end of each round.
        ScopedFormatSettings shown(FormatSettingsFromLocale(QLocale(QString(name).left(5))));
        text->SetAsFloat(1.5);
        EXPECT_EQ(text->AsString(), "1,5") << name;
        EXPECT_DOUBLE_EQ(text->AsFloat(), 1.5) << name;
        fmt->SetAsFloat(12.75);
        // The exact text keeps the point while AsString, below, shows a comma; code that parses
        // one must not be given the other.
        EXPECT_EQ(fmt->AsBCDText(), "12.75") << name;
        EXPECT_DOUBLE_EQ(fmt->AsFloat(), 12.75) << name;
        EXPECT_EQ(fmt->AsInteger(), 13) << name;
        EXPECT_EQ(fmt->AsString(), "12,75") << name;
    }
}

TEST_F(FieldKinds, DateAndTimeKindsKeepTheirPartAndReadTheLocalesOrder) {
    auto* date = ds.CreateField("D", TFieldType::ftDate);
    auto* time = ds.CreateField("T", TFieldType::ftTime);
    auto* stamp = ds.CreateField("S", TFieldType::ftTimeStamp);
    auto* both = ds.CreateField("B", TFieldType::ftDateTime);
    open();
    // A date and time in one number: whole days plus a fraction of a day. February 29 also makes a
    // wrong leap year rule show.
    const TDateTime when = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 0, 0);

    date->SetAsDateTime(when);
    // A date field drops the time of day from the value it is given.
    EXPECT_DOUBLE_EQ(date->AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(date->DisplayText(), "2/29/2024");
    // The format applies to DisplayText alone; AsString keeps the order of the format settings.
    dynamic_cast<TDateTimeField*>(date)->DisplayFormat = "yyyy-mm-dd";
    EXPECT_EQ(date->DisplayText(), "2024-02-29");
    EXPECT_EQ(date->AsString(), "2/29/2024");
    date->SetAsString("3/1/2024");
    EXPECT_DOUBLE_EQ(date->AsDateTime(), EncodeDate(2024, 3, 1));
    date->SetAsString("2024-03-02"); // ISO as well
    EXPECT_DOUBLE_EQ(date->AsDateTime(), EncodeDate(2024, 3, 2));
    // The settings read the month first, and there is no month 31.
    EXPECT_THROW(date->SetAsString("31/31/2024"), EDatabaseError);

    time->SetAsDateTime(when);
    // Compared with a tolerance, because adding the day number to the fraction and taking it off
    // again can cost the last bits.
    EXPECT_NEAR(time->AsDateTime(), EncodeTime(13, 45, 0, 0), 1e-9);
    EXPECT_EQ(time->DisplayText(), "1:45:00 PM");
    time->SetAsString("7:05 AM");
    EXPECT_EQ(time->AsString(), "7:05:00 AM");

    stamp->SetAsDateTime(when);
    EXPECT_EQ(stamp->DisplayText(), "2/29/2024 1:45:00 PM");
    both->SetAsString("2/29/2024 1:45 PM");
    EXPECT_NEAR(both->AsFloat(), when, 1e-9);
    EXPECT_THROW(both->AsBoolean(), EDatabaseError);

    ds.Post();
    ds.Append();
    EXPECT_TRUE(date->IsNull());
    EXPECT_EQ(time->DisplayText(), "");
}

// Blob fields hold raw bytes and show a label instead of their content: mixed case such as
// "(Blob)" while empty, capitals such as "(BLOB)" once filled.
TEST_F(FieldKinds, BlobKindsAreByteStreamsWithTheirNames) {
    auto* blob = dynamic_cast<TBlobField*>(ds.CreateField("Blob", TFieldType::ftBlob));
    auto* memo = dynamic_cast<TBlobField*>(ds.CreateField("Memo", TFieldType::ftMemo));
    auto* graphic = dynamic_cast<TBlobField*>(ds.CreateField("Pic", TFieldType::ftGraphic));
    ASSERT_TRUE(blob && memo && graphic);
    open();
    EXPECT_EQ(blob->DisplayText(), "(Blob)");
    EXPECT_EQ(memo->DisplayText(), "(Memo)");
    EXPECT_EQ(graphic->DisplayText(), "(Graphic)");
    EXPECT_TRUE(graphic->IsBlob());

    // Zeros at the start and in the middle, and a 0xFF, show that the length is kept and no byte
    // ends the value early: six in, six out.
    const std::vector<uint8_t> bytes = {0, 1, 2, 0xFF, 0, 'x'};
    blob->SetAsBytes(bytes);
    EXPECT_EQ(blob->AsBytes(), bytes);
    EXPECT_EQ(blob->BlobSize(), 6u);
    EXPECT_EQ(blob->DisplayText(), "(BLOB)");

    TBitmap bmp(8, 6, TPixelFormat::pf24bit);
    bmp.SetPixel(1, 1, clRed);
    // The field takes the encoded bitmap as bytes, and the picture must be able to load them back
    // with the same width of 8.
    graphic->SetAsBytes(bmp.SaveToBytes());
    EXPECT_EQ(graphic->DisplayText(), "(GRAPHIC)");
    TPicture picture;
    picture.LoadFromBytes(graphic->AsBytes());
    EXPECT_EQ(picture.Width(), 8);

    // The folder is removed with its files when this object goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath("blob.bin");
    blob->SaveToFile(path);
    // Written by one field and read by another of a different kind, so the file holds just the
    // bytes, with nothing added for the kind of field.
    memo->LoadFromFile(path);
    EXPECT_EQ(memo->AsBytes(), bytes);
    EXPECT_THROW(memo->LoadFromFile(dir.filePath("missing")), EDatabaseError);
    // A failed load leaves the earlier content in place rather than an empty field.
    EXPECT_EQ(memo->AsBytes(), bytes);
}

#include "data_components_test.moc"

namespace data_components_test {} // namespace data_components_test
