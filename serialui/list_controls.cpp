/*
 * Wraps a Qt combo box and a set of Qt radio buttons behind controls that keep their own list of
 * ANSI strings. The list is the master copy: a change to it fires OnChange, and the owning control
 * then rebuilds its Qt items or buttons from it. User actions come back through Qt signals, pass
 * through atEventBoundary, and end in the virtual Click and Change. Each control raises syncing_
 * while its own code moves the Qt widgets, so that the signals this causes are not taken for user
 * input.
 */
#include "serialui/list_controls.h"

#include "classlib/canvas/font_engine.h"
#include "classlib/component/component.h"
#include "platform/app_exception.h"
#include "platform/text_codec.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace serialui {

using namespace classlib;

// The catch-all also takes exceptions not derived from std::exception. std::current_exception() is
// valid here because the call is made while the exception is still being handled.
void atEventBoundary(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        platform::HandleApplicationException(std::current_exception());
    }
}

// ---- TItemList -------------------------------------------------------------------------------

const std::string& TItemList::Strings(int index) const {
    if (index < 0 || index >= Count())
        throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)];
}

// Returns the index of the new item, which is in the list before OnChange runs. Duplicates are
// kept; IndexOf then finds the first of them.
int TItemList::Add(const std::string& value) {
    items_.push_back(value);
    changed();
    return Count() - 1;
}

// Clearing an empty list raises no OnChange, whereas Assign raises it even when the new contents
// equal the old.
void TItemList::Clear() {
    if (items_.empty())
        return;
    items_.clear();
    changed();
}

void TItemList::Assign(const std::vector<std::string>& values) {
    items_ = values;
    changed();
}

int TItemList::IndexOf(std::string_view value) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i], value))
            return static_cast<int>(i);
    return -1;
}

namespace {

QFont qtFont(const TFont& font) {
    return resolveFont(font.logFont())->font();
}

} // namespace

// ---- TCustomComboBox -------------------------------------------------------------------------

TCustomComboBox::TCustomComboBox(TComponent* Owner, QWidget* parent)
    : TCustomControl(Owner, parent) {
    combo_ = new QComboBox(this);
    combo_->setEditable(true);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    combo_->setMaxVisibleItems(dropDownCount_);
    combo_->setFont(qtFont(Font()));
    setFocusProxy(combo_);
    SetTabStop(true);
    SetBounds(Left(), Top(), 145, 21);
    items_.OnChange = [this] { itemsChanged(); };
    // QComboBox sends activated for user choices, not for setCurrentIndex, so selecting in code
    // does not reach picked().
    connect(combo_, &QComboBox::activated, this,
            [this](int index) { atEventBoundary([this, index] { picked(index); }); });
    // This signal also fires when code sets the text. The syncing_ flag drops changes made by this
    // class, and the focus test lets through only text that changes while the user is in the edit
    // field.
    connect(combo_, &QComboBox::editTextChanged, this, [this](const QString&) {
        if (!syncing_ && style_ == csDropDown && combo_->lineEdit() &&
            combo_->lineEdit()->hasFocus())
            atEventBoundary([this] { edited(); });
    });
}

TCustomComboBox::~TCustomComboBox() {
    // The callback captures this, so it is detached before the members go.
    items_.OnChange = nullptr;
}

// Clearing an editable QComboBox also empties its edit field, and adding the first item to an
// empty box can select it. So the typed text is saved first, the selection is reset after filling,
// and the text is put back last, because setCurrentIndex(-1) would wipe it again.
void TCustomComboBox::itemsChanged() {
    const QString text = combo_->currentText();
    syncing_ = true;
    combo_->clear();
    for (const std::string& item : items_.items())
        combo_->addItem(platform::fromAnsi(item));
    // The class library's list keeps no selection over a change of its items.
    combo_->setCurrentIndex(-1);
    if (style_ == csDropDown)
        combo_->setEditText(text);
    syncing_ = false;
}

int TCustomComboBox::ItemIndex() const {
    return combo_->currentIndex();
}

void TCustomComboBox::SetItemIndex(int Value) {
    syncing_ = true;
    combo_->setCurrentIndex(Value >= 0 && Value < items_.Count() ? Value : -1);
    syncing_ = false;
}

// In list style the text comes from items_, not from Qt, so the exact stored bytes return without
// a trip through the text codec.
std::string TCustomComboBox::Text() const {
    if (style_ == csDropDownList) {
        const int i = combo_->currentIndex();
        return i >= 0 && i < items_.Count() ? items_.Strings(i) : std::string();
    }
    return platform::toAnsi(combo_->currentText());
}

void TCustomComboBox::SetText(const std::string& Value) {
    if (style_ == csDropDownList) {
        if (const int i = items_.IndexOf(Value); i >= 0)
            SetItemIndex(i);
        return;
    }
    syncing_ = true;
    // The index goes first because setCurrentIndex overwrites the edit text. With "COM3" in the
    // list, SetText("com3") selects that item and still shows "com3"; an unlisted text leaves
    // index -1 and only the text.
    const int i = items_.IndexOf(Value);
    combo_->setCurrentIndex(i);
    combo_->setEditText(platform::fromAnsi(Value));
    syncing_ = false;
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
    if (Value == style_)
        return;
    style_ = Value;
    // Switching the style creates or destroys Qt's line edit, so the index is read before and set
    // again after. Text signals raised in between are held off by syncing_.
    const int index = combo_->currentIndex();
    syncing_ = true;
    combo_->setEditable(Value == csDropDown);
    if (Value == csDropDown)
        combo_->setInsertPolicy(QComboBox::NoInsert);
    combo_->setCurrentIndex(index);
    syncing_ = false;
}

void TCustomComboBox::SetDropDownCount(int Value) {
    // Zero and negative counts become 1.
    dropDownCount_ = std::max(Value, 1);
    combo_->setMaxVisibleItems(dropDownCount_);
}

// Qt reports a pick even when the user takes the item already selected, so Click and Change can
// run without a change of index. Click comes first.
void TCustomComboBox::picked(int index) {
    if (syncing_ || index < 0)
        return;
    Click();
    Change();
}

void TCustomComboBox::edited() {
    Change();
}

void TCustomComboBox::Change() {
    if (OnChange)
        OnChange(this);
}

void TCustomComboBox::Resize() {
    TCustomControl::Resize();
    // setGeometry expects coordinates of this widget, so the client rectangle is shifted by the
    // client origin.
    combo_->setGeometry(ClientRect().toQRect().translated(clientOrigin()));
}

void TCustomComboBox::FontChanged() {
    TCustomControl::FontChanged();
    combo_->setFont(qtFont(Font()));
}

void TCustomComboBox::EnabledChanged() {
    TCustomControl::EnabledChanged();
    combo_->setEnabled(isEnabled());
}

// ---- TCustomRadioGroup -----------------------------------------------------------------------

TCustomRadioGroup::TCustomRadioGroup(TComponent* Owner, QWidget* parent)
    : TCustomControl(Owner, parent) {
    box_ = new QGroupBox(this);
    box_->setFont(qtFont(Font()));
    layout_ = new QVBoxLayout(box_);
    layout_->setContentsMargins(8, 4, 8, 4);
    layout_->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    SetTabStop(false);
    SetBounds(Left(), Top(), 185, 105);
    items_.OnChange = [this] { itemsChanged(); };
    // idClicked comes from user clicks, not from setChecked, and the id is the item index given in
    // addButton.
    connect(group_, &QButtonGroup::idClicked, this,
            [this](int id) { atEventBoundary([this, id] { buttonChosen(id); }); });
}

TCustomRadioGroup::~TCustomRadioGroup() {
    items_.OnChange = nullptr;
}

// Gives null for an index outside the list, including -1, so callers can pass the selection
// without testing it first.
QRadioButton* TCustomRadioGroup::button(int index) const {
    return index >= 0 && index < static_cast<int>(buttons_.size())
               ? buttons_[static_cast<size_t>(index)].data()
               : nullptr;
}

// Rebuilds every button, so a QRadioButton pointer obtained earlier does not survive a change of
// the items. Button ids are assigned afresh from 0 and match the item indexes.
void TCustomRadioGroup::itemsChanged() {
    syncing_ = true;
    for (auto& b : buttons_) {
        if (b) {
            group_->removeButton(b);
            delete b.data();
        }
    }
    buttons_.clear();
    for (int i = 0; i < items_.Count(); ++i) {
        auto* b = new QRadioButton(platform::fromAnsi(items_.Strings(i)), box_);
        b->setFont(box_->font());
        b->setEnabled(isEnabled());
        group_->addButton(b, i);
        layout_->addWidget(b);
        buttons_.emplace_back(b);
    }
    // The selection stays where it was when that item still exists, without a Click.
    if (itemIndex_ >= items_.Count())
        itemIndex_ = items_.Count() - 1;
    if (QRadioButton* b = button(itemIndex_))
        b->setChecked(true);
    syncing_ = false;
}

void TCustomRadioGroup::SetItemIndex(int Value) {
    if (Value < -1 || Value >= items_.Count())
        Value = -1;
    if (Value == itemIndex_)
        return;
    if (Value < 0) {
        syncing_ = true;
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for the loop and restored afterwards.
        group_->setExclusive(false);
        for (auto& b : buttons_)
            if (b)
                b->setChecked(false);
        group_->setExclusive(true);
        syncing_ = false;
        itemIndex_ = -1;
        return;
    }
    syncing_ = true;
    button(Value)->setChecked(true);
    syncing_ = false;
    // Stored before Click, so that handlers reading ItemIndex() see the new value.
    itemIndex_ = Value;
    Click();
}

// Clicking the button that is already selected raises no Click.
void TCustomRadioGroup::buttonChosen(int index) {
    if (syncing_ || index == itemIndex_)
        return;
    itemIndex_ = index;
    Click();
}

void TCustomRadioGroup::Resize() {
    TCustomControl::Resize();
    box_->setGeometry(ClientRect().toQRect().translated(clientOrigin()));
}

void TCustomRadioGroup::FontChanged() {
    TCustomControl::FontChanged();
    box_->setFont(qtFont(Font()));
    // The buttons were given a font of their own when created, so each is set again along with the
    // box.
    for (auto& b : buttons_)
        if (b)
            b->setFont(box_->font());
}

void TCustomRadioGroup::TextChanged() {
    TCustomControl::TextChanged();
    box_->setTitle(toQString(Caption()));
}

void TCustomRadioGroup::EnabledChanged() {
    TCustomControl::EnabledChanged();
    box_->setEnabled(isEnabled());
}

} // namespace serialui
