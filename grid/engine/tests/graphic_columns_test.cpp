// The graphic kinds in a real in-memory grid: tree rows expanded by "+" and by their button
// unless locked, tree lines that leave the first row's top clear, markup hints without tags and
// link clicks with the hand cursor, hyperlinks with their link lists on file and a text-sized hot
// area, and image cells that draw nothing outside their image list.
#include "classlib/controls/cursors.h"
#include "classlib/graphics/bitmap.h"
#include "grid/engine/columns/graphic_columns.h"
#include "grid/engine/display/graphic_displays.h"
#include "grid/engine/tests/kinds_support.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace graphic_columns_test {

using namespace grid;
using classlib::TPoint;
using classlib::TRect;

namespace {

// Copies the list into a vector so that one EXPECT_EQ checks the number, the order and the
// spelling of the items together and prints both sides when they differ.
std::vector<std::string> itemsOf(const classlib::TStringList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Strings(i));
    return out;
}

// A root with two children, the first of which has one child, and a second root.
struct TreeScreen : kinds_testing::KindsScreen {
    // The base part is built before this member, so g already exists when the column is added. The
    // tree is column 0, the column that SetCells and GetCellRect name below.
    TVlTreeColumn* tree = g->Columns()->Add<TVlTreeColumn>(u"Node");
    std::vector<int> expandedRows;
    TreeScreen() {
        tree->SetWidth(160);
        tree->SetShowLines(true);
        // Rows are numbered from top to bottom across levels. The root is row 0, its first child
        // row 1, the grandchild row 2, the second child row 3 because crLast puts it after the
        // whole first branch, and the second root row 4. The levels are 0, 1, 2, 1, 0. Child rows
        // are added without text, so the loop fills them by these numbers. A change in the order
        // of the calls shifts the numbers used by the tests.
        g->AddCells({u"root"});
        g->AddChildRow(0, TChildRowPosition::crLast);
        g->AddChildRow(1, TChildRowPosition::crLast);
        g->AddChildRow(0, TChildRowPosition::crLast);
        g->AddCells({u"second"});
        for (auto [row, text] : {std::pair{1, u"child"}, {2, u"grandchild"}, {3, u"last"}})
            g->SetCells(0, row, text);
        // Shown after the rows and texts are in place, so the tests start from a complete tree.
        show();
    }
    // Gives a click point four pixels inside the top left corner of the row's button. The
    // rectangle depends on the row's level as well as on its cell, so the level is read from the
    // grid at the time of the call.
    TPoint button(int row) {
        const TRect r =
            TTreeColumnDisplay::GetButtonRect(g->GetCellRect(0, row), g->GetRowLevel(row));
        return TPoint(r.Left + 4, r.Top + 4);
    }
};

} // namespace

// The column is used without a grid here. For a row at level 2 the left edge moves from 10 to 64,
// a shift of 54 for the indent and the button together.
TEST(TreeColumn, TheEditorStartsRightOfTheIndentAndTheButton) {
    TVlTreeColumn column;
    TRect r(10, 0, 200, 20);
    column.AdjustEditRect(2, r);
    EXPECT_EQ(r.Left, 10 + 54);
    EXPECT_TRUE(column.GetColumnStyle().testFlag(TColumnStyleFlag::csDisableSorting));
    EXPECT_TRUE(column.IsKeyValid(u'a'));
    EXPECT_FALSE(column.IsKeyValid(u' '));
}

TEST(TreeColumn, PlusAndButtonClicksToggleUnlessLocked) {
    TreeScreen s;
    ASSERT_EQ(s.g->GetRowLevel(2), 2);
    ASSERT_TRUE(s.g->GetExpanded(0));
    // The keys act on the selected row, so the root has to be selected before typing.
    s.g->SelectCell(0, 0, {}, true);
    s.type("+");
    EXPECT_FALSE(s.g->GetExpanded(0));
    EXPECT_FALSE(s.g->GridState().testFlag(TGridStateFlag::gtEdit)) << "the key is taken";
    // The root is collapsed at this point, so a minus that could only collapse would leave it
    // closed. The check below therefore tells toggling from plain collapsing.
    s.type("-");
    EXPECT_TRUE(s.g->GetExpanded(0)) << "both keys toggle";

    memory_testing::click(*s.g, s.button(1));
    EXPECT_FALSE(s.g->GetExpanded(1));
    // Forty pixels right of the button point lies on the text. Row 1 is collapsed by the click
    // before, so a wrongly accepted click would expand it again and fail the check.
    memory_testing::click(*s.g, TPoint(s.button(1).X + 40, s.button(1).Y));
    EXPECT_FALSE(s.g->GetExpanded(1)) << "a click on the text is no button click";

    // Row 1 is collapsed and row 0 expanded when the lock is set. The button is tried on one and
    // the key on the other, so a toggle that got past the lock on either way shows up as a changed
    // state.
    s.tree->SetExpandLock(true);
    memory_testing::click(*s.g, s.button(1));
    s.g->SelectCell(0, 0, {}, true);
    s.type("+");
    EXPECT_FALSE(s.g->GetExpanded(1));
    EXPECT_TRUE(s.g->GetExpanded(0));
    EXPECT_TRUE(s.errors.empty());
}

TEST(TreeColumn, LinesAndButtonsLeaveTheFirstRowsTopClear) {
    TreeScreen s;
    // The selection is put on the last row, which keeps its highlight away from the pixels sampled
    // in row 0.
    s.g->SelectCell(0, 4, {}, true);
    const QImage image = s.picture("tree");
    const QPoint o = s.g->clientOrigin();
    const TRect first = s.g->GetCellRect(0, 0);
    // Six pixels from the cell's left edge is where the line of a level 0 row runs. The same x is
    // sampled near the top and near the bottom of the row, so the two colours differ only if the
    // line covers one end and not the other.
    const int lineX = first.Left + 6;
    const classlib::TColor background = kinds_testing::pixel(image, o, lineX, first.Top + 1);
    const classlib::TColor below = kinds_testing::pixel(image, o, lineX, first.Bottom - 1);
    EXPECT_NE(background, below) << "the line runs down from the root's button only";
    // The root's button shows its state.
    const TRect box = TTreeColumnDisplay::GetButtonRect(first, 0);
    s.g->SetExpanded(0, false);
    const QImage collapsed = s.picture("tree-collapsed");
    // The flag gathers differences over the whole button, Right and Bottom excluded. One changed
    // pixel is enough, so the test does not depend on how the button is drawn.
    bool changed = false;
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x)
            changed |=
                kinds_testing::pixel(image, o, x, y) != kinds_testing::pixel(collapsed, o, x, y);
    EXPECT_TRUE(changed);
}

TEST(HtmlColumn, HintsDropTheTagsAndALinkClickGivesItsHrefWithTheHandCursor) {
    TVlHtmlColumn column;
    TCellInfo info;
    info.AsString = u"<b>Hello</b> world";
    EXPECT_EQ(column.GetHintText(info), u"Hello world");
    // An opening bracket that is never closed is dropped as well: "a<i>b</i>c<" loses both tags
    // and the last character and leaves "abc".
    EXPECT_EQ(StripMarkup(u"a<i>b</i>c<"), u"abc");

    kinds_testing::KindsScreen s;
    auto* html = s.g->Columns()->Add<TVlHtmlColumn>(u"Markup");
    html->SetWidth(200);
    // The column is made editable so that the clicks below show a link still answering in a column
    // that also allows editing.
    html->SetOptions(html->Options() | TColumnOption::coEditing);
    std::vector<std::u16string> clicked;
    html->OnClick = [&](QObject* sender, const std::u16string& href) {
        // The sender is the object returned by Play(), not the column. A handler that casts the
        // sender to the column type would go wrong.
        EXPECT_EQ(sender, html->Play());
        clicked.push_back(href);
    };
    s.g->AddCells({u"<a href=\"go:one\">one</a> plain"});
    s.show();
    // In a column 200 wide, x 6 lies on the link "one" and x 150 lies right of all the text. The
    // cursor follows mouse moves, so a move comes before each cursor check.
    memory_testing::mouse(*s.g, QEvent::MouseMove, s.at(0, 0, 6, 8));
    EXPECT_EQ(classlib::Screen().Cursor(), classlib::crHandPoint);
    memory_testing::click(*s.g, s.at(0, 0, 6, 8));
    EXPECT_EQ(clicked, std::vector<std::u16string>{u"go:one"});
    memory_testing::mouse(*s.g, QEvent::MouseMove, s.at(0, 0, 150, 8));
    // Off the link the column's own cursor comes back, so a column with a cursor of its own does
    // not lose it after a link was touched.
    EXPECT_EQ(classlib::Screen().Cursor(), html->Cursor());
    memory_testing::click(*s.g, s.at(0, 0, 150, 8));
    EXPECT_EQ(clicked.size(), 1u);

    // A handler's exception reaches the application's handler.
    html->OnClick = [](QObject*, const std::u16string&) { throw std::runtime_error("no route"); };
    memory_testing::click(*s.g, s.at(0, 0, 6, 8));
    EXPECT_EQ(s.errors, std::vector<std::string>{"no route"});
    s.picture("markup");
}

TEST(HyperlinkColumn, LinksMoveBetweenTheListsAndSurviveAFile) {
    TVlHyperlinkColumn column;
    column.AddVisitedHyperlink(u"http://b.example/");
    // The two spellings of "abc" count as one link and the first one stays. The list is kept
    // sorted, so "abc" comes before the address that was added earlier.
    column.AddVisitedHyperlink(u"abc");
    column.AddVisitedHyperlink(u"ABC");
    EXPECT_EQ(itemsOf(column.VisitedLinks()),
              (std::vector<std::string>{"abc", "http://b.example/"}));
    // A link is in one of the two lists at a time. Adding "Abc" as invalidated takes "abc" out of
    // the visited list, and adding it as visited again takes it back out, with case ignored both
    // ways.
    column.AddInvalidatedHyperlink(u"Abc");
    EXPECT_FALSE(column.HyperlinkHasBeenVisited(u"abc"));
    EXPECT_TRUE(column.HyperlinkHasBeenInvalidated(u"aBC"));
    column.AddVisitedHyperlink(u"abc");
    EXPECT_FALSE(column.HyperlinkHasBeenInvalidated(u"abc"));
    EXPECT_TRUE(column.HyperlinkHasBeenVisited(u"abc"));

    QTemporaryDir dir;
    const QString path = dir.filePath("visited.txt");
    column.SaveVisitedHyperlinksToFile(path);
    TVlHyperlinkColumn other;
    // The old entry proves that loading replaces the list. If loading appended, "old" would remain
    // and the comparison would fail.
    other.AddVisitedHyperlink(u"old");
    other.LoadVisitedHyperlinksFromFile(path);
    EXPECT_EQ(itemsOf(other.VisitedLinks()), itemsOf(column.VisitedLinks()));
    // The missing file must raise its error before the list is touched, so the links loaded
    // earlier are still there afterwards.
    EXPECT_THROW(other.LoadVisitedHyperlinksFromFile(dir.filePath("none.txt")),
                 classlib::EFOpenError);
    EXPECT_EQ(itemsOf(other.VisitedLinks()), itemsOf(column.VisitedLinks())) << "unchanged";
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    column.SaveVisitedHyperlinksToStream(buffer);
    // Saving leaves the buffer's position at the end, so it has to be rewound or the load would
    // find nothing to read. The visited links are then loaded as invalidated ones, which shows
    // that both lists share one format.
    buffer.seek(0);
    other.LoadInvalidatedHyperlinksFromStream(buffer);
    EXPECT_EQ(itemsOf(other.InvalidatedLinks()), itemsOf(column.VisitedLinks()));
    other.RemoveInvalidatedHyperlink(u"ABC");
    EXPECT_FALSE(other.HyperlinkHasBeenInvalidated(u"abc"));
    other.ClearVisitedHyperlinks();
    EXPECT_EQ(other.VisitedLinks().Count(), 0);
}

TEST(HyperlinkColumn, KeepsItsFontInAGridAndReactsOnlyOverTheTextAtTheLeft) {
    kinds_testing::KindsScreen s;
    auto* link = s.g->Columns()->Add<TVlHyperlinkColumn>(u"Link");
    // A column added to a grid keeps a font of its own. With the parent font in use, the link
    // colour and the underline would give way to the grid's font.
    EXPECT_FALSE(link->ParentFont());
    EXPECT_EQ(link->Font().Color(), 11757056);
    EXPECT_EQ(link->Font().Style(), classlib::fsUnderline);
    link->SetWidth(200);
    // Right alignment moves the painted text but not the area that reacts. That area is as wide as
    // the text and starts at the cell's left edge, so x 4 is a hit while x 190, over the painted
    // text, is a miss.
    link->SetAlignment(classlib::TAlignment::taRightJustify);
    std::vector<std::pair<int, std::u16string>> clicked;
    link->OnClick = [&](QObject*, int, int row, const std::u16string& href) {
        clicked.emplace_back(row, href);
    };
    s.g->AddCells({u"first.example"});
    s.g->AddCells({u"second.example"});
    s.g->AddCells({u"third.example"});
    // Row 1 is now visited and row 2 invalidated, while row 0 is in neither list. The three rows
    // cover the three colours checked on the picture.
    link->AddVisitedHyperlink(u"second.example");
    link->AddInvalidatedHyperlink(u"third.example");
    s.show();
    memory_testing::mouse(*s.g, QEvent::MouseMove, s.at(0, 1, 4, 6));
    EXPECT_EQ(classlib::Screen().Cursor(), classlib::crHandPoint);
    memory_testing::click(*s.g, s.at(0, 1, 4, 6));
    memory_testing::click(*s.g, s.at(0, 1, 190, 6)); // over the right-aligned text itself
    // Two clicks give one entry, with the row number and the cell's text as the address.
    EXPECT_EQ(clicked, (std::vector<std::pair<int, std::u16string>>{{1, u"second.example"}}));
    memory_testing::mouse(*s.g, QEvent::MouseMove, s.at(0, 1, 190, 6));
    EXPECT_EQ(classlib::Screen().Cursor(), link->Cursor());

    const QImage image = s.picture("hyperlinks");
    // Each row's text takes its list's colour.
    auto hasColor = [&](int row, classlib::TColor color) {
        const QPoint o = s.g->clientOrigin();
        const TRect r = s.g->GetCellRect(0, row);
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (kinds_testing::pixel(image, o, x, y) == color)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasColor(0, 11757056));
    EXPECT_TRUE(hasColor(1, link->VisitedLinkColor()));
    EXPECT_TRUE(hasColor(2, classlib::clRed));
    // The invalidated colour has to replace the normal link colour and not merely appear next to
    // it.
    EXPECT_FALSE(hasColor(2, 11757056));
    EXPECT_TRUE(s.errors.empty());
}

TEST(ImageColumn, DrawsTheIndexedImageAndNothingOutsideTheList) {
    kinds_testing::KindsScreen s;
    auto* column = s.g->Columns()->Add<TVlImageColumn>(u"Image");
    // The list has no owner, so the test deletes it itself further down, while the column still
    // refers to it.
    auto* images = new classlib::TImageList(nullptr);
    images->SetSize(12, 12);
    classlib::TBitmap blue(12, 12);
    blue.Canvas().Brush().SetColor(classlib::clBlue);
    blue.Canvas().FillRect(TRect(0, 0, 12, 12));
    images->Add(blue);
    column->SetImages(images);
    column->SetAlignment(classlib::TAlignment::taCenter);
    // The list holds one image, so 0 is the only valid index. The other rows take the values just
    // outside it on both sides, -1 and 1.
    s.g->AddCells({u"0"});
    s.g->AddCells({u"-1"});
    s.g->AddCells({u"1"});
    s.show();
    const QImage image = s.picture("images");
    const QPoint o = s.g->clientOrigin();
    // A centred image 12 by 12 covers the middle of the cell, so one pixel there tells whether the
    // image was drawn.
    auto middle = [&](int row) {
        const TRect r = s.g->GetCellRect(0, row);
        return kinds_testing::pixel(image, o, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    EXPECT_EQ(middle(0), classlib::clBlue);
    EXPECT_NE(middle(1), classlib::clBlue);
    EXPECT_NE(middle(2), classlib::clBlue);
    // The content width is that of an image, 12, and not the 80 of the rectangle given to the
    // display.
    column->Display()->ClientRect = TRect(0, 0, 80, 20);
    EXPECT_EQ(column->Display()->GetContentWidth(), 12);
    // The column does not own the list and has to drop its pointer when the list dies. Otherwise
    // the width query and the painting below would use freed memory.
    delete images;
    EXPECT_EQ(column->Images(), nullptr);
    EXPECT_EQ(column->Display()->GetContentWidth(), 0);
    s.picture("images-gone");
    EXPECT_TRUE(s.errors.empty());
}

} // namespace graphic_columns_test
