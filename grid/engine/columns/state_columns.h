/*
 * Declares columns that show a cell's value as a picture instead of plain text. The fields are
 * settings for the whole column and no cell value is kept in them. Through the virtual Get
 * functions a column names the classes that display it, and DoChange carries a toggle of the check
 * box on to the program. The progress and rate kinds also override Assign, which copies settings
 * from another column of the same kind.
 */
#pragma once
// The kinds whose value the user changes without an editor: the check box column.
#include "grid/engine/columns/column.h"

namespace grid {

class TVlCheckBoxColumn : public TVlCustomColumn {
    Q_OBJECT
public:
    explicit TVlCheckBoxColumn(classlib::TComponent* owner = nullptr);

    // Raised with the column as sender once the grid has stored a toggle.
    classlib::TNotifyEvent OnChange;

    TColumnDisplayClass GetColumnDisplayClass() const override;
    TColumnPlayClass GetColumnPlayClass() const override;
    TColumnStyle GetColumnStyle() const override;
    // Raises OnChange when a handler is assigned. An override that does not call this version
    // keeps the event from being raised.
    virtual void DoChange();
};

} // namespace grid

namespace grid {

enum class TProgressStyle { psSolid, psBoxes, psGradient, psCylinder };
enum class TProgressTextPosition { tpInside, tpBeside };

// A progress bar of the cell's value against Max, coloured by the value's bounds.
class TVlProgressColumn : public TVlCustomColumn {
    Q_OBJECT
public:
    explicit TVlProgressColumn(classlib::TComponent* owner = nullptr);

    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor value) { borderColor_ = value; }
    bool HideWhenEmpty() const { return hideWhenEmpty_; }
    void SetHideWhenEmpty(bool value) { set(hideWhenEmpty_, value, TGridArea::gaBody); }
    int HighValueBound() const { return highValueBound_; }
    void SetHighValueBound(int value) { set(highValueBound_, value, TGridArea::gaNone); }
    TColor HighValueColor() const { return highValueColor_; }
    void SetHighValueColor(TColor value) { set(highValueColor_, value, TGridArea::gaNone); }
    int LowValueBound() const { return lowValueBound_; }
    void SetLowValueBound(int value) { set(lowValueBound_, value, TGridArea::gaNone); }
    TColor LowValueColor() const { return lowValueColor_; }
    void SetLowValueColor(TColor value) { set(lowValueColor_, value, TGridArea::gaNone); }
    int Margin() const { return margin_; }
    void SetMargin(int value) { set(margin_, value, TGridArea::gaNone); }
    // 0 paints the frame only (no ratio can be had).
    int Max() const { return max_; }
    void SetMax(int value) { set(max_, value, TGridArea::gaNone); }
    int Precision() const { return precision_; }
    void SetPrecision(int value) { set(precision_, value, TGridArea::gaNone); }
    TColor ProgressColor() const { return progressColor_; }
    void SetProgressColor(TColor value) { set(progressColor_, value, TGridArea::gaBody); }
    int ProgressHeight() const { return progressHeight_; }
    void SetProgressHeight(int value) { set(progressHeight_, value, TGridArea::gaBody); }
    TProgressStyle ProgressStyle() const { return progressStyle_; }
    void SetProgressStyle(TProgressStyle value) { set(progressStyle_, value, TGridArea::gaBody); }
    bool RoundCorners() const { return roundCorners_; }
    void SetRoundCorners(bool value) { set(roundCorners_, value, TGridArea::gaNone); }
    bool ShowText() const { return showText_; }
    void SetShowText(bool value) { set(showText_, value, TGridArea::gaNone); }
    TProgressTextPosition TextPosition() const { return textPosition_; }
    void SetTextPosition(TProgressTextPosition value) {
        set(textPosition_, value, TGridArea::gaNone);
    }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value) { set(transparent_, value, TGridArea::gaNone); }

    TColumnDisplayClass GetColumnDisplayClass() const override;
    void Assign(const TVlCustomColumn& source) override;

private:
    // Stores the value and passes the area on to Refresh, with no test for an unchanged value. The
    // setters for the hiding of empty cells, the bar's colour, its height and its style give
    // gaBody; the others that come through here give gaNone. T is deduced from both the field and
    // the value, so the two must have the very same type or the call does not compile.
    template <class T> void set(T& field, T value, TGridArea area) {
        field = value;
        Refresh(area);
    }

    TColor borderColor_ = classlib::clGray;
    bool hideWhenEmpty_ = false;
    // Starts at 0 like the low bound, and both bound colours start equal to progressColor_.
    int highValueBound_ = 0;
    TColor highValueColor_ = classlib::clHighlight;
    int lowValueBound_ = 0;
    TColor lowValueColor_ = classlib::clHighlight;
    int margin_ = 2;
    // With 100 a cell value reads as a percentage: 25 stands for a quarter of the bar.
    int max_ = 100;
    int precision_ = 0;
    TColor progressColor_ = classlib::clHighlight;
    int progressHeight_ = 0;
    TProgressStyle progressStyle_ = TProgressStyle::psSolid;
    bool roundCorners_ = false;
    bool showText_ = false;
    TProgressTextPosition textPosition_ = TProgressTextPosition::tpBeside;
    bool transparent_ = false;
};

} // namespace grid

namespace grid {

// A row of Max glyphs, Glyph up to the cell's rating and EmptyGlyph after it.
class TVlRateColumn : public TVlCustomColumn {
    Q_OBJECT
public:
    explicit TVlRateColumn(classlib::TComponent* owner = nullptr);
    // Defined in the .cpp, so the code that deletes the two bitmaps is compiled there and not in
    // every file that includes this header.
    ~TVlRateColumn() override;

    // Gives the bitmap itself, not a copy. Changes made through the reference do not pass through
    // glyphChanged, so no transparent colour is picked for them. The same holds for Glyph.
    TBitmap& EmptyGlyph() { return *emptyGlyph_; }
    void SetEmptyGlyph(const TBitmap& value);
    TBitmap& Glyph() { return *glyph_; }
    void SetGlyph(const TBitmap& value);
    bool HideWhenEmpty() const { return hideWhenEmpty_; }
    void SetHideWhenEmpty(bool value);
    int Max() const { return max_; }
    void SetMax(int value);
    // Applies to glyphs given after it is set: they turn transparent in the colour of their
    // bottom-left pixel.
    bool Transparent() const { return transparent_; }
    // Glyphs already held are left as they are, so the order to follow is SetTransparent(true)
    // first, then SetGlyph and SetEmptyGlyph.
    void SetTransparent(bool value);

    TColumnDisplayClass GetColumnDisplayClass() const override;
    TColumnPlayClass GetColumnPlayClass() const override;
    TColumnStyle GetColumnStyle() const override;
    void Assign(const TVlCustomColumn& source) override;

private:
    // Both glyph setters call this after the new picture is in place, since the colour is taken
    // from the new pixels.
    void glyphChanged(TBitmap& bitmap);

    // Both bitmaps are made in the constructor and kept for the column's whole life, which is why
    // the accessors dereference them without a check.
    std::unique_ptr<TBitmap> emptyGlyph_;
    std::unique_ptr<TBitmap> glyph_;
    bool hideWhenEmpty_ = false;
    // With 5 and a rating of 3 the row is three times Glyph, then twice EmptyGlyph.
    int max_ = 5;
    bool transparent_ = false;
};

} // namespace grid
