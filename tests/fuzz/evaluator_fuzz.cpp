// Report expressions as the engine prepares and computes them, with the built-in functions and a
// data set whose fields names reach.
#include "fuzz_target.h"

#include "classlib/data/dataset.h"
#include "classlib/format/errors.h"
#include "report/core/evaluator.h"

#include <memory>
#include <string>

namespace evaluator_fuzz {
namespace {
using namespace report;

classlib::TClientDataSet& orders() {
    static classlib::TClientDataSet* set = [] {
        auto* s = new classlib::TClientDataSet;
        s->setObjectName("Orders");
        s->CreateField("Name", classlib::TFieldType::ftString, 20);
        s->CreateField("Amount", classlib::TFieldType::ftInteger);
        s->CreateField("Price", classlib::TFieldType::ftFloat);
        s->CreateDataSet();
        s->Append();
        s->FieldByName("Name")->SetAsString("Z\xFCrich-Ost");
        s->FieldByName("Amount")->SetAsInteger(5);
        s->Post();
        return s;
    }();
    return *set;
}

void run(kxfuzz::Input input) {
    TBkDataSetList datasets{&orders()};
    TBkEvaluator ev;
    ev.SetDatasets(&datasets);
    ev.Prepare(kxfuzz::ToString(input));
    TBkEvResult r;
    try {
        ev.Value(r);
        ev.DoAggregate();
        ev.DoAggregate();
        ev.Value(r);
        ev.Reset();
        ev.AsString();
        ev.AsFloat();
        ev.AsBoolean();
    } catch (const classlib::Exception&) {
    }
}

kxfuzz::Seeds seeds() {
    kxfuzz::Seeds out;
    int n = 0;
    for (const char* text :
         {"SUM(Amount) + 1.5 * [Orders.Amount]", "IF(Amount > 3, 'many', 'few')",
          "COPY(Orders.Name, 2, 3) + ' ' + STR(Price)", "not (1 < 2) or TRUE and (3 >= 3)",
          "FORMATNUMERIC('#,##0.00', 1234.5)", "COUNT", "DATE + 1", "INT(-7/2) = -3"})
        out.push_back({"expr" + std::to_string(n++), kxfuzz::ToBytes(text)});
    // At the evaluator's bounds: nesting far deeper than the parser takes (without its bound,
    // the stack runs out), and padding far longer than a result holds (gigabytes without).
    const size_t deep = 20000;
    out.push_back({"nesting-20000-deep",
                   kxfuzz::ToBytes(std::string(deep, '(') + "1" + std::string(deep, ')'))});
    out.push_back({"padding-to-2000000000", kxfuzz::ToBytes("PADLEFT('x', 2000000000)")});
    return out;
}

const kxfuzz::Registration registration("evaluator", run, seeds);
} // namespace
} // namespace evaluator_fuzz
