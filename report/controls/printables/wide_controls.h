/*
 * Declares report controls that hold, format and print their text as UTF-16. A common base keeps
 * the design caption, the caption for printing, the source lines and the formatted lines; the
 * derived controls differ in where the text comes from (a caption, stored lines, a data field, an
 * expression, system data) and in which base properties they publish. Text reaches the formatted
 * lines through the base's paragraph, word and line helpers, which share state in the control.
 * Controls with a data field, an evaluator or a merger also override Prepare and UnPrepare, so
 * what they hold for a run is tied to that pair.
 */
#pragma once
// The wide-text printables: twins of the 8-bit text controls that keep captions and lines as
// UTF-16, so that a report can hold text outside the system code page. Paper gets the wide
// text; measuring and the export filters go through the code page.
#include "classlib/component/component.h"
#include "classlib/data/dataset.h"
#include "report/controls/printables/label_base.h"
#include "report/controls/printables/mergers.h"
#include "report/controls/widestrings/wide_strings.h"
#include "report/core/evaluator.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace report {

// The Name of the wide text control that printed last (separate from the 8-bit unit's).
extern std::string MBExportingControlName;

// The program's change to the wide text of one printed instance.
using TBkMBLabelOnPrintEvent = std::function<void(QObject* sender, std::u16string& value)>;

// A wide-string list that streams as the "WideStrings" value of its owner's property.
class TBkWideLines : public QObject, public classlib::TPersistent, public TWideStringList {
    Q_OBJECT
public:
    // The meta-object compiler needs QObject as the first base, so the order of the bases above
    // matters. No parent is passed: the list lives by value inside its control and is destroyed
    // with it.
    TBkWideLines() = default;
    void DefineProperties(classlib::TFiler& filer) override;
};

// Common base of the wide controls. It declares no Q_PROPERTY of its own: each descendant lists
// what it publishes, so a setter here is visible to streaming only in the classes that name it. A
// new property that all of them should stream has to be added to each list.
class TBkMBCustomLabel : public TBkLabelBase {
    Q_OBJECT
public:
    explicit TBkMBCustomLabel(classlib::TComponent* owner = nullptr);
    ~TBkMBCustomLabel() override;

    // A reference to the member, not a copy: it shows later changes and must not outlive the
    // control.
    const std::u16string& CaptionW() const { return wideCaption_; }
    virtual void SetCaptionW(const std::u16string& value);
    // Kept apart from CaptionW(), so the text of one printed instance can differ from the design
    // caption without overwriting it.
    const std::u16string& PrintCaptionW() const { return widePrintCaption_; }
    // The address of a member, so it is not null for a live control and stays the same for the
    // control's life. The caller must not delete it.
    TBkWideLines* LinesW() { return &wideLines_; }
    // The control holds its list by value, so the pointer passed in cannot become its list:
    // LinesW() returns the same address before and after the call.
    void SetLinesW(TBkWideLines* value);
    // The reference stays good for the control's life, but references to single lines end when the
    // vector is refilled.
    const std::vector<std::u16string>& FormattedLinesW() const { return wideFormatted_; }

    // The 8-bit views go through the system code page.
    std::string GetCaption() const override;
    // Characters the code page lacks do not survive this route: reading GetCaption() and setting
    // the result back can change a caption that CaptionW() and SetCaptionW() would carry unharmed.
    void SetCaption(const std::string& value) override;

    // A streamed method (Q_INVOKABLE void Handler(QObject* Sender, std::u16string* Value)) or code.
    classlib::TMethod OnPrintW() const { return onPrintMethodW_; }
    // Behind the published OnPrint property of the descendants that have one. The streamed handler
    // gets the text by pointer, the code handler below by reference.
    void SetOnPrintW(const classlib::TMethod& method);
    // A std::function has no streamed form, so this handler is not a property and must be set
    // again by the program after a report is loaded.
    void SetOnPrintHandlerW(TBkMBLabelOnPrintEvent handler);

    // Virtual because a descendant may need another layout: the label with a Degree property
    // replaces it together with Print and Paint.
    void FormatLines() override;
    void PrintToCanvas(classlib::TCanvas& canvas, long double x, long double y, long double width,
                       long double height, long double lineHeight, bool canExpand) override;
    void SetName(std::string_view newName) override;
    void Prepare() override;

protected:
    void Paint() override;
    // Since measuring goes through the code page while paper gets the wide text, the width of a
    // line with characters outside that page can differ from what is drawn.
    int wideLineWidth(const std::u16string& text);
    // Writes the printing text alone; wideCaption_ and the 8-bit views of it are not touched here.
    void setPrintCaptionW(const std::u16string& value) { widePrintCaption_ = value; }

    std::u16string wideCaption_;
    std::u16string widePrintCaption_;
    // A QObject held by value: it cannot be copied, which makes the control itself uncopyable as
    // well.
    TBkWideLines wideLines_;
    std::vector<std::u16string> wideFormatted_;
    // The streamed handler and the code handler have separate slots, so setting one does not by
    // itself clear the other.
    classlib::TMethod onPrintMethodW_;
    TBkMBLabelOnPrintEvent onPrintW_;

private:
    // Takes the paragraph by value, so it can be cut up here while the caller's text stays whole.
    void formatParagraphW(std::u16string s);
    void addWordW(std::u16string word);
    // Has neither argument nor result, so whatever it emits must already be in the control's
    // members when it is called.
    void emitLineW();
    void autoWidthW();

    // Lives across calls of the helpers above, so text left over from one formatting pass would
    // run into the next unless it is emptied between them.
    std::u16string pendingW_;
    bool truncatedW_ = false;
};

// Publishes the caption but not Lines. The "default:" entries are plain strings that the compiler
// does not compare with the real starting values, so a changed initial value needs its entry
// changed too.
class TBkMBLabel : public TBkMBCustomLabel {
    Q_OBJECT
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(report::TBkControlEnums::TBiDiMode BiDiMode READ BiDiMode WRITE SetBiDiMode)
    Q_PROPERTY(bool ParentBiDiMode READ ParentBiDiMode WRITE SetParentBiDiMode)
    Q_PROPERTY(std::u16string Caption READ CaptionW WRITE SetCaptionW)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(classlib::TMethod OnPrint READ OnPrintW WRITE SetOnPrintW)
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:AlignToBand", "false")
    Q_CLASSINFO("default:AutoSize", "true")
    Q_CLASSINFO("default:AutoStretch", "false")
    Q_CLASSINFO("default:BiDiMode", "bdLeftToRight")
    Q_CLASSINFO("default:ParentBiDiMode", "true")
    Q_CLASSINFO("default:ParentFont", "true")
    Q_CLASSINFO("default:Transparent", "false")
    Q_CLASSINFO("default:WordWrap", "true")
public:
    explicit TBkMBLabel(classlib::TComponent* owner = nullptr) : TBkMBCustomLabel(owner) {}
};

// Publishes Lines in place of Caption; the list belongs to the base, so the two classes differ in
// what is streamed, not in what they can hold.
class TBkMBMemo : public TBkMBCustomLabel {
    Q_OBJECT
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(report::TBkControlEnums::TBiDiMode BiDiMode READ BiDiMode WRITE SetBiDiMode)
    Q_PROPERTY(bool ParentBiDiMode READ ParentBiDiMode WRITE SetParentBiDiMode)
    Q_PROPERTY(report::TBkWideLines* Lines READ LinesW WRITE SetLinesW)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(classlib::TMethod OnPrint READ OnPrintW WRITE SetOnPrintW)
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:AlignToBand", "false")
    Q_CLASSINFO("default:AutoSize", "true")
    Q_CLASSINFO("default:AutoStretch", "false")
    Q_CLASSINFO("default:BiDiMode", "bdLeftToRight")
    Q_CLASSINFO("default:ParentBiDiMode", "true")
    Q_CLASSINFO("default:ParentFont", "true")
    Q_CLASSINFO("default:Transparent", "false")
    Q_CLASSINFO("default:WordWrap", "true")
public:
    explicit TBkMBMemo(classlib::TComponent* owner = nullptr);

    // The text comes from the lines, so callers must not take the caption as this control's
    // content.
    bool GetCaptionBased() const override { return false; }
    void Print(int ofsX, int ofsY) override;
    // The height is handed over by reference: the answer comes back in the caller's own variable.
    void GetExpandedHeight(long double& height) override;

protected:
    void Paint() override;
};

// Prints a field of a data set. Neither Caption nor Lines is published, so the streamed form holds
// the binding (DataSet, DataField, Mask), not the text.
class TBkMBDBText : public TBkMBCustomLabel {
    Q_OBJECT
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(report::TBkControlEnums::TBiDiMode BiDiMode READ BiDiMode WRITE SetBiDiMode)
    Q_PROPERTY(bool ParentBiDiMode READ ParentBiDiMode WRITE SetParentBiDiMode)
    Q_PROPERTY(classlib::TDataSet* DataSet READ DataSet WRITE SetDataSet)
    Q_PROPERTY(std::string DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(std::string Mask READ Mask WRITE SetMask)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(report::TBkEnums::TExportType ExportAs READ ExportAs WRITE SetExportAs)
    Q_PROPERTY(classlib::TMethod OnPrint READ OnPrintW WRITE SetOnPrintW)
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:AlignToBand", "false")
    Q_CLASSINFO("default:AutoSize", "true")
    Q_CLASSINFO("default:AutoStretch", "false")
    Q_CLASSINFO("default:BiDiMode", "bdLeftToRight")
    Q_CLASSINFO("default:ParentBiDiMode", "true")
    Q_CLASSINFO("default:ParentFont", "true")
    Q_CLASSINFO("default:Transparent", "false")
    Q_CLASSINFO("default:WordWrap", "true")
    Q_CLASSINFO("default:ExportAs", "exptText")
public:
    explicit TBkMBDBText(classlib::TComponent* owner = nullptr) : TBkMBCustomLabel(owner) {}

    classlib::TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(classlib::TDataSet* value);
    const std::string& DataField() const { return dataField_; }
    void SetDataField(const std::string& value);
    const std::string& Mask() const { return mask_; }
    // Just stores the mask: nothing is reformatted here, and the new mask counts from the next
    // time mask_ is read.
    void SetMask(const std::string& value) { mask_ = value; }

    // Depends on the field, not on the class: with memo_ false, its starting value, the control
    // counts as caption based like a label; with memo_ true it answers as TBkMBMemo does.
    bool GetCaptionBased() const override { return !memo_; }
    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    void UnPrepare() override;
    void GetFieldStringW(std::u16string& s);
    void GetExpandedHeight(long double& height) override;
    // dataSet_ is a bare pointer and would dangle once its data set is destroyed. This override is
    // where the control is told of a component and what is happening to it.
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

private:
    std::u16string fieldText();

    // Null until a field has been found, and not owned: the control must not delete it, nor use it
    // after the data set has let it go.
    classlib::TField* field_ = nullptr;
    classlib::TDataSet* dataSet_ = nullptr;
    std::string dataField_;
    std::string mask_;
    bool memo_ = false;
};

// Prints the value of an expression. The evaluator is owned by the control, so its state, and with
// it any running result, is separate for each control.
class TBkMBExpr : public TBkMBCustomLabel {
    Q_OBJECT
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(report::TBkControlEnums::TBiDiMode BiDiMode READ BiDiMode WRITE SetBiDiMode)
    Q_PROPERTY(bool ParentBiDiMode READ ParentBiDiMode WRITE SetParentBiDiMode)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool ResetAfterPrint READ ResetAfterPrint WRITE SetResetAfterPrint)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(std::string Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(std::string Mask READ Mask WRITE SetMask)
    Q_PROPERTY(classlib::TMethod OnPrint READ OnPrintW WRITE SetOnPrintW)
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
public:
    explicit TBkMBExpr(classlib::TComponent* owner = nullptr);
    ~TBkMBExpr() override;

    const std::string& Expression() const { return expression_; }
    void SetExpression(const std::string& value);
    const std::string& Mask() const { return mask_; }
    void SetMask(const std::string& value);
    bool ResetAfterPrint() const { return resetAfterPrint_; }
    // Sets the flag alone; switching it on does not reset a value already gathered, for which
    // there is Reset().
    void SetResetAfterPrint(bool value) { resetAfterPrint_ = value; }

    TBkEvResult GetValue();
    void Reset();

    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    void BkNotification(QObject* sender, TBkNotifyOperation operation) override;
    void UnPrepare() override;

private:
    // Empty until an evaluator is put in, so code reaching through it has to come after that point
    // or test for null.
    std::unique_ptr<TBkEvaluator> evaluator_;
    std::string expression_;
    std::string mask_;
    bool resetAfterPrint_ = false;
};

// Publishes neither WordWrap nor AutoStretch, unlike the other controls here, and Text in place of
// Caption.
class TBkMBSysData : public TBkMBCustomLabel {
    Q_OBJECT
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(report::TBkControlEnums::TBiDiMode BiDiMode READ BiDiMode WRITE SetBiDiMode)
    Q_PROPERTY(bool ParentBiDiMode READ ParentBiDiMode WRITE SetParentBiDiMode)
    Q_PROPERTY(report::TBkControlEnums::TBkSysDataType Data READ Data WRITE SetData)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(std::u16string Text READ Text WRITE SetText)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(classlib::TMethod OnPrint READ OnPrintW WRITE SetOnPrintW)
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:AlignToBand", "false")
    Q_CLASSINFO("default:AutoSize", "true")
    Q_CLASSINFO("default:BiDiMode", "bdLeftToRight")
    Q_CLASSINFO("default:ParentBiDiMode", "true")
    Q_CLASSINFO("default:Data", "bksTime")
    Q_CLASSINFO("default:ParentFont", "true")
    Q_CLASSINFO("default:Transparent", "false")
public:
    explicit TBkMBSysData(classlib::TComponent* owner = nullptr);

    TBkSysDataType Data() const { return data_; }
    void SetData(TBkSysDataType value);
    const std::u16string& Text() const { return text_; }
    void SetText(const std::u16string& value);

    void Print(int ofsX, int ofsY) override;

private:
    void designCaption();

    // Must agree with the "default:Data" entry above, which names the same value as a string.
    TBkSysDataType data_ = bksTime;
    // Held apart from the caption, so a caption composed for display does not overwrite the text
    // the user entered.
    std::u16string text_;
};

// Publishes Lines, but no BiDiMode, ParentBiDiMode or OnPrint. The base's setters for a print
// handler are still there for code to call; a handler set that way is not streamed by this class.
class TBkMBExprMemo : public TBkMBCustomLabel {
    Q_OBJECT
    Q_PROPERTY(bool RemoveBlankLines READ RemoveBlankLines WRITE SetRemoveBlankLines)
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(report::TBkWideLines* Lines READ LinesW WRITE SetLinesW)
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
    explicit TBkMBExprMemo(classlib::TComponent* owner = nullptr);
    ~TBkMBExprMemo() override;

    bool RemoveBlankLines() const { return removeBlankLines_; }
    void SetRemoveBlankLines(bool value) { removeBlankLines_ = value; }
    bool GetCaptionBased() const override { return false; }

    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    void UnPrepare() override;

protected:
    void Paint() override;

private:
    // Owned here and freed with the control at the latest; empty until one is assigned.
    std::unique_ptr<TBkAnsiMerger> merger_;
    bool removeBlankLines_ = false;
};

// The wide label of the extended family: follows its band and prints turned text.
class TBkPMBLabel : public TBkMBLabel {
    Q_OBJECT
    Q_PROPERTY(ushort Degree READ Degree WRITE SetDegree)
    Q_PROPERTY(bool FixBottomPosition READ FixBottomPosition WRITE SetFixBottomPosition)
    Q_PROPERTY(bool StretchHeightWithBand READ StretchHeightWithBand WRITE SetStretchHeightWithBand)
    Q_CLASSINFO("default:Degree", "0")
    Q_CLASSINFO("default:FixBottomPosition", "false")
    Q_CLASSINFO("default:StretchHeightWithBand", "false")
public:
    // The properties and "default:" entries of TBkMBLabel are inherited through the meta-object,
    // so just the three new ones are listed above.
    explicit TBkPMBLabel(classlib::TComponent* owner = nullptr) : TBkMBLabel(owner) {}

    ushort Degree() const { return degree_; }
    // The parameter is unsigned and 16 bits wide, so a negative angle does not arrive as one: -90
    // turns into 65446.
    void SetDegree(ushort value);
    bool FixBottomPosition() const { return fixBottom_; }
    // A stored flag like StretchHeightWithBand below; neither setter looks at the other, so both
    // can be true at once.
    void SetFixBottomPosition(bool v) { fixBottom_ = v; }
    bool StretchHeightWithBand() const { return stretchWithBand_; }
    void SetStretchHeightWithBand(bool v) { stretchWithBand_ = v; }

    void FormatLines() override;
    void Print(int ofsX, int ofsY) override;

protected:
    void Paint() override;

private:
    ushort degree_ = 0;
    bool fixBottom_ = false;
    bool stretchWithBand_ = false;
};

} // namespace report
