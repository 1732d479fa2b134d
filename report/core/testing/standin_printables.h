#pragma once
// Test stand-ins of the printable controls and of a form: a text that prints a caption and an
// expression's value, a memo that stretches its band line by line and carries the rest of its
// lines to the next column, and a form that holds a report and its data sets in a stream.
#include "classlib/component/strings.h"
#include "classlib/data/dataset.h"
#include "report/core/evaluator.h"
#include "report/core/printable.h"

#include <memory>

namespace report::testing {

// Prints Caption followed by the value of Expression (when set) at its place, in its font:
// on the printer's canvas, or to the export filter while the report exports.
class TBkStandInText : public TBkPrintable {
    Q_OBJECT
    Q_PROPERTY(std::string Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(std::string Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
public:
    explicit TBkStandInText(classlib::TComponent* owner = nullptr);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    const std::string& Expression() const { return expression_; }
    void SetExpression(const std::string& v) { expression_ = v; }
    // The text of the current instance.
    std::string Text();

    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    void UnPrepare() override;
    void BkNotification(QObject* sender, TBkNotifyOperation operation) override;

    // Data advances this text heard of.
    int Advances = 0;

private:
    std::string caption_;
    std::string expression_;
    std::unique_ptr<TBkEvaluator> evaluator_;
};

// A memo of fixed-height lines (LineHeight, 0.1 mm) that grows its band as long as the page has
// room and goes on with the remaining lines on the next column or page.
class TBkStandInMemo : public TBkPrintable {
    Q_OBJECT
    Q_PROPERTY(classlib::TStringList* Lines READ Lines WRITE SetLines)
    Q_PROPERTY(int LineHeight READ LineHeight WRITE SetLineHeight)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
public:
    explicit TBkStandInMemo(classlib::TComponent* owner = nullptr);
    classlib::TStringList* Lines() { return &lines_; }
    void SetLines(classlib::TStringList* v) {
        if (v)
            lines_.Assign(*v);
    }
    int LineHeight() const { return lineHeight_; }
    void SetLineHeight(int v) { lineHeight_ = v; }
    bool AutoStretch() const { return autoStretch_; }
    void SetAutoStretch(bool v) { autoStretch_ = v; }

    void Print(int ofsX, int ofsY) override;
    void GetExpandedHeight(long double& height) override;
    bool ExpandsBand() const override { return true; }

private:
    classlib::TStringList lines_;
    int lineHeight_ = 45;
    bool autoStretch_ = true;
    int currentLine_ = 0;
};

// A form: the window that owns a report, its bands and printables and the data sets.
class TBkStandInForm : public TBkControl {
    Q_OBJECT
public:
    explicit TBkStandInForm(classlib::TComponent* owner = nullptr);
};

// A report form whose published methods handle the report's and bands' events, counting them.
class TBkStandInReportForm : public TBkStandInForm {
    Q_OBJECT
public:
    using TBkStandInForm::TBkStandInForm;
    int StartPages = 0;
    int DetailPrints = 0;
    bool PrintDetails = true;
    Q_INVOKABLE void ReportStartPage(QObject*) { ++StartPages; }
    Q_INVOKABLE void DetailBeforePrint(QObject*, bool* printBand) {
        ++DetailPrints;
        *printBand = PrintDetails;
    }
};

// Table1 of `records` records: ID 1..n and the keys A (40 records each), B (10 each) and C
// (5 each), owned by `owner`.
classlib::TClientDataSet* MakeKeyTable(classlib::TComponent* owner, int records);
// A report form read from `definition` (text or binary form) with Table1 holding `records`
// records.
std::unique_ptr<TBkStandInReportForm> LoadReportForm(const std::string& definition, int records);

// Registers the stand-in classes and the engine's own with the stream class registry.
void RegisterStandInClasses();

} // namespace report::testing
