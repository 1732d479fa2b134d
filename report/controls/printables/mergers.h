#pragma once
// Mergers: template lines holding expressions in braces, each braced expression replaced by its
// current value at every merge. TBkMerger works on 8-bit string lists (the expression memo),
// TBkAnsiMerger on wide-string lists (the wide expression memo), scanning and inserting through
// the system code page.
#include "classlib/component/strings.h"
#include "report/controls/widestrings/wide_strings.h"
#include "report/core/evaluator.h"

#include <memory>
#include <string>
#include <vector>

namespace report {

// An evaluator that remembers where its value goes: the template line and the 1-based character
// position in the stripped line.
class TMemoEvaluator : public TBkEvaluator {
public:
    int LineIndex = 0;
    int Position = 0;
};

// One template line scanned: its text without the braced expressions, and the expressions with
// their 1-based positions in that text, left to right. A "{" without a "}" after it that closes
// a non-empty expression ends the scan; the rest of the line stays as it is.
struct TBkMergeLine {
    std::string Stripped;
    std::vector<std::pair<std::string, int>> Expressions;
};
TBkMergeLine BkScanMergeLine(std::string line);
// The text a merge inserts for a value: integers in decimal, floats by FloatToStr, strings as
// they are, Booleans as "True" or "False", errors as nothing.
std::string BkMergeText(const TBkEvResult& value);

class TBkMerger {
public:
    TBkMerger();
    ~TBkMerger();
    TBkMerger(const TBkMerger&) = delete;
    TBkMerger& operator=(const TBkMerger&) = delete;

    classlib::TStringList* GetOrgLines() { return orgLines_.get(); }
    // Takes ownership of the list.
    void SetOrgLines(classlib::TStringList* list);
    // Null before the first merge.
    classlib::TStringList* GetMergedLines() { return merged_ ? mergedLines_.get() : nullptr; }
    // The data sets every evaluator reads. An owner may lend its own list instead (LendDataSets)
    // and must take it back (ReturnDataSets) before the merger goes.
    TBkDataSetList* DataSets() { return dataSets_; }
    void LendDataSets(TBkDataSetList* list);
    void ReturnDataSets();

    void Prepare();
    void Merge();
    void UnPrepare();
    bool Prepared() const { return prepared_; }
    int ExpressionCount() const { return static_cast<int>(expressions_.size()); }

private:
    std::unique_ptr<classlib::TStringList> orgLines_;
    std::unique_ptr<classlib::TStringList> mergedLines_;
    std::unique_ptr<classlib::TStringList> strippedLines_;
    bool merged_ = false;
    bool prepared_ = false;
    std::vector<std::unique_ptr<TMemoEvaluator>> expressions_;
    TBkDataSetList ownDataSets_;
    TBkDataSetList* dataSets_ = &ownDataSets_;
};

class TBkAnsiMerger {
public:
    TBkAnsiMerger();
    ~TBkAnsiMerger();
    TBkAnsiMerger(const TBkAnsiMerger&) = delete;
    TBkAnsiMerger& operator=(const TBkAnsiMerger&) = delete;

    TWideStringList* GetOrgLines() { return orgLines_.get(); }
    void SetOrgLines(TWideStringList* list);
    TWideStringList* GetMergedLines() { return merged_ ? mergedLines_.get() : nullptr; }
    TBkDataSetList* DataSets() { return dataSets_; }
    void LendDataSets(TBkDataSetList* list);
    void ReturnDataSets();

    void Prepare();
    void Merge();
    void UnPrepare();
    bool Prepared() const { return prepared_; }

private:
    std::unique_ptr<TWideStringList> orgLines_;
    std::unique_ptr<TWideStringList> mergedLines_;
    std::unique_ptr<TWideStringList> strippedLines_;
    bool merged_ = false;
    bool prepared_ = false;
    std::vector<std::unique_ptr<TMemoEvaluator>> expressions_;
    TBkDataSetList ownDataSets_;
    TBkDataSetList* dataSets_ = &ownDataSets_;
};

} // namespace report
