#pragma once
// The drop-down list of the combo box: the rows of a string list, one fixed-height row each,
// optionally with an image, the row under the mouse highlighted, its own scroll bar when there
// are more rows than fit, and a click handing the clicked row to the edit. The font popup draws
// each row in the font it names.
#include "classlib/component/strings.h"
#include "classlib/graphics/image_list.h"
#include "grid/controls/base/common.h"
#include "grid/controls/popup/popup_control.h"

#include <QPointer>
#include <functional>
#include <string>

namespace grid {

using TVlDrawItemEvent =
    std::function<void(QObject* Sender, int Index, const TRect& Rect, TVlItemState State)>;

// The value part of a name=value row: the text after the first '='; a row without one is its
// value as a whole.
std::string RowValue(const std::string& row);
// The name part: the text before the first '=', empty without one.
std::string RowName(const std::string& row);

class TVlPopupList : public TVlPopupControl {
    Q_OBJECT
public:
    explicit TVlPopupList(TVlPopupEdit* edit);
    explicit TVlPopupList(classlib::TComponent* owner = nullptr);

    // The rows: the list keeps the reference it is given.
    classlib::TStringList* Items() const { return items_; }
    void SetItems(classlib::TStringList* value) { items_ = value; }
    // Images by row index; dropped when the image list goes.
    classlib::TCustomImageList* Images() const { return images_; }
    void SetImages(classlib::TCustomImageList* value) { images_ = value; }
    bool ShowImages() const { return showImages_; }
    void SetShowImages(bool value) { showImages_ = value; }
    TItemsDisplayMode DisplayMode() const { return displayMode_; }
    void SetDisplayMode(TItemsDisplayMode value) { displayMode_ = value; }
    TDrawingOptions DrawingOptions() const { return drawingOptions_; }
    void SetDrawingOptions(TDrawingOptions value) { drawingOptions_ = value; }
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int value) { dropDownCount_ = value; }
    // 0 or less is stored as 1.
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int value) { itemHeight_ = value <= 0 ? 1 : value; }
    // The edit's row; scrolls it into view and highlights it.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int value);
    // The highlighted row; the old and the new row repaint.
    int HoverIndex() const { return hoverIndex_; }
    void SetHoverIndex(int value);
    int PreviousHoverIndex() const { return previousHover_; }
    TColor DropDownColor() const { return dropDownColor_; }
    void SetDropDownColor(TColor value) { dropDownColor_ = value; }
    TColor SelectionColor() const { return selectionColor_; }
    void SetSelectionColor(TColor value) { selectionColor_ = value; }
    TColor HighlightTextColor() const { return highlightTextColor_; }
    void SetHighlightTextColor(TColor value) { highlightTextColor_ = value; }

    // Control height div ItemHeight.
    int GetVisibleCount() const;
    // Invalidates the row's strip.
    void RefreshItem(int index);
    // The part of row `index` after its name and '=' (a row without '=' whole); empty for a
    // negative index.
    std::string GetValueFromIndex(int index) const;

    virtual int GetItemCount() const;
    virtual int GetVertScrollMax() const;
    // The default painting of one row: its image, then its text by DisplayMode.
    virtual void DrawItem(int index, const TRect& rect);

    void AcquireValue(int x, int y) override;
    void Popup(int x, int y) override;
    int GetVertOffset(int oldPosition, int newPosition) override;

    TVlDrawItemEvent OnDrawItem;

protected:
    virtual void DoDrawItem(int index, const TRect& rect, TVlItemState state);
    void Paint() override;
    void CreateWnd() override;
    void MouseMove(TShiftState shift, int x, int y) override;
    // The row under a client y inside the control rectangle.
    int rowAt(int y) const;

private:
    void setUp();

    classlib::TStringList* items_ = nullptr;
    QPointer<classlib::TCustomImageList> images_;
    bool showImages_ = false;
    TItemsDisplayMode displayMode_ = TItemsDisplayMode::dmDefault;
    TDrawingOptions drawingOptions_ = TDrawingOptions::doNormal;
    int dropDownCount_ = 8;
    int itemHeight_ = 16;
    int itemIndex_ = -1;
    int hoverIndex_ = -1;
    int previousHover_ = 0;
    TColor dropDownColor_ = 0;
    TColor selectionColor_ = 0;
    TColor highlightTextColor_ = 0;
};

// The list of the font combo box: each row in the font it names.
class TFontPopup : public TVlPopupList {
    Q_OBJECT
public:
    using TVlPopupList::TVlPopupList;
    void DrawItem(int index, const TRect& rect) override;
};

} // namespace grid
