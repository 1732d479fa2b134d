#pragma once
// The report's expression language. TBkEvaluator turns an expression text into a flat list of
// elements in prefix order once (Prepare) and computes it as often as needed (Value) against the
// fields of a list of data sets, the function library and the named entries of the report's and
// the program's environments. The parser splits the raw text at the first operator of each level
// outside strings, brackets and parentheses; its quirks are part of the language.
#include "report/core/ev_result.h"

#include <QVariant>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace classlib {
class TDataSet;
class TField;
} // namespace classlib

namespace report {

enum TBkEvOperator : uint8_t {
    opLess,
    opLessOrEqual,
    opGreater,
    opGreaterOrEqual,
    opEqual,
    opUnequal,
    opPlus,
    opMinus,
    opOr,
    opMul,
    opDiv,
    opAnd,
};

class TBkFiFo;

// One element of a prepared expression. An element's Value takes the elements it needs (its
// operands, its arguments) from the list's cursor.
class TBkEvElement {
public:
    TBkEvElement() = default;
    virtual ~TBkEvElement() = default;
    TBkEvElement(const TBkEvElement&) = delete;
    TBkEvElement& operator=(const TBkEvElement&) = delete;

    virtual void Value(TBkFiFo& list, TBkEvResult& result);
    // Back to the start state (aggregates).
    virtual void Reset() {}

    bool IsAggreg = false;
};

// The element list of one prepared expression, with its cursor and the aggregate flag.
class TBkFiFo {
public:
    bool Aggregate = false;

    void Start() { cursor_ = 0; }
    void Put(std::unique_ptr<TBkEvElement> element) { elements_.push_back(std::move(element)); }
    // The element at the cursor, advancing; null at the end.
    TBkEvElement* Get() {
        return cursor_ < elements_.size() ? elements_[cursor_++].get() : nullptr;
    }
    // Removes and hands over the first element; null when empty.
    std::unique_ptr<TBkEvElement> GetAndFree();
    size_t Count() const { return elements_.size(); }
    TBkEvElement* Items(size_t index) const {
        return index < elements_.size() ? elements_[index].get() : nullptr;
    }
    size_t Cursor() const { return cursor_; }

private:
    std::vector<std::unique_ptr<TBkEvElement>> elements_;
    size_t cursor_ = 0;
};

class TBkEvElementOperator : public TBkEvElement {
public:
    explicit TBkEvElementOperator(TBkEvOperator op) : Operator(op) {}
    void Value(TBkFiFo& list, TBkEvResult& result) override;
    TBkEvOperator Operator;
};

// An integer or double literal; environments change it in place to act as constants.
class TBkEvElementConstant : public TBkEvElement {
public:
    explicit TBkEvElementConstant(const TBkEvResult& value) : Constant(value) {}
    void Value(TBkFiFo& list, TBkEvResult& result) override;
    TBkEvResult Constant;
};

class TBkEvElementString : public TBkEvElement {
public:
    explicit TBkEvElementString(std::string_view text) : Text(text) {}
    void Value(TBkFiFo& list, TBkEvResult& result) override;
    TBkShortString Text;
};

class TBkEvElementDataField : public TBkEvElement {
public:
    explicit TBkEvElementDataField(classlib::TField* field);
    void Value(TBkFiFo& list, TBkEvResult& result) override;
    classlib::TDataSet* DataSet = nullptr;
    int FieldIndex = -1;
    classlib::TField* Field = nullptr;
};

class TBkEvElementError : public TBkEvElement {
public:
    explicit TBkEvElementError(std::string_view message) : Message(message) {}
    void Value(TBkFiFo& list, TBkEvResult& result) override;
    std::string Message;
};

// Ends the arguments of a function.
class TBkEvElementArgumentEnd : public TBkEvElement {};

// Negates the boolean value of the element after it.
class TBkEvElementNot : public TBkEvElement {
public:
    void Value(TBkFiFo& list, TBkEvResult& result) override;
};

// Stands for an environment entry (not owned): its value is the entry's. It neither resets nor
// reports aggregates: the entry computes with its own evaluator.
class TBkEvElementWrapper : public TBkEvElement {
public:
    explicit TBkEvElementWrapper(TBkEvElement* entry) : Entry(entry) {}
    void Value(TBkFiFo& list, TBkEvResult& result) override;
    TBkEvElement* Entry;
};

// Base of the library's functions: computes its arguments up to the argument-end marker, advances
// in aggregate mode, then calculates. Every argument is computed every time.
class TBkEvElementFunction : public TBkEvElement {
public:
    void Value(TBkFiFo& list, TBkEvResult& result) override;
    virtual void Aggregate() {}
    // Base: an error without a message.
    virtual void Calculate(TBkEvResult& result);

protected:
    void GetArguments(TBkFiFo& list);
    // A copy of argument `index`; an error result past the end.
    void Argument(size_t index, TBkEvResult& result) const;
    size_t ArgumentCount() const { return arguments_.size(); }
    void FreeArguments() { arguments_.clear(); }
    static bool ArgumentOK(const TBkEvElement* element);

private:
    std::vector<std::unique_ptr<TBkEvResultClass>> arguments_;
};

// The function library as the parser sees it.
class IBkFunctionLibrary {
public:
    virtual ~IBkFunctionLibrary() = default;
    // A new element for the name (upper case; compared without regard to case): the function's
    // element, or a TBkEvElementError "Unknown function : %s".
    virtual std::unique_ptr<TBkEvElement> GetFunction(const std::string& name) = 0;
};

// An environment of named entries (the report's or the program's) as the evaluator sees it.
class IBkEvEnvironment {
public:
    virtual ~IBkEvEnvironment() = default;
    // A new element for the entry (the name is upper-cased by the environment): a wrapper, or a
    // TBkEvElementError "Unknown function : %s" with the name as passed.
    virtual std::unique_ptr<TBkEvElement> Element(const std::string& name) = 0;
    virtual void Prepare() = 0;
    virtual void Unprepare() = 0;
};

// The process-wide function library and global environment; the expression unit installs its
// own when the program starts (function_library.h, environment.h). With none installed no name
// is a function and unknown names stay unknown.
IBkFunctionLibrary* BkFunctionLibrary();
void SetBkFunctionLibrary(IBkFunctionLibrary* library);
IBkEvEnvironment* BkGlobalEnvironment();
void SetBkGlobalEnvironment(IBkEvEnvironment* environment);

// The argument separator of function calls.
inline constexpr char BkArgumentSeparator = ',';

using TBkDataSetList = std::vector<classlib::TDataSet*>;

class TBkEvaluator {
public:
    TBkEvaluator();
    virtual ~TBkEvaluator();
    TBkEvaluator(const TBkEvaluator&) = delete;
    TBkEvaluator& operator=(const TBkEvaluator&) = delete;

    // Parses the text (an empty one as a string of one blank). Parse errors become error
    // elements, never exceptions.
    void Prepare(const std::string& expression);
    void UnPrepare();
    bool Prepared() const { return prepared_; }
    // Raises classlib::Exception "Evaluator not prepared" when not prepared.
    void Value(TBkEvResult& result);
    // Computes with the aggregate flag on, so that every aggregate advances once.
    void DoAggregate();
    void Reset();
    bool GetIsAggreg() const;
    bool GetAggregate() const;
    void SetAggregate(bool aggregate);

    // The data sets whose fields names may reach, in search order; an empty own list is made on
    // first use. A list set from outside is not owned.
    TBkDataSetList* GetDatasets();
    void SetDatasets(TBkDataSetList* datasets);
    // The local environment, searched before the global one; not owned.
    IBkEvEnvironment* Environment() const { return environment_; }
    void SetEnvironment(IBkEvEnvironment* environment) { environment_ = environment; }

    // Prepare, Value, UnPrepare.
    void Calculate(const std::string& expression, TBkEvResult& result);
    std::string AsString();
    int32_t AsInteger();
    double AsFloat();
    bool AsBoolean();
    QVariant AsVariant();

    // The prepared element list (null when not prepared).
    TBkFiFo* ElementList() const { return list_.get(); }

protected:
    // A call or a name: `arguments` is absent without "(". Appends the function element with
    // its arguments, an error element, or the variable reference.
    virtual void EvalFunction(const std::string& name, const std::optional<std::string>& arguments);
    // A data-set field, else an environment entry, else an error element.
    virtual void EvalVariable(const std::string& name);

    void Put(std::unique_ptr<TBkEvElement> element);
    void PutError(std::string message);
    // The grammar's levels; each appends the elements of its text.
    void ParseRelation(std::string_view text);
    void ParseAdditive(std::string_view text);
    void ParseMultiplicative(std::string_view text);
    void ParseFactor(std::string_view text);

private:
    void parseNumber(std::string_view text);
    // Guards the nesting of the parser (and so of the evaluation).
    bool enter(std::string_view text);

    std::unique_ptr<TBkDataSetList> ownDatasets_;
    TBkDataSetList* datasets_ = nullptr;
    std::unique_ptr<TBkFiFo> list_;
    bool prepared_ = false;
    IBkEvEnvironment* environment_ = nullptr;
    int depth_ = 0;
};

} // namespace report
