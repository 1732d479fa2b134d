/*
 * Turns cell values into the text to draw and prepares the editor when editing begins. The
 * settings live in the column: GetDrawText applies them to a cell, and BeginEditing copies them to
 * the editor at the start of an edit. Each BeginEditing calls its base first and then goes on only
 * if Editor() gives an editor of the type it needs. What the button and popup editors report is
 * passed on with the column as sender, so a program's handler deals with the column and not with
 * the inner control.
 */
#include "grid/engine/columns/text_columns.h"

#include "classlib/format/date_time.h"
#include "grid/controls/edit/button_edit.h"
#include "grid/controls/edit/color_picker.h"
#include "grid/controls/edit/time_edit.h"
#include "grid/controls/edit/vl_edit.h"
#include "grid/engine/display/text_displays.h"
#include "platform/text_codec.h"

namespace grid {

// ---- TVlTextColumn
// --------------------------------------------------------------------------------

TVlTextColumn::TVlTextColumn(classlib::TComponent* owner) : TVlCustomColumn(owner) {
    SetDefaultValue({});
    // Replaces the whole set and does not add to what the base has chosen, so an option missing
    // from this list is off. The same list stands in the default:Options class info in the header,
    // and the two have to be changed together.
    SetOptions(TColumnOption::coCanClick | TColumnOption::coCanInput | TColumnOption::coCanSort |
               TColumnOption::coPublicUsing | TColumnOption::coShowTextFitHint);
}

void TVlTextColumn::SetMaxLength(int value) {
    maxLength_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlTextColumn::SetMultiLine(bool value) {
    multiLine_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlTextColumn::SetPasswordChar(char16_t value) {
    passwordChar_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlTextColumn::SetTextAfter(const std::u16string& value) {
    textAfter_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlTextColumn::SetTextBefore(const std::u16string& value) {
    textBefore_ = value;
    Refresh(TGridArea::gaBody);
}

TCellEditorClass TVlTextColumn::GetCellEditorClass() const {
    return EditorClassOf<TVlEdit>();
}

TColumnDisplayClass TVlTextColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TTextColumnDisplay>();
}

TColumnStyle TVlTextColumn::GetColumnStyle() const {
    return TColumnStyleFlag::csCanEdit | TColumnStyleFlag::csFitToLargest |
           TColumnStyleFlag::csTextFitHint;
}

int TVlTextColumn::GetCellBestFit(const std::u16string& text) {
    // With a canvas the narrow form of the text is measured and 5 is added, so a width of 40 gives
    // 45. Without one the base's figure less 1 is used. Display() has to exist by now, as its
    // result is used without a check.
    if (TCanvas* canvas = Display()->Canvas)
        return canvas->TextWidth(platform::wideToAnsi(text)) + 5;
    return TVlCustomColumn::GetCellBestFit(text) - 1;
}

TDisplayOptions TVlTextColumn::GetDisplayOptions() const {
    return multiLine_ ? TDisplayOptions(TDisplayOption::doMultiLine) : TDisplayOptions();
}

// The cell info comes by value, so its text belongs to this call and can be moved out. A plain
// return of the member would copy it.
std::u16string TVlTextColumn::GetDrawText(TCellInfo cellInfo) {
    // The mask covers the added texts as well: with 1, 4 and 2 characters in TextBefore, the cell
    // and TextAfter, the result is 7 mask characters. Sizes count UTF-16 units, so a character
    // stored as a surrogate pair gives two.
    if (passwordChar_ != 0)
        return std::u16string(textBefore_.size() + cellInfo.AsString.size() + textAfter_.size(),
                              passwordChar_);
    // Passed on, or made in one piece: a cell may hold a megabyte.
    if (textBefore_.empty() && textAfter_.empty())
        return std::move(cellInfo.AsString);
    std::u16string text;
    text.reserve(textBefore_.size() + cellInfo.AsString.size() + textAfter_.size());
    text += textBefore_;
    text += cellInfo.AsString;
    text += textAfter_;
    return text;
}

bool TVlTextColumn::IsKeyValid(char16_t key) {
    // 33 is the lowest key let through; 32 is the space.
    return key > 32;
}

void TVlTextColumn::BeginEditing() {
    TVlCustomColumn::BeginEditing();
    // The values are handed over at every start, as they may have changed since the last edit.
    // Without an editor there is nothing to prepare.
    if (TVlCustomEdit* editor = Editor()) {
        editor->SetInplaceEditor(true);
        editor->SetMaxLength(maxLength_);
        editor->SetPasswordChar(passwordChar_);
    }
}

void TVlTextColumn::Assign(const TVlCustomColumn& source) {
    TVlCustomColumn::Assign(source);
    // Descendants of the text column pass this cast too, so a button or time column can be the
    // source for these five fields. They are set directly, without the Refresh calls their setters
    // would make.
    if (auto* text = dynamic_cast<const TVlTextColumn*>(&source)) {
        maxLength_ = text->maxLength_;
        multiLine_ = text->multiLine_;
        passwordChar_ = text->passwordChar_;
        textAfter_ = text->textAfter_;
        textBefore_ = text->textBefore_;
    }
}

// ---- TVlButtonColumn
// ------------------------------------------------------------------------------

TVlButtonColumn::TVlButtonColumn(classlib::TComponent* owner)
    : TVlTextColumn(owner), glyph_(std::make_unique<TBitmap>()) {
    SetColumnType(TColumnType::ctString);
    SetSortType(TSortType::stAlphabetic);
}

TVlButtonColumn::~TVlButtonColumn() = default;

void TVlButtonColumn::SetGlyph(const TBitmap& value) {
    glyph_->Assign(value);
    // An empty glyph has no bottom row: its height of 0 would ask for row -1.
    if (!glyph_->Empty())
        glyph_->SetTransparentColor(glyph_->Pixel(0, glyph_->Height() - 1));
}

TCellEditorClass TVlButtonColumn::GetCellEditorClass() const {
    return EditorClassOf<TVlButtonEdit>();
}

TColumnDisplayClass TVlButtonColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TTextColumnDisplay>();
}

// The click handler holds a plain pointer to this column, so the column must outlive any click the
// editor can still report.
void TVlButtonColumn::BeginEditing() {
    TVlTextColumn::BeginEditing();
    // A descendant may name an editor that is no button edit. The cast then gives null, and only
    // what the text column has set applies.
    auto* editor = dynamic_cast<TVlButtonEdit*>(Editor());
    if (!editor)
        return;
    // Hooked here, as the editor is made when first needed.
    editor->OnButtonClick = [this](QObject*) { DoButtonClick(); };
    // The setters of the caption, options and button visibility only store, so this is where a
    // changed value reaches the editor.
    editor->SetButtonCaption(buttonCaption_);
    editor->SetButtonGlyph(*glyph_);
    editor->SetOptions(editOptions_);
    editor->SetShowButton(showButton_);
    // SetGlyph picks no colour for an empty glyph, so clNone is given in its place.
    editor->SetTransparentColor(glyph_->Empty() ? classlib::clNone : glyph_->TransparentColor());
}

void TVlButtonColumn::DoButtonClick() {
    if (OnButtonClick)
        OnButtonClick(this);
}

// ---- TVlMemoColumn
// --------------------------------------------------------------------------------

TCellEditorClass TVlMemoColumn::GetCellEditorClass() const {
    return EditorClassOf<TVlMemoInplaceEdit>();
}

TColumnDisplayClass TVlMemoColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TMemoColumnDisplay>();
}

// Adds csRedrawInplaceEdit and csWantReturns to the flags of the text column. The list is written
// out and the base is not called, so a flag added there has to be added here too.
TColumnStyle TVlMemoColumn::GetColumnStyle() const {
    return TColumnStyleFlag::csCanEdit | TColumnStyleFlag::csFitToLargest |
           TColumnStyleFlag::csRedrawInplaceEdit | TColumnStyleFlag::csTextFitHint |
           TColumnStyleFlag::csWantReturns;
}

// MultiLine is not looked at: a memo is multi-line even while that setting is false.
TDisplayOptions TVlMemoColumn::GetDisplayOptions() const {
    return TDisplayOption::doMultiLine;
}

void TVlMemoColumn::BeginEditing() {
    TVlButtonColumn::BeginEditing();
    if (auto* editor = dynamic_cast<TVlMemoInplaceEdit*>(Editor()))
        editor->SetScrollBars(scrollBars_);
}

// ---- TVlPopupColumn
// -------------------------------------------------------------------------------

void TVlPopupColumn::BeginEditing() {
    TVlTextColumn::BeginEditing();
    if (auto* editor = dynamic_cast<TVlPopupEdit*>(Editor())) {
        // Set anew at each start of an edit, in place of any handler the editor had. Both go
        // through the virtual functions, so a descendant can step in before the column's own event
        // is raised.
        editor->OnCloseUp = [this](QObject* sender) { DoCloseUp(sender); };
        editor->OnSelect = [this](QObject* sender) { DoSelect(sender); };
    }
}

void TVlPopupColumn::DoCloseUp(QObject*) {
    if (OnCloseUp)
        OnCloseUp(this);
}

void TVlPopupColumn::DoSelect(QObject*) {
    if (OnSelect)
        OnSelect(this);
}

// ---- TVlTimeColumn
// --------------------------------------------------------------------------------

TVlTimeColumn::TVlTimeColumn(classlib::TComponent* owner) : TVlTextColumn(owner) {
    SetColumnType(TColumnType::ctDate);
    SetSortType(TSortType::stDate);
}

void TVlTimeColumn::SetEmptyCaption(const std::u16string& value) {
    emptyCaption_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlTimeColumn::SetFormatMask(const std::string& value) {
    formatMask_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlTimeColumn::SetHideWhenEmpty(bool value) {
    hideWhenEmpty_ = value;
    Refresh(TGridArea::gaBody);
}

TCellEditorClass TVlTimeColumn::GetCellEditorClass() const {
    return EditorClassOf<TVlTimeEdit>();
}

TColumnDisplayClass TVlTimeColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TTimeColumnDisplay>();
}

// The order of the tests matters. A value of exactly 0 gives the caption if hideWhenEmpty_ is on;
// otherwise 0 is formatted like any other value, by the mask if there is one and by TimeToStr if
// not. TextBefore and TextAfter are not added, as the base version is not called.
std::u16string TVlTimeColumn::GetDrawText(TCellInfo cellInfo) {
    if (cellInfo.AsDateTime == 0 && hideWhenEmpty_)
        return emptyCaption_;
    if (!formatMask_.empty())
        return platform::ansiToWide(classlib::FormatDateTime(formatMask_, cellInfo.AsDateTime));
    return platform::ansiToWide(classlib::TimeToStr(cellInfo.AsDateTime));
}

void TVlTimeColumn::UpdateEdit() {
    // The in-place editor comes first, and Editor() is asked only when there is none. The editor's
    // content is read as a date and time and written back in the format GetDrawText uses, so typed
    // text takes the form the cell will have. The empty caption plays no part here: a value of 0
    // is written out as a time.
    TVlCustomEdit* editor = InplaceEdit() ? InplaceEdit() : Editor();
    if (!editor)
        return;
    const classlib::TDateTime value = editor->AsDateTime();
    const std::string text = formatMask_.empty() ? classlib::TimeToStr(value)
                                                 : classlib::FormatDateTime(formatMask_, value);
    editor->SetTextW(platform::ansiToWide(text));
}

// ---- TVlColorColumn
// -------------------------------------------------------------------------------

TCellEditorClass TVlColorColumn::GetCellEditorClass() const {
    return EditorClassOf<TVlColorPicker>();
}

TColumnDisplayClass TVlColorColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TVlColorColumnDisplay>();
}

} // namespace grid
