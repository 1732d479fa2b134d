#pragma once
// The base of the library's text editors. They serve as ordinary form controls and as the grid's
// in-place cell editors: a single-line edit with an info box at its left edge (a glyph and a
// colour or image preview), text margins, an alignment, typed value accessors, and the editing
// hooks through which the grid hands a value in and takes it back out.
#include "classlib/format/date_time.h"
#include "classlib/format/errors.h"
#include "classlib/graphics/bitmap.h"
#include "grid/controls/edit/custom_edit.h"

#include <functional>
#include <memory>
#include <string>

namespace grid {

using classlib::TBitmap;
using classlib::TCanvas;

class TVlCustomEdit;
class TNumberHint;

// An editor's text that cannot be taken as it stands (a number that reads two ways): the edit
// stays open with it for the user to mend, and the message says why.
class EEditRefused : public classlib::EConvertError {
public:
    using EConvertError::EConvertError;
};

// The left and right text margins of an edit; writing one recreates the edit's window.
class TVlEditMargins : public classlib::TPersistent {
public:
    explicit TVlEditMargins(TVlCustomEdit* owner) : owner_(owner) {}
    int Left() const { return left_; }
    void SetLeft(int value);
    int Right() const { return right_; }
    void SetRight(int value);

private:
    TVlCustomEdit* owner_;
    int left_ = 0;
    int right_ = 0;
};

// Four margins of an edit; writing one recreates the edit's window. Nothing in the library
// creates one.
class TVlMargins : public classlib::TPersistent {
public:
    explicit TVlMargins(TVlCustomEdit* owner) : owner_(owner) {}
    int Top() const { return top_; }
    void SetTop(int value);
    int Left() const { return left_; }
    void SetLeft(int value);
    int Bottom() const { return bottom_; }
    void SetBottom(int value);
    int Right() const { return right_; }
    void SetRight(int value);

private:
    void changed();
    TVlCustomEdit* owner_;
    int top_ = 0;
    int left_ = 0;
    int bottom_ = 0;
    int right_ = 0;
};

// The info box at the edit's left edge: the glyph, then the preview.
class TVlEditInfo : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TVlEditInfo(TVlCustomEdit* edit);
    TVlCustomEdit* Edit() const { return edit_; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    TVlCustomEdit* edit_;
};

using TCustomPreviewDrawEvent = std::function<void(QObject* Sender, const TRect& PreviewRect)>;

// The screen cursor shown over an edit's left strip.
constexpr classlib::TCursor crReversedArrow = 1000;

class TVlCustomEdit : public TCustomEdit {
    Q_OBJECT
public:
    explicit TVlCustomEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlCustomEdit() override;

    TVlEditMargins& EditMargins() { return *editMargins_; }
    const TVlEditMargins& EditMargins() const { return *editMargins_; }
    void SetEditMargins(const TVlEditMargins& value);
    TBitmap& Glyph() { return *glyph_; }
    const TBitmap& Glyph() const { return *glyph_; }
    void SetGlyph(const TBitmap& value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    bool ShowPreview() const { return showPreview_; }
    void SetShowPreview(bool value);
    bool PreviewBorder() const { return previewBorder_; }
    void SetPreviewBorder(bool value);
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool value) { wantTabs_ = value; }
    // Set by a grid column while the edit is its cell editor.
    bool InplaceEditor() const { return inplaceEditor_; }
    void SetInplaceEditor(bool value) { inplaceEditor_ = value; }
    // While set, the number editors leave their text alone.
    bool EditorUpdating() const { return editorUpdating_; }
    void SetEditorUpdating(bool value) { editorUpdating_ = value; }
    // Set by a column of numbers while the plain edit is its cell editor: a paste or a drop that
    // holds no number changes nothing, and a hint below the edit says so.
    bool NumberTyped() const { return numberTyped_; }
    void SetNumberTyped(bool value) { numberTyped_ = value; }
    TVlEditInfo* EditInfo() const { return editInfo_; }

    // ---- typed values ---------------------------------------------------------------------
    bool AsBoolean() { return GetAsBoolean(); }
    void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
    classlib::TDateTime AsDateTime() { return GetAsDateTime(); }
    void SetAsDateTime(classlib::TDateTime value) { SetAsDateTimeValue(value); }
    double AsFloat() { return GetAsFloat(); }
    void SetAsFloat(double value) { SetAsFloatValue(value); }
    int AsInteger() { return GetAsInteger(); }
    void SetAsInteger(int value) { SetAsIntegerValue(value); }
    std::u16string AsString() { return GetAsString(); }
    void SetAsString(const std::u16string& value) { SetAsStringValue(value); }

    // ---- operations -----------------------------------------------------------------------
    // Types the character as if from the keyboard (WM_CHAR).
    void PressKey(char16_t key);
    // The x just right of the info box when it shows, else 0.
    int GetEditLeft() const;
    void RefreshPreview();
    // The text margins from EditMargins and UpdateEditMargins (EM_SETMARGINS).
    void UpdateEditRect();
    // Sizes, shows or hides the info box.
    void UpdateInfoRect();
    void UpdateGlyph();
    // The themed frame over the border (visual styles, single border only).
    void RedrawBorder(QPainter& painter);

    // ---- the virtual operations -----------------------------------------------------------
    virtual bool GetAsBoolean();
    virtual classlib::TDateTime GetAsDateTime();
    virtual double GetAsFloat();
    virtual int GetAsInteger();
    virtual std::u16string GetAsString();
    // False: the edit paints its face itself (Paint after each paint).
    virtual bool GetDefaultDrawing();
    virtual TRect GetPreviewRect();
    virtual void DoEditInfoMouseDown(QObject* sender, TMouseButton button, TShiftState shift, int x,
                                     int y);
    virtual void PaintPreview(TCanvas& canvas, const TRect& rect);
    virtual void SetAsBooleanValue(bool value);
    virtual void SetAsDateTimeValue(classlib::TDateTime value);
    virtual void SetAsFloatValue(double value);
    virtual void SetAsIntegerValue(int value);
    virtual void SetAsStringValue(const std::u16string& value);
    // The text margins; descendants add their buttons to the right one.
    virtual void UpdateEditMargins(int& left, int& right);
    // Hooks of the in-place editor protocol. ApplyEditing raises EEditRefused for a text the
    // editor cannot take as it stands.
    virtual void ApplyEditing();
    virtual void BeginEditing();
    virtual void EndEditing();

    TCustomPreviewDrawEvent OnCustomPreviewDraw;
    TNotifyEvent OnGlyphClick;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    uint32_t GetDlgCode() override;
    void WndProc(TMessage& message) override;
    bool RefusesDrop(const std::u16string& text) override;
    void EnabledChanged() override;
    void WindowPosChanged() override;
    void Resize() override;
    virtual void DoCustomPreviewDraw(const TRect& rect);
    virtual void DoGlyphClick();
    // The canvas bound to the edit itself (descendants that paint the face use it).
    TCanvas& EditCanvas() { return Canvas(); }

private:
    friend class TVlEditInfo;
    std::unique_ptr<TVlEditMargins> editMargins_;
    std::unique_ptr<TBitmap> glyph_;
    TVlEditInfo* editInfo_ = nullptr;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool showPreview_ = false;
    bool previewBorder_ = true;
    bool wantTabs_ = false;
    bool inplaceEditor_ = false;
    bool editorUpdating_ = false;
    bool updatingGlyph_ = false;
    bool numberTyped_ = false;
    std::unique_ptr<TNumberHint> noNumberHint_;
    // True, and said below the edit, where a paste or drop of `text` holds no number here.
    bool refusesNoNumber(const std::u16string& text, bool dropped);
};

// The plain published editor and the parent of all richer ones.
class TVlEdit : public TVlCustomEdit {
    Q_OBJECT
public:
    explicit TVlEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

    void SetAsStringValue(const std::u16string& value) override;
    void BeginEditing() override;

protected:
    // After every change of the text (OnChange first).
    virtual void DoTextChange();
    void TextChanged() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void FontChanged() override;
    void Resize() override;
    void paintEvent(QPaintEvent* e) override;
};

// The library's Boolean words.
std::string BoolToStr(bool value);
// "True"/"False" in any letter case, or a number (0 is false); EConvertError otherwise.
bool StrToBool(const std::string& text);

} // namespace grid
