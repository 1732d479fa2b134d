#pragma once
// STAND-IN for the function library's environment class, until that library lands. It has the
// real class's name and only the members the run engine uses; replace this header (and its
// .cpp) by the library's environment header and nothing else changes.
//
// An environment is a string list: the names are its entries, each an expression with its own
// evaluator. The run changes the values of single-literal entries in place (page number, column
// number, report title), so every expression naming them sees the current value. Streams carry
// the names ("Strings") and the expressions ("DATA").
#include "classlib/component/strings.h"
#include "report/core/evaluator.h"

#include <memory>
#include <string>
#include <vector>

namespace report {

class TBkEvEmbeddedFunction : public TBkEvElement {
public:
    explicit TBkEvEmbeddedFunction(std::string expression);
    void Value(TBkFiFo& list, TBkEvResult& result) override;
    void Reset() override;
    const std::string& Expression() const { return expression_; }
    // The element at `index` of the prepared expression; null when unprepared or past the end.
    TBkEvElement* Peek(size_t index) const;
    TBkEvaluator& Evaluator() { return evaluator_; }

private:
    TBkEvaluator evaluator_;
    std::string expression_;
    bool inEvaluation_ = false;
};

class TBkEvEnvironment : public classlib::TStringList, public IBkEvEnvironment {
    Q_OBJECT
public:
    TBkEvEnvironment();
    ~TBkEvEnvironment() override;

    // Adds the entry under the upper-cased name unless it exists; prepared at once when the
    // environment is prepared.
    void AddFunction(const std::string& name, const std::string& expression);
    void DeleteFunction(const std::string& name);
    void Clear() override;
    void Delete(int index) override;
    void Insert(int index, const std::string& value) override;

    std::unique_ptr<TBkEvElement> Element(const std::string& name) override;
    void Prepare() override;
    void Unprepare() override;
    bool Prepared() const { return prepareCount_ > 0; }
    // The first element of the entry's prepared expression; null for an unknown name or an
    // unprepared environment.
    TBkEvElement* GetConstant(const std::string& name);
    static void SetIntegerConstant(TBkEvElement* element, int32_t value);
    static void SetStringConstant(TBkEvElement* element, std::string_view text);
    void Value(const std::string& name, TBkEvResult& result);
    TBkDataSetList* GetDatasets();
    void SetDatasets(TBkDataSetList* list);
    TBkEvEmbeddedFunction* Entry(int index) const;

    void DefineProperties(classlib::TFiler& filer) override;

private:
    // One entry per name, index for index (null until streamed expressions arrive).
    std::vector<std::unique_ptr<TBkEvEmbeddedFunction>> entries_;
    int prepareCount_ = 0;
    std::unique_ptr<TBkDataSetList> ownDatasets_;
    TBkDataSetList* datasets_ = nullptr;
};

} // namespace report
