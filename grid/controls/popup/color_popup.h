#pragma once
// The colour editor's drop-down: a fixed matrix of 252 colours (black, a grey ramp, six pure
// colours and the 216 colours whose channels are multiples of 51), a strip showing the colour
// under the pointer as a swatch and as text, a button to the colour dialog and one for no colour.
// The chosen colour goes to the edit as text, in the class library's notation or as a web colour,
// optionally by name.
#include "classlib/controls/color_dialog.h"
#include "grid/controls/base/common.h"
#include "grid/controls/popup/popup_control.h"

#include <array>
#include <functional>
#include <string>

namespace grid {

using TColorOverEvent = std::function<void(QObject* Sender, TColor Value)>;
using TDialogCloseEvent = std::function<void(QObject* Sender, bool Execute)>;

// With names: the colour constant's name where there is one, else "$" and eight hexadecimal
// digits; without: always the digits ("$000000FF").
std::string LibraryColorToString(TColor color, bool useNames);
// "#RRGGBB" (system colours resolved); with names, the first web colour name of that value.
std::string WebColorToString(TColor color, bool useNames);

class TVlColorPopup : public TVlPopupControl {
    Q_OBJECT
public:
    static constexpr int Columns = 21;
    static constexpr int Rows = 12;

    explicit TVlColorPopup(TVlPopupEdit* edit);
    explicit TVlColorPopup(classlib::TComponent* owner = nullptr);

    // The cell's colour (column 0..20, row 0..11).
    TColor Cell(int column, int row) const { return matrix_[column][row]; }
    // The cell under a client point; false where there is none.
    static bool CellAt(int x, int y, int& column, int& row);

    // Framed in the matrix and shown in the strip.
    TColor SelectedColor() const { return selectedColor_; }
    void SetSelectedColor(TColor value);
    bool UseColorNames() const { return useColorNames_; }
    void SetUseColorNames(bool value) { useColorNames_ = value; }
    bool WebColorFormat() const { return webColorFormat_; }
    void SetWebColorFormat(bool value) { webColorFormat_ = value; }
    classlib::TColorDialog* ColorDialog() const { return dialog_; }
    TVlMiniButton* ColorsButton() const { return colorsButton_; }
    TVlMiniButton* NoneButton() const { return noneButton_; }
    // The colour the strip shows (the one under the pointer, else the selected one).
    TColor StripColor() const { return stripColor_; }

    // The colour as the popup writes it.
    std::string ColorText(TColor color) const;

    void AcquireValue(int x, int y) override;
    void Popup(int x, int y) override;

    TColorOverEvent OnColorOver;
    TDialogCloseEvent OnDialogClose;

protected:
    virtual void DoColorsButtonClick();
    virtual void DoColorOver(TColor color);
    virtual void DoDialogClose(bool execute);
    virtual void DoNoneButtonClick();
    void Paint() override;
    void CreateWnd() override;
    void MouseMove(TShiftState shift, int x, int y) override;

private:
    void setUp();
    void paintStrip(TCanvas& canvas, TColor color);

    std::array<std::array<TColor, Rows>, Columns> matrix_{};
    TColor selectedColor_ = 0;
    TColor stripColor_ = 0;
    bool useColorNames_ = false;
    bool webColorFormat_ = false;
    classlib::TColorDialog* dialog_ = nullptr;
    TVlMiniButton* colorsButton_ = nullptr;
    TVlMiniButton* noneButton_ = nullptr;
};

} // namespace grid
