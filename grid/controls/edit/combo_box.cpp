/*
 * Keeps one chosen row, itemIndex_, and derives the shown text, the list's row and the preview
 * from it. Picks in the list, arrow keys, the wheel and matches of typed text all end in
 * SetItemIndex, which updates these in turn. Typed characters go from KeyPress through a search
 * text to SelectItem, which completes the text or the buffer. Text changes and events can run
 * handlers that delete the control, hence the QPointer checks before members are used again.
 */
#include "grid/controls/edit/combo_box.h"

#include "classlib/canvas/screen_fonts.h"
#include "grid/controls/base/draw_providers.h"
#include "platform/clock.h"
#include "platform/text_codec.h"

#include <QPointer>
#include <QString>

namespace grid {

using namespace classlib;

namespace {

std::u16string wide(const std::string& s) {
    return platform::ansiToWide(s);
}

// Whether `row` starts with `prefix`, letters compared without regard to case.
bool startsWithText(const std::u16string& row, const std::u16string& prefix) {
    if (row.size() < prefix.size())
        return false;
    const QString head = QString::fromStdU16String(row.substr(0, prefix.size()));
    return head.compare(QString::fromStdU16String(prefix), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- TVlComboBox -------------------------------------------------------------------------------

TVlComboBox::TVlComboBox(TComponent* owner, QWidget* parent)
    : TVlPopupEdit(owner, parent), items_(std::make_unique<TStringList>()) {}

// Asks for the existing popup, as List() could create one during destruction.
TVlComboBox::~TVlComboBox() {
    // The list refers to the rows; it goes after them.
    if (auto* list = qobject_cast<TVlPopupList*>(ExistingPopup()))
        list->SetItems(nullptr);
    items_->Clear();
}

TVlPopupControl* TVlComboBox::NewPopupControl() {
    return new TVlPopupList(this);
}

TVlPopupList* TVlComboBox::List() {
    return qobject_cast<TVlPopupList*>(PopupControl());
}

// SetItemIndex accepts any number, so code that reads the chosen row has to ask here first.
bool TVlComboBox::IndexInRange(int index) const {
    return items_->Count() > 0 && index >= 0 && index <= items_->Count() - 1;
}

std::string TVlComboBox::ItemName() const {
    if (!IndexInRange(itemIndex_))
        return std::string();
    return RowName(items_->Strings(itemIndex_));
}

std::string TVlComboBox::ItemValue() const {
    if (!IndexInRange(itemIndex_))
        return std::string();
    return RowValue(items_->Strings(itemIndex_));
}

// For the row "red=255" this gives "=255" in dmDefault and "255" in the other modes. Only negative
// indexes are caught; the caller keeps the index below the row count.
std::string TVlComboBox::GetValueFromIndex(int index) const {
    if (index < 0)
        return std::string();
    const std::string& row = items_->Strings(index);
    if (displayMode_ != TItemsDisplayMode::dmDefault)
        return RowValue(row);
    return row.substr(RowName(row).size());
}

// The row "red=255" shows whole in dmDefault, as "red" in dmNameList and as "255" in the two
// remaining modes. An index outside the rows empties the text.
void TVlComboBox::SetTextFromItemIndex() {
    if (!IndexInRange(itemIndex_)) {
        SetText(std::string());
        return;
    }
    const std::string& row = items_->Strings(itemIndex_);
    switch (displayMode_) {
    case TItemsDisplayMode::dmDefault:
        SetText(row);
        break;
    case TItemsDisplayMode::dmNameList:
        SetText(RowName(row));
        break;
    case TItemsDisplayMode::dmValueList:
    case TItemsDisplayMode::dmIndentList:
        SetText(RowValue(row));
        break;
    }
}

// The index is stored first because the text is derived from it. During loading the text is left
// alone, and Loaded() sets it later.
void TVlComboBox::SetItemIndex(int value) {
    itemIndex_ = value;
    QPointer<TVlComboBox> alive(this);
    if (!IsLoading())
        SetTextFromItemIndex();
    if (!alive)
        return;
    if (TVlPopupList* list = List())
        list->SetItemIndex(value);
    if (ShowPreview())
        RefreshPreview();
}

void TVlComboBox::SetStyle(TDropDownStyle value) {
    TVlPopupEdit::SetStyle(value);
    // Text typed freely under the editable style gives way to that of the chosen row, or to an
    // empty text when there is none.
    if (value == TDropDownStyle::dsDropDownList)
        SetItemIndex(itemIndex_);
}

void TVlComboBox::Loaded() {
    TVlPopupEdit::Loaded();
    SetTextFromItemIndex();
}

// Does nothing, so input text handed over here cannot replace what SetItemIndex has put in the
// edit.
void TVlComboBox::ApplyInput(const std::string&) {}

void TVlComboBox::BeforeDrop(TPoint& point) {
    TVlPopupEdit::BeforeDrop(point);
    TVlPopupList* list = List();
    if (!list)
        return;
    // The combo box's setters only store their values, so the list receives them here, before each
    // drop. The rows are passed as a pointer to the combo box's own list, which is why the
    // destructor detaches them.
    list->SetDropDownColor(dropDownColor_);
    list->SetDropDownCount(dropDownCount_);
    list->SetHighlightTextColor(highlightTextColor_);
    list->SetDisplayMode(displayMode_);
    list->SetDrawingOptions(drawingOptions_);
    list->SetItems(items_.get());
    list->SetImages(images_);
    list->SetItemHeight(itemHeight_);
    list->SetItemIndex(itemIndex_);
    list->SetShowImages(images_ != nullptr);
    list->SetSelectionColor(selectionColor_);
    list->OnDrawItem = [this](QObject*, int index, const TRect& rect, TVlItemState state) {
        DoDrawItem(this, index, rect, state);
    };
    // For an edit 120 wide, a ListWidth of 0 or 50 gives 120 and one of 200 gives 200.
    int width = listWidth_ > 0 ? listWidth_ : Width();
    if (width < Width())
        width = Width();
    // With the defaults, 20 rows give 8 * 16 + 4 = 132 pixels, 3 rows give 52 and an empty list
    // gives 4.
    const int rows = std::min(items_->Count(), dropDownCount_);
    list->SetBounds(list->Left(), list->Top(), width, rows * itemHeight_ + 4);
}

// The list's row index decides the choice, not the text, so duplicate rows stay distinct. The text
// is only passed on to the base class.
void TVlComboBox::DoDropDownInput(QObject* sender, const std::string& text) {
    QPointer<TVlComboBox> alive(this);
    if (TVlPopupList* list = List())
        SetItemIndex(list->ItemIndex());
    if (alive)
        TVlPopupEdit::DoDropDownInput(sender, text);
}

void TVlComboBox::DoDrawItem(QObject* sender, int index, const TRect& rect, TVlItemState state) {
    if (OnDrawItem)
        OnDrawItem(sender, index, rect, state);
}

void TVlComboBox::DoTextChange() {
    TVlPopupEdit::DoTextChange();
    // Typed text that equals no row drops the choice. The field is set directly, since
    // SetItemIndex(-1) would wipe what was just typed. In the other modes the text is only a part
    // of the row ("red" of "red=255"), so looking it up among whole rows would lose a valid
    // choice.
    if (displayMode_ == TItemsDisplayMode::dmDefault && items_->IndexOf(Text()) < 0)
        itemIndex_ = -1;
}

// An open list scrolls and keeps its choice; a closed one moves the choice by one row and stops at
// either end. From -1 a step down chooses row 0.
void TVlComboBox::wheel(int step) {
    if (InplaceEditor())
        return;
    if (DroppedDown()) {
        TVlVertScrollBar* bar = List()->VertScrollBar();
        bar->SetPosition(bar->Position() + step);
        return;
    }
    if (step > 0 && itemIndex_ < items_->Count() - 1)
        SetItemIndex(itemIndex_ + 1);
    else if (step < 0 && itemIndex_ > 0)
        SetItemIndex(itemIndex_ - 1);
}

// Returns true even where wheel() changes nothing, as at the last row or in an in-place editor.
bool TVlComboBox::DoMouseWheelDown(TShiftState, const TPoint&) {
    wheel(1);
    return true;
}

bool TVlComboBox::DoMouseWheelUp(TShiftState, const TPoint&) {
    wheel(-1);
    return true;
}

void TVlComboBox::KeyDown(uint16_t& key, TShiftState shift) {
    QPointer<TVlComboBox> alive(this);
    TVlPopupEdit::KeyDown(key, shift);
    // The base class runs first and may change the key or delete the control, so both are looked
    // at only afterwards.
    if (!alive || (shift & ssAlt) || (key != VK_UP && key != VK_DOWN))
        return;
    const int count = items_->Count();
    if (DroppedDown()) {
        // In an open list the arrows start from the row under HoverIndex, not from the chosen one.
        // This also works for an in-place editor, whose arrows do nothing here while the list is
        // closed.
        const int hover = List()->HoverIndex();
        if (key == VK_UP && hover >= 1)
            SetItemIndex(hover - 1);
        else if (key == VK_DOWN && hover < count - 1)
            SetItemIndex(hover + 1);
        return;
    }
    if (InplaceEditor())
        return;
    if (key == VK_UP && itemIndex_ >= 1)
        SetItemIndex(itemIndex_ - 1);
    else if (key == VK_DOWN && itemIndex_ < count - 1)
        SetItemIndex(itemIndex_ + 1);
}

// An editable selection is removed whole, so the completed rest of a row goes with one key. The
// list style shortens only the search buffer and leaves text and choice alone. Otherwise the
// character before the caret goes: in "abcd" with the caret at 3 the result is "abd" with the
// caret at 2.
void TVlComboBox::backspace() {
    std::u16string text = TextW();
    const int start = SelStart();
    const int length = SelLength();
    if (Style() == TDropDownStyle::dsDropDown && length > 0) {
        text.erase(static_cast<size_t>(start), static_cast<size_t>(length));
        SetTextW(text);
        SetSelStart(start);
    } else if (Style() == TDropDownStyle::dsDropDownList || text.empty()) {
        if (!buffer_.empty()) {
            // A character outside the basic plane goes whole.
            size_t cut = buffer_.size() - 1;
            if (cut > 0 && QChar::isLowSurrogate(buffer_[cut]) &&
                QChar::isHighSurrogate(buffer_[cut - 1]))
                --cut;
            buffer_.erase(cut);
        }
    } else if (start > 0) {
        size_t at = static_cast<size_t>(start) - 1;
        // Steps back over both halves of a surrogate pair, so that no lone half is left in the
        // text.
        if (at > 0 && QChar::isLowSurrogate(text[at]) && QChar::isHighSurrogate(text[at - 1]))
            --at;
        text.erase(at, static_cast<size_t>(start) - at);
        SetTextW(text);
        SetSelStart(static_cast<int>(at));
        buffer_ = TextW();
    }
}

void TVlComboBox::KeyPress(char16_t& key) {
    QPointer<TVlComboBox> alive(this);
    TVlPopupEdit::KeyPress(key);
    if (!alive || key == 0)
        return;
    // The list style has no typed text to search by, so its buffer lives on between keys. With a
    // delay of 750, keys at 1000 and 1600 ms belong together, while one at 2400 ms starts afresh.
    // The editable style takes its text as the buffer at each key.
    if (Style() == TDropDownStyle::dsDropDownList) {
        const uint32_t now = platform::timeGetTime();
        if (platform::elapsedSince(lastKeyTime_, now) >= autoCompleteDelay_)
            buffer_.clear();
        lastKeyTime_ = now;
    } else {
        buffer_ = TextW();
    }
    if (key == 8) {
        // Cleared because backspace() does the deleting itself; the key must not delete a second
        // time.
        key = 0;
        backspace();
        if (alive)
            Change();
        return;
    }
    if (key == 9) {
        if (autoDropDown_ && DroppedDown())
            SetDroppedDown(false);
        return;
    }
    // Escape and the other control characters (Enter, the clipboard keys) neither open the list
    // nor search: Enter must be able to close the list under AutoDropDown.
    if (key < 0x20)
        return;
    if (autoDropDown_ && !DroppedDown()) {
        SetDroppedDown(true);
        if (!alive)
            return;
    }
    // A selection is about to be replaced by the key, so only the text before it counts: with
    // "Red" shown and "d" selected, typing "d" searches for "Red". The search is built in a copy,
    // so a character that finds no row does not enter the buffer.
    std::u16string search;
    if (Style() == TDropDownStyle::dsDropDown && SelLength() > 0)
        search =
            buffer_.substr(0, std::min<size_t>(static_cast<size_t>(SelStart()), buffer_.size()));
    else
        search = buffer_;
    search += key;
    // Zeroed only on a match, as the text is complete by then; without one the key goes on as
    // ordinary input.
    if (SelectItem(search) && alive)
        key = 0;
}

std::u16string TVlComboBox::searchText(int index) const {
    if (displayMode_ == TItemsDisplayMode::dmValueList)
        return wide(GetValueFromIndex(index));
    return wide(items_->Strings(index));
}

int TVlComboBox::SearchFor(const std::u16string& text) const {
    // An empty prefix fits any row in startsWithText, so without this check row 0 would be found.
    if (text.empty())
        return -1;
    for (int i = 0; i < items_->Count(); ++i)
        if (startsWithText(searchText(i), text))
            return i;
    return -1;
}

// With the row "Red", the text "re" comes back as "Re", in the row's own letter case. The editable
// style then shows "Red" with the caret at 2 and one character selected, so the next key replaces
// the completion. In dmNameList and dmIndentList the text and selection are left as SetItemIndex
// made them.
bool TVlComboBox::SelectItem(std::u16string& text) {
    QPointer<TVlComboBox> alive(this);
    if (text.empty()) {
        itemIndex_ = -1;
        Change();
        return false;
    }
    const int i = SearchFor(text);
    if (i < 0)
        return false;
    const bool changed = i != itemIndex_;
    SetItemIndex(i);
    if (!alive)
        return true;
    if (displayMode_ == TItemsDisplayMode::dmDefault ||
        displayMode_ == TItemsDisplayMode::dmValueList) {
        const std::u16string row = searchText(i);
        text = row.substr(0, text.size());
        if (Style() == TDropDownStyle::dsDropDownList) {
            SetItemIndex(i);
            buffer_ = text;
        } else {
            SetTextW(text + row.substr(text.size()));
            SetSelStart(static_cast<int>(text.size()));
            SetSelLength(static_cast<int>(row.size() - text.size()));
        }
    }
    // Typing on within the same row raises no events. A new row raises Click and then either
    // OnSelect or, without such a handler, Change.
    if (changed && alive) {
        Click();
        if (!alive)
            return true;
        if (OnSelect)
            OnSelect(this);
        else
            Change();
    }
    return true;
}

int TVlComboBox::LocateKey(char16_t key) const {
    auto startsWith = [&](int i) {
        const std::u16string row = wide(items_->Strings(i));
        return !row.empty() && startsWithText(row.substr(0, 1), std::u16string(1, key));
    };
    // Repeated keys walk down the matching rows: in "Blue", "Black", "Red" with row 0 chosen, "b"
    // gives 1. From row 1 it gives -1, as the search does not wrap round.
    const int from = IndexInRange(itemIndex_) && startsWith(itemIndex_) ? itemIndex_ + 1 : 0;
    for (int i = from; i < items_->Count(); ++i)
        if (startsWith(i))
            return i;
    return -1;
}

void TVlComboBox::PaintPreview(TCanvas& canvas, const TRect& rect) {
    canvas.Brush().SetColor(GetFillColor());
    canvas.FillRect(rect);
    // The image is centred on the client height, not on the rectangle: 24 high with a 16 pixel
    // image puts it at 12 - 8 = 4.
    if (images_)
        images_->Draw(canvas, rect.Left + 1, ClientHeight() / 2 - images_->Height() / 2, itemIndex_,
                      true);
    TVlPopupEdit::PaintPreview(canvas, rect);
}

// ---- TVlFontComboBox ---------------------------------------------------------------------------

TVlFontComboBox::TVlFontComboBox(TComponent* owner, QWidget* parent) : TVlComboBox(owner, parent) {
    for (const std::string& name : ScreenFontNames())
        Items().Add(name);
}

TVlPopupControl* TVlFontComboBox::NewPopupControl() {
    // List() casts the popup to TVlPopupList, so whatever is made here must derive from it;
    // otherwise List() gives null and BeforeDrop hands over no settings.
    return new TFontPopup(this);
}

void TVlFontComboBox::BeforeDrop(TPoint& point) {
    TVlComboBox::BeforeDrop(point);
    if (TVlPopupList* list = List())
        list->SetItems(&Items());
}

void TVlFontComboBox::PaintPreview(TCanvas& canvas, const TRect& rect) {
    TVlComboBox::PaintPreview(canvas, rect);
    TDisplayProvider::DrawFontPreview(canvas, rect, platform::wideToAnsi(AsString()));
    // Puts the control's own font back after the sample, so that later drawing on this canvas uses
    // it.
    canvas.SetFont(Font());
}

} // namespace grid
