// Numbers as people type and paste them, on German, American, French and C desktops: every edit
// that reads them by the one number rule (the number and calculator columns of the in-memory and
// of the data-aware grid, the number edit on its own) stores the same value for the same text,
// typed key by key or pasted, or refuses it: the edit stays open with what was typed, the old
// value stays, and the user is told why.
#include "classlib/format/format_settings.h"
#include "grid/controls/edit/calc_edit.h"
#include "grid/controls/edit/clipboard.h"
#include "grid/controls/tests/edit_support.h"
#include "grid/engine/columns/number_columns.h"
#include "grid/engine/data/db_columns.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/db_support.h"
#include "grid/engine/tests/memory_support.h"
#include "platform/app_exception.h"
#include "platform/testing/test_support.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace number_typing_test {

using namespace grid;
using classlib::TDataSetState;
using grid_testing::shownHint;

// The format settings and the C library's locale of a desktop in that language.
struct Desktop {
    testing_support::ScopedCLocale c;
    classlib::ScopedFormatSettings settings;
    explicit Desktop(const char* name)
        : c(name), settings(classlib::FormatSettingsFromLocale(
                       std::strcmp(name, "C") == 0 ? QLocale::c()
                                                   : QLocale(QString(name).section('.', 0, 0)))) {}
};

void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Key by key to whatever has the focus: a key of its own where the keyboard has one, else the
// character as an input method gives it.
void typeKeys(const QString& text) {
    for (const QChar c : text) {
        QWidget* to = QApplication::focusWidget();
        if (c.unicode() < 0x80) {
            QTest::keyClick(to, c.toLatin1());
        } else {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(to, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(to, &release);
        }
        settle();
    }
}

void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, m);
    settle();
}

// Hides what hints are left in view, so that what is seen next was said for what follows.
void hideHints() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<classlib::THintWindow*>(w))
            w->hide();
}

// Replaces the editor's whole text by the clipboard's, with the keys a user pastes with.
void pasteOver(const QString& text) {
    SetClipboardText(text.toStdU16String());
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
}

// What became of a text: the value stored, or none where it was refused (then `kept`: the edit
// stayed open with what was typed); what the user was told.
struct Outcome {
    std::optional<double> stored;
    bool kept = false;
    QString said;
};

constexpr double kOld = 7;

// Notes what reaches the application's handler of errors (its message box) while it lives; made
// after the screens, which install handlers of their own.
struct Catching {
    std::vector<std::string>& seen;
    platform::ApplicationExceptionHandler previous = platform::setApplicationExceptionHandler(
        [this](std::exception_ptr e) { seen.push_back(platform::exceptionMessage(e)); });
    ~Catching() { platform::setApplicationExceptionHandler(previous); }
};

// The cell (col, row) of a grid holding kOld: the text typed into it, or pasted over its text
// in its editor, and Return.
Outcome enterInGrid(TVlCustomGrid& g, int col, int row, const QString& text, bool pasted,
                    std::vector<std::string>& errors, const std::function<double()>& stored) {
    errors.clear();
    hideHints();
    g.SelectCell(col, row, {}, true);
    if (pasted) {
        g.EditCell(col, row, {});
        settle();
        pasteOver(text);
    } else {
        typeKeys(text);
    }
    key(Qt::Key_Return);
    Outcome out;
    if (g.GridState().testFlag(TGridStateFlag::gtEdit)) {
        out.kept = g.InplaceEdit() && g.InplaceEdit()->isVisible() &&
                   QString::fromStdU16String(g.InplaceEdit()->TextW()) == text;
        key(Qt::Key_Escape);
        out.kept = out.kept && stored() == kOld;
    } else {
        out.stored = stored();
    }
    for (const std::string& e : errors)
        out.said += QString::fromStdString(e);
    if (out.said.isEmpty())
        out.said = shownHint();
    return out;
}

struct MemoryGrid {
    QWidget window;
    TVelaGrid* g = new TVelaGrid(nullptr, &window);
    TVlNumberColumn* number = g->Columns()->Add<TVlNumberColumn>(u"Amount");
    TVlCalcColumn* calc = g->Columns()->Add<TVlCalcColumn>(u"Sum");
    std::vector<std::string>& errors;

    explicit MemoryGrid(std::vector<std::string>& errors) : errors(errors) {
        memory_testing::prepareGrid(*g);
        window.resize(360, 220);
        g->SetBounds(0, 0, 350, 210);
        for (TVlCustomNumberColumn* c : {static_cast<TVlCustomNumberColumn*>(number),
                                         static_cast<TVlCustomNumberColumn*>(calc)}) {
            c->SetWidth(120);
            c->SetOptions(c->Options() | TColumnOption::coEditing);
            c->SetEditOptions(eoAllowFloat | eoAllowSigns);
        }
        // The calculator reads below its Min as Min (0 by default), and clamps a paste so.
        calc->SetMin(-1e9);
        g->AddCells({u"7", u"7"});
        window.show();
        if (QTest::qWaitForWindowExposed(&window)) {
            QApplication::setActiveWindow(&window);
            g->SetFocus();
            settle();
        }
    }
    Outcome enter(int col, const QString& text, bool pasted) {
        QApplication::setActiveWindow(&window);
        g->SetFocus();
        g->Cell(col, 0)->SetAsFloat(kOld);
        return enterInGrid(*g, col, 0, text, pasted, errors,
                           [this, col] { return g->Cell(col, 0)->AsFloat(); });
    }
};

struct DataGrid {
    std::vector<std::string>& errors;
    db_testing::DataScreen s{3};
    TVlDBNumberColumn* number = s.add<TVlDBNumberColumn>("Price", true);
    TVlDBCalcColumn* calc = s.add<TVlDBCalcColumn>("Price", true);

    explicit DataGrid(std::vector<std::string>& errors) : errors(errors) {
        number->SetEditOptions(eoAllowFloat | eoAllowSigns);
        calc->SetEditOptions(eoAllowFloat | eoAllowSigns);
        calc->SetMin(-1e9);
        s.bind();
    }
    double price() {
        if (s.ds.State() != TDataSetState::dsBrowse)
            s.ds.Post();
        s.ds.SetRecNo(2);
        return s.ds.FieldByName("Price")->AsFloat();
    }
    Outcome enter(int col, const QString& text, bool pasted) {
        QApplication::setActiveWindow(&s.window);
        s.g->SetFocus();
        s.ds.SetRecNo(2);
        s.ds.Edit();
        // The focused grid opens its editor on the record put into edit: closed unapplied.
        s.g->EndEditing();
        s.ds.FieldByName("Price")->SetAsFloat(kOld);
        s.ds.Post();
        Outcome out = enterInGrid(*s.g, col, 1, text, pasted, errors, [this] { return price(); });
        if (s.ds.State() != TDataSetState::dsBrowse)
            s.ds.Cancel();
        return out;
    }
};

struct EditAlone {
    grid_testing::Form form;
    TVlNumberEdit* edit = new TVlNumberEdit(nullptr, &form);
    QWidget* other = new QWidget(&form);

    EditAlone() {
        edit->SetPrecision(0);
        other->setFocusPolicy(Qt::StrongFocus);
        other->move(0, 100);
        form.showAndFocus(edit);
    }
    // Typed over the whole text, or pasted over it; then the focus leaves.
    Outcome enter(const QString& text, bool pasted) {
        edit->SetValue(kOld);
        EXPECT_EQ(edit->Value(), kOld);
        QApplication::setActiveWindow(&form);
        hideHints();
        edit->SetFocus();
        settle();
        if (pasted) {
            pasteOver(text);
        } else {
            key(Qt::Key_A, Qt::ControlModifier);
            typeKeys(text);
        }
        other->setFocus();
        settle();
        Outcome out;
        out.said = shownHint();
        if (edit->TextW() == text.toStdU16String() && edit->Value() == kOld)
            out.kept = true;
        else
            out.stored = edit->Value();
        return out;
    }
};

// A text and what it stores on the desktop: a value, or none (refused); `note`: the value was
// read with a mark taken otherwise than the desktop has it, and that is said.
struct Case {
    const char* desktop;
    const char16_t* text;
    std::optional<double> stored;
    bool note = false;
};

const Case kCases[] = {
    // German: the point groups thousands, in threes, and is never a decimal mark.
    {"de_DE.UTF-8", u"1.000", 1000},
    {"de_DE.UTF-8", u"12.345.678", 12345678},
    {"de_DE.UTF-8", u"1.234,5", 1234.5},
    {"de_DE.UTF-8", u"2,5", 2.5},
    {"de_DE.UTF-8", u"-1.000,25", -1000.25},
    {"de_DE.UTF-8", u"1 000", 1000},
    {"de_DE.UTF-8", u"2.5", std::nullopt},
    {"de_DE.UTF-8", u"1.00", std::nullopt},
    {"de_DE.UTF-8", u"0.5", std::nullopt},
    {"de_DE.UTF-8", u"1,000.5", std::nullopt},
    // American: the comma groups.
    {"en_US.UTF-8", u"1,000", 1000},
    {"en_US.UTF-8", u"12,345,678", 12345678},
    {"en_US.UTF-8", u"1,234.5", 1234.5},
    {"en_US.UTF-8", u"2.5", 2.5},
    {"en_US.UTF-8", u"-1,000.25", -1000.25},
    {"en_US.UTF-8", u"2,5", std::nullopt},
    {"en_US.UTF-8", u"1,00", std::nullopt},
    {"en_US.UTF-8", u"1.234,5", std::nullopt},
    // French: a space (of any width) groups; the point is the decimal mark only where it cannot
    // be grouping, and reads two ways where it can.
    {"fr_FR.UTF-8", u"2,5", 2.5},
    {"fr_FR.UTF-8", u"1 000", 1000},
    {"fr_FR.UTF-8", u"1\u202F000,5", 1000.5},
    {"fr_FR.UTF-8", u"-1 000,25", -1000.25},
    {"fr_FR.UTF-8", u"2.5", 2.5, true},
    {"fr_FR.UTF-8", u"0.125", 0.125, true},
    {"fr_FR.UTF-8", u"1234.567", 1234.567, true},
    {"fr_FR.UTF-8", u"1 000.5", 1000.5, true},
    {"fr_FR.UTF-8", u"1.000", std::nullopt},
    {"fr_FR.UTF-8", u"1.000.000", std::nullopt},
    {"fr_FR.UTF-8", u"2,5.1", std::nullopt},
    // C: as American.
    {"C", u"1,000", 1000},
    {"C", u"2.5", 2.5},
    {"C", u"1,234.5", 1234.5},
    {"C", u"2,5", std::nullopt},
};

// Checks one outcome against its case.
void expectCase(const Outcome& out, const Case& c, const char* where, bool pasted) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(std::string(c.desktop) + " " + where + (pasted ? " pasted " : " typed ") +
                 text.toStdString());
    if (c.stored) {
        ASSERT_TRUE(out.stored) << "refused: " << out.said.toStdString();
        EXPECT_DOUBLE_EQ(*out.stored, *c.stored);
        if (c.note) {
            EXPECT_TRUE(out.said.contains("decimal mark")) << out.said.toStdString();
        }
    } else {
        EXPECT_FALSE(out.stored) << "stored " << out.stored.value_or(0);
        EXPECT_TRUE(out.kept) << "the edit keeps what was typed, and the old value stays";
        EXPECT_TRUE(out.said.contains(text.trimmed())) << out.said.toStdString();
    }
}

TEST(NumberTyping, EveryEditOfTheRuleStoresWhatWasTypedOrPastedOrRefusesIt) {
    for (const char* desktop : {"de_DE.UTF-8", "en_US.UTF-8", "fr_FR.UTF-8", "C"}) {
        Desktop on(desktop);
        std::vector<std::string> errors;
        MemoryGrid memory(errors);
        DataGrid data(errors);
        EditAlone alone;
        Catching catching{errors};
        for (const Case& c : kCases) {
            if (std::strcmp(c.desktop, desktop) != 0)
                continue;
            const QString text = QString::fromUtf16(c.text);
            for (bool pasted : {false, true}) {
                expectCase(memory.enter(0, text, pasted), c, "number column", pasted);
                expectCase(memory.enter(1, text, pasted), c, "calculator column", pasted);
                expectCase(data.enter(0, text, pasted), c, "data-aware number column", pasted);
                expectCase(data.enter(1, text, pasted), c, "data-aware calculator column", pasted);
                expectCase(alone.enter(text, pasted), c, "number edit", pasted);
            }
        }
    }
}

// The start keys of a number cell are the editor's: a mark that would be left out of the first
// key would let the keys typed after it make another number.
TEST(NumberTyping, AMarkStartsTheEditAsItGoesOnInTheEditor) {
    for (const char* desktop : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        SCOPED_TRACE(desktop);
        Desktop on(desktop);
        std::vector<std::string> errors;
        MemoryGrid memory(errors);
        Catching catching{errors};
        const Outcome out = memory.enter(0, ".5", false);
        if (std::strcmp(desktop, "fr_FR.UTF-8") == 0) {
            ASSERT_TRUE(out.stored) << out.said.toStdString();
            EXPECT_DOUBLE_EQ(*out.stored, 0.5);
        } else {
            EXPECT_FALSE(out.stored.has_value());
            EXPECT_TRUE(out.kept);
        }
    }
}

// A refused number keeps the edit however the user leaves it: a click on another row, Page
// Down, Tab, the focus going to another control; the keys typed next in the editor mend it, and
// then it is stored.
TEST(NumberTyping, ARefusedNumberKeepsTheEditOnEveryWayOutUntilMended) {
    Desktop on("de_DE.UTF-8");
    std::vector<std::string> errors;
    MemoryGrid memory(errors);
    auto* field = new QLineEdit(&memory.window);
    field->setGeometry(0, 212, 100, 8);
    field->show();
    Catching catching{errors};
    TVelaGrid& g = *memory.g;
    g.AddCells({u"8", u"8"});
    // A click on another row (Key_unknown), a key, or the focus given to the field (Key_Escape
    // stands for it).
    for (const Qt::Key way : {Qt::Key_unknown, Qt::Key_PageDown, Qt::Key_Tab, Qt::Key_Escape}) {
        SCOPED_TRACE(way);
        memory.errors.clear();
        g.SelectCell(0, 0, {}, true);
        typeKeys("2.5");
        if (way == Qt::Key_unknown)
            memory_testing::click(g, classlib::TPoint(20, g.GetCellRect(0, 1).Top + 3));
        else if (way == Qt::Key_Escape)
            field->setFocus();
        else
            key(way);
        settle();
        ASSERT_TRUE(g.GridState().testFlag(TGridStateFlag::gtEdit));
        EXPECT_EQ(g.SelectedRow(), 0);
        EXPECT_TRUE(g.InplaceEdit()->isVisible());
        EXPECT_EQ(g.InplaceEdit()->TextW(), u"2.5");
        ASSERT_FALSE(memory.errors.empty());
        EXPECT_NE(memory.errors[0].find("2.5"), std::string::npos) << memory.errors[0];
        EXPECT_EQ(g.Cell(0, 0)->AsFloat(), kOld);
        if (way == Qt::Key_Escape) {
            EXPECT_TRUE(field->hasFocus()) << "the focus went where the user sent it";
            g.InplaceEdit()->SetFocus();
            settle();
            key(Qt::Key_End);
        }
        key(Qt::Key_Backspace);
        key(Qt::Key_Backspace);
        typeKeys(",5");
        key(Qt::Key_Return);
        EXPECT_FALSE(g.GridState().testFlag(TGridStateFlag::gtEdit));
        EXPECT_EQ(g.Cell(0, 0)->AsFloat(), 2.5);
        g.Cell(0, 0)->SetAsFloat(kOld);
    }
}

} // namespace number_typing_test
