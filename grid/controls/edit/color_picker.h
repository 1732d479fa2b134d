#pragma once
// The colour editor: a colour as text in the class library's notation ("$" and eight hexadecimal
// digits) or the web's ("#RRGGBB"), optionally by name, painted in the preview box, the colour
// matrix as its drop-down, and typing and pasting filtered so the text stays a colour. Text that
// still does not read as a colour leaves the colour as it was.
#include "grid/controls/edit/button_edit.h"
#include "grid/controls/popup/color_popup.h"

#include <string>

namespace grid {

using TVlColorPickerOptions = uint8_t;
constexpr TVlColorPickerOptions coAllowColorNames = 1u << 0;
constexpr TVlColorPickerOptions coColorsButton = 1u << 1;
constexpr TVlColorPickerOptions coNoneButton = 1u << 2;

class TVlColorPicker : public TVlPopupEdit {
    Q_OBJECT
public:
    explicit TVlColorPicker(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

    TColor SelectedColor() const { return selectedColor_; }
    // A change rewrites the text.
    void SetSelectedColor(TColor value);
    // Names allowed in the text; the popup's two buttons shown (this hides the button edit's
    // options).
    TVlColorPickerOptions Options() const { return colorOptions_; }
    void SetOptions(TVlColorPickerOptions value) { colorOptions_ = value; }
    bool WebColorFormat() const { return webColorFormat_; }
    void SetWebColorFormat(bool value);
    classlib::TColorDialog* ColorDialog();
    TVlColorPopup* ColorPopup();

    // The colour's text in the notation ("" for clNone).
    std::string GetColorAsString(TColor color) const;
    // "" is clNone; raises the conversion error for text that is no colour in the library's
    // notation (the web notation gives clNone instead).
    TColor GetColorFromText(const std::string& text) const;
    // The typing filter over a whole text; with addPrefix the notation's prefix goes in front.
    std::string GetValidText(const std::string& text, bool addPrefix) const;
    // Cut or padded with "0" to the notation's full length.
    void CorrectLength(std::string& text) const;
    bool IsValidColorName(const std::string& text) const;
    // The colour from a text (the text itself is left alone); a text that reads as no colour
    // keeps the colour.
    void SetTextToColor(const std::string& text);

    void PaintPreview(TCanvas& canvas, const TRect& rect) override;
    void CreatePopupControl() override;
    void BeforeDrop(TPoint& point) override;
    void DoDropDownInput(QObject* sender, const std::string& text) override;

    TColorOverEvent OnColorOver;
    TDialogCloseEvent OnDialogClose;

protected:
    TVlPopupControl* NewPopupControl() override;
    virtual void DoColorOver(QObject* sender, TColor color);
    virtual void DoDialogClose(QObject* sender, bool execute);
    void DoTextChange() override;
    void KeyPress(char16_t& key) override;
    void WndProc(TMessage& message) override;

private:
    void paste();
    char prefix() const { return webColorFormat_ ? '#' : '$'; }
    size_t fullLength() const { return webColorFormat_ ? 7 : 9; }

    TColor selectedColor_ = classlib::clWhite;
    TVlColorPickerOptions colorOptions_ = coColorsButton | coNoneButton;
    bool webColorFormat_ = false;
};

} // namespace grid
