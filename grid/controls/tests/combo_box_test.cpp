// The combo box and its drop-down list: typing searches in both styles (on the test clock), the
// list's geometry and scrolling, who paints a row, display modes, wheel and arrow keys, a click
// in the open list, and image lists that go away while assigned.
#include "edit_support.h"
#include "grid_support.h"

#include "grid/controls/edit/combo_box.h"
#include "grid/controls/popup/popup_list.h"
#include "platform/clock.h"

#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace combo_box_test {

using namespace grid;
using namespace classlib;
using grid_testing::Form;

namespace {

// Works on a live combo box in a shown, focused form, because the tests drive it with real key,
// wheel and mouse events. The members are built in this order, so the manual clock already exists
// when the combo box is created.
struct ComboFixture : testing::Test {
    // Time moves only when a test calls advance(), so the pause between two keys is exact to the
    // millisecond, however slowly the test runs.
    platform::ManualClock clock{5000};
    Form form;
    TVlComboBox* combo = new TVlComboBox(nullptr, &form);
    std::vector<std::string> log;

    void SetUp() override {
        // The width of 120 returns in the list geometry test as the least width of the drop-down
        // list.
        combo->SetBounds(20, 20, 120, 22);
        for (const char* row : {"Apple", "Apricot", "Banana"})
            combo->Items().Add(row);
        // Both handlers write to one log, so a test can check their order as well as their number:
        // a new row gives "click" first, then "select".
        combo->OnClick = [this](QObject*) { log.push_back("click"); };
        combo->OnSelect = [this](QObject*) { log.push_back("select " + combo->Text()); };
        form.showAndFocus(combo);
    }
    // Keys go to the inner edit widget, not to the combo box itself.
    void type(char c) { QTest::keyClick(combo->EditWidget(), c); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(combo->EditWidget(), k, m);
    }
    // A delta of 120 is one notch of a common wheel; positive turns away from the user and steps
    // up the rows, negative steps down. sendEvent delivers at once, so the result can be checked
    // on the next line.
    void wheel(int delta) {
        QWheelEvent e(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &e);
    }
    // Start and length of the selection as one value, so one comparison covers both and a failure
    // prints both.
    std::pair<int, int> selection() const { return {combo->SelStart(), combo->SelLength()}; }
};

// Notes who painted which rows.
class NotingList : public TVlPopupList {
public:
    using TVlPopupList::TVlPopupList;
    // Grows with each paint and is not emptied by one, so a test must clear it before the paint it
    // wants to count.
    std::vector<int> drawn;
    // Still calls the inherited drawing after noting the row, so the picture stays the one the
    // list would paint itself.
    void DrawItem(int index, const TRect& rect) override {
        drawn.push_back(index);
        TVlPopupList::DrawItem(index, rect);
    }
};

// Tests the list without a combo box. rows is declared before list and so is destroyed after it,
// which keeps the pointer given to SetItems valid for the whole life of the list.
struct PopupListFixture : testing::Test {
    TStringList rows;
    NotingList list;
    std::vector<std::string> input;

    // Refills the same string list the popup already points to, so no new SetItems call is needed.
    // The texts start at "row 0", which makes the number in a text equal to its index.
    void fill(int count) {
        rows.Clear();
        for (int i = 0; i < count; ++i)
            rows.Add("row " + std::to_string(i));
    }
    void SetUp() override {
        list.SetItems(&rows);
        // Room for eight rows of 16 pixels plus a border of 2 pixels above and below: 132. The y
        // values in the tests count from the same border, 2 + row * 16.
        list.SetBounds(0, 0, 120, 8 * 16 + 4);
        // The colours are set explicitly because the drawing test later compares a pixel with
        // clWindow.
        list.SetDropDownColor(clWindow);
        list.SetSelectionColor(clHighlight);
        list.SetHighlightTextColor(clHighlightText);
        list.OnInput = [this](QObject*, const std::string& text) { input.push_back(text); };
    }
    // Runs after a failed assertion too, so an open popup is not left behind for the next test.
    void TearDown() override { list.ClosePopup(); }
    TVlVertScrollBar& bar() { return *list.VertScrollBar(); }
};

} // namespace

// ---- typing ------------------------------------------------------------------------------------

TEST_F(ComboFixture, ListStyleSearchStartsAfreshAfterThePause) {
    combo->SetStyle(TDropDownStyle::dsDropDownList);
    // The second number is the wait before the key. The pause counts from the previous key, not
    // from the first: 'r' comes 1049 ms after 'a' but only 749 ms after 'p', and still extends the
    // search.
    const std::vector<std::pair<char, uint32_t>> keys = {{'a', 0}, {'p', 300}, {'r', 749}};
    // "ap" still fits Apple, the first match, so the row changes only when "apr" rules Apple out.
    const std::vector<std::string> shown = {"Apple", "Apple", "Apricot"};
    for (size_t i = 0; i < keys.size(); ++i) {
        clock.advance(keys[i].second);
        type(keys[i].first);
        EXPECT_EQ(combo->Text(), shown[i]) << i;
    }
    // The keys were lower case, yet the buffer holds the capital A of the matched row.
    EXPECT_EQ(combo->SearchBuffer(), u"Apr");
    EXPECT_EQ(combo->ItemIndex(), 1);
    // A character no row continues with changes nothing.
    type('z');
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "Apricot");
    // 750 ms is the shortest wait that ends a search, one more than the 749 that continued it.
    // Without the fresh start 'b' would be added to "Apr" and find no row.
    clock.advance(750);
    type('b');
    EXPECT_EQ(combo->Text(), "Banana");
    EXPECT_EQ(combo->ItemIndex(), 2);
    // The same row again (the second key) raised nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"click", "select Apple", "click", "select Apricot",
                                             "click", "select Banana"}));
}

TEST_F(ComboFixture, EditableStyleCompletesAndSelectsTheRest) {
    type('a');
    EXPECT_EQ(combo->Text(), "Apple");
    // The selection starts after the typed letters and covers the completed rest: 1 + 4 for the
    // five letters of Apple. The next key replaces that rest, which is how typing goes on through
    // the completion; with "apr" it is 3 + 4 in Apricot.
    EXPECT_EQ(selection(), std::make_pair(1, 4));
    type('p');
    EXPECT_EQ(combo->Text(), "Apple");
    EXPECT_EQ(selection(), std::make_pair(2, 3));
    type('r');
    EXPECT_EQ(combo->Text(), "Apricot");
    EXPECT_EQ(selection(), std::make_pair(3, 4));
    EXPECT_EQ(combo->ItemIndex(), 1);
    // Hooked up only now, so the changes raised by the typing above are not counted.
    int changes = 0;
    combo->OnChange = [&](QObject*) { ++changes; };
    // Deletes the selected "icot" and does not complete again, otherwise the user could not get
    // rid of a completion. "Apr" is not a row, so the index falls to -1.
    key(Qt::Key_Backspace);
    EXPECT_EQ(combo->Text(), "Apr");
    EXPECT_EQ(selection(), std::make_pair(3, 0));
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_GE(changes, 1);
    // Backspace without a selection deletes before the caret.
    key(Qt::Key_Backspace);
    EXPECT_EQ(combo->Text(), "Ap");
    EXPECT_EQ(selection(), std::make_pair(2, 0));
    // A character no row continues with is typed; the text is then no row.
    combo->SetItemIndex(2);
    // Position 6 is behind the last letter of Banana, so the 'q' is appended and replaces nothing.
    combo->SetSelStart(6);
    type('q');
    EXPECT_EQ(combo->Text(), "Bananaq");
    EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(ComboFixture, ValueModeShowsAndSearchesTheValues) {
    combo->Items().Clear();
    combo->Items().Add("a=Alpha");
    combo->Items().Add("b=Beta");
    combo->Items().Add("plain");
    // From here the part after '=' is what the box shows and what typing is compared with.
    combo->SetDisplayMode(TItemsDisplayMode::dmValueList);
    combo->SetStyle(TDropDownStyle::dsDropDownList);
    combo->SetItemIndex(0);
    EXPECT_EQ(combo->Text(), "Alpha");
    type('b');
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "Beta");
    EXPECT_EQ(combo->ItemName(), "b");
    EXPECT_EQ(combo->ItemValue(), "Beta");
    // A row without '=' is its own value.
    combo->SetItemIndex(2);
    EXPECT_EQ(combo->Text(), "plain");
    // The mode can change while rows are assigned; choosing row 1 then shows the name "b" in place
    // of "Beta".
    combo->SetDisplayMode(TItemsDisplayMode::dmNameList);
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), "b");
    combo->SetDisplayMode(TItemsDisplayMode::dmDefault);
    // In the default mode the value of "b=Beta" comes back with its '=', unlike in the value mode
    // above. An index of -1 gives an empty text, not an error.
    EXPECT_EQ(combo->GetValueFromIndex(1), "=Beta");
    EXPECT_EQ(combo->GetValueFromIndex(-1), "");
    // Only rows 0 to 2 exist; an index past the end leaves the text empty and does not raise.
    combo->SetItemIndex(7);
    EXPECT_EQ(combo->Text(), "");
}

TEST_F(ComboFixture, SearchForAndLocateKeyChangeNothing) {
    // Becomes row 3 and shares its beginning with row 1, in lower case. "apri" fits both and must
    // give the first, while "apricot " with the space fits only row 3.
    combo->Items().Add("apricot jam");
    combo->SetItemIndex(2);
    const struct {
        std::u16string text;
        int row;
    } searches[] = {{u"AP", 0}, {u"apri", 1}, {u"apricot ", 3}, {u"b", 2}, {u"c", -1}, {u"", -1}};
    for (const auto& s : searches)
        EXPECT_EQ(combo->SearchFor(s.text), s.row)
            << QString::fromStdU16String(s.text).toStdString();
    // The chosen row is Banana, which does not begin with the letter, so the search starts at the
    // top and finds Apple. Case does not count.
    EXPECT_EQ(combo->LocateKey(u'A'), 0);
    combo->SetItemIndex(1); // a chosen row with that letter: the search goes on after it
    EXPECT_EQ(combo->LocateKey(u'a'), 3);
    EXPECT_EQ(combo->LocateKey(u'x'), -1);
    // Index 1 is the one set by the test itself; neither search moved it.
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "Apricot");
}

// ---- list, keys and wheel ----------------------------------------------------------------------

TEST_F(ComboFixture, ListGeometryFollowsTheRowsAndTheEdit) {
    // Three rows from the fixture and 17 more make 20, well above the eight that fit.
    for (int i = 0; i < 17; ++i)
        combo->Items().Add("more " + std::to_string(i));
    // Narrower than the box on purpose: the list takes the larger of this width and the 120 of the
    // edit. The 200 further down is wider and is used as it is.
    combo->SetListWidth(50);
    key(Qt::Key_Down, Qt::AltModifier);
    TVlPopupList* list = combo->List();
    ASSERT_TRUE(combo->DroppedDown());
    EXPECT_EQ(list->Width(), 120);
    // Eight rows of 16 pixels and 4 for the border; the other twelve rows are reached by
    // scrolling, hence the bar's maximum of 12.
    EXPECT_EQ(list->ClientHeight(), 132);
    EXPECT_TRUE(list->VertScrollBar()->Visible());
    EXPECT_EQ(list->VertScrollBar()->Max(), 20 - 8);
    key(Qt::Key_Escape);
    combo->Items().Clear();
    combo->SetListWidth(200);
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(list->Width(), 200);
    // Without rows only the border is left.
    EXPECT_EQ(list->ClientHeight(), 4);
    key(Qt::Key_Escape);
}

TEST_F(ComboFixture, AClickInTheOpenListPicksTheRow) {
    key(Qt::Key_Down, Qt::AltModifier);
    TVlPopupList* list = combo->List();
    ASSERT_TRUE(list->isVisible());
    // y is 26: 2 for the border, 16 for row 0 and 8 to reach the middle of row 1.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(10, 2 + 16 + 8));
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "Apricot");
    EXPECT_EQ(log.back(), "select Apricot");
}

TEST_F(ComboFixture, ArrowsAndWheelStepTheRowsUnlessInAGrid) {
    // No row is chosen at first, so the first Down goes from -1 to row 0.
    key(Qt::Key_Down);
    EXPECT_EQ(combo->ItemIndex(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down); // stays on the last row
    EXPECT_EQ(combo->ItemIndex(), 2);
    key(Qt::Key_Up);
    EXPECT_EQ(combo->Text(), "Apricot");
    // From Apricot, one notch down reaches row 2. The three notches up that follow need only two
    // steps, so the last one shows that the wheel stops at row 0.
    wheel(-120);
    EXPECT_EQ(combo->ItemIndex(), 2);
    wheel(120);
    wheel(120);
    wheel(120);
    EXPECT_EQ(combo->ItemIndex(), 0);
    // Open: the keys move the highlight (and the row) from the highlighted row.
    key(Qt::Key_Down, Qt::AltModifier);
    // The list opened with row 0 highlighted, so one Down moves both the highlight and the chosen
    // row to 1.
    key(Qt::Key_Down);
    EXPECT_EQ(combo->List()->HoverIndex(), 1);
    EXPECT_EQ(combo->ItemIndex(), 1);
    key(Qt::Key_Escape);
    // As an in-place editor the box leaves plain arrows and the wheel alone, so row 1 from the
    // step before stays chosen.
    combo->SetInplaceEditor(true);
    key(Qt::Key_Down);
    wheel(-120);
    EXPECT_EQ(combo->ItemIndex(), 1);
}

TEST_F(ComboFixture, AutoDropDownOpensOnTypingAndEnterStillCloses) {
    combo->SetAutoDropDown(true);
    type('b');
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_EQ(combo->Text(), "Banana");
    // With the list opened by typing, Enter closes it although no row was picked with the mouse.
    key(Qt::Key_Return);
    EXPECT_FALSE(combo->DroppedDown());
}

TEST_F(ComboFixture, AnImageListThatGoesIsDropped) {
    // Has no owner, because the test deletes it while the combo box still refers to it.
    auto* images = new TImageList;
    TBitmap picture(16, 16, TPixelFormat::pf24bit);
    images->AddMasked(picture, clDefault);
    combo->SetImages(images);
    combo->SetShowPreview(true);
    combo->SetItemIndex(0);
    delete images;
    EXPECT_EQ(combo->Images(), nullptr);
    key(Qt::Key_Down, Qt::AltModifier);
    // The list must take the loss from the combo box when it opens, not keep the setting from
    // before.
    EXPECT_FALSE(combo->List()->ShowImages());
    // repaint() paints at once, so a leftover use of the deleted image list would show here and
    // not at some later event.
    combo->List()->repaint();
    combo->repaint();
    key(Qt::Key_Escape);
}

TEST(FontComboBox, ListsTheScreenFontsInTheirFaces) {
    Form form;
    auto* fonts = new TVlFontComboBox(nullptr, &form);
    // IndexOf gives -1 for a missing name. The test therefore needs the Liberation fonts on the
    // machine it runs on.
    EXPECT_GE(fonts->Items().IndexOf("Liberation Sans"), 0);
    form.showAndFocus(fonts);
    fonts->SetItemIndex(fonts->Items().IndexOf("Liberation Mono"));
    EXPECT_EQ(fonts->Text(), "Liberation Mono");
    QTest::keyClick(fonts->EditWidget(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_NE(qobject_cast<TFontPopup*>(fonts->List()), nullptr);
    // Compares addresses: the popup reads the combo box's own list, not a copy, so both use the
    // same indexes.
    EXPECT_EQ(fonts->List()->Items(), &fonts->Items());
    fonts->List()->repaint();
}

// ---- the list on its own -----------------------------------------------------------------------

TEST_F(PopupListFixture, TheBarShowsForMoreRowsThanTheDropDownCount) {
    // The two sides of the limit: eight rows fit and leave a maximum of 0, nine are one too many
    // and leave 1.
    for (int count : {8, 9}) {
        fill(count);
        list.Popup(0, 0);
        EXPECT_EQ(bar().Visible(), count == 9) << count;
        EXPECT_EQ(bar().Max(), count - 8);
        list.ClosePopup();
    }
    // The thumb: Round(inner height x visible / rows).
    fill(16);
    list.Popup(0, 0);
    // With 8 of 16 rows visible the thumb is half of the track, which is the client height less
    // the 4 border pixels and the two arrow buttons.
    EXPECT_EQ(bar().PageSize(), (list.ClientHeight() - 4 - 2 * bar().GetButtonSize()) / 2);
    EXPECT_EQ(bar().Left(), list.ClientWidth() - bar().GetButtonSize() - 2);
}

TEST_F(PopupListFixture, ItemIndexScrollsItsRowIntoView) {
    fill(30);
    list.Popup(0, 0);
    list.SetItemIndex(20);
    // Scrolls no further than needed: 20 - 8 + 1 = 13, so rows 13 to 20 are visible.
    EXPECT_EQ(bar().Position(), 13); // row 20 is the last visible one
    EXPECT_EQ(list.HoverIndex(), 20);
    // Now rows 10 to 17 are visible and row 2 lies above them, so it becomes the top row; a row
    // below the view becomes the bottom one.
    bar().SetPosition(10);
    list.SetItemIndex(2);
    EXPECT_EQ(bar().Position(), 2);
    // A height of 0 is raised to 1.
    list.SetItemHeight(0);
    EXPECT_EQ(list.ItemHeight(), 1);
    list.SetItemHeight(16);
    // (3 - 5) * 16 = -32: a row above the given top row has a negative offset. The height must be
    // back at 16 for this.
    EXPECT_EQ(list.GetVertOffset(3, 5), -32);
}

TEST_F(PopupListFixture, TheMouseHighlightsAndAReleaseOnTheBarPicksNothing) {
    fill(20);
    list.Popup(0, 0);
    bar().SetPosition(4);
    // y is 51, inside the fourth visible row; with row 4 on top that is row 7.
    QTest::mouseMove(&list, QPoint(20, 2 + 3 * 16 + 1));
    EXPECT_EQ(list.HoverIndex(), 7);
    EXPECT_EQ(list.PreviousHoverIndex(), -1);
    list.AcquireValue(bar().Left() + 3, 60); // on the bar
    list.AcquireValue(1, 60);                // on the border
    EXPECT_TRUE(input.empty());
    // y is 18, the first pixel of the second visible row, so the row is 4 + 1 = 5.
    list.AcquireValue(20, 2 + 16);
    EXPECT_EQ(input, (std::vector<std::string>{"row 5"}));
    EXPECT_EQ(list.ItemIndex(), 5);
}

TEST_F(PopupListFixture, DrawingOptionsDecideWhoPaintsARow) {
    fill(3);
    int events = 0;
    // Only counts and paints nothing, so what the picture shows was painted by the list.
    list.OnDrawItem = [&](QObject*, int, const TRect&, TVlItemState) { ++events; };
    const struct {
        TDrawingOptions option;
        bool library;
        bool event;
    } cases[] = {{TDrawingOptions::doNormal, true, false},
                 {TDrawingOptions::doBackgroundOnly, false, true},
                 {TDrawingOptions::doCustom, true, true},
                 {TDrawingOptions::doCustomOnly, false, true}};
    list.Popup(0, 0);
    // Each case paints the same three open rows afresh, so both counters must go back to zero
    // first.
    for (const auto& c : cases) {
        list.SetDrawingOptions(c.option);
        list.drawn.clear();
        events = 0;
        grid_testing::pixels(list);
        EXPECT_EQ(list.drawn.size(), c.library ? 3u : 0u) << int(c.option);
        EXPECT_EQ(events, c.event ? 3 : 0) << int(c.option);
    }
    // Below the last row the list is filled even when the owner paints the rows.
    const QImage shot = grid_testing::pixels(list);
    // y is 60, ten pixels below the end of the third row. The list is still in doCustomOnly, the
    // last case of the table.
    EXPECT_EQ(fromQColor(QColor(shot.pixel(60, 2 + 3 * 16 + 10))), ColorToRGB(clWindow));
}

TEST_F(PopupListFixture, IndentModeMovesTheValueByTenPixelsPerLevel) {
    rows.Add("0=Three");
    rows.Add("3=Three");
    rows.Add("x=Three"); // no number: no indent, and no failure while painting
    // A fixed font and the same word in each row make the letter shapes equal, so the left edges
    // can differ only by the indent.
    list.Font().SetNameW(u"Arial");
    list.Font().SetSize(9);
    list.SetDisplayMode(TItemsDisplayMode::dmIndentList);
    list.Popup(0, 0);
    const QImage shot = grid_testing::pixels(list);
    // Smallest x of a dark pixel over the 16 pixel lines of a row, or -1 when the row has none.
    // One line is not enough, because the letters do not begin at the same x in each line.
    auto left = [&shot](int row) {
        int best = -1;
        for (int y = 2 + row * 16; y < 2 + (row + 1) * 16; ++y) {
            const int x = grid_testing::firstDark(shot, y, 3, 110);
            if (x >= 0 && (best < 0 || x < best))
                best = x;
        }
        return best;
    };
    // Stops here if nothing was painted; otherwise -1 in both rows would pass the last comparison.
    ASSERT_GE(left(0), 0);
    // Level 3 times 10 pixels.
    EXPECT_EQ(left(1), left(0) + 30);
    EXPECT_EQ(left(2), left(0));
    EXPECT_EQ(list.GetValueFromIndex(1), "Three");
}

} // namespace combo_box_test
