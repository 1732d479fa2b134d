/*
 * Sets up three kinds of column: one for booleans, one drawn as a progress bar and one drawn as a
 * row of rating glyphs. The constructors fix the default value, the value type and the sort type.
 * After that the column answers questions: which display class shows it and, for the check box and
 * rate kinds, which play class goes with it. Nothing is painted here, so several setters end in
 * Refresh to have the body drawn again.
 */
#include "grid/engine/columns/state_columns.h"

#include "grid/engine/display/state_displays.h"

namespace grid {

TVlCheckBoxColumn::TVlCheckBoxColumn(classlib::TComponent* owner) : TVlCustomColumn(owner) {
    SetDefaultValue({});
    SetColumnType(TColumnType::ctBoolean);
    SetSortType(TSortType::stBoolean);
}

TColumnDisplayClass TVlCheckBoxColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TCheckBoxColumnDisplay>();
}

TColumnPlayClass TVlCheckBoxColumn::GetColumnPlayClass() const {
    return PlayClassOf<TCheckBoxColumnPlay>();
}

TColumnStyle TVlCheckBoxColumn::GetColumnStyle() const {
    return TColumnStyleFlag::csCanEdit | TColumnStyleFlag::csFitToLargest;
}

void TVlCheckBoxColumn::DoChange() {
    if (OnChange)
        OnChange(this);
}

} // namespace grid

namespace grid {

TVlProgressColumn::TVlProgressColumn(classlib::TComponent* owner) : TVlCustomColumn(owner) {
    SetDefaultValue(u"0");
    SetSortType(TSortType::stNumeric);
    SetColumnType(TColumnType::ctFloat);
}

TColumnDisplayClass TVlProgressColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TProgressColumnDisplay>();
}

void TVlProgressColumn::Assign(const TVlCustomColumn& source) {
    TVlCustomColumn::Assign(source);
    // The cast gives null for a column of another kind, and then only the base part has been
    // copied. The fields are written directly, past the setters, so this part asks for no Refresh.
    if (auto* progress = dynamic_cast<const TVlProgressColumn*>(&source)) {
        borderColor_ = progress->borderColor_;
        margin_ = progress->margin_;
        max_ = progress->max_;
        progressColor_ = progress->progressColor_;
        progressStyle_ = progress->progressStyle_;
        textPosition_ = progress->textPosition_;
        showText_ = progress->showText_;
    }
}

} // namespace grid

namespace grid {

TVlRateColumn::TVlRateColumn(classlib::TComponent* owner)
    : TVlCustomColumn(owner), emptyGlyph_(std::make_unique<TBitmap>()),
      glyph_(std::make_unique<TBitmap>()) {
    SetDefaultValue(u"0");
    SetSortType(TSortType::stNumeric);
    SetColumnType(TColumnType::ctInteger);
}

TVlRateColumn::~TVlRateColumn() = default;

void TVlRateColumn::glyphChanged(TBitmap& bitmap) {
    // The transparent colour is read from the bottom-left pixel: for a glyph 16 high that is row
    // 15. An empty bitmap has no such pixel, as its height of 0 would give row -1.
    if (transparent_ && !bitmap.Empty()) {
        bitmap.SetTransparentColor(bitmap.Pixel(0, bitmap.Height() - 1));
        bitmap.SetTransparent(true);
    }
}

void TVlRateColumn::SetEmptyGlyph(const TBitmap& value) {
    emptyGlyph_->Assign(value);
    glyphChanged(*emptyGlyph_);
}

void TVlRateColumn::SetGlyph(const TBitmap& value) {
    glyph_->Assign(value);
    glyphChanged(*glyph_);
}

void TVlRateColumn::SetHideWhenEmpty(bool value) {
    hideWhenEmpty_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlRateColumn::SetMax(int value) {
    // Setting the same maximum again costs no repaint.
    if (max_ == value)
        return;
    max_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlRateColumn::SetTransparent(bool value) {
    transparent_ = value;
    Refresh(TGridArea::gaBody);
}

TColumnDisplayClass TVlRateColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TRateColumnDisplay>();
}

TColumnPlayClass TVlRateColumn::GetColumnPlayClass() const {
    return PlayClassOf<TRateColumnPlay>();
}

TColumnStyle TVlRateColumn::GetColumnStyle() const {
    return TColumnStyleFlag::csFitToLargest;
}

void TVlRateColumn::Assign(const TVlCustomColumn& source) {
    TVlCustomColumn::Assign(source);
    if (auto* rate = dynamic_cast<const TVlRateColumn*>(&source)) {
        // Assign fills the bitmaps this column already owns. The pointers stay apart, so either
        // column may be destroyed first.
        emptyGlyph_->Assign(*rate->emptyGlyph_);
        glyph_->Assign(*rate->glyph_);
        max_ = rate->max_;
        transparent_ = rate->transparent_;
    }
}

} // namespace grid
