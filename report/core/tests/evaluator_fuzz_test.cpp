/*
 * Feeds the evaluator input that no user would type, to check that parsing and computing end in a
 * result instead of a crash. One test runs thousands of short random texts through the full
 * sequence of calls; the other uses huge expressions that would exhaust the stack if each level
 * were followed by recursion without a limit. Only the conversions may throw, so the other calls
 * stand outside the try block.
 */
#include "ev_doubles.h"

#include "classlib/data/dataset.h"
#include "classlib/format/errors.h"

#include <gtest/gtest.h>
#include <random>

namespace evaluator_fuzz_test {

using namespace report;
using namespace ev_doubles;

namespace {

// Random texts from the language's own pieces and stray characters: preparing and computing them
// never crashes or hangs; the only exceptions are the conversions'.
TEST(EvaluatorFuzz, RandomExpressionsNeverFault) {
    Installed installed;
    installed.global.add("PAGENUMBER", TBkEvResult::Int(1));
    classlib::TClientDataSet orders;
    orders.setObjectName("Orders");
    orders.CreateField("Name", classlib::TFieldType::ftString, 20);
    orders.CreateField("Amount", classlib::TFieldType::ftInteger);
    orders.CreateDataSet();
    orders.Append();
    orders.FieldByName("Amount")->SetAsInteger(5);
    orders.Post();
    TBkDataSetList datasets{&orders};

    // Mixes whole tokens with halves such as "SUM(", "[" and a lone quote, so many texts are
    // unbalanced. Some names resolve to fields or the environment, others such as x to nothing.
    static const char* pieces[] = {
        "1",     "42",    "1.5",        "3e2",    "'a'",         "'",
        "(",     ")",     "[",          "]",      "+",           "-",
        "*",     "/",     " or ",       " and ",  "not ",        "<",
        ">",     "=",     "<>",         "<=",     ">=",          " ",
        ",",     "SUM(",  "IF(",        "KINDS(", "COUNT",       "TRUE",
        "e",     ".",     "x",          "Amount", "Orders.Name", "[Orders.Amount]",
        "#",     "\t",    "PageNumber", "''",     "2147483647",  "0",
        "FALSE", "Notes", "(1)",        "',')"};
    // The fixed seed repeats the same texts on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> byte(1, 255);
    TBkEvaluator ev;
    ev.SetDatasets(&datasets);
    for (int n = 0; n < 4000; ++n) {
        std::string text;
        // The length is drawn once per text and may be 0, which tests the empty expression. Every
        // fifth text, 800 of the 4000, is made of random bytes from 1 to 255 instead of pieces.
        for (int i = length(random); i > 0; --i)
            text += (n % 5 == 4) ? std::string(1, char(byte(random))) : pieces[pick(random)];
        ev.Prepare(text);
        TBkEvResult r;
        ev.Value(r);
        ev.DoAggregate();
        ev.GetIsAggreg();
        ev.Reset();
        // An error result or a value that is not a number makes these throw. If AsString throws,
        // AsFloat is skipped for that text.
        try {
            ev.AsString();
            ev.AsFloat();
        } catch (const classlib::Exception&) {
        }
        // String results may hold at most 255 characters, whatever the input; the text is printed
        // so that the case can be repeated.
        ASSERT_LE(r.StringValue.size(), 255u) << text;
    }
}

TEST(EvaluatorFuzz, DeepNestingIsAnErrorNotAStackOverflow) {
    Installed installed;
    // Each entry builds depth in another way: parentheses, a chain of additions, repeated not,
    // repeated signs and nested calls. The additions look flat, yet 20000 of them must also be
    // refused.
    const std::string deep[] = {
        std::string(100000, '(') + "1" + std::string(100000, ')'),
        [] {
            std::string s;
            for (int i = 0; i < 20000; ++i)
                s += "1+";
            return s + "1";
        }(),
        [] {
            std::string s;
            for (int i = 0; i < 20000; ++i)
                s += "not ";
            return s + "TRUE";
        }(),
        std::string(50000, '-') + "1",
        std::string(50000, '+') + "1",
        [] {
            std::string s;
            for (int i = 0; i < 5000; ++i)
                s += "IF(TRUE,";
            return s + "1" + std::string(5000, ')');
        }(),
    };
    TBkEvaluator ev;
    for (const std::string& text : deep) {
        ev.Prepare(text);
        TBkEvResult r;
        ev.Value(r);
        // Prints only the first 20 characters, because the texts run to as many as 200001.
        EXPECT_EQ(r.Kind, resError) << text.substr(0, 20);
    }
    // A long but shallow chain still computes.
    std::string sum;
    // 300 additions plus the closing 1 give 301, so the depth limit must leave room for chains of
    // this length.
    for (int i = 0; i < 300; ++i)
        sum += "1+";
    ev.Prepare(sum + "1");
    EXPECT_EQ(ev.AsInteger(), 301);
}

} // namespace

} // namespace evaluator_fuzz_test
