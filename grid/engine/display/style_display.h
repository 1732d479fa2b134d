#pragma once
// Style painters draw the furniture of a grid around its cells: column headers (caption, glyph,
// sort arrow, focus mark), footers with their formatted text, the cells of the input row, the
// 12-pixel row indicator with the current-row marker, the corner boxes where the indicator meets
// header, input row and footer, the splitter bands between areas, and the empty header area right
// of the last column. The grid owns one painter per header style (header_styles.h) and uses the
// one of its HeaderStyle; this base holds what the styles share.
#include "classlib/canvas/canvas.h"
#include "classlib/component/component.h"
#include "classlib/controls/custom_control.h"
#include "classlib/controls/themes.h"
#include "grid/engine/columns/column_types.h"

#include <QObject>
#include <cstdint>
#include <string>

namespace grid {

using classlib::TCanvas;
using classlib::TColor;
using classlib::TRect;

class TStyleEnums {
    Q_GADGET
public:
    // The grid's header looks. Four are named by their look: two gradients in the colours of the
    // colour scheme (from white, and between two scheme colours), a soft shadow under the
    // headers, and a light band at the top of a sorted header.
    enum class THeaderStyle {
        hsAuto,
        hsFlatBorders,
        hsLightGradient,
        hsSchemeGradient,
        hsOldStyle,
        hsSoftShadow,
        hsTopBand
    };
    Q_ENUM(THeaderStyle)

    enum class TStyleDisplayAttribute : uint32_t {
        sdaHoverEnabled = 1u << 0, // the header reacts to the mouse hovering
        sdaInvertFocus = 1u << 1,  // the focused header is shown inverted
        sdaCustomArrow = 1u << 2,  // the style draws its own sort arrow
    };
    Q_DECLARE_FLAGS(TStyleDisplayAttributes, TStyleDisplayAttribute)
    Q_FLAG(TStyleDisplayAttributes)

    // Which corner box: header or input-row corner, footer corner; bpTop draws nothing.
    enum class TBoxLocation { bpAlone, bpBottom, bpTop };
    Q_ENUM(TBoxLocation)
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TStyleEnums::TStyleDisplayAttributes)

using THeaderStyle = TStyleEnums::THeaderStyle;
using TStyleDisplayAttribute = TStyleEnums::TStyleDisplayAttribute;
using TStyleDisplayAttributes = TStyleEnums::TStyleDisplayAttributes;
using TBoxLocation = TStyleEnums::TBoxLocation;

constexpr int IndicatorWidth = 12;

class TStyleDisplay : public classlib::PersistentObject {
    Q_OBJECT
public:
    // Owner: the grid or drag box that made the painter; its Color fills neutral areas.
    explicit TStyleDisplay(classlib::TCustomControl* owner);
    ~TStyleDisplay() override;

    // Non-zero adds right-to-left reading to header text and is the reading order of input-row
    // text. The library leaves it 0.
    uint8_t RightToLeft = 0;
    // Where everything is drawn; the owner sets it before each painting pass.
    TCanvas* Canvas = nullptr;
    // Draw the sort arrow and the focus inversion, and count the header margin.
    bool ShowSortState = true;
    // DrawHeader paints the header background.
    bool DrawBackground = true;
    // The owner's visual styles are on and in force; set before headers are painted.
    bool Themed = false;
    // The owner's open theme data of class "header" (the default painter draws with it).
    classlib::HTHEME HeaderTheme = 0;
    classlib::TCustomControl* Owner;

    // Copies nothing.
    virtual void Assign(const TStyleDisplay& source);

    // ---- virtual operations, in the order the styles override them ---------------------------
    // Room the header keeps beside its content: 11 themed with text only, else 2; 0 without
    // sort state or background.
    virtual int GetHeaderMargin(TVlCustomColumn* column);
    virtual TStyleDisplayAttributes GetStyleDisplayAttributes();
    virtual void AdjustTextRect(TRect& rect);
    virtual void DrawArrow(int x, int y, bool ascending);
    virtual void DrawFooterContent(TVlCustomColumn* column, const TRect& rect);
    virtual void DrawHeaderContent(TVlCustomColumn* column, const TRect& rect);
    virtual void DrawAreaSplitter(const TRect& rect);
    virtual void DrawCornerBox(const TRect& rect, TBoxLocation location);
    virtual void DrawFooter(TVlCustomColumn* column, const TRect& rect, bool gridLines);
    virtual void DrawHeader(TVlCustomColumn* column, const TRect& rect);
    virtual void DrawHeaderBackground(TVlCustomColumn* column, const TRect& rect);
    virtual void DrawIndicator(const TRect& rect, int index, bool isCurrent, bool isSelected);
    // The current-row marker and the inverted look of a selected row.
    virtual void DrawIndicatorState(const TRect& rect, bool marker, bool invert);
    virtual void DrawInput(TVlCustomColumn* column, const TRect& rect, bool gridLines,
                           bool inputSelected, bool focused);
    virtual void DrawInactiveHeader(const TRect& rect);

    // ---- shared routines ----------------------------------------------------------------------
    // The width the header's contents need (best fit).
    int GetHeaderContentWidth(TVlCustomColumn* column);
    // One line, or several; vertically centred, end ellipsis, no prefix.
    void DoDrawText(TCanvas& canvas, const TRect& rect, bool multiLine, const std::u16string& text);
    // Lines along the bottom and the right edge.
    void DrawGrid(const TRect& rect, TColor color);

protected:
    TCanvas& canvas() const;
    // The rectangle inverted in place (the destination-invert copy).
    void invertRect(const TRect& rect);
    // A pen line that leaves its end point undrawn.
    void line(int x1, int y1, int x2, int y2, TColor color);
    void pixel(int x, int y, TColor color);
    void fill(const TRect& rect, TColor color);
    TColor ownerColor() const;
};

} // namespace grid
