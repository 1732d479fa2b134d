// The number, date and increment kinds: start keys, draw texts with masks and empty captions,
// their editors dressed from the column, and row numbers in a real grid.
#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"
#include "grid/controls/edit/calc_edit.h"
#include "grid/engine/columns/number_columns.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"
#include "platform/text_codec.h"

#include <gtest/gtest.h>

namespace number_columns_test {

using namespace grid;

// Every character starts an edit of a number cell, where typing is on: what the number cannot
// take goes into the editor with the keys after it, and the whole is read there.
TEST(NumberColumns, EveryCharacterStartsAnEditUnlessTypingIsOff) {
    // The list goes beyond what a number can hold, with a letter and a space, and beyond ASCII
    // with the Arabic-Indic digit three (U+0663).
    for (const char16_t key : {u'7', u'-', u'x', u'.', u',', u' ', u'\u0663'}) {
        EXPECT_TRUE(ValidNumberKey(key, eoAllowFloat)) << int(key);
        EXPECT_TRUE(ValidNumberKey(key, eoAllowSigns)) << int(key);
        // Typing switched off outweighs the flag that allows fractions.
        EXPECT_FALSE(ValidNumberKey(key, eoAllowFloat | eoDisableTyping)) << int(key);
    }
    // Return is a control character and starts no edit.
    EXPECT_FALSE(ValidNumberKey(u'\r', eoAllowFloat));
}

TEST(NumberColumns, DrawTextAppliesMaskFramesAndTheEmptyCaption) {
    TVlNumberColumn column;
    EXPECT_EQ(column.Alignment(), TAlignment::taRightJustify);
    EXPECT_EQ(column.ColumnType(), TColumnType::ctFloat);
    EXPECT_EQ(column.DefaultValue(), u"0");
    TCellInfo info;
    info.AsFloat = 3.14159;
    column.SetTextBefore(u"$");
    EXPECT_EQ(column.GetDrawText(info), u"$3.14159");
    // The mask shortens 3.14159 to two decimals; the frame still goes in front.
    column.SetFormatMask("0.00");
    EXPECT_EQ(column.GetDrawText(info), u"$3.14");
    info.AsFloat = 0;
    EXPECT_EQ(column.GetDrawText(info), u"$0.00");
    // Zero counts as empty from here on; no caption has been set, so nothing is drawn.
    column.SetHideWhenEmpty(true);
    EXPECT_EQ(column.GetDrawText(info), u"") << "the empty caption alone, no frames";

    TVlCalcColumn calc;
    // Assign works between kinds: the calculator column takes the mask and the hiding from a
    // number column.
    calc.Assign(column);
    EXPECT_EQ(calc.FormatMask(), "0.00");
    EXPECT_TRUE(calc.HideWhenEmpty());
}

TEST(NumberColumns, EditorsAreDressedFromTheColumn) {
    TVlNumberColumn number;
    number.SetIncrement(2.5);
    number.SetMax(10);
    // No grid is needed to dress an editor, but the column's settings have to be in place before
    // this call, and the editor is looked at after it.
    number.BeginEditing();
    auto* spin = dynamic_cast<TVlSpinEdit*>(number.Editor());
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->Increment(), 2.5);
    EXPECT_EQ(spin->Max(), 10);
    // No edit options were set on this column, so this is what it has by default.
    EXPECT_EQ(spin->Options(), eoAllowFloat);

    TVlCalcColumn calc;
    calc.SetMin(-5);
    calc.BeginEditing();
    auto* calcEdit = dynamic_cast<TVlCalcEdit*>(calc.Editor());
    ASSERT_NE(calcEdit, nullptr);
    EXPECT_EQ(calcEdit->Min(), -5);

    TVlDateColumn date;
    date.SetTodayCaption(u"Now");
    date.SetShowNoneButton(false);
    date.BeginEditing();
    auto* picker = dynamic_cast<TVlDatePicker*>(date.Editor());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->TodayCaption(), u"Now");
    EXPECT_FALSE(picker->ShowNoneButton());
}

TEST(NumberColumns, DateColumnKeysAndTexts) {
    TVlDateColumn date;
    EXPECT_EQ(date.ColumnType(), TColumnType::ctDate);
    EXPECT_EQ(date.DefaultValue(), platform::ansiToWide(classlib::DateTimeToStr(classlib::Date())));
    EXPECT_FALSE(date.IsKeyValid(u'a'));
    EXPECT_TRUE(date.IsKeyValid(u'1'));
    EXPECT_TRUE(date.IsKeyValid(u'/'));
    // The new separator replaces the slash instead of joining it.
    date.SetDateSeparator(u'.');
    EXPECT_TRUE(date.IsKeyValid(u'.'));
    EXPECT_FALSE(date.IsKeyValid(u'/'));

    TCellInfo info;
    // An untouched TCellInfo holds date 0, which is drawn as a date until HideWhenEmpty makes it
    // count as empty.
    EXPECT_EQ(date.GetDrawText(info), platform::ansiToWide(classlib::DateTimeToStr(0)));
    date.SetHideWhenEmpty(true);
    date.SetEmptyCaption(u"-");
    EXPECT_EQ(date.GetDrawText(info), u"-");
    info.AsDateTime = classlib::EncodeDate(2024, 2, 29);
    date.SetFormatMask("yyyy-mm-dd");
    date.SetTextBefore(u"on ");
    EXPECT_EQ(date.GetDrawText(info), u"on 2024-02-29");
}

TEST(NumberColumns, IncrementColumnNumbersTheRowsFromOneInAGrid) {
    TVelaGrid g;
    memory_testing::prepareGrid(g);
    g.SetBounds(0, 0, 200, 120);
    auto* no = g.Columns()->Add<TVlIncrementColumn>(u"No");
    memory_testing::addColumn(g, u"Name", TColumnType::ctString);
    // Two columns, so the six texts fill three rows; the first text of each pair is left empty
    // because the row number is not read from it.
    g.AddCells({u"", u"a", u"", u"b", u"", u"c"});
    EXPECT_FALSE(no->GetColumnStyle().testFlag(TColumnStyleFlag::csCanEdit));
    EXPECT_EQ(no->Editor(), nullptr);
    std::vector<std::u16string> shown;
    for (int row = 0; row < g.RowCount(); ++row) {
        TCellInfo info;
        // The value is the row's index from 0, and the column draws one more: 0 as 1, 2 as 3.
        info.AsInteger = row;
        shown.push_back(no->GetDrawText(info));
    }
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"1", u"2", u"3"}));
}

} // namespace number_columns_test
