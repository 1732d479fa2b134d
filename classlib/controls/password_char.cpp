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
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        const QString shown = maskOf(edit, e->textInserted());
        if (shown.isEmpty())
            return nullptr;
        auto copy = std::make_unique<QAccessibleTextInsertEvent>(edit, e->changePosition(), shown);
        copy->setCursorPosition(e->cursorPosition());
        masked = std::move(copy);
        return masked.get();
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        const QString shown = maskOf(edit, e->textRemoved());
        if (shown.isEmpty())
            return nullptr;
        auto copy = std::make_unique<QAccessibleTextRemoveEvent>(edit, e->changePosition(), shown);
        copy->setCursorPosition(e->cursorPosition());
        masked = std::move(copy);
        return masked.get();
    }
    case QAccessible::TextUpdated: {
        // One value of a record after another (an editor following the current record): the
        // screen changes only where their lengths differ.
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        const QString before = maskOf(edit, e->textRemoved());
        const QString after = maskOf(edit, e->textInserted());
        if (before == after)
            return nullptr;
        auto copy =
            std::make_unique<QAccessibleTextUpdateEvent>(edit, e->changePosition(), before, after);
        copy->setCursorPosition(e->cursorPosition());
        masked = std::move(copy);
        return masked.get();
    }
    default:
        // The caret's and the selection's events carry offsets only; what a reader asks of the
        // edit then, Qt's interface answers with no text for a hidden one.
        return event;
    }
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
