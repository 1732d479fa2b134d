/*
 * Implements two kinds of column that stand side by side on the custom column and share one style
 * and one key rule. The text of the virtual column goes through the program: DoGetText offers a
 * handler a string to fill, and DoSetText hands it an edited one. The GUID column has no such
 * events and names a display class of its own.
 */
#include "grid/engine/columns/virtual_columns.h"

#include "grid/controls/edit/vl_edit.h"
#include "grid/engine/display/text_displays.h"

namespace grid {

namespace {

// Both kinds return this set, so a flag changed here changes for the two together.
TColumnStyle plainTextStyle() {
    return TColumnStyleFlag::csCanEdit | TColumnStyleFlag::csFitToLargest |
           TColumnStyleFlag::csTextFitHint;
}

} // namespace

// ---- TVlVirtualColumn ---------------------------------------------------------------------------

TVlVirtualColumn::TVlVirtualColumn(classlib::TComponent* owner) : TVlCustomColumn(owner) {
    SetDefaultValue({});
    // Added to the options the base has set, whereas the text column replaces the whole set.
    SetOptions(Options() | TColumnOption::coShowTextFitHint);
    SetSortType(TSortType::stAlphabetic);
    SetColumnType(TColumnType::ctVirtual);
}

void TVlVirtualColumn::DoGetText(int ACol, int ARow, std::u16string& value) {
    // The handler writes into the caller's string, so what the caller put there beforehand remains
    // if the handler leaves it alone.
    if (OnGetText)
        OnGetText(this, ACol, ARow, value);
}

void TVlVirtualColumn::DoSetText(int ACol, int ARow, const std::u16string& value) {
    if (OnSetText)
        OnSetText(this, ACol, ARow, value);
}

TCellEditorClass TVlVirtualColumn::GetCellEditorClass() const {
    return EditorClassOf<TVlEdit>();
}

TColumnDisplayClass TVlVirtualColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TTextColumnDisplay>();
}

TColumnStyle TVlVirtualColumn::GetColumnStyle() const {
    return plainTextStyle();
}

std::u16string TVlVirtualColumn::GetDrawText(TCellInfo cellInfo) {
    // A TextBefore of "no. " and a cell of "7" give "no. 7". An empty cell still shows the added
    // texts.
    return textBefore_ + cellInfo.AsString + textAfter_;
}

bool TVlVirtualColumn::IsKeyValid(char16_t key) {
    return key > 32;
}

void TVlVirtualColumn::Assign(const TVlCustomColumn& source) {
    TVlCustomColumn::Assign(source);
    // A GUID column fails this cast although it has the same three fields, as neither kind derives
    // from the other. Only the base part is copied then.
    if (auto* other = dynamic_cast<const TVlVirtualColumn*>(&source)) {
        autoExecute_ = other->autoExecute_;
        textAfter_ = other->textAfter_;
        textBefore_ = other->textBefore_;
    }
}

// ---- TVlGuidColumn ------------------------------------------------------------------------------

TVlGuidColumn::TVlGuidColumn(classlib::TComponent* owner) : TVlCustomColumn(owner) {
    SetDefaultValue({});
    SetOptions(Options() | TColumnOption::coShowTextFitHint);
    SetSortType(TSortType::stAlphabetic);
    SetColumnType(TColumnType::ctGuid);
}

TCellEditorClass TVlGuidColumn::GetCellEditorClass() const {
    return EditorClassOf<TVlEdit>();
}

TColumnDisplayClass TVlGuidColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TVlGuidColumnDisplay>();
}

TColumnStyle TVlGuidColumn::GetColumnStyle() const {
    return plainTextStyle();
}

bool TVlGuidColumn::IsKeyValid(char16_t key) {
    // The test is the same as in the virtual column: 33 starts an edit, the space at 32 does not.
    return key > 32;
}

void TVlGuidColumn::Assign(const TVlCustomColumn& source) {
    TVlCustomColumn::Assign(source);
    if (auto* other = dynamic_cast<const TVlGuidColumn*>(&source)) {
        autoExecute_ = other->autoExecute_;
        textAfter_ = other->textAfter_;
        textBefore_ = other->textBefore_;
    }
}

} // namespace grid
