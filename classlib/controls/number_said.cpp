/*
 * Keeps pasted or dropped texts without a digit out of a number edit, and words the refusals of
 * numbers for the user. A NoNumberGuard, a child of the edit and its event filter, sends the keys'
 * paste, the menu's paste and drops through one check, refuses(), which also shows the hint. The
 * hint's words come from the form around the edit, looked up by NumberTextsOf. MaskedRefusal has
 * to run before the words are put together, both here and in RefusalSaid, so that a hidden value
 * never gets into the message.
 */
#include "classlib/controls/number_said.h"
#include "classlib/controls/password_char.h"

#include "classlib/controls/popup.h"
#include "classlib/metadata/control_metadata.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace classlib {

namespace {

const char* const kNoNumberGuard = "kxNoNumberGuard";

// Keeps texts without a number out of an edit of numbers, and says so below it.
class NoNumberGuard : public QObject {
public:
    // The edit owns the guard, so both go together; the object name is how
    // RefuseTextsWithoutNumber finds it again.
    explicit NoNumberGuard(QLineEdit* edit) : QObject(edit), edit_(edit) {
        setObjectName(kNoNumberGuard);
        hideTimer_.setSingleShot(true);
        connect(&hideTimer_, &QTimer::timeout, this, [this] {
            if (hint_)
                hint_->hide();
        });
        edit->installEventFilter(this);
    }
    // The hint window is created without an owner, so the guard has to delete it. The QPointer
    // makes this a delete of null if the window is already gone.
    ~NoNumberGuard() override { delete hint_.data(); }

    bool eventFilter(QObject* watched, QEvent* e) override {
        // Only these events are ours; others (a focus-out while the edit is being
        // destroyed) must not touch the edit, which is then no longer a line edit.
        const QEvent::Type type = e->type();
        if (type != QEvent::KeyPress && type != QEvent::Drop && type != QEvent::ContextMenu)
            return false;
        // A read-only edit keeps Qt's own handling, its context menu included.
        if (!edit_ || watched != static_cast<QObject*>(edit_.get()) || edit_->isReadOnly())
            return false;
        switch (type) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(e)->matches(QKeySequence::Paste))
                return refuses(clipboardText(), false);
            return false;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(e);
            if (!drop->mimeData() || !drop->mimeData()->hasText() ||
                !refuses(drop->mimeData()->text(), true))
                return false;
            // With the action set to ignore, the source of a move sees that nothing was taken and
            // does not delete its text.
            drop->setDropAction(Qt::IgnoreAction);
            drop->ignore();
            return true;
        }
        case QEvent::ContextMenu: {
            // The menu's Paste goes the way the keys' paste goes.
            QMenu* menu = edit_->createStandardContextMenu();
            for (QAction* a : menu->actions()) {
                if (a->objectName() != QLatin1String("edit-paste"))
                    continue;
                // Qt's own connection must go first, or the action would paste whatever the check
                // below decides.
                QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
                QPointer<QLineEdit> edit(edit_);
                // The menu is not modal, so the edit may be gone when Paste is picked. The
                // clipboard is read at that moment, not when the menu opens.
                QObject::connect(a, &QAction::triggered, this, [this, edit] {
                    if (edit && !refuses(clipboardText(), false))
                        edit->paste();
                });
            }
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
            return true;
        }
        default:
            return false;
        }
    }

private:
    static QString clipboardText() {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->text() : QString();
    }

    // True, and said, where `text` holds no digit: it goes nowhere.
    bool refuses(const QString& text, bool dropped) {
        const std::u16string typed = text.toStdU16String();
        // An empty text is left to the edit. One digit is enough to pass: "12 kg" goes on to the
        // edit, "abc" is refused.
        if (text.isEmpty() || HoldsDigit(typed))
            return false;
        // A hidden edit's hint shows what was pasted as its mask: the clipboard may hold a secret.
        const std::u16string said = NumberRefusalText(MaskedRefusal(NoNumberIn(typed, dropped),
                                                                    HidesText(edit_) ? u'*' : 0),
                                                      NumberTextsOf(edit_))
                                        .toStdU16String();
        // One hint window is made at the first refusal and used again for later ones.
        if (!hint_) {
            hint_ = HintWindowClass().Create(nullptr);
            hint_->SetColor(ApplicationHints().HintColor);
        }
        const TRect size = hint_->CalcHintRect(320, said);
        const QPoint at = edit_->mapToGlobal(QPoint(0, edit_->height()));
        hint_->ActivateHint(TRect(at.x(), at.y(), at.x() + size.Width(), at.y() + size.Height()),
                            said);
        // Starting a running timer begins it anew, so a second refusal gets its full time, three
        // seconds at least.
        hideTimer_.start(std::max(3000, ApplicationHints().HintHidePause));
        return true;
    }

    QPointer<QLineEdit> edit_;
    QPointer<THintWindow> hint_;
    QTimer hideTimer_;
};

} // namespace

// Switching on twice keeps the one guard, and switching off without a guard deletes null. Qt drops
// a deleted object from the edit's event filters by itself.
void RefuseTextsWithoutNumber(QLineEdit* edit, bool on) {
    QObject* guard = edit->findChild<QObject*>(kNoNumberGuard, Qt::FindDirectChildrenOnly);
    if (on && !guard)
        new NoNumberGuard(edit);
    else if (!on)
        delete guard;
}

// The lookup runs at each call of the returned function, so it finds the label's text as it is
// then. It climbs from the widget through its parents, and the nearest match wins. The result is
// empty when no label matches or the widget is gone.
TNumberTranslation NumberTextsOf(const QWidget* w) {
    QPointer<const QWidget> at(w);
    return [at](const char* key) -> QString {
        for (const QWidget* form = at; form; form = form->parentWidget())
            for (const QObject* child : form->children())
                if (!child->isWidgetType() && child->objectName() == QLatin1String(key) &&
                    className(child) == QLatin1String("TLabel"))
                    return child->property("text").toString();
        return {};
    };
}

QString ShownNameOf(const QWidget* w) {
    if (!w)
        return {};
    // The whole window is searched, since a label need not share a parent with its buddy.
    for (const QLabel* label : w->window()->findChildren<QLabel*>()) {
        if (label->buddy() == w)
            return NameOfLabelText(label->text());
    }
    return w->accessibleName();
}

QString NameOfLabelText(QString text) {
    // The mnemonic's mark is no part of the name.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // Doubled marks were set aside first, because this removes each one left: "Save && E&xit:"
    // becomes "Save & Exit".
    text.remove(QLatin1Char('&'));
    text.replace(QChar(1), QLatin1Char('&'));
    text = text.trimmed();
    // "Panel Time:" names its field "Panel Time": a refusal adds a colon of its own.
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    // Trimmed again for a space before the colon: "Time :" gives "Time".
    return text.trimmed();
}

// The refusal is a copy, so the caller's keeps its text. The length stays: "abc" with '*' becomes
// "***", and mask 0 changes nothing.
TNumberRefusal MaskedRefusal(TNumberRefusal refusal, char16_t mask) {
    if (mask)
        refusal.text.assign(refusal.text.size(), mask);
    return refusal;
}

QString RefusalSaid(const ENumberRefused& refused, const QString& name,
                    const TNumberTranslation& texts, char16_t mask) {
    return NumberNamed(name, NumberRefusalText(MaskedRefusal(refused.refusal(), mask), texts),
                       texts);
}

} // namespace classlib
