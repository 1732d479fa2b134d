/*
 * Plays a report run by hand to check that prepared expressions follow the values a run changes.
 * BkPrepareRunEnvironments prepares the environment with the run's data sets and title and returns
 * handles to the page, column and title constants. Expressions prepared once are then read again
 * after these constants change, after group resets and for each loop pass. Unpreparing at the end
 * releases the run's data, and a second run checks that the same environment can be used again.
 */
#include "fn_support.h"

#include "classlib/data/dataset.h"
#include "report/core/environment_run.h"

#include <gtest/gtest.h>

namespace environment_run_test {

using namespace report;
using namespace fn_support;

namespace {

// What a run does with the environments, played by hand: constants change per page and
// column, a group's aggregates reset per group, a loop band's variable per pass.
TEST(RunEnvironments, PagesGroupsAndLoopPassesSeeTheirValues) {
    classlib::ScopedFormatSettings english{English()};
    classlib::TClientDataSet orders;
    orders.setObjectName("Orders");
    orders.CreateField("Zone", classlib::TFieldType::ftString, 10);
    orders.CreateField("Qty", classlib::TFieldType::ftInteger);
    orders.CreateDataSet();
    // Sorted by zone, because the loop below finds a group's start and end by comparing
    // neighbouring rows.
    const std::pair<const char*, int> rows[] = {{"A", 1}, {"A", 2}, {"B", 3}, {"B", 4}, {"B", 5}};
    for (const auto& [zone, qty] : rows) {
        orders.Append();
        orders.FieldByName("Zone")->SetAsString(zone);
        orders.FieldByName("Qty")->SetAsInteger(qty);
        orders.Post();
    }

    TBkEvEnvironment functions;
    BkAddReportEntries(functions);
    // Has to be added before the environments are prepared to be part of this run. Its single
    // literal 0 makes it a constant that can be changed in place.
    functions.AddFunction("LoopBand1", "0"); // a loop band's variable
    TBkDataSetList run{&orders};
    const TBkRunConstants constants = BkPrepareRunEnvironments(functions, &run, "Zone totals");
    ASSERT_NE(constants.PageNumber, nullptr);
    ASSERT_NE(constants.ColumnNumber, nullptr);
    TBkEvElement* pass = functions.GetConstant("LOOPBAND1");
    ASSERT_NE(pass, nullptr);

    // Data sets and environment are set before Prepare, which needs them to resolve field names
    // and constants. Reset then gives the aggregates a defined start.
    auto printable = [&](const char* expression) {
        auto ev = std::make_unique<TBkEvaluator>();
        ev->SetDatasets(&run);
        ev->SetEnvironment(&functions);
        ev->Prepare(expression);
        ev->Reset();
        return ev;
    };
    auto header = printable("REPORTTITLE + ' - Page ' + PAGENUMBER + '/' + COLUMNNUMBER");
    auto footer = printable("Zone + ': ' + SUM(Qty) + ' in ' + COUNT");
    auto loop = printable("'Pass ' + LOOPBAND1");

    std::vector<std::string> printed;
    int page = 0;
    auto newPage = [&] {
        // The header is read after both constants are set, so it shows the page that is just
        // beginning.
        TBkEvEnvironment::SetIntegerConstant(constants.PageNumber, ++page);
        TBkEvEnvironment::SetIntegerConstant(constants.ColumnNumber, 1);
        printed.push_back(header->AsString());
    };
    // One page per group; the group footer is printed on the group's last record.
    size_t record = 0;
    for (orders.First(); !orders.Eof(); orders.Next(), ++record) {
        const std::string zone = orders.FieldByName("Zone")->AsString();
        if (record == 0 || zone != rows[record - 1].first) {
            newPage();
            // Clears SUM and COUNT before the group's first record is added; done after
            // DoAggregate it would lose that record.
            footer->Reset();
        }
        footer->DoAggregate();
        // Looks one row ahead so that the footer is read while the data set still stands on the
        // group's last record and Zone names the right group. Zone A gives 1 + 2 = 3 in 2 records,
        // zone B 3 + 4 + 5 = 12 in 3.
        if (record + 1 == std::size(rows) || zone != rows[record + 1].first)
            printed.push_back(footer->AsString());
    }
    newPage();
    TBkEvEnvironment::SetIntegerConstant(constants.ColumnNumber, 2);
    for (int i = 0; i < 3; ++i) {
        // Only the constant changes; the loop expression is not prepared again between passes.
        UpdateConstant(pass, TBkEvResult::Int(i));
        printed.push_back(loop->AsString());
    }
    printed.push_back(header->AsString());

    EXPECT_EQ(printed, (std::vector<std::string>{
                           "Zone totals - Page 1/1",
                           "A: 3 in 2",
                           "Zone totals - Page 2/1",
                           "B: 12 in 3",
                           "Zone totals - Page 3/1",
                           "Pass 0",
                           "Pass 1",
                           "Pass 2",
                           "Zone totals - Page 3/2",
                       }));

    // The expressions were prepared against this environment, so they are released before it is
    // unprepared.
    header.reset();
    footer.reset();
    loop.reset();
    BkUnprepareRunEnvironments(functions);
    EXPECT_FALSE(functions.Prepared());
    // The environment must not keep pointing at the list of a run that has ended.
    EXPECT_NE(functions.GetDatasets(), &run);
    // The next run finds the constants anew.
    TBkDataSetList next;
    const TBkRunConstants again = BkPrepareRunEnvironments(functions, &next, "");
    EXPECT_NE(again.PageNumber, nullptr);
    EXPECT_EQ(eval("REPORTTITLE", &functions), "S:");
    BkUnprepareRunEnvironments(functions);
}

// Entries the environment lacks come back as null handles, and the setters accept these. A page
// number that is an expression instead of a literal is left alone: setting 5 still reads as 1 + 0
// = 1.
TEST(RunEnvironments, AReportWithoutTheEntriesRunsWithoutConstants) {
    TBkEvEnvironment functions;
    functions.AddFunction("PAGENUMBER", "1 + 0"); // no single literal
    TBkDataSetList run;
    const TBkRunConstants c = BkPrepareRunEnvironments(functions, &run, "Title");
    EXPECT_EQ(c.ColumnNumber, nullptr);
    EXPECT_EQ(c.ReportTitle, nullptr);
    TBkEvEnvironment::SetIntegerConstant(c.PageNumber, 5);
    EXPECT_EQ(eval("PAGENUMBER", &functions), "I:1");
    BkUnprepareRunEnvironments(functions);
}

} // namespace

} // namespace environment_run_test
