/*
 * Builds a small class tree on the text column, which holds the mask, the added texts and the
 * length limit. The button column extends it and the memo column extends that one, while the
 * popup, time and colour columns derive straight from text. A descendant changes its behaviour by
 * naming other editor and display classes and by extending BeginEditing, where the base has to run
 * first. The inline setters only store a value, which reaches the editor at the next BeginEditing.
 */
#pragma once
// The plain text kinds of column: text, button, memo, time and colour, and the popup base of the
// kinds whose editor drops a window down.
#include "grid/controls/edit/button_edit.h"
#include "grid/engine/columns/column.h"

#include <string>

namespace grid {

// The default class infos repeat what a new column starts with: the field values 0 and false below
// and the options set in the constructor. A change to one side needs the same change on the other.
class TVlTextColumn : public TVlCustomColumn {
    Q_OBJECT
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(bool MultiLine READ MultiLine WRITE SetMultiLine)
    Q_PROPERTY(std::u16string TextAfter READ TextAfter WRITE SetTextAfter)
    Q_PROPERTY(std::u16string TextBefore READ TextBefore WRITE SetTextBefore)
    Q_CLASSINFO("default:MaxLength", "0")
    Q_CLASSINFO("default:MultiLine", "false")
    Q_CLASSINFO("default:Options",
                "[coCanClick, coCanInput, coCanSort, coPublicUsing, coShowTextFitHint]")
public:
    explicit TVlTextColumn(classlib::TComponent* owner = nullptr);

    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool value);
    // #0: none.
    char16_t PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char16_t value);
    // Lets code that knows only the base class ask whether the text is masked, and with what; 0
    // means it is shown plainly.
    char16_t HiddenBy() const override { return passwordChar_; }
    const std::u16string& TextAfter() const { return textAfter_; }
    void SetTextAfter(const std::u16string& value);
    const std::u16string& TextBefore() const { return textBefore_; }
    void SetTextBefore(const std::u16string& value);

    TCellEditorClass GetCellEditorClass() const override;
    TColumnDisplayClass GetColumnDisplayClass() const override;
    TColumnStyle GetColumnStyle() const override;
    int GetCellBestFit(const std::u16string& text) override;
    TDisplayOptions GetDisplayOptions() const override;
    // TextBefore + text + TextAfter, all masked when PasswordChar is set.
    std::u16string GetDrawText(TCellInfo cellInfo) override;
    // Space and control characters do not start editing.
    bool IsKeyValid(char16_t key) override;
    void BeginEditing() override;
    void Assign(const TVlCustomColumn& source) override;

private:
    // Handed to the editor as it stands. Drawing does not use it, so a longer text already in a
    // cell is still shown whole.
    int maxLength_ = 0;
    bool multiLine_ = false;
    // Any value but 0 masks the drawn text and is also given to the editor, so the text stays
    // hidden during an edit.
    char16_t passwordChar_ = 0;
    std::u16string textAfter_;
    std::u16string textBefore_;
};

// The button belongs to the editor. For drawing, the column names the same display class as the
// plain text column.
class TVlButtonColumn : public TVlTextColumn {
    Q_OBJECT
public:
    explicit TVlButtonColumn(classlib::TComponent* owner = nullptr);
    ~TVlButtonColumn() override;

    const std::u16string& ButtonCaption() const { return buttonCaption_; }
    void SetButtonCaption(const std::u16string& value) { buttonCaption_ = value; }
    TVlEditOptions EditOptions() const { return editOptions_; }
    void SetEditOptions(TVlEditOptions value) { editOptions_ = value; }
    // Gives the bitmap itself. A change made through the reference picks no transparent colour;
    // SetGlyph does that.
    TBitmap& Glyph() { return *glyph_; }
    // The glyph turns transparent in the colour of its bottom-left pixel.
    void SetGlyph(const TBitmap& value);
    bool ShowButton() const { return showButton_; }
    void SetShowButton(bool value) { showButton_ = value; }
    // Raised with the column as sender when the editor's button is clicked.
    classlib::TNotifyEvent OnButtonClick;

    TCellEditorClass GetCellEditorClass() const override;
    TColumnDisplayClass GetColumnDisplayClass() const override;
    void BeginEditing() override;

protected:
    // The editor's click arrives here first, so an override can replace the event or add to it.
    virtual void DoButtonClick();

private:
    std::u16string buttonCaption_;
    TVlEditOptions editOptions_ = 0;
    // Made in the constructor and never replaced, so it can be dereferenced without a check.
    std::unique_ptr<TBitmap> glyph_;
    bool showButton_ = true;
};

class TVlMemoColumn : public TVlButtonColumn {
    Q_OBJECT
public:
    // Adds nothing to the base constructor: the string type and alphabetic sort set there hold for
    // a memo too.
    explicit TVlMemoColumn(classlib::TComponent* owner = nullptr) : TVlButtonColumn(owner) {}

    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value) { scrollBars_ = value; }

    TCellEditorClass GetCellEditorClass() const override;
    TColumnDisplayClass GetColumnDisplayClass() const override;
    TColumnStyle GetColumnStyle() const override;
    TDisplayOptions GetDisplayOptions() const override;
    void BeginEditing() override;

private:
    TScrollStyle scrollBars_ = TScrollStyle::ssNone;
};

// The base of the kinds with a drop-down editor. Abstract: only its descendants, which name a
// popup editor, exist.
class TVlPopupColumn : public TVlTextColumn {
    Q_OBJECT
public:
    explicit TVlPopupColumn(classlib::TComponent* owner = nullptr) : TVlTextColumn(owner) {}

    // Made pure again although the text column has a version, so a descendant cannot end up with
    // the plain editor by oversight. The events below are hooked only if the editor is a
    // TVlPopupEdit.
    TCellEditorClass GetCellEditorClass() const override = 0;
    void BeginEditing() override;

    // The sender is the column, not the drop-down editor.
    classlib::TNotifyEvent OnCloseUp;
    classlib::TNotifyEvent OnSelect;

protected:
    // The sender here is the editor. These versions do not use it, but an override can reach the
    // control through it.
    virtual void DoCloseUp(QObject* sender);
    virtual void DoSelect(QObject* sender);
};

class TVlTimeColumn : public TVlTextColumn {
    Q_OBJECT
public:
    explicit TVlTimeColumn(classlib::TComponent* owner = nullptr);

    const std::u16string& EmptyCaption() const { return emptyCaption_; }
    void SetEmptyCaption(const std::u16string& value);
    // Empty: the locale's time format.
    const std::string& FormatMask() const { return formatMask_; }
    void SetFormatMask(const std::string& value);
    bool HideWhenEmpty() const { return hideWhenEmpty_; }
    void SetHideWhenEmpty(bool value);

    TCellEditorClass GetCellEditorClass() const override;
    TColumnDisplayClass GetColumnDisplayClass() const override;
    std::u16string GetDrawText(TCellInfo cellInfo) override;
    // Rewrites the editor's text in the column's own format; without an editor it does nothing.
    void UpdateEdit() override;

private:
    // Takes the place of a value of 0 while hideWhenEmpty_ is on. Left empty, it makes such a cell
    // blank.
    std::u16string emptyCaption_;
    std::string formatMask_;
    bool hideWhenEmpty_ = false;
};

class TVlColorColumn : public TVlTextColumn {
    Q_OBJECT
public:
    // Sets no column or sort type, so those of the base stay, along with the text column's
    // options.
    explicit TVlColorColumn(classlib::TComponent* owner = nullptr) : TVlTextColumn(owner) {}
    TCellEditorClass GetCellEditorClass() const override;
    TColumnDisplayClass GetColumnDisplayClass() const override;
};

} // namespace grid
