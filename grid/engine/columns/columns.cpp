/*
 * Holds a grid's columns in an index list and a display list, and derives each visible column's
 * left edge from the display list and the widths. Adding, inserting and removing follow one path:
 * the lists are edited, UpdateColumns lays out the edges, ResizeColumns shares the spare width,
 * and the handlers in OnChange and OnRepaint are told. Freeing a column comes back here, because
 * its destructor calls Remove, so Delete, Clear and the collection's destructor free the column
 * and let it unlist itself. The host grid supplies the rectangles, scroll position, colour, cursor
 * and font, and calls back through the routine installed in the constructor.
 */
#include "grid/engine/columns/columns.h"

#include "classlib/format/number_format.h"

#include <QPointer>
#include <algorithm>

namespace grid {

// Does not return, so callers use it as a guard and go straight on to index the vector. An index
// of 7 gives the text "List index out of bounds (7)".
void ListIndexError(int index) {
    throw classlib::EComponentError("List index out of bounds (" + std::to_string(index) + ")");
}

TVlColumns::TVlColumns(classlib::TComponent* owner)
    : classlib::ComponentObject(owner), host_(dynamic_cast<TVlColumnHost*>(owner)) {
    // The cast yields null both for an owner that is no TVlColumnHost and for a null owner, so
    // this one check covers the two cases. The rest of the class uses host_ without testing it
    // again.
    if (!host_)
        throw classlib::EComponentError("A column collection belongs to a grid");
    // The grid may outlive the collection; the routine then does nothing.
    QPointer<TVlColumns> self(this);
    host_->SetUpdateColumnsHandler([self] {
        if (self)
            self->DoUpdateColumns(self.data());
    });
}

TVlColumns::~TVlColumns() {
    // Marks the object as being destroyed before any column is freed. Remove then sees
    // gridDestroying() and skips layout and repaint. The handlers are emptied for the same reason:
    // Remove raises OnChange before it makes that test.
    Destroying();
    OnColumnChange = nullptr;
    OnChange = nullptr;
    OnRepaint = nullptr;
    while (!items_.empty()) {
        TVlCustomColumn* last = items_.back();
        last->columns_ = this; // its destructor takes it out of both lists
        delete last;
    }
    positionItems_.clear();
}

// True when either the collection or its owner is going away. Remove relies on it to avoid asking
// a half-destroyed grid for its rectangles.
bool TVlColumns::gridDestroying() const {
    return IsDestroying() || (Owner() && Owner()->IsDestroying());
}

bool TVlColumns::IsReadingState() const {
    return Owner() && (Owner()->ComponentState() & classlib::csReading);
}

// ---- access -------------------------------------------------------------------------------------

TVlCustomColumn* TVlColumns::GetItem(int index) const {
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return items_[static_cast<size_t>(index)];
}

TVlCustomColumn* TVlColumns::GetPositionItem(int position) const {
    if (position < 0 || position >= static_cast<int>(positionItems_.size()))
        ListIndexError(position);
    return positionItems_[static_cast<size_t>(position)];
}

// Overwrites one slot and nothing else. The column that stood there drops out of the display order
// unless the caller puts it elsewhere, and position_, left edges and visible indexes stay as they
// were until UpdateColumns(true) runs.
void TVlColumns::SetPositionItem(int position, TVlCustomColumn* column) {
    if (position < 0 || position >= static_cast<int>(positionItems_.size()))
        ListIndexError(position);
    positionItems_[static_cast<size_t>(position)] = column;
}

TVlCustomColumn* TVlColumns::GetColumn(std::string_view name) const {
    for (TVlCustomColumn* c : items_)
        if (classlib::SameText(c->Name(), name))
            return c;
    return nullptr;
}

int TVlColumns::IndexOf(const TVlCustomColumn* column) const {
    const auto it = std::find(items_.begin(), items_.end(), column);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Tests visibility alone, so a disabled column or one of zero width can be returned;
// GetFirstSelectable is the stricter search.
TVlCustomColumn* TVlColumns::GetFirst() const {
    for (TVlCustomColumn* c : positionItems_)
        if (c->Visible())
            return c;
    return nullptr;
}

TVlCustomColumn* TVlColumns::GetLast() const {
    for (auto it = positionItems_.rbegin(); it != positionItems_.rend(); ++it)
        if ((*it)->Visible())
            return *it;
    return nullptr;
}

namespace {

// A column the keyboard's selection may go to. One of no width is passed over as a hidden one
// is: it would take the selection, and its editor would open unseen.
bool takesSelection(const TVlCustomColumn* c) {
    return c->Enabled() && c->Visible() && c->Width() > 0;
}

} // namespace

// Walks the display order, not the index order. A column that is not in the display list, null
// included, is handed back unchanged, as is the last selectable one, so the caller recognises
// "nowhere to go" by getting its own argument.
TVlCustomColumn* TVlColumns::GetNextColumn(TVlCustomColumn* column) const {
    const auto self = std::find(positionItems_.begin(), positionItems_.end(), column);
    if (self == positionItems_.end())
        return column;
    for (auto it = self + 1; it != positionItems_.end(); ++it)
        if (takesSelection(*it))
            return *it;
    return column;
}

TVlCustomColumn* TVlColumns::GetPrevColumn(TVlCustomColumn* column) const {
    const auto self = std::find(positionItems_.begin(), positionItems_.end(), column);
    if (self == positionItems_.end())
        return column;
    // A reverse iterator made from self refers to the element before self, so the walk starts at
    // the left neighbour and the column itself is not tested.
    for (auto it = std::make_reverse_iterator(self); it != positionItems_.rend(); ++it)
        if (takesSelection(*it))
            return *it;
    return column;
}

TVlCustomColumn* TVlColumns::GetFirstSelectable() const {
    for (TVlCustomColumn* c : positionItems_)
        if (takesSelection(c))
            return c;
    return nullptr;
}

TVlCustomColumn* TVlColumns::GetLastSelectable() const {
    for (auto it = positionItems_.rbegin(); it != positionItems_.rend(); ++it)
        if (takesSelection(*it))
            return *it;
    return nullptr;
}

int TVlColumns::GetVisibleCount() const {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(),
                                          [](const TVlCustomColumn* c) { return c->Visible(); }));
}

// Sums in 64 bits, because many wide columns together could exceed an int; BoundCoordinate brings
// the total back to int range.
int TVlColumns::GetClientWidth() const {
    int64_t width = 0;
    for (const TVlCustomColumn* c : items_)
        if (c->Visible())
            width += c->Width();
    return BoundCoordinate(width);
}

// Columns among the first fixedCols_ places are excluded by the position test. For the others the
// right edge is compared after scrolling: left 100, width 50 and scroll 80 put it at 70, which is
// clipped when the fixed width is 80.
bool TVlColumns::Clipped(const TVlCustomColumn* column) const {
    return column->Position() >= fixedCols_ &&
           column->Left() + column->Width() - host_->HorzScrollPosition() < fixedWidth_;
}

// ---- changes ------------------------------------------------------------------------------------

TVlCustomColumn* TVlColumns::newColumn(TColumnClass columnClass) {
    if (!columnClass)
        throw classlib::EComponentError("No column class given");
    return columnClass(this);
}

TVlCustomColumn* TVlColumns::Add(TColumnClass columnClass, const std::u16string& caption) {
    TVlCustomColumn* column = newColumn(columnClass);
    try {
        // The column joins the lists before it is given its colour, cursor, font and caption, so
        // handlers of opAdd run before those are set. Insert works the other way round and sets up
        // the column first.
        AddColumn(column);
        column->SetColor(host_->GridColor());
        column->SetCursor(host_->GridCursor());
        if (column->ParentFont())
            column->SetParentFont(true);
        column->Header().SetCaption(caption);
    } catch (...) {
        // The destructor takes the column out of both lists, so a failure after AddColumn leaves
        // no dangling entry.
        delete column;
        throw;
    }
    return column;
}

void TVlColumns::AddColumns(TColumnClass columnClass, int count) {
    for (int i = 0; i < count; ++i)
        Add(columnClass);
}

void TVlColumns::AddColumn(TVlCustomColumn* column) {
    // Must come before columns_ is overwritten, or the former collection would no longer be known
    // and would keep a pointer to a column it has lost. That collection lays itself out again and
    // reports opDelete.
    if (column->columns_ && column->columns_ != this)
        column->columns_->Remove(column);
    column->columns_ = this;
    items_.push_back(column);
    positionItems_.push_back(column);
    // Only the new column needs a number, as appending moves no other: with three columns present
    // it gets position 3. That is why UpdateColumns is called without renumbering.
    column->position_ = static_cast<int>(positionItems_.size()) - 1;
    UpdateColumns(false);
    ResizeColumns(nullptr, false);
    DoChange(TColumnsOperation::opAdd, TColumnType::ctNone, -1, -1);
    DoRepaint(TColumnsOperation::opAdd, TColumnType::ctNone, -1, -1);
}

TVlCustomColumn* TVlColumns::Insert(TColumnClass columnClass, int index) {
    // Checked first, so that a bad index leaves no half-made column behind.
    if (index < 0 || index > Count())
        ListIndexError(index);
    TVlCustomColumn* column = newColumn(columnClass);
    try {
        column->SetColor(host_->GridColor());
        column->SetCursor(host_->GridCursor());
        // The grid's font, whether or not the column follows it.
        const bool parentFont = column->ParentFont();
        // copyingFont_ is raised around the assignment to mark it as a copy of the grid's font,
        // and the saved parentFont_ is put back afterwards, so that copying the font does not
        // change whether the column follows the grid.
        column->copyingFont_ = true;
        column->Font().Assign(host_->GridFont());
        column->copyingFont_ = false;
        column->parentFont_ = parentFont;
        InsertColumn(column, index);
    } catch (...) {
        delete column;
        throw;
    }
    return column;
}

// The index counts places in the index order, and Count() itself is allowed and appends. Inserting
// D at 0 into A, B gives the index order D, A, B but the display order A, B, D, so D gets position
// 2.
void TVlColumns::InsertColumn(TVlCustomColumn* column, int index) {
    if (index < 0 || index > Count())
        ListIndexError(index);
    if (column->columns_ && column->columns_ != this)
        column->columns_->Remove(column);
    column->columns_ = this;
    items_.insert(items_.begin() + index, column);
    // An inserted column is shown last, whatever its index.
    positionItems_.push_back(column);
    UpdateColumns(true);
    ResizeColumns(nullptr, false);
    DoChange(TColumnsOperation::opInsert, TColumnType::ctNone, index, -1);
    DoRepaint(TColumnsOperation::opInsert, TColumnType::ctNone, index, -1);
}

// GetItem throws for a bad index before anything is freed. The lists are corrected and the events
// raised from the destructor, through Remove.
void TVlColumns::Delete(int index) {
    delete GetItem(index);
}

// Tolerates a column that is in only one list or in neither; the index is then -1 if the index
// list lacks it, and opDelete goes to OnRepaint alone. OnChange is raised while the column is
// still in the display list, so a handler should not assume that both lists have the same length.
void TVlColumns::Remove(TVlCustomColumn* column) {
    const int index = IndexOf(column);
    if (index >= 0) {
        items_.erase(items_.begin() + index);
        DoChange(TColumnsOperation::opDelete, TColumnType::ctNone, index, -1);
    }
    std::erase(positionItems_, column);
    if (column->columns_ == this)
        column->columns_ = nullptr;
    if (gridDestroying())
        return;
    UpdateColumns(true);
    ResizeColumns(nullptr, false);
    DoRepaint(TColumnsOperation::opDelete, TColumnType::ctNone, index, -1);
}

void TVlColumns::Clear() {
    while (!items_.empty()) {
        TVlCustomColumn* last = items_.back();
        // The loop ends only because the destructor shortens items_ through this pointer. Each
        // column freed reports its own opDelete, and a single opClear follows when the lists are
        // empty.
        last->columns_ = this;
        delete last;
    }
    items_.clear();
    positionItems_.clear();
    DoChange(TColumnsOperation::opClear, TColumnType::ctNone, -1, -1);
    DoRepaint(TColumnsOperation::opClear, TColumnType::ctNone, -1, -1);
}

// newIndex is the place the column has afterwards, counted with the column already taken out:
// Move(0, 2) on A, B, C, D gives B, C, A, D. Display places do not change, so positions are not
// renumbered.
void TVlColumns::Move(int curIndex, int newIndex) {
    if (curIndex < 0 || curIndex >= Count() || newIndex < 0 || newIndex >= Count())
        return;
    TVlCustomColumn* column = items_[static_cast<size_t>(curIndex)];
    items_.erase(items_.begin() + curIndex);
    items_.insert(items_.begin() + newIndex, column);
    UpdateColumns(false);
    DoChange(TColumnsOperation::opMove, TColumnType::ctNone, curIndex, newIndex);
    DoRepaint(TColumnsOperation::opMove, TColumnType::ctNone, curIndex, newIndex);
}

// Equal places return before the range check, so such a call does nothing even outside the list.
// Otherwise both places are checked before the list is touched. Listeners hear of it through
// OnColumnChange alone, with the old place as the parameter.
void TVlColumns::ChangePosition(int curPos, int newPos) {
    if (curPos == newPos)
        return;
    const int places = static_cast<int>(positionItems_.size());
    if (curPos < 0 || curPos >= places)
        ListIndexError(curPos);
    if (newPos < 0 || newPos >= places)
        ListIndexError(newPos);
    TVlCustomColumn* column = positionItems_[static_cast<size_t>(curPos)];
    positionItems_.erase(positionItems_.begin() + curPos);
    positionItems_.insert(positionItems_.begin() + newPos, column);
    UpdateColumns(true);
    DoColumnChange(positionItems_[static_cast<size_t>(newPos)], TColumnChangeKind::ccPosition,
                   curPos);
}

// Writes the fields directly instead of hiding the columns through a setter, and ends with one
// repaint for the whole set. Notifications go out inside the loop, so a handler called for one
// column can still find later ones visible.
void TVlColumns::HideAll() {
    for (TVlCustomColumn* c : items_) {
        c->visible_ = false;
        c->visibleIndex_ = -1;
        c->left_ = 0;
        c->Notify(TColumnNotifyOperation::ccVisibleChange);
        c->NotifyColumnChange(TColumnChangeKind::ccVisible);
    }
    DoRepaint(TColumnsOperation::opDelete, TColumnType::ctNone, -1, -1);
}

// Searches the owner of the grid, since that is where the names must not clash. If Col1 and Col2
// are taken there, "Col" gives Col3; without such an owner the number is 1 at once.
std::string TVlColumns::UniqueName(const std::string& baseName) const {
    const classlib::TComponent* form = Owner() ? Owner()->Owner() : nullptr;
    for (int n = 1;; ++n) {
        std::string name = baseName + std::to_string(n);
        if (!form || !form->FindComponent(name))
            return name;
    }
}

// ---- layout -------------------------------------------------------------------------------------

void TVlColumns::SetFixedCols(int value) {
    fixedCols_ = value;
    UpdateColumns(false);
}

// With the body starting at 12 and widths of 50, 30 (hidden) and 20, the left edges become 12 and
// 62 and the visible indexes 0, -1 and 1. A hidden column keeps its old left_ and takes up no
// room. Pass true whenever the display list has changed in a way that shifts places, since
// position_ is otherwise stale.
void TVlColumns::UpdateColumns(bool updatePositions) {
    UpdateFixedWidth();
    int64_t x = host_->GetBodyRect().Left;
    int visibleIndex = 0;
    for (size_t p = 0; p < positionItems_.size(); ++p) {
        TVlCustomColumn* c = positionItems_[p];
        if (c->visible_) {
            c->left_ = BoundCoordinate(x);
            c->visibleIndex_ = visibleIndex++;
            x += c->width_;
        } else {
            c->visibleIndex_ = -1;
        }
        if (updatePositions)
            c->position_ = static_cast<int>(p);
    }
}

void TVlColumns::UpdateFixedWidth() {
    // A negative count is taken as 0 and one beyond the list as the list's length. Hidden columns
    // use up a fixed place but add no width: two fixed places holding 40 and a hidden 30 give 40.
    const size_t fixed =
        std::min(static_cast<size_t>(std::max(fixedCols_, 0)), positionItems_.size());
    int64_t width = 0;
    for (size_t p = 0; p < fixed; ++p)
        if (positionItems_[p]->visible_)
            width += positionItems_[p]->width_;
    fixedWidth_ = BoundCoordinate(width);
}

void TVlColumns::UpdatePositionList(TVlCustomColumn* column) {
    for (size_t i = 0; i < positionItems_.size(); ++i) {
        TVlCustomColumn* entry = positionItems_[i];
        if (entry == column)
            return; // placed already (a column read again)
        if (!column->Name().empty() && entry->Name() == column->Name()) {
            entry->Assign(*column);
            column->mergedOnRead_ = true;
            return;
        }
        // The strict comparison puts a column behind entries of equal position, so ties keep their
        // reading order. Against entries at 0, 2 and 5, a column stored at 2 goes in front of the
        // 5.
        if (entry->position_ > column->position_) {
            positionItems_.insert(positionItems_.begin() + static_cast<std::ptrdiff_t>(i), column);
            return;
        }
    }
    positionItems_.push_back(column);
}

// Each auto-size column receives the part of the free width that its present width has in the
// auto-size total. With an inner width of 300, one fixed column of 60 and auto-size columns of 50
// and 100, 240 is free and they become 80 and 160. During loading nothing is shared, so widths
// just read are not altered.
void TVlColumns::ResizeColumns(TVlCustomColumn* column, bool fromColumn) {
    if (IsReadingState())
        return;
    const int indicator = host_->IndicatorShown() ? 12 : 0;
    int start = 0;
    int64_t used = 0;
    // used is the width already taken to the left of the starting place, less the indicator's
    // share of left_. Starting after the column also counts the column's own width, if it is
    // visible.
    if (column && fromColumn) {
        start = column->position_;
        used = column->left_ - indicator;
    } else if (column) {
        start = column->position_ + 1;
        used = column->left_ + (column->visible_ ? column->width_ : 0) - indicator;
    }
    const int places = static_cast<int>(positionItems_.size());
    start = std::max(start, 0);
    int64_t free = host_->GetInnerWidth() - used;
    int64_t autoTotal = 0;
    int64_t fixedTotal = 0;
    for (int p = start; p < places; ++p) {
        const TVlCustomColumn* c = positionItems_[static_cast<size_t>(p)];
        if (!c->visible_)
            continue;
        if (c->options_.testFlag(TColumnOption::coAutoSize))
            autoTotal += c->width_;
        else
            fixedTotal += c->width_;
    }
    free -= fixedTotal;
    // Widths that sum to nothing have no proportion to share by; they stay as they are.
    if (autoTotal == 0)
        return;
    for (int p = start; p < places; ++p) {
        TVlCustomColumn* c = positionItems_[static_cast<size_t>(p)];
        if (c->visible_ && c->options_.testFlag(TColumnOption::coAutoSize))
            c->SetSilentWidth(BoundMeasure(static_cast<int>(std::clamp<double>(
                classlib::Round(static_cast<double>(c->width_) / static_cast<double>(autoTotal) *
                                static_cast<double>(free)),
                -kMeasureLimit, kMeasureLimit))));
    }
}

void TVlColumns::UpdateColumn(TVlCustomColumn* column, TGridArea area) {
    host_->RefreshColumn(column, area);
}

// The routine the grid calls when its own geometry changes the edges. Display places are
// unaffected, so it does not renumber.
void TVlColumns::DoUpdateColumns(QObject*) {
    UpdateColumns(false);
}

// ---- events -------------------------------------------------------------------------------------

void TVlColumns::DoColumnChange(TVlCustomColumn* column, TColumnChangeKind changeKind, int param) {
    if (OnColumnChange)
        OnColumnChange(this, column, changeKind, param);
}

void TVlColumns::DoChange(TColumnsOperation operation, TColumnType, int value1, int value2) {
    if (OnChange)
        OnChange(this, operation, value1, value2);
}

void TVlColumns::DoRepaint(TColumnsOperation operation, TColumnType, int value1, int value2) {
    if (OnRepaint)
        OnRepaint(this, operation, value1, value2);
}

} // namespace grid
