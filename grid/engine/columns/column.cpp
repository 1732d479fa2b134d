/*
 * Implements a grid column: its settings, the objects that edit and paint its cells, and its place
 * among the grid's other columns. A typical setter leaves early when nothing changes, stores the
 * value and then reports it, through Notify to registered procedures and through
 * NotifyColumnChange or Refresh to the column list. Without a list those reports to it do nothing,
 * so a column can be set up before it joins a grid. Editor, painter and player are made together
 * on first use. When read from a form, a column joins its list in SetParentComponent, is placed
 * after its properties are read, and may delete itself in Loaded.
 */
#include "grid/engine/columns/column.h"

#include "classlib/component/filer.h"
#include "classlib/format/number_reading.h"
#include "grid/controls/edit/vl_edit.h"
#include "grid/engine/columns/columns.h"
#include "grid/engine/display/column_display.h"
#include "platform/text_codec.h"

#include <QImage>
#include <algorithm>

namespace grid {

namespace {

// Streams write the enumerations of the lower libraries by name.
const bool columnIdentsRegistered = [] {
    // The numbers written here have to match the values of the enumerators, since the streams
    // translate between name and number through these tables alone.
    classlib::RegisterIntegerConsts("TAlignment",
                                    {{"taLeftJustify", 0}, {"taRightJustify", 1}, {"taCenter", 2}});
    classlib::RegisterIntegerConsts("TBiDiMode", {{"bdLeftToRight", 0},
                                                  {"bdRightToLeft", 1},
                                                  {"bdRightToLeftNoAlign", 2},
                                                  {"bdRightToLeftReadingOnly", 3}});
    classlib::RegisterIntegerConsts(
        "TDrawingOptions",
        {{"doNormal", 0}, {"doBackgroundOnly", 1}, {"doCustom", 2}, {"doCustomOnly", 3}});
    classlib::RegisterIntegerConsts(
        "TVerticalAlignment", {{"taAlignTop", 0}, {"taAlignBottom", 1}, {"taVerticalCenter", 2}});
    classlib::RegisterIntegerConsts(
        "TWrapKind", {{"wkNone", 0}, {"wkEllipsis", 1}, {"wkPathEllipsis", 2}, {"wkWordWrap", 3}});
    return true;
}();

// coEditing is not among the defaults, so GetColumnState reports a new column as not editable
// until SetEditing or SetOptions turns it on.
constexpr TColumnOptions defaultColumnOptions =
    TColumnOptions(TColumnOption::coCanClick) | TColumnOption::coCanInput |
    TColumnOption::coCanSort | TColumnOption::coPublicUsing;

} // namespace

TVlCustomColumn::TVlCustomColumn(classlib::TComponent* owner)
    : classlib::ComponentObject(owner), font_(std::make_unique<TFont>()),
      footer_(std::make_unique<TColumnFooter>(this)),
      header_(std::make_unique<TColumnHeader>(this)), options_(defaultColumnOptions),
      slideBounds_(std::make_unique<TVlSlideBounds>(this)) {
    (void)columnIdentsRegistered;
    // The parts report to the column from here on. The handlers capture this, which is why the
    // destructor has to cut them.
    font_->OnChange = [this] { DoFontChange(); };
    footer_->OnChange = [this](QObject* sender) { DoColumnPartChange(sender); };
    header_->OnChange = [this](QObject* sender) { DoColumnPartChange(sender); };
}

// Leaves the list first, while the column is still whole, and then clears columns_ so that later
// reports go nowhere. The editor is a raw pointer owned here and deleted by hand; the in-place
// editor set from outside is not. The handlers are cut last, before the parts are destroyed.
TVlCustomColumn::~TVlCustomColumn() {
    if (columns_)
        columns_->Remove(this);
    columns_ = nullptr;
    delete editor_;
    editor_ = nullptr;
    font_->OnChange = nullptr;
    footer_->OnChange = nullptr;
    header_->OnChange = nullptr;
}

// ---- companions ---------------------------------------------------------------------------------

void TVlCustomColumn::makeCompanions() {
    if (companionsMade_)
        return;
    // Set before the factories run: a companion that asks for Editor or Display while it is being
    // built gets what exists so far instead of starting the creation again. A class that is null
    // leaves its companion null for good.
    companionsMade_ = true;
    if (TCellEditorClass editorClass = GetCellEditorClass()) {
        editor_ = editorClass(this);
        editor_->setVisible(false);
    }
    if (TColumnDisplayClass displayClass = GetColumnDisplayClass())
        display_.reset(displayClass(this));
    if (TColumnPlayClass playClass = GetColumnPlayClass())
        play_.reset(playClass(this));
}

// Throws when the column has no painter class, so callers need no null check, unlike with Play and
// Editor, which can both return null.
TColumnDisplay* TVlCustomColumn::Display() {
    makeCompanions();
    if (!display_)
        throw classlib::EComponentError(ClassName() + " has no cell painter");
    return display_.get();
}

TColumnPlay* TVlCustomColumn::Play() {
    makeCompanions();
    return play_.get();
}

TVlCustomEdit* TVlCustomColumn::Editor() {
    makeCompanions();
    return editor_;
}

TVlColumnHost* TVlCustomColumn::Host() const {
    return columns_ ? &columns_->Host() : nullptr;
}

// ---- properties ---------------------------------------------------------------------------------

void TVlCustomColumn::SetAlignment(TAlignment value) {
    if (alignment_ == value)
        return;
    alignment_ = value;
    // Two audiences: Notify reaches procedures registered on this column, the next call reaches
    // the column list.
    Notify(TColumnNotifyOperation::ccAlignChange);
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
}

void TVlCustomColumn::SetBiDiMode(TBiDiMode value) {
    if (biDiMode_ == value)
        return;
    biDiMode_ = value;
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
}

void TVlCustomColumn::SetColor(TColor value) {
    if (color_ == value)
        return;
    color_ = value;
    Notify(TColumnNotifyOperation::cnColorChange);
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
}

void TVlCustomColumn::SetCursor(TCursor value) {
    if (cursor_ == value)
        return;
    cursor_ = value;
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
}

void TVlCustomColumn::SetDrawingOptions(TDrawingOptions value) {
    if (drawingOptions_ == value)
        return;
    drawingOptions_ = value;
    Notify(TColumnNotifyOperation::ccDrawingChange);
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
}

void TVlCustomColumn::SetFont(const TFont& value) {
    // The same object is recognised by address. Any other font is copied into the column's own,
    // whose change handler then ends the use of the grid's font.
    if (&value == font_.get())
        return;
    font_->Assign(value);
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
}

void TVlCustomColumn::SetFontObject(TFont* value) {
    // Null leaves the present font untouched; the other setters that take an object pointer treat
    // it the same way.
    if (value)
        SetFont(*value);
}

void TVlCustomColumn::SetFooter(const TColumnFooter& value) {
    footer_->Assign(value);
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
}

void TVlCustomColumn::SetFooterObject(TColumnFooter* value) {
    if (value)
        SetFooter(*value);
}

void TVlCustomColumn::SetHeader(const TColumnHeader& value) {
    header_->Assign(value);
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
}

void TVlCustomColumn::SetHeaderObject(TColumnHeader* value) {
    if (value)
        SetHeader(*value);
}

void TVlCustomColumn::SetSlideBounds(const TVlSlideBounds& value) {
    slideBounds_->Assign(value);
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
}

void TVlCustomColumn::SetSlideBoundsObject(TVlSlideBounds* value) {
    if (value)
        SetSlideBounds(*value);
}

void TVlCustomColumn::SetInplaceEdit(TVlCustomEdit* value) {
    // The component side is kept as well: a destroyed editor is recognised by it alone.
    SetReference<classlib::TComponent>(inplaceEditComponent_, value);
    // Kept next to the component pointer so the editor can be used without a cast. Both have to be
    // set and cleared together; Notification does the clearing when the editor goes.
    inplaceEdit_ = value;
}

void TVlCustomColumn::SetInputCaption(const std::u16string& value) {
    if (inputCaption_ == value)
        return;
    inputCaption_ = value;
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
}

void TVlCustomColumn::SetInputValue(const std::u16string& value) {
    if (inputValue_ == value)
        return;
    inputValue_ = value;
    NotifyColumnChange(TColumnChangeKind::ccInputChange);
}

void TVlCustomColumn::SetOptions(TColumnOptions value) {
    if (value.testFlag(TColumnOption::coSearchColumn) &&
        !options_.testFlag(TColumnOption::coSearchColumn) && columns_) {
        // At most one column of a grid is the search column.
        for (int i = 0; i < columns_->Count(); ++i) {
            TVlCustomColumn* other = columns_->GetItem(i);
            // Written straight into the other column's options rather than through SetOptions, so
            // the other columns send no reports and are not resized.
            if (other != this)
                other->options_ &= ~TColumnOptions(TColumnOption::coSearchColumn);
        }
    }
    // Worked out before options_ is overwritten, as it needs the old flags. It is true only if
    // coAutoSize was set before and still is; with the flag off on either side the columns are
    // laid out again.
    const bool autoSizeKept =
        options_.testFlag(TColumnOption::coAutoSize) && value.testFlag(TColumnOption::coAutoSize);
    options_ = value;
    // Without a list, or while the grid is being read, the options are stored silently.
    if (!columns_ || columns_->IsReadingState())
        return;
    if (!autoSizeKept)
        columns_->ResizeColumns(this, true);
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
    Notify(TColumnNotifyOperation::cnColorChange);
}

void TVlCustomColumn::SetEditing(bool value) {
    // Goes through SetOptions with a copy of the flags, so that the resizing and the reports
    // happen as for any other option.
    TColumnOptions options = options_;
    options.setFlag(TColumnOption::coEditing, value);
    SetOptions(options);
}

void TVlCustomColumn::SetPadding(int value) {
    // Bounded before the comparison, so a value that is bounded to the present padding counts as
    // no change.
    value = BoundMeasure(value);
    if (padding_ == value)
        return;
    padding_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlCustomColumn::SetParentFont(bool value) {
    // There is no early exit for an equal value: setting true again copies the grid's font afresh.
    // Without a list only the flag is stored.
    parentFont_ = value;
    if (value && columns_) {
        // Assigning the font calls DoFontChange, which would take the copy for a font set by hand
        // and clear parentFont_ again.
        copyingFont_ = true;
        font_->Assign(columns_->Host().GridFont());
        copyingFont_ = false;
    }
}

void TVlCustomColumn::SetParentCellColor(bool value) {
    if (parentCellColor_ == value)
        return;
    parentCellColor_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlCustomColumn::SetPosition(int value) {
    if (columns_ && !IsReading() && !columns_->IsReadingState()) {
        // Needs the old position, so it has to run before position_ is overwritten below.
        columns_->ChangePosition(position_, value);
        NotifyColumnChange(TColumnChangeKind::ccPosition);
    }
    // A streamed column keeps the position written in the form.
    position_ = value;
}

void TVlCustomColumn::SetSlideCaption(const std::string& value) {
    if (slideCaption_ == value)
        return;
    slideCaption_ = value;
    Refresh(TGridArea::gaNone);
}

void TVlCustomColumn::SetSlideCaptionLocation(TSlideCaptionLocation value) {
    if (slideCaptionLocation_ == value)
        return;
    slideCaptionLocation_ = value;
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
}

void TVlCustomColumn::SetSorted(bool value) {
    if (GetColumnStyle().testFlag(TColumnStyleFlag::csDisableSorting))
        return;
    if (value) {
        // At most one column of a grid is sorted: the others are unsorted first.
        if (columns_) {
            for (int i = 0; i < columns_->Count(); ++i) {
                TVlCustomColumn* c = columns_->GetItem(i);
                // The loop does not leave out this column: if it was sorted already, it is first
                // reported as unsorted and then as sorted again.
                if (c->sorted_)
                    c->SetSorted(false);
            }
        } else if (sorted_) {
            SetSorted(false);
        }
        sorted_ = true;
        NotifyColumnChange(TColumnChangeKind::ccSorted);
    } else {
        sorted_ = false;
        NotifyColumnChange(TColumnChangeKind::ccUnsorted);
    }
}

// Sets the sorted flag and the direction together without reporting this column, unlike SetSorted
// and SetSortKind. Other sorted columns are still unsorted through SetSorted, so they do report.
void TVlCustomColumn::SetSortState(TSortKind kind) {
    if (GetColumnStyle().testFlag(TColumnStyleFlag::csDisableSorting))
        return;
    if (columns_) {
        for (int i = 0; i < columns_->Count(); ++i) {
            TVlCustomColumn* c = columns_->GetItem(i);
            if (c != this && c->sorted_)
                c->SetSorted(false);
        }
    }
    sorted_ = true;
    sortKind_ = kind;
}

void TVlCustomColumn::SetSortKind(TSortKind value) {
    if (sortKind_ == value)
        return;
    sortKind_ = value;
    NotifyColumnChange(TColumnChangeKind::ccSortTypeChange);
}

void TVlCustomColumn::SetSortType(TSortType value) {
    if (sortType_ == value)
        return;
    sortType_ = value;
    NotifyColumnChange(TColumnChangeKind::ccSortTypeChange);
}

void TVlCustomColumn::SetVerticalAlignment(TVerticalAlignment value) {
    if (verticalAlignment_ == value)
        return;
    verticalAlignment_ = value;
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
}

void TVlCustomColumn::SetVisible(bool value) {
    if (visible_ == value)
        return;
    visible_ = value;
    Notify(TColumnNotifyOperation::ccVisibleChange);
    NotifyColumnChange(TColumnChangeKind::ccVisible);
    // While the column is being read this is skipped, since ReadState updates the list once all
    // properties are in.
    if (columns_ && !IsReading()) {
        columns_->UpdateColumns(false);
        columns_->ResizeColumns(nullptr, false);
    }
}

void TVlCustomColumn::SetSilentWidth(int value) {
    const int old = width_;
    // The column's minimum is applied first, then the general bounds. The report carries the
    // difference: going from 100 to 80 sends -20, and an unchanged width sends 0.
    width_ = BoundMeasure(std::max(value, minWidth_));
    if (columns_ && !IsReading())
        columns_->UpdateColumns(false);
    NotifyColumnChange(TColumnChangeKind::ccWidth, width_ - old);
}

void TVlCustomColumn::SetWidth(int value) {
    // Stores and reports the width but does not lay out the other columns; that is what the call
    // to ResizeColumns adds.
    SetSilentWidth(value);
    if (columns_)
        columns_->ResizeColumns(this, false);
    // Only in the designer does the width become the default. It is read back from width_, so it
    // includes the bounds and any adjustment made by the resizing.
    if (classlib::TComponent* grid = GetGridComponent(); grid && grid->IsDesigning())
        defaultWidth_ = width_;
}

void TVlCustomColumn::SetWrapKind(TWrapKind value) {
    if (wrapKind_ == value)
        return;
    wrapKind_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlCustomColumn::DoFontChange() {
    // A copy of the grid's font keeps parentFont_ set; any other change makes the font the
    // column's own.
    if (copyingFont_)
        return;
    parentFont_ = false;
    NotifyColumnChange(TColumnChangeKind::ccUndefined);
}

void TVlCustomColumn::DoColumnPartChange(QObject*) {
    if (columns_)
        columns_->DoColumnChange(this, TColumnChangeKind::ccUndefined, -1);
}

// ---- virtual operations -------------------------------------------------------------------------

TColumnState TVlCustomColumn::GetColumnState() const {
    // A disabled column has no state at all. Otherwise the column's style has to allow editing,
    // unless an in-place editor was supplied, which is enough by itself.
    if (!enabled_ || (!GetColumnStyle().testFlag(TColumnStyleFlag::csCanEdit) && !inplaceEdit_))
        return {};
    TColumnState state;
    if (options_.testFlag(TColumnOption::coEditing))
        state |= TColumnStateFlag::ceEditable;
    if (options_.testFlag(TColumnOption::coCanInput))
        state |= TColumnStateFlag::ceCanInput;
    return state;
}

int TVlCustomColumn::GetCellBestFit(const std::u16string& text) {
    const std::string ansi = platform::wideToAnsi(text);
    TCanvas* canvas = Display()->Canvas;
    int width = 0;
    if (canvas) {
        width = canvas->TextWidth(ansi);
    } else {
        // Not painted yet: measured in the column's font.
        QImage scratch(1, 1, QImage::Format_RGB32);
        classlib::TPainterCanvas measure(&scratch, classlib::TPainterCanvas::imageCaps(scratch));
        measure.SetFont(*font_);
        width = measure.TextWidth(ansi);
    }
    // Six pixels are added around the text and the result is at least 8: a text 40 wide gives 46,
    // an empty one gives 8 rather than 6.
    return std::max(width + 6, 8);
}

std::u16string TVlCustomColumn::GetDrawText(TCellInfo cellInfo) {
    // The cell was passed by value, so its text can be moved out without touching the caller's
    // copy.
    return std::move(cellInfo.AsString);
}

std::u16string TVlCustomColumn::GetHintText(TCellInfo cellInfo) {
    // Goes through GetDrawText, so a column that changes how its cells are drawn gets matching
    // hints without further work.
    return GetDrawText(std::move(cellInfo));
}

std::u16string TVlCustomColumn::GetInputDrawText() {
    return inputValue_;
}

std::u16string TVlCustomColumn::GetInputValue() {
    return inputValue_;
}

bool TVlCustomColumn::IsKeyValid(char16_t) {
    // The base column accepts no typed character; a column that takes input has to override this.
    return false;
}

std::u16string TVlCustomColumn::KeyRefusal(char16_t) {
    return {};
}

void TVlCustomColumn::AdjustEditRect(int, TRect&) {}

// True only if the editor class is exactly TVlEdit. A numeric column with a different editor class
// is left out, and its text passes through ApplyEditing unchanged.
bool TVlCustomColumn::readsTypedNumbers() const {
    const TColumnType type = ColumnType();
    return (type == TColumnType::ctInteger || type == TColumnType::ctFloat ||
            type == TColumnType::ctAutoInc) &&
           GetCellEditorClass() == EditorClassOf<TVlEdit>();
}

void TVlCustomColumn::ApplyEditing(std::u16string& value) {
    // A number typed into a plain text editor (a column of integers or decimals) is read by the
    // number rule as the number editors read theirs: refused whole, the edit left open with it,
    // or stored as its plain digits (no grouping), which every cell and field reads back.
    const TColumnType type = ColumnType();
    if (!readsTypedNumbers())
        return;
    const classlib::TNumberReading r =
        classlib::ReadTypedNumber(value, type == TColumnType::ctFloat, true);
    if (r.refusal)
        throw EEditRefused(classlib::NumberRefusalText(r.refusal).toStdString());
    // Integer columns hold 32 bits: 2147483647 passes and 2147483648 is refused. Both limits are
    // exact in a double, so the comparison does not round.
    if (type != TColumnType::ctFloat && (r.value < -2147483648.0 || r.value > 2147483647.0))
        throw EEditRefused(
            classlib::NumberRefusalText(classlib::NumberRangeRefusal(value, -2147483648.0,
                                                                     2147483647.0))
                .toStdString());
    // Assigned only after both refusals have been passed, so an exception leaves the caller's text
    // as typed. Empty input is not an error and stays as it is.
    if (!r.empty)
        value = platform::ansiToWide(r.number);
}

void TVlCustomColumn::BeginEditing() {
    TVlCustomEdit* editor = Editor();
    if (!editor)
        return;
    editor->SetEditorUpdating(true);
    // Uses the same test as ApplyEditing, so the editor treats its text as a number exactly when
    // the result will be read as one.
    editor->SetNumberTyped(readsTypedNumbers());
    editor->SetAlignment(alignment_);
    editor->SetBorderStyle(classlib::TBorderStyle::bsNone);
    editor->SetBorderWidth(0);
    editor->EditMargins().SetLeft(1);
}

void TVlCustomColumn::UpdateEdit() {}

// Copies through the setters, so a column in a grid reports the changes as it goes. The name, the
// list it belongs to and its in-place editor stay its own.
void TVlCustomColumn::Assign(const TVlCustomColumn& source) {
    if (&source == this)
        return;
    SetAlignment(source.Alignment());
    SetColor(source.Color());
    SetCursor(source.Cursor());
    SetDefaultValue(source.DefaultValue());
    SetDrawingOptions(source.DrawingOptions());
    SetFont(source.Font());
    footer_->Assign(source.Footer());
    header_->Assign(source.Header());
    SetInputCaption(source.InputCaption());
    SetInputValue(source.InputValue());
    // If the source is the search column of the same list, the flag moves here and is taken from
    // the source.
    SetOptions(source.Options());
    // Has to come after SetFont, which clears the flag as a side effect. When it is set and this
    // column is in a list, the copied font gives way to the font of its own grid.
    SetParentFont(source.ParentFont());
    SetPosition(source.Position());
    slideBounds_->Assign(source.SlideBounds());
    // Comes before the direction is copied, so ccSorted goes out while the old kind is still in
    // place; ccSortTypeChange follows if the kinds differ.
    SetSorted(source.Sorted());
    SetSortKind(source.SortKind());
    SetVerticalAlignment(source.VerticalAlignment());
    SetVisible(source.Visible());
    SetWidth(source.Width());
    SetWrapKind(source.WrapKind());
}

// ---- notifications ------------------------------------------------------------------------------

void TVlCustomColumn::Notify(TColumnNotifyOperation operation) {
    if (!notifications_)
        return;
    // A procedure may register or unregister others; call those registered now.
    const std::vector<TColumnNotifyProc> procs = *notifications_;
    // Works on the copy, so a procedure unregistered during this round is still called once more,
    // and one registered now waits for the next.
    for (const TColumnNotifyProc& proc : procs)
        proc(this, operation);
}

void TVlCustomColumn::RegisterNotification(const TColumnNotifyProc& proc) {
    // The list is created with the first registration, so columns nobody watches carry only a null
    // pointer. Registering a procedure twice means it is called twice.
    if (!notifications_)
        notifications_ = std::make_unique<std::vector<TColumnNotifyProc>>();
    notifications_->push_back(proc);
}

void TVlCustomColumn::UnregisterNotification(const TColumnNotifyProc& proc) {
    // Removes every equal entry, so one call undoes a double registration.
    if (notifications_)
        std::erase(*notifications_, proc);
}

void TVlCustomColumn::NotifyColumnChange(TColumnChangeKind changeKind, int param) {
    if (columns_)
        columns_->DoColumnChange(this, changeKind, param);
}

void TVlCustomColumn::Refresh(TGridArea area) {
    if (columns_)
        columns_->UpdateColumn(this, area);
}

void TVlCustomColumn::Resort() {
    // Reports ccSorted without touching sorted_ or the direction, which makes the list act as if
    // the column had just been sorted.
    NotifyColumnChange(TColumnChangeKind::ccSorted);
}

void TVlCustomColumn::TryUpdateColumns(bool updatePositions) {
    if (columns_)
        columns_->UpdateColumns(updatePositions);
}

// ---- geometry -----------------------------------------------------------------------------------

int TVlCustomColumn::GetAbsoluteLeft() const {
    const TVlColumnHost* host = Host();
    // Fixed columns do not scroll. For the others the scroll position is taken off: a left of 300
    // with the grid scrolled by 120 gives 180.
    if (!host || position_ < host->FixedCols())
        return left_;
    return left_ - host->HorzScrollPosition();
}

TRect TVlCustomColumn::GetClientRect() const {
    const TVlColumnHost* host = Host();
    if (!host)
        return TRect();
    const int left = GetAbsoluteLeft();
    // The bottom is worked out from the client height: 300 high with a header of 20 gives 300 - 20
    // - 4 = 276.
    return TRect(left, host->HeaderSize(), left + width_,
                 host->GridClientHeight() - host->HeaderSize() - 4);
}

TRect TVlCustomColumn::GetMemberRect(TColumnMemberKind kind) const {
    const TVlColumnHost* host = Host();
    if (!host)
        return TRect();
    // The sides come from the column and the top and bottom from the host's band. Footer cells
    // start 4 pixels below their band's top, and input cells end 6 above its bottom.
    const int left = GetAbsoluteLeft();
    switch (kind) {
    case TColumnMemberKind::ckFooter: {
        const TRect footer = host->GetFooterRect();
        return TRect(left, footer.Top + 4, left + width_, footer.Bottom);
    }
    case TColumnMemberKind::ckHeader: {
        const TRect header = host->GetHeaderRect();
        return TRect(left, header.Top, left + width_, header.Bottom);
    }
    case TColumnMemberKind::ckInput: {
        const TRect input = host->GetInputRect();
        return TRect(left, input.Top, left + width_, input.Bottom - 6);
    }
    default:
        return TRect();
    }
}

TRect TVlCustomColumn::GetSlideRect() const {
    return TRect(slideBounds_->Left(), slideBounds_->Top(), slideBounds_->Right(),
                 slideBounds_->Bottom());
}

TColumnLocation TVlCustomColumn::GetLocation() const {
    if (!columns_)
        return TColumnLocation::clAlone;
    const int visible = columns_->GetVisibleCount();
    // Tested before the index, because a single visible column has index 0 and would otherwise
    // count as the left side. With three visible, 0 is left, 1 middle and 2 right.
    if (visible == 1)
        return TColumnLocation::clAlone;
    if (visibleIndex_ == 0)
        return TColumnLocation::clLeftSide;
    if (visibleIndex_ + 1 == visible)
        return TColumnLocation::clRightSide;
    return TColumnLocation::clMiddle;
}

bool TVlCustomColumn::GetFocused() const {
    const TVlColumnHost* host = Host();
    return host && host->PressedHeaderColumn() == this;
}

bool TVlCustomColumn::GetHover() const {
    const TVlColumnHost* host = Host();
    return host && host->HoverColumn() == this;
}

bool TVlCustomColumn::GetSelected() const {
    const TVlColumnHost* host = Host();
    return host && GetIndex() == host->SelectedColumn();
}

bool TVlCustomColumn::IsAlone() const {
    // A column without a list is not alone here, although GetLocation reports clAlone for it.
    return columns_ && columns_->GetVisibleCount() == 1;
}

bool TVlCustomColumn::IsClipped() const {
    return columns_ && columns_->Clipped(this);
}

TVlCustomColumn* TVlCustomColumn::GetNextColumn() {
    // Without a list the column is its own neighbour, so this branch never gives null.
    return columns_ ? columns_->GetNextColumn(this) : this;
}

TVlCustomColumn* TVlCustomColumn::GetPrevColumn() {
    return columns_ ? columns_->GetPrevColumn(this) : this;
}

int TVlCustomColumn::GetIndex() const {
    return columns_ ? columns_->IndexOf(this) : -1;
}

void TVlCustomColumn::SetIndex(int value) {
    const int current = GetIndex();
    if (columns_ && value != current)
        columns_->Move(current, value);
}

classlib::TComponent* TVlCustomColumn::GetGridComponent() const {
    return columns_ ? columns_->Owner() : nullptr;
}

// ---- component model ----------------------------------------------------------------------------

void TVlCustomColumn::SetName(std::string_view newName) {
    if (Name() == newName)
        return;
    // The new name is in place before the report, so a procedure that reads it gets the new one.
    classlib::ComponentObject::SetName(newName);
    Notify(TColumnNotifyOperation::cnCaptionChange);
}

void TVlCustomColumn::Notification(classlib::TComponent* component,
                                   classlib::TOperation operation) {
    classlib::ComponentObject::Notification(component, operation);
    if (operation == classlib::TOperation::opRemove && component &&
        component == inplaceEditComponent_) {
        // The component pointer was compared by address alone, which works even while the editor
        // is being destroyed. Both pointers are cleared so that GetColumnState stops counting on
        // it.
        inplaceEdit_ = nullptr;
        inplaceEditComponent_ = nullptr;
    }
}

void TVlCustomColumn::SetParentComponent(classlib::TComponent* parent) {
    auto* host = dynamic_cast<TVlColumnHost*>(parent);
    TVlColumns* columns = host ? host->Columns() : nullptr;
    // A parent that is null or no column host leaves the column where it is, and the present list
    // is not joined a second time.
    if (!columns || columns == columns_)
        return;
    // Leaves the old list before joining the new one, so a column is never in two lists at once.
    if (columns_)
        columns_->Remove(this);
    columns_ = columns;
    columns->items_.push_back(this);
    columns->DoChange(TColumnsOperation::opAdd, TColumnType::ctNone, -1, -1);
}

void TVlCustomColumn::ReadState(classlib::TReader& reader) {
    // Reads the properties first. SetPosition only stores the number during reading, so the list
    // can be put in order only now that it is known.
    classlib::ComponentObject::ReadState(reader);
    if (dynamic_cast<TVlColumnHost*>(reader.Parent()) && columns_) {
        columns_->UpdatePositionList(this);
        columns_->UpdateColumns(false);
    }
}

void TVlCustomColumn::Loaded() {
    // The base class has to run first, because nothing of the object may be touched once it has
    // deleted itself. The caller must not use a merged column after this call either.
    classlib::ComponentObject::Loaded();
    // Its properties went into the column of the same name; nothing else owns it.
    if (mergedOnRead_)
        delete this;
}

} // namespace grid
