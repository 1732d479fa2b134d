#pragma once
// The kinds that offer a list of items in a drop-down editor: the combo box column, whose cells
// hold text, and the list column, whose cells hold the index of the chosen item. Both derive
// from the strings column, which holds the items and how they are shown.
#include "classlib/component/strings.h"
#include "classlib/graphics/image_list.h"
#include "grid/engine/columns/text_columns.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace grid {

// The first item whose first character is `key` ignoring case; empty items are skipped; -1
// when none starts so.
int LocateKey(char16_t key, const classlib::TStringList& items);

enum class TComboBoxStyle { cbsDropDown, cbsDropDownList };

// Abstract: only its descendants, which name the combo box editor, exist.
class TVlStringsColumn : public TVlPopupColumn {
    Q_OBJECT
public:
    explicit TVlStringsColumn(classlib::TComponent* owner = nullptr);
    ~TVlStringsColumn() override;

    bool AutoDropDown() const { return autoDropDown_; }
    void SetAutoDropDown(bool value) { autoDropDown_ = value; }
    TDisplayMode DisplayMode() const { return displayMode_; }
    void SetDisplayMode(TDisplayMode value);
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int value) { dropDownCount_ = value; }
    // A reference: cleared when the image list is destroyed.
    classlib::TCustomImageList* Images() const { return images_; }
    void SetImages(classlib::TCustomImageList* value) { images_ = value; }
    classlib::TStringList& Items() { return *items_; }
    const classlib::TStringList& Items() const { return *items_; }
    void SetItems(const classlib::TStringList& value) { items_->Assign(value); }
    int ListWidth() const { return listWidth_; }
    void SetListWidth(int value) { listWidth_ = value; }

    TColumnDisplayClass GetColumnDisplayClass() const override;
    void BeginEditing() override;
    // Copies DropDownCount and Items beside the text column's properties.
    void Assign(const TVlCustomColumn& source) override;

private:
    bool autoDropDown_ = false;
    TDisplayMode displayMode_ = TDisplayMode::dmTextOnly;
    int dropDownCount_ = 8;
    QPointer<classlib::TCustomImageList> images_;
    std::unique_ptr<classlib::TStringList> items_;
    int listWidth_ = 0;
};

class TVlComboBoxColumn : public TVlStringsColumn {
    Q_OBJECT
public:
    explicit TVlComboBoxColumn(classlib::TComponent* owner = nullptr) : TVlStringsColumn(owner) {}

    TItemsDisplayMode DataMode() const { return dataMode_; }
    void SetDataMode(TItemsDisplayMode value) { dataMode_ = value; }
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle value) { style_ = value; }

    TCellEditorClass GetCellEditorClass() const override;
    // With cbsDropDownList only keys that start an item.
    bool IsKeyValid(char16_t key) override;
    void BeginEditing() override;
    void UpdateEdit() override;
    void Assign(const TVlCustomColumn& source) override;

private:
    TItemsDisplayMode dataMode_ = TItemsDisplayMode::dmDefault;
    TComboBoxStyle style_ = TComboBoxStyle::cbsDropDown;
};

// Cells hold the index of an item in Items (in Items' own order, whatever the editor shows).
class TVlListColumn : public TVlStringsColumn {
    Q_OBJECT
    // The editor's list is sorted; the rows are not sorted by this column.
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
public:
    explicit TVlListColumn(classlib::TComponent* owner = nullptr);

    bool Sorted() const { return listSorted_; }
    void SetSorted(bool value) { listSorted_ = value; }

    TCellEditorClass GetCellEditorClass() const override;
    // The item of the cell's index, framed by TextBefore and TextAfter; empty outside Items.
    std::u16string GetDrawText(TCellInfo cellInfo) override;
    std::u16string GetInputDrawText() override;
    std::u16string GetInputValue() override;
    bool IsKeyValid(char16_t key) override;
    // The chosen item's index in Items, -1 when none is chosen.
    void ApplyEditing(std::u16string& value) override;
    void BeginEditing() override;
    void UpdateEdit() override;

private:
    // The index in Items of each row of the built-in editor's list.
    int itemOfEditorRow(int row) const;
    int editorRowOfItem(int item) const;

    bool listSorted_ = false;
    std::vector<int> editorOrder_;
};

} // namespace grid
