// The cells of the GUID and virtual columns.
#include "classlib/format/number_format.h"
#include "grid/controls/edit/vl_edit.h"
#include "grid/engine/columns/columns.h"
#include "grid/engine/columns/virtual_columns.h"
#include "grid/engine/memory/cell_text.h"
#include "grid/engine/memory/cells.h"

namespace grid {

// ---- GUID ---------------------------------------------------------------------------------------

std::u16string TGuidCell::GetAsString() {
    return text();
}

bool TGuidCell::GetAsBoolean() {
    // The typed getters parse the GUID's text, so the outcome for text of another kind rests with
    // the converter.
    return StrToBool(cellUtf8(GetAsString()));
}

classlib::TDateTime TGuidCell::GetAsDateTime() {
    return classlib::StrToDateTime(cellUtf8(GetAsString()));
}

double TGuidCell::GetAsFloat() {
    return classlib::StrToFloat(cellUtf8(GetAsString()));
}

int TGuidCell::GetAsInteger() {
    return classlib::StrToInt(cellUtf8(GetAsString()));
}

void TGuidCell::SetAsString(const std::u16string& value) {
    // Raises before anything changes.
    const classlib::TGUID guid = classlib::StringToGUID(cellUtf8(value));
    // The text kept is the GUID formatted anew, so different spellings of one GUID end up stored
    // alike. The base is called afterwards, with the spelling the caller gave.
    text() = cellText(classlib::GUIDToString(guid));
    TCell::SetAsString(value);
}

void TGuidCell::SetAsBoolean(bool value) {
    // The typed setters turn their value into text and take the same road, so text that is not a
    // GUID raises in SetAsString and leaves the cell as it was.
    SetAsString(cellText(BoolToStr(value)));
}

void TGuidCell::SetAsDateTime(classlib::TDateTime value) {
    SetAsString(cellText(classlib::DateTimeToStr(value)));
}

void TGuidCell::SetAsFloat(double value) {
    SetAsString(cellText(classlib::FloatToStr(value)));
}

void TGuidCell::SetAsInteger(int value) {
    SetAsString(cellText(classlib::IntToStr(value)));
}

classlib::TGUID TGuidCell::GetAsGuid() {
    classlib::TGUID guid;
    // The Try form reports failure through its result instead of raising, so reading a cell
    // without a valid GUID does not interrupt the caller.
    classlib::TryStringToGUID(cellUtf8(text()), guid);
    return guid;
}

void TGuidCell::SetAsGuid(const classlib::TGUID& value) {
    // The value is a GUID already, so it is formatted without the parsing SetAsString needs.
    text() = cellText(classlib::GUIDToString(value));
}

// ---- virtual ------------------------------------------------------------------------------------

TVlVirtualColumn* TVirtualCell::column(int& col) {
    // The position is looked up for each access, because columns can be moved or deleted while the
    // cell lives.
    col = Cells->IndexOfCellColumn(column_);
    // Covers a column no longer found, a store without a collection and a collection shorter than
    // the store's columns.
    if (col < 0 || !Cells->Columns() || col >= Cells->Columns()->Count())
        return nullptr;
    // Gives null for a column of another type, though col is set by then; callers have to test the
    // pointer, not col.
    return dynamic_cast<TVlVirtualColumn*>((*Cells->Columns())[col]);
}

std::u16string TVirtualCell::GetAsString() {
    // The text comes from the column on every read and is not kept in the cell; without an owning
    // column the result is empty.
    std::u16string value;
    int col = -1;
    if (TVlVirtualColumn* owner = column(col))
        owner->DoGetText(col, row_, value);
    return value;
}

bool TVirtualCell::GetAsBoolean() {
    return StrToBool(cellUtf8(GetAsString()));
}

classlib::TDateTime TVirtualCell::GetAsDateTime() {
    return classlib::StrToDateTime(cellUtf8(GetAsString()));
}

double TVirtualCell::GetAsFloat() {
    return classlib::StrToFloat(cellUtf8(GetAsString()));
}

int TVirtualCell::GetAsInteger() {
    return classlib::StrToInt(cellUtf8(GetAsString()));
}

void TVirtualCell::SetAsString(const std::u16string& value) {
    int col = -1;
    // The column receives the text first and the base afterwards, and the base is called even when
    // no column was found.
    if (TVlVirtualColumn* owner = column(col))
        owner->DoSetText(col, row_, value);
    TCell::SetAsString(value);
}

void TVirtualCell::SetAsBoolean(bool value) {
    // The column takes text, so the value goes to it in that form; the base then gets the value in
    // its own type as well.
    SetAsString(cellText(BoolToStr(value)));
    TCell::SetAsBoolean(value);
}

void TVirtualCell::SetAsDateTime(classlib::TDateTime value) {
    SetAsString(cellText(classlib::DateTimeToStr(value)));
    TCell::SetAsDateTime(value);
}

void TVirtualCell::SetAsFloat(double value) {
    SetAsString(cellText(classlib::FloatToStr(value)));
    TCell::SetAsFloat(value);
}

void TVirtualCell::SetAsInteger(int value) {
    SetAsString(cellText(classlib::IntToStr(value)));
    TCell::SetAsInteger(value);
}

} // namespace grid
