/*
 * Declares the narrow-string text controls, which share the layout and printing of TBkLabelBase
 * and differ in where their text comes from and in what they publish to Qt's meta-object system.
 * GetCaptionBased is the switch between the two text sources: a caption, or the list in Lines. The
 * field label decides it per field, so it can act as either. Its cycle is Prepare, then Print and
 * GetExpandedHeight for the records, then UnPrepare. BkFieldText stands outside the classes
 * because the wide-character field label formats its values through it too.
 */
#pragma once
// The text printables: TBkCustomLabel and its published descendants, a fixed caption
// (TBkLabel), a list of lines (TBkMemo) and the value of a data-set field formatted by a mask
// (TBkDBText).
#include "classlib/data/dataset.h"
#include "report/controls/printables/label_base.h"

namespace report {

// Adds no behaviour and publishes nothing, so each descendant chooses for itself which of the
// inherited accessors become properties.
class TBkCustomLabel : public TBkLabelBase {
    Q_OBJECT
public:
    explicit TBkCustomLabel(classlib::TComponent* owner = nullptr) : TBkLabelBase(owner) {}
};

// Publishes the caption but not Lines, FullJustify or MaxBreakChars. The "default:" entries are
// plain text in the meta-object: Q_CLASSINFO sets no member, so an entry must be changed by hand
// together with the initial value it describes. Caption and OnPrint have no such entry.
class TBkLabel : public TBkCustomLabel {
    Q_OBJECT
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(report::TBkControlEnums::TBiDiMode BiDiMode READ BiDiMode WRITE SetBiDiMode)
    Q_PROPERTY(bool ParentBiDiMode READ ParentBiDiMode WRITE SetParentBiDiMode)
    Q_PROPERTY(std::string Caption READ GetCaption WRITE SetCaption)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(report::TBkEnums::TExportType ExportAs READ ExportAs WRITE SetExportAs)
    Q_PROPERTY(classlib::TMethod OnPrint READ OnPrint WRITE SetOnPrint)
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
    explicit TBkLabel(classlib::TComponent* owner = nullptr) : TBkCustomLabel(owner) {}
    // The text settings dialog's editor.
    TBkPrintableEditorClass GetEditorClass() override;
};

// Publishes Lines where TBkLabel publishes Caption, and has no ExportAs property. Print, Paint and
// GetExpandedHeight are overridden together because all three have to work from the list and not
// from a caption.
class TBkMemo : public TBkCustomLabel {
    Q_OBJECT
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(report::TBkControlEnums::TBiDiMode BiDiMode READ BiDiMode WRITE SetBiDiMode)
    Q_PROPERTY(bool ParentBiDiMode READ ParentBiDiMode WRITE SetParentBiDiMode)
    Q_PROPERTY(bool FullJustify READ FullJustify WRITE SetFullJustify)
    Q_PROPERTY(classlib::TStringList* Lines READ Lines WRITE SetLines)
    Q_PROPERTY(int MaxBreakChars READ MaxBreakChars WRITE SetMaxBreakChars)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(classlib::TMethod OnPrint READ OnPrint WRITE SetOnPrint)
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:AlignToBand", "false")
    Q_CLASSINFO("default:AutoSize", "true")
    Q_CLASSINFO("default:AutoStretch", "false")
    Q_CLASSINFO("default:BiDiMode", "bdLeftToRight")
    Q_CLASSINFO("default:ParentBiDiMode", "true")
    Q_CLASSINFO("default:FullJustify", "false")
    Q_CLASSINFO("default:MaxBreakChars", "5")
    Q_CLASSINFO("default:ParentFont", "true")
    Q_CLASSINFO("default:Transparent", "false")
    Q_CLASSINFO("default:WordWrap", "true")
public:
    explicit TBkMemo(classlib::TComponent* owner = nullptr);

    // A constant answer: no property or run state can turn a memo back into a caption control.
    bool GetCaptionBased() const override { return false; }
    void Print(int ofsX, int ofsY) override;
    void GetExpandedHeight(long double& height) override;

protected:
    void Paint() override;
};

// Publishes neither Caption nor Lines, since a run fills them from the data set. DataSet,
// DataField and Mask have no "default:" entry. The data set is held as a plain pointer that this
// class does not own.
class TBkDBText : public TBkCustomLabel {
    Q_OBJECT
    Q_PROPERTY(report::TBkEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AlignToBand READ AlignToBand WRITE SetAlignToBand)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    Q_PROPERTY(report::TBkControlEnums::TBiDiMode BiDiMode READ BiDiMode WRITE SetBiDiMode)
    Q_PROPERTY(bool ParentBiDiMode READ ParentBiDiMode WRITE SetParentBiDiMode)
    Q_PROPERTY(classlib::TDataSet* DataSet READ DataSet WRITE SetDataSet)
    Q_PROPERTY(std::string DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool FullJustify READ FullJustify WRITE SetFullJustify)
    Q_PROPERTY(std::string Mask READ Mask WRITE SetMask)
    Q_PROPERTY(int MaxBreakChars READ MaxBreakChars WRITE SetMaxBreakChars)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(report::TBkEnums::TExportType ExportAs READ ExportAs WRITE SetExportAs)
    Q_PROPERTY(classlib::TMethod OnPrint READ OnPrint WRITE SetOnPrint)
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:AlignToBand", "false")
    Q_CLASSINFO("default:AutoSize", "true")
    Q_CLASSINFO("default:AutoStretch", "false")
    Q_CLASSINFO("default:BiDiMode", "bdLeftToRight")
    Q_CLASSINFO("default:ParentBiDiMode", "true")
    Q_CLASSINFO("default:FullJustify", "false")
    Q_CLASSINFO("default:MaxBreakChars", "5")
    Q_CLASSINFO("default:ParentFont", "true")
    Q_CLASSINFO("default:Transparent", "false")
    Q_CLASSINFO("default:WordWrap", "true")
    Q_CLASSINFO("default:ExportAs", "exptText")
public:
    explicit TBkDBText(classlib::TComponent* owner = nullptr);

    classlib::TDataSet* DataSet() const { return dataSet_; }
    // Takes a plain pointer, and null detaches the label. Notification is overridden here as well,
    // the hook through which a component learns that another one is being removed.
    void SetDataSet(classlib::TDataSet* value);
    const std::string& DataField() const { return dataField_; }
    // Also the caption the control shows until a run.
    void SetDataField(const std::string& value);
    const std::string& Mask() const { return mask_; }
    // Only stores the mask and reformats nothing, unlike SetDataField, which also changes the
    // shown caption. A new mask therefore shows when the field's text is next built.
    void SetMask(const std::string& value) { mask_ = value; }
    // Null before a field has been found. Do not keep the result across a reopening of the data
    // set, because the field objects are then replaced; currentField exists for that case.
    classlib::TField* Field() const { return field_; }

    // For a memo field this turns false and the label lays out Lines like TBkMemo. For other
    // fields the text stays in the caption.
    bool GetCaptionBased() const override { return !memo_; }
    bool UseRightToLeftAlignment() const override;
    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    void UnPrepare() override;
    // Hands the text back through the reference, so the caller supplies the string.
    void GetFieldString(std::string& s) override;
    void GetExpandedHeight(long double& height) override;
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

protected:
    // The text of the current record by the field's kind and the mask; a memo field fills
    // Lines instead. Empty when the field is missing or cannot be read.
    std::string fieldText();
    // The field of the current run, fetched again by its index (fields are made anew when a
    // data set opens again).
    classlib::TField* currentField();

private:
    // Points at an object of the data set, so it is valid no longer than that data set keeps its
    // present fields.
    classlib::TField* field_ = nullptr;
    // Outlives the field object, which is why the field is found again through it. -1 is no valid
    // index and stands for none.
    int fieldIndex_ = -1;
    bool fieldFound_ = false;
    classlib::TDataSet* dataSet_ = nullptr;
    std::string dataField_;
    std::string mask_;
    // False until a memo field is met, so an unprepared label counts as caption based.
    bool memo_ = false;
};

// The text a FormatFloat or FormatDateTime mask makes of a field's value, by the field's kind.
// `text` is the value when the field's kind takes no mask; exceptions propagate.
void BkFieldText(classlib::TField* field, const std::string& mask, std::string& text);

} // namespace report
