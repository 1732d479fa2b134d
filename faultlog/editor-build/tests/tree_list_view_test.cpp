// The tree list view: headers that collapse the rows up to the next separator and expand them
// back in order, the expand sign as the only place a click toggles, indenting, and cells cut
// with an ellipsis.
#include "faultlog/core/tests/dialog_fonts.h"
#include "faultlog/editor-build/tree_list_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <gtest/gtest.h>

namespace tree_list_view_test {

using namespace faultlog;

namespace {

class TreeList : public ::testing::Test {
protected:
    void SetUp() override {
        dialog_fonts::PinDialogFonts();
        view.setFont(QFont(QStringLiteral("Liberation Sans")));
        view.AddColumn(QStringLiteral("Address"), 120, Qt::AlignLeft);
        view.AddColumn(QStringLiteral("Line"), 60, Qt::AlignRight);
        view.resize(400, 400);
        // Thread A (with a nested calling-thread block), a separator, thread B.
        add(QStringLiteral("Thread A"), 1);
        addRow("a1");
        addRow("a2");
        add(QStringLiteral("Calling"), 0);
        addRow("c1");
        view.Items().Add({QString()}, QString(), false, 0, -1); // separator
        add(QStringLiteral("Thread B"), 3);
        addRow("b1");
        view.show();
        QApplication::processEvents();
    }
    void add(const QString& caption, int kind) { view.Items().Add({}, caption, true, kind, -1); }
    void addRow(const char* address) {
        view.Items().Add({QString::fromLatin1(address), QStringLiteral("12[3]")}, QString(), false,
                         0, 3);
    }
    // What the list shows: captions of headers, first cells of rows ("|" for a separator).
    std::vector<std::string> shown() {
        std::vector<std::string> items;
        for (int i = 0; i < view.topLevelItemCount(); ++i) {
            const TListViewItemRec* r = view.Items().ItemRow(i);
            items.push_back(r->IsHeader      ? "[" + r->Caption.toStdString() + "]"
                            : r->IsSeparator ? "|"
                                             : r->Cells[0].trimmed().toStdString());
        }
        return items;
    }
    int index(const std::string& what) {
        const auto items = shown();
        return static_cast<int>(std::find(items.begin(), items.end(), what) - items.begin());
    }
    QPoint signOf(int item) { return view.ItemRect(item).topLeft(); }

    TMishapListView view{nullptr};
};

} // namespace

TEST_F(TreeList, CollapsingHidesTheRowsUpToTheNextSeparatorAndExpandingRestoresThem) {
    const std::vector<std::string> all = {"[Thread A]", "a1", "a2",         "[Calling]",
                                          "c1",         "|",  "[Thread B]", "b1"};
    EXPECT_EQ(shown(), all);
    EXPECT_TRUE(view.Items().Toggle(index("[Thread A]"), QPoint(), false));
    EXPECT_EQ(shown(), (std::vector<std::string>{"[Thread A]", "|", "[Thread B]", "b1"}));
    EXPECT_TRUE(view.Items().Toggle(0, QPoint(), false));
    EXPECT_EQ(shown(), all);

    // A collapsed inner header keeps its rows hidden when the outer one opens again.
    view.Items().Toggle(index("[Calling]"), QPoint(), false);
    view.Items().Toggle(index("[Thread A]"), QPoint(), false);
    view.Items().Toggle(index("[Thread A]"), QPoint(), false);
    EXPECT_EQ(shown(), (std::vector<std::string>{"[Thread A]", "a1", "a2", "[Calling]", "|",
                                                 "[Thread B]", "b1"}));
    // The last group reaches the end of the list.
    view.Items().Toggle(index("[Thread B]"), QPoint(), false);
    EXPECT_EQ(shown().back(), "[Thread B]");
}

TEST_F(TreeList, AClickTogglesAHeaderOnlyOnItsSign) {
    const int a = index("[Thread A]");
    const int calling = index("[Calling]");
    const int step = view.Items().Step();
    EXPECT_GE(step, 14);
    struct Case {
        int item;
        QPoint offset;
        bool toggles;
    };
    const Case cases[] = {
        {a, {2, 2}, true},
        {a, {12, 12}, true},
        {a, {1, 5}, false},
        {a, {13, 5}, false},
        {a, {5, 13}, false},
        {a, {40, 5}, false},
        {calling, {5, 5}, false},
        // A header under another has its sign one step further right.
        {calling, {step + 5, 5}, true},
    };
    for (const Case& c : cases) {
        const bool expanded = view.Items().ItemRow(c.item)->Expanded;
        EXPECT_EQ(view.Items().Toggle(c.item, signOf(c.item) + c.offset, true), c.toggles)
            << c.item << " " << c.offset.x() << "," << c.offset.y();
        if (c.toggles) {
            EXPECT_NE(view.Items().ItemRow(c.item)->Expanded, expanded);
            view.Items().Toggle(c.item, QPoint(), false); // back
        }
    }
    // Other rows do not toggle, with or without the hit test.
    EXPECT_FALSE(view.Items().Toggle(index("a1"), QPoint(), false));
    EXPECT_FALSE(view.Items().Toggle(index("|"), signOf(index("|")) + QPoint(5, 5), true));
}

TEST_F(TreeList, RowsFromTheSecondHeaderLevelOnAreIndented) {
    const TListViewItemRec& a1 = *view.Items().ItemRow(index("a1"));
    const TListViewItemRec& c1 = *view.Items().ItemRow(index("c1"));
    const TListViewItemRec& b1 = *view.Items().ItemRow(index("b1"));
    EXPECT_EQ(a1.Indent, 0);
    EXPECT_EQ(c1.Indent, 1);
    EXPECT_EQ(c1.Cells[0], view.Items().IndentSpaces() + QStringLiteral("c1"));
    EXPECT_EQ(b1.Indent, 0); // the separator started again from level 0
    // A row's parent is the row before it, back to the last separator.
    EXPECT_EQ(view.Items().ItemRow(index("[Calling]"))->Parent, view.Items().ItemRow(index("a2")));
    EXPECT_EQ(view.Items().ItemRow(index("[Thread B]"))->Parent, nullptr);
}

TEST_F(TreeList, ALongCellIsCutWithAnEllipsisInsideItsColumn) {
    view.Items().Add({QString(80, QLatin1Char('W')), QStringLiteral("1")}, QString(), false, 0, -1);
    const int item = view.topLevelItemCount() - 1;
    const QRect rect(0, 0, view.header()->length(), 18);
    QImage image(rect.size() + QSize(0, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(-rect.topLeft());
    view.Items().DrawItem(painter, rect, *view.Items().ItemRow(item), false, false, false);
    painter.end();
    // Nothing of the first cell's text past its column (120, less 2 pixels).
    const int columnEnd = view.header()->sectionSize(0);
    for (int x = columnEnd - 2; x < columnEnd + 6; ++x)
        for (int y = 1; y < rect.height() - 1; ++y)
            EXPECT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

} // namespace tree_list_view_test
