#pragma once
// Text edits with one button at the right edge. The button edit adds the button, its two
// notifications, a typing and pasting lock and the hooks of a drop-down window; the popup edit
// turns the button into a drop-down arrow and manages a popup (where it opens, how a choice comes
// back as text, how it closes), with a list style in which the text cannot be typed and the edit
// paints its own face. The push-button edit has a caption, glyph and width for its button; two of
// its kinds put a picture-file or folder dialog behind it; the memo kind edits many lines in a
// grid cell.
#include "classlib/component/component.h"
#include "grid/controls/edit/small_buttons.h"
#include "grid/controls/edit/vl_edit.h"

#include <functional>
#include <string>

namespace grid {

class TVlPopupControl;

using TVlEditOptions = uint8_t;
constexpr TVlEditOptions epDisablePaste = 1u << 0;
constexpr TVlEditOptions epDisableTyping = 1u << 1;

// Makes the button of a button edit (its owner and parent is the edit).
using TSmallButtonFactory = std::function<TVlSmallButton*(TVlCustomEdit* edit)>;

class TVlCustomButtonEdit : public TVlEdit {
    Q_OBJECT
public:
    // With a push button.
    explicit TVlCustomButtonEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlCustomButtonEdit() override;

    TVlEditOptions Options() const { return options_; }
    void SetOptions(TVlEditOptions value) { options_ = value; }
    bool ShowButton() const { return showButton_; }
    void SetShowButton(bool value);
    TVlSmallButton* Button() const { return button_; }
    // The drop-down window; made by CreatePopupControl when first needed (none in this class).
    TVlPopupControl* PopupControl();

    void UpdateEditMargins(int& left, int& right) override;
    void BeginEditing() override;

    // ---- the virtual operations -----------------------------------------------------------
    virtual void CreatePopupControl();
    // The chosen text becomes the edit's text.
    virtual void ApplyInput(const std::string& text);
    // Configures the popup and gives it its size before it opens at `point`.
    virtual void BeforeDrop(TPoint& point);
    virtual void DoDropDownInput(QObject* sender, const std::string& text);
    // Places the button at the right edge; shows or hides it.
    virtual void UpdateButton();

    TNotifyEvent OnButtonClick;
    TNotifyEvent OnButtonDown;

protected:
    // With the button the factory makes (the button class of a descendant).
    TVlCustomButtonEdit(classlib::TComponent* owner, QWidget* parent,
                        const TSmallButtonFactory& makeButton);
    virtual void DoButtonClick();
    virtual void DoButtonDown();
    void DoDropDownDeactivate(QObject* sender);
    // The popup a descendant made (owned by the edit from then on).
    void SetPopup(TVlPopupControl* popup);
    TVlPopupControl* ExistingPopup() const { return popup_; }

    void CreateWnd() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void WndProc(TMessage& message) override;
    void Resize() override;
    void WindowPosChanged() override;

private:
    void setUp(const TSmallButtonFactory& makeButton);

    TVlEditOptions options_ = 0;
    bool showButton_ = true;
    TVlSmallButton* button_ = nullptr;
    TVlPopupControl* popup_ = nullptr;
    bool popupMade_ = false;
};

enum class TDropDownStyle { dsDropDown, dsDropDownList };

// An edit with a drop-down arrow and a popup. Only kinds that name their popup exist: each
// defines NewPopupControl.
class TVlPopupEdit : public TVlCustomButtonEdit {
    Q_OBJECT
public:
    explicit TVlPopupEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlPopupEdit() override;

    TDropDownStyle Style() const { return style_; }
    virtual void SetStyle(TDropDownStyle value);
    bool HideFocus() const { return hideFocus_; }
    void SetHideFocus(bool value);
    bool DroppedDown() const;
    void SetDroppedDown(bool value);
    // The face colour: the highlight for a focused list-style edit outside a grid.
    TColor GetFillColor();

    bool GetDefaultDrawing() override;
    void DoEditInfoMouseDown(QObject* sender, TMouseButton button, TShiftState shift, int x,
                             int y) override;
    void CreatePopupControl() override;
    void DoDropDownInput(QObject* sender, const std::string& text) override;

    TNotifyEvent OnCloseUp;
    TNotifyEvent OnSelect;

protected:
    // The popup of this kind of edit (the popup class), owned by the edit.
    virtual TVlPopupControl* NewPopupControl() = 0;
    void DoButtonDown() override;
    virtual void DoCloseUp();
    virtual void DoSelect();
    void Paint() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void WndProc(TMessage& message) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void preparePopup(TVlPopupControl& popup, TPoint& point);
    void closeOpenPopup();

    TDropDownStyle style_ = TDropDownStyle::dsDropDown;
    bool hideFocus_ = false;
};

// The published push-button edit.
class TVlButtonEdit : public TVlCustomButtonEdit {
    Q_OBJECT
public:
    explicit TVlButtonEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

    const std::u16string& ButtonCaption() const { return buttonCaption_; }
    void SetButtonCaption(const std::u16string& value);
    TBitmap& ButtonGlyph() { return buttonGlyph_; }
    void SetButtonGlyph(const TBitmap& value);
    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int value);
    TColor TransparentColor() const { return transparentColor_; }
    void SetTransparentColor(TColor value);

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;

private:
    void applyTransparency();

    std::u16string buttonCaption_;
    TBitmap buttonGlyph_;
    int buttonWidth_ = 21;
    TColor transparentColor_ = classlib::clNone;
};

// The class library's picture-file chooser: a file dialog over the picture kinds it reads.
class TOpenPictureDialog : public classlib::ComponentObject {
    Q_OBJECT
public:
    explicit TOpenPictureDialog(classlib::TComponent* owner = nullptr);
    // True when the user chose a file (then in FileName).
    bool Execute();
    std::string FileName;
    std::string InitialDir;
    std::string Title;
    std::string Filter;
};

// A button edit whose button chooses a picture file.
class TVlImagePathEdit : public TVlButtonEdit {
    Q_OBJECT
public:
    explicit TVlImagePathEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    TOpenPictureDialog* PictureDialog() const { return dialog_; }

protected:
    void DoButtonClick() override;

private:
    TOpenPictureDialog* dialog_;
};

// A button edit whose button chooses a folder.
class TVlFolderEdit : public TVlButtonEdit {
    Q_OBJECT
public:
    explicit TVlFolderEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    const std::string& DialogCaption() const { return dialogCaption_; }
    void SetDialogCaption(const std::string& value) { dialogCaption_ = value; }
    // "\" is the file-system root.
    const std::string& Root() const { return root_; }
    void SetRoot(const std::string& value) { root_ = value; }

    void DoButtonClick() override;

private:
    std::string dialogCaption_ = "Select folder";
    std::string root_ = "\\";
};

// The many-line button edit of the grid's memo columns.
class TVlMemoInplaceEdit : public TVlButtonEdit {
    Q_OBJECT
public:
    explicit TVlMemoInplaceEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value);
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool value) { wantReturns_ = value; }
    // Takes effect when the window is next made.
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value) { wordWrap_ = value; }

protected:
    void CreateParams(TCreateParams& params) override;
    uint32_t GetDlgCode() override;

private:
    TScrollStyle scrollBars_ = TScrollStyle::ssNone;
    bool wantReturns_ = true;
    bool wordWrap_ = true;
};

} // namespace grid
