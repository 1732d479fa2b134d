/*
 * Runs expressions through the evaluator and compares a kind-prefixed text of the value, such as
 * I:14 for an integer, D:1.5 for a decimal or E: followed by a message. The fixture gives each
 * test its own evaluator, which then serves the expressions of that test one after another. Tables
 * of vectors pin precedence, coercion and error texts, while separate tests look at the
 * 255-character cut, the element list left by Prepare and a locale with a decimal comma.
 */
#include "ev_describe.h"
#include "ev_doubles.h"

#include "classlib/format/format_settings.h"

#include <gtest/gtest.h>

namespace evaluator_language_test {

using namespace report;
using namespace ev_doubles;

namespace {

// Members are built in the order they stand, so the library and the locale are in place before the
// evaluator exists, and it goes before they do.
class Language : public ::testing::Test {
protected:
    Installed installed;
    classlib::ScopedFormatSettings english{classlib::EnglishFormatSettings()};
    TBkEvaluator ev;
};

struct Vector {
    const char* expression;
    const char* result;
};

TEST_F(Language, DocumentedVectors) {
    // The vector "Notes" needs this function: its first three letters are taken as NOT even
    // without a space, and the rest, ES, is looked up and negated.
    installed.global.add("ES", TBkEvResult::Bool(true));
    // Division gives a decimal even when it comes out even, so 100/10/5 is D:2. An expression
    // splits at its first comparison, which leaves "2 = true" to be read as a number. AND and OR
    // on integers work bit by bit: 5 and 3 is 101 and 011, giving 1. Integer sums wrap at 32 bits,
    // yet a literal too large for them becomes a decimal. KINDS answers one letter per argument,
    // an empty one counting as an error.
    const Vector vectors[] = {
        {"2+3*4", "I:14"},
        {"10-4-3", "I:3"},
        {"10-4+3", "I:9"}, // a - b + c is a - (b - c)
        {"100/10/5", "D:2"},
        {"2*3/4", "D:1.5"},
        {"8/2*2", "D:8"},
        {"7/2", "D:3.5"},
        {"7/0", "E:Cannot divide by 0"},
        {"7.0/0", "E:Cannot divide by 0"},
        {"1 < 2 = true", "E:Illegal character in numeric contant \"2 = true\""},
        {"2 + 3 = 5", "B:true"},
        {"1 + 'a'", "S:1a"},
        {"'10' > '9'", "B:false"},
        {"'abc' = 'ABC'", "B:false"},
        {"'b' < 'ba'", "B:true"},
        {"TRUE and FALSE", "B:false"},
        {"TRUE or FALSE", "B:true"},
        {"5 and 3", "I:1"},
        {"5 OR 3", "I:7"},
        {"5.0 and 3", "E:Operator AND is not compatible with numeric expressions"},
        {"1 or 2 - 3", "I:-1"}, // 1 or (2 - 3)
        {"not (1 = 2)", "B:true"},
        {"not 5", "E:Invalid use of NOT"},
        {"Notes", "B:false"}, // the negation of ES
        {"-3*2", "I:-6"},
        {"2*-3", "E:Illegal character in numeric contant \"2*\""},
        {"5 - -3", "E:Error in expression : "},
        {"'abc", "E:Missing '"},
        {"'", "E:Missing '"},
        {"(1+2", "E:Missing )"},
        {"[Name", "E:Missing ]"},
        {"#1", "E:Error in expression : #1"},
        {"1.5", "D:1.5"},
        {"1,5", "E:Illegal character in numeric contant \"1,5\""},
        {"3000000000", "D:3000000000"},
        {"1e5", "D:100000"},
        {"1e-5", "E:Illegal character in numeric contant \"1e\""},
        {"SUM (1)", "E:Unknown function : SUM "},
        {"COPY(x,1", "E:Unknown function : "},
        {"NOSUCH(1)", "E:Unknown function : NOSUCH"},
        {"nosuch", "E:Unknown function : NOSUCH"},
        {"", "S: "},
        {"(1+2)*3", "I:9"},
        {"((2))", "I:2"},
        {"()", "E:Error in expression : "},
        {"'a+b' + 'c'", "S:a+bc"},
        {"'it''s'", "S:it''s"},
        {"+5", "I:5"},
        {"2147483647 + 1", "I:-2147483648"},
        {"65536 * 65536", "I:0"},
        {"KINDS(1, 1.5, 'a,b', (1,2), TRUE)", "S:IDSEB"},
        {"KINDS()", "S:"},
        {"KINDS(1,,2)", "S:IEI"},
        {"1 < 2 < 3", "E:Illegal character in numeric contant \"2 < 3\""},
    };
    // The evaluator is reused from row to row, so a row that ends in an error must leave nothing
    // behind that changes the next.
    for (const auto& v : vectors)
        EXPECT_EQ(evaluate(ev, v.expression), v.result) << v.expression;
}

TEST_F(Language, LongStringsAreCutTo255) {
    std::string text(300, 'x');
    EXPECT_EQ(evaluate(ev, "'" + text + "'"), "S:" + text.substr(0, 255));
    // Two literals of 200 stay under the limit, but their sum of 400 does not: the cut applies to
    // the result of an addition too.
    EXPECT_EQ(evaluate(ev, "'" + text.substr(0, 200) + "' + '" + text.substr(0, 200) + "'"),
              "S:" + text.substr(0, 255));
}

TEST_F(Language, CoercionsAndCombinations) {
    // An integer beside a decimal becomes a decimal, and a boolean beside a number turns both into
    // text, hence 1 + TRUE is "1True". Two booleans stay booleans, for which + is an error.
    const Vector vectors[] = {
        {"1 + 1.5", "D:2.5"},
        {"1.5 + 1", "D:2.5"},
        {"2 = 2.0", "B:true"},
        {"1.5 + 'a'", "S:1.5a"},
        {"1 + TRUE", "S:1True"},
        {"TRUE = 'True'", "B:true"},
        {"TRUE = 1", "B:false"}, // "True" against "1"
        {"TRUE = TRUE", "B:true"},
        {"TRUE <> FALSE", "B:true"},
        {"'abc' - 'a'", "E:Cannot subtract string expressions"},
        {"'abc' * 'a'", "E:Cannot multiply string expressions"},
        {"'abc' / 'a'", "E:Cannot divide string expressions"},
        {"'a' or 'b'", "E:Operator OR is not compatible with string expressions"},
        {"TRUE + TRUE", "E:Cannot add boolean expressions"},
        {"TRUE - TRUE", "E:Cannot subtract boolean expressions"},
        {"TRUE * TRUE", "E:Cannot multiply boolean expressions"},
        {"TRUE / TRUE", "E:Cannot divide boolean expressions"},
        {"TRUE < FALSE", "E:Operator < is not compatible with boolean expressions"},
        {"TRUE >= FALSE", "E:Operator >= is not compatible with boolean expressions"},
        {"1.5 or 2.5", "E:Operator OR is not compatible with numeric expressions"},
        {"4 <= 4", "B:true"},
        {"4.5 > 4", "B:true"},
        {"3 <> 3", "B:false"},
        // Errors pass upwards, the left one first.
        {"(7/0) + NOSUCH", "E:Cannot divide by 0"},
        {"1 + NOSUCH", "E:Unknown function : NOSUCH"},
        {"'a' = (1/0)", "E:Cannot divide by 0"},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(evaluate(ev, v.expression), v.result) << v.expression;
}

TEST_F(Language, ElementsAreInPrefixOrder) {
    // Seven elements: plus, 1, times, 2, KINDS, 3 and the end mark that closes the argument list.
    ev.Prepare("1 + 2 * KINDS(3)");
    TBkFiFo* list = ev.ElementList();
    ASSERT_EQ(list->Count(), 7u);
    // The cast gives null for an element of another kind, so op(i) is asserted before its Operator
    // is read.
    auto op = [&](size_t i) { return dynamic_cast<TBkEvElementOperator*>(list->Items(i)); };
    ASSERT_TRUE(op(0));
    EXPECT_EQ(op(0)->Operator, opPlus);
    EXPECT_TRUE(dynamic_cast<TBkEvElementConstant*>(list->Items(1)));
    ASSERT_TRUE(op(2));
    EXPECT_EQ(op(2)->Operator, opMul);
    EXPECT_TRUE(dynamic_cast<TBkEvElementConstant*>(list->Items(3)));
    EXPECT_TRUE(dynamic_cast<TBkEvElementFunction*>(list->Items(4)));
    EXPECT_TRUE(dynamic_cast<TBkEvElementConstant*>(list->Items(5)));
    EXPECT_TRUE(dynamic_cast<TBkEvElementArgumentEnd*>(list->Items(6)));
    EXPECT_TRUE(list->GetAndFree() != nullptr);
    EXPECT_EQ(list->Count(), 6u);
}

TEST_F(Language, DecimalsAreWrittenWithAPointInEveryLocale) {
    classlib::TFormatSettings comma = classlib::EnglishFormatSettings();
    comma.DecimalSeparator = ',';
    classlib::ScopedFormatSettings scoped(comma);
    EXPECT_EQ(evaluate(ev, "1.5 * 2"), "D:3");
    // A comma is refused in a literal even where the locale writes decimals with one.
    EXPECT_EQ(evaluate(ev, "1,5"), "E:Illegal character in numeric contant \"1,5\"");
    ev.Prepare("2.5");
    EXPECT_EQ(ev.AsString(), "2,5"); // results show the locale's separator
    ev.Prepare("2.5 + 'x'");
    EXPECT_EQ(ev.AsString(), "2,5x");
}

} // namespace

} // namespace evaluator_language_test
