/*
 * Keeps named expressions in a string list, with a parallel vector that holds an entry with its
 * own evaluator, or null, for each name. Insert, Delete and Clear change both together, so an
 * index means the same in each. Expressions reach an entry through the wrapper that Element
 * returns, and literals are changed in place through GetConstant and the setters. Prepare and
 * Unprepare are counted, and an entry is given the data sets and the environment just before its
 * expression is prepared. Removed entries move to a retired list that lasts as long as the
 * environment.
 */
#include "report/core/environment.h"

#include "classlib/component/filer.h"
#include "classlib/format/date_time.h"
#include "report/core/engine_texts.h"
#include "report/core/function_texts.h"

namespace report {

namespace {

// Set while any environment unprepares: the entries' own calls back into the global
// environment then do not count.
bool environmentUnpreparing = false;

// Changes only ASCII letters ('a' 97 becomes 'A' 65), whatever the locale; other bytes pass
// unchanged.
std::string upperName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return out;
}

} // namespace

// ---------------------------------------------------------------- embedded function

TBkEvEmbeddedFunction::TBkEvEmbeddedFunction(const std::string& expression)
    : evaluator_(std::make_unique<TBkEvaluator>()), expression_(expression) {}

TBkEvEmbeddedFunction::~TBkEvEmbeddedFunction() = default;

void TBkEvEmbeddedFunction::Value(TBkFiFo&, TBkEvResult& result) {
    if (inEvaluation_) {
        result = TBkEvResult::Error(BkLoadStr(SBkRecursiveCall));
        return;
    }
    // The destructor clears the flag even when the evaluator throws; otherwise later calls would
    // report recursion.
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(inEvaluation_);
    evaluator_->Value(result);
}

void TBkEvEmbeddedFunction::Reset() {
    evaluator_->Reset();
}

TBkEvElement* TBkEvEmbeddedFunction::Peek(size_t index) const {
    TBkFiFo* list = evaluator_->Prepared() ? evaluator_->ElementList() : nullptr;
    return list ? list->Items(index) : nullptr;
}

// ---------------------------------------------------------------- environment

TBkEvEnvironment::TBkEvEnvironment() = default;

TBkEvEnvironment::~TBkEvEnvironment() {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        it->reset();
    retired_.clear();
}

// The range check also covers the negative index of an unknown name, so FindEntry can pass on what
// IndexOf returns.
TBkEvEmbeddedFunction* TBkEvEnvironment::Entry(int index) const {
    return index >= 0 && index < static_cast<int>(entries_.size())
               ? entries_[static_cast<size_t>(index)].get()
               : nullptr;
}

TBkEvEmbeddedFunction* TBkEvEnvironment::FindEntry(const std::string& name) const {
    return Entry(IndexOf(name));
}

void TBkEvEnvironment::prepareEntry(TBkEvEmbeddedFunction& entry) {
    TBkEvaluator& ev = entry.Evaluator();
    ev.SetDatasets(GetDatasets());
    ev.SetEnvironment(this);
    ev.Prepare(entry.Expression());
}

// Null, from a name without an entry, is ignored. The entry object itself does not move in memory,
// so raw pointers to it stay valid.
void TBkEvEnvironment::retire(std::unique_ptr<TBkEvEmbeddedFunction> entry) {
    if (!entry)
        return;
    entry->Evaluator().UnPrepare();
    retired_.push_back(std::move(entry));
}

// A name can already be listed without an expression, as after streaming the names alone; it then
// gets this one in its existing slot.
void TBkEvEnvironment::AddFunction(const std::string& name, const std::string& expression) {
    const std::string key = upperName(name);
    int index = IndexOf(key);
    if (index >= 0 && entries_[static_cast<size_t>(index)])
        return;
    // Add must reach the overridden Insert, which makes the null slot that is filled below.
    if (index < 0)
        index = Add(key);
    auto& slot = entries_[static_cast<size_t>(index)];
    slot = std::make_unique<TBkEvEmbeddedFunction>(expression);
    if (Prepared())
        prepareEntry(*slot);
}

void TBkEvEnvironment::DeleteFunction(const std::string& name) {
    const int index = IndexOf(name);
    if (index >= 0)
        Delete(index);
}

std::unique_ptr<TBkEvElement> TBkEvEnvironment::Element(const std::string& name) {
    if (TBkEvEmbeddedFunction* entry = FindEntry(upperName(name)))
        return std::make_unique<TBkEvElementWrapper>(entry);
    return std::make_unique<TBkEvElementError>(BkFormatText(SBkUnknownFunction, name));
}

void TBkEvEnvironment::Value(const std::string& name, TBkEvResult& result) {
    TBkEvEmbeddedFunction* entry = FindEntry(upperName(name));
    if (!entry) {
        result = TBkEvResult::Error({});
        return;
    }
    TBkFiFo unused;
    entry->Value(unused, result);
}

TBkEvElement* TBkEvEnvironment::GetConstant(const std::string& name) {
    TBkEvEmbeddedFunction* entry = FindEntry(upperName(name));
    return entry ? entry->Peek(0) : nullptr;
}

// The cast yields null both for a null element and for another type, so nothing changes then.
// Otherwise the whole result is replaced, not only its number.
void TBkEvEnvironment::SetIntegerConstant(TBkEvElement* element, int32_t value) {
    if (auto* c = dynamic_cast<TBkEvElementConstant*>(element))
        c->Constant = TBkEvResult::Int(value);
}

void TBkEvEnvironment::SetFloatConstant(TBkEvElement* element, double value) {
    if (auto* c = dynamic_cast<TBkEvElementConstant*>(element))
        c->Constant = TBkEvResult::Double(value);
}

void TBkEvEnvironment::SetBooleanConstant(TBkEvElement* element, bool value) {
    if (auto* c = dynamic_cast<TBkEvElementConstant*>(element))
        c->Constant = TBkEvResult::Bool(value);
}

void TBkEvEnvironment::SetStringConstant(TBkEvElement* element, std::string_view text) {
    if (auto* s = dynamic_cast<TBkEvElementString*>(element))
        s->Text.Assign(text);
}

void TBkEvEnvironment::SetConstant(TBkEvElement* element, const TBkEvResult& result) {
    if (auto* c = dynamic_cast<TBkEvElementConstant*>(element))
        c->Constant = result;
    else if (auto* s = dynamic_cast<TBkEvElementString*>(element); s && result.Kind == resString)
        s->Text = result.StringValue;
}

void TBkEvEnvironment::UpdateConstant(const std::string& name, const TBkEvResult& result) {
    SetConstant(GetConstant(name), result);
}

void UpdateConstant(TBkEvElement* element, const TBkEvResult& result) {
    TBkEvEnvironment::SetConstant(element, result);
}

// The count rises before the loop, so a nested call made while entries are being prepared returns
// at once instead of starting over.
void TBkEvEnvironment::Prepare() {
    if (prepareCount_++ != 0)
        return;
    // Each entry's Prepare prepares the global environment again; for the global environment
    // itself that only counts.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i])
            prepareEntry(*entries_[i]);
}

void TBkEvEnvironment::Unprepare() {
    if (environmentUnpreparing && BkGlobalEnvironment() == this)
        return;
    environmentUnpreparing = true;
    struct ClearFlag {
        ~ClearFlag() { environmentUnpreparing = false; }
    } clearFlag;
    // Testing for a positive count keeps a surplus call from taking it to -1, where the next
    // Prepare would find it nonzero and prepare nothing.
    if (prepareCount_ > 0 && --prepareCount_ == 0)
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i])
                entries_[i]->Evaluator().UnPrepare();
}

TBkDataSetList* TBkEvEnvironment::GetDatasets() {
    if (!datasets_) {
        ownDatasets_ = std::make_unique<TBkDataSetList>();
        datasets_ = ownDatasets_.get();
    }
    return datasets_;
}

// Switching away from the own list frees it, while a list passed in stays the caller's. Entries
// receive the list only in prepareEntry, so it has to be set before Prepare.
void TBkEvEnvironment::SetDatasets(TBkDataSetList* datasets) {
    if (datasets_ == ownDatasets_.get() && datasets != datasets_)
        ownDatasets_.reset();
    datasets_ = datasets;
}

void TBkEvEnvironment::Assign(const TBkEvEnvironment& other) {
    // Without this test Clear would empty the source before it is copied.
    if (&other == this)
        return;
    Clear();
    for (int i = 0; i < other.Count(); ++i) {
        // Names without an entry are copied too and keep a null slot.
        const int index = Add(other.Strings(i));
        if (const TBkEvEmbeddedFunction* e = other.Entry(i)) {
            auto& slot = entries_[static_cast<size_t>(index)];
            slot = std::make_unique<TBkEvEmbeddedFunction>(e->Expression());
            if (Prepared())
                prepareEntry(*slot);
        }
    }
}

void TBkEvEnvironment::Clear() {
    // Retiring moves each entry out and leaves a null slot, which clear then drops. The prepare
    // count is not changed.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        retire(std::move(*it));
    entries_.clear();
    TStringList::Clear();
}

void TBkEvEnvironment::Insert(int index, const std::string& value) {
    // The base call comes first: if it throws for a bad index, entries_ is untouched and both
    // lists still match.
    TStringList::Insert(index, value); // checks the index
    entries_.insert(entries_.begin() + index, nullptr);
}

void TBkEvEnvironment::Delete(int index) {
    TStringList::Delete(index); // checks the index
    // Taken out before the erase, which would otherwise destroy an entry that wrappers may still
    // point to.
    auto entry = std::move(entries_[static_cast<size_t>(index)]);
    entries_.erase(entries_.begin() + index);
    retire(std::move(entry));
}

void TBkEvEnvironment::readData(classlib::TReader& reader) {
    // Everything is read and checked first, so that a damaged list leaves no half-filled
    // environment.
    std::vector<std::string> expressions;
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
        // With two names, a third expression arrives at index 2 and is refused before it is read.
        if (static_cast<int>(expressions.size()) >= Count()) {
            const int index = static_cast<int>(expressions.size());
            Clear();
            reader.Error("List index out of bounds (" + std::to_string(index) + ")");
        }
        try {
            expressions.push_back(reader.ReadString());
        } catch (...) {
            Clear();
            throw;
        }
    }
    reader.ReadListEnd();
    // Entries that already exist keep their expressions, and names beyond the end of the streamed
    // list stay as they are.
    for (size_t i = 0; i < expressions.size(); ++i)
        if (!entries_[i])
            entries_[i] = std::make_unique<TBkEvEmbeddedFunction>(expressions[i]);
}

void TBkEvEnvironment::DefineProperties(classlib::TFiler& filer) {
    // The names have to come before DATA, because reading DATA compares its length with the number
    // of names.
    TStringList::DefineProperties(filer);
    filer.DefineProperty(
        "DATA", [this](classlib::TReader& reader) { readData(reader); },
        [this](classlib::TWriter& writer) {
            // A missing entry is written as an empty string so that the expressions after it keep
            // their index.
            writer.WriteListBegin();
            for (const auto& entry : entries_)
                writer.WriteString(entry ? entry->Expression() : std::string());
            writer.WriteListEnd();
        },
        Count() > 0);
}

// ---------------------------------------------------------------- global environment

std::unique_ptr<TBkEvEnvironment> CreateBkGlobalEnvironment(double startTime,
                                                            const std::string& appName) {
    // The added quotes turn each value into a string literal of the expression language.
    // AddFunction stores the names in upper case, and the result is neither prepared nor installed
    // here.
    auto env = std::make_unique<TBkEvEnvironment>();
    env->AddFunction("AppStartTime", "'" + classlib::TimeToStr(startTime) + "'");
    env->AddFunction("AppStartDate", "'" + classlib::DateToStr(startTime) + "'");
    env->AddFunction("AppName", "'" + appName + "'");
    return env;
}

} // namespace report
