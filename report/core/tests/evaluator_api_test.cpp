/*
 * Exercises the calls around an evaluation: preparing and releasing, converting the result,
 * replacing the message texts, handing over data sets and aggregating. Each test gets a fresh
 * evaluator with the fakes installed and English formats in force. Failures inside an expression
 * are expected as error results, while the conversions turn them into exceptions, which raised
 * captures as text for comparison.
 */
#include "ev_describe.h"
#include "ev_doubles.h"

#include "classlib/format/errors.h"
#include "classlib/format/format_settings.h"
#include "report/core/evaluator_texts.h"

#include <functional>
#include <gtest/gtest.h>

namespace evaluator_api_test {

using namespace report;
using namespace ev_doubles;

namespace {

class Api : public ::testing::Test {
protected:
    // Must stay ahead of ev: members are destroyed in reverse order, and an evaluator that is
    // still prepared calls the global environment when it is destroyed.
    Installed installed;
    classlib::ScopedFormatSettings english{classlib::EnglishFormatSettings()};
    TBkEvaluator ev;
};

// Returns the message of a classlib exception, or a fixed text when nothing was thrown, so a
// missing exception fails the comparison. Exceptions of other types pass through.
std::string raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const classlib::Exception& e) {
        return e.what();
    }
    return "no exception";
}

TEST_F(Api, OnlyAnUnpreparedEvaluatorAndTheConversionsRaise) {
    TBkEvResult r;
    EXPECT_EQ(raised([&] { ev.Value(r); }), "Evaluator not prepared");
    EXPECT_EQ(raised([&] { ev.DoAggregate(); }), "Evaluator not prepared");
    ev.Prepare("1/0");
    ev.Value(r); // an error result, no exception
    EXPECT_EQ(r.Kind, resError);
    EXPECT_EQ(raised([&] { ev.AsString(); }), "Error in expression : Cannot divide by 0");
    EXPECT_EQ(raised([&] { ev.AsVariant(); }), "Error in expression : Cannot divide by 0");
    ev.Prepare("'x'");
    EXPECT_EQ(raised([&] { ev.AsInteger(); }), "Not a numeric value");
    EXPECT_EQ(raised([&] { ev.AsFloat(); }), "Not a numeric value");
    EXPECT_EQ(raised([&] { ev.AsBoolean(); }), "Not a boolean value");
    // A valid number, but above 2147483647, the largest 32-bit integer, so only the integer
    // conversion fails.
    ev.Prepare("3000000000.0");
    EXPECT_EQ(raised([&] { ev.AsInteger(); }), "Not a integer value");
    ev.UnPrepare();
    EXPECT_EQ(raised([&] { ev.AsString(); }), "Evaluator not prepared");
}

TEST_F(Api, Conversions) {
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The text of 1/3
    // stops at 15 digits, while AsFloat keeps the full double.
    const struct {
        const char* expression;
        const char* text;
        int integer;
        double number;
    } cases[] = {
        {"7", "7", 7, 7},
        {"2.5", "2.5", 2, 2.5},
        {"3.5", "3.5", 4, 3.5},
        {"-2.5 + 0", "-2.5", -2, -2.5},
        {"1/3", "0.333333333333333", 0, 1.0 / 3},
    };
    for (const auto& c : cases) {
        ev.Prepare(c.expression);
        EXPECT_EQ(ev.AsString(), c.text) << c.expression;
        EXPECT_EQ(ev.AsInteger(), c.integer) << c.expression;
        EXPECT_DOUBLE_EQ(ev.AsFloat(), c.number) << c.expression;
    }
    ev.Prepare("TRUE");
    EXPECT_EQ(ev.AsString(), "True");
    EXPECT_TRUE(ev.AsBoolean());
    EXPECT_EQ(ev.AsVariant(), QVariant(true));
    // Reading a string as a boolean ignores case, but the variant keeps the string and its
    // spelling.
    ev.Prepare("'fAlSe'");
    EXPECT_FALSE(ev.AsBoolean());
    EXPECT_EQ(ev.AsVariant(), QVariant(QString("fAlSe")));
    ev.Prepare("2 * 3");
    EXPECT_EQ(ev.AsVariant(), QVariant(6));
    ev.Prepare("1.5");
    EXPECT_EQ(ev.AsVariant(), QVariant(1.5));
    EXPECT_EQ(BkEvResultToString(TBkEvResult::Bool(false)), "False");
}

TEST_F(Api, TheEngineTextsCarryTheMessages) {
    // The texts are shared by the whole process, so they are reset on the way out, even if an
    // exception ends the test; otherwise later tests would see the German messages.
    struct Restore {
        ~Restore() { ResetEngineTexts(); }
    } restore;
    SetEngineTexts({{SBkDivideByZero, "Division durch 0"},
                    {SBkTrue, "Wahr"},
                    {SBkErrorInExpression, "Fehler: %s"}});
    EXPECT_EQ(evaluate(ev, "1/0"), "E:Division durch 0");
    // Adding a string turns the boolean into text, which takes the replaced word as well.
    ev.Prepare("TRUE + ''");
    EXPECT_EQ(ev.AsString(), "Wahr");
    ev.Prepare("1/0");
    EXPECT_EQ(raised([&] { ev.AsString(); }), "Fehler: Division durch 0");
}

TEST_F(Api, PreparationHoldsOneCountOnTheGlobalEnvironment) {
    ev.Prepare("1");
    ev.Prepare("2"); // re-parses: unprepares first
    EXPECT_EQ(installed.global.prepareCount, 1);
    ev.UnPrepare();
    // The second call finds nothing prepared and must leave the count at 0 instead of taking it to
    // -1.
    ev.UnPrepare();
    EXPECT_EQ(installed.global.prepareCount, 0);
    TBkEvResult r;
    // Calculate prepares, computes and releases in one call, so the evaluator is unprepared
    // afterwards although the result remains in r.
    ev.Calculate("6 * 7", r);
    EXPECT_EQ(describe(r), "I:42");
    EXPECT_FALSE(ev.Prepared());
    {
        // Leaves the block while still prepared, so the count can return to 0 only through the
        // destructor.
        TBkEvaluator scoped;
        scoped.Prepare("1");
        EXPECT_EQ(installed.global.prepareCount, 1);
    }
    EXPECT_EQ(installed.global.prepareCount, 0);
}

TEST_F(Api, DatasetListIsOwnedOnlyWhenMadeHere) {
    // The list is made on first request and the same pointer is returned after that. It belongs to
    // ev, so own must not be used once another list is set.
    TBkDataSetList* own = ev.GetDatasets();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->empty());
    EXPECT_EQ(ev.GetDatasets(), own);
    TBkDataSetList outside;
    ev.SetDatasets(&outside); // frees the own list
    EXPECT_EQ(ev.GetDatasets(), &outside);
    ev.SetDatasets(nullptr);
    EXPECT_NE(ev.GetDatasets(), &outside); // a new own list
}

TEST_F(Api, WithoutLibraryOrEnvironmentNamesAreUnknown) {
    // Clears the slots the fixture filled; its destructor still puts back the earlier pointers.
    // The messages below show bare names in upper case, so Total is reported as TOTAL.
    SetBkFunctionLibrary(nullptr);
    SetBkGlobalEnvironment(nullptr);
    EXPECT_EQ(evaluate(ev, "SUM(1)"), "E:Unknown function : SUM");
    EXPECT_EQ(evaluate(ev, "Total"), "E:Unknown function : TOTAL");
}

TEST_F(Api, EveryElementResets) {
    ev.Prepare("SUM(1) + SUM(2)");
    ev.DoAggregate();
    ev.DoAggregate();
    // Each sum advanced twice: (1 + 1) + (2 + 2) = 6.
    EXPECT_EQ(ev.AsInteger(), 6);
    ev.Reset();
    EXPECT_EQ(ev.AsInteger(), 0);
    ev.SetAggregate(true);
    EXPECT_TRUE(ev.GetAggregate());
    // Starting from 0 after the reset, this one read adds 1 and 2 and returns 3. A second read in
    // this mode would advance the sums again.
    EXPECT_EQ(ev.AsInteger(), 3); // Value in aggregate mode advances
    ev.SetAggregate(false);
}

} // namespace

} // namespace evaluator_api_test
