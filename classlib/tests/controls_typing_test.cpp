// The typing limit of an edit counts what the text takes in its slot: the bytes of the desktop's
// code page. Letters are typed one key at a time, as the user does, or put in several at once by
// an input method; what does not fit is left out whole and said in a hint below the edit.
#include "classlib/controls/number_said.h"
#include "classlib/controls/password_char.h"
#include "classlib/controls/popup.h"
#include "classlib/controls/typing_limit.h"
#include "classlib/metadata/control_metadata.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace controls_typing_test {

using namespace classlib;

namespace {

// The text of the hint in view; empty when none is.
QString shownHint() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* hint = qobject_cast<THintWindow*>(w); hint && hint->isVisible())
            return QString::fromStdU16String(hint->Caption());
    return {};
}

void hideHints() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<THintWindow*>(w))
            w->hide();
}

void typeKey(QWidget* w, const QString& text, int key = Qt::Key_unknown) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void type(QWidget* w, const QString& letters) {
    for (QChar c : letters)
        typeKey(w, QString(c));
}

// An input method's commit: several letters at once.
void commit(QWidget* w, const QString& letters) {
    QInputMethodEvent event;
    event.setCommitString(letters);
    QApplication::sendEvent(w, &event);
}

struct Desktop {
    const char* locale;
    QString letter; // a letter of its script, two bytes in its code page
};

const Desktop kDesktops[] = {
    {"zh_CN.UTF-8", QString::fromUtf8("中")},
    {"ja_JP.UTF-8", QString::fromUtf8("日")},
    {"ko_KR.UTF-8", QString::fromUtf8("한")},
    {"zh_TW.UTF-8", QString::fromUtf8("中")},
};

class TypingLimit : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 100);
        edit = new QLineEdit(&window);
        edit->setGeometry(10, 10, 200, 24);
        window.show();
        edit->setFocus();
        hideHints();
    }
    void TearDown() override {
        hideHints();
        platform::setActiveCodePage(platform::CP_WINDOWS_1252);
    }
    static size_t bytes(const QString& s) { return platform::toAnsi(s).size(); }

    QWidget window;
    QLineEdit* edit = nullptr;
};

} // namespace

// Sixteen bytes take eight double-byte letters: the ninth typed is left out whole and said, and
// what was typed stays; a Latin letter still goes into the one byte left after seven.
TEST_F(TypingLimit, DoubleByteLettersFillTheSlotsBytesAndNoMore) {
    for (const Desktop& d : kDesktops) {
        SCOPED_TRACE(d.locale);
        platform::setActiveCodePage(platform::codePageOfLocale(d.locale));
        ASSERT_EQ(bytes(d.letter), 2u);
        edit->clear();
        SetTypingLimit(edit, 16);
        hideHints();
        type(edit, QString(10, d.letter[0]));
        EXPECT_EQ(edit->text(), QString(8, d.letter[0]));
        EXPECT_EQ(shownHint(), "This text takes at most 16 bytes in code page " +
                                   QString::fromStdString(platform::charsetName()) +
                                   " of this desktop, where a letter may take two: \"" + d.letter +
                                   "\" is left out.");

        hideHints();
        edit->backspace();
        type(edit, "a");
        type(edit, d.letter); // one byte left: no room for half a letter
        EXPECT_EQ(edit->text(), QString(7, d.letter[0]) + "a");
        EXPECT_TRUE(shownHint().endsWith("\"" + d.letter + "\" is left out."));
        hideHints();
        type(edit, "bc");
        EXPECT_EQ(edit->text(), QString(7, d.letter[0]) + "ab");
        EXPECT_EQ(bytes(edit->text()), 16u);
        EXPECT_TRUE(shownHint().endsWith("\"c\" is left out."));
    }
}

TEST_F(TypingLimit, AnInputMethodsLettersAreTakenAsFarAsTheyFit) {
    platform::setActiveCodePage(936);
    SetTypingLimit(edit, 16);
    type(edit, QString::fromUtf8("警报器"));
    edit->setCursorPosition(3);
    commit(edit, QString::fromUtf8("北京市东城区"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("警报器北京市东城"));
    EXPECT_EQ(edit->cursorPosition(), 8);
    EXPECT_TRUE(shownHint().endsWith(QString::fromUtf8(": \"区\" is left out.")))
        << shownHint().toStdString();

    // In front of the rest too, and over a selection: it is replaced by what fits.
    hideHints();
    edit->setSelection(0, 2); // 警报
    commit(edit, QString::fromUtf8("中文字"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("中文器北京市东城"));
    EXPECT_TRUE(shownHint().endsWith(QString::fromUtf8(": \"字\" is left out.")));
    hideHints();
    edit->setSelection(0, 2);
    commit(edit, QString::fromUtf8("中文"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("中文器北京市东城"));
    EXPECT_TRUE(shownHint().isEmpty());
}

// A value the program shows that is longer than the user may type (a full slot read from a
// panel) stays whole: a letter typed into it is left out, so that no byte of the slot the user
// did not touch is lost. Shortened, it takes letters again up to the limit; undone, it is the
// value shown.
TEST_F(TypingLimit, ALongerValueShownIsKeptWholeAndOnlyShortened) {
    for (const char* locale : {"zh_CN.UTF-8", "ko_KR.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        platform::setActiveCodePage(platform::codePageOfLocale(locale));
        // 17 bytes of a Western panel ("Zoë Ñandú Süd xÿÿ"); on the double-byte desktops some of
        // them pair into letters, so that the name has fewer letters than 16.
        const QString name = platform::fromAnsi("Zo\xEB \xD1\x61nd\xFA S\xFC\x64 x\xFF\xFF");
        ASSERT_EQ(bytes(name), 17u);
        SetTypingLimit(edit, 16);
        ShowWhole(edit, name);
        EXPECT_EQ(edit->text(), name);
        hideHints();
        edit->setCursorPosition(0);
        type(edit, "X");
        EXPECT_EQ(edit->text(), name);
        EXPECT_TRUE(shownHint().contains("\"X\" is left out"));

        edit->end(false);
        edit->backspace(); // the two "ÿ", a byte each
        edit->backspace();
        type(edit, "yz");
        EXPECT_EQ(bytes(edit->text()), 16u);
        EXPECT_TRUE(edit->text().endsWith("xy"));
        for (int i = 0; i < 4 && edit->text() != name; ++i)
            edit->undo();
        EXPECT_EQ(edit->text(), name);
    }
}

// On a desktop of one byte a letter the limit counts letters, and says so; a form of the program
// says it in its own language, through a hidden label of the text's name.
TEST_F(TypingLimit, SingleByteDesktopsCountLettersAndFormsTranslateTheHint) {
    platform::setActiveCodePage(1252);
    SetTypingLimit(edit, 4);
    type(edit, QString::fromUtf8("Süd-O"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("Süd-"));
    EXPECT_EQ(shownHint(), "This text takes at most 4 letters: \"O\" is left out.");

    auto* text = new QObject(&window);
    text->setObjectName(kTypingLimitText);
    text->setProperty("text", QString::fromUtf8("Höchstens %1 Zeichen: „%3“ fällt weg (%2)."));
    addComponent(&window, text, "TLabel");
    markAddedComponent(text);
    hideHints();
    commit(edit, "%2");
    EXPECT_EQ(shownHint(),
              QString::fromUtf8("Höchstens 4 Zeichen: „%2“ fällt weg (windows-1252)."));

    // No limit: anything goes, also over the old one.
    SetTypingLimit(edit, 0);
    hideHints();
    type(edit, "Ost");
    EXPECT_EQ(edit->text(), QString::fromUtf8("Süd-Ost"));
    EXPECT_TRUE(shownHint().isEmpty());
}

// An edit that hides its text (a user's code) says that it is full and no more: not the key
// left out, nor how many bytes a letter takes in the desktop's code page; a form's translation
// that names them still gets neither.
TEST_F(TypingLimit, AHiddenTextSaysOnlyThatItIsFull) {
    SetPasswordChar(edit, u'*');
    for (const char* locale : {"C.UTF-8", "zh_CN.UTF-8"}) {
        SCOPED_TRACE(locale);
        platform::setActiveCodePage(platform::codePageOfLocale(locale));
        edit->clear();
        SetTypingLimit(edit, 4);
        hideHints();
        type(edit, "48217");
        EXPECT_EQ(edit->text(), "4821");
        EXPECT_EQ(shownHint(), "This text is full: what was typed beyond it is left out.");
        hideHints();
        commit(edit, QString::fromUtf8("9中"));
        EXPECT_EQ(edit->text(), "4821");
        EXPECT_EQ(shownHint(), "This text is full: what was typed beyond it is left out.");
    }
    auto* text = new QObject(&window);
    text->setObjectName(kTypingLimitHiddenText);
    text->setProperty("text", QString::fromUtf8("Voll (%1): „%3“ fällt weg, %2."));
    addComponent(&window, text, "TLabel");
    markAddedComponent(text);
    hideHints();
    type(edit, "7");
    EXPECT_EQ(shownHint(), QString::fromUtf8("Voll (4): „“ fällt weg, ."));
}

// A number edit that hides its text refuses a paste without a number as the plain one does, but
// its hint shows what the clipboard held as the mask: it may be a secret copied from elsewhere.
TEST_F(TypingLimit, AHiddenNumberEditsPasteHintShowsTheClipboardMasked) {
    RefuseTextsWithoutNumber(edit);
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        SetPasswordChar(edit, hidden ? u'*' : 0);
        edit->setText("12");
        hideHints();
        QGuiApplication::clipboard()->setText("Geheim");
        QTest::keySequence(edit, QKeySequence::Paste);
        EXPECT_EQ(edit->text(), "12");
        const QString hint = shownHint();
        EXPECT_TRUE(hint.contains("holds no number")) << hint.toStdString();
        EXPECT_EQ(hint.contains("Geheim"), !hidden) << hint.toStdString();
        EXPECT_EQ(hint.contains("******"), hidden) << hint.toStdString();
    }
}

} // namespace controls_typing_test
