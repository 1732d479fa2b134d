/*
 * Keeps the cells of a grid column by column in plain arrays, and shows them to callers through
 * small typed cell objects that convert between the column's stored value and Boolean, number,
 * date or text. A row index is first turned into a slot through slots_, and the slot then indexes
 * the row's record and the arrays of every column; rowOfSlot_ is the reverse map. Rows are
 * therefore moved or swapped by changing the two maps, while the cell data stays put. GetCell
 * binds a shared cell object to a column and slot and must come before that object is used. The
 * column methods read the grid's column list by index, so that list must already hold a new column
 * when its store is built.
 */
#include "grid/engine/memory/cells.h"

#include "classlib/format/errors.h"
#include "classlib/format/number_format.h"
#include "grid/controls/edit/vl_edit.h"
#include "grid/engine/columns/columns.h"
#include "grid/engine/core/custom_grid_control.h"
#include "grid/engine/memory/cell_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace grid {

namespace {

// The flags are bits of one state byte in the cell's style, so a cell can carry both: empty and
// locked gives 3, and unlocking it then leaves 1.
constexpr uint8_t cellEmptyFlag = 1;
constexpr uint8_t cellLockedFlag = 2;

// The kinds whose cells keep a text.
bool keepsText(TCellKind kind) {
    return kind == TCellKind::ckString || kind == TCellKind::ckGuid;
}

// A new GUID cell gets its identifier when it is made.
void fillNewGuids(TCellColumn& store, size_t from, size_t to) {
    // from and to are slots, with to excluded. Each GUID cell in the range gets a fresh identifier
    // whatever it held, so callers pass only the slots they have just made, after texts has grown
    // to cover them.
    for (size_t i = from; i < to; ++i)
        if (store.kinds[i] == TCellKind::ckGuid)
            store.texts[i] = cellText(classlib::GUIDToString(classlib::CreateGUID()));
}

} // namespace

// The kind depends on how the cell came to be as well as on the column type. An auto-increment
// column gives ckIncrement for an added or child row but a plain ckInteger for an inserted row or
// column, so one column can hold cells of different kinds.
TCellKind CellKindFor(TColumnType type, TCellOrigin origin) {
    switch (type) {
    case TColumnType::ctAutoInc:
        return origin == TCellOrigin::coInsertRow || origin == TCellOrigin::coInsertColumn
                   ? TCellKind::ckInteger
                   : TCellKind::ckIncrement;
    case TColumnType::ctBoolean:
        return TCellKind::ckBoolean;
    case TColumnType::ctDate:
        return TCellKind::ckDateTime;
    case TColumnType::ctFloat:
        return TCellKind::ckFloat;
    case TColumnType::ctInteger:
        return TCellKind::ckInteger;
    case TColumnType::ctGuid:
        return TCellKind::ckGuid;
    case TColumnType::ctVirtual:
        return TCellKind::ckVirtual;
    // Column types without a case of their own fall back to text cells.
    default:
        return TCellKind::ckString;
    }
}

// ---- cell texts ---------------------------------------------------------------------------------

std::u16string cellText(const std::string& utf8) {
    return QString::fromStdString(utf8).toStdU16String();
}

std::string cellUtf8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

int roundToInteger(double value) {
    const double r = std::nearbyint(value); // ties to even in the default rounding mode
    // The test is written as a negated "in range" because NaN fails both comparisons and so lands
    // in the throw. The check is on the rounded value: 2147483647.4 becomes 2147483647 and passes,
    // while 2147483647.5 goes to 2147483648 and throws.
    if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
        throw classlib::EInvalidOp();
    return static_cast<int>(r);
}

// The fraction is dropped before the range check, so 2147483647.9 still fits, and -1.9 gives -1.
// NaN is refused here as well.
int truncToInteger(double value) {
    const double r = std::trunc(value);
    if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
        throw classlib::EInvalidOp();
    return static_cast<int>(r);
}

// ---- TCell --------------------------------------------------------------------------------------

double& TCell::number() {
    // Valid only after Bind, and only for kinds that keep a number, since the column may have no
    // numbers array otherwise. The reference points into a vector, so do not hold it while rows
    // are added or removed.
    return column_->numbers[static_cast<size_t>(slot_)];
}

std::u16string& TCell::text() {
    return column_->texts[static_cast<size_t>(slot_)];
}

// The grid decides the colour it really paints, from the cell's position; a store without a grid
// falls back to the cell's own colour.
TColor TCell::GetActualColor() {
    return Cells->Grid() ? Cells->Grid()->GetActualCellColor(GetColumnIndex(), GetRowIndex())
                         : Color();
}

TColor TCell::GetActualFontColor() {
    return Cells->Grid() ? Cells->Grid()->GetActualCellFontColor(GetColumnIndex(), GetRowIndex())
                         : 0;
}

void TCell::Changed() {
    Cells->Changed();
}

classlib::TFontStyles TCell::FontStyle() const {
    return column_->style(slot_).fontStyle;
}

// ownStyle gives the column a style for each row on the first write, so this cell's change does
// not spread to the others. A locked cell takes the value without announcing a change.
void TCell::SetFontStyle(classlib::TFontStyles value) {
    column_->ownStyle(slot_).fontStyle = value;
    if (!GetLocked())
        Changed();
}

TColor TCell::Color() const {
    return column_->style(slot_).color;
}

void TCell::SetColor(TColor value) {
    column_->ownStyle(slot_).color = value;
    if (!GetLocked())
        Changed();
}

std::u16string TCell::Hint() const {
    return column_->hasHints ? column_->hints[static_cast<size_t>(slot_)] : std::u16string();
}

// Hints cost nothing until one is set: the first write makes an array as long as the column, and
// until then Hint answers with an empty text.
void TCell::SetHint(const std::u16string& value) {
    if (!column_->hasHints) {
        column_->hints.resize(column_->kinds.size());
        column_->hasHints = true;
    }
    column_->hints[static_cast<size_t>(slot_)] = value;
    if (!GetLocked())
        Changed();
}

classlib::TGraphic* TCell::ObjectReference() const {
    return column_->hasObjects ? column_->objects[static_cast<size_t>(slot_)] : nullptr;
}

// Only the bare pointer is kept. Erasing or clearing rows drops it without deleting the graphic,
// so its lifetime is the caller's business. Unlike a hint, it is stored without calling Changed.
void TCell::SetObjectReference(classlib::TGraphic* value) {
    if (!column_->hasObjects) {
        column_->objects.resize(column_->kinds.size(), nullptr);
        column_->hasObjects = true;
    }
    column_->objects[static_cast<size_t>(slot_)] = value;
}

bool TCell::GetLocked() const {
    return (column_->style(slot_).state & cellLockedFlag) != 0;
}

void TCell::SetLocked(bool value) {
    uint8_t& state = column_->ownStyle(slot_).state;
    state = value ? (state | cellLockedFlag) : (state & ~cellLockedFlag);
}

bool TCell::GetEmpty() const {
    return (column_->style(slot_).state & cellEmptyFlag) != 0;
}

// Changed runs here even for a locked cell, in contrast to the colour, font style and hint
// setters.
void TCell::SetEmpty(bool value) {
    uint8_t& state = column_->ownStyle(slot_).state;
    state = value ? (state | cellEmptyFlag) : (state & ~cellEmptyFlag);
    Changed();
}

bool TCell::GetHighlighted() {
    return Cells->Grid() && Cells->Grid()->IsCellHighlighted(GetColumnIndex(), GetRowIndex());
}

// This is the position of the store's latest GetCell, not one kept in the cell, so ask for it
// before another cell is fetched.
int TCell::GetColumnIndex() const {
    return Cells->LastColumn();
}

int TCell::GetRowIndex() const {
    return Cells->LastRow();
}

// While all cells of a column look alike, only uniform is stored. The first call copies it to
// every existing row, so looks do not change, and from then on uniform is no longer used for them.
// Readers should use style() instead, because calling this just to read would build the array for
// the whole column.
TCellStyle& TCellColumn::ownStyle(int row) {
    if (!hasStyles) {
        styles.assign(kinds.size(), uniform);
        hasStyles = true;
    }
    return styles[static_cast<size_t>(row)];
}

// ---- Boolean ------------------------------------------------------------------------------------

bool TBooleanCell::GetAsBoolean() {
    return number() != 0;
}

double TBooleanCell::GetAsFloat() {
    return GetAsBoolean() ? 1.0 : 0.0;
}

int TBooleanCell::GetAsInteger() {
    return GetAsBoolean() ? 1 : 0;
}

std::u16string TBooleanCell::GetAsString() {
    return cellText(BoolToStr(GetAsBoolean()));
}

void TBooleanCell::SetAsBoolean(bool value) {
    number() = value ? 1 : 0;
    TCell::SetAsBoolean(value);
}

void TBooleanCell::SetAsDateTime(classlib::TDateTime value) {
    number() = 0;
    TCell::SetAsDateTime(value);
}

void TBooleanCell::SetAsFloat(double value) {
    // Any value other than zero counts as true, so 0.2 stores 1.
    number() = value != 0 ? 1 : 0;
    TCell::SetAsFloat(value);
}

void TBooleanCell::SetAsInteger(int value) {
    number() = value != 0 ? 1 : 0;
    TCell::SetAsInteger(value);
}

void TBooleanCell::SetAsString(const std::u16string& value) {
    // Only "1" and "true" in any letter case store true. Everything else, such as "yes", " 1" or
    // an empty text, stores false without an error.
    number() = value == u"1" || QString::fromStdU16String(value).toLower() == u"true" ? 1 : 0;
    TCell::SetAsString(value);
}

void TBooleanCell::Clear() {
    number() = 0;
    TCell::Clear();
}

// ---- date and time ------------------------------------------------------------------------------

classlib::TDateTime TDateTimeCell::GetAsDateTime() {
    return number();
}

double TDateTimeCell::GetAsFloat() {
    return number();
}

int TDateTimeCell::GetAsInteger() {
    // Truncation keeps the whole part of the date value: 45000.75 gives 45000, where a float cell
    // would round it to 45001.
    return truncToInteger(number());
}

std::u16string TDateTimeCell::GetAsString() {
    return cellText(classlib::DateTimeToStr(number()));
}

void TDateTimeCell::SetAsBoolean(bool value) {
    number() = classlib::Date();
    TCell::SetAsBoolean(value);
}

void TDateTimeCell::SetAsDateTime(classlib::TDateTime value) {
    number() = value;
    TCell::SetAsDateTime(value);
}

void TDateTimeCell::SetAsFloat(double value) {
    number() = value;
    TCell::SetAsFloat(value);
}

void TDateTimeCell::SetAsInteger(int value) {
    number() = value;
    TCell::SetAsInteger(value);
}

void TDateTimeCell::SetAsString(const std::u16string& value) {
    classlib::TDateTime date = 0;
    // Empty or unreadable text stores 0 rather than raising an error. The reset matters because a
    // failed parse may have touched date.
    if (value.empty() || !classlib::TryStrToDateTime(cellUtf8(value), date))
        date = 0;
    number() = date;
    TCell::SetAsString(value);
}

void TDateTimeCell::Clear() {
    number() = 0;
    TCell::Clear();
}

// ---- float --------------------------------------------------------------------------------------

classlib::TDateTime TFloatCell::GetAsDateTime() {
    return number();
}

double TFloatCell::GetAsFloat() {
    return number();
}

int TFloatCell::GetAsInteger() {
    return roundToInteger(number());
}

std::u16string TFloatCell::GetAsString() {
    return cellText(classlib::FloatToStr(number()));
}

void TFloatCell::SetAsBoolean(bool value) {
    number() = 0;
    TCell::SetAsBoolean(value);
}

void TFloatCell::SetAsDateTime(classlib::TDateTime value) {
    number() = value;
    TCell::SetAsDateTime(value);
}

void TFloatCell::SetAsFloat(double value) {
    number() = value;
    TCell::SetAsFloat(value);
}

void TFloatCell::SetAsInteger(int value) {
    number() = value;
    TCell::SetAsInteger(value);
}

void TFloatCell::SetAsString(const std::u16string& value) {
    // An empty text is the cleared value, as for the integer, Boolean and date cells.
    number() = value.empty() ? 0 : classlib::StrToFloat(cellUtf8(value));
    TCell::SetAsString(value);
}

void TFloatCell::Clear() {
    number() = 0;
    TCell::Clear();
}

// ---- integer ------------------------------------------------------------------------------------

bool TIntegerCell::GetAsBoolean() {
    // Only positive numbers are true here, so -3 reads as false although a Boolean cell given -3
    // would store true.
    return number() > 0;
}

double TIntegerCell::GetAsFloat() {
    return number();
}

int TIntegerCell::GetAsInteger() {
    // The number is held as a double, which represents every 32-bit integer exactly, so the cast
    // loses nothing.
    return static_cast<int>(number());
}

std::u16string TIntegerCell::GetAsString() {
    return cellText(classlib::IntToStr(GetAsInteger()));
}

void TIntegerCell::SetAsBoolean(bool value) {
    number() = value ? 1 : 0;
    TCell::SetAsBoolean(value);
}

void TIntegerCell::SetAsDateTime(classlib::TDateTime value) {
    number() = 0;
    TCell::SetAsDateTime(value);
}

void TIntegerCell::SetAsFloat(double value) {
    // Rounding happens before the store, so a value that does not fit throws and leaves the old
    // number in place. 2.5 stores 2 and 3.5 stores 4.
    number() = roundToInteger(value);
    TCell::SetAsFloat(value);
}

void TIntegerCell::SetAsInteger(int value) {
    number() = value;
    TCell::SetAsInteger(value);
}

void TIntegerCell::SetAsString(const std::u16string& value) {
    number() = value.empty() ? 0 : classlib::StrToInt(cellUtf8(value));
    TCell::SetAsString(value);
}

void TIntegerCell::Clear() {
    number() = 0;
    TCell::Clear();
}

// ---- string -------------------------------------------------------------------------------------

bool TStringCell::GetAsBoolean() {
    return StrToBool(cellUtf8(text()));
}

classlib::TDateTime TStringCell::GetAsDateTime() {
    // An empty text reads as date 0, matching the value of a cleared date cell, and is never
    // handed to the parser.
    return text().empty() ? 0 : classlib::StrToDateTime(cellUtf8(text()));
}

double TStringCell::GetAsFloat() {
    return classlib::StrToFloat(cellUtf8(text()));
}

int TStringCell::GetAsInteger() {
    return classlib::StrToInt(cellUtf8(text()));
}

std::u16string TStringCell::GetAsString() {
    return text();
}

void TStringCell::SetAsBoolean(bool value) {
    text() = cellText(BoolToStr(value));
    TCell::SetAsBoolean(value);
}

void TStringCell::SetAsDateTime(classlib::TDateTime value) {
    text() = cellText(classlib::DateTimeToStr(value));
    TCell::SetAsDateTime(value);
}

void TStringCell::SetAsFloat(double value) {
    text() = cellText(classlib::FloatToStr(value));
    TCell::SetAsFloat(value);
}

void TStringCell::SetAsInteger(int value) {
    text() = cellText(classlib::IntToStr(value));
    TCell::SetAsInteger(value);
}

void TStringCell::SetAsString(const std::u16string& value) {
    text() = value;
    TCell::SetAsString(value);
}

void TStringCell::Clear() {
    text().clear();
    TCell::Clear();
}

std::u16string TIncrementCell::GetAsString() {
    return cellText(classlib::IntToStr(GetAsInteger()));
}

// ---- the store ----------------------------------------------------------------------------------

TCells::TCells(TVlCustomGridControl* grid, TVlColumns* columns)
    : grid_(grid), columnsOwner_(columns) {}

TCells::~TCells() = default;

void TCells::Changed() {
    if (OnCellChange)
        OnCellChange(this, lastCol_, lastRow_);
    // The flag is cleared after the handler has run, so a sort done inside the handler does not
    // leave the changed data marked as sorted.
    sorted_ = false;
}

// compare goes in and out by reference: the handler may overwrite the result, and without a
// handler the caller's value stands.
void TCells::DoCellCompare(TCell* cell1, TCell* cell2, int& compare) {
    if (OnCellCompare)
        OnCellCompare(this, cell1, cell2, compare);
}

std::unique_ptr<TCell> TCells::newCell(TCellKind kind) {
    switch (kind) {
    case TCellKind::ckInteger:
        return std::make_unique<TIntegerCell>(this);
    case TCellKind::ckFloat:
        return std::make_unique<TFloatCell>(this);
    case TCellKind::ckDateTime:
        return std::make_unique<TDateTimeCell>(this);
    case TCellKind::ckBoolean:
        return std::make_unique<TBooleanCell>(this);
    case TCellKind::ckIncrement:
        return std::make_unique<TIncrementCell>(this);
    case TCellKind::ckGuid:
        return std::make_unique<TGuidCell>(this);
    case TCellKind::ckVirtual:
        return std::make_unique<TVirtualCell>(this);
    case TCellKind::ckString:
        break;
    }
    return std::make_unique<TStringCell>(this);
}

// Each column owns at most one cell object per kind, made on first use and kept for later calls.
// Memory for these objects therefore grows with the columns and kinds in use, not with the rows.
TCell* TCells::view(TCellColumn& column, TCellKind kind) {
    auto& slot = column.views[static_cast<size_t>(kind)];
    if (!slot)
        slot = newCell(kind);
    return slot.get();
}

// The returned cell is shared: fetching rows 1 and 2 of a column with the same kind in both gives
// the same object, which then reads and writes row 2. Finish with one cell, or copy its value,
// before fetching the next. The code after the checks relies on ListIndexError not returning.
TCell* TCells::GetCell(int ACol, int ARow) {
    if (ACol < 0 || ACol >= ColumnCount())
        ListIndexError(ACol);
    if (ARow < 0 || ARow >= RowCount())
        ListIndexError(ARow);
    // Changed and the position getters report these two values, so they must be set on every
    // fetch.
    lastCol_ = ACol;
    lastRow_ = ARow;
    TCellColumn& column = *columns_[static_cast<size_t>(ACol)];
    const int slot = slots_[static_cast<size_t>(ARow)];
    TCell* cell = view(column, column.kinds[static_cast<size_t>(slot)]);
    cell->Bind(&column, slot, ARow);
    return cell;
}

TRow* TCells::GetRow(int index) {
    if (index < 0 || index >= RowCount())
        ListIndexError(index);
    return record(static_cast<size_t>(index));
}

// A linear search over the records by address, then the map from slot to row. It gives -1 for a
// record the store does not hold, and its cost grows with the number of rows.
int TCells::GetRowIndex(const TRow* row) const {
    for (size_t slot = 0; slot < records_.size(); ++slot)
        if (records_[slot].get() == row)
            return rowOfSlot_[slot];
    return -1;
}

int TCells::IndexOfCellColumn(const TCellColumn* column) const {
    for (size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].get() == column)
            return static_cast<int>(c);
    return -1;
}

int TCells::GetCellColumnIndex(const TCell* cell) const {
    for (size_t c = 0; c < columns_.size(); ++c)
        for (const auto& v : columns_[c]->views)
            if (v.get() == cell && RowCount() > 0)
                return static_cast<int>(c);
    return -1;
}

// The row is the one given at the cell's last binding; it does not follow later moves or
// deletions. The pointer is first looked up among the live views and is read only if found there.
int TCells::GetCellRowIndex(const TCell* cell) const {
    return GetCellColumnIndex(cell) >= 0 ? cell->row_ : -1;
}

// Counts descendants of every depth: the rows that follow with a deeper level, up to the first
// that is not deeper. With levels 0,1,2,1,0 row 0 gives 3. This works only while a parent's
// descendants stand directly after it. A bad index throws std::out_of_range from at().
int TCells::GetChildCount(int index) const {
    const int level =
        records_.at(static_cast<size_t>(slots_.at(static_cast<size_t>(index))))->Level;
    int count = 0;
    for (size_t i = static_cast<size_t>(index) + 1; i < slots_.size() && record(i)->Level > level;
         ++i)
        ++count;
    return count;
}

// Walks the same run of deeper rows but counts only those exactly one level down, so levels
// 0,1,2,1,0 give 2 for row 0.
int TCells::GetChildsCount(int index) const {
    const int level =
        records_.at(static_cast<size_t>(slots_.at(static_cast<size_t>(index))))->Level;
    int count = 0;
    for (size_t i = static_cast<size_t>(index) + 1; i < slots_.size() && record(i)->Level > level;
         ++i)
        if (record(i)->Level == level + 1)
            ++count;
    return count;
}

// Turns the zero-based number of a direct child into its row index, or -1 if there is none. With
// levels 0,1,2,1,0, child 1 of row 0 is row 3.
int TCells::GetAbsoluteIndex(int index, int child) const {
    if (index < 0 || index >= RowCount() || child < 0)
        return -1;
    const int level = record(static_cast<size_t>(index))->Level;
    int seen = 0;
    // seen advances only for direct children, because the level test comes first and
    // short-circuits; grandchildren are passed over without being numbered.
    for (size_t i = static_cast<size_t>(index) + 1; i < slots_.size() && record(i)->Level > level;
         ++i)
        if (record(i)->Level == level + 1 && seen++ == child)
            return static_cast<int>(i);
    return -1;
}

TVlCustomColumn* TCells::columnAt(int index) const {
    return columnsOwner_->GetItem(index);
}

// Appends one cell at the end of each array the column keeps, so all of them stay as long as
// kinds. The place of the row among the others is set by the caller through slots_.
void TCells::placeCell(TCellColumn& store, TVlCustomColumn* column, TCellOrigin origin) {
    const TCellKind kind = CellKindFor(column->ColumnType(), origin);
    // A new cell takes the column's colour and font style while still locked, then unlocks.
    TCellStyle style;
    style.color = column->Color();
    style.fontStyle = column->Font().Style();
    // This must run before kinds grows: ownStyle then copies the old look to the old rows only,
    // and the new cell's style is appended below. In an empty column the new style can simply
    // become the uniform one.
    if (!store.hasStyles && style != store.uniform) {
        if (store.kinds.empty())
            store.uniform = style;
        else
            store.ownStyle(0);
    }
    store.kinds.push_back(kind);
    // A column whose type has changed may need an array it never had. It is filled up for the
    // earlier rows first, hence size minus one, so that the new value lands in the new slot.
    if (!keepsText(kind) && !store.hasNumbers) {
        store.numbers.resize(store.kinds.size() - 1);
        store.hasNumbers = true;
    }
    if (store.hasNumbers)
        store.numbers.push_back(0.0);
    if (keepsText(kind) && !store.hasTexts) {
        store.texts.resize(store.kinds.size() - 1);
        store.hasTexts = true;
    }
    if (store.hasTexts) {
        store.texts.emplace_back();
        fillNewGuids(store, store.texts.size() - 1, store.texts.size());
    }
    if (store.hasStyles)
        store.styles.push_back(style);
    if (store.hasHints)
        store.hints.emplace_back();
    if (store.hasObjects)
        store.objects.push_back(nullptr);
}

// Builds the cells for all rows that already exist. Every cell starts with the same look, so
// uniform is enough and no style array is made.
std::unique_ptr<TCellColumn> TCells::makeColumn(TVlCustomColumn* column, TCellOrigin origin) {
    auto store = std::make_unique<TCellColumn>();
    store->uniform.color = column->Color();
    store->uniform.fontStyle = column->Font().Style();
    const size_t n = records_.size();
    const TCellKind kind = CellKindFor(column->ColumnType(), origin);
    store->kinds.assign(n, kind);
    if (!keepsText(kind)) {
        store->numbers.assign(n, 0.0);
        store->hasNumbers = true;
    } else {
        store->texts.resize(n);
        store->hasTexts = true;
        fillNewGuids(*store, 0, n);
    }
    return store;
}

// ---- rows ---------------------------------------------------------------------------------------

void TCells::AddRow(int count) {
    // A count of zero or less adds nothing but still marks the rows as unsorted.
    if (count <= 0) {
        sorted_ = false;
        return;
    }
    const size_t add = static_cast<size_t>(count);
    // Room for the rows at least, and never less than twice what there was: rows added one at
    // a time (a file read in row by row) must not copy the lists at every row.
    auto makeRoom = [add](auto& list) {
        // With 8 places all in use, adding 1 row reserves 16 and adding 20 reserves 28.
        if (list.capacity() < list.size() + add)
            list.reserve(std::max(list.size() + add, 2 * list.capacity()));
    };
    makeRoom(records_);
    makeRoom(slots_);
    makeRoom(rowOfSlot_);
    for (size_t i = 0; i < add; ++i) {
        auto row = std::make_unique<TRow>();
        row->Height = defaultRowHeight_;
        // An added row goes last in both orders, so its row index is the list's length before the
        // push. The slot is likewise taken before the record is appended.
        rowOfSlot_.push_back(static_cast<int>(slots_.size()));
        slots_.push_back(newSlot());
        records_.push_back(std::move(row));
    }
    visibleCount_ += count;
    const size_t n = records_.size();
    for (size_t c = 0; c < columns_.size(); ++c) {
        TCellColumn& store = *columns_[c];
        TVlCustomColumn* column = columnAt(static_cast<int>(c));
        const TCellKind kind = CellKindFor(column->ColumnType(), TCellOrigin::coAddRow);
        TCellStyle style;
        style.color = column->Color();
        style.fontStyle = column->Font().Style();
        // n equal to add means there were no rows before, so the column's present look can become
        // the uniform one. Otherwise the old rows get their own copies before kinds is resized.
        if (!store.hasStyles && style != store.uniform) {
            if (n == add)
                store.uniform = style;
            else
                store.ownStyle(0);
        }
        store.kinds.resize(n, kind);
        // Only the arrays the column's cells need are kept.
        if (keepsText(kind))
            store.hasTexts = true;
        else
            store.hasNumbers = true;
        if (store.hasNumbers)
            store.numbers.resize(n, 0.0);
        if (store.hasTexts) {
            // The range n - add to n covers just the new slots, so earlier identifiers survive.
            store.texts.resize(n);
            fillNewGuids(store, n - add, n);
        }
        if (store.hasStyles)
            store.styles.resize(n, style);
        if (store.hasHints)
            store.hints.resize(n);
        if (store.hasObjects)
            store.objects.resize(n, nullptr);
    }
    sorted_ = false;
}

// index may equal the row count, which appends. The cell data always goes to the end of the
// arrays; only slots_ shifts to make room, so the cost does not grow with the number of columns
// times rows.
void TCells::InsertRow(int index) {
    if (index < 0 || index > RowCount())
        ListIndexError(index);
    for (size_t c = 0; c < columns_.size(); ++c)
        placeCell(*columns_[c], columnAt(static_cast<int>(c)), TCellOrigin::coInsertRow);
    auto row = std::make_unique<TRow>();
    row->Height = defaultRowHeight_;
    slots_.insert(slots_.begin() + index, newSlot());
    records_.push_back(std::move(row));
    // A placeholder: the new row lies at index, so the reindex that follows writes its true row,
    // along with those of all the rows pushed down.
    rowOfSlot_.push_back(0);
    reindex(static_cast<size_t>(index), slots_.size());
    ++visibleCount_;
    sorted_ = false;
}

// index is a place in the whole row list, not a number among the children. Both indexes are
// checked before anything changes.
void TCells::AddChildRow(int parentIndex, int index) {
    // The pointer stays good while records_ grows, since the list holds owning pointers and the
    // records themselves do not move.
    TRow* parent = GetRow(parentIndex);
    if (index < 0 || index > RowCount())
        ListIndexError(index);
    auto row = std::make_unique<TRow>();
    row->Parent = parent;
    // Under a collapsed ancestor the row starts hidden too, not only under a collapsed parent.
    row->Shown = parent->Expanded && parent->Shown;
    row->Height = defaultRowHeight_;
    row->Level = parent->Level + 1;
    parent->AddChild();
    const bool shown = row->Shown;
    if (shown)
        ++visibleCount_;
    for (size_t c = 0; c < columns_.size(); ++c)
        placeCell(*columns_[c], columnAt(static_cast<int>(c)), TCellOrigin::coAddChildRow);
    slots_.insert(slots_.begin() + index, newSlot());
    records_.push_back(std::move(row));
    rowOfSlot_.push_back(0);
    reindex(static_cast<size_t>(index), slots_.size());
}

// Leaves the slots dense, from 0 to the row count minus one. With slots 0,1,2,3, erasing row 1
// moves slot 3 into slot 1, which makes the list 0,1,2,1; removing entry 1 leaves 0,2,1.
// visibleCount_ is the caller's to correct.
void TCells::eraseRow(int index) {
    // The last place moves into the freed one, so no array shifts.
    const int slot = slots_[static_cast<size_t>(index)];
    const int last = newSlot() - 1;
    if (slot != last) {
        const int holder = rowOfSlot_[static_cast<size_t>(last)];
        slots_[static_cast<size_t>(holder)] = slot;
        // Needed when the moved row stands before the erased one, because the closing reindex
        // starts at index and would not reach it.
        rowOfSlot_[static_cast<size_t>(slot)] = holder;
        auto fill = [&](auto& v) {
            v[static_cast<size_t>(slot)] = std::move(v[static_cast<size_t>(last)]);
        };
        fill(records_); // frees the erased row's record
        for (auto& column : columns_)
            column->eachArray(fill);
    }
    records_.pop_back();
    // Runs for the last slot too, where nothing had to be moved, so every column loses exactly one
    // cell.
    for (auto& column : columns_)
        column->eachArray([](auto& v) { v.pop_back(); });
    rowOfSlot_.pop_back();
    slots_.erase(slots_.begin() + index);
    reindex(static_cast<size_t>(index), slots_.size());
}

// Rewrites the reverse map for rows from up to but not including to. Call it for every range of
// slots_ that has shifted, or GetRowIndex and eraseRow will work with stale rows.
void TCells::reindex(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        // The slots can be scattered in memory, so the entry to be written a few steps later is
        // requested early. This affects speed only, and the bound keeps the look-ahead inside
        // slots_.
        if (i + kTellAhead < to)
            __builtin_prefetch(&rowOfSlot_[static_cast<size_t>(slots_[i + kTellAhead])], 1);
        rowOfSlot_[static_cast<size_t>(slots_[i])] = static_cast<int>(i);
    }
}

// Empties the records and both maps but not the cell arrays, so callers must clear those or have
// no columns left.
void TCells::clearSlots() {
    records_.clear();
    slots_.clear();
    rowOfSlot_.clear();
}

// visibleCount_ counts rows that are both Visible and Shown, so a row lacking either was never in
// it. The flags are read first because eraseRow frees the record.
void TCells::DeleteRow(int index) {
    const TRow* row = GetRow(index);
    if (row->Visible && row->Shown)
        --visibleCount_;
    eraseRow(index);
}

void TCells::MoveRow(int curIndex, int newIndex) {
    // Called only for the range check, as is the next line.
    GetRow(curIndex);
    GetRow(newIndex);
    auto move = [&](auto& v) {
        // The rotation shifts the rows between by one. Moving row 1 to 3 turns a,b,c,d into
        // a,c,d,b; moving 3 to 1 gives a,d,b,c.
        if (curIndex < newIndex)
            std::rotate(v.begin() + curIndex, v.begin() + curIndex + 1, v.begin() + newIndex + 1);
        else
            std::rotate(v.begin() + newIndex, v.begin() + curIndex, v.begin() + curIndex + 1);
    };
    move(slots_);
    // Only rows between the two positions changed their slot, so the rest of the map is left
    // alone.
    reindex(static_cast<size_t>(std::min(curIndex, newIndex)),
            static_cast<size_t>(std::max(curIndex, newIndex)) + 1);
    sorted_ = false;
}

void TCells::swapRows(int index1, int index2) {
    auto swap = [&](auto& v) {
        std::swap(v[static_cast<size_t>(index1)], v[static_cast<size_t>(index2)]);
    };
    swap(slots_);
    // slots_ is already swapped here, so each lookup finds the slot now standing at that row.
    rowOfSlot_[static_cast<size_t>(slots_[static_cast<size_t>(index1)])] = index1;
    rowOfSlot_[static_cast<size_t>(slots_[static_cast<size_t>(index2)])] = index2;
}

void TCells::SwapRows(int index1, int index2) {
    GetRow(index1);
    GetRow(index2);
    swapRows(index1, index2);
}

void TCells::ClearRows() {
    for (auto& column : columns_)
        column->eachArray([](auto& v) { v.clear(); });
    clearSlots();
    visibleCount_ = 0;
    sorted_ = false;
    // Swapping with an empty vector gives the memory back, which clear() would not promise.
    std::vector<int>().swap(spareSlots_);
}

// Changes only this row's Shown flag; neither Expanded nor the rows below it are touched. A row
// with Visible off is not counted either way, so the count moves only when Visible is on.
void TCells::ExpandRow(int index, bool value) {
    TRow* row = GetRow(index);
    if (row->Shown == value)
        return;
    row->Shown = value;
    if (row->Visible)
        visibleCount_ += value ? 1 : -1;
}

// The mirror of ExpandRow for the Visible flag: a row hidden by a collapsed ancestor can change it
// without altering the count.
void TCells::ShowRow(int index, bool value) {
    TRow* row = GetRow(index);
    if (row->Visible == value)
        return;
    row->Visible = value;
    if (row->Shown)
        visibleCount_ += value ? 1 : -1;
}

void TCells::MoveChildRow(int index, TRow* row) {
    TRow* target = GetRow(index);
    target->Shown = row->Expanded;
    target->Height = defaultRowHeight_;
}

// ---- columns ------------------------------------------------------------------------------------

void TCells::ColumnsChange(TColumnsOperation operation, int index1, int index2) {
    switch (operation) {
    case TColumnsOperation::opAdd:
        AddColumn();
        break;
    case TColumnsOperation::opDelete:
        DeleteColumn(index1);
        break;
    case TColumnsOperation::opClear:
        ClearColumns();
        break;
    case TColumnsOperation::opInsert:
        InsertColumn(index1);
        break;
    case TColumnsOperation::opMove:
        MoveColumn(index1, index2);
        break;
    }
}

void TCells::AddColumn() {
    if (ColumnCount() >= MaxColumns)
        throw classlib::Exception("A grid holds at most " + std::to_string(MaxColumns) +
                                  " columns");
    // The new column is read as the last of the grid's list, so the list must grow before this is
    // called. Existing rows get their cells at once.
    columns_.push_back(makeColumn(columnAt(columnsOwner_->Count() - 1), TCellOrigin::coAddRow));
}

void TCells::InsertColumn(int index) {
    if (ColumnCount() >= MaxColumns)
        throw classlib::Exception("A grid holds at most " + std::to_string(MaxColumns) +
                                  " columns");
    if (index < 0 || index > ColumnCount())
        ListIndexError(index);
    // columnAt(index) must already be the new column, while columns_ still has the old one at that
    // place until the insert.
    columns_.insert(columns_.begin() + index,
                    makeColumn(columnAt(index), TCellOrigin::coInsertColumn));
    sorted_ = false;
}

void TCells::DeleteColumn(int index) {
    if (index < 0 || index >= ColumnCount())
        ListIndexError(index);
    columns_.erase(columns_.begin() + index);
    // Without columns there is nothing to hold rows, so the rows go with the last one.
    if (columns_.empty()) {
        clearSlots();
        visibleCount_ = 0;
    }
}

void TCells::MoveColumn(int curIndex, int newIndex) {
    if (curIndex < 0 || curIndex >= ColumnCount())
        ListIndexError(curIndex);
    if (newIndex < 0 || newIndex >= ColumnCount())
        ListIndexError(newIndex);
    auto column = std::move(columns_[static_cast<size_t>(curIndex)]);
    columns_.erase(columns_.begin() + curIndex);
    // newIndex is the final position, counted after the removal: moving 0 to 2 in A,B,C leaves B,C
    // and then gives B,C,A. Only the owning pointer moves, so cells bound to the column still
    // point at it.
    columns_.insert(columns_.begin() + newIndex, std::move(column));
}

void TCells::ClearColumns() {
    columns_.clear();
    clearSlots();
    visibleCount_ = 0;
}

} // namespace grid
