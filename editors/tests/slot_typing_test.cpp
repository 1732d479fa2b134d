// Names and texts typed into the editors' grids on Chinese, Japanese and Korean desktops, key by
// key as the user types them: a cell takes what its slot holds in the desktop's code page (a
// letter of the desktop's script takes two bytes), leaves out what does not fit and says so, and
// a slot the user did not edit keeps its bytes.
#include "classlib/controls/popup.h"
#include "classlib/dbctrls/db_grid.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/hx3/hx3_cfg.h"
#include "editors/tests/fake_host.h"
#include "editors/tests/grid_probe.h"
#include "platform/program_folder.h"
#include "platform/testing/test_support.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <memory>

namespace slot_typing_test {

using testing_editors::columnOf;
using testing_editors::typeKey;
using Bytes = std::vector<uint8_t>;

namespace {

struct Desktop {
    const char* locale;
    QString letter; // of its script: two bytes in its code page
};

const Desktop kDesktops[] = {
    {"zh_CN.UTF-8", QString::fromUtf8("中")},
    {"ja_JP.UTF-8", QString::fromUtf8("日")},
    {"ko_KR.UTF-8", QString::fromUtf8("한")},
};

// A Western panel's name and text filling their slots, in code page 1252 ("ZoëÑandúé Süd abé"):
// on these desktops some of their bytes pair into letters, so that they show fewer letters than
// the user may type.
const std::string kWestern17 = "Zo\xEB\xD1\x61nd\xFA\xE9 S\xFC\x64 ab\xE9";
const std::string kWestern21 = "Zo\xEB\xD1\x61nd\xFA\xE9 S\xFC\x64 abcdef\xE9";

QString shownHint() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* hint = qobject_cast<classlib::THintWindow*>(w); hint && hint->isVisible())
            return QString::fromStdU16String(hint->Caption());
    return {};
}

void hideHints() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<classlib::THintWindow*>(w))
            w->hide();
}

// The in-place editor the grid has open; null when none is.
QLineEdit* openEditor(classlib::TDBGrid* grid) {
    for (auto* e : grid->viewport()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
        if (e->isVisible())
            return e;
    return nullptr;
}

// Keys typed on a grid's cell, as the user starts typing over it: the first opens the cell's
// editor, the others go to the editor, Enter stores the text.
void typeOverCell(classlib::TDBGrid* grid, int row, const char* field, const QString& keys) {
    grid->setFocus();
    grid->setCurrentIndex(grid->Model()->index(row, columnOf(grid, field)));
    QApplication::processEvents();
    typeKey(grid, Qt::Key_unknown, keys.left(1));
    QLineEdit* editor = openEditor(grid);
    ASSERT_NE(editor, nullptr);
    for (QChar c : keys.mid(1))
        typeKey(editor, Qt::Key_unknown, QString(c));
    typeKey(editor, Qt::Key_Return);
    QApplication::processEvents(); // the grid stores the text posted
}

// A double click opens the cell's editor on its text; Home, then one letter in front of it; Enter.
void typeInFront(classlib::TDBGrid* grid, int row, const char* field, const QString& letter) {
    grid->setFocus();
    const QModelIndex cell = grid->Model()->index(row, columnOf(grid, field));
    grid->setCurrentIndex(cell);
    QApplication::processEvents();
    const QPointF at = grid->visualRect(cell).center();
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                           QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const bool down = t != QEvent::MouseButtonRelease;
        QMouseEvent click(t, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &click);
    }
    QLineEdit* editor = openEditor(grid);
    ASSERT_NE(editor, nullptr);
    typeKey(editor, Qt::Key_Home);
    typeKey(editor, Qt::Key_unknown, letter);
    typeKey(editor, Qt::Key_Return);
    QApplication::processEvents(); // the grid stores the text posted
}

Bytes slot(const Bytes& image, size_t at, size_t size) {
    return Bytes(image.begin() + long(at), image.begin() + long(at + size));
}

Bytes slotOf(const std::string& text, size_t size) {
    Bytes b(text.begin(), text.end());
    b.resize(size, 0);
    return b;
}

std::string said(const QString& letter, int limit) {
    return ("This text takes at most " + QString::number(limit) + " bytes in code page " +
            QString::fromStdString(platform::charsetName()) +
            " of this desktop, where a letter may take two: \"" + letter + "\" is left out.")
        .toStdString();
}

template <class Editor> class SlotTyping : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setProgramFolder((QString(KX_BINARY_DIR) + "/app/").toStdString());
        editor = std::make_unique<Editor>(host);
        editor->resize(1000, 700);
        editor->InitEditor();
        editor->show();
        QApplication::setActiveWindow(editor.get());
    }
    void TearDown() override {
        hideHints();
        editor.reset();
        platform::setActiveCodePage(platform::CP_WINDOWS_1252);
        platform::setProgramFolder("");
    }
    void onDesktop(const Desktop& d) {
        platform::setActiveCodePage(platform::codePageOfLocale(d.locale));
        ASSERT_EQ(platform::toAnsi(d.letter).size(), 2u);
        hideHints();
    }
    Bytes built() {
        editor->BuildImage();
        return editor->ConfigImage;
    }

    testing_editors::FakeHost host;
    testing_support::DialogRecorder dialogs;
    std::unique_ptr<Editor> editor;
};

using Hx3SlotTyping = SlotTyping<editors::hx3::THX3_cfg>;
using Hx2SlotTyping = SlotTyping<editors::hx2::THX13_cfg>;

constexpr size_t kHx3UserName = 4608 + 2; // user 1's; each user 50 bytes on
constexpr size_t kHx2ZoneAlarm = 4098;    // zone 1's; each zone 21 bytes on

} // namespace

// HX3 users' names, 17 bytes of which the user types 16: eight letters of the desktop's script;
// the ninth and tenth are left out and said, and the slot holds the eight and its terminator.
// A full Western name read from a panel takes no letter in front: its bytes stay as read.
TEST_F(Hx3SlotTyping, AUsersNameTakesWhatItsSlotHolds) {
    for (const Desktop& d : kDesktops) {
        SCOPED_TRACE(d.locale);
        onDesktop(d);
        editor->ShowPage(6);
        classlib::TDBGrid* users = editor->DBGrid4;
        typeOverCell(users, 1, "User_Name", QString(10, d.letter[0]));
        EXPECT_EQ(shownHint().toStdString(), said(d.letter, 16));
        EXPECT_TRUE(dialogs.texts().empty());
        const std::string eight = platform::toAnsi(QString(8, d.letter[0]));
        EXPECT_EQ(slot(built(), kHx3UserName + 50, 17), slotOf(eight, 17));

        Bytes image = built();
        std::copy(kWestern17.begin(), kWestern17.end(), image.begin() + kHx3UserName);
        editor->ConfigImage = image;
        editor->ShowImage();
        hideHints();
        typeInFront(users, 0, "User_Name", d.letter);
        EXPECT_EQ(shownHint().toStdString(), said(d.letter, 16));
        typeInFront(users, 0, "User_Name", "X");
        EXPECT_EQ(slot(built(), kHx3UserName, 17), slotOf(kWestern17, 17));
        EXPECT_TRUE(dialogs.texts().empty());
    }
}

// HX2 zones' alarm texts, 21 bytes of which the user types 20.
TEST_F(Hx2SlotTyping, AZonesAlarmTextTakesWhatItsSlotHolds) {
    for (const Desktop& d : kDesktops) {
        SCOPED_TRACE(d.locale);
        onDesktop(d);
        editor->ShowPage(4);
        editor->PageControl1->setCurrentWidget(editor->TabSheet2);
        classlib::TDBGrid* zones = editor->DBGrid5;
        typeOverCell(zones, 1, "Alarm_Text", QString(11, d.letter[0]) + "x");
        EXPECT_EQ(shownHint().toStdString(), said("x", 20));
        const std::string ten = platform::toAnsi(QString(10, d.letter[0]));
        EXPECT_EQ(slot(built(), kHx2ZoneAlarm + 21, 21), slotOf(ten, 21));

        Bytes image = built();
        std::copy(kWestern21.begin(), kWestern21.end(), image.begin() + kHx2ZoneAlarm);
        editor->ConfigImage = image;
        editor->ShowImage();
        typeInFront(zones, 0, "Alarm_Text", "X");
        EXPECT_EQ(slot(built(), kHx2ZoneAlarm, 21), slotOf(kWestern21, 21));
        EXPECT_TRUE(dialogs.texts().empty());
    }
}

} // namespace slot_typing_test
