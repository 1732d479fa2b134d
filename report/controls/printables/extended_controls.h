/*
 * Declares report controls that put themselves on the page through a virtual Print and keep their
 * settings as Qt properties, with defaults and symbolic names attached as class info text. The
 * check box, grid and shape also override Paint for the screen and carry their own drawing state,
 * while the image and memo change only Print and inherit the rest. The bottom and stretch flags
 * are repeated in each branch because the branches have different base classes. Two free functions
 * at the end hold the text rules for embedded expressions, so they can be used without a control.
 */
#pragma once
// The extended printables that draw for themselves: a check box (fixed or following an
// expression), a table of cells, a shape with diagonals and right triangles, a data picture that
// can load the file a field names, and a memo that replaces embedded expressions. All follow
// their band's stretching.
#include "classlib/canvas/graphics_objects.h"
#include "classlib/graphics/picture.h"
#include "report/controls/printables/shape_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/printable.h"

#include <QObject>
#include <memory>
#include <string>
#include <vector>

namespace report {

// The enums sit in a gadget so that moc can register their names for the property system. The
// aliases and using enum lines below lift types and enumerators into namespace report, so an
// enumerator added here must not clash with another name there. The Q_PROPERTY lines still spell
// the fully qualified type, because moc works with the type name as written.
class TBkPEnums {
    Q_GADGET
public:
    enum TBkPCheckmarkType { cmCross, cmHook, cmGlyph };
    // Registers the enumerator names as text keys. Class info such as "cmCross" refers to such a
    // name, so renaming an enumerator means changing those strings too; the compiler will not
    // notice a mismatch.
    Q_ENUM(TBkPCheckmarkType)
    enum THorizAlignment { haNone, haLeft, haCenter, haRight };
    Q_ENUM(THorizAlignment)
    enum TVertAlignment { vaNone, vaTop, vaCenter, vaBottom };
    Q_ENUM(TVertAlignment)
    enum TBkPShapeType {
        // Values follow the listed order, from bkpsRectangle as 0 to bkpsTriangle4 as 11.
        // Inserting a kind in the middle renumbers the ones after it, which matters to anything
        // that keeps the number instead of the name.
        bkpsRectangle,
        bkpsCircle,
        bkpsVertLine,
        bkpsHorLine,
        bkpsTopAndBottom,
        bkpsRightAndLeft,
        bkpsDownLine,
        bkpsUpLine,
        bkpsTriangle1,
        bkpsTriangle2,
        bkpsTriangle3,
        bkpsTriangle4
    };
    Q_ENUM(TBkPShapeType)
};

using TBkPCheckmarkType = TBkPEnums::TBkPCheckmarkType;
using THorizAlignment = TBkPEnums::THorizAlignment;
using TVertAlignment = TBkPEnums::TVertAlignment;
using TBkPShapeType = TBkPEnums::TBkPShapeType;
using enum TBkPEnums::TBkPCheckmarkType;
using enum TBkPEnums::THorizAlignment;
using enum TBkPEnums::TVertAlignment;
using enum TBkPEnums::TBkPShapeType;

// A screen length (pixels) in 0.1 mm.
long double BkScreenToNative(long double pixels);

// A printable's place on the page for a band's print, in 0.1 mm: left, top, width, height.
struct TBkNativeBox {
    // W and H are extents, not edges: with L at 100 and W at 50 the right edge is at 150.
    // Fractions are kept, so any rounding is left to whoever uses the box.
    long double L, T, W, H;
};

// Transparent has no accessor in this class, so its property works through the ones inherited from
// the base. The "default:" entries repeat the member initialisers as text (cmCross, 3, true,
// false); nothing ties the two together, so change them as a pair.
class TBkPCheckBox : public TBkPrintable {
    Q_OBJECT
    Q_PROPERTY(classlib::TPicture* GlyphChecked READ GlyphChecked WRITE SetGlyphChecked)
    Q_PROPERTY(classlib::TPicture* GlyphUnchecked READ GlyphUnchecked WRITE SetGlyphUnchecked)
    Q_PROPERTY(report::TBkPEnums::TBkPCheckmarkType CheckmarkType READ CheckmarkType WRITE
                   SetCheckmarkType)
    Q_PROPERTY(ushort CheckmarkDistance READ CheckmarkDistance WRITE SetCheckmarkDistance)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(classlib::TBrush* Brush READ Brush WRITE SetBrush)
    Q_PROPERTY(classlib::TPen* Pen READ Pen WRITE SetPen)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
    Q_PROPERTY(bool FixBottomPosition READ FixBottomPosition WRITE SetFixBottomPosition)
    Q_PROPERTY(bool StretchHeightWithBand READ StretchHeightWithBand WRITE SetStretchHeightWithBand)
    Q_CLASSINFO("default:CheckmarkType", "cmCross")
    Q_CLASSINFO("default:CheckmarkDistance", "3")
    Q_CLASSINFO("default:Checked", "true")
    Q_CLASSINFO("default:Height", "17")
    Q_CLASSINFO("default:Width", "17")
    Q_CLASSINFO("default:Transparent", "false")
    Q_CLASSINFO("default:Ctl3D", "false")
    Q_CLASSINFO("default:FixBottomPosition", "false")
    Q_CLASSINFO("default:StretchHeightWithBand", "false")
public:
    // The declared size of 17 by 17 has no initialiser among the members below, since Height and
    // Width belong to a base class; it has to come from the constructor.
    explicit TBkPCheckBox(classlib::TComponent* owner = nullptr);

    // Hands out the address of a member, so the pointer is never null, must not be deleted by the
    // caller and is good only as long as the check box lives.
    classlib::TPicture* GlyphChecked() { return &glyphChecked_; }
    // The picture is held by value, so the caller's object cannot be swapped in as such, and a
    // pointer obtained earlier from GlyphChecked() keeps pointing at the same member.
    void SetGlyphChecked(classlib::TPicture* value);
    classlib::TPicture* GlyphUnchecked() { return &glyphUnchecked_; }
    void SetGlyphUnchecked(classlib::TPicture* value);
    TBkPCheckmarkType CheckmarkType() const { return checkmarkType_; }
    void SetCheckmarkType(TBkPCheckmarkType value);
    ushort CheckmarkDistance() const { return distance_; }
    void SetCheckmarkDistance(ushort value);
    bool Checked() const { return checked_; }
    void SetChecked(bool value);
    classlib::TBrush* Brush() { return &brush_; }
    void SetBrush(classlib::TBrush* value);
    classlib::TPen* Pen() { return &pen_; }
    void SetPen(classlib::TPen* value);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool value);
    bool FixBottomPosition() const { return fixBottom_; }
    // Only stores the flag and asks for no repaint, so changing it does not by itself refresh the
    // screen.
    void SetFixBottomPosition(bool v) { fixBottom_ = v; }
    bool StretchHeightWithBand() const { return stretchWithBand_; }
    void SetStretchHeightWithBand(bool v) { stretchWithBand_ = v; }

    // Virtual, and overridden again by the expression check box, so a call through a base pointer
    // reaches the version that belongs to the actual control.
    void Print(int ofsX, int ofsY) override;

protected:
    void Paint() override;

private:
    // Draws the box as the page shows it.
    void drawBox(classlib::TCanvas& canvas, const TBkNativeBox& box);

    classlib::TPicture glyphChecked_;
    classlib::TPicture glyphUnchecked_;
    TBkPCheckmarkType checkmarkType_ = cmCross;
    ushort distance_ = 3;
    // A new box starts out checked, so an unchecked one is the case that differs from the declared
    // default.
    bool checked_ = true;
    classlib::TBrush brush_;
    classlib::TPen pen_;
    bool ctl3D_ = false;
    bool fixBottom_ = false;
    bool stretchWithBand_ = false;
};

// Overrides Print but not Paint, so on screen it is drawn by TBkPCheckBox::Paint like a fixed
// check box. Checked, the glyphs and the layout flags are all inherited.
class TBkPExprCheckbox : public TBkPCheckBox {
    Q_OBJECT
    Q_PROPERTY(std::string Expression READ Expression WRITE SetExpression)
public:
    explicit TBkPExprCheckbox(classlib::TComponent* owner = nullptr);

    const std::string& Expression() const { return expression_; }
    // Keeps the text as given. It is neither parsed nor evaluated here, so a malformed expression
    // is accepted at this point.
    void SetExpression(const std::string& value) { expression_ = value; }

    void Print(int ofsX, int ofsY) override;

private:
    std::string expression_;
};

// One cell of a table: not streamed, made anew when the table's shape changes.
struct TBkPGridCell {
    TBkPGridCell();
    std::string Text;
    classlib::TFont Font;
    classlib::TBrush Brush;
    bool ParentFont = true;
    // None is a separate value from vaTop and haLeft, so code reading a cell can tell "nothing
    // chosen" from an explicit choice. The grid's own alignments start as None too.
    TVertAlignment VertAlignment = vaNone;
    THorizAlignment HorizAlignment = haNone;
};

class TBkPGrid : public TBkPrintable {
    Q_OBJECT
    Q_PROPERTY(bool FixBottomPosition READ FixBottomPosition WRITE SetFixBottomPosition)
    Q_PROPERTY(bool StretchHeightWithBand READ StretchHeightWithBand WRITE SetStretchHeightWithBand)
    Q_PROPERTY(report::TBkPEnums::THorizAlignment CellHorizAlignment READ CellHorizAlignment WRITE
                   SetCellHorizAlignment)
    Q_PROPERTY(report::TBkPEnums::TVertAlignment CellVertAlignment READ CellVertAlignment WRITE
                   SetCellVertAlignment)
    Q_PROPERTY(ushort Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(classlib::TStringList* ColumnSizes READ ColumnSizes WRITE SetColumnSizes)
    Q_PROPERTY(ushort Rows READ Rows WRITE SetRows)
    Q_PROPERTY(classlib::TStringList* RowSizes READ RowSizes WRITE SetRowSizes)
    Q_PROPERTY(bool DrawFirstRowLine READ DrawFirstRowLine WRITE SetDrawFirstRowLine)
    Q_PROPERTY(int FirstRowColor READ FirstRowColor WRITE SetFirstRowColor)
    Q_PROPERTY(int FirstColumnColor READ FirstColumnColor WRITE SetFirstColumnColor)
    Q_PROPERTY(int FirstCellColor READ FirstCellColor WRITE SetFirstCellColor)
    Q_PROPERTY(bool FirstColumnJoined READ FirstColumnJoined WRITE SetFirstColumnJoined)
    Q_PROPERTY(bool FirstRowJoined READ FirstRowJoined WRITE SetFirstRowJoined)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(classlib::TBrush* Brush READ Brush WRITE SetBrush)
    Q_PROPERTY(classlib::TPen* Pen READ Pen WRITE SetPen)
    Q_CLASSINFO("default:FixBottomPosition", "false")
    Q_CLASSINFO("default:StretchHeightWithBand", "false")
    Q_CLASSINFO("default:CellHorizAlignment", "haNone")
    Q_CLASSINFO("default:CellVertAlignment", "vaNone")
    Q_CLASSINFO("default:Columns", "3")
    Q_CLASSINFO("default:Rows", "3")
    Q_CLASSINFO("default:DrawFirstRowLine", "true")
    Q_CLASSINFO("default:FirstColumnJoined", "false")
    Q_CLASSINFO("default:FirstRowJoined", "false")
    Q_CLASSINFO("default:Transparent", "false")
    Q_CLASSINFO("default:Height", "65")
    Q_CLASSINFO("default:Width", "65")
    Q_CLASSINFO("idents:FirstRowColor", "TColor")
    Q_CLASSINFO("idents:FirstColumnColor", "TColor")
    Q_CLASSINFO("idents:FirstCellColor", "TColor")
public:
    explicit TBkPGrid(classlib::TComponent* owner = nullptr);
    // The cells are held by unique_ptr and go with the grid, so pointers obtained from Cells()
    // must not outlive it.
    ~TBkPGrid() override;

    // Null outside the table.
    TBkPGridCell* Cells(int column, int row) const;

    bool FixBottomPosition() const { return fixBottom_; }
    void SetFixBottomPosition(bool v) { fixBottom_ = v; }
    bool StretchHeightWithBand() const { return stretchWithBand_; }
    void SetStretchHeightWithBand(bool v) { stretchWithBand_ = v; }
    THorizAlignment CellHorizAlignment() const { return cellHoriz_; }
    void SetCellHorizAlignment(THorizAlignment v);
    TVertAlignment CellVertAlignment() const { return cellVert_; }
    void SetCellVertAlignment(TVertAlignment v);
    ushort Columns() const { return columns_; }
    // Cells are rebuilt when the shape changes, so fetch pointers from Cells() again after this
    // call or SetRows. The parameter is an unsigned 16-bit number: a negative argument wraps, -1
    // arriving as 65535.
    void SetColumns(ushort value);
    ushort Rows() const { return rows_; }
    void SetRows(ushort value);
    // Gives direct access to the list. An edit made through this pointer does not go through
    // SetColumnSizes, so readers of the list cannot rely on that setter having seen the entries.
    classlib::TStringList* ColumnSizes() { return &columnSizes_; }
    void SetColumnSizes(classlib::TStringList* value);
    classlib::TStringList* RowSizes() { return &rowSizes_; }
    void SetRowSizes(classlib::TStringList* value);
    bool DrawFirstRowLine() const { return drawFirstRowLine_; }
    void SetDrawFirstRowLine(bool v);
    // No field in this class is named for the first row, column or cell colour, so the three
    // getters have to work from other state, and there is no "default:" entry for them. The
    // properties are declared as int while the accessors use TColor, which relies on the two
    // converting into each other.
    classlib::TColor FirstRowColor() const;
    void SetFirstRowColor(classlib::TColor v);
    classlib::TColor FirstColumnColor() const;
    void SetFirstColumnColor(classlib::TColor v);
    classlib::TColor FirstCellColor() const;
    void SetFirstCellColor(classlib::TColor v);
    bool FirstColumnJoined() const { return firstColumnJoined_; }
    void SetFirstColumnJoined(bool v);
    bool FirstRowJoined() const { return firstRowJoined_; }
    void SetFirstRowJoined(bool v);
    classlib::TBrush* Brush() { return &brush_; }
    void SetBrush(classlib::TBrush* value);
    classlib::TPen* Pen() { return &pen_; }
    void SetPen(classlib::TPen* value);

    // Column widths and row heights: in pixels (design) or 0.1 mm (printing).
    std::vector<long double> ColumnWidths(bool printing) const;
    // The flag changes the unit of the result, so heights obtained for the screen must not be
    // mixed with those obtained for printing.
    std::vector<long double> RowHeights(bool printing) const;

    void Print(int ofsX, int ofsY) override;

protected:
    void Paint() override;

private:
    using Column = std::vector<std::unique_ptr<TBkPGridCell>>;
    // List and count come in as arguments, so the same calculation can serve columns and rows. The
    // list is const here, so trimming it with trimSizes has to happen elsewhere, before or apart
    // from this call.
    std::vector<long double> sizes(const classlib::TStringList& list, int count, long double inner,
                                   bool printing) const;
    // Entries beyond `count` go; entries that are no integers become "20". Returns the sum.
    static int trimSizes(classlib::TStringList& list, int count);

    // Indexed by column first and row second, matching the argument order of Cells(column, row).
    // The outer vector therefore goes with columns_ and each inner one with rows_, and the counts
    // and vectors must be changed together.
    std::vector<Column> cells_;
    bool fixBottom_ = false;
    bool stretchWithBand_ = false;
    THorizAlignment cellHoriz_ = haNone;
    TVertAlignment cellVert_ = vaNone;
    // Starts at 0, not at the declared default of 3, which agrees with cells_ being empty until
    // the constructor body runs.
    ushort columns_ = 0;
    ushort rows_ = 0;
    // Sizes are kept as text, one entry per column. Trimmed for three columns, the entries 30, x,
    // 40, 50 become 30, 20, 40 and trimSizes returns 90.
    classlib::TStringList columnSizes_;
    classlib::TStringList rowSizes_;
    bool drawFirstRowLine_ = true;
    bool firstColumnJoined_ = false;
    bool firstRowJoined_ = false;
    classlib::TBrush brush_;
    classlib::TPen pen_;
};

// The property is called Shape, but its accessors are PShape and SetPShape. Qt searches the most
// derived class first, so a lookup by the name Shape finds this entry and its extended enum.
class TBkPShape : public TBkShape {
    Q_OBJECT
    Q_PROPERTY(report::TBkPEnums::TBkPShapeType Shape READ PShape WRITE SetPShape)
    Q_PROPERTY(bool FixBottomPosition READ FixBottomPosition WRITE SetFixBottomPosition)
    Q_PROPERTY(bool StretchHeightWithBand READ StretchHeightWithBand WRITE SetStretchHeightWithBand)
    Q_CLASSINFO("default:Shape", "bkpsRectangle")
    Q_CLASSINFO("default:FixBottomPosition", "false")
    Q_CLASSINFO("default:StretchHeightWithBand", "false")
public:
    // The body is empty because the initialisers below already match the declared defaults; the
    // size is left to TBkShape.
    explicit TBkPShape(classlib::TComponent* owner = nullptr) : TBkShape(owner) {}

    TBkPShapeType PShape() const { return pshape_; }
    void SetPShape(TBkPShapeType value);
    bool FixBottomPosition() const { return fixBottom_; }
    void SetFixBottomPosition(bool v) { fixBottom_ = v; }
    bool StretchHeightWithBand() const { return stretchWithBand_; }
    void SetStretchHeightWithBand(bool v) { stretchWithBand_ = v; }

    void Print(int ofsX, int ofsY) override;

protected:
    void Paint() override;

private:
    // Draws a shape of the extended kinds as the page shows it.
    void drawShape(classlib::TCanvas& canvas, const TBkNativeBox& box);

    TBkPShapeType pshape_ = bkpsRectangle;
    bool fixBottom_ = false;
    bool stretchWithBand_ = false;
};

// Paint is not overridden, so the screen view is that of TBkDBImage. LoadFieldPicture is public
// and can be called apart from Print; since an error keeps the earlier picture, a caller that
// wants a blank image after a failed load must clear it first.
class TBkPDBImage : public TBkDBImage {
    Q_OBJECT
    Q_PROPERTY(bool FixBottomPosition READ FixBottomPosition WRITE SetFixBottomPosition)
    Q_PROPERTY(bool StretchHeightWithBand READ StretchHeightWithBand WRITE SetStretchHeightWithBand)
    Q_CLASSINFO("default:FixBottomPosition", "false")
    Q_CLASSINFO("default:StretchHeightWithBand", "false")
public:
    explicit TBkPDBImage(classlib::TComponent* owner = nullptr) : TBkDBImage(owner) {}

    bool FixBottomPosition() const { return fixBottom_; }
    void SetFixBottomPosition(bool v) { fixBottom_ = v; }
    bool StretchHeightWithBand() const { return stretchWithBand_; }
    void SetStretchHeightWithBand(bool v) { stretchWithBand_ = v; }

    // The picture of the file the field names (".BMP" added without an extension), or of a
    // binary field, into the control's own Picture; errors leave it as it was.
    void LoadFieldPicture();
    void Print(int ofsX, int ofsY) override;

private:
    // The caller owns the result, which is separate from the control's own Picture until handed
    // over; that is what lets a failed load leave Picture alone. Check the pointer for null before
    // use. A field holding LOGO names LOGO.BMP, while LOGO.JPG is taken as it stands.
    std::unique_ptr<classlib::TPicture> pictureFromFile();

    bool fixBottom_ = false;
    bool stretchWithBand_ = false;
};

// The text rules live in the free functions below. BkApplyDelMarkers edits the vector in place, so
// line numbers can shift: of the two lines "  %DEL  " and "Total%DEL" just "Total" remains.
class TBkPMemo : public TBkMemo {
    Q_OBJECT
    Q_PROPERTY(bool FixBottomPosition READ FixBottomPosition WRITE SetFixBottomPosition)
    Q_PROPERTY(bool StretchHeightWithBand READ StretchHeightWithBand WRITE SetStretchHeightWithBand)
    Q_CLASSINFO("default:FixBottomPosition", "false")
    Q_CLASSINFO("default:StretchHeightWithBand", "false")
public:
    explicit TBkPMemo(classlib::TComponent* owner = nullptr) : TBkMemo(owner) {}

    bool FixBottomPosition() const { return fixBottom_; }
    void SetFixBottomPosition(bool v) { fixBottom_ = v; }
    bool StretchHeightWithBand() const { return stretchWithBand_; }
    void SetStretchHeightWithBand(bool v) { stretchWithBand_ = v; }

    // The one behaviour this class overrides; on screen the memo is still drawn by what it
    // inherits from TBkMemo.
    void Print(int ofsX, int ofsY) override;

private:
    bool fixBottom_ = false;
    bool stretchWithBand_ = false;
};

// A line with its "%%"-embedded expressions replaced by their string values (markers anywhere
// in the line, however long), as the memo and the rich text merge them.
std::string BkMergeEmbedded(const std::string& line,
                            const std::function<std::string(const std::string&)>& evaluate);
// Lines that are "%DEL" between blanks go; "%DEL" elsewhere is removed.
void BkApplyDelMarkers(std::vector<std::string>& lines);

} // namespace report
