// The data-aware grid on a screen: columns made from fields, the record window and scrolling over
// a data set, cells read and written through the data set, editing in place, the record keys,
// footers, and the guards against the faults of the old grid.
#include "classlib/format/errors.h"
#include "grid/engine/data/db_grid.h"
#include "grid/engine/export/delimited_text.h"
#include "grid/engine/tests/db_support.h"

#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace db_grid_test {

using namespace grid;
using classlib::TDataSetState;
using classlib::TFieldType;
using db_testing::DataScreen;
using db_testing::settle;

// Qt gives the class name with its namespace, and the part after the last colon is kept: for a
// name such as "grid::TVlDBTextColumn", rfind finds index 5 and the substring starts at 6. A name
// with no colon comes back whole, because npos + 1 wraps to 0.
std::string kindOf(TVlCustomColumn* column) {
    std::string name = column->metaObject()->className();
    return name.substr(name.rfind(':') + 1);
}

// ---- columns from fields ------------------------------------------------------------------------

TEST(DataAwareGridColumns, OneColumnPerFieldOfItsKindCaptionedWithTheDisplayName) {
    DataScreen s(3);
    // The label is set before the bind that makes the columns, so the third caption has to come
    // from the display label. The other five fields have no label of their own here and are
    // captioned with their field names.
    s.ds.FieldByName("Price")->SetDisplayLabel("Unit price");
    s.bind();
    const std::vector<std::pair<std::string, std::u16string>> expected = {
        {"TVlDBNumberColumn", u"ID"},         {"TVlDBTextColumn", u"Name"},
        {"TVlDBNumberColumn", u"Unit price"}, {"TVlDBCheckBoxColumn", u"Done"},
        {"TVlDBDateColumn", u"Born"},         {"TVlDBTextColumn", u"Note"}};
    // An assertion that stops the test, since the loop below indexes the columns up to the
    // expected count and must not run past a shorter collection.
    ASSERT_EQ(s.g->Columns()->Count(), int(expected.size()));
    for (int i = 0; i < int(expected.size()); ++i) {
        TVlCustomColumn* c = (*s.g->Columns())[i];
        EXPECT_EQ(kindOf(c), expected[size_t(i)].first) << i;
        EXPECT_EQ(c->Header().Caption(), expected[size_t(i)].second) << i;
        EXPECT_EQ(DBColumnOf(c)->Field(), s.ds.Fields()[size_t(i)]);
    }
    // Cells are addressed column first, then row, both from 0. The records are numbered from 0
    // too: record i has ID i, the name "name" plus i and the price 1.5 * i, so row 2 shows name2
    // and row 1 has the price 1.5. Many expectations further down rest on this pattern.
    EXPECT_EQ(s.cell(1, 2), u"name2");
    EXPECT_EQ(s.g->GetCellValue(2, 1).toDouble(), 1.5);
}

// Columns the grid made itself live as long as the data set is open; a column the application
// added survives the close and just loses its field. The first half runs with such a column in
// place, the second after it has been cleared away.
TEST(DataAwareGridColumns, AutoColumnsGoOnCloseAndComeBackWhileTheApplicationsStayBound) {
    DataScreen s(2, 220, false);
    auto* mine = s.add<TVlDBTextColumn>("Name");
    // The row-number option is on from the start, yet the count below stays at 1: an application
    // column holds back the row-number column as well as the field columns.
    s.g->SetDataAwareOptions(s.g->DataAwareOptions() | TDataAwareOption::doAddIncrementColumn);
    s.bind();
    s.ds.Open();
    db_testing::fill(s.ds, 2);
    // The application's column counts: no columns are made while one exists.
    ASSERT_EQ(s.g->Columns()->Count(), 1);
    EXPECT_EQ(mine->Field(), s.ds.FieldByName("Name"));
    s.ds.Close();
    EXPECT_EQ(s.g->Columns()->Count(), 1);
    EXPECT_EQ(mine->Field(), nullptr);
    // With the application's column gone the collection is empty, which is the condition for the
    // next Open to make columns again.
    s.g->Columns()->Clear();
    s.ds.Open();
    // Row numbers first; the first field is then the row-number column's.
    ASSERT_EQ(s.g->Columns()->Count(), 6);
    EXPECT_EQ(kindOf((*s.g->Columns())[0]), "TVlDBIncrementColumn");
    EXPECT_EQ(s.g->GetDrawText(1, 0), u"");
    s.ds.Close();
    EXPECT_EQ(s.g->Columns()->Count(), 0);
    s.ds.Open();
    EXPECT_EQ(s.g->Columns()->Count(), 6);
}

TEST(DataAwareGridColumns, ColumnCreateHandlerSkipsAFieldAndAddedColumnsAreReported) {
    DataScreen s(1);
    std::vector<std::string> added;
    // The handler is asked before a column is made and answers through its reference parameters:
    // clearing add leaves the field without a column, and replacing cls changes the kind of column
    // made. Done would otherwise get a check box.
    s.g->OnColumnCreate = [](QObject*, classlib::TField* f, TVlDBColumnClass& cls, bool& add) {
        if (f->FieldName() == "Price")
            add = false;
        if (f->FieldName() == "Done")
            cls = ColumnClassOf<TVlDBTextColumn>();
    };
    s.g->OnColumnAdded = [&](QObject*, TVlDBCustomColumn* c) { added.push_back(c->FieldName()); };
    s.bind();
    EXPECT_EQ(added, (std::vector<std::string>{"ID", "Name", "Done", "Born", "Note"}));
    // With Price skipped, the later columns move up one place: Done is field 3 but column 2. As a
    // text column it shows the boolean as the word True.
    EXPECT_EQ(kindOf((*s.g->Columns())[2]), "TVlDBTextColumn");
    EXPECT_EQ(s.cell(2, 0), u"True");
    // Called again with five columns: only the sixth field is left to make one for.
    s.g->CreateColumns();
    EXPECT_EQ(s.g->Columns()->Count(), 6);
}

TEST(DataAwareGridColumns, BindingByNameByPositionAndTheFieldGoing) {
    DataScreen s(1);
    // Without options the grid makes no columns of its own, so the two added below are the whole
    // collection and their binding can be followed one by one.
    s.g->SetDataAwareOptions({});
    auto db = s.g->DBColumns();
    auto* a = db.Add(ColumnClassOf<TVlDBTextColumn>(), false);
    auto* b = db.Add(ColumnClassOf<TVlDBNumberColumn>(), false);
    // The column's options are cleared before its caption is set and its field is bound. Otherwise
    // binding could replace "Mine" with the field's display name, as happens to the other column,
    // which keeps its options and ends up captioned "ID".
    b->SetDataAwareOptions({});
    b->Column()->Header().SetCaption(u"Mine");
    // The name is given in lower case on purpose: it still finds the field Price. The lookup by
    // "PRICE" further down checks the same for finding a column.
    b->SetFieldName("price");
    s.bind();
    EXPECT_EQ(b->Field(), s.ds.FieldByName("Price"));
    EXPECT_EQ(b->Column()->Header().Caption(), u"Mine");
    EXPECT_EQ(a->Field(), nullptr);
    s.g->AssignFieldNames(); // a has daAutoAssign: field 0; b does not and keeps Price
    EXPECT_EQ(a->Field(), s.ds.FieldByName("ID"));
    EXPECT_EQ(a->Column()->Header().Caption(), u"ID");
    EXPECT_EQ(s.g->GetColumnByFieldName("PRICE"), b);
    // A name that matches no field unbinds the column; it neither raises an error nor keeps the
    // field bound before.
    b->SetFieldName("Missing");
    EXPECT_EQ(b->Field(), nullptr);
    // daLinkField copies alignment and visibility at once.
    s.ds.FieldByName("ID")->Visible = false;
    // This is a text column, so the right alignment expected below has to come from the numeric
    // field ID, just as the hidden state comes from the field's Visible set a line earlier.
    a->SetDataAwareOptions(TColumnDataAwareOption::daLinkField);
    EXPECT_FALSE(a->Column()->Visible());
    EXPECT_EQ(a->Column()->Alignment(), TAlignment::taRightJustify);
    // A blob field is never editable.
    a->SetFieldName("Note");
    EXPECT_EQ(a->Column()->GetColumnState(), TColumnState());
}

// A column keeps a plain pointer to its field, so it has to let go of it when the field is
// destroyed. The check uses a second data set that the grid is not bound to, which shows that the
// release does not depend on the grid's own data set closing.
TEST(DataAwareGridColumns, DestroyingTheDataSetUnbindsItsColumns) {
    auto s = std::make_unique<DataScreen>(2);
    s->g->SetDataAwareOptions({});
    auto* column = s->g->DBColumns().Add(ColumnClassOf<TVlDBTextColumn>(), false);
    column->SetFieldName("Name");
    s->bind();
    ASSERT_NE(column->Field(), nullptr);
    // Fields created by the caller go with the data set.
    auto extra = std::make_unique<classlib::TClientDataSet>();
    extra->CreateField("X", TFieldType::ftString, 5);
    extra->Open();
    column->SetField(extra->FieldByName("X"));
    // Destroying the data set destroys the field X with it while the column is still bound to it.
    // Reading Field() afterwards must give null and not the address of the dead field.
    extra.reset();
    EXPECT_EQ(column->Field(), nullptr);
}

// ---- the record window --------------------------------------------------------------------------

TEST(DataAwareGridWindow, ThreeRecordsInRoomForMore) {
    DataScreen s(3);
    s.bind();
    // The precondition of the test: the window has room for more rows than there are records. The
    // row count and the link's record count must then follow the data and not the room.
    EXPECT_GT(s.g->GetVisibleRecordsCount(true), 3);
    EXPECT_EQ(s.g->GetRowCount(), 3);
    EXPECT_EQ(s.g->DataLink().RecordCount(), 3);
    // Rows past the last record, here 3 and 5 with rows 0 to 2 filled, read as empty text and
    // raise no error.
    EXPECT_EQ(s.cell(1, 3), u"");
    EXPECT_EQ(s.g->GetDrawText(1, 5), u"");
    // A record being inserted takes a row before it is posted, so three records give four rows and
    // a scroll range of 4. Cancel gives the row back.
    s.ds.Insert();
    EXPECT_EQ(s.g->GetRowCount(), 4);
    EXPECT_EQ(s.g->GetVertMax(), 4);
    s.ds.Cancel();
    EXPECT_EQ(s.g->GetRowCount(), 3);
}

TEST(DataAwareGridWindow, PagingKeysMoveTheDataSetAndRowsShowTheirRecords) {
    DataScreen s(1000);
    s.bind();
    // The link buffers just as many records as the window has rows, which makes this number the
    // page size. The grid still reports 1000 rows, and rows outside the window are reached by
    // moving it.
    const int page = s.g->DataLink().BufferCount();
    ASSERT_GT(page, 3);
    EXPECT_EQ(s.g->GetRowCount(), 1000);
    s.key(Qt::Key_PageDown);
    const int top = s.g->VertScrollBar()->Position();
    EXPECT_GT(top, 0);
    EXPECT_EQ(s.windowFirst(), top);
    EXPECT_EQ(s.g->TopRow(), top);
    // The first and last row of the window are compared with their IDs. As the ID equals the row
    // number, a window out of step with the scroll bar by even one record shows up as a different
    // number.
    for (int r : {top, top + page - 1})
        EXPECT_EQ(s.cell(0, r), QString::number(r).toStdU16String()) << r;
    s.key(Qt::Key_End);
    EXPECT_EQ(s.ds.RecNo(), 1000);
    EXPECT_EQ(s.windowFirst(), s.g->VertScrollBar()->Position());
    EXPECT_EQ(s.cell(1, 999), u"name999");
    EXPECT_EQ(s.g->SelectedRow(), 999);
    s.key(Qt::Key_PageUp);
    EXPECT_EQ(s.windowFirst(), s.g->VertScrollBar()->Position());
    s.key(Qt::Key_Home);
    EXPECT_EQ(s.ds.RecNo(), 1);
    EXPECT_EQ(s.g->VertScrollBar()->Position(), 0);
    EXPECT_EQ(s.cell(1, 0), u"name0");
    // Down past the last row in view scrolls one record.
    for (int i = 0; i < page; ++i)
        s.key(Qt::Key_Down);
    // From record 1, page presses of Down end on record page + 1. With a page of 10 that is record
    // 11 in row 10, one below the rows 0 to 9 in view, so the window moves by one and starts at
    // row 1.
    EXPECT_EQ(s.g->VertScrollBar()->Position(), 1);
    EXPECT_EQ(s.ds.RecNo(), page + 1);
    EXPECT_EQ(s.g->SelectedRow(), page);
    EXPECT_EQ(s.windowFirst(), 1);
    s.key(Qt::Key_Up);
    EXPECT_EQ(s.ds.RecNo(), page);
    EXPECT_TRUE(s.errors.empty());
}

TEST(DataAwareGridWindow, ThumbDragsFollowTrackingAndSequencedScroll) {
    DataScreen s(500);
    s.bind();
    // Plays one step of a thumb drag. The slider is held down and moved first, so the widget
    // already stands at the new position when the message arrives; the message carries the scroll
    // code in its low word and the position in its high word, which has room for 16 bits only.
    const auto drag = [&](int code, int position) {
        auto* bar = static_cast<QScrollBar*>(s.g->scrollBarWidget(classlib::SB_VERT));
        bar->setSliderDown(true);
        bar->setSliderPosition(position);
        s.g->Perform(classlib::WM_VSCROLL,
                     classlib::MakeWParam(uint16_t(code), uint16_t(position & 0xFFFF)), 0);
        bar->setSliderDown(false);
        settle();
    };
    // With tracking off, the messages sent during the drag leave the window where it is, and the
    // position message on letting go moves it. With tracking on, further down, the drag itself
    // moves it.
    s.g->SetTracking(false);
    drag(classlib::SB_THUMBTRACK, 200);
    EXPECT_EQ(s.windowFirst(), 0);
    drag(classlib::SB_THUMBPOSITION, 200);
    EXPECT_EQ(s.windowFirst(), s.g->VertScrollBar()->Position());
    // The thumb may come to rest one off the position asked for. What has to match exactly is the
    // window and the scroll bar, compared on the line above.
    EXPECT_NEAR(s.g->VertScrollBar()->Position(), 200, 1);
    s.g->SetTracking(true);
    drag(classlib::SB_THUMBTRACK, 100);
    EXPECT_EQ(s.windowFirst(), s.g->VertScrollBar()->Position());
    s.g->SetSequencedScroll(true);
    drag(classlib::SB_THUMBPOSITION, 1);
    EXPECT_EQ(s.ds.RecNo(), 1);
    // The thumb at the end of its track shows the last record, and rows still show theirs.
    drag(classlib::SB_THUMBPOSITION, 600);
    EXPECT_EQ(s.windowFirst(), s.g->VertScrollBar()->Position());
    EXPECT_EQ(s.cell(1, 499), u"name499");
    EXPECT_EQ(s.cell(1, s.g->VertScrollBar()->Position()),
              QString("name%1").arg(s.g->VertScrollBar()->Position()).toStdU16String());
}

// A handler can return a height of zero or less, and a count that adds up such heights would never
// reach the bottom of the body. The expected result equals the body's height in pixels, so each
// row counts as one pixel high: a body of 180 pixels gives 180 rows.
TEST(DataAwareGridWindow, RowsOfNoHeightStillEndTheCount) {
    DataScreen s(50);
    s.g->OnMeasuringRowHeight = [](QObject*, int, int& height) { height = -5; };
    s.bind();
    const int n = s.g->GetVisibleRecordsCount(true);
    const classlib::TRect body = s.g->GetBodyRect();
    EXPECT_EQ(n, body.Bottom - body.Top);
}

// The program changes what shows while the grid is bound (the footer switched on, a taller
// header, taller rows): the data set's own moves and Ctrl+End still land on the record asked for,
// the grid shows it selected, and the Delete key deletes that one (the export shows which went).
TEST(DataAwareGridWindow, AfterALayoutChangeMovesLandOnTheRecordAskedFor) {
    // One layout change, applied after the grid is bound. The name goes into the trace, so that a
    // failure tells which of the nine combinations of change and move it belongs to.
    struct Change {
        const char* name;
        std::function<void(TVelaDBGrid&)> apply;
    };
    const Change changes[] = {
        {"footer", [](TVelaDBGrid& g) { g.SetOptions(g.Options() | TGridOption::goFooter); }},
        {"header", [](TVelaDBGrid& g) { g.SetHeaderSize(g.HeaderSize() + 40); }},
        {"rows", [](TVelaDBGrid& g) { g.SetRowSize(g.RowSize() + 12); }},
    };
    enum class Move { Last, RecNo, CtrlEnd };
    QTemporaryDir dir;
    // The name has a space and a letter outside ASCII, so the export also has to carry the path
    // through as Unicode. Each round writes the same file again, and the temporary directory
    // removes it at the end.
    const QString file = dir.filePath(QString::fromUtf8("Zonen \u00fcbrig.csv"));
    for (const Change& change : changes)
        for (Move move : {Move::Last, Move::RecNo, Move::CtrlEnd}) {
            SCOPED_TRACE(std::string(change.name) + " " + std::to_string(int(move)));
            DataScreen s(50);
            s.g->SetDataAwareOptions(s.g->DataAwareOptions() | TDataAwareOption::doInsDelKeys);
            s.bind();
            change.apply(*s.g);
            settle();
            switch (move) {
            case Move::Last:
                s.ds.Last();
                break;
            case Move::RecNo:
                s.ds.SetRecNo(50);
                break;
            case Move::CtrlEnd:
                s.key(Qt::Key_End, Qt::ControlModifier);
                break;
            }
            settle();
            // Record numbers count from 1 and rows from 0: the last of 50 records is number 50,
            // row 49, and named name49.
            EXPECT_EQ(s.ds.RecNo(), 50);
            EXPECT_EQ(s.g->SelectedRow(), 49);
            EXPECT_EQ(s.windowFirst(), s.g->VertScrollBar()->Position());
            EXPECT_EQ(s.cell(1, 49), u"name49");
            s.key(Qt::Key_Delete);
            SaveToTextFile(*s.g, file.toStdU16String(), u',', u' ', TEncodingKind::ekAnsi);
            QFile read(file);
            ASSERT_TRUE(read.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromLatin1(read.readAll()).split("\r\n",
                                                                               Qt::SkipEmptyParts);
            // The Delete key must have taken record 50, which leaves the IDs 0 to 48: 49 lines,
            // the last one starting with "48,name48,". Had a neighbour gone instead, the count
            // would be the same but the last line would start with 49. The count is asserted
            // because last() needs a list that is not empty.
            ASSERT_EQ(lines.size(), 49);
            EXPECT_TRUE(lines.last().startsWith("48,name48,")) << lines.last().toStdString();
            EXPECT_TRUE(s.errors.empty());
        }
}

// No whole row in view: rows taller than the grid, or the grid squeezed below one row (some of
// the row showing, or none under the header), with the record window or with every record
// buffered. The row in view shows the current record, Page Down goes on record by record, and
// what is typed into the cell or into a record inserted there is stored whole. Down or Page Down
// from an inserted record posts it and moves on to the next record, which takes what is typed
// next.
TEST(DataAwareGridWindow, WithNoWholeRowInViewMovesAndTypingActOnTheCurrentRecord) {
    struct Case {
        const char* name;
        int height;
        int rowSize; // 0: as made
        bool buffered;
    };
    for (const Case& c :
         {Case{"tall rows", 220, 400, false}, Case{"squeezed", 45, 0, false},
          Case{"squeezed under the header", 30, 0, false},
          Case{"buffered, tall rows", 220, 400, true}, Case{"buffered, squeezed", 40, 0, true}})
        for (Qt::Key next : {Qt::Key_Down, Qt::Key_PageDown}) {
            SCOPED_TRACE(std::string(c.name) + (next == Qt::Key_Down ? ", Down" : ", Page Down"));
            DataScreen s(60, c.height);
            TDataAwareOptions options = s.g->DataAwareOptions() | TDataAwareOption::doInsDelKeys;
            if (c.buffered)
                options |= TDataAwareOption::doBufferRecords;
            s.g->SetDataAwareOptions(options);
            s.bind();
            if (c.rowSize)
                s.g->SetRowSize(c.rowSize);
            TVlCustomColumn* name = (*s.g->Columns())[1];
            name->SetOptions(name->Options() | TColumnOption::coEditing);
            settle();
            // Makes sure the case is what it claims to be: no row fits whole. With a whole row in
            // view the checks below would pass without testing anything special.
            ASSERT_EQ(s.g->GetVisibleCount(false), 0);
            EXPECT_EQ(s.cell(1, s.g->TopRow()), u"name0");
            // A page of no whole rows must still move by one record. The three presses go from
            // record 1 to records 2, 3 and 4, and the current row is the top row each time, since
            // it is the one in view.
            for (int recNo : {2, 3, 4}) {
                s.key(Qt::Key_PageDown);
                EXPECT_EQ(s.ds.RecNo(), recNo);
                EXPECT_EQ(s.g->SelectedRow(), recNo - 1);
                EXPECT_EQ(s.g->TopRow(), recNo - 1);
                EXPECT_EQ(s.cell(1, recNo - 1),
                          QString("name%1").arg(recNo - 1).toStdU16String());
            }
            s.g->SelectCell(1, s.g->SelectedRow(), 0, true);
            s.type("edited");
            s.key(Qt::Key_Return);
            // Return puts the text into the field but may leave the record in edit state, so it is
            // posted here if it is still open.
            if (s.ds.State() == TDataSetState::dsEdit)
                s.ds.Post();
            EXPECT_EQ(s.ds.RecNo(), 4);
            EXPECT_EQ(s.ds.FieldByName("Name")->AsString(), "edited");
            // The ID was not touched by the typing, so 3 proves that the text went into the fourth
            // record and not into a neighbour.
            EXPECT_EQ(s.ds.FieldByName("ID")->AsInteger(), 3);
            s.key(Qt::Key_Insert);
            ASSERT_EQ(s.ds.State(), TDataSetState::dsInsert);
            s.type("Ziegler");
            s.key(Qt::Key_Return);
            EXPECT_EQ(s.cell(1, s.g->SelectedRow()), u"Ziegler");
            // On from the new record: it is posted where it was inserted, before record 4.
            s.key(next);
            EXPECT_EQ(s.ds.State(), TDataSetState::dsBrowse);
            EXPECT_EQ(s.ds.RecordCount(), 61);
            // The new record took position 4 and pushed the one named "edited" from 4 to 5. Moving
            // on by one therefore lands on record 5, row 4, and the count is the 60 records made
            // plus the one posted.
            EXPECT_EQ(s.ds.RecNo(), 5);
            EXPECT_EQ(s.g->SelectedRow(), 4);
            EXPECT_EQ(s.g->TopRow(), 4);
            EXPECT_EQ(s.cell(1, 4), u"edited");
            s.type("XY");
            s.key(Qt::Key_Return);
            if (s.ds.State() == TDataSetState::dsEdit)
                s.ds.Post();
            EXPECT_EQ(s.cell(1, 4), u"XY");
            EXPECT_EQ(s.ds.FieldByName("ID")->AsInteger(), 3);
            s.ds.SetRecNo(4);
            EXPECT_EQ(s.ds.FieldByName("Name")->AsString(), "Ziegler");
            EXPECT_EQ(s.ds.RecordCount(), 61);
            // The streamed part is evaluated only when the expectation fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(s.errors.empty()) << s.errors.front();
        }
}

// A user's session over rows that never show whole, in both record modes: moves, edits and
// inserts in a fixed mixed order, each checked against what the records should be.
TEST(DataAwareGridWindow, WithNoWholeRowInViewASessionOfMovesEditsAndInsertsKeepsEveryValue) {
    struct Case {
        const char* name;
        int height;
        int rowSize;
        bool buffered;
    };
    for (const Case& c : {Case{"tall rows", 220, 400, false}, Case{"squeezed", 40, 0, false},
                          Case{"buffered, tall rows", 220, 400, true},
                          Case{"buffered, squeezed", 40, 0, true}}) {
        SCOPED_TRACE(c.name);
        DataScreen s(12, c.height);
        TDataAwareOptions options = s.g->DataAwareOptions() | TDataAwareOption::doInsDelKeys;
        if (c.buffered)
            options |= TDataAwareOption::doBufferRecords;
        s.g->SetDataAwareOptions(options);
        s.bind();
        if (c.rowSize)
            s.g->SetRowSize(c.rowSize);
        TVlCustomColumn* name = (*s.g->Columns())[1];
        name->SetOptions(name->Options() | TColumnOption::coEditing);
        s.g->SelectCell(1, 0, 0, true);
        settle();
        // The model the grid is checked against: names holds the expected Name of each record in
        // order, and at the row that should be selected. Both start in step with the grid, which
        // has just been put on row 0.
        std::vector<std::string> names;
        for (int i = 0; i < 12; ++i)
            names.push_back("name" + std::to_string(i));
        int at = 0;
        // d: Down, u: Up, n: Page Down, p: Page Up, e: an edit, i: an insert with its name.
        const std::string steps = "ddendiupdneennipdduuendddieuundddenpp";
        // The first steps run like this: two Downs bring at to 2, the edit at step 2 stores "e2"
        // there, Page Down and Down go on to 4, and the insert at step 5 puts "i5" into row 4 and
        // moves name4 to row 5. The step number in each word makes it unique, so a value that
        // lands in another record is recognised.
        for (size_t k = 0; k < steps.size(); ++k) {
            SCOPED_TRACE(std::to_string(k) + steps.substr(k, 1));
            const int last = int(names.size()) - 1;
            switch (steps[k]) {
            case 'd':
                s.key(Qt::Key_Down);
                at = std::min(at + 1, last);
                break;
            case 'n':
                s.key(Qt::Key_PageDown);
                at = std::min(at + 1, last);
                break;
            case 'u':
                s.key(Qt::Key_Up);
                at = std::max(at - 1, 0);
                break;
            case 'p':
                s.key(Qt::Key_PageUp);
                at = std::max(at - 1, 0);
                break;
            case 'e': {
                const std::string word = "e" + std::to_string(k);
                // Typing into a cell with no editor open replaces its text. Steps 10 and 11 are
                // two edits of the same cell, and the model expects "e11" alone, not both words
                // joined.
                s.type(word.c_str());
                s.key(Qt::Key_Return);
                names[size_t(at)] = word;
                break;
            }
            case 'i': {
                const std::string word = "i" + std::to_string(k);
                s.key(Qt::Key_Insert);
                s.type(word.c_str());
                s.key(Qt::Key_Return);
                // The new record goes in front of the selected one and takes over its row, so at
                // stays as it is while the later names move down one. Step 26 then edits the
                // record inserted at step 25 before any move has posted it.
                names.insert(names.begin() + at, word);
                break;
            }
            }
            // Stops the test at the first step where the selection and the model part, because
            // later edits would go to different records and their failures would say nothing new.
            ASSERT_EQ(s.g->SelectedRow(), at);
            EXPECT_EQ(s.cell(1, at), QString::fromStdString(names[size_t(at)]).toStdU16String());
        }
        // A record still being edited or inserted has to be posted before the records are counted
        // and read back one by one. The three inserts in the steps make 15 records out of 12.
        if (s.ds.State() != TDataSetState::dsBrowse)
            s.ds.Post();
        ASSERT_EQ(s.ds.RecordCount(), int(names.size()));
        for (int r = 0; r < int(names.size()); ++r) {
            s.ds.SetRecNo(r + 1);
            EXPECT_EQ(s.ds.FieldByName("Name")->AsString(), names[size_t(r)]) << r;
        }
        EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    }
}

// Buffered: the scroll bar took the selected row out of view, with no edit open or in the middle
// of one. What is typed next brings the row back and is stored whole in its record.
TEST(DataAwareGridWindow, BufferedTypingAfterTheRowScrolledAwayEditsItInView) {
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "not editing");
        DataScreen s(60);
        // This replaces the options instead of adding to them, so the one that makes the columns
        // has to be named again; the test takes its Name column from them.
        s.g->SetDataAwareOptions(TDataAwareOption::doAddColumns |
                                 TDataAwareOption::doBufferRecords);
        s.bind();
        TVlCustomColumn* name = (*s.g->Columns())[1];
        name->SetOptions(name->Options() | TColumnOption::coEditing);
        s.g->SelectCell(1, 1, 0, true);
        if (editing)
            s.type("ab");
        for (int i = 0; i < 3; ++i)
            s.scroll(classlib::SB_PAGEDOWN);
        ASSERT_FALSE(s.g->IsRowInView(1));
        s.type("xyz");
        EXPECT_TRUE(s.g->IsRowInView(1));
        s.key(Qt::Key_Return);
        if (s.ds.State() == TDataSetState::dsEdit)
            s.ds.Post();
        // An editor left open keeps its text, so "xyz" is appended to "ab". With no editor open
        // the typing starts a new edit that replaces name1. The next row is read as well, to show
        // that nothing spilled into it.
        EXPECT_EQ(s.cell(1, 1), editing ? u"abxyz" : u"xyz");
        EXPECT_EQ(s.cell(1, 2), u"name2");
        EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    }
}

// Buffered: Page Down and Page Up with a cell editor open store what was typed in its record
// before the selection moves.
TEST(DataAwareGridWindow, BufferedPageKeysStoreTheOpenEditFirst) {
    DataScreen s(60);
    s.g->SetDataAwareOptions(TDataAwareOption::doAddColumns | TDataAwareOption::doBufferRecords);
    s.bind();
    TVlCustomColumn* name = (*s.g->Columns())[1];
    name->SetOptions(name->Options() | TColumnOption::coEditing);
    s.g->SelectCell(1, 1, 0, true);
    s.type("kiwi");
    ASSERT_TRUE(s.g->GridState().testFlag(TGridStateFlag::gtEdit));
    s.key(Qt::Key_PageDown);
    EXPECT_FALSE(s.g->GridState().testFlag(TGridStateFlag::gtEdit));
    // The row Page Down went to depends on the window's height, so it is remembered here. Its
    // record number is row + 1, used below to find "fig" again.
    const int row = s.g->SelectedRow();
    EXPECT_GT(row, 1);
    s.type("fig");
    s.key(Qt::Key_PageUp);
    EXPECT_LT(s.g->SelectedRow(), row);
    if (s.ds.State() == TDataSetState::dsEdit)
        s.ds.Post();
    s.ds.SetRecNo(2);
    EXPECT_EQ(s.ds.FieldByName("Name")->AsString(), "kiwi");
    s.ds.SetRecNo(row + 1);
    EXPECT_EQ(s.ds.FieldByName("Name")->AsString(), "fig");
    EXPECT_TRUE(s.errors.empty()) << s.errors.front();
}

// The record window: the scroll bar moves the window over other records, so what is typed into
// the open editor is stored in its record first, and a record being inserted is posted.
TEST(DataAwareGridWindow, ScrollingTheWindowStoresTheEditAndPostsTheInsert) {
    for (bool inserting : {false, true}) {
        SCOPED_TRACE(inserting ? "inserting" : "editing");
        DataScreen s(60);
        s.g->SetDataAwareOptions(s.g->DataAwareOptions() | TDataAwareOption::doInsDelKeys);
        s.bind();
        TVlCustomColumn* name = (*s.g->Columns())[1];
        name->SetOptions(name->Options() | TColumnOption::coEditing);
        s.g->SelectCell(1, 1, 0, true);
        // The insert goes in front of the selected record 2, so the new record becomes number 2
        // and name1 moves to number 3. This is why the last name check differs between the two
        // cases: record 3 is name1 after an insert and name2 after an edit.
        if (inserting)
            s.key(Qt::Key_Insert);
        s.type("kiwi");
        ASSERT_TRUE(s.g->GridState().testFlag(TGridStateFlag::gtEdit));
        s.scroll(classlib::SB_PAGEDOWN);
        EXPECT_FALSE(s.g->GridState().testFlag(TGridStateFlag::gtEdit));
        EXPECT_GT(s.windowFirst(), 1);
        if (inserting) {
            EXPECT_EQ(s.ds.State(), TDataSetState::dsBrowse);
            EXPECT_EQ(s.ds.RecordCount(), 61);
        } else if (s.ds.State() == TDataSetState::dsEdit) {
            s.ds.Post();
        }
        s.ds.SetRecNo(2);
        EXPECT_EQ(s.ds.FieldByName("Name")->AsString(), "kiwi");
        s.ds.SetRecNo(3);
        EXPECT_EQ(s.ds.FieldByName("Name")->AsString(), inserting ? "name1" : "name2");
        EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    }
}

TEST(DataAwareGridWindow, BufferedModeHoldsEveryRecord) {
    DataScreen s(40);
    s.g->SetDataAwareOptions(TDataAwareOption::doAddColumns | TDataAwareOption::doBufferRecords);
    s.bind();
    // The buffer holds all 40 records and not just those in view, so row 39 can be read without
    // moving a window.
    EXPECT_EQ(s.g->DataLink().BufferCount(), 40);
    EXPECT_EQ(s.cell(1, 39), u"name39");
    s.g->SelectCell(1, 30, 0, true);
    EXPECT_EQ(s.ds.RecNo(), 31);
    s.g->DeleteRow(5);
    EXPECT_EQ(s.ds.RecordCount(), 39);
    // Deleting row 5 moves name6 up into it. The insert that follows puts an empty record into row
    // 2 and moves name2 down to row 3, which brings the count back to 40.
    EXPECT_EQ(s.cell(1, 5), u"name6");
    s.g->InsertRow(2);
    EXPECT_EQ(s.ds.RecordCount(), 40);
    EXPECT_EQ(s.cell(1, 2), u"");
    EXPECT_EQ(s.cell(1, 3), u"name2");
}

// While controls are disabled the grid keeps its old row count of 5, although three records are
// added. Enabling them brings the count to 8 and empties the multi-selection, whose row numbers
// were noted before the records changed.
TEST(DataAwareGridWindow, ControlsDisabledHoldTheRowCountUntilEnabled) {
    DataScreen s(5);
    s.bind();
    s.g->SetOptions(s.g->Options() | TGridOption::goMultiSelect);
    s.g->SetSelected(1, true);
    s.ds.DisableControls();
    db_testing::fill(s.ds, 3, 5);
    EXPECT_EQ(s.g->GetRowCount(), 5);
    s.ds.EnableControls();
    EXPECT_EQ(s.g->GetRowCount(), 8);
    EXPECT_EQ(s.g->GetSelectedCount(), 0);
}

// ---- cells and records --------------------------------------------------------------------------

TEST(DataAwareGridCells, SetCellsPostsAndReadOnlyFieldsRaiseNoChange) {
    DataScreen s(5);
    s.bind();
    std::vector<int> changes;
    // Column and row are packed into one number, col * 100 + row, so 103 stands for column 1, row
    // 3. One entry in the list means that the write to the read-only field was dropped without an
    // event or an exception.
    s.g->OnChange = [&](QObject*, int col, int row) { changes.push_back(col * 100 + row); };
    s.g->SetCells(1, 3, u"pear");
    // SetCells posts by itself, so the data set is back in browse state, and it leaves the record
    // it wrote to as the active one: row 3 is record 4.
    EXPECT_EQ(s.ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(s.cell(1, 3), u"pear");
    EXPECT_EQ(s.ds.RecNo(), 4);
    s.ds.FieldByName("Name")->ReadOnly = true;
    s.g->SetCells(1, 2, u"plum");
    EXPECT_EQ(s.cell(1, 2), u"name2");
    EXPECT_EQ(changes, std::vector<int>{103});
    // A text that is no number fails with the record as it was and no edit left open.
    EXPECT_THROW(s.g->SetCells(2, 1, u"abc"), std::exception);
    EXPECT_EQ(s.ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(s.cell(2, 1), u"1.5");
    s.g->SetCellValue(2, 1, QVariant(7.25));
    EXPECT_EQ(s.cell(2, 1), u"7.25");
    s.g->SetCells(2, 1, u"");
    EXPECT_TRUE(s.ds.FieldByName("Price")->IsNull());
}

TEST(DataAwareGridCells, NullTextRowNumbersAndFormatting) {
    DataScreen s(3);
    s.g->SetDataAwareOptions(s.g->DataAwareOptions() | TDataAwareOption::doAddIncrementColumn);
    s.bind();
    auto* name = s.g->GetColumnByFieldName("Name");
    name->SetNullText(u"(none)");
    s.g->SetCells(1, 1, u"");
    EXPECT_EQ(s.g->GetDrawText(1, 1), u"(none)");
    EXPECT_EQ(s.g->GetDrawText(1, 2), u"name2");
    // Column 0 is the row-number column, which is bound to the first field. GetCells gives the
    // field's value, the ID 0, while the text drawn is the row number counted from 1.
    EXPECT_EQ(s.g->GetCells(0, 0), u"0");
    EXPECT_EQ(s.g->GetDrawText(0, 0), u"1");
    // The bold style asked for by the cell state reaches the handler first, and the canvas gets
    // what the handler leaves. Here the handler notes the bold flag and clears it, so the font
    // must end up not bold.
    classlib::TFontStyles seen;
    s.g->OnCellFormatting = [&](QObject*, int, int, const std::u16string&, TColor&,
                                classlib::TFontStyles& style, TCellState) {
        seen = style;
        style &= ~classlib::fsBold;
    };
    s.g->ApplyCellFormating(1, 0, u"x", TCellStateFlag::csBoldTextSelection);
    EXPECT_TRUE(seen & classlib::fsBold);
    EXPECT_FALSE(s.g->Canvas().Font().Style() & classlib::fsBold);
}

TEST(DataAwareGridCells, TypingIntoACellEditsAndPostsTheField) {
    DataScreen s(5);
    s.bind();
    s.g->SelectCell(1, 2, 0, true);
    (*s.g->Columns())[1]->SetOptions((*s.g->Columns())[1]->Options() | TColumnOption::coEditing);
    s.type("kiwi");
    s.key(Qt::Key_Return);
    // Ending the cell's edit with Return stores the text in the field but keeps the record open
    // for changes in other cells. Unlike SetCells, the post is left to the caller.
    EXPECT_EQ(s.ds.State(), TDataSetState::dsEdit);
    s.ds.Post();
    EXPECT_EQ(s.cell(1, 2), u"kiwi");
    EXPECT_TRUE(s.errors.empty()) << s.errors.front();
}

TEST(DataAwareGridCells, InsertAndDeleteKeysWithTheVeto) {
    DataScreen s(3);
    s.g->SetDataAwareOptions(s.g->DataAwareOptions() | TDataAwareOption::doInsDelKeys);
    s.bind();
    bool accept = false;
    int asked = 0;
    // The answer is read from accept through the reference, so the test can switch from refusing
    // to allowing between two key presses. The counter shows whether the handler was asked at all.
    s.g->OnDeleteRecord = [&](QObject*, bool& a) {
        ++asked;
        a = accept;
    };
    s.key(Qt::Key_Delete);
    EXPECT_EQ(s.ds.RecordCount(), 3);
    accept = true;
    s.key(Qt::Key_Delete);
    EXPECT_EQ(s.ds.RecordCount(), 2);
    s.key(Qt::Key_Insert);
    EXPECT_EQ(s.ds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(s.g->GetRowCount(), 3);
    s.key(Qt::Key_Escape);
    EXPECT_EQ(s.ds.State(), TDataSetState::dsBrowse);
    s.ds.EmptyDataSet();
    s.key(Qt::Key_Delete);
    // Delete on an empty data set does not reach the handler: the count stays at 2 from the two
    // presses before.
    EXPECT_EQ(asked, 2);
    s.g->AddRow(2);
    EXPECT_EQ(s.ds.RecordCount(), 2);
    EXPECT_EQ(s.g->GetRowCount(), 2);
}

// With the record keys on, Escape in a cell's editor ends that edit only: what was typed and
// entered before in the record stays; a second Escape cancels the record.
TEST(DataAwareGridCells, OneEscapeEndsTheEditTheSecondCancelsTheRecord) {
    for (bool inserted : {false, true}) {
        SCOPED_TRACE(inserted ? "inserted record" : "edited record");
        DataScreen s(5);
        s.g->SetDataAwareOptions(s.g->DataAwareOptions() | TDataAwareOption::doInsDelKeys);
        s.bind();
        // Both columns must allow editing, because the Right key goes from Name to Price, and the
        // "7" typed there has to open an editor for the first Escape to close.
        for (int c : {1, 2}) {
            TVlCustomColumn* column = (*s.g->Columns())[c];
            column->SetOptions(column->Options() | TColumnOption::coEditing);
        }
        s.g->SelectCell(1, 2, 0, true);
        if (inserted)
            s.key(Qt::Key_Insert);
        s.type("kiwi");
        s.key(Qt::Key_Return);
        s.key(Qt::Key_Right);
        s.type("7");
        ASSERT_TRUE(s.g->GridState().testFlag(TGridStateFlag::gtEdit));
        s.key(Qt::Key_Escape);
        EXPECT_FALSE(s.g->GridState().testFlag(TGridStateFlag::gtEdit));
        EXPECT_EQ(s.ds.State(), inserted ? TDataSetState::dsInsert : TDataSetState::dsEdit);
        EXPECT_EQ(s.ds.FieldByName("Name")->AsString(), "kiwi");
        EXPECT_EQ(s.cell(1, 2), u"kiwi");
        // RecordCount does not include a record still being inserted, so 5 holds in both rounds.
        // After the second Escape row 2 shows name2 again, once because the old value is restored
        // and once because the new record is gone.
        EXPECT_EQ(s.ds.RecordCount(), 5);
        s.key(Qt::Key_Escape);
        EXPECT_EQ(s.ds.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(s.ds.RecordCount(), 5);
        EXPECT_EQ(s.cell(1, 2), u"name2");
        EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    }
}

TEST(DataAwareGridCells, CheckBoxOverATextFieldStoresItsTexts) {
    DataScreen s(2);
    s.g->SetDataAwareOptions({});
    auto* box = s.add<TVlDBCheckBoxColumn>("Name");
    box->SetValueChecked(u"Y");
    box->SetValueUnchecked(u"N");
    s.bind();
    // The play object carries a cell's state between the grid and the control that shows it: Col
    // and Row say which cell, SetColumnPlayAttributes fills in its value, and DoColumnPlayChange
    // writes the value back to the field. The cell's text, name1, is not the checked text "Y", so
    // it reads as false.
    TColumnPlay* play = box->Play();
    play->Col = 0;
    play->Row = 1;
    s.g->SetColumnPlayAttributes(play);
    EXPECT_FALSE(play->AsBoolean);
    play->AsBoolean = true;
    s.g->DoColumnPlayChange(play);
    EXPECT_EQ(s.cell(0, 1), u"Y");
    EXPECT_FALSE(DBColumnOf(box)->Field()->IsNull());
    play->AsBoolean = false;
    s.g->DoColumnPlayChange(play);
    EXPECT_EQ(s.cell(0, 1), u"N");
    // On writing, a text that does not stand for either state is refused instead of being taken as
    // unchecked.
    EXPECT_THROW(box->ApplyField(u"maybe"), classlib::EConvertError);
}

TEST(DataAwareGridCells, InputRowAppendsARecordAndAFailedOneLeavesNone) {
    DataScreen s(1);
    s.bind();
    (*s.g->Columns())[1]->SetInputValue(u"new");
    (*s.g->Columns())[2]->SetInputValue(u"2.5");
    // The values typed into the input row become one new record, and on success the input fields
    // are emptied. When a value cannot be converted, as with "x" for the price, the record begun
    // for it is cancelled before the exception gets out, so the count stays at 2.
    s.g->AddRowFromInput();
    EXPECT_EQ(s.ds.RecordCount(), 2);
    EXPECT_EQ(s.cell(1, 1), u"new");
    EXPECT_EQ((*s.g->Columns())[1]->InputValue(), u"");
    (*s.g->Columns())[2]->SetInputValue(u"x");
    EXPECT_THROW(s.g->AddRowFromInput(), std::exception);
    EXPECT_EQ(s.ds.RecordCount(), 2);
    EXPECT_EQ(s.ds.State(), TDataSetState::dsBrowse);
}

// ---- footers ------------------------------------------------------------------------------------

TEST(DataAwareGridFooters, FormulasOverTheRecordsHeld) {
    DataScreen s(3);
    s.bind();
    auto total = [&](const char* field, TFormulaKind kind) {
        return s.g->CalculateColumn(s.g->GetColumnByFieldName(field), kind);
    };
    // Three records in a window of more rows: the empty slots do not count.
    EXPECT_EQ(total("ID", TFormulaKind::fkCount), 3);
    // The prices are 0, 1.5 and 3, which gives the sum 4.5, the average 1.5, the minimum 0 and the
    // maximum 3. For Done the sum counts the checked records, two of the three.
    EXPECT_EQ(total("Price", TFormulaKind::fkSum), 4.5);
    EXPECT_EQ(total("Price", TFormulaKind::fkAverage), 1.5);
    EXPECT_EQ(total("Price", TFormulaKind::fkMinimum), 0);
    EXPECT_EQ(total("Price", TFormulaKind::fkMaximum), 3);
    EXPECT_EQ(total("Done", TFormulaKind::fkSum), 2);
    EXPECT_EQ(total("Name", TFormulaKind::fkDistinct), 3);
    (*s.g->Columns())[2]->Footer().SetFormulaKind(TFormulaKind::fkSum);
    s.g->CalculateFooter(false);
    EXPECT_EQ((*s.g->Columns())[2]->Footer().Caption(), u"4.5");
    // A pending edit stays and its value counts.
    s.ds.Last();
    s.ds.Edit();
    s.ds.FieldByName("Price")->SetAsFloat(10);
    // The last price is 10 in the open edit instead of 3, so the sum is 0 + 1.5 + 10 = 11.5. Going
    // over the records must neither post nor cancel that edit.
    EXPECT_EQ(total("Price", TFormulaKind::fkSum), 11.5);
    EXPECT_EQ(s.ds.State(), TDataSetState::dsEdit);
    s.ds.Cancel();
    // A failure leaves the active record where it was.
    s.ds.Edit();
    s.ds.FieldByName("Name")->SetAsString("x");
    s.ds.Post();
    // The calculation goes through the buffered records by moving the link's active one, so it has
    // to put it back even when a text that is no number ends the sum with an exception.
    const int active = s.g->DataLink().ActiveRecord();
    EXPECT_THROW(total("Name", TFormulaKind::fkSum), std::exception);
    EXPECT_EQ(s.g->DataLink().ActiveRecord(), active);
    s.ds.EmptyDataSet();
    // With no records there is nothing to divide by, and the average is given as 0.
    EXPECT_EQ(total("Price", TFormulaKind::fkAverage), 0);
}

// ---- the selection list -------------------------------------------------------------------------

TEST(DataAwareGridSelection, ListKeepsEachRowOnceNewestFirst) {
    // A newly selected row goes to the front, so after 4 and 9 the list is 9, 4. Selecting 4 twice
    // adds it once, and unselecting 5, which is not in the list, changes nothing.
    TVlSelectionList list;
    list.SetSelected(4, true);
    list.SetSelected(4, true);
    list.SetSelected(9, true);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Find(9), 0);
    EXPECT_EQ(list.Find(4), 1);
    list.SetSelected(4, false);
    list.SetSelected(5, false);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Find(4), -1);
}

TEST(DataAwareGridSelection, SelectedMeansTheListOnlyInMultiSelect) {
    DataScreen s(6);
    s.bind();
    s.g->SelectCell(0, 2, 0, true);
    // Row 4 is put into the list while multi-select is off. Until the option is set, the selected
    // cell's row 2 is what counts as selected, and the list entry has no effect.
    s.g->SelectionList().Put(4);
    EXPECT_TRUE(s.g->GetSelected(2));
    EXPECT_FALSE(s.g->GetSelected(4));
    s.g->SetOptions(s.g->Options() | TGridOption::goMultiSelect);
    EXPECT_TRUE(s.g->GetSelected(4));
    s.g->SelectRange(0, 1, true);
    // The list now holds 4, 0 and 1. The current row 2 is not in it, so the count is 3 and not 4,
    // and moving with Page Down changes nothing there. Posting an appended record empties the
    // list.
    EXPECT_EQ(s.g->GetSelectedCount(), 3);
    s.key(Qt::Key_PageDown);
    EXPECT_EQ(s.g->GetSelectedCount(), 3);
    s.ds.Append();
    s.ds.FieldByName("ID")->SetAsInteger(99);
    s.ds.Post();
    EXPECT_EQ(s.g->GetSelectedCount(), 0);
}

} // namespace db_grid_test
