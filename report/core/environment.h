#pragma once
// Environments: named expressions (user functions, variables and constants) that expressions
// reach by name, the program's global environment and one per report. An entry whose
// expression is a single literal acts as a constant: the report run changes that literal in
// place, so every expression naming the entry sees the new value at its next evaluation.
#include "classlib/component/strings.h"
#include "report/core/evaluator.h"

#include <memory>
#include <string>
#include <vector>

namespace report {

// One environment entry: an expression text with its own evaluator.
class TBkEvEmbeddedFunction : public TBkEvElement {
public:
    explicit TBkEvEmbeddedFunction(const std::string& expression);
    ~TBkEvEmbeddedFunction() override;

    // The value of its own evaluator ("Evaluator not prepared" raised when unprepared); a call
    // re-entering while the entry computes gives the error "Recursive calls not allowed".
    void Value(TBkFiFo& list, TBkEvResult& result) override;
    void Reset() override;
    const std::string& Expression() const { return expression_; }
    // The element at the index of the prepared element list; null when unprepared or past the
    // end.
    TBkEvElement* Peek(size_t index) const;
    TBkEvaluator& Evaluator() { return *evaluator_; }

private:
    std::unique_ptr<TBkEvaluator> evaluator_;
    std::string expression_;
    bool inEvaluation_ = false;
};

// A string list whose names are the entry names and whose entries are the embedded functions
// (owned). Streams its names as "Strings" and the entries' expressions as "DATA".
class TBkEvEnvironment : public classlib::TStringList, public IBkEvEnvironment {
    Q_OBJECT
public:
    TBkEvEnvironment();
    ~TBkEvEnvironment() override;

    // The name in upper case; an existing entry keeps its expression. Prepared at once when the
    // environment is prepared.
    void AddFunction(const std::string& name, const std::string& expression);
    // Frees the entry of the name (any case), if there is one.
    void DeleteFunction(const std::string& name);
    // The entry at a list index; null past the end or for a name without an entry.
    TBkEvEmbeddedFunction* Entry(int index) const;
    // The entry of a name (any case); null when none.
    TBkEvEmbeddedFunction* FindEntry(const std::string& name) const;

    // A wrapper for the entry, or a TBkEvElementError "Unknown function : %s" with the name as
    // passed. The caller owns the element.
    std::unique_ptr<TBkEvElement> Element(const std::string& name) override;
    // The entry's value; an error without a message for an unknown name.
    void Value(const std::string& name, TBkEvResult& result);

    // The first element of the entry's prepared expression (its literal when it is a constant);
    // null for an unknown name or while the environment is not prepared.
    TBkEvElement* GetConstant(const std::string& name);
    // Change a constant element in place. Integer, float and boolean values go only into numeric
    // literals, texts only into string literals; other elements (and null) stay unchanged.
    static void SetIntegerConstant(TBkEvElement* element, int32_t value);
    static void SetFloatConstant(TBkEvElement* element, double value);
    static void SetBooleanConstant(TBkEvElement* element, bool value);
    static void SetStringConstant(TBkEvElement* element, std::string_view text);
    // A numeric literal takes the whole result, a string literal a string result's text.
    static void SetConstant(TBkEvElement* element, const TBkEvResult& result);
    void UpdateConstant(const std::string& name, const TBkEvResult& result);

    // Counted: the first Prepare prepares every entry (with this environment's data sets and
    // this environment as theirs), the last Unprepare unprepares them.
    void Prepare() override;
    void Unprepare() override;
    bool Prepared() const { return prepareCount_ > 0; }
    void Update() {}
    TBkDataSetList* GetDatasets();
    void SetDatasets(TBkDataSetList* datasets);

    // Copies the names and expressions (entries are never shared).
    void Assign(const TBkEvEnvironment& other);

    void Clear() override;
    void Insert(int index, const std::string& value) override;
    void Delete(int index) override;
    void DefineProperties(classlib::TFiler& filer) override;

private:
    void prepareEntry(TBkEvEmbeddedFunction& entry);
    // Takes an entry out of use. Prepared expressions may still hold wrappers for it, so it is
    // kept (unprepared) until the environment goes.
    void retire(std::unique_ptr<TBkEvEmbeddedFunction> entry);
    void readData(classlib::TReader& reader);

    // Parallel to the names.
    std::vector<std::unique_ptr<TBkEvEmbeddedFunction>> entries_;
    std::vector<std::unique_ptr<TBkEvEmbeddedFunction>> retired_;
    int prepareCount_ = 0;
    std::unique_ptr<TBkDataSetList> ownDatasets_;
    TBkDataSetList* datasets_ = nullptr;
};

// SetConstant on an element.
void UpdateConstant(TBkEvElement* element, const TBkEvResult& result);

// The program's environment, made and installed (SetBkGlobalEnvironment) when the expression
// unit starts.
TBkEvEnvironment& BkTheGlobalEnvironment();
// A global environment as the unit makes it: "AppStartTime" and "AppStartDate" (the start in the
// locale's long time and short date formats) and "AppName", each a string literal.
std::unique_ptr<TBkEvEnvironment> CreateBkGlobalEnvironment(double startTime,
                                                            const std::string& appName);

} // namespace report
