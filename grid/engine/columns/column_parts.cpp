/*
 * Keeps a column's header, footer and slide rectangle, and turns writes to them into reports.
 * Setters that skip equal values do so before storing, so repeating a write there costs no
 * repaint. A change then leaves by one of three routes: a direct repaint of the column, the part's
 * OnChange by way of DoChange, or a column-change notice for slide bounds. The glyph joins the
 * second route through its own change event. The Assign methods go through the same setters, so
 * copying a part reports as separate writes do.
 */
#include "grid/engine/columns/column_parts.h"

#include "classlib/format/edit_mask.h"
#include "classlib/format/number_format.h"
#include "grid/engine/columns/column.h"
#include "platform/text_codec.h"

namespace grid {

// ---- TColumnPart --------------------------------------------------------------------------------

TColumnPart::TColumnPart(TVlCustomColumn* column)
    : column_(column), glyph_(std::make_unique<TBitmap>()) {
    // Hooking the bitmap itself also catches edits made through the mutable Glyph() accessor,
    // which bypass SetGlyph.
    glyph_->OnChange = [this] { DoGlyphChanged(); };
}

TColumnPart::~TColumnPart() {
    // Members are destroyed after this body, so the bitmap outlives it; unhooking first keeps a
    // late change event from calling into a part being destroyed.
    glyph_->OnChange = nullptr;
}

void TColumnPart::SetColor(TColor value) {
    if (color_ == value)
        return;
    color_ = value;
    column_->Refresh(TGridArea::gaNone);
}

void TColumnPart::SetCaption(const std::u16string& value) {
    if (caption_ == value)
        return;
    caption_ = value;
    // The new text is already stored here, so a watcher that reads Caption() gets it.
    column_->Notify(TColumnNotifyOperation::cnCaptionChange);
    column_->Refresh(TGridArea::gaNone);
}

void TColumnPart::SetDisplayMode(TDisplayMode value) {
    if (displayMode_ == value)
        return;
    displayMode_ = value;
    DoChange();
}

void TColumnPart::SetGlyph(const TBitmap& value) {
    glyph_->Assign(value);
    DoChange();
}

void TColumnPart::DoGlyphChanged() {
    // Making the glyph transparent changes it again; that change is this one.
    if (glyphChanging_)
        return;
    glyphChanging_ = true;
    // An empty bitmap has no pixel to sample. For a glyph 16 pixels high the sampled row is 15,
    // the bottom one.
    if (!glyph_->Empty())
        glyph_->SetTransparentColor(glyph_->Pixel(0, glyph_->Height() - 1));
    glyph_->SetTransparent(true);
    glyphChanging_ = false;
    // Runs after the flag is cleared, so a listener that alters the glyph again starts a new pass
    // instead of being ignored.
    DoChange();
}

void TColumnPart::Assign(const TColumnPart& source) {
    if (&source == this)
        return;
    SetCaption(source.Caption());
    SetColor(source.Color());
    SetDisplayMode(source.DisplayMode());
    // No DoChange follows, because a new glyph is reported through the hook set in the
    // constructor.
    glyph_->Assign(source.Glyph());
}

void TColumnPart::DoChange() {
    if (OnChange)
        OnChange(this);
}

// ---- TColumnHeader ------------------------------------------------------------------------------

TColumnHeader::TColumnHeader(TVlCustomColumn* column) : TColumnPart(column) {
    // Written to the field directly, since SetColor would ask the column for a repaint during
    // construction.
    color_ = classlib::clBtnFace;
}

void TColumnHeader::SetAlignment(TAlignment value) {
    if (alignment_ == value)
        return;
    alignment_ = value;
    Column()->Refresh(TGridArea::gaHeader);
}

void TColumnHeader::SetHideArrow(bool value) {
    if (hideArrow_ == value)
        return;
    hideArrow_ = value;
    Column()->Refresh(TGridArea::gaHeader);
}

void TColumnHeader::SetMultiLine(bool value) {
    if (multiLine_ == value)
        return;
    multiLine_ = value;
    Column()->Refresh(TGridArea::gaHeader);
}

void TColumnHeader::SetOrientation(THeaderOrientation value) {
    if (orientation_ == value)
        return;
    orientation_ = value;
    Column()->Refresh(TGridArea::gaHeader);
}

void TColumnHeader::Assign(const TColumnPart& source) {
    // The pointer form of the cast gives null for another kind of part, which then shares only the
    // base properties.
    const auto* header = dynamic_cast<const TColumnHeader*>(&source);
    if (!header) {
        TColumnPart::Assign(source);
        return;
    }
    if (header == this)
        return;
    // The base Assign is not called for a header, so a property added there must be added here
    // too.
    SetAlignment(header->Alignment());
    SetCaption(header->Caption());
    SetColor(header->Color());
    SetDisplayMode(header->DisplayMode());
    Glyph().Assign(header->Glyph());
    SetHint(header->Hint());
    SetMultiLine(header->MultiLine());
    SetOrientation(header->Orientation());
}

// ---- TColumnFooter ------------------------------------------------------------------------------

TColumnFooter::TColumnFooter(TVlCustomColumn* column) : TColumnPart(column) {
    color_ = classlib::clWindow;
}

void TColumnFooter::SetAlignment(TAlignment value) {
    if (alignment_ == value)
        return;
    alignment_ = value;
    Column()->Refresh(TGridArea::gaFooter);
}

void TColumnFooter::SetFormulaKind(TFormulaKind value) {
    if (formulaKind_ == value)
        return;
    formulaKind_ = value;
    DoChange();
}

void TColumnFooter::SetFormatMask(const std::string& value) {
    if (formatMask_ == value)
        return;
    formatMask_ = value;
    DoChange();
}

void TColumnFooter::SetFormatMaskKind(TFormatMaskKind value) {
    if (formatMaskKind_ == value)
        return;
    formatMaskKind_ = value;
    DoChange();
}

void TColumnFooter::SetTextAfter(const std::u16string& value) {
    if (textAfter_ == value)
        return;
    textAfter_ = value;
    DoChange();
}

void TColumnFooter::SetTextBefore(const std::u16string& value) {
    if (textBefore_ == value)
        return;
    textBefore_ = value;
    DoChange();
}

void TColumnFooter::SetFormulaValue(double value) {
    // NaN never equals itself, so writing NaN reports a change each time.
    if (formulaValue_ == value)
        return;
    formulaValue_ = value;
    DoChange();
}

std::u16string TColumnFooter::DisplayText() const {
    std::u16string text = Caption();
    if (!formatMask_.empty()) {
        // Only the masked path passes through ANSI; without a mask the caption stays UTF-16.
        // Caption "7" between "Sum: " and " kg" then gives "Sum: 7 kg".
        const std::string caption = platform::wideToAnsi(Caption());
        if (formatMaskKind_ == TFormatMaskKind::mkText) {
            text = platform::ansiToWide(classlib::FormatMaskText(formatMask_, caption));
        } else {
            double number = 0;
            if (!classlib::TryStrToFloat(caption, number))
                number = 0;
            text = platform::ansiToWide(classlib::FormatFloat(formatMask_, number));
        }
    }
    return textBefore_ + text + textAfter_;
}

void TColumnFooter::Assign(const TColumnPart& source) {
    const auto* footer = dynamic_cast<const TColumnFooter*>(&source);
    if (!footer) {
        TColumnPart::Assign(source);
        return;
    }
    if (footer == this)
        return;
    SetAlignment(footer->Alignment());
    // Each differing property reports at once, so a listener can see the new formula kind beside
    // the old mask.
    SetFormulaKind(footer->FormulaKind());
    SetFormatMask(footer->FormatMask());
    SetTextAfter(footer->TextAfter());
    SetTextBefore(footer->TextBefore());
}

// ---- TVlSlideBounds -----------------------------------------------------------------------------

void TVlSlideBounds::changed() {
    // All four measures send the same kind and parameter, so a receiver must read the bounds to
    // learn what moved.
    owner_->NotifyColumnChange(TColumnChangeKind::ccSlideChanged, -1);
}

void TVlSlideBounds::SetHeight(int value) {
    // Bounding comes before the comparison, so an argument that bounds to the stored height counts
    // as no change.
    value = BoundMeasure(value);
    if (height_ == value)
        return;
    height_ = value;
    changed();
}

void TVlSlideBounds::SetLeft(int value) {
    left_ = BoundMeasure(value);
    changed();
}

void TVlSlideBounds::SetTop(int value) {
    top_ = BoundMeasure(value);
    changed();
}

void TVlSlideBounds::SetWidth(int value) {
    value = BoundMeasure(value);
    if (width_ == value)
        return;
    width_ = value;
    changed();
}

void TVlSlideBounds::Assign(const TVlSlideBounds& source) {
    if (&source == this)
        return;
    // Copying equal bounds still reports twice, for Left and Top; four differing measures report
    // four times, the earlier ones with the rectangle half copied.
    SetHeight(source.Height());
    SetLeft(source.Left());
    SetTop(source.Top());
    SetWidth(source.Width());
}

} // namespace grid
