/*
 * Fills templates with values: each expression in braces is cut out of its line, kept as an
 * evaluator with its place, and its current value is inserted at each merge. Prepare scans the
 * template and builds the evaluators, Merge starts again from the stripped lines and inserts the
 * values, and UnPrepare drops both. TBkMerger and TBkAnsiMerger follow the same steps on 8-bit and
 * UTF-16 lines and share the scanner, the evaluator set-up and the conversion of values to text. A
 * data set list has to be lent before Prepare, because the evaluators receive the pointer there.
 */
#include "report/controls/printables/mergers.h"

#include "classlib/format/number_format.h"
#include "platform/text_codec.h"

namespace report {

namespace {

// The scan of one template line, in the line's own characters.
template <class S> struct ScannedLine {
    S Stripped;
    std::vector<std::pair<S, int>> Expressions;
};

// Positions refer to the line after all cuts. "a{x}b{y}" first gives x at 2 and leaves "ab{y}",
// then gives y at 3 and leaves "ab".
template <class S> ScannedLine<S> scanLine(S line) {
    using Ch = typename S::value_type;
    ScannedLine<S> out;
    size_t from = 0;
    for (;;) {
        const size_t open = line.find(Ch('{'), from);
        if (open == S::npos)
            break;
        const size_t close = line.find(Ch('}'), open + 1);
        // No expression of at least one character closes here: the rest of the line is text.
        if (close == S::npos || close == open + 1)
            break;
        out.Expressions.emplace_back(line.substr(open + 1, close - open - 1),
                                     static_cast<int>(open) + 1);
        line.erase(open, close - open + 1);
        // The text after the brace has moved up to this index, so the search goes on from here. In
        // "{x}{y}" both expressions therefore get position 1.
        from = open;
    }
    out.Stripped = std::move(line);
    return out;
}

// The value of one expression; nothing for an evaluator that cannot give one.
TBkEvResult valueOf(TMemoEvaluator& evaluator) {
    TBkEvResult r;
    try {
        evaluator.Value(r);
    } catch (const std::exception& e) {
        // An exception becomes an error result, which BkMergeText turns into empty text, so one
        // failing expression does not stop the merge of the others.
        r = TBkEvResult::Error(e.what());
    }
    return r;
}

std::unique_ptr<TMemoEvaluator> makeEvaluator(TBkDataSetList* dataSets, const std::string& text,
                                              int line, int position) {
    auto ev = std::make_unique<TMemoEvaluator>();
    ev->LineIndex = line;
    ev->Position = position;
    ev->SetDatasets(dataSets);
    try {
        ev->Prepare(text);
    } catch (const std::exception&) {
        // Its value is then an error, which inserts nothing.
    }
    return ev;
}

template <class S> void insertAt(S& line, int position, const S& text) {
    // Turns the 1-based position into an index and keeps it within the line: below 1 inserts at
    // the start, past the end appends.
    const size_t at = position < 1 ? 0 : std::min(line.size(), size_t(position - 1));
    line.insert(at, text);
}

} // namespace

TBkMergeLine BkScanMergeLine(std::string line) {
    ScannedLine<std::string> s = scanLine(std::move(line));
    return {std::move(s.Stripped), std::move(s.Expressions)};
}

std::string BkMergeText(const TBkEvResult& value) {
    switch (value.Kind) {
    case resInt:
        return classlib::IntToStr(value.IntValue);
    case resDouble:
        return classlib::FloatToStr(value.DoubleValue);
    case resString:
        return value.StringValue.str();
    case resBool:
        return value.BoolValue ? "True" : "False";
    case resError:
        break;
    }
    return {};
}

// ---------------------------------------------------------------- TBkMerger

TBkMerger::TBkMerger() : orgLines_(std::make_unique<classlib::TStringList>()) {}

// Evaluators are released here while ownDataSets_ still exists; as a later member it would
// otherwise be destroyed before them.
TBkMerger::~TBkMerger() {
    if (prepared_)
        UnPrepare();
}

void TBkMerger::SetOrgLines(classlib::TStringList* list) {
    // Deletes the previous list. Evaluators and stripped lines still come from the old template
    // until the next Prepare.
    orgLines_.reset(list);
}

void TBkMerger::LendDataSets(TBkDataSetList* list) {
    // Null goes back to the merger's own list. Evaluators already built keep the list they were
    // given.
    dataSets_ = list ? list : &ownDataSets_;
}

void TBkMerger::ReturnDataSets() {
    dataSets_ = &ownDataSets_;
}

// Rebuilds everything from the current template. A null or empty template leaves the merger
// unprepared, with an empty merged list and no stripped lines.
void TBkMerger::Prepare() {
    if (prepared_)
        UnPrepare();
    expressions_.clear();
    mergedLines_ = std::make_unique<classlib::TStringList>();
    if (!orgLines_ || orgLines_->Count() == 0)
        return;
    strippedLines_ = std::make_unique<classlib::TStringList>();
    for (int i = 0; i < orgLines_->Count(); ++i) {
        ScannedLine<std::string> s = scanLine(orgLines_->Strings(i));
        for (auto& [text, position] : s.Expressions)
            expressions_.push_back(makeEvaluator(dataSets_, text, i, position));
        strippedLines_->Add(s.Stripped);
    }
    prepared_ = true;
}

void TBkMerger::Merge() {
    if (!mergedLines_)
        mergedLines_ = std::make_unique<classlib::TStringList>();
    if (!expressions_.empty()) {
        // Starting from the stripped text makes new values replace those of the previous merge
        // instead of adding to them.
        mergedLines_->Assign(*strippedLines_);
        // Goes from the last expression to the first, so an insertion moves only text whose values
        // are already in. For "ab" with X at 2 and Y at 3, Y gives "abY" and X then "aXbY".
        // Expressions sharing a position also come out in template order.
        for (auto it = expressions_.rbegin(); it != expressions_.rend(); ++it) {
            TMemoEvaluator& ev = **it;
            if (ev.LineIndex < 0 || ev.LineIndex >= mergedLines_->Count())
                continue;
            std::string line = mergedLines_->Strings(ev.LineIndex);
            insertAt(line, ev.Position, BkMergeText(valueOf(ev)));
            mergedLines_->Put(ev.LineIndex, line);
        }
    } else if (!merged_ && orgLines_) {
        mergedLines_->Assign(*orgLines_);
    }
    merged_ = true;
}

void TBkMerger::UnPrepare() {
    if (prepared_) {
        for (auto& ev : expressions_)
            if (ev)
                ev->UnPrepare();
        strippedLines_.reset();
        prepared_ = false;
        merged_ = false;
    }
    // The merged list goes even when nothing was prepared, and Merge creates a new one if called
    // next.
    mergedLines_.reset();
    expressions_.clear();
}

// ---------------------------------------------------------------- TBkAnsiMerger

TBkAnsiMerger::TBkAnsiMerger() : orgLines_(std::make_unique<TWideStringList>()) {}

TBkAnsiMerger::~TBkAnsiMerger() {
    if (prepared_)
        UnPrepare();
}

void TBkAnsiMerger::SetOrgLines(TWideStringList* list) {
    orgLines_.reset(list);
}

void TBkAnsiMerger::LendDataSets(TBkDataSetList* list) {
    dataSets_ = list ? list : &ownDataSets_;
}

void TBkAnsiMerger::ReturnDataSets() {
    dataSets_ = &ownDataSets_;
}

// Same steps as TBkMerger::Prepare, but the positions count UTF-16 units of the wide line, not
// bytes.
void TBkAnsiMerger::Prepare() {
    if (prepared_)
        UnPrepare();
    expressions_.clear();
    mergedLines_ = std::make_unique<TWideStringList>();
    if (!orgLines_ || orgLines_->Count() == 0)
        return;
    strippedLines_ = std::make_unique<TWideStringList>();
    for (int i = 0; i < orgLines_->Count(); ++i) {
        // The line keeps its own characters; only the expressions are 8-bit text.
        ScannedLine<std::u16string> s = scanLine(orgLines_->Get(i));
        for (auto& [text, position] : s.Expressions)
            expressions_.push_back(
                makeEvaluator(dataSets_, platform::wideToAnsi(text), i, position));
        strippedLines_->Add(s.Stripped);
    }
    prepared_ = true;
}

void TBkAnsiMerger::Merge() {
    if (!mergedLines_)
        mergedLines_ = std::make_unique<TWideStringList>();
    if (!expressions_.empty()) {
        mergedLines_->Assign(*strippedLines_);
        // Backwards for the same reason as in TBkMerger::Merge: positions further left stay valid.
        for (auto it = expressions_.rbegin(); it != expressions_.rend(); ++it) {
            TMemoEvaluator& ev = **it;
            if (ev.LineIndex < 0 || ev.LineIndex >= mergedLines_->Count())
                continue;
            std::u16string line = mergedLines_->Get(ev.LineIndex);
            // The value is widened before it is inserted, so the template's own characters never
            // pass through the 8-bit code page.
            insertAt(line, ev.Position, platform::ansiToWide(BkMergeText(valueOf(ev))));
            mergedLines_->Put(ev.LineIndex, line);
        }
    } else if (!merged_ && orgLines_) {
        mergedLines_->Assign(*orgLines_);
    }
    merged_ = true;
}

// Evaluators are unprepared before they are destroyed, and clearing merged_ lets a template
// without expressions be copied afresh at the next Merge.
void TBkAnsiMerger::UnPrepare() {
    if (prepared_) {
        for (auto& ev : expressions_)
            if (ev)
                ev->UnPrepare();
        strippedLines_.reset();
        prepared_ = false;
        merged_ = false;
    }
    mergedLines_.reset();
    expressions_.clear();
}

} // namespace report
