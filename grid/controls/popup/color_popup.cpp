/*
 * Shows a colour matrix with a preview strip above it and passes the chosen colour on as text
 * through DoInput. The matrix is computed once in setUp; CellAt maps a point to a cell for both
 * hovering and picking, with the same origin and step that Paint uses. Two colours are kept apart:
 * selectedColor_ is the framed one, while stripColor_ follows the pointer and falls back to the
 * selected one. A cell, the none button and the colour dialog each end in DoInput, after which the
 * popup may no longer exist.
 */
#include "grid/controls/popup/color_popup.h"

#include "classlib/canvas/color_names.h"
#include "classlib/format/number_format.h"
#include "classlib/graphics/bitmap_resource.h"
#include "grid/controls/base/color_names.h"
#include "grid/controls/base/markup.h"
#include "platform/text_codec.h"

#include <QPointer>

// Stands outside the namespace because Q_INIT_RESOURCE declares a global function and does not
// work inside one. The static local makes the registration run once however many popups are made,
// and setUp calls it before loading the glyphs.
static void initPopupGlyphs() {
    static const bool done = [] {
        Q_INIT_RESOURCE(grid_popups);
        return true;
    }();
    (void)done;
}

namespace grid {

using namespace classlib;

namespace {

constexpr int kCellTop = 28;
constexpr int kCellStep = 10;

TColor rgbColor(int r, int g, int b) {
    return static_cast<TColor>(RGB(r, g, b));
}

} // namespace

// The digits are those of the TColor value, which holds red in the lowest byte: pure blue, RGB(0,
// 0, 255), gives "$00FF0000".
std::string LibraryColorToString(TColor color, bool useNames) {
    if (useNames)
        return ColorToString(color);
    return "$" + IntToHex(static_cast<uint32_t>(color), 8);
}

std::string WebColorToString(TColor color, bool useNames) {
    const std::string s = HTMLColorToString(color);
    // WebColorNames is a flat list of name and value in turn, hence the step of two and the test
    // on i + 1. Values are compared as text, so they must be spelled exactly as HTMLColorToString
    // writes them. A colour without a name falls through to its value.
    if (useNames)
        for (size_t i = 0; i + 1 < WebColorNames.size(); i += 2)
            if (WebColorNames[i + 1] == s)
                return std::string(WebColorNames[i]);
    return s;
}

// ---- TVlColorPopup -----------------------------------------------------------------------------

TVlColorPopup::TVlColorPopup(TVlPopupEdit* edit) : TVlPopupControl(edit) {
    setUp();
}

TVlColorPopup::TVlColorPopup(TComponent* owner) : TVlPopupControl(owner) {
    setUp();
}

void TVlColorPopup::setUp() {
    initPopupGlyphs();
    // The cells need 21 * 10 + 1 = 211 pixels across and 28 + 12 * 10 + 1 = 149 down; the popup is
    // two pixels larger each way.
    SetBounds(Left(), Top(), 213, 151);
    VertScrollBar()->SetVisible(false);
    static const int greys[6] = {0, 51, 102, 153, 204, 255};
    static const TColor pure[6] = {rgbColor(255, 0, 0),   rgbColor(0, 255, 0),
                                   rgbColor(0, 0, 255),   rgbColor(255, 255, 0),
                                   rgbColor(0, 255, 255), rgbColor(255, 0, 255)};
    for (int c = 0; c < Columns; ++c)
        for (int r = 0; r < Rows; ++r) {
            // Columns 0 and 2 keep this black; they flank the column of greys and pure colours.
            TColor color = clBlack;
            if (c == 1) {
                color = r < 6 ? rgbColor(greys[r], greys[r], greys[r]) : pure[r - 6];
            } else if (c >= 3) {
                // Columns 3 to 20 form six blocks of 6 by 6 cells, three in the upper rows and
                // three in the lower. The block sets red, the column within it green and the row
                // blue. Column 10, row 8 gives q = 1 and k = 1, so red is 153 + 51 = 204, green 51
                // and blue 51 * 2 = 102.
                const int q = (c - 3) / 6, k = (c - 3) % 6;
                const int red = r < 6 ? 51 * q : 153 + 51 * q;
                color = rgbColor(red, 51 * k, 51 * (r % 6));
            }
            matrix_[c][r] = color;
        }
    dialog_ = new TColorDialog(this);
    colorsButton_ = new TVlMiniButton(this, this);
    colorsButton_->SetBounds(160, 4, 20, 20);
    LoadBitmapResource(colorsButton_->Glyph(), "MORECOLORSBUTTON");
    colorsButton_->Glyph().SetTransparentColor(static_cast<TColor>(0x00FF00));
    colorsButton_->Glyph().SetTransparent(true);
    colorsButton_->OnClick = [this](QObject*) { DoColorsButtonClick(); };
    noneButton_ = new TVlMiniButton(this, this);
    noneButton_->SetBounds(180, 4, 20, 20);
    LoadBitmapResource(noneButton_->Glyph(), "NONECOLOR");
    noneButton_->OnClick = [this](QObject*) { DoNoneButtonClick(); };
}

void TVlColorPopup::CreateWnd() {
    TVlPopupControl::CreateWnd();
    VertScrollBar()->SetVisible(false);
}

// The strip follows at once, dropping a colour left by the pointer. The whole popup is invalidated
// because the frame in the matrix moves too.
void TVlColorPopup::SetSelectedColor(TColor value) {
    selectedColor_ = value;
    stripColor_ = value;
    Invalidate();
}

bool TVlColorPopup::CellAt(int x, int y, int& column, int& row) {
    // Division towards zero: the nine pixels above the matrix belong to its first row.
    column = x / kCellStep;
    // With y = 19 this is -9 / 10 = 0, the first row; y = 18 gives -1 and is rejected below. Both
    // outputs are written even when the result is false, so callers must test it before indexing
    // the matrix.
    row = (y - kCellTop) / kCellStep;
    // The test on x itself is needed because x from -9 to -1 also divides to column 0.
    return x >= 0 && column < Columns && y - kCellTop > -kCellStep && row < Rows;
}

std::string TVlColorPopup::ColorText(TColor color) const {
    return webColorFormat_ ? WebColorToString(color, useColorNames_)
                           : LibraryColorToString(color, useColorNames_);
}

void TVlColorPopup::Popup(int x, int y) {
    // Without this a reopened popup would start with the colour last hovered over instead of the
    // selected one.
    stripColor_ = selectedColor_;
    TVlPopupControl::Popup(x, y);
}

void TVlColorPopup::paintStrip(TCanvas& canvas, TColor color) {
    canvas.SetFont(Font());
    canvas.Brush().SetColor(clBtnFace);
    // The text may run up to the buttons: "$" and eight digits are wider than 60 pixels in the
    // fonts here.
    canvas.TextRectW(TRect(45, 8, 158, 25), 45, 8, platform::ansiToWide(ColorText(color)));
    canvas.Pen().SetColor(clBlack);
    const TRect swatch(4, 4, 39, 24);
    // No colour is shown as a white swatch crossed out in red.
    if (color == clNone) {
        canvas.Brush().SetColor(clWhite);
        canvas.Rectangle(swatch);
        canvas.Pen().SetColor(clRed);
        // One pixel inside the frame, corner to corner.
        canvas.MoveTo(swatch.Left + 1, swatch.Top + 1);
        canvas.LineTo(swatch.Right - 2, swatch.Bottom - 2);
        canvas.MoveTo(swatch.Left + 1, swatch.Bottom - 2);
        canvas.LineTo(swatch.Right - 2, swatch.Top + 1);
        canvas.Pen().SetColor(clBlack);
    } else {
        canvas.Brush().SetColor(color);
        canvas.Rectangle(swatch);
    }
}

void TVlColorPopup::Paint() {
    TVlPopupControl::Paint();
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(clBtnFace);
    canvas.FillRect(ClientRect());
    canvas.Pen().SetColor(clBlack);
    TRect selected;
    bool found = false;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c) {
            // Cells are 11 pixels wide and high on a step of 10, so neighbours share their border
            // line.
            const TRect cell(c * kCellStep, kCellTop + r * kCellStep, c * kCellStep + 11,
                             kCellTop + r * kCellStep + 11);
            canvas.Brush().SetColor(matrix_[c][r]);
            canvas.Rectangle(cell);
            // A colour can occur more than once and the last match wins: white is at column 1, row
            // 5 and at column 20, row 11, and the latter gets the frame.
            if (matrix_[c][r] == selectedColor_) {
                selected = cell;
                found = true;
            }
        }
    // Framed after the loops, since cells to the right and below would otherwise draw their black
    // borders over the frame.
    if (selectedColor_ != clNone && found) {
        canvas.Brush().SetColor(clWhite);
        canvas.FrameRect(selected);
    }
    paintStrip(canvas, stripColor_);
}

void TVlColorPopup::MouseMove(TShiftState shift, int x, int y) {
    // The base handler may run code that destroys the popup, so no member is touched until this
    // has been checked.
    QPointer<TVlColorPopup> alive(this);
    TVlPopupControl::MouseMove(shift, x, y);
    if (!alive || !PtInRect(ClientRect(), TPoint(x, y)))
        return;
    int column = 0, row = 0;
    const TColor color = CellAt(x, y, column, row) ? matrix_[column][row] : selectedColor_;
    // Moving within one colour repaints nothing, and a change invalidates just the strip, which
    // ends two pixels above the matrix. DoColorOver still runs for every move inside the client
    // area.
    if (color != stripColor_) {
        stripColor_ = color;
        const TRect strip(0, 0, ClientWidth(), kCellTop - 2);
        InvalidateRect(&strip);
    }
    DoColorOver(color);
}

void TVlColorPopup::AcquireValue(int x, int y) {
    int column = 0, row = 0;
    if (CellAt(x, y, column, row))
        DoInput(ColorText(matrix_[column][row]));
    else
        DoInput(std::string());
}

// The popup is closed before the dialog runs. A cancelled dialog reports false and enters nothing;
// an accepted one enters the text first and then reports true, provided the popup survived
// DoInput.
void TVlColorPopup::DoColorsButtonClick() {
    QPointer<TVlColorPopup> alive(this);
    ClosePopup();
    if (!alive)
        return;
    // The dialog starts at the colour being edited.
    if (selectedColor_ != clNone)
        dialog_->SetColor(selectedColor_);
    if (!dialog_->Execute()) {
        DoDialogClose(false);
        return;
    }
    const TColor color = dialog_->Color();
    std::string text;
    // In web format the dialog's colour is written as a value without looking up a name, whereas a
    // picked cell goes through ColorText and follows useColorNames_ in both formats.
    if (webColorFormat_)
        text = HTMLColorToString(color);
    else if (useColorNames_)
        text = ColorToString(color);
    else
        text = "$" + IntToHex(static_cast<uint32_t>(color), 8);
    DoInput(text);
    if (alive)
        DoDialogClose(true);
}

void TVlColorPopup::DoColorOver(TColor color) {
    if (OnColorOver)
        OnColorOver(this, color);
}

void TVlColorPopup::DoDialogClose(bool execute) {
    if (OnDialogClose)
        OnDialogClose(this, execute);
}

void TVlColorPopup::DoNoneButtonClick() {
    DoInput(std::string());
}

} // namespace grid
