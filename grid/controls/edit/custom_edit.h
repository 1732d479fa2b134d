#pragma once
// The text edit the library's editors stand on, in the shape of the class library's edit: a
// control hosting a frameless Qt text engine (one line, or many for the memo kinds) behind one
// interface. Keys reach the control's KeyDown and KeyPress before the engine, so a handler that
// zeroes a key stops it, and characters sent as WM_CHAR go the same way; every paste (Ctrl+V,
// Shift+Insert, the context menu, code) is one WM_PASTE the control may refuse or redo. The window
// style (alignment, one or many lines, scroll bars, wrapping) is taken from CreateParams when the
// window is made and again when it is recreated.
#include "classlib/controls/alignment.h"
#include "classlib/controls/custom_control.h"

#include <memory>
#include <string>

namespace grid {

using classlib::TAlignment;
using classlib::TBiDiMode;
using classlib::TColor;
using classlib::TMessage;
using classlib::TMouseButton;
using classlib::TNotifyEvent;
using classlib::TPoint;
using classlib::TRect;
using classlib::TShiftState;

// Messages of the edit family.
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_CUT = 0x0300;
constexpr uint32_t WM_COPY = 0x0301;
constexpr uint32_t WM_PASTE = 0x0302;
constexpr uint32_t WM_CLEAR = 0x0303;
constexpr uint32_t DLGC_HASSETSEL = 0x0008;

// Window style bits an edit follows.
constexpr uint32_t ES_LEFT = 0x0000;
constexpr uint32_t ES_CENTER = 0x0001;
constexpr uint32_t ES_RIGHT = 0x0002;
constexpr uint32_t ES_MULTILINE = 0x0004;
constexpr uint32_t ES_AUTOVSCROLL = 0x0040;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200;

enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// What CreateParams hands to the window's creation.
struct TCreateParams {
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
};

class TextEngine;

// The characters the edit commands type (Ctrl+A select all, Ctrl+C copy, Ctrl+V paste, Ctrl+X
// cut): an edit that filters what is typed lets them through.
constexpr bool IsEditCommandChar(char16_t c) {
    return c == 1 || c == 3 || c == 22 || c == 24;
}

class TCustomEdit : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TCustomEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TCustomEdit() override;

    // ---- text: ANSI in the active code page; the W forms in UTF-16 ---------------------------
    // A memo's lines end with CR LF here.
    std::string Text() const;
    void SetText(const std::string& value);
    std::u16string TextW() const;
    void SetTextW(const std::u16string& value);
    int GetTextLen() const;

    // The selection in characters; with nothing selected SelStart is the caret.
    int SelStart() const;
    void SetSelStart(int value);
    int SelLength() const;
    void SetSelLength(int value);
    std::string SelText() const;
    void SetSelText(const std::string& value);
    void SelectAll();
    void ClearSelection();
    void Clear();
    void CopyToClipboard();
    void CutToClipboard();
    // Sends WM_PASTE.
    void PasteFromClipboard();
    // Set by the user's editing, cleared when the text is written by code.
    bool Modified() const;
    void SetModified(bool value);

    // ---- properties ---------------------------------------------------------------------------
    // 0: no limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    // 0: the text shows; otherwise every character shows as this one.
    char16_t PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char16_t value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    // Everything is selected when the focus comes by the keyboard.
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool value) { autoSelect_ = value; }
    // With a single border the height follows the font.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase value);
    // A band of Color inside the border.
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    TBiDiMode BiDiMode() const { return biDiMode_; }
    void SetBiDiMode(TBiDiMode value);
    void SetBorderStyle(classlib::TBorderStyle value);
    void SetTabStop(bool value);
    // The cursor over the text; crDefault is the text cursor.
    void SetCursor(classlib::TCursor value);

    // The client area less BorderWidth: where the text and the child controls lie, in the
    // coordinates children and mouse handlers use.
    TRect ClientRect() const;
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    TPoint ClientToScreen(const TPoint& p) const;
    // Places a child control at a rectangle of that area; shows or hides it.
    void PlaceChild(QWidget* child, const TRect& r, bool show);

    // The text margins in force (EM_SETMARGINS).
    int LeftTextMargin() const { return leftMargin_; }
    int RightTextMargin() const { return rightMargin_; }
    // The style of the window as last made.
    const TCreateParams& WindowStyle() const { return style_; }
    bool MultiLine() const;
    // The Qt widget that edits the text (tests read caret, selection and pixels from it).
    QWidget* EditWidget() const;

    // Sends the message to the window procedure, as SendMessage does.
    using TCustomControl::Perform;

    TNotifyEvent OnChange;

protected:
    // The window style; the base asks for an automatically scrolling single line.
    virtual void CreateParams(TCreateParams& params);
    // Makes the engine follow CreateParams; the descendants' overrides run after it.
    void CreateWnd() override;
    // Recreates the window when it exists: CreateParams and CreateWnd again.
    void RecreateWnd();
    // EM_SETMARGINS: the left and right text margins in pixels.
    void SetTextMargins(int left, int right);
    // EM_SETRECTNP: the formatting rectangle of a multi-line engine, in client coordinates.
    void SetFormattingRect(const TRect& r);
    // The engine for the memo kinds (from construction on, so text keeps its line breaks).
    void UseMultiLineEngine();
    // Hides what the engine paints (the control paints the face itself); it keeps the focus.
    void SetEngineFaceHidden(bool value);
    bool EngineFaceHidden() const { return faceHidden_; }

    uint32_t GetDlgCode() override;
    // WM_KEYDOWN (the key as KeyDown left it goes back into WParam; Result 0 when swallowed),
    // WM_KEYUP, WM_CHAR (types what KeyPress left), WM_PASTE, WM_CUT, WM_COPY, WM_CLEAR,
    // WM_SETFOCUS, WM_KILLFOCUS.
    void WndProc(TMessage& message) override;
    // The default paste: the clipboard's text replaces the selection (a single line takes the
    // text up to its first line break).
    void DefaultPaste();
    // Raises OnChange; runs after every change of the text.
    virtual void Change();
    // A text dropped on the edit, before it goes in: true keeps it out (the edit says why).
    virtual bool RefusesDrop(const std::u16string& text);
    void TextChanged() override;
    void Resize() override;
    void FontChanged() override;
    void ColorChanged() override;
    void EnabledChanged() override;
    // Height from the font (AutoSize with a single border).
    virtual void AdjustHeight();
    // After a move or resize of the window (WM_WINDOWPOSCHANGED).
    virtual void WindowPosChanged();

    // Qt's key events reach the engine; the control only passes on what the engine left.
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    // The shift state of the key being handled.
    TShiftState KeyShift() const;

private:
    friend class TextEngine;
    void makeEngine(bool multiLine);
    void layoutEngine();
    void applyStyle();
    void applyPalette();
    bool engineKeyPress(QKeyEvent* k);
    bool engineKeyRelease(QKeyEvent* k);
    bool engineMouse(QMouseEvent* m);
    void engineFocus(bool in, Qt::FocusReason reason);
    void engineContextMenu(QContextMenuEvent* e);
    void typeCharacter(char16_t c);
    void insertText(const std::u16string& text);
    bool deliverToEngine(QEvent* e);
    std::u16string cased(std::u16string s) const;

    std::unique_ptr<TextEngine> engine_;
    TCreateParams style_;
    int maxLength_ = 0;
    char16_t passwordChar_ = 0;
    bool readOnly_ = false;
    bool autoSelect_ = true;
    bool autoSize_ = true;
    TEditCharCase charCase_ = TEditCharCase::ecNormal;
    int borderWidth_ = 0;
    TBiDiMode biDiMode_ = TBiDiMode::bdLeftToRight;
    int leftMargin_ = 0;
    int rightMargin_ = 0;
    std::optional<TRect> formattingRect_;
    bool faceHidden_ = false;
    bool delivering_ = false;
    bool fromEngine_ = false;
    bool focused_ = false;
    bool clicked_ = false;
    bool doubleSeen_ = false;
    std::optional<TShiftState> keyShift_;
};

// A multi-line edit of the class library's shape: lines, scroll bars, returns and tabs kept.
class TCustomMemo : public TCustomEdit {
    Q_OBJECT
public:
    explicit TCustomMemo(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool value) { wantReturns_ = value; }
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool value) { wantTabs_ = value; }

    // The lines of the text.
    int LineCount() const;
    std::string Line(int index) const;
    void AddLine(const std::string& line);

protected:
    void CreateParams(TCreateParams& params) override;
    uint32_t GetDlgCode() override;
    void KeyPress(char16_t& key) override;

private:
    TAlignment alignment_ = TAlignment::taLeftJustify;
    TScrollStyle scrollBars_ = TScrollStyle::ssNone;
    bool wordWrap_ = true;
    bool wantReturns_ = true;
    bool wantTabs_ = false;
};

} // namespace grid
