#pragma once
// A palette-style control: a strip of text tabs and, below it, a row of square image buttons
// that belong to the active tab. Clicking a button raises an event with its index; resting the
// mouse on a button shows its hint after the application's hint pause. Also two settings classes
// that group glyph bitmaps with their transparency for other controls.
#include "classlib/controls/custom_control.h"
#include "classlib/controls/popup.h"
#include "classlib/controls/timer.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/image_list.h"
#include "grid/controls/base/common.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace grid {

enum class TTabsBackgroundStyle { tbsSolid, tbsVertGradient };
using TButtonClickEvent = std::function<void(QObject* Sender, int Index)>;

class TVlTabButtons;

// One button of a tab: the component class it stands for, its image and its hint.
class TVlPaletteButton {
public:
    explicit TVlPaletteButton(TVlTabButtons* tab) : tab_(tab) {}

    TVlTabButtons* Tab() const { return tab_; }
    // The position in its tab.
    int Index() const;
    std::u16string Hint;
    int ImageIndex = 0;
    const QMetaObject* ComponentClass = nullptr;
    bool ShowHint = false;

private:
    TVlTabButtons* tab_;
};

// A tab: its caption and its buttons (owned).
class TVlTabButtons {
public:
    explicit TVlTabButtons(const std::u16string& caption) : caption_(caption) {}

    const std::u16string& Caption() const { return caption_; }
    // Appends a button; null when making it failed.
    TVlPaletteButton* AddButton(const QMetaObject* componentClass, int imageIndex);
    TVlPaletteButton* Button(int index) const;
    int Count() const { return static_cast<int>(buttons_.size()); }
    int IndexOf(const TVlPaletteButton* button) const;

private:
    std::u16string caption_;
    std::vector<std::unique_ptr<TVlPaletteButton>> buttons_;
};

// The hint window and the button whose hint it shows (none: null).
class TVlButtonHint : public classlib::THintWindow {
    Q_OBJECT
public:
    using THintWindow::THintWindow;
    TVlPaletteButton* Button = nullptr;
};

class TVlTabControl : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TVlTabControl(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlTabControl() override;

    // Stored only.
    int ActiveIndex() const { return activeIndex_; }
    void SetActiveIndex(int value) { activeIndex_ = value; }
    TTabsBackgroundStyle BackgroundStyle() const { return backgroundStyle_; }
    void SetBackgroundStyle(TTabsBackgroundStyle value);
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int value);
    // Stored only.
    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int value) { buttonWidth_ = value; }
    // A reference, dropped when the image list goes; stored only.
    classlib::TCustomImageList* Images() const { return images_; }
    void SetImages(classlib::TCustomImageList* value) { images_ = value; }
    int LeftIndent() const { return leftIndent_; }
    void SetLeftIndent(int value);
    int Margin() const { return margin_; }
    void SetMargin(int value);
    int TabHeight() const { return tabHeight_; }
    void SetTabHeight(int value);
    int TopIndent() const { return topIndent_; }
    void SetTopIndent(int value);
    int Count() const { return static_cast<int>(tabs_.size()); }
    // The height follows the tabs and buttons while set.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);

    // A new tab; null when making it failed.
    TVlTabButtons* Add(const std::u16string& caption);
    // Appends a button to the tab of that caption (exactly), made when there is none.
    TVlPaletteButton* AddButton(const std::u16string& caption, const QMetaObject* componentClass,
                                int imageIndex);
    TVlTabButtons* GetPaletteByName(const std::u16string& caption) const;
    TVlTabButtons* TabButtons(int index) const;
    // Button `index` of the active tab.
    TVlPaletteButton* Button(int index) const;
    bool TabExist(int index) const;
    bool ButtonExist(int index) const;
    int GetTabAtPos(int x, int y);
    int GetButtonAtPos(int x, int y) const;
    TRect GetTabRect(int index);
    TRect GetButtonRect(int index) const;
    TRect GetButtonsRect() const;
    TRect GetTabsRect() const;
    void RefreshButton(int index);
    // The height the tabs and buttons need; the width stays.
    bool CanAutoSize(int& newWidth, int& newHeight) const;

    int PressedIndex() const { return pressedIndex_; }
    int HoverIndex() const { return hoverIndex_; }
    TVlButtonHint* HintWindow() const { return hint_; }
    classlib::TTimer* HintTimer() const { return hintTimer_; }
    classlib::TTimer* HintHideTimer() const { return hideTimer_; }

    TButtonClickEvent OnButtonClick;

protected:
    virtual void DoButtonClick(int index);
    void Paint() override;
    void MouseDown(classlib::TMouseButton button, classlib::TShiftState shift, int x,
                   int y) override;
    void MouseMove(classlib::TShiftState shift, int x, int y) override;
    void MouseUp(classlib::TMouseButton button, classlib::TShiftState shift, int x,
                 int y) override;
    void MouseLeave() override;

private:
    void paintTab(int index, const TRect& rect);
    void paintButton(const TRect& rect, int imageIndex, TButtonState state);
    void showButtonHint(TVlPaletteButton* button);
    void hideHint();
    void hintTimerFired();
    void hideTimerFired();
    void changed();

    std::vector<std::unique_ptr<TVlTabButtons>> tabs_;
    int activeIndex_ = 0;
    int pressedIndex_ = -1;
    int hoverIndex_ = -1;
    TTabsBackgroundStyle backgroundStyle_ = TTabsBackgroundStyle::tbsSolid;
    int buttonHeight_ = 22;
    int buttonWidth_ = 23;
    QPointer<classlib::TCustomImageList> images_;
    int leftIndent_ = 2;
    int margin_ = 2;
    int tabHeight_ = 21;
    int topIndent_ = 2;
    bool autoSize_ = false;
    TVlButtonHint* hint_ = nullptr;
    classlib::TTimer* hintTimer_ = nullptr;
    classlib::TTimer* hideTimer_ = nullptr;
};

// Bitmaps with their transparency, for other controls; OnChange whenever one changes.
class TVlGlyphSettings : public classlib::PersistentObject {
    Q_OBJECT
public:
    TVlGlyphSettings();
    ~TVlGlyphSettings() override;

    classlib::TBitmap& NormalGlyph() { return normal_; }
    void SetNormalGlyph(const classlib::TBitmap& value) { normal_.Assign(value); }
    bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool value);
    TColor TransparentColor() const { return transparentColor_; }
    virtual void SetTransparentColor(TColor value);

    classlib::TNotifyEvent OnChange;

protected:
    virtual void DoChange();
    void watch(classlib::TBitmap& bitmap);

private:
    classlib::TBitmap normal_;
    bool transparent_ = false;
    TColor transparentColor_ = classlib::clDefault;
};

class TVlActiveGlyphSettings : public TVlGlyphSettings {
    Q_OBJECT
public:
    TVlActiveGlyphSettings();

    classlib::TBitmap& HoverGlyph() { return hover_; }
    void SetHoverGlyph(const classlib::TBitmap& value) { hover_.Assign(value); }
    void SetTransparent(bool value) override;
    void SetTransparentColor(TColor value) override;

private:
    classlib::TBitmap hover_;
};

} // namespace grid
