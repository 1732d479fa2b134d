// The users' codes are secrets: the users grid of each model shows them as stars, and a screen
// reader (any accessibility client) reads the stars too, from the grid's cells and from the code's
// own editor while the user types a code.
#include "classlib/dbctrls/db_controls.h"
#include "classlib/dbctrls/db_grid.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/hx3/hx3_cfg.h"
#include "editors/tests/fake_host.h"
#include "editors/tests/grid_probe.h"
#include "platform/program_folder.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QLineEdit>
#include <cstring>
#include <gtest/gtest.h>

#include <memory>

namespace hidden_codes_test {

using testing_editors::columnOf;
using testing_editors::typeKey;

namespace {

// Users 2 to 4 hold these codes; the user types the fourth over user 2's.
const char* const kCodes[] = {"2468", "1357", "86", "9753"};

// Everything an accessibility client reads of a widget and its children: names, values,
// descriptions and texts, of the cells of a table too.
QStringList readOut(QAccessibleInterface* a, int depth = 0) {
    QStringList read;
    if (!a || depth > 30)
        return read;
    for (auto t : {QAccessible::Name, QAccessible::Value, QAccessible::Description,
                   QAccessible::Help, QAccessible::Accelerator})
        if (const QString s = a->text(t); !s.isEmpty())
            read << s;
    if (QAccessibleTextInterface* text = a->textInterface())
        read << text->text(0, text->characterCount());
    if (QAccessibleTableInterface* table = a->tableInterface()) {
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                read << readOut(table->cellAt(r, c), depth + 1);
        return read;
    }
    for (int i = 0; i < a->childCount(); ++i)
        read << readOut(a->child(i), depth + 1);
    return read;
}

// The texts read that hold a code, one a line.
std::string codesIn(const QStringList& read) {
    QStringList found;
    for (const QString& s : read)
        for (const char* code : kCodes)
            if (std::strlen(code) == 4 && s.contains(QLatin1String(code)))
                found << s;
    return found.join('\n').toStdString();
}

template <class Editor> class HiddenCodes : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setProgramFolder((QString(KX_BINARY_DIR) + "/app/").toStdString());
        editor = std::make_unique<Editor>(host);
        editor->resize(1000, 700);
        editor->InitEditor();
        auto* users = editor->ClientDataSet4;
        for (int row = 2; row <= 4; ++row) {
            users->SetRecNo(row);
            users->Edit();
            users->FieldByName("User_Code")->SetAsString(kCodes[row - 2]);
            users->Post();
        }
        users->First();
        editor->show();
        editor->ShowPage(6);
        QApplication::setActiveWindow(editor.get());
    }
    void TearDown() override {
        editor.reset();
        platform::setProgramFolder("");
    }

    void expectReadAsStars(const QStringList& stars) {
        classlib::TDBGrid* grid = editor->DBGrid4;
        const QStringList read = readOut(QAccessible::queryAccessibleInterface(grid));
        EXPECT_EQ(codesIn(read), "");
        QAccessibleTableInterface* table =
            QAccessible::queryAccessibleInterface(grid)->tableInterface();
        const int code = columnOf(grid, "User_Code");
        QStringList codeCells;
        for (int r = 1; r <= 3; ++r)
            codeCells << table->cellAt(r, code)->text(QAccessible::Name);
        EXPECT_EQ(codeCells.join(' ').toStdString(), stars.join(' ').toStdString());
    }

    testing_editors::FakeHost host;
    std::unique_ptr<Editor> editor;
};

using Models = ::testing::Types<editors::hx2::THX13_cfg, editors::hx3::THX3_cfg>;
TYPED_TEST_SUITE(HiddenCodes, Models);

} // namespace

TYPED_TEST(HiddenCodes, TheUsersGridAndTheCodesEditorReadOutStars) {
    this->expectReadAsStars({"****", "****", "**"});

    // The code's editor over the cell, holding a code while the user types another.
    classlib::TDBGrid* grid = this->editor->DBGrid4;
    grid->setFocus();
    grid->setCurrentIndex(grid->Model()->index(1, columnOf(grid, "User_Code")));
    QApplication::processEvents();
    typeKey(grid, Qt::Key_9, "9");
    classlib::TDBEdit* codeEdit = this->editor->DBEdit1;
    ASSERT_EQ(QApplication::focusWidget(), codeEdit);
    typeKey(codeEdit, Qt::Key_7, "7");
    typeKey(codeEdit, Qt::Key_5, "5");
    typeKey(codeEdit, Qt::Key_3, "3");
    EXPECT_EQ(codeEdit->text(), "9753");
    EXPECT_EQ(codesIn(readOut(QAccessible::queryAccessibleInterface(codeEdit))), "");
    EXPECT_EQ(codesIn(readOut(QAccessible::queryAccessibleInterface(this->editor.get()))), "");
    typeKey(codeEdit, Qt::Key_Return);
    this->expectReadAsStars({"****", "****", "**"});
    EXPECT_EQ(this->editor->ClientDataSet4->FieldByName("User_Code")->AsString(), "9753");
}

} // namespace hidden_codes_test
