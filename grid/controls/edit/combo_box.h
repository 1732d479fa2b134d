#pragma once
// The combo box: a popup edit that chooses one row of a string list, shown whole, by name or by
// value, with optional images. Typing searches the rows by prefix: the editable style fills in
// and selects the rest of the matching row, the list style collects the typed characters in a
// buffer that starts afresh after a pause. The font combo box lists the screen's fonts, each row
// in its own face.
#include "classlib/component/strings.h"
#include "classlib/graphics/image_list.h"
#include "grid/controls/edit/button_edit.h"
#include "grid/controls/popup/popup_list.h"

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

namespace grid {

class TVlComboBox : public TVlPopupEdit {
    Q_OBJECT
public:
    explicit TVlComboBox(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlComboBox() override;

    // The rows (owned; writing copies into them).
    classlib::TStringList& Items() { return *items_; }
    void SetItems(const classlib::TStringList& value) { items_->Assign(value); }
    int ItemIndex() const { return itemIndex_; }
    // No range check; the text follows (unless loading), the list's row and the preview too.
    void SetItemIndex(int value);
    TItemsDisplayMode DisplayMode() const { return displayMode_; }
    void SetDisplayMode(TItemsDisplayMode value) { displayMode_ = value; }
    TDrawingOptions DrawingOptions() const { return drawingOptions_; }
    void SetDrawingOptions(TDrawingOptions value) { drawingOptions_ = value; }
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int value) { dropDownCount_ = value; }
    TColor DropDownColor() const { return dropDownColor_; }
    void SetDropDownColor(TColor value) { dropDownColor_ = value; }
    TColor SelectionColor() const { return selectionColor_; }
    void SetSelectionColor(TColor value) { selectionColor_ = value; }
    TColor HighlightTextColor() const { return highlightTextColor_; }
    void SetHighlightTextColor(TColor value) { highlightTextColor_ = value; }
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int value) { itemHeight_ = value; }
    // 0 or less: the edit's width. The list is never narrower than the edit.
    int ListWidth() const { return listWidth_; }
    void SetListWidth(int value) { listWidth_ = value; }
    // Row images; a reference, dropped when the image list goes.
    classlib::TCustomImageList* Images() const { return images_; }
    void SetImages(classlib::TCustomImageList* value) { images_ = value; }
    // Open the list at the first typed character; Tab closes it.
    bool AutoDropDown() const { return autoDropDown_; }
    void SetAutoDropDown(bool value) { autoDropDown_ = value; }
    // Milliseconds after which the list style's search starts afresh.
    uint32_t AutoCompleteDelay() const { return autoCompleteDelay_; }
    void SetAutoCompleteDelay(uint32_t value) { autoCompleteDelay_ = value; }
    // The typed characters the list style searches with.
    const std::u16string& SearchBuffer() const { return buffer_; }

    // The drop-down list (made when first needed).
    TVlPopupList* List();

    // The name and value parts of the chosen row; empty when no row is chosen.
    std::string ItemName() const;
    std::string ItemValue() const;
    // Row `index` from just after its name and '=' (a row without '=' whole), or in dmDefault
    // from the '=' on; empty for a negative index.
    std::string GetValueFromIndex(int index) const;
    bool IndexInRange(int index) const;
    // The text shown for the chosen row (empty for none).
    void SetTextFromItemIndex();
    // Chooses the first row that starts with `text` (ignoring case); the text completes as the
    // style wants it. False when no row matches (nothing changes), or for an empty text (no row).
    bool SelectItem(std::u16string& text);
    // The first row starting with `key` (ignoring case), after the chosen row when that one
    // starts with it; -1 when none.
    int LocateKey(char16_t key) const;
    // The first row SelectItem would choose for `text`, changing nothing; -1 when none.
    int SearchFor(const std::u16string& text) const;

    void SetStyle(TDropDownStyle value) override;
    void Loaded() override;
    void PaintPreview(TCanvas& canvas, const TRect& rect) override;
    // The text comes from the chosen row.
    void ApplyInput(const std::string& text) override;
    void BeforeDrop(TPoint& point) override;
    void DoDropDownInput(QObject* sender, const std::string& text) override;

    TVlDrawItemEvent OnDrawItem;

protected:
    TVlPopupControl* NewPopupControl() override;
    virtual void DoDrawItem(QObject* sender, int index, const TRect& rect, TVlItemState state);
    void DoTextChange() override;
    bool DoMouseWheelDown(TShiftState shift, const TPoint& mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, const TPoint& mousePos) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    // The text a row is searched by: its value in dmValueList, else the row.
    std::u16string searchText(int index) const;

private:
    void wheel(int step);
    void backspace();

    std::unique_ptr<classlib::TStringList> items_;
    int itemIndex_ = -1;
    TItemsDisplayMode displayMode_ = TItemsDisplayMode::dmDefault;
    TDrawingOptions drawingOptions_ = TDrawingOptions::doNormal;
    int dropDownCount_ = 8;
    TColor dropDownColor_ = classlib::clWindow;
    TColor selectionColor_ = classlib::clHighlight;
    TColor highlightTextColor_ = classlib::clHighlightText;
    int itemHeight_ = 16;
    int listWidth_ = 0;
    QPointer<classlib::TCustomImageList> images_;
    bool autoDropDown_ = false;
    uint32_t autoCompleteDelay_ = 750;
    std::u16string buffer_;
    uint32_t lastKeyTime_ = 0;
};

class TVlFontComboBox : public TVlComboBox {
    Q_OBJECT
public:
    // Filled with the screen's font names.
    explicit TVlFontComboBox(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

    void BeforeDrop(TPoint& point) override;
    void PaintPreview(TCanvas& canvas, const TRect& rect) override;

protected:
    TVlPopupControl* NewPopupControl() override;
};

} // namespace grid
