/*
 * These data-aware edit, check box and combo box controls each follow one field through a link
 * whose callbacks show the field or write the control back to it. A user's change first asks the
 * link for edit state; if that fails the field's value is shown again, otherwise the change is
 * marked modified and stored. Typed text waits until the focus leaves, while a ticked box or a
 * picked item is stored at once. Entering edit state can redisplay the record, so the handlers
 * save the user's input beforehand and put it back afterwards.
 */
#include "classlib/dbctrls/db_controls.h"

#include "classlib/controls/number_said.h"
#include "classlib/controls/password_char.h"

#include "classlib/dbctrls/db_model.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace classlib {

namespace {

// Compares whole items without regard to case and without trimming: "y" is found in "Yes;Y;1", but
// not in "Yes; Y". An empty list still splits into one empty item, so it matches an empty text.
bool inList(const std::string& list, const std::string& text) {
    QString t = platform::fromAnsi(text);
    for (const QString& item : platform::fromAnsi(list).split(QLatin1Char(';'))) {
        if (item.compare(t, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Without a ';' find gives npos and substr returns the whole list; "Yes;Y" gives "Yes".
std::string firstOf(const std::string& list) {
    return list.substr(0, list.find(';'));
}

} // namespace

void DrawCheckBoxFrame(QPainter* canvas, const QRect& rect, bool checked, const QWidget* widget) {
    QStyleOptionButton option;
    option.rect = rect;
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    const QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, canvas, widget);
}

// ---------------------------------------------------------------- TDBEdit

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) {
    link_.OnDataChange = [this] { showField(); };
    // The limit and the number rule depend on the field's type, so they are set again whenever the
    // link's active state changes. Only string fields pass a length; others pass 0.
    link_.OnActiveChange = [this] {
        TField* f = link_.Field();
        SetTypingLimit(this, dynamic_cast<const TStringField*>(f) ? f->EditLength() : 0);
        RefuseTextsWithoutNumber(this, f && f->ReadsTypedNumbers());
    };
    // Number fields get the raw typed text and may refuse it with ENumberRefused, which StoreTyped
    // reports.
    link_.OnUpdateData = [this] {
        if (TField* f = link_.Field()) {
            if (f->ReadsTypedNumbers())
                f->SetTypedText(text().toStdU16String());
            else
                f->SetText(typedFieldText(text()));
        }
    };
    // textEdited comes from user edits, not from setText, so showing a field does not mark the
    // link modified.
    connect(this, &QLineEdit::textEdited, this, [this] {
        // Entering edit state shows the record again; the user's text must survive that.
        QString typed = text();
        int cursor = cursorPosition();
        bool editing = false;
        try {
            editing = link_.Edit();
        } catch (const std::exception& e) {
            showDataError(e);
        }
        // Both a refusal and an exception end here, and the field's own text replaces what was
        // typed.
        if (!editing)
            return showField();
        if (text() != typed) {
            ShowWhole(this, typed);
            setCursorPosition(cursor);
        }
        link_.Modified();
    });
}

TDBEdit::~TDBEdit() {
    // link_ is destroyed after this body has run, so its callbacks are cleared first and cannot
    // reach a half-destroyed edit.
    link_.OnDataChange = link_.OnActiveChange = link_.OnUpdateData = nullptr;
}

void TDBEdit::SetPasswordChar(char16_t c) {
    passwordChar_ = c;
    // The qualifier is needed: inside the class the plain name finds this one-argument member, not
    // the free function.
    classlib::SetPasswordChar(this, c);
}

void TDBEdit::showField() {
    if (showing_)
        return;
    showing_ = true;
    TField* f = link_.Field();
    // While the user types, the editing text; otherwise the display text.
    ShowWhole(this,
              f ? platform::fromAnsi(hasFocus() || ShowEditText ? f->Text() : f->DisplayText())
                : QString());
    showing_ = false;
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Swaps the display text for the editing text. Modified text, such as a number refused
    // earlier, is left alone so the user can go on mending it.
    if (!link_.IsModified())
        showField();
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    StoreTyped();
}

// Storing runs through OnUpdateData. With nothing modified it stores nothing and returns true.
bool TDBEdit::StoreTyped() {
    bool stored = true;
    try {
        if (link_.IsModified() && link_.Editing())
            link_.UpdateRecord();
    } catch (const ENumberRefused& e) {
        // Said by the name the user sees the edit under; the text stays for the user to mend.
        stored = false;
        platform::MessageDlg(e.said(ShownNameOf(this), NumberTextsOf(this)),
                             platform::MsgDlgType::Error, platform::mbOK);
    } catch (const std::exception& e) {
        stored = false;
        showDataError(e);
    }
    // A refused text leaves the link modified, so it is not overwritten; after a successful store
    // the field's own form of the value appears.
    if (!link_.IsModified())
        showField();
    return stored;
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
    // Escape is taken only while there is unsaved typing to drop; otherwise it passes on to the
    // line edit.
    if (event->key() == Qt::Key_Escape && link_.IsModified()) {
        link_.Reset();
        return event->accept();
    }
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- TDBCheckBox

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent) {
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] { write(); };
}

TDBCheckBox::~TDBCheckBox() {
    link_.OnDataChange = link_.OnUpdateData = nullptr;
}

// With ValueChecked "Yes;Y" a text of "y" ticks the box. A text in neither list, or a null field,
// shows as partially checked on a tristate box and as unticked on any other.
void TDBCheckBox::showField() {
    showing_ = true;
    TField* f = link_.Field();
    Qt::CheckState state = Qt::Unchecked;
    if (f && !f->IsNull()) {
        if (f->DataType() == TFieldType::ftBoolean)
            state = f->AsBoolean() ? Qt::Checked : Qt::Unchecked;
        else if (inList(ValueChecked, f->Text()))
            state = Qt::Checked;
        else if (!inList(ValueUnchecked, f->Text()) && isTristate())
            state = Qt::PartiallyChecked;
    } else if (f && isTristate()) {
        state = Qt::PartiallyChecked;
    }
    setCheckState(state);
    showing_ = false;
}

// Reverses showField: the partial state clears the field to null, and a text field gets the first
// entry of the list, so "Y" becomes "Yes" after unticking and ticking again.
void TDBCheckBox::write() {
    TField* f = link_.Field();
    if (!f)
        return;
    if (checkState() == Qt::PartiallyChecked)
        f->Clear();
    else if (f->DataType() == TFieldType::ftBoolean)
        f->SetAsBoolean(isChecked());
    else
        f->SetText(firstOf(isChecked() ? ValueChecked : ValueUnchecked));
}

// Edit comes before the toggle because it may redisplay the record and would undo a state already
// changed. setCheckState does not pass through here, so showField never causes a write.
void TDBCheckBox::nextCheckState() {
    // Only a record that can be edited changes with the box.
    try {
        if (!link_.Field() || !link_.Edit())
            return;
        QCheckBox::nextCheckState();
        link_.Modified();
        link_.UpdateRecord();
    } catch (const std::exception& e) {
        showDataError(e);
        showField();
    }
}

// ---------------------------------------------------------------- TDBComboBox

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent) {
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] {
        if (TField* f = link_.Field()) {
            if (f->ReadsTypedNumbers())
                f->SetTypedText(currentText().toStdU16String());
            else
                f->SetText(typedFieldText(currentText()));
        }
    };
    connect(this, &QComboBox::activated, this, [this] { changed(); });
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& typed) {
        // Unlike textEdited, this signal also fires for setEditText, so showing_ keeps a mere
        // display from being taken for typing.
        if (showing_ || !isEditable())
            return;
        bool editing = false;
        try {
            editing = link_.Edit();
        } catch (const std::exception& e) {
            showDataError(e);
        }
        if (!editing)
            return showField();
        if (currentText() != typed) {
            showing_ = true;
            setEditText(typed);
            showing_ = false;
        }
        link_.Modified();
    });
}

TDBComboBox::~TDBComboBox() {
    link_.OnDataChange = link_.OnUpdateData = nullptr;
}

void TDBComboBox::showField() {
    showing_ = true;
    TField* f = link_.Field();
    QString text = f ? platform::fromAnsi(f->Text()) : QString();
    if (isEditable())
        setEditText(text);
    else
        setCurrentIndex(findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    showing_ = false;
}

void TDBComboBox::changed() {
    if (showing_)
        return;
    // Entering edit state shows the record again; the user's choice must survive that.
    const QString chosen = currentText();
    const int chosenIndex = currentIndex();
    try {
        if (!link_.Edit())
            return showField();
        if (currentText() != chosen || currentIndex() != chosenIndex) {
            showing_ = true;
            // The index goes first, since setting it replaces the edit text, which is then
            // restored.
            setCurrentIndex(chosenIndex);
            if (isEditable())
                setEditText(chosen);
            showing_ = false;
        }
        link_.Modified();
        link_.UpdateRecord();
    } catch (const std::exception& e) {
        showDataError(e);
        showField();
    }
}

void TDBComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    try {
        // Only text typed into the box is still pending here; changed() has already stored a
        // picked item.
        if (link_.IsModified() && link_.Editing())
            link_.UpdateRecord();
    } catch (const std::exception& e) {
        showDataError(e);
    }
}

} // namespace classlib
