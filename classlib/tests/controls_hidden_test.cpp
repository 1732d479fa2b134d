// An edit that hides its text (a user's code, a password) keeps it on the ways out of the
// toolkit that are not the screen: the accessibility events about its text, which a screen
// reader speaks and any client of the desktop's bus hears, carry the masks the screen shows; an
// input method is told the masks. The tree of the accessibility interface, Qt's own, says no
// text of a hidden edit; that and the events on the desktop's bus are read in the journeys.
#include "classlib/controls/password_char.h"

#include <QAccessible>
#include <QApplication>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <gtest/gtest.h>

#include <memory>

namespace controls_hidden_test {

using namespace classlib;

namespace {

// What leaves of an event, as "<kind> <texts>", "" when nothing does.
std::string leaves(QAccessibleEvent&& event) {
    std::unique_ptr<QAccessibleEvent> masked;
    QAccessibleEvent* shown = EventAsShown(&event, masked);
    if (!shown)
        return "";
    const bool same = shown == &event;
    std::string text;
    switch (shown->type()) {
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(shown);
        text = "insert " + std::to_string(e->changePosition()) + " " +
               e->textInserted().toStdString() + " caret " + std::to_string(e->cursorPosition());
        break;
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(shown);
        text =
            "remove " + std::to_string(e->changePosition()) + " " + e->textRemoved().toStdString();
        break;
    }
    case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(shown);
        text = "update " + e->textRemoved().toStdString() + " > " + e->textInserted().toStdString();
        break;
    }
    case QAccessible::TextCaretMoved:
        text = "caret " +
               std::to_string(static_cast<QAccessibleTextCursorEvent*>(shown)->cursorPosition());
        break;
    default:
        text = "other";
    }
    return text + (same ? "" : " (masked)");
}

} // namespace

TEST(HiddenText, ItsAccessibilityEventsCarryTheMasksTheScreenShows) {
    QLineEdit plain, hidden, mute, dotted;
    SetPasswordChar(&hidden, u'*');
    SetPasswordChar(&dotted, u'#');
    mute.setEchoMode(QLineEdit::NoEcho);
    struct Row {
        QLineEdit* edit;
        std::string insert, remove, longer, same, caret;
    };
    const Row rows[] = {
        {&plain, "insert 2 93 caret 4", "remove 0 48", "update 4821 > 735", "update 4821 > 6093",
         "caret 3"},
        {&hidden, "insert 2 ** caret 4 (masked)", "remove 0 ** (masked)",
         "update **** > *** (masked)", "", "caret 3"},
        {&dotted, "insert 2 ## caret 4 (masked)", "remove 0 ## (masked)",
         "update #### > ### (masked)", "", "caret 3"},
        // Nothing shows: nothing changes for a reader either.
        {&mute, "", "", "", "", "caret 3"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.insert);
        EXPECT_EQ(HidesText(r.edit), r.edit != &plain);
        QAccessibleTextInsertEvent insert(r.edit, 2, "93");
        insert.setCursorPosition(4);
        EXPECT_EQ(leaves(std::move(insert)), r.insert);
        EXPECT_EQ(leaves(QAccessibleTextRemoveEvent(r.edit, 0, "48")), r.remove);
        EXPECT_EQ(leaves(QAccessibleTextUpdateEvent(r.edit, 0, "4821", "735")), r.longer);
        // The next record's code of the same length: the screen shows the same stars.
        EXPECT_EQ(leaves(QAccessibleTextUpdateEvent(r.edit, 0, "4821", "6093")), r.same);
        EXPECT_EQ(leaves(QAccessibleTextCursorEvent(r.edit, 3)), r.caret);
    }
    // Shown plainly again, the edit's events are its text again.
    SetPasswordChar(&hidden, 0);
    EXPECT_EQ(leaves(QAccessibleTextRemoveEvent(&hidden, 0, "48")), "remove 0 48");
}

// An input method hears the masks, where Qt's line edit tells it the text around the caret and
// the selection in clear whatever it shows.
TEST(HiddenText, AnInputMethodIsToldTheMasks) {
    QLineEdit plain, hidden;
    SetPasswordChar(&hidden, u'*');
    for (QLineEdit* edit : {&plain, &hidden}) {
        edit->setText("48216093");
        edit->setSelection(2, 3);
        const Qt::InputMethodQueries asked = Qt::ImSurroundingText | Qt::ImCurrentSelection |
                                             Qt::ImTextBeforeCursor | Qt::ImTextAfterCursor |
                                             Qt::ImCursorPosition | Qt::ImHints;
        QInputMethodQueryEvent query(asked);
        QApplication::sendEvent(edit, &query);
        const bool masked = edit == &hidden;
        EXPECT_EQ(query.value(Qt::ImSurroundingText).toString(), masked ? "********" : "48216093");
        EXPECT_EQ(query.value(Qt::ImCurrentSelection).toString(), masked ? "***" : "216");
        EXPECT_EQ(query.value(Qt::ImTextBeforeCursor).toString(), masked ? "*****" : "48216");
        EXPECT_EQ(query.value(Qt::ImTextAfterCursor).toString(), masked ? "***" : "093");
        EXPECT_EQ(query.value(Qt::ImCursorPosition).toInt(), 5);
        EXPECT_EQ(query.value(Qt::ImHints).toInt() & Qt::ImhHiddenText,
                  masked ? Qt::ImhHiddenText : 0);
    }
}

// A typed character never shows in clear before its mask comes (a screenshot taken then).
TEST(HiddenText, ATypedCharacterIsMaskedAtOnce) {
    QLineEdit hidden;
    SetPasswordChar(&hidden, u'*');
    QStyleOptionFrame option;
    option.initFrom(&hidden);
    EXPECT_EQ(hidden.style()->styleHint(QStyle::SH_LineEdit_PasswordMaskDelay, &option, &hidden),
              0);
    EXPECT_EQ(hidden.displayText(), "");
    hidden.insert("48");
    EXPECT_EQ(hidden.displayText(), "**");
}

} // namespace controls_hidden_test
