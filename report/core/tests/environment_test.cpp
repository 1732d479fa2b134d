/*
 * Tests the function library and the named expressions of an evaluation environment. The library
 * creates function elements by name; the environment holds expressions that others can use by name
 * once it is prepared. A single literal then acts as a constant whose change reaches the
 * expressions already prepared with it. The global environment serves as a fallback for names a
 * report does not define. The streaming tests read and write an environment as two parallel lists,
 * names and expressions.
 */
#include "fn_support.h"

#include "classlib/component/class_registry.h"
#include "classlib/component/filer.h"
#include "classlib/component/text_stream.h"
#include "classlib/data/dataset.h"
#include "classlib/format/date_time.h"
#include "report/core/engine_texts.h"
#include "report/core/function_library.h"

#include <gtest/gtest.h>

namespace environment_test {

using namespace report;
using namespace fn_support;
using ev_doubles::describe;

namespace {

class Environment : public ::testing::Test {
protected:
    // Keeps number and date texts independent of the machine. A test may put another locale on top
    // for a narrower scope.
    classlib::ScopedFormatSettings english{English()};
    TBkEvEnvironment env;
};

// Turns an exception into its message so that a test can compare texts. When nothing is thrown it
// returns a text of its own, which makes a missing exception fail the comparison.
std::string raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

// A function element that answers its name, to tell registrations apart.
template <int N> class Tagged : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override { result = TBkEvResult::Int(N); }
};

// Adding a name twice keeps both entries, and they stay reachable by index, but a lookup by name
// stops at the first. An unknown name yields an element that carries the message, not a null
// pointer, so the caller can place it in an expression like any other.
TEST(FunctionLibrary, FirstEntryOfANameWinsAndUnknownNamesAreErrorElements) {
    TBkFunctionLibrary library;
    library.Add(BkFunctionClass<Tagged<1>>, "TWICE", "TWICE|first", "us", "7");
    library.Add(BkFunctionClass<Tagged<2>>, "TWICE", "TWICE|second", "us", "7");
    EXPECT_EQ(library.Count(), 2);
    EXPECT_EQ(library.GetEntry(1)->Description, "TWICE|second");
    EXPECT_EQ(library.GetEntry(2), nullptr);
    EXPECT_EQ(library.GetEntry(-1), nullptr);

    auto element = library.GetFunction("twice");
    ASSERT_TRUE(dynamic_cast<Tagged<1>*>(element.get()));
    auto unknown = library.GetFunction("NOPE");
    auto* error = dynamic_cast<TBkEvElementError*>(unknown.get());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Message, "Unknown function : NOPE");
}

// The interface getters have to lead to the same objects as the concrete accessors. eval is called
// here without an environment, so AppName is found through the global one.
TEST(FunctionLibrary, TheUnitInstallsItsLibraryAndGlobalEnvironment) {
    EXPECT_EQ(BkFunctionLibrary(), &BkTheFunctionLibrary());
    EXPECT_EQ(BkGlobalEnvironment(), &BkTheGlobalEnvironment());
    TBkEvEnvironment& global = BkTheGlobalEnvironment();
    ASSERT_EQ(global.Count(), 3);
    EXPECT_EQ(global.Strings(0), "APPSTARTTIME");
    EXPECT_EQ(global.Strings(1), "APPSTARTDATE");
    EXPECT_EQ(global.Strings(2), "APPNAME");
    EXPECT_EQ(eval("AppName"), "S:report_core_tests");
}

// The start time is turned into a text when the environment is created, not when it is read. That
// is why a second environment is created under the comma locale, and why its entries hold finished
// quoted literals.
TEST_F(Environment, GlobalEntriesAreTheStartInTheLocaleFormats) {
    const double start = classlib::EncodeDate(2021, 3, 4) + classlib::EncodeTime(13, 5, 6, 0);
    auto global = CreateBkGlobalEnvironment(start, "Kanterix");
    global->Prepare();
    TBkEvResult r;
    global->Value("AppStartTime", r);
    EXPECT_EQ(describe(r), "S:1:05:06 PM");
    global->Value("appstartdate", r);
    EXPECT_EQ(describe(r), "S:3/4/2021");
    global->Value("APPNAME", r);
    EXPECT_EQ(describe(r), "S:Kanterix");

    classlib::ScopedFormatSettings comma{DecimalComma()};
    auto local = CreateBkGlobalEnvironment(start, "Kanterix");
    EXPECT_EQ(local->Entry(0)->Expression(), "'13:05:06'");
    EXPECT_EQ(local->Entry(1)->Expression(), "'04.03.2021'");
}

// Names are stored in capitals and compared without regard to case. The second AddFunction is
// ignored, so the expression stays 0 and does not become 5.
TEST_F(Environment, AddingKeepsAnExistingEntryAndDeletingFindsAnyCase) {
    env.AddFunction("PageNumber", "0");
    env.AddFunction("pageNumber", "5");
    ASSERT_EQ(env.Count(), 1);
    EXPECT_EQ(env.Strings(0), "PAGENUMBER");
    EXPECT_EQ(env.Entry(0)->Expression(), "0");
    env.DeleteFunction("pagenumber");
    EXPECT_EQ(env.Count(), 0);
    env.DeleteFunction("missing"); // nothing to do
}

TEST_F(Environment, ConstantsChangeInPlaceForEveryExpressionThatNamesThem) {
    env.AddFunction("PAGENUMBER", "0");
    env.AddFunction("REPORTTITLE", "''");
    env.AddFunction("SUMMED", "1+1");
    // The constants exist as elements only while the environment is prepared.
    EXPECT_EQ(env.GetConstant("PAGENUMBER"), nullptr); // not prepared
    env.Prepare();

    // Both evaluators are prepared once, before the first change. The later reads show the new
    // values without another Prepare.
    TBkEvaluator page, title;
    page.SetEnvironment(&env);
    title.SetEnvironment(&env);
    page.Prepare("'Page ' + PAGENUMBER");
    title.Prepare("REPORTTITLE");

    TBkEvElement* pageNumber = env.GetConstant("pagenumber");
    ASSERT_TRUE(dynamic_cast<TBkEvElementConstant*>(pageNumber));
    for (int n = 1; n <= 3; ++n) {
        TBkEvEnvironment::SetIntegerConstant(pageNumber, n);
        EXPECT_EQ(page.AsString(), "Page " + std::to_string(n));
    }
    TBkEvEnvironment::SetStringConstant(env.GetConstant("REPORTTITLE"), "Zones");
    EXPECT_EQ(title.AsString(), "Zones");

    // Kinds go only where they fit.
    TBkEvEnvironment::SetIntegerConstant(env.GetConstant("REPORTTITLE"), 5);
    EXPECT_EQ(title.AsString(), "Zones");
    env.UpdateConstant("REPORTTITLE", TBkEvResult::Int(5));
    EXPECT_EQ(title.AsString(), "Zones");
    env.UpdateConstant("REPORTTITLE", TBkEvResult::String("Users"));
    EXPECT_EQ(title.AsString(), "Users");
    TBkEvEnvironment::SetStringConstant(pageNumber, "x");
    TBkEvEnvironment::SetFloatConstant(pageNumber, 2.5);
    EXPECT_EQ(page.AsString(), "Page 2.5");
    TBkEvEnvironment::SetBooleanConstant(pageNumber, true);
    EXPECT_EQ(page.AsString(), "Page True");
    UpdateConstant(pageNumber, TBkEvResult::Int(9));
    EXPECT_EQ(page.AsString(), "Page 9");

    // Only single literals are constants.
    TBkEvElement* summed = env.GetConstant("SUMMED");
    // 1+1 is prepared as an operator and not as a literal. GetConstant still returns that element,
    // but setting 7 on it changes nothing and the entry stays 2.
    EXPECT_TRUE(dynamic_cast<TBkEvElementOperator*>(summed));
    TBkEvEnvironment::SetIntegerConstant(summed, 7);
    EXPECT_EQ(eval("SUMMED", &env), "I:2");
    EXPECT_EQ(env.GetConstant("NOSUCH"), nullptr);
    // A null element is accepted and ignored, so the result of a failed GetConstant can be passed
    // straight on.
    TBkEvEnvironment::SetIntegerConstant(nullptr, 1);
}

// Evaluating A enters B, which asks for A while A is still being calculated; the re-entry gives an
// error value instead of endless recursion.
TEST_F(Environment, RecursionIsAnErrorAtThePointOfReentry) {
    env.AddFunction("A", "B");
    env.AddFunction("B", "A");
    env.AddFunction("SELF", "SELF + 1");
    env.Prepare();
    EXPECT_EQ(eval("A", &env), "E:Recursive calls not allowed");
    EXPECT_EQ(eval("SELF", &env), "E:Recursive calls not allowed");
    // The entry is free again afterwards.
    EXPECT_EQ(eval("A", &env), "E:Recursive calls not allowed");
}

// An unknown name gives an error value even before preparation, whereas a known but unprepared
// entry throws. Callers have to deal with both.
TEST_F(Environment, ValuesByNameAndTheUnpreparedError) {
    env.AddFunction("TWO", "1 + 1");
    TBkEvResult r;
    env.Value("nothing", r);
    EXPECT_EQ(describe(r), "E:");
    EXPECT_EQ(raised([&] { env.Value("TWO", r); }), "Evaluator not prepared");
    env.Prepare();
    env.Value("two", r);
    EXPECT_EQ(describe(r), "I:2");

    auto unknown = env.Element("Missing");
    auto* error = dynamic_cast<TBkEvElementError*>(unknown.get());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Message, "Unknown function : Missing");
}

// Two Prepare calls need two Unprepare calls, so the first Unprepare leaves the constants in
// place. LATER is added while the environment is prepared and can be used at once.
TEST_F(Environment, PreparationCountsAndNewEntriesJoinAPreparedEnvironment) {
    env.AddFunction("ONE", "1");
    env.Prepare();
    env.Prepare();
    env.Unprepare();
    EXPECT_TRUE(env.Prepared());
    EXPECT_NE(env.GetConstant("ONE"), nullptr);
    env.AddFunction("LATER", "2");
    EXPECT_EQ(eval("ONE + LATER", &env), "I:3");
    env.Unprepare();
    EXPECT_FALSE(env.Prepared());
    EXPECT_EQ(env.GetConstant("ONE"), nullptr);
    // If the count went to -1 here, the single Prepare below would bring it back to 0 and the
    // entries would stay unprepared.
    env.Unprepare(); // no count below zero
    env.Prepare();
    EXPECT_EQ(eval("ONE + LATER", &env), "I:3");
}

TEST_F(Environment, EntriesReadTheEnvironmentsDataSets) {
    classlib::TClientDataSet orders;
    orders.setObjectName("Orders");
    orders.CreateField("Price", classlib::TFieldType::ftInteger);
    orders.CreateDataSet();
    orders.Append();
    orders.FieldByName("Price")->SetAsInteger(21);
    orders.Post();
    TBkDataSetList run{&orders};
    // Set before Prepare, because the entry's expression names a field of one of these data sets.
    // Orders.Price * 2 then gives 21 * 2 = 42.
    env.SetDatasets(&run);
    env.AddFunction("DOUBLED", "Orders.Price * 2");
    env.Prepare();
    EXPECT_EQ(eval("DOUBLED", &env), "I:42");
    EXPECT_EQ(env.GetDatasets(), &run);
    env.SetDatasets(nullptr);
    // Passing nullptr does not leave a null pointer behind, so callers need not check for one.
    EXPECT_NE(env.GetDatasets(), nullptr); // an own, empty list
}

TEST_F(Environment, ADeletedEntryLeavesNoDanglingWrapper) {
    env.AddFunction("GONE", "7");
    env.Prepare();
    TBkEvaluator ev;
    ev.SetEnvironment(&env);
    ev.Prepare("GONE");
    // Proves that the expression worked while the entry existed, which makes the exception below a
    // result of the deletion.
    EXPECT_EQ(ev.AsInteger(), 7);
    env.DeleteFunction("GONE");
    TBkEvResult r;
    // The evaluator still refers to the deleted entry by way of its prepared expression. Reading
    // it has to end in an exception and not in access to freed memory.
    EXPECT_EQ(raised([&] { ev.Value(r); }), "Evaluator not prepared");
    env.Clear();
    EXPECT_EQ(env.Count(), 0);
}

// Assign replaces the target's contents, so OLD disappears. The copy gets an entry object of its
// own with the same expression, and the two environments can be changed or destroyed separately.
TEST_F(Environment, AssignCopiesNamesAndExpressions) {
    env.AddFunction("A", "1");
    TBkEvEnvironment copy;
    copy.AddFunction("OLD", "0");
    copy.Assign(env);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Strings(0), "A");
    ASSERT_NE(copy.Entry(0), nullptr);
    EXPECT_NE(copy.Entry(0), env.Entry(0));
    EXPECT_EQ(copy.Entry(0)->Expression(), "1");
}

// APPNAME is not defined in the report's environment and is found in the global one, which gets
// prepared as a side effect. Unpreparing the report's environment leaves the global one prepared,
// so other expressions can go on using it.
TEST(GlobalEnvironment, EntriesStayPreparedOnceAnExpressionUsedThem) {
    auto global = CreateBkGlobalEnvironment(0, "App");
    IBkEvEnvironment* saved = BkGlobalEnvironment();
    SetBkGlobalEnvironment(global.get());
    {
        TBkEvEnvironment reportEnv;
        reportEnv.AddFunction("TITLE", "APPNAME + '!'");
        reportEnv.Prepare();
        EXPECT_TRUE(global->Prepared());
        EXPECT_EQ(eval("TITLE", &reportEnv), "S:App!");
        reportEnv.Unprepare();
    }
    EXPECT_TRUE(global->Prepared());
    EXPECT_EQ(eval("AppName"), "S:App");
    // Has to happen before the local global environment is destroyed at the end of the test, or
    // the process-wide pointer would be left dangling.
    SetBkGlobalEnvironment(saved);
}

// ---------------------------------------------------------------- streaming

class EnvironmentStream : public ::testing::Test {
protected:
    // The reader creates the object from the class name in the text, so the class has to be
    // registered before the first read.
    static void SetUpTestSuite() { classlib::RegisterClass<TEnvironmentHolder>(); }

    // Goes through the binary form, as a stored form would. No existing component is passed, so
    // the reader creates one and the caller owns it. A result of another class would give a null
    // pointer, which the tests assert against.
    static std::unique_ptr<TEnvironmentHolder> read(const std::string& text) {
        const auto binary = classlib::ObjectTextToBinary(text);
        return std::unique_ptr<TEnvironmentHolder>(
            dynamic_cast<TEnvironmentHolder*>(classlib::ReadComponentData(binary, nullptr)));
    }
};

// Names and expressions belong together by position. Quotes are doubled in the text form, so
// '''Zones''' loads as the expression 'Zones' with its quotes. Unlike AddFunction, loading keeps
// the spelling of a name, here Heading, while lookups still ignore case.
TEST_F(EnvironmentStream, LoadsExactlyTheStreamedNamesAndExpressions) {
    const std::string text = "object Rep: TEnvironmentHolder\n"
                             "  Functions.Strings = (\n"
                             "    'PAGENUMBER'\n"
                             "    'COLUMNNUMBER'\n"
                             "    'REPORTTITLE'\n"
                             "    'LOOPBAND1'\n"
                             "    'Heading')\n"
                             "  Functions.DATA = (\n"
                             "    '0'\n"
                             "    '0'\n"
                             "    '''Zones'''\n"
                             "    '0'\n"
                             "    'REPORTTITLE + PAGENUMBER')\n"
                             "end\n";
    auto holder = read(text);
    ASSERT_NE(holder, nullptr);
    TBkEvEnvironment& f = *holder->Functions();
    ASSERT_EQ(f.Count(), 5);
    const char* names[] = {"PAGENUMBER", "COLUMNNUMBER", "REPORTTITLE", "LOOPBAND1", "Heading"};
    const char* expressions[] = {"0", "0", "'Zones'", "0", "REPORTTITLE + PAGENUMBER"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.Strings(i), names[i]);
        ASSERT_NE(f.Entry(i), nullptr);
        EXPECT_EQ(f.Entry(i)->Expression(), expressions[i]);
    }
    f.Prepare();
    // REPORTTITLE + PAGENUMBER joins the text Zones and the number 0 into Zones0.
    EXPECT_EQ(eval("HEADING", &f), "S:Zones0");

    // Written back the same way.
    const std::string written = classlib::WriteComponentText(holder.get());
    EXPECT_NE(written.find("Functions.DATA = (\n"), std::string::npos) << written;
    auto again = read(written);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Functions()->Count(), 5);
    EXPECT_EQ(again->Functions()->Entry(4)->Expression(), "REPORTTITLE + PAGENUMBER");
}

// The error for PAGENUMBER shows that the entries made by the holder's constructor were removed
// and not merged with the loaded ones.
TEST_F(EnvironmentStream, ConstructorEntriesGoWhenNamesLoad) {
    auto holder = read("object Rep: TEnvironmentHolder\n"
                       "  Functions.Strings = (\n"
                       "    'ONLY')\n"
                       "  Functions.DATA = (\n"
                       "    '42')\n"
                       "end\n");
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->Functions()->Count(), 1);
    holder->Functions()->Prepare();
    EXPECT_EQ(eval("ONLY + PAGENUMBER", holder->Functions()), "E:Unknown function : PAGENUMBER");
}

// The list has two expressions for one name, so the second, at index 1, has no place to go. The
// message names the component and the property path, which shows where in the stream the reading
// failed.
TEST_F(EnvironmentStream, ADamagedDataListIsTheStreamErrorAndLeavesNothingHalfFilled) {
    const std::string tooLong = "object Rep: TEnvironmentHolder\n"
                                "  Functions.Strings = (\n"
                                "    'A')\n"
                                "  Functions.DATA = (\n"
                                "    '1'\n"
                                "    '2')\n"
                                "end\n";
    EXPECT_EQ(raised([&] { read(tooLong); }),
              "Error reading Rep.Functions.DATA: List index out of bounds (1)");
    const std::string wrongKind = "object Rep: TEnvironmentHolder\n"
                                  "  Functions.Strings = (\n"
                                  "    'A')\n"
                                  "  Functions.DATA = (\n"
                                  "    1)\n"
                                  "end\n";
    EXPECT_NE(raised([&] { read(wrongKind); }).find("string expected"), std::string::npos);

    // Read into an existing component: the environment is left empty, not half filled.
    TEnvironmentHolder holder;
    const auto binary = classlib::ObjectTextToBinary(tooLong);
    EXPECT_THROW(classlib::ReadComponentData(binary, &holder), classlib::EReadError);
    EXPECT_EQ(holder.Functions()->Count(), 0);
}

// A list of expressions shorter than the names is accepted, and the surplus name counts as unknown
// when it is evaluated. AddFunction then completes the name already present, so the count stays 2
// instead of rising to 3.
TEST_F(EnvironmentStream, NamesWithoutExpressionsAreNoEntries) {
    auto holder = read("object Rep: TEnvironmentHolder\n"
                       "  Functions.Strings = (\n"
                       "    'A'\n"
                       "    'B')\n"
                       "  Functions.DATA = (\n"
                       "    '1')\n"
                       "end\n");
    ASSERT_NE(holder, nullptr);
    TBkEvEnvironment& f = *holder->Functions();
    f.Prepare();
    EXPECT_EQ(eval("A", &f), "I:1");
    EXPECT_EQ(eval("B", &f), "E:Unknown function : B");
    EXPECT_EQ(f.GetConstant("B"), nullptr);
    f.AddFunction("b", "2"); // the name is there; the entry is made
    EXPECT_EQ(f.Count(), 2);
    EXPECT_EQ(eval("B", &f), "I:2");
}

} // namespace

} // namespace environment_test
