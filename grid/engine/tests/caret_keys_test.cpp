// Keys that move the caret, with a cell editor open, move the caret in every grid and every
// record mode: the in-memory grid, the data-aware grid holding every record (buffered) and its
// record window (windowed), and the class library's data-aware grid. The edit goes on in the
// record it began in; nothing is stored elsewhere and the current record stays.
#include "classlib/dbctrls/db_grid.h"
#include "grid/engine/tests/db_support.h"
#include "grid/engine/tests/memory_support.h"
#include "grid/engine/memory/vela_grid.h"

#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace caret_keys_test {

using namespace grid;
using classlib::TDataSetState;

// Runs the same key sequences through four grids behind one interface and compares what the edited
// record holds afterwards. A fresh grid is built for each pair of grid and key case; typing "abc"
// opens the editor, the keys move the caret, and an "X" typed next marks where the caret ended
// before Return stores the text. Keys go to the widget that has the focus, so a grid's constructor
// must show its window, activate it and focus the grid before the first key. Rows count from 0 in
// the interface while the data sets' RecNo counts from 1, so the data-set grids convert.
constexpr int kRecords = 60;
// The edited row (the second), and what it holds before.
constexpr int kRow = 1;

// The focus widget is looked up for this one key, since the focus passes between the grid and its
// editor as editing starts and ends. Without a focused widget there is nothing to send the key to.
void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, m);
    db_testing::settle();
}

// Sends the characters singly because the first one can open the editor: the rest must then go to
// the widget that has the focus by that time, not to the one that had it at the start.
void type(const char* text) {
    for (const char* c = text; *c; ++c) {
        QTest::keyClicks(QApplication::focusWidget(), QString(QChar(*c)));
        db_testing::settle();
    }
}

// One grid with its records: the edit begun on the second row's name, what every row's name
// holds, the row selected (the current record) and whether an editor is open.
struct Grid {
    // The test deletes its grids through a pointer to this base, so the destructor must be virtual
    // for MemoryGrid's to run and put the exception handler back.
    virtual ~Grid() = default;
    // Leaves an editor open that holds "abc" in place of the old name, with the caret behind the
    // "c".
    virtual void startOnSecondRow() = 0;
    // The data-set versions post an unfinished edit before reading, so calling this in the middle
    // of an edit would end it.
    virtual std::u16string name(int row) = 0;
    virtual int selectedRow() = 0;
    virtual bool editing() = 0;
    virtual std::vector<std::string> errors() = 0;
};

struct MemoryGrid : Grid {
    QWidget window;
    // The window is the parent and deletes the grid with itself; the pointer here owns nothing.
    TVelaGrid* g = new TVelaGrid(nullptr, &window);
    std::vector<std::string> seen;
    // Collects the messages of exceptions that reach the application's handler instead of the
    // test, and keeps the handler that was installed before for the destructor.
    platform::ApplicationExceptionHandler previous = platform::setApplicationExceptionHandler(
        [this](std::exception_ptr e) { seen.push_back(platform::exceptionMessage(e)); });
    MemoryGrid() {
        memory_testing::prepareGrid(*g);
        window.resize(360, 220);
        g->SetBounds(0, 0, 350, 210);
        memory_testing::addColumn(*g, u"Name", TColumnType::ctString, 120);
        // With a single column, one value makes one row, so this fills name0 to name59.
        for (int r = 0; r < kRecords; ++r)
            g->AddCells({QString("name%1").arg(r).toStdU16String()});
        window.show();
        if (QTest::qWaitForWindowExposed(&window))
            QApplication::setActiveWindow(&window);
        g->SetFocus();
        db_testing::settle();
    }
    // The installed handler holds a pointer to this object, so it has to be replaced before the
    // members it writes to are gone.
    ~MemoryGrid() override { platform::setApplicationExceptionHandler(previous); }
    void startOnSecondRow() override {
        g->SelectCell(0, kRow, {}, true);
        db_testing::settle();
        type("abc");
    }
    std::u16string name(int row) override { return g->Cells(0, row); }
    int selectedRow() override { return g->SelectedRow(); }
    bool editing() override { return g->GridState().testFlag(TGridStateFlag::gtEdit); }
    std::vector<std::string> errors() override { return seen; }
};

struct DataGrid : Grid {
    db_testing::DataScreen s{kRecords};
    explicit DataGrid(bool buffered) {
        // The record mode is chosen before bind(), so that the grid already has it when it meets
        // its data.
        if (buffered)
            s.g->SetDataAwareOptions(TDataAwareOption::doAddColumns |
                                     TDataAwareOption::doBufferRecords);
        s.bind();
        // The tests edit column 1, so editing is added to that column's options, keeping those it
        // has.
        TVlCustomColumn* column = (*s.g->Columns())[1];
        column->SetOptions(column->Options() | TColumnOption::coEditing);
    }
    void startOnSecondRow() override {
        s.g->SelectCell(1, kRow, {}, true);
        db_testing::settle();
        type("abc");
    }
    // Visits the wanted record and returns to the one that was current, so selectedRow() gives the
    // same answer afterwards. Row 1 is record 2.
    std::u16string name(int row) override {
        if (s.ds.State() != TDataSetState::dsBrowse)
            s.ds.Post();
        const int at = s.ds.RecNo();
        s.ds.SetRecNo(row + 1);
        const std::string n = s.ds.FieldByName("Name")->AsString();
        s.ds.SetRecNo(at);
        return QString::fromStdString(n).toStdU16String();
    }
    int selectedRow() override { return s.ds.RecNo() - 1; }
    bool editing() override { return s.g->GridState().testFlag(TGridStateFlag::gtEdit); }
    std::vector<std::string> errors() override { return s.errors; }
};

// The class library's data-aware grid over the same records.
struct ClassLibraryGrid : Grid {
    QWidget window;
    classlib::TClientDataSet ds;
    classlib::TDataSource source;
    classlib::TDBGrid* g = new classlib::TDBGrid(&window);
    ClassLibraryGrid() {
        db_testing::defineFields(ds);
        ds.Open();
        db_testing::fill(ds, kRecords);
        // Makes the first record current before the grid is attached, so selecting the second row
        // is a real move.
        ds.First();
        source.SetDataSet(&ds);
        g->SetDataSource(&source);
        window.resize(420, 230);
        g->setGeometry(0, 0, 410, 220);
        window.show();
        if (QTest::qWaitForWindowExposed(&window))
            QApplication::setActiveWindow(&window);
        g->setFocus();
        db_testing::settle();
    }
    void startOnSecondRow() override {
        g->setCurrentIndex(g->Model()->index(kRow, 1));
        db_testing::settle();
        type("abc");
    }
    std::u16string name(int row) override {
        if (ds.State() != TDataSetState::dsBrowse)
            ds.Post();
        const int at = ds.RecNo();
        ds.SetRecNo(row + 1);
        const std::string n = ds.FieldByName("Name")->AsString();
        ds.SetRecNo(at);
        return QString::fromStdString(n).toStdU16String();
    }
    int selectedRow() override { return ds.RecNo() - 1; }
    // Detects an editor by a visible line edit directly inside the viewport, as no state flag is
    // read here; a hidden one does not count as open.
    bool editing() override {
        for (QWidget* w : g->viewport()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                return true;
        return false;
    }
    // Nothing is collected for this grid, so the test's error check passes trivially here.
    std::vector<std::string> errors() override { return {}; }
};

TEST(CaretKeys, MoveTheCaretOfAnOpenEditorInEveryGridAndRecordMode) {
    struct Case {
        const char* name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        const char16_t* stored; // after "abc", the keys, "X" and Return
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // The caret already stands at the end after "abc", so End, Ctrl+End and Right first move it
    // away; otherwise a key that did nothing would pass. With Shift the "X" replaces the
    // selection: two Lefts put the caret behind "a", Shift+End selects "bc", and typing leaves
    // "aX".
    const Case cases[] = {
        {"Home", {{Qt::Key_Home, none}}, u"Xabc"},
        {"End", {{Qt::Key_Home, none}, {Qt::Key_End, none}}, u"abcX"},
        {"Ctrl+Home", {{Qt::Key_Home, ctrl}}, u"Xabc"},
        {"Ctrl+End", {{Qt::Key_Left, none}, {Qt::Key_End, ctrl}}, u"abcX"},
        {"Left", {{Qt::Key_Left, none}}, u"abXc"},
        {"Right", {{Qt::Key_Home, none}, {Qt::Key_Right, none}}, u"aXbc"},
        {"Shift+Home", {{Qt::Key_Home, shift}}, u"X"},
        {"Shift+End", {{Qt::Key_Left, none}, {Qt::Key_Left, none}, {Qt::Key_End, shift}},
         u"aX"},
        {"Ctrl+Left", {{Qt::Key_Left, ctrl}}, u"Xabc"},
    };
    const std::pair<const char*, std::function<std::unique_ptr<Grid>()>> grids[] = {
        {"in-memory grid", [] { return std::make_unique<MemoryGrid>(); }},
        {"data-aware grid, buffered", [] { return std::make_unique<DataGrid>(true); }},
        {"data-aware grid, windowed", [] { return std::make_unique<DataGrid>(false); }},
        {"class library's data-aware grid", [] { return std::make_unique<ClassLibraryGrid>(); }},
    };
    for (const auto& [gridName, make] : grids) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(gridName) + ", " + c.name);
            std::unique_ptr<Grid> g = make();
            g->startOnSecondRow();
            // Stops here when no editor opened, because the keys would then act on the grid
            // itself.
            ASSERT_TRUE(g->editing());
            for (const auto& [k, m] : c.keys)
                key(k, m);
            EXPECT_TRUE(g->editing()) << "the editor stays open";
            type("X");
            key(Qt::Key_Return);
            EXPECT_FALSE(g->editing());
            EXPECT_EQ(g->selectedRow(), kRow) << "the current record stays";
            EXPECT_EQ(g->name(kRow), c.stored);
            // The first, last and following rows are where a key taken by the grid instead of the
            // editor could have led the edit, so their names must be unchanged.
            EXPECT_EQ(g->name(0), u"name0");
            EXPECT_EQ(g->name(kRecords - 1), QString("name%1").arg(kRecords - 1).toStdU16String());
            EXPECT_EQ(g->name(kRow + 1), u"name2");
            // The message is built only when the check fails, so front() is not called on an empty
            // list.
            EXPECT_TRUE(g->errors().empty()) << g->errors().front();
        }
    }
}

} // namespace caret_keys_test
