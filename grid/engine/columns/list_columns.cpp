/*
 * Moves values between a column's items and a combo box editor: BeginEditing loads the items and
 * settings, UpdateEdit selects the row that matches the editor's text, and the list column's
 * ApplyEditing turns the selected row into a stored index. Each BeginEditing runs its base version
 * first, because the strings column fills the editor's list and the descendants then set the style
 * or reorder the rows. In a sorted list column these steps share editorOrder_, which must match
 * the rows last loaded into the built-in editor. Items are held as ANSI strings and converted
 * wherever they meet wide text.
 */
#include "grid/engine/columns/list_columns.h"

#include "classlib/format/number_format.h"
#include "grid/controls/edit/combo_box.h"
#include "grid/engine/display/list_displays.h"
#include "platform/text_codec.h"

#include <QString>
#include <algorithm>
#include <numeric>

namespace grid {

int LocateKey(char16_t key, const classlib::TStringList& items) {
    const QString k = QString(QChar(key));
    for (int i = 0; i < items.Count(); ++i) {
        const std::string& item = items.Strings(i);
        if (item.empty())
            continue;
        // The whole item is decoded before its first character is taken, since in a multi-byte
        // code page the first byte may be only part of a character.
        const QString first = platform::fromAnsi(item).left(1);
        if (first.compare(k, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// ---- TVlStringsColumn ---------------------------------------------------------------------------

TVlStringsColumn::TVlStringsColumn(classlib::TComponent* owner)
    : TVlPopupColumn(owner), items_(std::make_unique<classlib::TStringList>()) {
    SetDefaultValue({});
}

TVlStringsColumn::~TVlStringsColumn() = default;

void TVlStringsColumn::SetDisplayMode(TDisplayMode value) {
    displayMode_ = value;
    Refresh(TGridArea::gaNone);
}

TColumnDisplayClass TVlStringsColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TStringsColumnDisplay>();
}

void TVlStringsColumn::BeginEditing() {
    TVlPopupColumn::BeginEditing();
    // The cast yields null both for a missing editor and for one of another kind; either way no
    // setting is passed on.
    auto* editor = dynamic_cast<TVlComboBox*>(Editor());
    if (!editor)
        return;
    editor->SetAutoDropDown(autoDropDown_);
    editor->SetDropDownCount(dropDownCount_);
    editor->SetImages(images_);
    // Sorting is switched off before the items are copied, so that a row number in the editor
    // equals the item's index. The list column relies on this whenever it has no map of its own.
    editor->Items().SetSorted(false);
    editor->Items().Assign(*items_);
    editor->SetListWidth(listWidth_);
    editor->SetPreviewBorder(false);
    editor->SetShowPreview(displayMode_ != TDisplayMode::dmTextOnly);
}

void TVlStringsColumn::Assign(const TVlCustomColumn& source) {
    TVlTextColumn::Assign(source);
    if (auto* strings = dynamic_cast<const TVlStringsColumn*>(&source)) {
        dropDownCount_ = strings->dropDownCount_;
        items_->Assign(*strings->items_);
    }
}

// ---- TVlComboBoxColumn --------------------------------------------------------------------------

TCellEditorClass TVlComboBoxColumn::GetCellEditorClass() const {
    // BeginEditing and UpdateEdit cast the editor to this class; naming one not derived from it
    // would turn both into no-ops.
    return EditorClassOf<TVlComboBox>();
}

bool TVlComboBoxColumn::IsKeyValid(char16_t key) {
    if (style_ == TComboBoxStyle::cbsDropDownList)
        return LocateKey(key, Items()) >= 0;
    return TVlStringsColumn::IsKeyValid(key);
}

void TVlComboBoxColumn::BeginEditing() {
    TVlStringsColumn::BeginEditing();
    auto* editor = dynamic_cast<TVlComboBox*>(Editor());
    if (!editor)
        return;
    editor->SetStyle(style_ == TComboBoxStyle::cbsDropDownList ? TDropDownStyle::dsDropDownList
                                                               : TDropDownStyle::dsDropDown);
    editor->SetDisplayMode(dataMode_);
}

// Matters only for the fixed list, where the text must correspond to a selected row. Text found in
// no row leaves the selection as it was.
void TVlComboBoxColumn::UpdateEdit() {
    if (style_ != TComboBoxStyle::cbsDropDownList)
        return;
    auto* editor = dynamic_cast<TVlComboBox*>(InplaceEdit() ? InplaceEdit() : Editor());
    if (!editor)
        return;
    const int index = editor->Items().IndexOf(platform::wideToAnsi(editor->TextW()));
    if (index >= 0)
        editor->SetItemIndex(index);
}

void TVlComboBoxColumn::Assign(const TVlCustomColumn& source) {
    TVlStringsColumn::Assign(source);
    if (auto* combo = dynamic_cast<const TVlComboBoxColumn*>(&source)) {
        dataMode_ = combo->dataMode_;
        style_ = combo->style_;
    }
}

// ---- TVlListColumn ------------------------------------------------------------------------------

namespace {

// Returns false when the text is not an integer; callers must then not use `index`.
bool readIndex(const std::u16string& text, int& index) {
    return classlib::TryStrToInt(platform::wideToAnsi(text), index);
}

} // namespace

TVlListColumn::TVlListColumn(classlib::TComponent* owner) : TVlStringsColumn(owner) {
    // Cells hold indexes, so the default is the first item instead of the empty text set by the
    // base. Sorting compares the indexes, not the item texts.
    SetDefaultValue(u"0");
    SetSortType(TSortType::stNumeric);
    SetColumnType(TColumnType::ctInteger);
}

TCellEditorClass TVlListColumn::GetCellEditorClass() const {
    return EditorClassOf<TVlComboBox>();
}

std::u16string TVlListColumn::GetDrawText(TCellInfo cellInfo) {
    const int index = cellInfo.AsInteger;
    // With three items, indexes 0 to 2 are drawn; -1 or 3 gives an empty text without TextBefore
    // and TextAfter.
    if (index < 0 || index >= Items().Count())
        return {};
    return TextBefore() + platform::ansiToWide(Items().Strings(index)) + TextAfter();
}

std::u16string TVlListColumn::GetInputDrawText() {
    int index = 0;
    // The order of the tests matters: the range is checked only once the text has been parsed.
    // With items Red and Green, the input "1" gives Green, unframed.
    if (InputValue().empty() || !readIndex(InputValue(), index) || index < 0 ||
        index >= Items().Count())
        return {};
    return platform::ansiToWide(Items().Strings(index));
}

std::u16string TVlListColumn::GetInputValue() {
    return GetInputDrawText();
}

bool TVlListColumn::IsKeyValid(char16_t key) {
    return LocateKey(key, Items()) >= 0;
}

// A row outside the map comes back unchanged, which covers the unsorted list, whose map is empty,
// and -1 for no selection. For Pear, Apple, Fig the map is 1, 2, 0, so row 0 is item 1.
int TVlListColumn::itemOfEditorRow(int row) const {
    if (row < 0 || row >= static_cast<int>(editorOrder_.size()))
        return row;
    return editorOrder_[static_cast<size_t>(row)];
}

// The reverse lookup: with the map 1, 2, 0, item 0 is in row 2. An index that is not in a filled
// map gives -1.
int TVlListColumn::editorRowOfItem(int item) const {
    if (editorOrder_.empty())
        return item;
    const auto at = std::find(editorOrder_.begin(), editorOrder_.end(), item);
    return at == editorOrder_.end() ? -1 : static_cast<int>(at - editorOrder_.begin());
}

void TVlListColumn::BeginEditing() {
    TVlStringsColumn::BeginEditing();
    // Cleared before any return, so that a map left from a sorted edit is not applied to an
    // unsorted list.
    editorOrder_.clear();
    auto* editor = dynamic_cast<TVlComboBox*>(Editor());
    if (!editor)
        return;
    editor->SetStyle(TDropDownStyle::dsDropDownList);
    if (!listSorted_)
        return;
    // The editor shows the items sorted; the cells keep indexes into Items, so the rows of the
    // editor's list are mapped back on the way out.
    editorOrder_.resize(static_cast<size_t>(Items().Count()));
    std::iota(editorOrder_.begin(), editorOrder_.end(), 0);
    // Being stable, the sort keeps items that differ only in case in their Items order.
    std::stable_sort(editorOrder_.begin(), editorOrder_.end(), [this](int a, int b) {
        return platform::fromAnsi(Items().Strings(a))
                   .compare(platform::fromAnsi(Items().Strings(b)), Qt::CaseInsensitive) < 0;
    });
    classlib::TStringList& shown = editor->Items();
    shown.Clear();
    // Each item's object moves with its text, so both stay on the same row.
    for (int item : editorOrder_)
        shown.AddObject(Items().Strings(item), Items().Objects(item));
}

void TVlListColumn::UpdateEdit() {
    TVlCustomEdit* used = InplaceEdit() ? InplaceEdit() : Editor();
    auto* editor = dynamic_cast<TVlComboBox*>(used);
    if (!editor)
        return;
    if (editor->TextW().empty()) {
        editor->SetItemIndex(0);
        return;
    }
    int item = -1;
    // Set again because a failed parse may have written to `item`.
    if (!readIndex(editor->TextW(), item))
        item = -1;
    // BeginEditing reorders only the built-in editor's list, so the index is mapped for that one
    // alone; an in-place editor takes it as its row.
    editor->SetItemIndex(editor == Editor() ? editorRowOfItem(item) : item);
}

void TVlListColumn::ApplyEditing(std::u16string& value) {
    TVlComboBox* editor = nullptr;
    if (InplaceEdit()) {
        editor = dynamic_cast<TVlComboBox*>(InplaceEdit());
        // An in-place editor that is not a combo box leaves `value` untouched; the built-in editor
        // is not consulted instead.
        if (!editor)
            return;
    } else {
        editor = dynamic_cast<TVlComboBox*>(Editor());
    }
    if (!editor)
        return;
    const int row = editor->ItemIndex();
    // Only a chosen row of the built-in editor goes through the map; -1 skips it and is written as
    // "-1".
    const int item = editor == Editor() && row >= 0 ? itemOfEditorRow(row) : row;
    value = platform::ansiToWide(classlib::IntToStr(item));
}

} // namespace grid
