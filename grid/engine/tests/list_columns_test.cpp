// The item-list kinds: the key that starts an item, the list column's index cells shown as item
// texts, its sorted editor that still stores indexes into the unsorted items, the combo box
// column typed into through its real editor, and an image list destroyed under a column.
#include "classlib/graphics/bitmap.h"
#include "grid/controls/edit/combo_box.h"
#include "grid/engine/columns/list_columns.h"
#include "grid/engine/display/list_displays.h"
#include "grid/engine/tests/kinds_support.h"

#include <gtest/gtest.h>
#include <type_traits>

namespace list_columns_test {

using namespace grid;

namespace {

// Items get the indexes 0, 1, 2 and so on in the order given, empty ones included; the indexes
// expected below count on that.
void fill(classlib::TStringList& list, std::initializer_list<const char*> items) {
    list.Clear();
    for (const char* item : items)
        list.Add(item);
}

std::vector<std::string> itemsOf(const classlib::TStringList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Strings(i));
    return out;
}

} // namespace

// Only the kinds that name the combo box editor can be made.
static_assert(std::is_abstract_v<TVlPopupColumn>);
static_assert(std::is_abstract_v<TVlStringsColumn>);
static_assert(!std::is_abstract_v<TVlComboBoxColumn> && !std::is_abstract_v<TVlListColumn>);

TEST(LocateKey, FindsTheFirstItemAKeyStartsIgnoringCaseAndSkipsEmptyItems) {
    classlib::TStringList items;
    // The last item has one byte per character: \xC4 is Ä in Windows-1252, and the escape ends
    // there because p is no hex digit.
    fill(items, {"Apple", "", "banana", "Berry", "\xC4pfel"});
    struct Case {
        char16_t key;
        // b finds banana at 2 and not Berry at 3; ä finds Äpfel, so case is ignored beyond ASCII
        // too, while plain a stays with Apple.
        int index;
    } cases[] = {{u'b', 2}, {u'B', 2}, {u'a', 0}, {u'z', -1}, {u' ', -1}, {u'\u00E4', 4}};
    for (const Case& c : cases)
        EXPECT_EQ(LocateKey(c.key, items), c.index) << static_cast<int>(c.key);
}

TEST(ComboBoxColumn, ADropDownListTakesOnlyKeysThatStartAnItem) {
    TVlComboBoxColumn column;
    fill(column.Items(), {"Apple", "banana"});
    EXPECT_TRUE(column.IsKeyValid(u'x')) << "a free text style takes any character";
    // The space is refused even in the free text style.
    EXPECT_FALSE(column.IsKeyValid(u' '));
    column.SetStyle(TComboBoxStyle::cbsDropDownList);
    EXPECT_FALSE(column.IsKeyValid(u'x'));
    EXPECT_TRUE(column.IsKeyValid(u'B'));
}

TEST(ListColumn, ShowsTheItemOfTheStoredIndexAndNothingOutsideTheItems) {
    TVlListColumn column;
    fill(column.Items(), {"Red", "Green"});
    column.SetTextBefore(u"<");
    column.SetTextAfter(u">");
    EXPECT_EQ(column.ColumnType(), TColumnType::ctInteger);
    EXPECT_EQ(column.DefaultValue(), u"0");
    TCellInfo info;
    // Index 2 is one past the two items and -1 lies before them; both draw nothing at all, without
    // the < and > frames.
    for (auto [index, text] : {std::pair{1, u"<Green>"}, {0, u"<Red>"}, {2, u""}, {-1, u""}}) {
        info.AsInteger = index;
        EXPECT_EQ(column.GetDrawText(info), text) << index;
    }
    // Here the index comes as text: what is no number, is empty or is out of range shows nothing,
    // and "1" gives a plain Green although the frames are still set.
    for (auto [input, shown] : {std::pair{u"1", u"Green"}, {u"x", u""}, {u"", u""}, {u"7", u""}}) {
        column.SetInputValue(input);
        EXPECT_EQ(column.GetInputDrawText(), shown);
    }
    EXPECT_FALSE(column.IsKeyValid(u'x'));
    EXPECT_TRUE(column.IsKeyValid(u'g'));
}

TEST(ListColumn, TheSortedEditorStoresIndexesIntoTheUnsortedItems) {
    kinds_testing::KindsScreen s;
    auto* list = s.g->Columns()->Add<TVlListColumn>(u"Animal");
    list->SetWidth(120);
    list->SetOptions(list->Options() | TColumnOption::coEditing);
    // The column's own order is Zebra 0, apple 1, Mango 2; the sorted editor has apple 0, Mango 1,
    // Zebra 2, so a mix-up of the two indexes shows for each item.
    fill(list->Items(), {"Zebra", "apple", "Mango"});
    list->SetSorted(true);
    s.g->AddCells({u"0"});
    s.show();
    EXPECT_FALSE(static_cast<TVlCustomColumn*>(list)->Sorted()) << "rows are not sorted by it";

    // Typing a key opens the editor on the item it starts.
    s.g->SelectCell(0, 0, {}, true);
    s.type("m");
    auto* editor = dynamic_cast<TVlComboBox*>(list->Editor());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(s.g->GridState().testFlag(TGridStateFlag::gtEdit));
    // Case is ignored in the order; sorted by character codes, apple would come last.
    EXPECT_EQ(itemsOf(editor->Items()), (std::vector<std::string>{"apple", "Mango", "Zebra"}));
    EXPECT_EQ(editor->TextW(), u"Mango");
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.g->Cells(0, 0), u"2") << "Mango is item 2 of the column's own items";
    EXPECT_EQ(s.g->GetDrawText(0, 0), u"Mango");

    // Opening on a stored index shows that item; choosing another stores its index.
    s.g->EditCell(0, 0, {});
    // The pointer from the first edit is used again, so the column must keep one editor from edit
    // to edit.
    EXPECT_EQ(editor->ItemIndex(), 1) << "Mango's row in the sorted list";
    editor->SetAutoCompleteDelay(0); // the "m" typed before starts no word with this key
    s.type("a");
    EXPECT_EQ(editor->TextW(), u"apple");
    s.key(Qt::Key_Return);
    // apple is at 0 in the editor and at 1 in the column; a stored 0 would mean Zebra.
    EXPECT_EQ(s.g->Cells(0, 0), u"1");
    EXPECT_TRUE(s.errors.empty());
}

TEST(ComboBoxColumn, TypingPicksAnItemThroughTheRealEditor) {
    kinds_testing::KindsScreen s;
    auto* combo = s.g->Columns()->Add<TVlComboBoxColumn>(u"Fruit");
    combo->SetWidth(120);
    combo->SetOptions(combo->Options() | TColumnOption::coEditing);
    fill(combo->Items(), {"Apple", "banana", "Berry"});
    // The style decides the next steps: with free text, x would be a valid key and could open the
    // editor.
    combo->SetStyle(TComboBoxStyle::cbsDropDownList);
    s.g->AddCells({u"Apple"});
    s.show();
    s.g->SelectCell(0, 0, {}, true);
    s.type("x");
    EXPECT_FALSE(s.g->GridState().testFlag(TGridStateFlag::gtEdit)) << "x starts no item";
    s.type("b");
    ASSERT_TRUE(s.g->GridState().testFlag(TGridStateFlag::gtEdit));
    s.key(Qt::Key_Return);
    // This kind stores the item's text, where the list column stores its index; b picks banana
    // ahead of Berry.
    EXPECT_EQ(s.g->Cells(0, 0), u"banana");
    EXPECT_TRUE(s.errors.empty());
}

TEST(StringsColumn, ImagesMoveTheTextAndADestroyedImageListIsDropped) {
    kinds_testing::KindsScreen s;
    auto* combo = s.g->Columns()->Add<TVlComboBoxColumn>(u"Fruit");
    combo->SetWidth(120);
    fill(combo->Items(), {"Apple", "banana"});
    auto* images = new classlib::TImageList(nullptr);
    images->SetSize(16, 16);
    classlib::TBitmap red(16, 16);
    red.Canvas().Brush().SetColor(classlib::clRed);
    red.Canvas().FillRect(classlib::TRect(0, 0, 16, 16));
    // One image for each item: banana is item 1 and needs the second.
    images->Add(red);
    images->Add(red);
    combo->SetImages(images);
    combo->SetDisplayMode(TDisplayMode::dmTextAndImage);
    s.g->AddCells({u"banana"});
    s.show();

    TColumnDisplay* display = combo->Display();
    display->ClientRect = classlib::TRect(0, 0, 120, 20);
    // The text starts after a margin of 2, the image's 16 and a gap of 4, which is 22.
    EXPECT_EQ(display->GetTextRect().Left, 2 + 16 + 4);
    const QImage withImage = s.picture("combo-with-image");
    const QPoint origin = s.g->clientOrigin();
    const classlib::TRect cell = s.g->GetCellRect(0, 0);
    // Eight pixels in from the cell's left and half-way down lies inside the image, well before
    // the text at 22; the origin turns client points into picture points.
    EXPECT_EQ(
        withImage.pixel(origin.x() + cell.Left + 8, origin.y() + (cell.Top + cell.Bottom) / 2),
        qRgb(255, 0, 0))
        << "banana's image, item 1";

    // The column still refers to the list here; it must forget it, or the painting and editing
    // below would use freed memory.
    delete images;
    EXPECT_EQ(combo->Images(), nullptr);
    EXPECT_EQ(display->GetTextRect().Left, 2);
    s.picture("combo-image-list-gone");
    s.g->SelectCell(0, 0, {}, true);
    s.g->EditCell(0, 0, {});
    EXPECT_TRUE(s.errors.empty());
}

} // namespace list_columns_test
