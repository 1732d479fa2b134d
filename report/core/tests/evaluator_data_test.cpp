/*
 * Checks how names in an expression reach data set fields, and what happens when no field matches.
 * A name is looked for among the fields first, then in the local environment and last in the
 * global one, except that a bare library function name wins over a field. Preparing binds the
 * names, while values are fetched at each evaluation, so moving the cursor changes the result
 * without a new Prepare. The aggregate test builds on this by walking the orders and advancing
 * once per record.
 */
#include "ev_describe.h"
#include "ev_doubles.h"

#include "classlib/data/dataset.h"
#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"

#include <gtest/gtest.h>

namespace evaluator_data_test {

using namespace report;
using namespace ev_doubles;
using classlib::TFieldType;

namespace {

// Two data sets: Customer (one record of every field kind) and Orders (three amounts).
class DataFields : public ::testing::Test {
protected:
    DataFields() {
        // The object name is the prefix that expressions use, as in Customer.Name, and is matched
        // without regard to case.
        customer.setObjectName("Customer");
        customer.CreateField("Name", TFieldType::ftString, 20);
        customer.CreateField("Wide", TFieldType::ftWideString, 20);
        customer.CreateField("Small", TFieldType::ftSmallint);
        customer.CreateField("Qty", TFieldType::ftInteger);
        customer.CreateField("Word", TFieldType::ftWord);
        customer.CreateField("Rate", TFieldType::ftFloat);
        customer.CreateField("Active", TFieldType::ftBoolean);
        customer.CreateField("Since", TFieldType::ftDateTime);
        customer.CreateField("Big", TFieldType::ftLargeint);
        customer.CreateField("Notes", TFieldType::ftMemo);
        customer.CreateField("Date", TFieldType::ftInteger);
        customer.CreateField("Net-Total", TFieldType::ftInteger);
        // The fields have to be defined before the data set is created, and values can be set only
        // between Append and Post.
        customer.CreateDataSet();
        customer.Append();
        customer.FieldByName("Name")->SetAsString("Smith");
        customer.FieldByName("Wide")->SetAsString("Wide");
        customer.FieldByName("Small")->SetAsInteger(-3);
        customer.FieldByName("Qty")->SetAsInteger(42);
        customer.FieldByName("Word")->SetAsInteger(65535);
        customer.FieldByName("Rate")->SetAsFloat(2.5);
        customer.FieldByName("Active")->SetAsBoolean(true);
        // 4 March 2021, 13:05. The English settings render it as 3/4/2021 1:05:00 PM, month first
        // and on a 12-hour clock.
        customer.FieldByName("Since")->SetAsDateTime(classlib::EncodeDate(2021, 3, 4) +
                                                     classlib::EncodeTime(13, 5, 0, 0));
        customer.FieldByName("Date")->SetAsInteger(7);
        customer.FieldByName("Net-Total")->SetAsInteger(3);
        customer.Post();

        orders.setObjectName("Orders");
        // Repeats a field name of Customer on purpose, to show which data set an unqualified name
        // picks.
        orders.CreateField("Name", TFieldType::ftString, 20);
        orders.CreateField("Amount", TFieldType::ftInteger);
        orders.CreateDataSet();
        for (int amount : {1, 2, 3}) {
            orders.Append();
            orders.FieldByName("Name")->SetAsString("order " + std::to_string(amount));
            orders.FieldByName("Amount")->SetAsInteger(amount);
            orders.Post();
        }
        // Appending leaves the cursor on the last order; moving back makes Amount read 1 and
        // Orders.Name read "order 1".
        orders.First();
        // The order matters: Name exists in both sets, and the unqualified form resolves to the
        // first in the list, giving Smith.
        datasets = {&customer, &orders};
        ev.SetDatasets(&datasets);
    }

    // The order of these members matters. ev comes last and is destroyed first, while the data
    // sets, their list and the global environment it refers to still exist.
    Installed installed;
    classlib::ScopedFormatSettings english{classlib::EnglishFormatSettings()};
    classlib::TClientDataSet customer, orders;
    TBkDataSetList datasets;
    TBkEvaluator ev;
};

TEST_F(DataFields, KindsByFieldClass) {
    // Integer fields keep their sign and range, so Word reaches 65535, while large integers and
    // memos give an error. Brackets let a name hold characters that are otherwise operators: Qty -
    // [Net-Total] is 42 - 3 = 39, where a bare Net-Total would read as a subtraction. Orders.Count
    // names no field, so the whole dotted name is reported as an unknown function.
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        {"Name", "S:Smith"},
        {"Wide", "S:Wide"},
        {"Small", "I:-3"},
        {"Qty + 1", "I:43"},
        {"Word", "I:65535"},
        {"Rate * 2", "D:5"},
        {"Active", "B:true"},
        {"Since", "S:3/4/2021 1:05:00 PM"},
        {"Big", "E:Field Big is of unknown type"},
        {"Customer.Notes", "E:Field Notes is of unknown type"},
        {"Qty - [Net-Total]", "I:39"},
        {"Customer.Name", "S:Smith"},
        {"customer.name", "S:Smith"},
        {"Orders.Name", "S:order 1"},
        {"[Orders.Name]", "S:order 1"},
        {"Orders.Count", "E:Unknown function : ORDERS.COUNT"},
        {"Amount", "I:1"},
        {"Nobody", "E:Unknown function : NOBODY"},
        // A field named like a library function is reachable only in brackets.
        {"Date", "S:"},
        {"[Date]", "I:7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(evaluate(ev, c.expression), c.result) << c.expression;
}

TEST_F(DataFields, FieldsAreReadAtEveryEvaluation) {
    // Prepared once, outside the loop, so the three different results can only come from reading
    // the field anew.
    ev.Prepare("Amount * 10");
    std::vector<int> seen;
    for (orders.First(); !orders.Eof(); orders.Next())
        seen.push_back(ev.AsInteger());
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));
}

TEST_F(DataFields, NullFieldsReadAsTheirEmptyValue) {
    // Posts a record with no values set and leaves it current, so each Customer field below is
    // null.
    customer.Append();
    customer.Post();
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        {"Name", "S:"}, {"Qty", "I:0"}, {"Rate", "D:0"}, {"Active", "B:false"}, {"Since", "S:"}};
    for (const auto& c : cases)
        EXPECT_EQ(evaluate(ev, c.expression), c.result) << c.expression;
}

TEST_F(DataFields, NamesFallBackToTheLocalThenTheGlobalEnvironment) {
    // Holds a NAME entry that must lose to the field, and a PAGENUMBER that must win over the
    // global 99.
    FakeEnvironment local;
    local.add("PAGENUMBER", TBkEvResult::Int(3));
    local.add("NAME", TBkEvResult::String("shadowed by the field"));
    installed.global.add("PAGENUMBER", TBkEvResult::Int(99));
    installed.global.add("APPNAME", TBkEvResult::String("Kanterix"));
    ev.SetEnvironment(&local);
    EXPECT_EQ(evaluate(ev, "PageNumber + 1"), "I:4");
    EXPECT_EQ(evaluate(ev, "AppName"), "S:Kanterix");
    EXPECT_EQ(evaluate(ev, "Name"), "S:Smith"); // fields come before environments
    // A bracketed name keeps its case in the message, whereas bare names are raised to upper case.
    EXPECT_EQ(evaluate(ev, "[Some Thing]"), "E:Unknown function : Some Thing");
    // Takes local out of use before it goes out of scope, as ev belongs to the fixture and
    // outlives it. The same name now falls through to the global entry.
    ev.SetEnvironment(nullptr);
    EXPECT_EQ(evaluate(ev, "PageNumber"), "I:99");
    // Entries are computed at every evaluation, so a changed constant shows at once.
    ev.Prepare("AppName");
    installed.global.entries["APPNAME"]->value = TBkEvResult::String("Lexmill");
    EXPECT_EQ(ev.AsString(), "Lexmill");
}

TEST_F(DataFields, AggregatesAdvanceOncePerDoAggregate) {
    // The two sums are separate elements with their own totals, and COUNT works without
    // parentheses.
    ev.Prepare("IF(TRUE, SUM(Amount), SUM(Amount) * 10) + COUNT");
    EXPECT_TRUE(ev.GetIsAggreg());
    ev.Reset();
    EXPECT_EQ(ev.AsInteger(), 0);
    // Calls DoAggregate once for each record, and each call reads Amount from the record under the
    // cursor.
    for (orders.First(); !orders.Eof(); orders.Next())
        ev.DoAggregate();
    // DoAggregate leaves aggregate mode off, so the read below reports the totals without
    // advancing them.
    EXPECT_FALSE(ev.GetAggregate());
    // The true condition picks the first sum, 1 + 2 + 3 = 6, and COUNT adds one per record, 3.
    EXPECT_EQ(ev.AsInteger(), 6 + 3);
    // Both branches of the IF advanced.
    ev.Prepare("IF(FALSE, SUM(Amount), SUM(Amount) * 10)");
    for (orders.First(); !orders.Eof(); orders.Next())
        ev.DoAggregate();
    // The false condition picks the second sum: (1 + 2 + 3) * 10 = 60.
    EXPECT_EQ(ev.AsInteger(), 60);
    EXPECT_EQ(ev.AsInteger(), 60); // Value alone does not advance
    ev.Reset();
    EXPECT_EQ(ev.AsInteger(), 0);
    // Prepared again, the state starts over.
    ev.DoAggregate();
    ev.Prepare("SUM(Amount)");
    EXPECT_EQ(ev.AsInteger(), 0);
    // The aggregate flag belongs to the prepared expression, so it clears once the new one holds
    // no aggregate.
    ev.Prepare("Amount + 1");
    EXPECT_FALSE(ev.GetIsAggreg());
}

} // namespace

} // namespace evaluator_data_test
