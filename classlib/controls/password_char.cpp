#include "classlib/controls/password_char.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QInputMethodQueryEvent>
#include <QProxyStyle>
#include <QStyleOptionFrame>

namespace classlib {

namespace {

class PasswordCharStyle : public QProxyStyle {
public:
    explicit PasswordCharStyle(char16_t c) : QProxyStyle(nullptr), c_(c) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return c_;
        // A typed character would show in clear until its mask came (on a screenshot too).
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }

private:
    char16_t c_;
};

// As many mask characters as `text` has, as the edit paints them; none without echo.
QString maskOf(const QLineEdit* edit, const QString& text) {
    if (edit->echoMode() == QLineEdit::NoEcho)
        return {};
    QStyleOptionFrame option;
    option.initFrom(edit);
    const QChar mask(
        edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, edit));
    return QString(text.size(), mask);
}

// An input method asks an edit for the text around the caret; Qt's line edit gives it in clear
// whatever its echo mode (an input method's server is another process).
class InputMethodMask : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (asking_ || event->type() != QEvent::InputMethodQuery || !edit || !HidesText(edit))
            return false;
        auto* query = static_cast<QInputMethodQueryEvent*>(event);
        asking_ = true;
        QCoreApplication::sendEvent(edit, query); // the edit answers first
        asking_ = false;
        for (Qt::InputMethodQuery q : {Qt::ImSurroundingText, Qt::ImCurrentSelection,
                                       Qt::ImTextBeforeCursor, Qt::ImTextAfterCursor})
            if (query->queries() & q)
                query->setValue(q, maskOf(edit, query->value(q).toString()));
        return true;
    }

private:
    bool asking_ = false;
};

constexpr const char* kInputMethodMask = "kxInputMethodMask";

void deliverEvent(QAccessibleEvent* event);

// Every accessibility event passes here first, once an edit hides a value.
void maskHiddenText(QAccessibleEvent* event) {
    std::unique_ptr<QAccessibleEvent> masked;
    if (QAccessibleEvent* shown = EventAsShown(event, masked))
        deliverEvent(shown);
}

QAccessible::UpdateHandler& chainedHandler() {
    static QAccessible::UpdateHandler handler = nullptr;
    return handler;
}

void deliverEvent(QAccessibleEvent* event) {
    if (QAccessible::UpdateHandler chained = chainedHandler())
        return chained(event);
    // A table's model change was applied to the table's cache before any handler ran, and the
    // desktop's bridge sends nothing for it: a second delivery would apply it twice.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    // Qt's own delivery, to the desktop's bridge.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(maskHiddenText);
}

void guardAccessibilityEvents() {
    static const bool installed = [] {
        chainedHandler() = QAccessible::installUpdateHandler(maskHiddenText);
        return true;
    }();
    (void)installed;
}

} // namespace

bool HidesText(const QLineEdit* edit) {
    return edit && edit->echoMode() != QLineEdit::Normal;
}

QAccessibleEvent* EventAsShown(QAccessibleEvent* event, std::unique_ptr<QAccessibleEvent>& masked) {
    auto* edit = qobject_cast<QLineEdit*>(event->object());
    if (!HidesText(edit))
        return event;
    QString before, after;
    int position = 0, cursor = 0;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        position = e->changePosition();
        cursor = e->cursorPosition();
        after = maskOf(edit, e->textInserted());
        break;
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        position = e->changePosition();
        cursor = e->cursorPosition();
        before = maskOf(edit, e->textRemoved());
        break;
    }
    case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        position = e->changePosition();
        cursor = e->cursorPosition();
        before = maskOf(edit, e->textRemoved());
        after = maskOf(edit, e->textInserted());
        break;
    }
    default:
        // The caret's and the selection's events carry offsets only; what a reader asks of the
        // edit then, Qt's interface answers with no text for a hidden one.
        return event;
    }
    // Nothing the screen shows changed (the next record's code as long as the last one, a key
    // without echo): nothing to tell.
    if (before == after)
        return nullptr;
    std::unique_ptr<QAccessibleTextCursorEvent> copy;
    if (event->type() == QAccessible::TextInserted)
        copy = std::make_unique<QAccessibleTextInsertEvent>(edit, position, after);
    else if (event->type() == QAccessible::TextRemoved)
        copy = std::make_unique<QAccessibleTextRemoveEvent>(edit, position, before);
    else
        copy = std::make_unique<QAccessibleTextUpdateEvent>(edit, position, before, after);
    copy->setCursorPosition(cursor);
    masked = std::move(copy);
    return masked.get();
}

void SetPasswordChar(QLineEdit* edit, char16_t c) {
    QStyle* old = edit->style();
    if (c == 0) {
        edit->setEchoMode(QLineEdit::Normal);
        edit->setStyle(nullptr);
    } else {
        guardAccessibilityEvents();
        if (!edit->findChild<InputMethodMask*>(kInputMethodMask, Qt::FindDirectChildrenOnly)) {
            auto* mask = new InputMethodMask(edit);
            mask->setObjectName(kInputMethodMask);
            edit->installEventFilter(mask);
        }
        auto* style = new PasswordCharStyle(c);
        style->setParent(edit);
        edit->setStyle(style);
        edit->setEchoMode(QLineEdit::Password);
    }
    // A style of ours set before is no longer used.
    if (old && old->parent() == edit && dynamic_cast<PasswordCharStyle*>(old))
        old->deleteLater();
}

} // namespace classlib
