// The interactive grid's own hints (header, footer, cell and text-fit hints) as the pointer moves,
// and its answers to the pointer leaving, focus, size and font changes.
#include "classlib/controls/popup.h"
#include "grid/engine/tests/mouse_support.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace grid_hints_test {

using namespace grid;
using namespace engine_testing;
using classlib::TPoint;
using classlib::TRect;

namespace {

// The application's hint settings as they were, whatever a test changed.
struct KeepHintSettings {
    classlib::THintPauses hints = classlib::ApplicationHints();
    classlib::THintWindowClass kind = classlib::HintWindowClass();
    ~KeepHintSettings() {
        classlib::ApplicationHints() = hints;
        classlib::HintWindowClass() = kind;
    }
};

// A shown, active grid with a header and a footer: A (80) has header and footer hints and shows
// the whole text of cells that do not fit; B (80) has none; OnCellHint gives B's row 1 a hint.
struct Hints {
    KeepHintSettings keep;
    TTextGrid g;
    TVlCustomColumn* a = g.AddColumn(u"A", 80);
    TVlCustomColumn* b = g.AddColumn(u"B", 80);

    Hints() {
        g.resize(260, 200);
        g.SetOptions(TGridOption::goHeader | TGridOption::goFooter | TGridOption::goGrid);
        a->Header().SetHint(u"Alpha header");
        a->Footer().SetHint(u"Alpha footer");
        a->SetOptions(a->Options() | TColumnOption::coShowTextFitHint);
        g.AddTexts({u"a text far too long for the eighty pixels of its column", u"b0"});
        g.AddTexts({u"short", u"b1"});
        g.AddTexts({u"short", u"b2"});
        g.OnCellHint = [](QObject*, int c, int r, std::u16string& value) {
            if (c == 1 && r == 1)
                value = u"Row one of B";
        };
        focusGrid(g);
    }
    TPoint cell(int c, int r) { return centre(g.GetCellRect(c, r)); }
    TPoint header(TVlCustomColumn* c) {
        return TPoint(centre(g.GetCellRect(c->GetIndex(), 0)).X, g.HeaderSize() / 2);
    }
    TPoint footer(TVlCustomColumn* c) {
        return TPoint(centre(g.GetCellRect(c->GetIndex(), 0)).X, centre(g.GetFooterRect()).Y);
    }
    bool shown() const { return g.HintWindow() && g.HintWindow()->isVisible(); }
    std::u16string text() const { return shown() ? g.HintWindow()->Caption() : u"(none)"; }
    QPoint at() const { return g.HintWindow()->geometry().topLeft(); }
    QPoint screen(int x, int y) const {
        const TPoint p = g.ClientToScreen(TPoint(x, y));
        return QPoint(p.X, p.Y);
    }
};

} // namespace

TEST(GridHints, HeaderAndFooterHintsFollowThePointer) {
    Hints f;
    hover(f.g, f.header(f.a));
    EXPECT_EQ(f.text(), u"Alpha header");
    EXPECT_EQ(f.g.HintPosition(), THintPosition::hpHeader);
    EXPECT_EQ(f.g.HeaderHintColumn(), f.a);
    EXPECT_EQ(f.at(), f.screen(f.a->AbsoluteLeft(), f.g.HeaderSize() + 2));
    EXPECT_EQ(f.g.HintWindow()->Color(), classlib::ApplicationHints().HintColor);

    hover(f.g, f.header(f.b));
    EXPECT_FALSE(f.shown()) << "B's header has no hint";
    hover(f.g, f.header(f.a));
    EXPECT_EQ(f.text(), u"Alpha header") << "back on A shows it again";
    hover(f.g, f.cell(1, 2));
    EXPECT_FALSE(f.shown()) << "leaving the header withdraws its hint";
    EXPECT_EQ(f.g.HeaderHintColumn(), nullptr);

    hover(f.g, f.footer(f.a));
    EXPECT_EQ(f.text(), u"Alpha footer");
    EXPECT_EQ(f.g.HintPosition(), THintPosition::hpFooter);
    EXPECT_EQ(f.at(), f.screen(f.a->AbsoluteLeft(), f.g.ClientHeight() + 2));
    hover(f.g, f.footer(f.b));
    EXPECT_FALSE(f.shown()) << "an empty footer hint shows nothing";
    EXPECT_EQ(f.g.FooterHintColumn(), nullptr);
    hover(f.g, f.footer(f.a));
    hover(f.g, f.header(f.b));
    EXPECT_FALSE(f.shown()) << "leaving the footer withdraws its hint";
}

TEST(GridHints, CellHintsAndTheWholeTextOfCellsThatDoNotFit) {
    Hints f;
    EXPECT_FALSE(f.g.IsTextFit(0, 0));
    EXPECT_TRUE(f.g.IsTextFit(0, 1));

    hover(f.g, f.cell(0, 0));
    EXPECT_EQ(f.text(), u"a text far too long for the eighty pixels of its column");
    EXPECT_EQ(f.g.HintPosition(), THintPosition::hpTextFit);
    const TRect r = f.g.GetCellRect(0, 0);
    EXPECT_EQ(f.at(), f.screen(r.Left, r.Top)) << "over the cell";

    // Straight from the whole text into a cell with a hint of its own: nothing until the next.
    hover(f.g, f.cell(1, 1));
    EXPECT_FALSE(f.shown());
    EXPECT_EQ(f.g.HintPosition(), THintPosition::hpNone);
    hover(f.g, f.cell(1, 2));
    EXPECT_FALSE(f.shown()) << "no hint for B's row 2";
    hover(f.g, f.cell(1, 1));
    EXPECT_EQ(f.text(), u"Row one of B");
    EXPECT_EQ(f.g.HintPosition(), THintPosition::hpCellHint);
    const TRect b1 = f.g.GetCellRect(1, 1);
    EXPECT_EQ(f.at(), f.screen(b1.Left + f.b->Width(), b1.Top - 20));
    hover(f.g, TPoint(f.cell(1, 1).X + 3, f.cell(1, 1).Y));
    EXPECT_EQ(f.text(), u"Row one of B") << "moves within the cell keep it";

    hover(f.g, f.header(f.b));
    EXPECT_FALSE(f.shown()) << "leaving the body withdraws it";
}

// The whole text shows over a cell whose text is wider than its column less 5 pixels, a text of
// a megabyte too (its fit check reads no further than the column is wide), and the hint holds
// the whole text.
TEST(GridHints, TheWholeTextOfACellWiderThanItsColumn) {
    Hints f;
    const std::u16string word = u"Glasbruchmelder";
    std::u16string megabyte;
    while (megabyte.size() < (1u << 20))
        megabyte += u"Glasbruchmelder S\u00fcd, ";
    const int row = f.g.AddTexts({word, u"b3"});
    f.g.AddTexts({megabyte, u"b4"});
    f.g.Canvas().SetFont(f.a->Font());
    const int width = f.g.Canvas().TextWidthW(word);
    struct Case {
        int column, row;
        bool fits;
    };
    const Case cases[] = {{width + 5, row, true},
                          {width + 4, row, false},
                          {width + 500, row, true},
                          {width + 500, row + 1, false},
                          {3, row + 1, false}};
    for (const Case& c : cases) {
        f.a->SetWidth(c.column);
        EXPECT_EQ(f.g.IsTextFit(0, c.row), c.fits) << "column " << c.column << ", row " << c.row;
    }
    f.a->SetWidth(80);
    hover(f.g, f.cell(0, row + 1));
    EXPECT_EQ(f.g.HintPosition(), THintPosition::hpTextFit);
    EXPECT_TRUE(f.text() == megabyte) << "a hint of " << f.text().size() << " units";
}

// Mapping the whole-text hint under the pointer can make the window system tell the grid that
// the pointer left (it did not: it is on the hint over the grid); the hint stays until the
// pointer leaves the grid.
TEST(GridHints, TheWholeTextStaysWhileThePointerRestsOnItsCell) {
    Hints f;
    hover(f.g, f.cell(0, 0));
    ASSERT_TRUE(f.shown());
    const QPoint onHint = f.g.HintWindow()->geometry().topLeft() + QPoint(5, 3);
    ASSERT_TRUE(f.g.rect().contains(f.g.mapFromGlobal(onHint)));
    QCursor::setPos(onHint);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&f.g, &leave);
    engine_testing::settle();
    EXPECT_TRUE(f.shown()) << "the pointer rests on the hint over its cell";
    EXPECT_EQ(f.g.HintPosition(), THintPosition::hpTextFit);

    QCursor::setPos(f.screen(-40, -40));
    QApplication::sendEvent(&f.g, &leave);
    engine_testing::settle();
    EXPECT_FALSE(f.shown()) << "the pointer left the grid";

    // Where the hint still gets the pointer, its moves are the grid's, and leaving it for a
    // place off the grid leaves the grid.
    hover(f.g, f.cell(1, 2));
    hover(f.g, f.cell(0, 0));
    ASSERT_TRUE(f.shown());
    QWidget* hint = f.g.HintWindow();
    const TPoint below = f.cell(0, 1);
    const QPointF global = f.screen(below.X, below.Y);
    QMouseEvent move(QEvent::MouseMove, hint->mapFromGlobal(global), global, Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(hint, &move);
    EXPECT_FALSE(f.shown()) << "the text below fits";
    hover(f.g, f.cell(1, 2));
    hover(f.g, f.cell(0, 0));
    ASSERT_TRUE(f.shown());
    QCursor::setPos(f.screen(-40, -40));
    QApplication::sendEvent(hint, &leave);
    EXPECT_FALSE(f.shown());

    // The wheel and the popup menu's request on the hint are the grid's too.
    for (int r = 0; r < 20; ++r)
        f.g.AddTexts({u"short", u"more"});
    hover(f.g, f.cell(1, 2));
    hover(f.g, f.cell(0, 0));
    ASSERT_TRUE(f.shown());
    const QPointF onCell = f.screen(f.cell(0, 0).X, f.cell(0, 0).Y);
    QWheelEvent wheel(hint->mapFromGlobal(onCell), onCell, QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(hint, &wheel);
    EXPECT_EQ(f.g.TopRow(), 1) << "a notch of the wheel scrolls a row";
    bool popup = false;
    f.g.OnContextPopup = [&](QObject*, const TPoint& at, bool&) {
        popup = true;
        EXPECT_EQ(at, f.cell(0, 0));
    };
    QContextMenuEvent menu(QContextMenuEvent::Mouse, hint->mapFromGlobal(onCell.toPoint()),
                           onCell.toPoint());
    QApplication::sendEvent(hint, &menu);
    EXPECT_TRUE(popup);
}

// The whole-text hint lies over the cell under the pointer, the drag box and the roll marker
// under it too: each lets the pointer through, so the grid never sees the mouse leave for them.
TEST(GridHints, WindowsOverTheGridLetThePointerThrough) {
    Hints f;
    hover(f.g, f.cell(0, 0));
    ASSERT_TRUE(f.shown());
    const QWidget* windows[] = {f.g.HintWindow(), f.g.ColumnDragBox(), f.g.UpperArrow(),
                                f.g.LowerArrow(), f.g.RollShadow()};
    for (const QWidget* w : windows) {
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->windowFlags() & Qt::WindowTransparentForInput)
            << w->metaObject()->className();
    }
}

TEST(GridHints, SwitchedOffHintsLeaveOnlyTheWholeTextAndAnInactiveFormShowsNone) {
    Hints f;
    classlib::ApplicationHints().ShowHint = false;
    hover(f.g, f.header(f.a));
    EXPECT_FALSE(f.shown());
    hover(f.g, f.cell(1, 2));
    hover(f.g, f.cell(1, 1));
    EXPECT_FALSE(f.shown());
    hover(f.g, f.cell(0, 0));
    EXPECT_TRUE(f.shown()) << "the whole text shows even with hints off";

    classlib::ApplicationHints().ShowHint = true;
    hover(f.g, f.cell(1, 2));
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    settle();
    ASSERT_FALSE(ParentFormActive(&f.g));
    hover(f.g, f.header(f.a));
    hover(f.g, f.cell(1, 1));
    hover(f.g, f.cell(0, 0));
    EXPECT_FALSE(f.shown()) << "no hint while the form is inactive";
}

// The grid without the keyboard (it hears no focus going): another window becoming active takes
// the hint along, and no cell of the inactive window shows one, nor keeps another cell's text.
TEST(GridHints, AnotherWindowTakingOverTakesTheHintAlong) {
    Hints f;
    f.g.SetCells(0, 2, u"another text far too long for the eighty pixels of its column");
    f.g.clearFocus();
    settle();
    ASSERT_FALSE(f.g.hasFocus());
    hover(f.g, f.cell(0, 0));
    ASSERT_TRUE(f.shown());
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    settle();
    ASSERT_FALSE(ParentFormActive(&f.g));
    EXPECT_FALSE(f.shown()) << "the hint stayed over the window that became active";
    hover(f.g, f.cell(0, 2));
    EXPECT_EQ(f.text(), u"(none)") << "a hint in an inactive window";

    // Active again, the pointer still on the cell: its own whole text at the next move.
    QApplication::setActiveWindow(&f.g);
    settle();
    hover(f.g, f.cell(0, 2));
    EXPECT_EQ(f.text(), u"another text far too long for the eighty pixels of its column");
}

class TOwnHint : public classlib::THintWindow {
    Q_OBJECT
public:
    using THintWindow::THintWindow;
};

TEST(GridHints, AHintWindowOfAnotherKindIsReplaced) {
    Hints f;
    hover(f.g, f.header(f.a));
    ASSERT_TRUE(f.shown());
    EXPECT_EQ(f.g.HintWindow()->metaObject(), &classlib::THintWindow::staticMetaObject);
    classlib::HintWindowClass() = classlib::HintWindowClassOf<TOwnHint>();
    hover(f.g, f.header(f.b));
    hover(f.g, f.header(f.a));
    EXPECT_EQ(f.g.HintWindow()->metaObject(), &TOwnHint::staticMetaObject);
    EXPECT_EQ(f.text(), u"Alpha header");
}

TEST(GridHints, ThePointerLeavingAndTheFocusGoingEndHintsAndHover) {
    Hints f;
    hover(f.g, f.header(f.a));
    ASSERT_EQ(f.g.HoverColumn(), f.a);
    ASSERT_TRUE(f.shown());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&f.g, &leave);
    EXPECT_FALSE(f.shown());
    EXPECT_EQ(f.g.HoverColumn(), nullptr);
    EXPECT_EQ(f.g.HintPosition(), THintPosition::hpNone);
    EXPECT_EQ(f.g.HeaderHintColumn(), nullptr);

    // Back from elsewhere (a popup menu took the pointer) onto the cell it left: its whole text.
    hover(f.g, f.cell(0, 0));
    ASSERT_TRUE(f.shown());
    QCursor::setPos(f.screen(-40, -40));
    QApplication::sendEvent(&f.g, &leave);
    ASSERT_FALSE(f.shown());
    hover(f.g, f.cell(0, 0));
    EXPECT_TRUE(f.shown()) << "the pointer came back onto the cell";

    hover(f.g, f.header(f.a));
    ASSERT_TRUE(f.shown());
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    other.setFocus();
    settle();
    EXPECT_FALSE(f.shown()) << "focus loss hides the hint";
    EXPECT_EQ(f.g.HoverColumn(), nullptr);
}

TEST(GridHints, WindowNotices) {
    // The columns that follow the grid's font take each new one.
    Hints f;
    f.b->SetParentFont(false);
    f.b->Font().SetSize(20);
    classlib::TFont font;
    font.Assign(f.g.Font());
    font.SetSize(14);
    f.g.SetFont(font);
    settle();
    EXPECT_EQ(f.a->Font().Size(), 14);
    EXPECT_EQ(f.b->Font().Size(), 20);

    // A designer passes the header's presses to the grid.
    EXPECT_TRUE(f.g.DesignHitTest(TPoint(20, 2)));
    EXPECT_FALSE(f.g.DesignHitTest(f.cell(0, 1)));

    // An edit under way ends on a resize with what was typed kept.
    f.b->SetOptions(f.b->Options() | TColumnOption::coEditing);
    f.g.EditCell(1, 2, u"typed");
    ASSERT_TRUE(f.g.GridState().testFlag(TGridStateFlag::gtEdit));
    f.g.resize(300, 220);
    settle();
    EXPECT_FALSE(f.g.GridState().testFlag(TGridStateFlag::gtEdit));
    EXPECT_EQ(f.g.Cells(1, 2), u"typed");

    // Auto-sized columns share a new width.
    f.a->SetOptions(f.a->Options() | TColumnOption::coAutoSize);
    f.g.resize(400, 220);
    settle();
    EXPECT_EQ(f.a->Width() + f.b->Width(), f.g.GetInnerWidth());
}

TEST(GridHints, TheFocusOnAGridWithoutRowsSelectsTheInputRow) {
    TTextGrid g;
    g.resize(200, 120);
    g.AddColumn(u"A", 80);
    g.SetOptions(TGridOption::goHeader | TGridOption::goInput);
    ASSERT_FALSE(g.InputSelected());
    ASSERT_TRUE(focusGrid(g));
    EXPECT_TRUE(g.InputSelected());
}

} // namespace grid_hints_test

#include "grid_hints_test.moc"
