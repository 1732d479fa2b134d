/*
 * Evaluates report expressions as text and compares each result with an expected string, covering
 * conversions, dates, INI and registry lookups, screen components and report state. Most cases sit
 * in tables that run under an English locale, a decimal-comma locale or both. The functions that
 * look at forms and reports get their data from a FakeHost, which the ScreenLookups fixture
 * installs before each test and removes after it. The last tests check the order, count and
 * duplicate handling of the function library.
 */
#include "fn_support.h"

#include "classlib/data/dataset.h"
#include "platform/registry.h"
#include "report/core/builtin_functions.h"
#include "report/core/function_host.h"
#include "report/core/function_library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace builtin_functions_extra_test {

using namespace report;
using namespace fn_support;

namespace {

// The expected text starts with a letter for the result's type and a colon, as in "I:42" or "S:A".
// A bare "E:" stands for an expression that fails.
struct Vector {
    const char* expression;
    const char* expected;
};

// The locale holds only until this returns. A mismatch does not stop the loop, and the expression
// is printed with it to show which row failed.
void expectIn(const classlib::TFormatSettings& locale, const std::vector<Vector>& vectors) {
    classlib::ScopedFormatSettings scoped{locale};
    for (const Vector& v : vectors)
        EXPECT_EQ(eval(v.expression), v.expected) << v.expression;
}

// For rows whose result must not depend on the locale.
void expectInBoth(const std::vector<Vector>& vectors) {
    expectIn(English(), vectors);
    expectIn(DecimalComma(), vectors);
}

TEST(FurtherFunctions, ConversionsAndText) {
    // Argument types are strict: a number where text is wanted fails, and so does 65.0 where an
    // integer is wanted. CHR takes the code modulo 256, so 321 - 256 = 65 gives "A". The smallest
    // 32-bit integer has no positive counterpart, so ABS returns it unchanged. Padding to a width
    // below the text's length, or a negative one, leaves the text whole.
    expectInBoth({
        {"STRTOINT('42')", "I:42"},
        {"STRTOINT(' -7')", "I:-7"},
        {"STRTOINT('$FF')", "I:255"},
        {"STRTOINT('4x')", "E:"},
        {"STRTOINT(42)", "E:"},
        {"STRTONUM(1)", "E:"},
        {"CHR(65)", "S:A"},
        {"CHR(321)", "S:A"},
        {"CHR(65.0)", "E:"},
        {"ABS(0-5)", "I:5"},
        {"ABS(0-2.5)", "D:2.5"},
        {"ABS(0-2147483647-1)", "I:-2147483648"},
        {"ABS('x')", "E:"},
        {"TRIM('  a b  ')", "S:a b"},
        {"TRIM(1)", "E:"},
        {"PADLEFT('ab', 5)", "S:   ab"},
        {"PADRIGHT('ab', 4)", "S:ab  "},
        {"PADRIGHT('ab', 1)", "S:ab"},
        {"PADLEFT('ab', 0-3)", "S:ab"},
        {"PADLEFT('ab', '5')", "E:"},
        {"DAYSTRING(0)", "E:"},
        {"DAYSTRING(8)", "E:"},
        {"MONTHSTRING(13)", "E:"},
        {"MONTHSTRING('3')", "E:"},
        {"QUERYPARAM('Query1', 'Id')", "E:"},
        {"RECORDCOUNT('Orders')", "E:"},
    });
    // Results stop at 255 characters. PADLEFT to 300 puts 298 spaces before "ab", so the cut
    // leaves spaces only; PADRIGHT keeps "ab" and 253 spaces.
    EXPECT_EQ(eval("PADLEFT('ab', 300)"), "S:" + std::string(255, ' '));
    EXPECT_EQ(eval("PADRIGHT('ab', 2147483647)"), "S:ab" + std::string(253, ' '));
    // STRTONUM accepts only the locale's own decimal separator, so the same two texts swap results
    // in the next table. Day 1 is Sunday.
    expectIn(English(), {
                            {"STRTONUM('2.5')", "D:2.5"},
                            {"STRTONUM('2,5')", "E:"},
                            {"CURRENCY", "S:$"},
                            {"CURRENCY(1, 2)", "S:$"}, // arguments are ignored
                            {"DAYSTRING(1)", "S:Sunday"},
                            {"MONTHSTRING(3)", "S:March"},
                        });
    // The escapes are single Windows-1252 bytes, the euro sign and the a with umlaut, so results
    // are not UTF-8.
    expectIn(DecimalComma(), {
                                 {"STRTONUM('2,5')", "D:2.5"},
                                 {"STRTONUM('2.5')", "E:"},
                                 {"CURRENCY", "S:\x80"},
                                 {"DAYSTRING(1)", "S:Sonntag"},
                                 {"MONTHSTRING(3)", "S:M\xe4rz"},
                             });
}

TEST(FurtherFunctions, DatesAndTimes) {
    // CALCDATE adds days, months and years in that order, and a day the target month lacks runs on
    // into the next: January 31 plus a month is February 31, which is March 3 in 2021 and March 2
    // in leap year 2020. A time of day in the input is dropped. CALCTIME adds hours, minutes and
    // seconds and wraps at midnight both ways, so 23:30 plus 45 minutes is 12:15 AM and 1:00 less
    // 2 hours is 11 PM. DAYOFWEEK counts from Sunday as 1, so a Thursday gives 5.
    expectIn(English(),
             {
                 {"CALCDATE('1/31/2021', 0, 1, 0)", "S:3/3/2021"},
                 {"CALCDATE('1/31/2020', 0, 1, 0)", "S:3/2/2020"},
                 {"CALCDATE('3/15/2020', 0, 0-14, 0)", "S:1/15/2019"},
                 {"CALCDATE('2/29/2020', 0, 0, 1)", "S:3/1/2021"},
                 {"CALCDATE('1/31/2021 10:00:00 AM', 1, 0, 0)", "S:2/1/2021"},
                 {"CALCDATE('12/30/2021', 0-1, 0, 0)", "S:12/29/2021"},
                 // Past the old 16-bit day numbers, and a year that is not leap.
                 {"CALCDATE('6/6/2079', 1, 0, 0)", "S:6/7/2079"},
                 {"CALCDATE('1/1/2079', 400, 0, 0)", "S:2/5/2080"},
                 {"CALCDATE('2/28/2100', 1, 0, 0)", "S:3/1/2100"},
                 {"CALCDATE('1/15/1890', 0, 1, 0)", "S:2/15/1890"},
                 {"CALCDATE('1/1/9999', 0, 0, 1)", "E:"},
                 {"CALCDATE('x', 0, 0, 1)", "E:"},
                 {"CALCDATE('1/1/2021', 1.0, 0, 0)", "E:"},
                 {"CALCTIME('10:00:00', 0, 0, 60)", "S:10:01:00 AM"},
                 {"CALCTIME('10:00:00', 14, 0, 0)", "S:12:00:00 AM"},
                 {"CALCTIME('10:00:00', 0, 0, 0-1)", "S:9:59:59 AM"},
                 {"CALCTIME('10:00:00', 0, 0, 0-3600)", "S:9:00:00 AM"},
                 {"CALCTIME('23:30:00', 0, 45, 0)", "S:12:15:00 AM"},
                 {"CALCTIME('1:00:00', 0-2, 0, 0)", "S:11:00:00 PM"},
                 {"CALCTIME('x', 0, 0, 0)", "E:"},
                 {"REFORMATDATE('3/4/2021 13:05', 'yyyy-mm-dd hh:nn')", "S:2021-03-04 13:05"},
                 {"REFORMATDATE('x', 'yyyy')", "E:"},
                 {"EXTRACTDAY('3/4/2021')", "I:4"},
                 {"EXTRACTMONTH('3/4/2021')", "I:3"},
                 {"EXTRACTYEAR('3/4/2021')", "I:2021"},
                 {"DAYOFWEEK('3/4/2021')", "I:5"},
                 {"DAYOFWEEK('3/7/2021')", "I:1"},
                 {"EXTRACTDAY('4.3.2021')", "E:"},
                 {"EXTRACTDAY(4)", "E:"},
             });
    // The same sums with day-first dates and a 24-hour clock. Results carry leading zeros, and a
    // date written with slashes is refused.
    expectIn(DecimalComma(), {
                                 {"CALCDATE('31.01.2021', 0, 1, 0)", "S:03.03.2021"},
                                 {"CALCDATE('15.03.2020', 0, 0-14, 0)", "S:15.01.2019"},
                                 {"CALCTIME('10:00:00', 0, 0, 60)", "S:10:01:00"},
                                 {"CALCTIME('10:00:00', 14, 0, 0)", "S:00:00:00"},
                                 {"CALCTIME('10:00:00', 0, 0, 0-1)", "S:09:59:59"},
                                 {"REFORMATDATE('04.03.2021 13:05', 'yyyy-mm-dd')", "S:2021-03-04"},
                                 {"EXTRACTDAY('04.03.2021')", "I:4"},
                                 {"EXTRACTMONTH('04.03.2021')", "I:3"},
                                 {"DAYOFWEEK('04.03.2021')", "I:5"},
                                 {"EXTRACTDAY('3/4/2021')", "E:"},
                             });
}

TEST(FurtherFunctions, IniFilesFromTheCurrentFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("report.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Print]\r\nTitle=Zone list\r\nCopies=2\r\n");
    // Closed before the lookups so that the buffered text is on disk when they read it.
    file.close();
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Puts the old folder back even when an assertion leaves the test early. Declared after dir,
    // it is destroyed first, so the temporary folder is no longer the current one when it is
    // deleted.
    struct Restore {
        QString path;
        ~Restore() { QDir::setCurrent(path); }
    } restore{saved};
    // The bare file name is found through the current folder. Section and key ignore case. A
    // missing key or file gives empty text, while a missing or wrongly typed argument is an error.
    expectInBoth({
        {"READINI('report.ini', 'Print', 'Title')", "S:Zone list"},
        {"READINI('report.ini', 'print', 'COPIES')", "S:2"},
        {"READINI('report.ini', 'Print', 'Missing')", "S:"},
        {"READINI('missing.ini', 'Print', 'Title')", "S:"},
        {"READINI('report.ini', 'Print')", "E:"},
        {"READINI('report.ini', 'Print', 1)", "E:"},
    });
    // Looking up a value in a missing file must not create that file.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.ini")));
}

TEST(FurtherFunctions, RegistryValuesOfTheCurrentUser) {
    {
        // The inner block ends this object before the expressions read the key.
        platform::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Velmora\\Reports", true));
        reg.WriteString("Title", "Zones");
        reg.WriteInteger("Copies", 2);
    }
    // The first two arguments join into one key path, with or without a backslash at the end of
    // the first, and case is ignored. A missing key or value gives empty text, but a value stored
    // as an integer is an error.
    expectInBoth({
        {"READREGISTRY('Software\\Velmora', 'Reports', 'Title')", "S:Zones"},
        {"READREGISTRY('Software\\Velmora\\', 'reports', 'TITLE')", "S:Zones"},
        {"READREGISTRY('Software\\Velmora', 'Reports', 'Missing')", "S:"},
        {"READREGISTRY('Software\\Nobody', 'Reports', 'Title')", "S:"},
        {"READREGISTRY('Software\\Velmora', 'Reports', 'Copies')", "E:"}, // not a text
        {"READREGISTRY('Software\\Velmora', 'Reports')", "E:"},
    });
    platform::TRegistry reg;
    EXPECT_FALSE(reg.KeyExists("Software\\Nobody")); // reading made no key
}

// ---------------------------------------------------------------- screen forms and reports

class FakeHost : public IBkFunctionHost {
public:
    // Tests set these fields directly. An empty optional tells the functions that there is no such
    // report.
    std::vector<classlib::TComponent*> forms;
    std::optional<TBkReportFacts> report;
    std::optional<int32_t> labelPages;
    classlib::TComponent* expressionControl = nullptr;

    std::vector<classlib::TComponent*> ScreenForms() override { return forms; }
    std::optional<TBkReportFacts> FirstReport() override { return report; }
    std::optional<int32_t> LabelReportPageCount() override { return labelPages; }
    // Stands for controls whose caption comes from an expression. For any other component the
    // empty result means the host has no caption to offer.
    std::optional<std::string> ExpressionCaption(classlib::TComponent* c) override {
        if (c == expressionControl)
            return std::string("1,234.50");
        return std::nullopt;
    }
};

// Builds two forms with components chosen so that each lookup path has a hit and a miss, then
// installs the host that exposes them.
class ScreenLookups : public ::testing::Test {
protected:
    ScreenLookups() {
        first.SetName("Form1");
        second.SetName("Form2");
        orders = new classlib::TClientDataSet(&second);
        orders->SetName("Orders");
        orders->CreateField("Name", classlib::TFieldType::ftString, 20);
        orders->CreateField("Qty", classlib::TFieldType::ftInteger);
        orders->CreateDataSet();
        // Qty is left unset so that ISNULL has a null field to find, and this one posted record is
        // what DETAILCOUNT later counts.
        orders->Append();
        orders->FieldByName("Name")->SetAsString("Keypad");
        orders->Post();
        auto* label = new TCaptionedThing(&first);
        label->SetName("Label1");
        label->SetCaption("Zones");
        // A component of the name without a caption on the first form; the second has one.
        auto* plain = new classlib::ComponentObject(&first);
        plain->SetName("Heading");
        auto* heading = new TCaptionedThing(&second);
        heading->SetName("Heading");
        heading->SetCaption("Users");
        // Has no caption of its own; GETCAPTION gets its text from the host's ExpressionCaption.
        auto* total = new classlib::ComponentObject(&second);
        total->SetName("Total");
        host.expressionControl = total;
        // Has neither a caption nor an expression, so GETCAPTION must fail although the component
        // exists.
        auto* bare = new classlib::ComponentObject(&second);
        bare->SetName("Bare");
        // The order matters: the search meets the Heading without a caption first and has to go on
        // to the second form.
        host.forms = {&first, &second};
        SetBkFunctionHost(&host);
    }
    // Runs before the members are destroyed, so the engine does not keep a pointer to a dead host.
    ~ScreenLookups() override { SetBkFunctionHost(nullptr); }

    // Keeps the locale English for direct eval calls; the tables switch it for their own duration
    // only.
    classlib::ScopedFormatSettings english{English()};
    classlib::ComponentObject first, second;
    classlib::TClientDataSet* orders = nullptr;
    FakeHost host;
};

TEST_F(ScreenLookups, ComponentsAndFieldsByName) {
    // Names match without regard to case. FIELDLEN returns the size given to CreateField, 20 here,
    // and naming a component that is not a data set fails. RECORDCOUNT fails even with an open
    // data set of that name on a form.
    expectInBoth({
        {"GETCAPTION('Label1')", "S:Zones"},
        {"GETCAPTION('heading')", "S:Users"},
        {"GETCAPTION('Total')", "S:1,234.50"},
        {"GETCAPTION('Bare')", "E:"},
        {"GETCAPTION('Nobody')", "E:"},
        {"GETCAPTION(1)", "E:"},
        {"ISNULL('Orders', 'Qty')", "B:true"},
        {"ISNULL('orders', 'Name')", "B:false"},
        {"FIELDLEN('Orders', 'Name')", "I:20"},
        {"ISNULL('Orders', 'Nope')", "E:"},
        {"FIELDLEN('Label1', 'Name')", "E:"},
        {"FIELDLEN('Orders')", "E:"},
        {"RECORDCOUNT('Orders')", "E:"},
    });
}

TEST_F(ScreenLookups, TheFirstReportsState) {
    // The host is installed but has no report yet, so all four fail instead of returning zero.
    EXPECT_EQ(eval("DETAILNO"), "E:");
    EXPECT_EQ(eval("COLUMNNO"), "E:");
    EXPECT_EQ(eval("DETAILCOUNT"), "E:");
    EXPECT_EQ(eval("PAGECOUNT"), "E:");
    // The values after the data set are the detail number and the column number, as the checks
    // below show.
    host.report = TBkReportFacts{orders, 7, 2};
    host.labelPages = 12;
    EXPECT_EQ(eval("DETAILNO"), "I:7");
    EXPECT_EQ(eval("COLUMNNO('ignored')"), "I:2");
    EXPECT_EQ(eval("DETAILCOUNT"), "I:1");
    EXPECT_EQ(eval("PAGECOUNT"), "I:12");
    // Unlike COLUMNNO, which ignores its argument, PAGECOUNT refuses one.
    EXPECT_EQ(eval("PAGECOUNT(1)"), "E:");
    orders->Close();
    EXPECT_EQ(eval("DETAILCOUNT"), "E:"); // a closed data set has no count
    // The report is still there, but without a data set there is nothing to count.
    host.report->DataSet = nullptr;
    EXPECT_EQ(eval("DETAILCOUNT"), "E:");
    // The forms still exist, yet without a host the lookups cannot reach them.
    SetBkFunctionHost(nullptr);
    EXPECT_EQ(eval("GETCAPTION('Label1')"), "E:");
    EXPECT_EQ(eval("ISNULL('Orders', 'Qty')"), "E:");
}

// ---------------------------------------------------------------- registration

TEST(FurtherRegistration, SkipsNamesAlreadyRegistered) {
    TBkFunctionLibrary library;
    // Takes the name TRIM with another class and description, so the checks below can tell whether
    // registration kept this entry or replaced it.
    library.Add(BkFunctionClass<TBkEvIfFunction>, "TRIM", "TRIM|ours", "us", "7S");
    RegisterBkPExprFunctions(library);
    // One entry of our own plus the 27 that were not yet present. A mismatch stops the test here,
    // before entries are fetched by index.
    ASSERT_EQ(library.Count(), 28);
    EXPECT_EQ(library.GetEntry(0)->Description, "TRIM|ours");
    EXPECT_EQ(library.GetEntry(1)->Name, "PAGECOUNT");
    EXPECT_EQ(library.GetEntry(1)->Description, "PAGENUMBER|Returns the total number of pages");
    EXPECT_EQ(library.GetEntry(1)->Vendor, "Report engine");
    EXPECT_EQ(library.GetEntry(27)->Name, "PADRIGHT");
    RegisterBkPExprFunctions(library); // again: nothing new
    EXPECT_EQ(library.Count(), 28);
}

TEST(FurtherRegistration, TheInstalledLibraryHoldsAll49) {
    TBkFunctionLibrary& library = BkTheFunctionLibrary();
    // The functions tested here follow 21 others: indexes 0 to 20 come first, then 28 entries from
    // PAGECOUNT at 21 to PADRIGHT at 48.
    ASSERT_EQ(library.Count(), 49);
    EXPECT_EQ(library.GetEntry(20)->Name, "FORMATNUMERIC");
    EXPECT_EQ(library.GetEntry(21)->Name, "PAGECOUNT");
    EXPECT_EQ(library.GetEntry(48)->Name, "PADRIGHT");
    // The lower-case name also checks that IndexOf ignores case.
    const TBkLibraryEntry* currency = library.GetEntry(library.IndexOf("currency"));
    // The blank at the end belongs to the registered text, so the comparison needs it.
    EXPECT_EQ(currency->Description, "CURRENCY|Returns Windows' default currency ");
    EXPECT_EQ(currency->ArgumentCode, "7");
}

} // namespace

} // namespace builtin_functions_extra_test
