#pragma once
// The parts a column owns besides its cells: the header and the footer (caption, colour, glyph,
// alignment; the footer's formula and format), and the column's rectangle inside a slide of the
// slides style. Each reports its changes to its column.
#include "classlib/component/component.h"
#include "classlib/controls/alignment.h"
#include "classlib/controls/control_types.h"
#include "classlib/graphics/bitmap.h"
#include "grid/engine/columns/column_types.h"

#include <memory>
#include <string>

namespace grid {

using classlib::TAlignment;
using classlib::TBitmap;
using classlib::TColor;

// The common base of header and footer. Writing Caption repaints the column and tells its
// watchers; DisplayMode and Glyph raise OnChange, which the column turns into a change of
// itself; Hint is only stored.
class TColumnPart : public classlib::PersistentObject {
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(std::u16string Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(grid::TColumnEnums::TDisplayMode DisplayMode READ DisplayMode WRITE SetDisplayMode)
    Q_PROPERTY(std::u16string Hint READ Hint WRITE SetHint)
    Q_CLASSINFO("idents:Color", "TColor")
    Q_CLASSINFO("default:DisplayMode", "dmTextOnly")
public:
    explicit TColumnPart(TVlCustomColumn* column);
    ~TColumnPart() override;

    TVlCustomColumn* Column() const { return column_; }

    TColor Color() const { return color_; }
    void SetColor(TColor value);
    const std::u16string& Caption() const { return caption_; }
    void SetCaption(const std::u16string& value);
    TDisplayMode DisplayMode() const { return displayMode_; }
    void SetDisplayMode(TDisplayMode value);
    // The glyph takes its bottom-left pixel's colour as transparent whenever it changes.
    TBitmap& Glyph() { return *glyph_; }
    const TBitmap& Glyph() const { return *glyph_; }
    void SetGlyph(const TBitmap& value);
    const std::u16string& Hint() const { return hint_; }
    void SetHint(const std::u16string& value) { hint_ = value; }

    // Copies Caption, Color, DisplayMode and the glyph (not Hint).
    virtual void Assign(const TColumnPart& source);
    void DoChange();

    classlib::TNotifyEvent OnChange;

protected:
    void DoGlyphChanged();

    TColor color_ = classlib::clWindow;

private:
    TVlCustomColumn* column_;
    std::u16string caption_;
    TDisplayMode displayMode_ = TDisplayMode::dmTextOnly;
    std::unique_ptr<TBitmap> glyph_;
    std::u16string hint_;
    bool glyphChanging_ = false;
};

// A column's header: caption, glyph, alignment, sort arrow, orientation and lines. Writing any
// of its own four properties repaints the column's header.
class TColumnHeader : public TColumnPart {
    Q_OBJECT
    Q_PROPERTY(classlib::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool HideArrow READ HideArrow WRITE SetHideArrow)
    Q_PROPERTY(bool MultiLine READ MultiLine WRITE SetMultiLine)
    Q_PROPERTY(
        grid::TColumnEnums::THeaderOrientation Orientation READ Orientation WRITE SetOrientation)
    Q_CLASSINFO("idents:Alignment", "TAlignment")
    Q_CLASSINFO("default:Alignment", "0")
    Q_CLASSINFO("default:Color", "-16777201") // clBtnFace
    Q_CLASSINFO("default:HideArrow", "true")
    Q_CLASSINFO("default:MultiLine", "false")
    Q_CLASSINFO("default:Orientation", "hoHorizontal")
public:
    explicit TColumnHeader(TVlCustomColumn* column);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    // A sorted column whose caption leaves no room draws no arrow while this is set.
    bool HideArrow() const { return hideArrow_; }
    void SetHideArrow(bool value);
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool value);
    THeaderOrientation Orientation() const { return orientation_; }
    void SetOrientation(THeaderOrientation value);

    // From another header: Alignment, Caption, Color, DisplayMode, the glyph, Hint, MultiLine
    // and Orientation (not HideArrow); from another part as the base does.
    void Assign(const TColumnPart& source) override;

private:
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool hideArrow_ = true;
    bool multiLine_ = false;
    THeaderOrientation orientation_ = THeaderOrientation::hoHorizontal;
};

// A column's footer. Its Caption carries the text it shows (the grid writes a formula's result
// there); the text is formatted by FormatMask and framed by TextBefore and TextAfter.
class TColumnFooter : public TColumnPart {
    Q_OBJECT
    Q_PROPERTY(classlib::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(grid::TColumnEnums::TFormulaKind FormulaKind READ FormulaKind WRITE SetFormulaKind)
    Q_PROPERTY(std::string FormatMask READ FormatMask WRITE SetFormatMask)
    Q_PROPERTY(grid::TColumnEnums::TFormatMaskKind FormatMaskKind READ FormatMaskKind WRITE
                   SetFormatMaskKind)
    Q_PROPERTY(std::u16string TextAfter READ TextAfter WRITE SetTextAfter)
    Q_PROPERTY(std::u16string TextBefore READ TextBefore WRITE SetTextBefore)
    Q_CLASSINFO("idents:Alignment", "TAlignment")
    Q_CLASSINFO("default:Alignment", "0")
    Q_CLASSINFO("default:Color", "-16777211") // clWindow
    Q_CLASSINFO("default:FormulaKind", "fkNone")
    Q_CLASSINFO("default:FormatMaskKind", "mkText")
public:
    explicit TColumnFooter(TVlCustomColumn* column);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TFormulaKind FormulaKind() const { return formulaKind_; }
    void SetFormulaKind(TFormulaKind value);
    // ANSI, as the mask formatters take it.
    const std::string& FormatMask() const { return formatMask_; }
    void SetFormatMask(const std::string& value);
    TFormatMaskKind FormatMaskKind() const { return formatMaskKind_; }
    void SetFormatMaskKind(TFormatMaskKind value);
    const std::u16string& TextAfter() const { return textAfter_; }
    void SetTextAfter(const std::u16string& value);
    const std::u16string& TextBefore() const { return textBefore_; }
    void SetTextBefore(const std::u16string& value);
    double FormulaValue() const { return formulaValue_; }
    void SetFormulaValue(double value);

    // The text the footer shows: the caption through the edit mask (mkText) or read as a number,
    // 0 when it is none, through the float format (mkFloat) when FormatMask is set; then framed
    // as TextBefore + text + TextAfter.
    std::u16string DisplayText() const;

    // From another footer: Alignment, FormulaKind, FormatMask, TextAfter and TextBefore (not
    // the part's own properties, FormatMaskKind or FormulaValue); from another part as the base.
    void Assign(const TColumnPart& source) override;

private:
    TAlignment alignment_ = TAlignment::taLeftJustify;
    TFormulaKind formulaKind_ = TFormulaKind::fkNone;
    std::string formatMask_;
    TFormatMaskKind formatMaskKind_ = TFormatMaskKind::mkText;
    std::u16string textAfter_;
    std::u16string textBefore_;
    double formulaValue_ = 0;
};

// The column's cell inside one slide of the slides style, relative to the slide. Writing Left
// or Top always reports a change; Width and Height only when they differ.
class TVlSlideBounds : public classlib::PersistentObject {
    Q_OBJECT
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_CLASSINFO("default:Height", "16")
    Q_CLASSINFO("default:Left", "8")
    Q_CLASSINFO("default:Top", "8")
    Q_CLASSINFO("default:Width", "80")
public:
    explicit TVlSlideBounds(TVlCustomColumn* owner) : owner_(owner) {}

    TVlCustomColumn* Owner() const { return owner_; }
    int Height() const { return height_; }
    void SetHeight(int value);
    int Left() const { return left_; }
    void SetLeft(int value);
    int Top() const { return top_; }
    void SetTop(int value);
    int Width() const { return width_; }
    void SetWidth(int value);
    int GetRight() const { return left_ + width_; }
    int GetBottom() const { return top_ + height_; }
    int Right() const { return GetRight(); }
    int Bottom() const { return GetBottom(); }

    void Assign(const TVlSlideBounds& source);

private:
    void changed();

    TVlCustomColumn* owner_;
    int height_ = 16;
    int left_ = 8;
    int top_ = 8;
    int width_ = 80;
};

} // namespace grid
