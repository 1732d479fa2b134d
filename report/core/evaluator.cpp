/*
 * Parses a report expression into a flat list of elements and computes its value from that list.
 * The list is in prefix order: an operator or function stands before its operands, so 1+2*3 is
 * stored as +, 1, *, 2, 3. Prepare builds the list by descending from relations through sums and
 * products to single factors; Value rewinds it and asks the first element, which draws its
 * operands from the same list through a shared cursor. Mistakes in the text become error elements
 * that travel as values, while evaluating without Prepare throws. Names are resolved through the
 * function library, the data sets and the environments.
 */
#include "report/core/evaluator.h"

#include "classlib/data/dataset.h"
#include "classlib/format/date_time.h"
#include "classlib/format/number_format.h"
#include "platform/text_codec.h"
#include "report/core/engine_texts.h"
#include "report/core/evaluator_texts.h"
#include "report/core/function_library.h"

#include <atomic>
#include <cstring>

namespace report {

namespace {

// Both are plain pointers that nothing here deletes. The accessors below call startUnit before
// they read or write them.
IBkFunctionLibrary* functionLibrary = nullptr;
IBkEvEnvironment* globalEnvironment = nullptr;

// Deeper nesting than any report writes; beyond it the text is an error, not a stack overflow.
constexpr int kMaxNesting = 400;

// Changes only a to z; bytes of accented letters stay as they are, so names that contain them
// match only in the same case.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return out;
}

// The second argument must be in upper case already. Comparing the sizes first also rejects the
// shortened piece that substr gives near the end of a text.
bool sameWordNoCase(std::string_view text, std::string_view upperWord) {
    return text.size() == upperWord.size() && upper(text) == upperWord;
}

// Cuts blanks and control characters alike. Without the cast, bytes from 128 up could be negative
// where char is signed and would be cut off as well.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Strings, brackets and parentheses as the operator scans see them.
struct ScanState {
    bool inString = false;
    bool inBrackets = false;
    int depth = 0;

    // A quote inside brackets is an ordinary character, and so is a bracket or parenthesis inside
    // a string. A doubled quote switches the string off and on again, so the scan is still inside
    // it afterwards. An unmatched ")" makes the depth negative, and from then on outside() is
    // false until a "(" makes up for it.
    void update(char c) {
        switch (c) {
        case '\'':
            if (!inBrackets)
                inString = !inString;
            break;
        case '(':
            if (!inString && !inBrackets)
                ++depth;
            break;
        case ')':
            if (!inString && !inBrackets)
                --depth;
            break;
        case '[':
            if (!inString && !inBrackets)
                inBrackets = true;
            break;
        case ']':
            if (inBrackets && !inString)
                inBrackets = false;
            break;
        default:
            break;
        }
    }
    bool outside() const { return depth == 0 && !inString && !inBrackets; }
};

// The left operand is the text before "at"; the right one starts at "at" plus "length".
struct Split {
    bool found = false;
    TBkEvOperator op = opPlus;
    size_t at = 0;
    size_t length = 0;
};

// The first operator of a level: scanned from the first to the second-to-last character, an
// operator from the second character on, outside strings, brackets and parentheses.
template <typename Test> Split findOperator(std::string_view text, Test test) {
    ScanState state;
    // Stopping one short of the end lets the tests read the next character, and writing it as i +
    // 1 keeps an empty text from wrapping the unsigned size.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        state.update(text[i]);
        // Starting at index 1 lets the tests read the character before, and leaves a leading sign
        // as in -5 to ParseFactor.
        if (i >= 1 && state.outside()) {
            Split s = test(text, i);
            if (s.found)
                return s;
        }
    }
    return {};
}

Split found(TBkEvOperator op, size_t at, size_t length) {
    return {true, op, at, length};
}

// The two-character operators are tried before their first character alone; otherwise a<=b would
// be split at "<" with "=b" as its right side.
Split relationTest(std::string_view t, size_t i) {
    switch (t[i]) {
    case '<':
        if (t[i + 1] == '>')
            return found(opUnequal, i, 2);
        if (t[i + 1] == '=')
            return found(opLessOrEqual, i, 2);
        return found(opLess, i, 1);
    case '=':
        return found(opEqual, i, 1);
    case '>':
        if (t[i + 1] == '=')
            return found(opGreaterOrEqual, i, 2);
        return found(opGreater, i, 1);
    default:
        return {};
    }
}

Split additiveTest(std::string_view t, size_t i) {
    switch (t[i]) {
    case '+':
        return found(opPlus, i, 1);
    case '-':
        return found(opMinus, i, 1);
    case 'o':
    case 'O':
        // The word needs a blank on both sides, so the "or" in "color" is no operator. Only the
        // two letters are taken; the blanks stay with the operands, where ParseFactor trims them.
        if (t[i - 1] == ' ' && sameWordNoCase(t.substr(i, 3), "OR "))
            return found(opOr, i, 2);
        return {};
    default:
        return {};
    }
}

Split multiplicativeTest(std::string_view t, size_t i) {
    switch (t[i]) {
    case '*':
        return found(opMul, i, 1);
    case '/':
        return found(opDiv, i, 1);
    case 'a':
    case 'A':
        if (t[i - 1] == ' ' && sameWordNoCase(t.substr(i, 4), "AND "))
            return found(opAnd, i, 3);
        return {};
    default:
        return {};
    }
}

// After "-" (or "/") the rest is one operand: exchanging the signs (or "*" and "/") there makes
// a - b + c compute as a - (b - c).
std::string exchanged(std::string_view text, char a, char b) {
    // Strings, brackets and parentheses keep their content: (b+c)-d becomes (b+c)+d, with the
    // inner plus untouched.
    std::string out(text);
    ScanState state;
    for (char& c : out) {
        state.update(c);
        if (state.outside()) {
            if (c == a)
                c = b;
            else if (c == b)
                c = a;
        }
    }
    return out;
}

// Counts one parse call for as long as it runs, whichever way it returns. A pair of parentheses
// costs four counts, for relation, sum, product and factor, and each further "+" in a chain costs
// one because the right side recurses.
struct NestingGuard {
    int& depth;
    explicit NestingGuard(int& d) : depth(++d) {}
    ~NestingGuard() { --depth; }
};

// ---------------------------------------------------------------- combining two operands

std::string_view operatorText(TBkEvOperator op) {
    switch (op) {
    case opLess:
        return "<";
    case opLessOrEqual:
        return "<=";
    case opGreater:
        return ">";
    case opGreaterOrEqual:
        return ">=";
    case opOr:
        return "OR";
    case opAnd:
        return "AND";
    default:
        return "";
    }
}

void notCompatible(TBkEvResult& result, TBkEvOperator op, int kind) {
    result = TBkEvResult::Error(
        BkFormatText(SBkOperatorNotCompatible, operatorText(op), BkLoadStr(kind)));
}

void cannot(TBkEvResult& result, int verb, int kind) {
    result = TBkEvResult::Error(BkFormatText(SBkCannot, BkLoadStr(verb), BkLoadStr(kind)));
}

// Callers other than the string, integer and double cases would need the same guard: an operator
// that is no comparison gives false here, not an error.
template <typename T> void compare(TBkEvResult& result, TBkEvOperator op, const T& l, const T& r) {
    bool v = false;
    switch (op) {
    case opLess:
        v = l < r;
        break;
    case opLessOrEqual:
        v = l <= r;
        break;
    case opGreater:
        v = l > r;
        break;
    case opGreaterOrEqual:
        v = l >= r;
        break;
    case opEqual:
        v = l == r;
        break;
    case opUnequal:
        v = l != r;
        break;
    default:
        break;
    }
    result = TBkEvResult::Bool(v);
}

// Relies on the order of the enumeration: the comparisons must come first and opUnequal must be
// the last of them. An operator inserted before it would be taken for a comparison.
bool isComparison(TBkEvOperator op) {
    return op <= opUnequal;
}

void combineInt(TBkEvResult& result, TBkEvOperator op, int32_t l, int32_t r) {
    if (isComparison(op))
        return compare(result, op, l, r);
    // Sums, differences and products wrap at 32 bits.
    uint32_t ul = uint32_t(l), ur = uint32_t(r);
    // Unsigned arithmetic has a defined wrap where signed overflow is undefined: 2147483647 + 1
    // comes out as -2147483648.
    switch (op) {
    case opPlus:
        result = TBkEvResult::Int(int32_t(ul + ur));
        break;
    case opMinus:
        result = TBkEvResult::Int(int32_t(ul - ur));
        break;
    case opMul:
        result = TBkEvResult::Int(int32_t(ul * ur));
        break;
    case opDiv:
        // Division of integers gives a double, so 7/2 is 3.5 and 6/3 is the double 2. Dividing as
        // doubles also avoids the overflow of the smallest integer by -1.
        if (r == 0)
            result = TBkEvResult::Error(BkLoadStr(SBkDivideByZero));
        else
            result = TBkEvResult::Double(double(l) / double(r));
        break;
    // On integers OR and AND work bit by bit: 6 OR 1 is 7, and 6 AND 3 is 2.
    case opOr:
        result = TBkEvResult::Int(l | r);
        break;
    case opAnd:
        result = TBkEvResult::Int(l & r);
        break;
    default:
        break;
    }
}

void combineDouble(TBkEvResult& result, TBkEvOperator op, double l, double r) {
    if (isComparison(op))
        return compare(result, op, l, r);
    switch (op) {
    case opPlus:
        result = TBkEvResult::Double(l + r);
        break;
    case opMinus:
        result = TBkEvResult::Double(l - r);
        break;
    case opMul:
        result = TBkEvResult::Double(l * r);
        break;
    case opDiv:
        // The test also catches negative zero, which compares equal to 0, so a division by zero is
        // an error value and not an infinity.
        if (r == 0)
            result = TBkEvResult::Error(BkLoadStr(SBkDivideByZero));
        else
            result = TBkEvResult::Double(l / r);
        break;
    default:
        notCompatible(result, op, SBkNumeric);
        break;
    }
}

void combineString(TBkEvResult& result, TBkEvOperator op, const TBkEvResult& l,
                   const TBkEvResult& r) {
    if (isComparison(op)) // ordinal bytes; a prefix is less
        return compare(result, op, l.StringValue.view(), r.StringValue.view());
    switch (op) {
    case opPlus:
        // Copying the left operand also sets the kind. Append then drops what exceeds 255
        // characters: 200 and 100 characters give 255.
        result = l;
        result.StringValue.Append(r.StringValue.view());
        break;
    case opMinus:
        cannot(result, SBkSubtract, SBkString);
        break;
    case opMul:
        cannot(result, SBkMultiply, SBkString);
        break;
    case opDiv:
        cannot(result, SBkDivide, SBkString);
        break;
    default:
        notCompatible(result, op, SBkString);
        break;
    }
}

// Booleans can be equal or unequal but have no order, so "<" and its relatives end in the default
// branch as an error. That is why isComparison is not asked here.
void combineBool(TBkEvResult& result, TBkEvOperator op, bool l, bool r) {
    switch (op) {
    case opEqual:
        result = TBkEvResult::Bool(l == r);
        break;
    case opUnequal:
        result = TBkEvResult::Bool(l != r);
        break;
    case opOr:
        result = TBkEvResult::Bool(l || r);
        break;
    case opAnd:
        result = TBkEvResult::Bool(l && r);
        break;
    case opPlus:
        cannot(result, SBkAdd, SBkBoolean);
        break;
    case opMinus:
        cannot(result, SBkSubtract, SBkBoolean);
        break;
    case opMul:
        cannot(result, SBkMultiply, SBkBoolean);
        break;
    case opDiv:
        cannot(result, SBkDivide, SBkBoolean);
        break;
    default:
        notCompatible(result, op, SBkBoolean);
        break;
    }
}

// Takes the next element and has it compute itself; that element draws its own operands, so
// afterwards the cursor stands behind the whole operand. A list that has run out gives an error
// value.
void operand(TBkFiFo& list, TBkEvResult& result) {
    if (TBkEvElement* e = list.Get())
        e->Value(list, result);
    else
        result = TBkEvResult::Error({});
}

} // namespace

namespace {
// The unit starts at the first word about the library or the global environment, so that one
// set before that is not replaced by the unit's own. While it starts it sets both itself.
std::atomic<bool> unitStarted{false};
// The flag is set only when StartBkExprUnit reports success; after a false the next access asks
// again. The release and acquire pair makes sure that a thread seeing the flag also sees what the
// starting thread wrote before setting it.
void startUnit() {
    if (!unitStarted.load(std::memory_order_acquire) && StartBkExprUnit())
        unitStarted.store(true, std::memory_order_release);
}
} // namespace

IBkFunctionLibrary* BkFunctionLibrary() {
    startUnit();
    return functionLibrary;
}
void SetBkFunctionLibrary(IBkFunctionLibrary* library) {
    startUnit();
    functionLibrary = library;
}
IBkEvEnvironment* BkGlobalEnvironment() {
    startUnit();
    return globalEnvironment;
}
void SetBkGlobalEnvironment(IBkEvEnvironment* environment) {
    startUnit();
    globalEnvironment = environment;
}

// ---------------------------------------------------------------- element list and elements

std::unique_ptr<TBkEvElement> TBkFiFo::GetAndFree() {
    if (elements_.empty())
        return nullptr;
    std::unique_ptr<TBkEvElement> first = std::move(elements_.front());
    elements_.erase(elements_.begin());
    // Erasing the front moves every later element down by one, so the cursor follows to stay on
    // the same element. The caller owns the element returned.
    if (cursor_ > 0)
        --cursor_;
    return first;
}

// Leaves the result as the caller passed it.
void TBkEvElement::Value(TBkFiFo&, TBkEvResult&) {}

void TBkEvElementOperator::Value(TBkFiFo& list, TBkEvResult& result) {
    TBkEvResult l, r;
    // Both operands are drawn before either is looked at, even when the left one is an error or
    // already decides an OR. Skipping the right one would leave its elements in the list to be
    // taken for somebody else's operands. When both fail, the left error is the one passed on.
    operand(list, l);
    operand(list, r);
    if (l.Kind == resError) {
        result = l;
        return;
    }
    if (r.Kind == resError) {
        result = r;
        return;
    }
    // From here the kinds are made equal, so the switch below can go by the left one alone. An
    // integer beside a double is widened; any other mixed pair is joined or compared as text,
    // which makes 10 < '9' true because "1" sorts before "9". Errors have returned above, so
    // BkEvResultToString does not raise for them.
    if (l.Kind != r.Kind) {
        if (l.Kind == resInt && r.Kind == resDouble) {
            l = TBkEvResult::Double(l.IntValue);
        } else if (l.Kind == resDouble && r.Kind == resInt) {
            r = TBkEvResult::Double(r.IntValue);
        } else { // 1 + 'a' is "1a", TRUE = 'True' is true
            l = TBkEvResult::String(BkEvResultToString(l));
            r = TBkEvResult::String(BkEvResultToString(r));
        }
    }
    switch (l.Kind) {
    case resInt:
        combineInt(result, Operator, l.IntValue, r.IntValue);
        break;
    case resDouble:
        combineDouble(result, Operator, l.DoubleValue, r.DoubleValue);
        break;
    case resString:
        combineString(result, Operator, l, r);
        break;
    case resBool:
        combineBool(result, Operator, l.BoolValue, r.BoolValue);
        break;
    case resError:
        break;
    }
}

void TBkEvElementConstant::Value(TBkFiFo&, TBkEvResult& result) {
    result = Constant;
}

void TBkEvElementString::Value(TBkFiFo&, TBkEvResult& result) {
    // Only the kind and the text are written; the other fields may keep old values, which this
    // kind makes meaningless.
    result.Kind = resString;
    result.StringValue = Text;
}

// A null field is allowed and gives index -1, which Value checks before it uses the index.
TBkEvElementDataField::TBkEvElementDataField(classlib::TField* field)
    : DataSet(field ? field->DataSet() : nullptr), FieldIndex(field ? field->Index() : -1),
      Field(field) {}

void TBkEvElementDataField::Value(TBkFiFo&, TBkEvResult& result) {
    using classlib::TFieldType;
    // Fields may be made anew when the data set reopens: take the one at the index.
    classlib::TField* field = Field;
    if (DataSet && FieldIndex >= 0 && FieldIndex < DataSet->FieldCount())
        field = DataSet->Fields()[size_t(FieldIndex)];
    if (!field) {
        result = TBkEvResult::Error({});
        return;
    }
    try {
        switch (field->DataType()) {
        case TFieldType::ftString:
        case TFieldType::ftWideString:
            result = TBkEvResult::String(field->AsString());
            break;
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
            result = TBkEvResult::Int(field->AsInteger());
            break;
        case TFieldType::ftFloat:
            result = TBkEvResult::Double(field->AsFloat());
            break;
        case TFieldType::ftBoolean:
            result = TBkEvResult::Bool(field->AsBoolean());
            break;
        case TFieldType::ftDateTime:
            // Results have no date kind, so a date becomes text and is compared byte by byte, not
            // by time. A null date gives an empty text.
            result = TBkEvResult::String(field->IsNull()
                                             ? std::string()
                                             : classlib::FormatDateTime("", field->AsDateTime()));
            break;
        default:
            result = TBkEvResult::Error(BkFormatText(SBkFieldUnknownType, field->FieldName()));
        }
    } catch (const std::exception& e) { // a field that cannot be read is an error value
        result = TBkEvResult::Error(e.what());
    }
}

void TBkEvElementError::Value(TBkFiFo&, TBkEvResult& result) {
    result = TBkEvResult::Error(Message);
}

void TBkEvElementNot::Value(TBkFiFo& list, TBkEvResult& result) {
    operand(list, result);
    // Numbers, strings and errors all become the invalid-use error here, so an operand's own error
    // message is not passed on.
    if (result.Kind == resBool)
        result.BoolValue = !result.BoolValue;
    else
        result = TBkEvResult::Error(BkLoadStr(SBkInvalidUseOfNot));
}

void TBkEvElementWrapper::Value(TBkFiFo& list, TBkEvResult& result) {
    // The list is handed through so that the wrapped element can draw its operands from it.
    if (Entry)
        Entry->Value(list, result);
    else
        result = TBkEvResult::Error({});
}

void TBkEvElementFunction::Value(TBkFiFo& list, TBkEvResult& result) {
    // Frees the arguments on every way out, also when the calculation throws, so none are left
    // over for the next evaluation.
    struct Release {
        TBkEvElementFunction& f;
        ~Release() { f.FreeArguments(); }
    } release{*this};
    GetArguments(list);
    // The arguments must be there before Aggregate runs, and Calculate comes after it, so it sees
    // a state that includes the current values.
    if (list.Aggregate)
        Aggregate();
    Calculate(result);
}

void TBkEvElementFunction::Calculate(TBkEvResult& result) {
    result = TBkEvResult::Error({});
}

// Each argument evaluates itself and uses up its own elements, including the end marker of a
// nested function. The first marker met in this loop is therefore this function's own: F with the
// arguments G(2) and 3 is stored as F, G, 2, end, 3, end.
void TBkEvElementFunction::GetArguments(TBkFiFo& list) {
    arguments_.clear();
    while (TBkEvElement* e = list.Get()) {
        if (dynamic_cast<TBkEvElementArgumentEnd*>(e))
            break;
        auto argument = std::make_unique<TBkEvResultClass>();
        e->Value(list, argument->EvResult);
        arguments_.push_back(std::move(argument));
    }
}

// Counts from 0. An index beyond the arguments given yields an error value, so a function may ask
// for one without checking the count.
void TBkEvElementFunction::Argument(size_t index, TBkEvResult& result) const {
    if (index < arguments_.size())
        result = arguments_[index]->EvResult;
    else
        result = TBkEvResult::Error({});
}

bool TBkEvElementFunction::ArgumentOK(const TBkEvElement* element) {
    return element && !dynamic_cast<const TBkEvElementArgumentEnd*>(element) &&
           !dynamic_cast<const TBkEvElementError*>(element);
}

// ---------------------------------------------------------------- evaluator

TBkEvaluator::TBkEvaluator() = default;

TBkEvaluator::~TBkEvaluator() {
    if (prepared_)
        UnPrepare();
}

void TBkEvaluator::Prepare(const std::string& expression) {
    // Preparing again first gives back the earlier count on the global environment, so that its
    // Prepare and Unprepare calls stay paired.
    if (prepared_)
        UnPrepare();
    if (BkGlobalEnvironment())
        BkGlobalEnvironment()->Prepare();
    list_ = std::make_unique<TBkFiFo>();
    depth_ = 0;
    // An empty expression is parsed as a string of one blank, since empty text would otherwise
    // become an error element.
    ParseRelation(expression.empty() ? std::string_view("' '") : std::string_view(expression));
    prepared_ = true;
}

void TBkEvaluator::UnPrepare() {
    // Only a prepared evaluator holds a count on the global environment.
    if (!prepared_)
        return;
    // The elements go first: some may have come from the global environment, which is told only
    // afterwards that they are no longer in use.
    list_.reset();
    prepared_ = false;
    if (BkGlobalEnvironment())
        BkGlobalEnvironment()->Unprepare();
}

void TBkEvaluator::Value(TBkEvResult& result) {
    if (!prepared_)
        throw classlib::Exception(BkLoadStr(SBkEvaluatorNotPrepared));
    // Rewinding lets one prepared list be evaluated again and again, for instance once per record,
    // without parsing.
    list_->Start();
    if (TBkEvElement* first = list_->Get())
        first->Value(*list_, result);
    else
        result = TBkEvResult::Error({});
}

// Runs a whole evaluation only for its effect on the functions, which aggregate while the flag is
// on; the value is thrown away. The guard clears the flag even when the evaluation throws, so a
// later Value does not count the same data again.
void TBkEvaluator::DoAggregate() {
    struct Flag {
        TBkEvaluator& e;
        ~Flag() { e.SetAggregate(false); }
    } flag{*this};
    SetAggregate(true);
    TBkEvResult scratch;
    Value(scratch);
}

// Visits all elements of the list, nested functions included, because the list is flat. The parsed
// expression stays ready for use.
void TBkEvaluator::Reset() {
    if (!list_)
        return;
    for (size_t i = 0; i < list_->Count(); ++i)
        list_->Items(i)->Reset();
}

bool TBkEvaluator::GetIsAggreg() const {
    if (!list_)
        return false;
    for (size_t i = 0; i < list_->Count(); ++i)
        if (list_->Items(i)->IsAggreg)
            return true;
    return false;
}

bool TBkEvaluator::GetAggregate() const {
    return list_ && list_->Aggregate;
}

// The flag lives in the list, so setting it before Prepare has no effect, and UnPrepare drops it
// along with the list.
void TBkEvaluator::SetAggregate(bool aggregate) {
    if (list_)
        list_->Aggregate = aggregate;
}

TBkDataSetList* TBkEvaluator::GetDatasets() {
    // The evaluator makes a list of its own only when nobody has supplied one.
    if (!datasets_) {
        ownDatasets_ = std::make_unique<TBkDataSetList>();
        datasets_ = ownDatasets_.get();
    }
    return datasets_;
}

void TBkEvaluator::SetDatasets(TBkDataSetList* datasets) {
    // The own list is freed when a different one replaces it, but kept when the caller hands back
    // the very pointer that GetDatasets returned. A list set from outside is not owned and must
    // outlive its use here.
    if (datasets_ == ownDatasets_.get() && datasets != datasets_)
        ownDatasets_.reset();
    datasets_ = datasets;
}

// Evaluates once and leaves the evaluator unprepared, also when Value throws. An expression
// prepared earlier is lost.
void TBkEvaluator::Calculate(const std::string& expression, TBkEvResult& result) {
    Prepare(expression);
    try {
        Value(result);
    } catch (...) {
        UnPrepare();
        throw;
    }
    UnPrepare();
}

// Each call of this and the accessors below evaluates the expression anew, so functions in it run
// again. An error value turns into an exception in the conversion.
std::string TBkEvaluator::AsString() {
    TBkEvResult r;
    Value(r);
    return BkEvResultToString(r);
}

int32_t TBkEvaluator::AsInteger() {
    TBkEvResult r;
    Value(r);
    return BkEvResultToInt(r);
}

double TBkEvaluator::AsFloat() {
    TBkEvResult r;
    Value(r);
    return BkEvResultToFloat(r);
}

bool TBkEvaluator::AsBoolean() {
    TBkEvResult r;
    Value(r);
    return BkEvResultToBoolean(r);
}

QVariant TBkEvaluator::AsVariant() {
    TBkEvResult r;
    Value(r);
    return BkEvResultToVariant(r);
}

// ---------------------------------------------------------------- parser

void TBkEvaluator::Put(std::unique_ptr<TBkEvElement> element) {
    list_->Put(std::move(element));
}

// The error element takes the place of one operand. Each parse method leaves exactly one complete
// operand in the list, even on failure, and the evaluation depends on that to keep operators and
// operands matched.
void TBkEvaluator::PutError(std::string message) {
    if (message.size() > TBkShortString::MaxLength)
        message.resize(TBkShortString::MaxLength);
    Put(std::make_unique<TBkEvElementError>(message));
}

// Expects the caller's NestingGuard to have counted already. When it returns false the error
// element is in place, and the caller must return without adding anything.
bool TBkEvaluator::enter(std::string_view text) {
    if (depth_ <= kMaxNesting)
        return true;
    PutError(BkFormatText(SBkErrorInExpression, text.substr(0, TBkShortString::MaxLength)));
    return false;
}

// Comparisons bind weakest; OR binds like "+" and AND like "*". Comparisons joined by them
// therefore need parentheses, as in (a=1) OR (b=2).
void TBkEvaluator::ParseRelation(std::string_view text) {
    NestingGuard guard(depth_);
    if (!enter(text))
        return;
    Split s = findOperator(text, relationTest);
    if (!s.found)
        return ParseAdditive(text);
    Put(std::make_unique<TBkEvElementOperator>(s.op));
    // Both sides go to the next level down, so a second comparison is not split: 1<2<3 leaves
    // "2<3" to parseNumber, which reports an illegal number.
    ParseAdditive(text.substr(0, s.at));
    ParseAdditive(text.substr(s.at + s.length));
}

// Splits at the first operator and recurses into the right side, so a chain groups from the right.
// It shows where kinds mix: 1+2+'a' computes 2+'a' first and gives "12a", not "3a".
void TBkEvaluator::ParseAdditive(std::string_view text) {
    NestingGuard guard(depth_);
    if (!enter(text))
        return;
    Split s = findOperator(text, additiveTest);
    if (!s.found)
        return ParseMultiplicative(text);
    Put(std::make_unique<TBkEvElementOperator>(s.op));
    ParseMultiplicative(text.substr(0, s.at));
    std::string_view right = text.substr(s.at + s.length);
    // The right side becomes one operand, so its signs are turned to keep the value: 10-3+2 is
    // computed as 10-(3-2), which is 9.
    if (s.op == opMinus)
        ParseAdditive(exchanged(right, '+', '-'));
    else
        ParseAdditive(right);
}

void TBkEvaluator::ParseMultiplicative(std::string_view text) {
    NestingGuard guard(depth_);
    if (!enter(text))
        return;
    Split s = findOperator(text, multiplicativeTest);
    if (!s.found)
        return ParseFactor(text);
    Put(std::make_unique<TBkEvElementOperator>(s.op));
    ParseFactor(text.substr(0, s.at));
    std::string_view right = text.substr(s.at + s.length);
    // The same turn for products: 8/2*4 is computed as 8/(2/4), that is 8/0.5 or 16. The exchanged
    // text is a temporary that lives only until this call returns, so no element may keep a view
    // of it.
    if (s.op == opDiv)
        ParseMultiplicative(exchanged(right, '*', '/'));
    else
        ParseMultiplicative(right);
}

void TBkEvaluator::ParseFactor(std::string_view text) {
    NestingGuard guard(depth_);
    text = trimmed(text);
    if (!enter(text))
        return;
    // "not" negates the rest, whatever follows it: Notes is the negation of ES.
    if (text.size() >= 3 && sameWordNoCase(text.substr(0, 3), "NOT")) {
        // The outer levels have already split the text at their operators, so NOT covers a single
        // factor: NOT a = b means (NOT a) = b.
        Put(std::make_unique<TBkEvElementNot>());
        return ParseAdditive(text.substr(3));
    }
    if (text.empty()) // an empty operand: "()", "f(1,,2)"
        return PutError(BkFormatText(SBkErrorInExpression, text));
    const char first = text.front();
    // A lone quote, parenthesis or bracket would otherwise count as its own closing mark, and
    // size() - 2 would wrap around.
    const bool closed = text.size() >= 2;
    if (first == '\'') {
        if (closed && text.back() == '\'')
            Put(std::make_unique<TBkEvElementString>(text.substr(1, text.size() - 2)));
        else
            PutError(BkFormatText(SBkMissing, "'"));
    } else if (first == '(') {
        // Parentheses start again at the weakest level, so a comparison may stand inside them.
        if (closed && text.back() == ')')
            ParseRelation(text.substr(1, text.size() - 2));
        else
            PutError(BkFormatText(SBkMissing, ")"));
    } else if (first == '+') {
        ParseFactor(text.substr(1));
    } else if (first == '-') {
        // The zero puts the minus at index 1, the first place where findOperator accepts an
        // operator. So -5 is computed as 0-5, and a minus before a string ends in the error for
        // subtracting strings.
        ParseAdditive("0-" + std::string(text.substr(1)));
    } else if (isDigit(first)) {
        parseNumber(text);
    } else if (isLetter(first)) {
        // A name without parentheses passes no argument list at all, while F() passes an empty
        // one. EvalFunction needs the difference: only a bare name may also be a variable.
        size_t open = text.find('(');
        if (open == std::string_view::npos)
            EvalFunction(upper(text), std::nullopt);
        else if (text.back() == ')')
            EvalFunction(upper(text.substr(0, open)),
                         std::string(text.substr(open + 1, text.size() - open - 2)));
        else
            EvalFunction(std::string(), std::string());
    } else if (first == '[') {
        // A name in brackets goes straight to the variables, past the function library, and in the
        // case it was written in; bare names are put in upper case first.
        if (closed && text.back() == ']')
            EvalVariable(std::string(text.substr(1, text.size() - 2)));
        else
            PutError(BkFormatText(SBkMissing, "]"));
    } else {
        PutError(BkFormatText(SBkErrorInExpression, text));
    }
}

void TBkEvaluator::parseNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    bool isDouble = false;
    // The test for 0 is needed because strchr also finds the terminating null of its list. Any
    // character accepted here makes the number a double, so "5." is one and "5" is not.
    while (i < text.size() && text[i] != 0 && std::strchr("+-.0123456789Ee", text[i])) {
        isDouble = true;
        ++i;
    }
    // Something other than number characters is left over, as in "12abc".
    if (i < text.size())
        return PutError(BkFormatText(SBkIllegalNumeric, text));
    // Plain digits that do not convert to a 32-bit integer fall through and are read as a double.
    int32_t integer = 0;
    if (!isDouble && classlib::TryStrToInt(text, integer))
        return Put(std::make_unique<TBkEvElementConstant>(TBkEvResult::Int(integer)));
    // Expressions write decimals with "." in every locale.
    const classlib::TFormatSettings& fs = classlib::FormatSettings();
    std::string local(text);
    if (fs.DecimalSeparator != '.')
        for (char& c : local)
            if (c == '.')
                c = fs.DecimalSeparator;
    double value = 0;
    if (!classlib::TryStrToFloat(local, value, fs))
        return PutError(BkFormatText(SBkIllegalNumeric, text));
    Put(std::make_unique<TBkEvElementConstant>(TBkEvResult::Double(value)));
}

void TBkEvaluator::EvalFunction(const std::string& name,
                                const std::optional<std::string>& arguments) {
    std::unique_ptr<TBkEvElement> element =
        BkFunctionLibrary() ? BkFunctionLibrary()->GetFunction(name) : nullptr;
    // The cast gives null for a null element too, so a missing library or an unknown name falls
    // through to the checks below.
    if (dynamic_cast<TBkEvElementFunction*>(element.get())) {
        Put(std::move(element));
        if (arguments && !arguments->empty()) {
            // Cut at separators outside strings and parentheses; the last character never is
            // one.
            std::string_view args = *arguments;
            bool inString = false;
            int depth = 0;
            size_t start = 0;
            for (size_t i = 0; i + 1 < args.size(); ++i) {
                char c = args[i];
                if (c == '\'')
                    inString = !inString;
                else if (!inString && c == '(')
                    ++depth;
                else if (!inString && c == ')')
                    --depth;
                else if (c == BkArgumentSeparator && depth == 0 && !inString) {
                    // Each argument is parsed as a full expression and may itself be a comparison
                    // or a function call.
                    ParseRelation(args.substr(start, i - start));
                    start = i + 1;
                }
            }
            // The last argument runs to the end of the text; without any separator it is the whole
            // text.
            ParseRelation(args.substr(start));
        }
        // The marker is needed even without arguments: F()+1 is stored as +, F, end, 1, and
        // without the marker F would take the 1 as its argument.
        Put(std::make_unique<TBkEvElementArgumentEnd>());
        return;
    }
    if (!arguments)
        return EvalVariable(name);
    // An error element from the library is kept for its own message; anything else is reported as
    // an unknown function.
    if (dynamic_cast<TBkEvElementError*>(element.get()))
        Put(std::move(element));
    else
        PutError(BkFormatText(SBkUnknownFunction, name));
}

// Looks in the data sets first, then in the evaluator's own environment and last in the global
// one, so a field hides a variable of the same name.
void TBkEvaluator::EvalVariable(const std::string& name) {
    if (datasets_) {
        // Only the first dot separates: Orders.Amount looks for the field AMOUNT in the data set
        // ORDERS.
        size_t dot = name.find('.');
        std::string dataSetName =
            dot == std::string::npos ? std::string() : upper(name.substr(0, dot));
        std::string fieldName = upper(dot == std::string::npos ? name : name.substr(dot + 1));
        classlib::TField* field = nullptr;
        for (classlib::TDataSet* ds : *datasets_) {
            if (!ds)
                continue;
            // Without a data set name the first data set that has the field wins, so the order of
            // the list matters. With a name, the search ends at the first data set so called,
            // whether or not it has the field.
            if (dataSetName.empty()) {
                if ((field = ds->FindField(fieldName)))
                    break;
            } else if (upper(platform::toAnsi(ds->objectName())) == dataSetName) {
                field = ds->FindField(fieldName);
                break;
            }
        }
        if (field)
            return Put(std::make_unique<TBkEvElementDataField>(field));
    }
    std::unique_ptr<TBkEvElement> element;
    if (environment_) {
        element = environment_->Element(name);
        // An error from the own environment only means that it does not know the name, so it is
        // dropped and the global environment gets its turn. An error from the global one is kept
        // as the answer.
        if (dynamic_cast<TBkEvElementError*>(element.get()))
            element.reset();
    }
    if (!element && BkGlobalEnvironment())
        element = BkGlobalEnvironment()->Element(name);
    if (element)
        Put(std::move(element));
    else
        PutError(BkFormatText(SBkUnknownFunction, name));
}

namespace {
// The unit itself starts at its first use: making its library and environment costs every
// program's start, also one that never shows a report.
[[maybe_unused]] const bool bkExprUnitNoted = (NoteBkExprUnitStart(), true);
} // namespace

} // namespace report
