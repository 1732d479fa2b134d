/*
 * Declares labels that keep what the designer entered apart from what a run prints. A run calls
 * Prepare, then Print as often as the label is due, then UnPrepare, and an expression also
 * receives notifications of record advances in between. The evaluator belongs to its expression
 * for life, whereas the memo's merger exists for the run alone. Masters, data sources and bands
 * are borrowed pointers, which the Notification overrides clear when their object is removed.
 */
#pragma once
// Text printables whose text the run computes: the value of an expression (TBkExpr and its older
// form TBkDBCalc), a value the report supplies behind a prefix (TBkSysData), and a memo whose
// lines merge expressions in braces (TBkExprMemo).
#include "classlib/data/datasource.h"
#include "report/controls/printables/mergers.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/bands.h"
#include "report/core/evaluator.h"

#include <memory>

namespace report {

// The print caption of an expression value: numbers through the mask (a float through Format
// when the mask holds "%m"), texts as they are, Booleans "True" or "False", errors their message.
std::string BkExprText(const TBkEvResult& value, const std::string& mask);

// Holds the expression as text and the evaluator that works it out. The base label does the
// drawing, so alignment, wrapping and sizing are the inherited properties published here.
class TBkExpr : public TBkCustomLabel {
    Q_OBJECT
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(report::TBkControlEnums::TBiDiMode BiDiMode READ BiDiMode WRITE SetBiDiMode)
    Q_PROPERTY(bool ParentBiDiMode READ ParentBiDiMode WRITE SetParentBiDiMode)
    Q_PROPERTY(QObject* Master READ Master WRITE SetMaster)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool ResetAfterPrint READ ResetAfterPrint WRITE SetResetAfterPrint)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(std::string Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(std::string Mask READ Mask WRITE SetMask)
    Q_PROPERTY(report::TBkEnums::TExportType ExportAs READ ExportAs WRITE SetExportAs)
    Q_PROPERTY(classlib::TMethod OnPrint READ OnPrint WRITE SetOnPrint)
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:AlignToBand", "false")
    Q_CLASSINFO("default:AutoSize", "true")
    Q_CLASSINFO("default:AutoStretch", "false")
    Q_CLASSINFO("default:BiDiMode", "bdLeftToRight")
    Q_CLASSINFO("default:ParentBiDiMode", "true")
    Q_CLASSINFO("default:ParentFont", "true")
    Q_CLASSINFO("default:ResetAfterPrint", "false")
    Q_CLASSINFO("default:Transparent", "false")
    Q_CLASSINFO("default:WordWrap", "true")
    Q_CLASSINFO("default:ExportAs", "exptText")
public:
    explicit TBkExpr(classlib::TComponent* owner = nullptr);
    ~TBkExpr() override;
    // The expression settings dialog's editor.
    TBkPrintableEditorClass GetEditorClass() override;

    const std::string& Expression() const { return expression_; }
    // Also the design caption: the expression, or the word none in parentheses.
    void SetExpression(const std::string& value);
    const std::string& Mask() const { return mask_; }
    void SetMask(const std::string& value);
    // The report or sub-detail band whose record advances feed the aggregates.
    QObject* Master() const { return master_; }
    // Null is allowed: an aggregate then follows the parent report. The choice takes effect in
    // Prepare, where the control subscribes, so a master set later in a run is not subscribed to.
    void SetMaster(QObject* value);
    bool ResetAfterPrint() const { return resetAfterPrint_; }
    // Affects the step after printing and not the printed value itself.
    void SetResetAfterPrint(bool value) { resetAfterPrint_ = value; }

    // The current value; the error kind while unprepared.
    TBkEvResult GetValue();
    // Aggregates start again.
    void Reset();
    // The constructor creates the evaluator and nothing replaces it, so the reference holds as
    // long as the control does. It may still be unprepared.
    TBkEvaluator& Evaluator() { return *evaluator_; }

    // Also called by Print when the control has no printer yet, so an expression can print without
    // a separate preparation by its caller.
    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    // The place where aggregates grow: one step for each advance of the master's records,
    // independent of how often the value is printed.
    void BkNotification(QObject* sender, TBkNotifyOperation operation) override;
    void UnPrepare() override;
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

private:
    std::unique_ptr<TBkEvaluator> evaluator_;
    // The text as entered, possibly empty. The caption cannot serve for this, since it shows a
    // placeholder when there is no expression.
    std::string expression_;
    std::string mask_;
    // The same object in two forms: the QObject as the property takes it, and its component side
    // for free notifications. The second is null when the object is no component.
    QObject* master_ = nullptr;
    classlib::TComponent* masterComponent_ = nullptr;
    bool resetAfterPrint_ = false;
};

// Joins a fixed prefix with one value chosen by Data. With the prefix "Page " and a page count of
// 3 it prints "Page 3"; in design the value's name stands there in parentheses.
class TBkSysData : public TBkCustomLabel {
    Q_OBJECT
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(report::TBkControlEnums::TBiDiMode BiDiMode READ BiDiMode WRITE SetBiDiMode)
    Q_PROPERTY(bool ParentBiDiMode READ ParentBiDiMode WRITE SetParentBiDiMode)
    Q_PROPERTY(report::TBkControlEnums::TBkSysDataType Data READ Data WRITE SetData)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(std::string Text READ Text WRITE SetText)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(report::TBkEnums::TExportType ExportAs READ ExportAs WRITE SetExportAs)
    Q_PROPERTY(classlib::TMethod OnPrint READ OnPrint WRITE SetOnPrint)
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:AlignToBand", "false")
    Q_CLASSINFO("default:AutoSize", "true")
    Q_CLASSINFO("default:BiDiMode", "bdLeftToRight")
    Q_CLASSINFO("default:ParentBiDiMode", "true")
    Q_CLASSINFO("default:Data", "bksTime")
    Q_CLASSINFO("default:ParentFont", "true")
    Q_CLASSINFO("default:Transparent", "false")
    Q_CLASSINFO("default:ExportAs", "exptText")
public:
    explicit TBkSysData(classlib::TComponent* owner = nullptr);

    TBkSysDataType Data() const { return data_; }
    void SetData(TBkSysDataType value);
    const std::string& Text() const { return text_; }
    void SetText(const std::string& value);

    void Print(int ofsX, int ofsY) override;

private:
    // Run by the constructor and by both setters, so the caption in design follows each change of
    // prefix or kind.
    void designCaption();

    TBkSysDataType data_ = bksTime;
    // Kept apart from the caption, so a print starts from the prefix again and does not append to
    // the value printed before.
    std::string text_;
};

// Treats its lines as a template: they are merged afresh at each print and put back when the run
// ends. Code that reads the lines during a run may therefore meet merged text.
class TBkExprMemo : public TBkCustomLabel {
    Q_OBJECT
    Q_PROPERTY(bool RemoveBlankLines READ RemoveBlankLines WRITE SetRemoveBlankLines)
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(classlib::TStringList* Lines READ Lines WRITE SetLines)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_CLASSINFO("default:RemoveBlankLines", "false")
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:AlignToBand", "false")
    Q_CLASSINFO("default:AutoSize", "true")
    Q_CLASSINFO("default:AutoStretch", "false")
    Q_CLASSINFO("default:ParentFont", "true")
    Q_CLASSINFO("default:Transparent", "false")
    Q_CLASSINFO("default:WordWrap", "true")
public:
    explicit TBkExprMemo(classlib::TComponent* owner = nullptr);
    ~TBkExprMemo() override;

    bool RemoveBlankLines() const { return removeBlankLines_; }
    void SetRemoveBlankLines(bool value) { removeBlankLines_ = value; }
    // Agrees with captionBased_, which the constructor sets to false: the text is in the lines,
    // and a caption left over would stand in their place.
    bool GetCaptionBased() const override { return false; }
    // Null before Prepare and after UnPrepare, so callers have to test it.
    TBkMerger* Merger() const { return merger_.get(); }

    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    void UnPrepare() override;

protected:
    // Clears a caption that would hide the lines, then paints as the base label does.
    void Paint() override;

private:
    // Owned by the memo, but the data sets lent to it are not; they have to be returned before the
    // merger is destroyed.
    std::unique_ptr<TBkMerger> merger_;
    bool removeBlankLines_ = false;
};

// The expression is a product of field and operation here. The inherited Expression property can
// still be set, but the next change of DataField or Operation writes over it.
class TBkDBCalc : public TBkExpr {
    Q_OBJECT
    Q_PROPERTY(std::string DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(classlib::TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(
        report::TBkControlEnums::TBkCalcOperation Operation READ Operation WRITE SetOperation)
    Q_PROPERTY(std::string PrintMask READ GetPrintMask WRITE SetPrintMask)
    Q_PROPERTY(report::TBkBand* ResetBand READ ResetBand WRITE SetResetBand)
    Q_CLASSINFO("default:Operation", "bkcSum")
public:
    explicit TBkDBCalc(classlib::TComponent* owner = nullptr);

    const std::string& DataField() const { return dataField_; }
    void SetDataField(const std::string& value);
    classlib::TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(classlib::TDataSource* value);
    TBkCalcOperation Operation() const { return operation_; }
    // Also the expression the operation stands for.
    void SetOperation(TBkCalcOperation value);
    std::string GetPrintMask() const { return Mask(); }
    // A second name for the inherited mask, with no storage of its own: whichever of the two
    // properties is set last counts for both.
    void SetPrintMask(const std::string& value) { SetMask(value); }
    TBkBand* ResetBand() const { return resetBand_; }
    void SetResetBand(TBkBand* value);

    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

private:
    std::string dataField_;
    // Borrowed, like the band below, and cleared in Notification when the object is removed.
    classlib::TDataSource* dataSource_ = nullptr;
    // Just the starting value: no expression is built from it until SetDataField or SetOperation
    // runs.
    TBkCalcOperation operation_ = bkcSum;
    TBkBand* resetBand_ = nullptr;
};

} // namespace report
