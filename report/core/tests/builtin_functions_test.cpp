/*
 * Evaluates the report engine's built-in functions as expression texts and compares each result,
 * written as a kind letter and a value, with an expected string. The scalar functions go through
 * expectVectors, which runs a table of expressions under an English and then a decimal-comma
 * locale. The aggregates go through aggregate, which changes a constant, calls DoAggregate after
 * each change and reads the value before and after a Reset. Tests that change the code page or the
 * clock restore it in the destructor of a local object. The last test checks the registered table
 * itself: its order, descriptions and lookup.
 */
#include "fn_support.h"

#include "classlib/format/date_time.h"
#include "platform/text_codec.h"
#include "report/core/builtin_functions.h"
#include "report/core/function_library.h"

#include <gtest/gtest.h>

namespace builtin_functions_test {

using namespace report;
using namespace fn_support;

namespace {

struct Vector {
    const char* expression;
    const char* english;
    const char* comma = nullptr; // under the decimal-comma locale, when it differs
};

// An expression without a comma text must give the same result under both locales. STR(2.5) has
// one, so it is expected as S:2.5 in the first pass and as S:2,5 in the second.
void expectVectors(const std::vector<Vector>& vectors) {
    for (bool comma : {false, true}) {
        // Scoped to the loop body, so the settings of one pass end before the next pass sets its
        // own.
        classlib::ScopedFormatSettings locale{comma ? DecimalComma() : English()};
        for (const Vector& v : vectors) {
            const char* expected = comma && v.comma ? v.comma : v.english;
            EXPECT_EQ(eval(v.expression), expected)
                << v.expression << (comma ? " (decimal comma)" : " (English)");
        }
    }
}

// Errors in an argument are not treated alike: TYPEOF turns one into the string ERROR, while
// STR(1/0) replaces the division's message with its own. IF wants a real boolean as its condition,
// so the integer 1 is refused instead of counting as true.
TEST(BuiltinFunctions, LogicAndConversion) {
    expectVectors({
        {"IF(1 = 1, 'a', 2)", "S:a"},
        {"IF(1 = 2, 'a', 2)", "I:2"},
        {"IF(1, 'a', 'b')", "E:Wrong arguments for IF"},
        {"IF(TRUE, 1)", "E:Wrong arguments for IF"},
        {"STR(2.5)", "S:2.5", "S:2,5"},
        {"STR(1/3)", "S:0.333333333333333", "S:0,333333333333333"},
        {"STR(7)", "S:7"},
        {"STR(TRUE)", "S:True"},
        {"STR('x')", "E:Conversion error"},
        {"STR(1/0)", "E:Conversion error"},
        {"STR(1, 2)", "E:Conversion error"},
        {"TRUE", "B:true"},
        {"FALSE", "B:false"},
        {"TRUE(1)", "E:Too many arguments"},
        {"TYPEOF(1)", "S:INTEGER"},
        {"TYPEOF(1/2)", "S:FLOAT"},
        {"TYPEOF('a')", "S:STRING"},
        {"TYPEOF(FALSE)", "S:BOOLEAN"},
        {"TYPEOF(UNKNOWNNAME)", "S:ERROR"},
        {"TYPEOF(1, 2)", "E:Wrong arguments for TypeOf"},
        {"FORMATNUMERIC('#,##0.00', 1234.5)", "S:1,234.50", "S:1.234,50"},
        {"FORMATNUMERIC('0;(0)', 0-3)", "S:(3)"},
        {"FORMATNUMERIC('0', 'x')", "E:"},
        {"FORMATNUMERIC(1, 2)", "E:"},
    });
}

// COPY counts characters from 1 and clamps instead of failing: starts of 0 and -5 act as 1, and a
// length of 10 from position 4 stops at the end and gives "lo". The length 2147483647 guards
// against adding start and length in 32 bits, which would overflow. A start of 2.0 is an error
// although it is a whole number, because it is a double.
TEST(BuiltinFunctions, Text) {
    expectVectors({
        {"UPPER('abc\xe9\xff')", "S:ABC\xc9\x9f"},
        {"UPPER('\xb5')", "S:\xb5"}, // its capital is not in the code page
        {"LOWER('ABC\xc9')", "S:abc\xe9"},
        {"PRETTY('hELLO wORLD')", "S:Hello world"},
        {"PRETTY('')", "S:"},
        {"UPPER(1)", "E:Wrong arguments for UPPER"},
        {"LOWER(1/0)", "E:Cannot divide by 0"},
        {"PRETTY()", "E:Missing argument for PRETTY"},
        {"UPPER('a', 'b')", "E:Missing argument for UPPER"},
        {"COPY('Hello', 0, 2)", "S:He"},
        {"COPY('Hello', 4, 10)", "S:lo"},
        {"COPY('Hello', 0-5, 2)", "S:He"},
        {"COPY('Hello', 6, 1)", "S:"},
        {"COPY('Hello', 2, 0)", "S:"},
        {"COPY('Hello', 2, 2147483647)", "S:ello"},
        {"COPY('Hello', 2.0, 1)", "E:"},
        {"COPY('Hello', 2)", "E:"},
    });
}

// COPY works on byte positions and drops a half character at either edge of the range. The text is
// a, 82 A0, 82 A2, b, so bytes 3 to 5 are A0 82 A2 and lose the leading trail byte, while bytes 3
// to 4 are A0 82 and lose both, leaving an empty string.
TEST(BuiltinFunctions, DoubleByteCharactersAreNeverCutInHalf) {
    // The code page is global to the process, so the destructor puts 1252 back even when the test
    // is left by an exception; the high characters in the Text test depend on it.
    struct CodePage {
        ~CodePage() { platform::setActiveCodePage(platform::CP_WINDOWS_1252); }
    } restore;
    // Must come before the vectors, since it decides which bytes are lead bytes. In the literals
    // below, the string is closed before the letter b because b is a hex digit and would otherwise
    // be read as part of the escape \xa2.
    platform::setActiveCodePage(932);
    // "a", then two double-byte characters (lead 0x82), then "b".
    expectVectors({
        {"COPY('a\x82\xa0\x82\xa2"
         "b', 3, 3)",
         "S:\x82\xa2"}, // starts on a trail byte
        {"COPY('a\x82\xa0\x82\xa2"
         "b', 3, 2)",
         "S:"},
        {"COPY('a\x82\xa0\x82\xa2"
         "b', 2, 2)",
         "S:\x82\xa0"},
        {"COPY('a\x82\xa0\x82\xa2"
         "b', 1, 2)",
         "S:a"}, // would end on a lead byte
        {"PRETTY('\x82\xa0XY')", "S:\x82\xa0xy"},
        {"UPPER('x\x82\x61')", "S:X\x82\x61"}, // the trail byte is no letter
    });
}

// DIV rounds both operands to integers before it divides and then truncates towards zero. DIV(7.5,
// 2) becomes 8 / 2 = 4, DIV(1, 0.4) becomes 1 / 0 and so reports a division by zero, and -7 / 2
// gives -3. INT also truncates towards zero, and FRAC keeps the sign. Values such as 1e10 that do
// not fit 32 bits are refused as wrong arguments.
TEST(BuiltinFunctions, Arithmetic) {
    expectVectors({
        {"INT(0-2.7)", "I:-2"},
        {"INT(3)", "I:3"},
        {"INT(2.9)", "I:2"},
        {"INT(1e10)", "E:Wrong arguments for INT"},
        {"INT('3')", "E:Wrong arguments for INT"},
        {"FRAC(0-2.75)", "D:-0.75"},
        {"FRAC(3)", "D:0"},
        {"FRAC('x')", "E:"},
        {"SQRT(16)", "D:4"},
        {"SQRT(2.25)", "D:1.5"},
        {"SQRT(0-1)", "E:Invalid argument to SQRT function"},
        {"SQRT('x')", "E:Invalid argument to SQRT function"},
        {"DIV(7, 2)", "I:3"},
        {"DIV(0-7, 2)", "I:-3"},
        {"DIV(7.5, 2)", "I:4"},
        {"DIV(6.5, 2)", "I:3"}, // halves round to even
        {"DIV(1, 0)", "E:Division by Zero"},
        {"DIV(1, 0.4)", "E:Division by Zero"},
        {"DIV(1)", "E:Wrong arguments for DIV"},
        {"DIV(1, 'x')", "E:Wrong arguments for DIV"},
        {"DIV(5e10, 2)", "E:Wrong arguments for DIV"},
        // The one quotient beyond 32 bits wraps instead of faulting.
        {"DIV(0-2147483647-1, 0-1)", "I:-2147483648"},
    });
}

TEST(BuiltinFunctions, TimeAndDateAreTheClockInTheLocaleFormats) {
    const double now = classlib::EncodeDate(2021, 3, 4) + classlib::EncodeTime(13, 5, 6, 0);
    // The clock is frozen at one moment, so both locale passes see the same time whatever the
    // machine's clock says. An empty source puts the previous behaviour back when restore is
    // destroyed.
    classlib::SetNowSource([now] { return now; });
    struct Restore {
        ~Restore() { classlib::SetNowSource({}); }
    } restore;
    expectVectors({
        {"TIME", "S:1:05:06 PM", "S:13:05:06"},
        {"DATE", "S:3/4/2021", "S:04.03.2021"},
        {"TIME(1)", "E:"},
        {"DATE('x')", "E:"},
    });
}

// ---------------------------------------------------------------- aggregates

// An expression aggregated once per value of X (an environment constant changed in place, as
// the run changes a band variable), then its value; after Reset, its value again.
struct Aggregated {
    std::string value;
    std::string afterReset;
};

// The order of the setup matters: X is prepared as the single literal 0 so that GetConstant can
// find it, the evaluator gets its environment before Prepare resolves the name X, and Reset clears
// the running values before the first record. env is declared before ev and so outlives it.
Aggregated aggregate(const std::string& expression, const std::vector<TBkEvResult>& values) {
    TBkEvEnvironment env;
    env.AddFunction("X", "0");
    env.Prepare();
    TBkEvaluator ev;
    ev.SetEnvironment(&env);
    ev.Prepare(expression);
    ev.Reset();
    TBkEvElement* x = env.GetConstant("X");
    for (const TBkEvResult& v : values) {
        // The constant changes first and is aggregated afterwards, so 1, 2, 3 bring SUM(X) to 1, 3
        // and 6. The new value may be of another kind than the 0 that X started with, which the
        // cases with strings, booleans and errors rely on.
        TBkEvEnvironment::SetConstant(x, v);
        ev.DoAggregate();
    }
    Aggregated out;
    TBkEvResult r;
    ev.Value(r);
    out.value = ev_doubles::describe(r);
    ev.Reset();
    ev.Value(r);
    out.afterReset = ev_doubles::describe(r);
    return out;
}

using R = TBkEvResult;

// Aggregates also have to advance when they sit inside other expressions. SUM(X * 2) + COUNT gives
// 2 + 4 + 6 = 12 plus 3 records, so 15, and the SUM inside IF receives the records too. After
// Reset an average over no records is 0 and not a division error.
TEST(Aggregates, OverThreeRecordsAndAfterReset) {
    const std::vector<R> records{R::Int(1), R::Int(2), R::Int(3)};
    const struct {
        const char* expression;
        const char* value;
        const char* afterReset;
    } cases[] = {
        {"SUM(X)", "I:6", "I:0"},
        {"COUNT", "I:3", "I:0"},
        {"AVERAGE(X)", "D:2", "D:0"},
        {"MAX(X)", "I:3", "I:0"},
        {"MIN(X)", "I:1", "I:0"},
        {"SUM(X * 2) + COUNT", "I:15", "I:0"},
        {"IF(TRUE, SUM(X), 0)", "I:6", "I:0"},
    };
    for (const auto& c : cases) {
        const Aggregated a = aggregate(c.expression, records);
        EXPECT_EQ(a.value, c.value) << c.expression;
        EXPECT_EQ(a.afterReset, c.afterReset) << c.expression;
    }
    // Value alone does not advance.
    EXPECT_EQ(aggregate("COUNT", {}).value, "I:0");
}

// The first value decides the kind that MAX and MIN compare against, and the winner keeps its own
// kind: MIN over 2.5 and 2 gives the integer 2. AVERAGE divides by the number of records,
// including those it does not add, so 3 and a boolean give 3 / 2 = 1.5. An integer sum past
// 2147483647 wraps to the negative end.
TEST(Aggregates, KindsOfValues) {
    const struct {
        const char* expression;
        std::vector<R> values;
        const char* value;
    } cases[] = {
        {"MAX(X)", {R::String("b"), R::String("a"), R::String("c")}, "S:c"},
        {"MIN(X)", {R::String("b"), R::String("ab"), R::String("c")}, "S:ab"},
        {"MIN(X)", {R::Bool(true), R::Bool(false)}, "B:false"},
        {"MAX(X)", {R::Bool(false), R::Bool(true)}, "B:true"},
        // Integers and doubles combine by value.
        {"SUM(X)", {R::Int(1), R::Double(2.5)}, "D:3.5"},
        {"SUM(X)", {R::Double(2.5), R::Int(1)}, "D:3.5"},
        {"MAX(X)", {R::Int(2), R::Double(2.5), R::Int(1)}, "D:2.5"},
        {"MIN(X)", {R::Double(2.5), R::Int(2)}, "I:2"},
        {"AVERAGE(X)", {R::Int(1), R::Double(2)}, "D:1.5"},
        {"SUM(X)", {R::Int(2147483647), R::Int(1)}, "I:-2147483648"},
        // A text spoils a sum; booleans and errors leave it.
        {"SUM(X)", {R::Int(1), R::String("x"), R::Int(2)}, "E:"},
        {"SUM(X)", {R::Int(1), R::Bool(true), R::Error("e"), R::Int(2)}, "I:3"},
        {"SUM(X)", {R::String("x")}, "E:"},
        {"AVERAGE(X)", {R::String("x"), R::Int(1)}, "E:"},
        {"AVERAGE(X)", {R::Int(3), R::Bool(true)}, "D:1.5"}, // counted, not added
        // Values of another kind than the running one are not compared.
        {"MAX(X)", {R::Int(1), R::String("z")}, "I:1"},
        {"MAX(X)", {R::Error("first"), R::Int(5)}, "E:first"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aggregate(c.expression, c.values).value, c.value) << c.expression;
}

// The error has to survive Reset, because a wrong argument count belongs to the expression and not
// to the records it has seen.
TEST(Aggregates, OtherArgumentCountsAreErrors) {
    const std::vector<R> records{R::Int(1), R::Int(2)};
    for (const char* e : {"SUM()", "SUM(X, 1)", "MAX(X, 1)", "MIN()", "AVERAGE(X, X)"}) {
        const Aggregated a = aggregate(e, records);
        EXPECT_EQ(a.value, "E:") << e;
        EXPECT_EQ(a.afterReset, "E:") << e;
    }
    EXPECT_EQ(aggregate("COUNT(1)", records).value, "E:COUNT - Too many arguments");
}

// One evaluator is prepared three times, so the last check also proves that Prepare clears the
// flag left by the expression before it.
TEST(Aggregates, FlaggedForTheirOwners) {
    TBkEvaluator ev;
    ev.Prepare("SUM(1) + 1");
    EXPECT_TRUE(ev.GetIsAggreg());
    ev.Prepare("COUNT");
    EXPECT_TRUE(ev.GetIsAggreg());
    ev.Prepare("IF(TRUE, 1, 2)");
    EXPECT_FALSE(ev.GetIsAggreg());
}

// ---------------------------------------------------------------- registration

TEST(Registration, TheUnitsTableInOrder) {
    TBkFunctionLibrary library;
    RegisterBkExprFunctions(library);
    const char* names[] = {"IF",    "STR", "UPPER", "LOWER", "PRETTY", "TIME",    "DATE",
                           "COPY",  "SUM", "COUNT", "MAX",   "MIN",    "AVERAGE", "TRUE",
                           "FALSE", "INT", "FRAC",  "SQRT",  "DIV",    "TYPEOF",  "FORMATNUMERIC"};
    // An assertion and not an expectation: GetEntry answers nullptr beyond the last entry, and the
    // loop dereferences what it gets.
    ASSERT_EQ(library.Count(), 21);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(library.GetEntry(i)->Name, names[i]);
    const TBkLibraryEntry* div = library.GetEntry(library.IndexOf("DIV"));
    EXPECT_EQ(div->Description, "DIV(<X>, <Y>) |Integer division of <X> by <Y>");
    EXPECT_EQ(div->ArgumentCode, "2NN");
    const TBkLibraryEntry* sum = library.GetEntry(library.IndexOf("SUM"));
    EXPECT_EQ(sum->Description, "SUM(<X>)|Sums the numeric <X>");
    EXPECT_EQ(sum->Vendor, library.GetEntry(0)->Vendor);
    EXPECT_TRUE(dynamic_cast<TBkEvAverageFunction*>(
        library.GetFunction("average").get())); // a new element of the class
}

} // namespace

} // namespace builtin_functions_test
