// STAND-IN: see ev_environment_standin.h.
#include "report/core/ev_environment_standin.h"

#include "classlib/component/filer.h"
#include "report/core/engine_texts.h"

#include <cctype>

namespace report {

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF.
std::string upperName(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

constexpr int SBkRecursiveCall = 65259; // "Recursive calls not allowed"

} // namespace

TBkEvEmbeddedFunction::TBkEvEmbeddedFunction(std::string expression)
    : expression_(std::move(expression)) {}

// The own evaluator computes the result, and the list argument is ignored. An entry whose
// expression leads back to itself gets an error result here instead of endless recursion.
void TBkEvEmbeddedFunction::Value(TBkFiFo&, TBkEvResult& result) {
    if (inEvaluation_) {
        result = TBkEvResult::Error(BkLoadStr(SBkRecursiveCall));
        return;
    }
    inEvaluation_ = true;
    // Clears the flag even when the evaluator throws; otherwise later calls would report
    // recursion.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{inEvaluation_};
    evaluator_.Value(result);
}

void TBkEvEmbeddedFunction::Reset() {
    evaluator_.Reset();
}

TBkEvElement* TBkEvEmbeddedFunction::Peek(size_t index) const {
    TBkFiFo* list = evaluator_.ElementList();
    return list ? list->Items(index) : nullptr;
}

TBkEvEnvironment::TBkEvEnvironment() = default;

TBkEvEnvironment::~TBkEvEnvironment() {
    entries_.clear();
}

TBkEvEmbeddedFunction* TBkEvEnvironment::Entry(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        return nullptr;
    return entries_[static_cast<size_t>(index)].get();
}

// A listed name is left alone even when it has no entry. A new one gets its data sets and
// environment before its expression is prepared, in the same order as in Prepare.
void TBkEvEnvironment::AddFunction(const std::string& name, const std::string& expression) {
    const std::string upper = upperName(name);
    if (IndexOf(upper) >= 0)
        return;
    // Add must run through the overridden Insert, which makes the null slot filled on the next
    // line.
    const int index = Add(upper);
    entries_[static_cast<size_t>(index)] = std::make_unique<TBkEvEmbeddedFunction>(expression);
    if (Prepared()) {
        TBkEvaluator& e = entries_[static_cast<size_t>(index)]->Evaluator();
        e.SetDatasets(GetDatasets());
        e.SetEnvironment(this);
        e.Prepare(expression);
    }
}

void TBkEvEnvironment::DeleteFunction(const std::string& name) {
    const int index = IndexOf(name);
    if (index >= 0)
        Delete(index);
}

// Destroys the entries at once but leaves the prepare count as it is, so functions added
// afterwards are prepared immediately if it was above zero.
void TBkEvEnvironment::Clear() {
    while (!entries_.empty())
        entries_.pop_back(); // the last first
    TStringList::Clear();
}

// The base call goes first, so an index it rejects by throwing leaves entries_ unchanged. Erasing
// destroys the entry, so pointers obtained from Entry or GetConstant must not be used afterwards.
void TBkEvEnvironment::Delete(int index) {
    TStringList::Delete(index);
    entries_.erase(entries_.begin() + index);
}

void TBkEvEnvironment::Insert(int index, const std::string& value) {
    TStringList::Insert(index, value);
    entries_.insert(entries_.begin() + index, nullptr);
}

std::unique_ptr<TBkEvElement> TBkEvEnvironment::Element(const std::string& name) {
    const int index = IndexOf(upperName(name));
    TBkEvEmbeddedFunction* entry = index >= 0 ? Entry(index) : nullptr;
    if (!entry)
        return std::make_unique<TBkEvElementError>(BkFormatText(SBkUnknownFunction, name));
    return std::make_unique<TBkEvElementWrapper>(entry);
}

// Only the step from 0 to 1 prepares the entries. The count rises first, so nested calls return at
// once.
void TBkEvEnvironment::Prepare() {
    if (prepareCount_++ != 0)
        return;
    for (int i = 0; i < Count(); ++i)
        if (TBkEvEmbeddedFunction* entry = Entry(i)) {
            entry->Evaluator().SetDatasets(GetDatasets());
            entry->Evaluator().SetEnvironment(this);
            entry->Evaluator().Prepare(entry->Expression());
        }
}

void TBkEvEnvironment::Unprepare() {
    // An extra call must not take the count to -1, or the next Prepare would see a nonzero count
    // and skip the entries.
    if (prepareCount_ == 0)
        return;
    if (--prepareCount_ == 0)
        for (int i = 0; i < Count(); ++i)
            if (TBkEvEmbeddedFunction* entry = Entry(i))
                entry->Evaluator().UnPrepare();
}

TBkEvElement* TBkEvEnvironment::GetConstant(const std::string& name) {
    const int index = IndexOf(upperName(name));
    TBkEvEmbeddedFunction* entry = index >= 0 ? Entry(index) : nullptr;
    if (!entry || !Prepared())
        return nullptr;
    return entry->Peek(0);
}

// A null element or one of another type makes the cast null, and nothing changes.
void TBkEvEnvironment::SetIntegerConstant(TBkEvElement* element, int32_t value) {
    if (auto* c = dynamic_cast<TBkEvElementConstant*>(element))
        c->Constant = TBkEvResult::Int(value);
}

void TBkEvEnvironment::SetStringConstant(TBkEvElement* element, std::string_view text) {
    if (auto* s = dynamic_cast<TBkEvElementString*>(element))
        s->Text.Assign(text);
}

// A listed name without an entry is treated like an unknown one: both give an error with an empty
// text.
void TBkEvEnvironment::Value(const std::string& name, TBkEvResult& result) {
    const int index = IndexOf(upperName(name));
    TBkEvEmbeddedFunction* entry = index >= 0 ? Entry(index) : nullptr;
    if (!entry) {
        result = TBkEvResult::Error({});
        return;
    }
    TBkFiFo none;
    entry->Value(none, result);
}

// Creates an own list on first need, so the evaluators are not handed null.
TBkDataSetList* TBkEvEnvironment::GetDatasets() {
    if (!datasets_) {
        ownDatasets_ = std::make_unique<TBkDataSetList>();
        datasets_ = ownDatasets_.get();
    }
    return datasets_;
}

// Switching away from the own list frees it; a list passed in stays the caller's. Prepared entries
// are not told of the change, so it belongs before Prepare.
void TBkEvEnvironment::SetDatasets(TBkDataSetList* list) {
    if (datasets_ == ownDatasets_.get() && list != datasets_)
        ownDatasets_.reset();
    datasets_ = list;
}

// The base class handles the names first, since the expressions in DATA are matched to them by
// index.
void TBkEvEnvironment::DefineProperties(classlib::TFiler& filer) {
    TStringList::DefineProperties(filer);
    filer.DefineProperty(
        "DATA",
        [this](classlib::TReader& reader) {
            std::vector<std::string> expressions;
            reader.ReadListBegin();
            while (!reader.EndOfList())
                expressions.push_back(reader.ReadString());
            reader.ReadListEnd();
            // With two names and three expressions the message gives index 2, the first one
            // without a name.
            if (expressions.size() > static_cast<size_t>(Count()))
                reader.Error("List index out of bounds (" + std::to_string(Count()) + ")");
            for (size_t i = 0; i < expressions.size(); ++i)
                if (!entries_[i])
                    entries_[i] = std::make_unique<TBkEvEmbeddedFunction>(expressions[i]);
        },
        [this](classlib::TWriter& writer) {
            writer.WriteListBegin();
            for (int i = 0; i < Count(); ++i) {
                // A missing entry is written as an empty string so that later expressions keep
                // their positions.
                TBkEvEmbeddedFunction* entry = Entry(i);
                writer.WriteString(entry ? entry->Expression() : std::string());
            }
            writer.WriteListEnd();
        },
        Count() > 0);
}

} // namespace report
