#include "classlib/dbctrls/db_controls.h"
#include "classlib/dbctrls/db_grid.h"
#include "classlib/metadata/control_metadata.h"
#include "platform/testing/test_support.h"
#include "platform/text_codec.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>

namespace dbctrls_grid_test {

using namespace classlib;

namespace {

// A zone table shown in a grid as the editors do it.
struct ZoneGrid : ::testing::Test {
    QWidget form;
    TClientDataSet ds;
    TDataSource source;
    TDBGrid* grid = new TDBGrid(&form);
    TField* id = ds.CreateField("Zone_ID", TFieldType::ftInteger);
    TField* code = ds.CreateField("Code", TFieldType::ftString, 3);
    TField* alarm = ds.CreateField("Alarm", TFieldType::ftBoolean);
    TField* def = ds.CreateField("Zn_Def", TFieldType::ftString, 20);

    ZoneGrid() {
        ds.SetIndexFieldNames("Zone_ID");
        ds.CreateDataSet();
        for (int i = 1; i <= 8; ++i)
            ds.AppendRecord({i, "000", false, "delay"});
        ds.First();
        source.SetDataSet(&ds);
        grid->setObjectName("DBGrid1");
        grid->AddColumn("Zone_ID", "Zn")->ReadOnly = true;
        grid->AddColumn("Code", "CID");
        grid->AddColumn("Alarm", "A");
        grid->AddColumn("Zn_Def", "Definition")->PickList = {"delay", "interior", "instant"};
        grid->ColumnsChanged();
        grid->SetDataSource(&source);
        form.resize(500, 400);
        grid->setGeometry(10, 10, 480, 380);
        form.show();
        QApplication::setActiveWindow(&form); // focus changes need an active window
    }
    QModelIndex cell(int row, int col) { return grid->Model()->index(row, col); }
    // The in-place editor the grid opened on a cell.
    template <typename Editor> Editor* openEditor(int row, int col) {
        grid->edit(cell(row, col));
        for (auto* e : grid->viewport()->findChildren<Editor*>(Qt::FindDirectChildrenOnly)) {
            if (e->isVisible())
                return e;
        }
        return nullptr;
    }
    QString shown(int row, int col) { return cell(row, col).data().toString(); }
};

} // namespace

TEST_F(ZoneGrid, ModelStaysConsistentThroughDataSetChanges) {
    QAbstractItemModelTester tester(grid->Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(grid->Model()->rowCount(), 8);
    EXPECT_EQ(grid->Model()->columnCount(), 4);
    EXPECT_EQ(shown(2, 0), "3");
    EXPECT_EQ(shown(2, 2), "False");
    EXPECT_EQ(grid->Model()->headerData(1, Qt::Horizontal).toString(), "CID");

    ds.Append();
    EXPECT_EQ(grid->Model()->rowCount(), 9);
    id->SetAsInteger(0);
    code->SetAsString("111");
    ds.Post(); // the index puts it first
    EXPECT_EQ(shown(0, 1), "111");
    ds.Last();
    ds.Delete();
    ds.Insert();
    ds.Cancel();
    EXPECT_EQ(grid->Model()->rowCount(), 8);
    ds.Close();
    EXPECT_EQ(grid->Model()->rowCount(), 0);
    EXPECT_EQ(grid->Model()->columnCount(), 4); // the grid's own columns stay, unbound
    ds.Open();
    EXPECT_EQ(grid->Model()->rowCount(), 0);
    ds.AppendRecord({5, "ABC", true, "fire"});
    EXPECT_EQ(shown(0, 3), "fire");
}

TEST_F(ZoneGrid, CellEditWritesThroughOnSetTextAndPostsOnLeavingTheRow) {
    testing_support::DialogRecorder dialogs;
    code->OnSetText = [](TField* f, const std::string& text) {
        f->SetAsString(text.size() == 3 ? text : "000");
    };
    // Only 0..9 and A..F can be typed in the code column (control keys pass).
    grid->OnKeyPress = [](TDBGrid* g, char16_t& key) {
        if (g->SelectedField() && g->SelectedField()->FieldName() == "Code" && key >= 32 &&
            !((key >= '0' && key <= '9') || (key >= 'A' && key <= 'F')))
            key = 0;
    };
    grid->setFocus();
    grid->setCurrentIndex(cell(2, 1));
    EXPECT_EQ(ds.RecNo(), 3);
    auto* editor = openEditor<QLineEdit>(2, 1);
    ASSERT_NE(editor, nullptr);
    editor->clear();
    QTest::keyClicks(editor, "1x2");
    EXPECT_EQ(editor->text(), "12");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits on a queued call
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(code->AsString(), "000"); // two characters: the rule stored "000"

    grid->setCurrentIndex(cell(4, 1)); // leaving the row posts it
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.RecNo(), 5);
    editor = openEditor<QLineEdit>(4, 1);
    ASSERT_NE(editor, nullptr);
    editor->setText("ABC");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits on a queued call
    ds.Post();
    EXPECT_EQ(shown(4, 1), "ABC");

    // A pick-list column edits through a drop-down; a read-only column not at all.
    EXPECT_NE(openEditor<QComboBox>(4, 3), nullptr);
    EXPECT_FALSE(grid->Model()->flags(cell(4, 0)) & Qt::ItemIsEditable);

    // A text the field refuses shows the error and leaves the record as it was.
    ds.Cancel();
    EXPECT_FALSE(grid->Model()->setData(cell(0, 2), "maybe"));
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_TRUE(dialogs.texts()[0].contains("not a valid boolean"));
    EXPECT_EQ(shown(0, 2), "False");
}

TEST_F(ZoneGrid, CheckBoxCellIsToggledThroughTheOverlay) {
    // The editors' overlay: a check box placed over the focused boolean cell, bound to its field.
    auto* overlay = new TDBCheckBox(&form);
    overlay->hide();
    QRect placed;
    grid->OnDrawColumnCell = [&](TDBGrid* g, QPainter*, const QRect& rect, int, TColumn* column,
                                 TGridDrawState state) {
        if (!column->Field() || column->Field()->DataType() != TFieldType::ftBoolean)
            return;
        if (state & gdFocused) {
            overlay->SetDataSource(g->DataSource());
            overlay->SetDataField(column->FieldName);
            placed = rect.translated(g->pos());
            overlay->setGeometry(placed.adjusted(2, 2, 0, 0));
            overlay->show();
            overlay->raise();
        }
    };
    grid->setFocus();
    grid->setCurrentIndex(cell(3, 2));
    grid->grab(); // paint
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(placed, grid->CellRect(2, 3).translated(grid->pos()));
    EXPECT_FALSE(overlay->isChecked());

    QTest::mouseClick(overlay, Qt::LeftButton);
    EXPECT_TRUE(overlay->isChecked());
    EXPECT_TRUE(alarm->AsBoolean());
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(shown(3, 2), "True");
    ds.Next(); // posted on leaving
    EXPECT_FALSE(alarm->AsBoolean());
    EXPECT_FALSE(overlay->isChecked()); // the overlay follows the record
    ds.Prior();
    EXPECT_TRUE(alarm->AsBoolean());

    // Through values of a text field, as for "Active" / "Inactive".
    overlay->ValueChecked = "ABC";
    overlay->ValueUnchecked = "000";
    overlay->SetDataField("Code");
    EXPECT_FALSE(overlay->isChecked());
    QTest::mouseClick(overlay, Qt::LeftButton);
    EXPECT_EQ(code->AsString(), "ABC");
}

TEST_F(ZoneGrid, LinkedControlsFollowTheCursorAndTheGridFollowsTheDataSet) {
    auto* edit = new TDBEdit(&form);
    edit->SetDataSource(&source);
    edit->SetDataField("Zn_Def");
    auto* combo = new TDBComboBox(&form);
    combo->addItems({"000", "111"});
    combo->SetDataSource(&source);
    combo->SetDataField("Code");
    edit->show();
    combo->move(0, 30);
    combo->show();
    EXPECT_EQ(edit->text(), "delay");
    EXPECT_EQ(combo->currentText(), "000");

    grid->setCurrentIndex(cell(5, 3));
    EXPECT_EQ(ds.RecNo(), 6);
    ds.Edit();
    def->SetAsString("fire");
    ds.Post();
    EXPECT_EQ(edit->text(), "fire");
    ds.Next();
    EXPECT_EQ(grid->currentIndex().row(), 6);
    EXPECT_EQ(grid->SelectedIndex(), 3);
    EXPECT_EQ(edit->text(), "delay");

    // Typing in the edit writes the field when the edit is left.
    edit->setFocus();
    QTest::keyClicks(edit, "X");
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    grid->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(def->AsString(), "delayX");
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(code->AsString(), "111");
    ds.Post();
    ds.First();
    EXPECT_EQ(combo->currentText(), "000");

    edit->SetPasswordChar(u'*');
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
}

TEST_F(ZoneGrid, ColumnTitlesAreTranslatableAndEventsFire) {
    addComponent(&form, grid, "TDBGrid");
    std::vector<QString> keys;
    for (const auto& t : translatableTexts(&form))
        keys.push_back(t.key() + "=" + t.value);
    EXPECT_EQ(keys, (std::vector<QString>{"=", "TDBGrid(DBGrid1.Title[0].Caption)=Zn",
                                          "TDBGrid(DBGrid1.Title[1].Caption)=CID",
                                          "TDBGrid(DBGrid1.Title[2].Caption)=A",
                                          "TDBGrid(DBGrid1.Title[3].Caption)=Definition"}));
    grid->setIndexedText(1, "Code");
    EXPECT_EQ(grid->Model()->headerData(1, Qt::Horizontal).toString(), "Code");

    std::vector<std::string> log;
    grid->OnColExit = [&](TDBGrid* g) {
        log.push_back("exit " + std::to_string(g->SelectedIndex()));
    };
    grid->OnColEnter = [&](TDBGrid* g) {
        log.push_back("enter " + std::to_string(g->SelectedIndex()));
    };
    grid->OnCellClick = [&](TDBGrid*, TColumn* c) { log.push_back("click " + c->FieldName); };
    grid->setCurrentIndex(cell(0, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell(2, 2)).center());
    EXPECT_EQ(log,
              (std::vector<std::string>{"exit 0", "enter 1", "exit 1", "enter 2", "click Alarm"}));
    EXPECT_EQ(ds.RecNo(), 3);

    grid->Columns()[2]->Visible = false;
    grid->ColumnsChanged();
    EXPECT_TRUE(grid->isColumnHidden(2));
}

TEST_F(ZoneGrid, EachCellIsDrawnFromItsOwnRecordAndBooleansGetNoTextEditor) {
    ds.SetRecNo(3);
    ds.Edit();
    alarm->SetAsBoolean(true);
    code->SetAsString("333");
    ds.Post();
    ds.First(); // the current record is not the one that differs
    std::map<int, std::pair<bool, std::string>> drawn;
    grid->OnDrawColumnCell = [&](TDBGrid* g, QPainter*, const QRect& rect, int, TColumn* column,
                                 TGridDrawState) {
        if (column->FieldName == "Alarm")
            drawn[g->rowAt(rect.center().y() - g->viewport()->pos().y())] = {
                column->Field()->AsBoolean(), code->AsString()};
    };
    grid->grab();
    ASSERT_EQ(drawn.size(), 8u);
    for (const auto& [row, value] : drawn) {
        EXPECT_EQ(value.first, row == 2) << row;
        EXPECT_EQ(value.second, row == 2 ? "333" : "000") << row;
    }
    EXPECT_EQ(ds.RecNo(), 1); // drawing moved no cursor

    // A boolean cell is ticked, never typed into: no key or Tab opens a text editor on it.
    grid->setFocus();
    grid->setCurrentIndex(cell(1, 1));
    auto* editor = openEditor<QLineEdit>(1, 1);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(grid->currentIndex(), cell(1, 2));
    EXPECT_EQ(openEditor<QLineEdit>(1, 2), nullptr);
    EXPECT_EQ(openEditor<QComboBox>(1, 2), nullptr);
    QTest::keyClicks(grid, "T");
    EXPECT_EQ(openEditor<QLineEdit>(1, 2), nullptr);
}

TEST_F(ZoneGrid, ComboBoxChoiceSurvivesPuttingTheRecordIntoEditState) {
    auto* combo = new TDBComboBox(&form);
    combo->addItems({"delay", "interior", "instant"});
    combo->SetDataSource(&source);
    combo->SetDataField("Zn_Def");
    combo->show();
    ASSERT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(combo->currentText(), "delay");
    // A choice made while the record is not being edited.
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(def->AsString(), "instant");
    EXPECT_EQ(combo->currentText(), "instant");
    ds.Post();
    EXPECT_EQ(def->AsString(), "instant");
}

// A secret column shows its mask on the screen and to every reader of the grid (a screen reader
// reads the cells' accessible text): only the cell's editor holds the value, masked as well.
TEST_F(ZoneGrid, ASecretColumnIsItsMaskToEveryReader) {
    ds.First();
    ds.Edit();
    code->SetAsString("7Q9");
    ds.Post();
    grid->Columns()[1]->PasswordChar = u'*';
    grid->ColumnsChanged();
    EXPECT_EQ(cell(0, 1).data(Qt::DisplayRole).toString(), "***");
    EXPECT_EQ(cell(0, 1).data(Qt::AccessibleTextRole).toString(), "***");
    EXPECT_EQ(cell(0, 1).data(Qt::EditRole).toString(), "7Q9");
    EXPECT_FALSE(cell(0, 3).data(Qt::AccessibleTextRole).isValid()); // the shown text

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_TRUE(table && table->tableInterface());
    std::vector<std::string> read;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            read.push_back(
                table->tableInterface()->cellAt(r, c)->text(QAccessible::Name).toStdString());
    EXPECT_EQ(read, (std::vector<std::string>{"1", "***", "False", "delay", "2", "***", "False",
                                              "delay"}));

    auto* editor = openEditor<QLineEdit>(0, 1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->echoMode(), QLineEdit::Password);
    EXPECT_EQ(editor->text(), "7Q9");
}

// A pick-list cell takes typing too: no more than its field's bytes in the desktop's code page.
TEST_F(ZoneGrid, APickListCellTakesNoMoreThanItsFieldHolds) {
    platform::setActiveCodePage(936);
    auto* combo = openEditor<QComboBox>(0, 3);
    ASSERT_NE(combo, nullptr);
    combo->lineEdit()->selectAll();
    for (int i = 0; i < 11; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("中"));
        QApplication::sendEvent(combo->lineEdit(), &press);
    }
    EXPECT_EQ(combo->currentText(), QString(10, QChar(0x4E2D)));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(combo->lineEdit(), &enter);
    QApplication::processEvents(); // the delegate stores the text posted
    ds.CheckBrowseMode();
    ds.First();
    EXPECT_EQ(def->AsString(), platform::toAnsi(QString(10, QChar(0x4E2D))));
    platform::setActiveCodePage(platform::CP_WINDOWS_1252);
}

} // namespace dbctrls_grid_test

namespace dbctrls_grid_test {

// A click on the current cell and the keys typed right after it, as fast as a typist types: the
// keys open the cell's editor and go into it (the view waits a double click's time before it
// edits a clicked cell; the keys were taken for a search meanwhile and lost).
TEST_F(ZoneGrid, KeysTypedRightAfterAClickOnTheCurrentCellGoIntoItsEditor) {
    grid->setFocus();
    grid->setCurrentIndex(cell(2, 1));
    QApplication::processEvents();
    const QPoint at = grid->visualRect(cell(2, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    for (const char* k : {"1", "2", "3"})
        QTest::keyClick(QApplication::focusWidget(), k[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    ds.SetRecNo(3);
    EXPECT_EQ(code->AsString(), "123");
}

} // namespace dbctrls_grid_test

namespace dbctrls_grid_test {

namespace {

// A grid between two edits, as an editor page has it: a speed, a text and two hidden columns
// (a code and a number shown as stars).
struct PageGrid : ::testing::Test {
    QWidget form;
    QLineEdit* before = new QLineEdit(&form);
    TDBGrid* grid = new TDBGrid(&form);
    QLineEdit* after = new QLineEdit(&form);
    TClientDataSet ds;
    TDataSource source;
    TIntegerField* speed;
    TField* text;
    TField* code;
    TIntegerField* pin;
    testing_support::DialogRecorder dialogs;

    PageGrid() {
        ds.CreateField("Zone_ID", TFieldType::ftInteger);
        speed = static_cast<TIntegerField*>(ds.CreateField("Zn_Speed", TFieldType::ftInteger));
        speed->MaxValue = 65535;
        text = ds.CreateField("Alarm_Text", TFieldType::ftString, 20);
        code = ds.CreateField("User_Code", TFieldType::ftString, 4);
        pin = static_cast<TIntegerField*>(ds.CreateField("Pin", TFieldType::ftInteger));
        ds.SetIndexFieldNames("Zone_ID");
        ds.CreateDataSet();
        for (int i = 1; i <= 3; ++i)
            ds.AppendRecord({i, 321, "Zn Alarm", "4821", 5830});
        ds.First();
        source.SetDataSet(&ds);
        grid->AddColumn("Zone_ID", "Zn")->ReadOnly = true;
        grid->AddColumn("Zn_Speed", "Speed");
        grid->AddColumn("Alarm_Text", "Alarm text");
        grid->AddColumn("User_Code", "User Code")->PasswordChar = u'*';
        grid->AddColumn("Pin", "PIN")->PasswordChar = u'*';
        grid->ColumnsChanged();
        grid->SetDataSource(&source);
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(before);
        layout->addWidget(grid);
        layout->addWidget(after);
        form.resize(600, 400);
        form.show();
        QApplication::setActiveWindow(&form);
    }
    QModelIndex cell(int row, int col) { return grid->Model()->index(row, col); }
    bool editorOpen() {
        for (QWidget* w : grid->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                return true;
        return false;
    }
    // The cell's editor opened as a typed key opens it, holding `typed`.
    QLineEdit* typeInto(int row, int col, const QString& typed) {
        grid->setFocus();
        grid->setCurrentIndex(cell(row, col));
        grid->edit(cell(row, col));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (editor) {
            editor->selectAll();
            for (QChar c : typed) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(editor, &press);
            }
        }
        return editor;
    }
};

} // namespace

// What an action that reads the table gets from a cell's editor still open: the text typed,
// stored as leaving the cell stores it; a refused one stays in its editor, said by the column's
// title, and the record keeps its value. A hidden column's refusal never says what was typed.
TEST_F(PageGrid, AnOpenEditorIsStoredForAnActionOrRefusedByItsColumn) {
    platform::setActiveCodePage(platform::CP_WINDOWS_1252);
    const struct {
        int col;
        const char* typed;
        bool taken;
        const char* said;
    } cases[] = {
        {1, "2000", true, nullptr},
        {1, "70000", false,
         "Speed: \u201c70000\u201d is out of range: this number goes from 0 to 65535."},
        {2, "Ωmega", false,
         "Alarm text: Code page windows-1252 of this desktop has no place for these letters of "
         "\"Ωmega\": Ω\nThe text was not taken."},
        {2, "Einbruch", true, nullptr},
        {3, "48Ω1", false,
         "User Code: Code page windows-1252 of this desktop has no place for these letters: Ω\n"
         "The text was not taken."},
        {4, "58a0", false, "PIN: \u201c****\u201d is no number: \u201ca\u201d is no part of one."},
    };
    for (const auto& c : cases) {
        const QString kept = cell(0, c.col).data(Qt::EditRole).toString();
        QLineEdit* editor = typeInto(0, c.col, QString::fromUtf8(c.typed));
        ASSERT_NE(editor, nullptr) << c.typed;
        dialogs.clear();
        EXPECT_EQ(grid->CommitOpenEditor(), c.taken) << c.typed;
        ds.CheckBrowseMode();
        const QString now = cell(0, c.col).data(Qt::EditRole).toString();
        if (c.taken) {
            EXPECT_TRUE(dialogs.texts().empty()) << c.typed;
            EXPECT_EQ(now, QString::fromUtf8(c.typed));
            EXPECT_FALSE(editorOpen());
        } else {
            EXPECT_EQ(dialogs.texts(), std::vector<QString>{QString::fromUtf8(c.said)});
            EXPECT_EQ(now, kept);
            // Kept for mending, with the keyboard.
            EXPECT_TRUE(editorOpen()) << c.typed;
            EXPECT_EQ(editor->text(), QString::fromUtf8(c.typed));
            EXPECT_EQ(QApplication::focusWidget(), editor);
            QTest::keyClick(editor, Qt::Key_Escape);
        }
    }
    // Nothing open: nothing to store.
    dialogs.clear();
    EXPECT_TRUE(grid->CommitOpenEditor());
    EXPECT_TRUE(dialogs.texts().empty());
}

// A keyboard user leaves the table: Tab from its last cell, Shift+Tab from its first, Ctrl+Tab
// (Ctrl+Shift+Tab) from any cell, also from an open editor, whose text is stored first; a
// refused text keeps the keyboard in its editor.
TEST_F(PageGrid, TabFromTheLastCellAndCtrlTabLeaveTheTable) {
    const int lastRow = grid->Model()->rowCount() - 1, lastCol = grid->Model()->columnCount() - 1;
    const struct {
        int row, col;
        QKeySequence keys;
        QWidget* lands;
    } cases[] = {
        {lastRow, lastCol, QKeySequence(Qt::Key_Tab), after},
        {lastRow, lastCol - 1, QKeySequence(Qt::Key_Tab), grid},
        {0, 0, QKeySequence(Qt::SHIFT | Qt::Key_Backtab), before},
        {0, 1, QKeySequence(Qt::SHIFT | Qt::Key_Backtab), grid},
        {1, 2, QKeySequence(Qt::CTRL | Qt::Key_Tab), after},
        {1, 2, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), before},
    };
    for (const auto& c : cases) {
        grid->setFocus();
        grid->setCurrentIndex(cell(c.row, c.col));
        QTest::keySequence(grid, c.keys);
        EXPECT_EQ(QApplication::focusWidget(), c.lands)
            << c.keys.toString().toStdString() << " at " << c.row << "," << c.col;
    }

    // From an open editor: the text typed is stored on the way out.
    QLineEdit* editor = typeInto(1, 1, "1500");
    QTest::keySequence(editor, QKeySequence(Qt::CTRL | Qt::Key_Tab));
    EXPECT_EQ(QApplication::focusWidget(), after);
    ds.CheckBrowseMode();
    EXPECT_EQ(cell(1, 1).data(Qt::EditRole).toString(), "1500");
    editor = typeInto(lastRow, lastCol, "4711");
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    ds.CheckBrowseMode();
    EXPECT_EQ(cell(lastRow, lastCol).data(Qt::EditRole).toString(), "4711");

    // Refused: the keyboard stays with the text.
    editor = typeInto(1, 1, "70000");
    QTest::keySequence(editor, QKeySequence(Qt::CTRL | Qt::Key_Tab));
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(dialogs.texts().size(), 1u);
    EXPECT_EQ(editor->text(), "70000");
}

} // namespace dbctrls_grid_test
