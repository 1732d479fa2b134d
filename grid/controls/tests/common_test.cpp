// The shared routines of the library's bottom unit: number cleaning, text kinds, name=value
// splitting, text measuring, hint windows and the small geometry helpers.
#include "grid/controls/base/common.h"

#include "classlib/component/component.h"
#include "classlib/component/strings.h"
#include "classlib/controls/popup.h"
#include "classlib/format/errors.h"
#include "classlib/format/format_settings.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace common_test {

using namespace grid;
using classlib::EConvertError;

namespace {

// The examples take ',' as the decimal separator.
classlib::TFormatSettings commaSettings() {
    // With '.' as the thousand separator the English "1.5" is no decimal number, which the text
    // kind test relies on.
    classlib::TFormatSettings s = classlib::EnglishFormatSettings();
    s.DecimalSeparator = ',';
    s.ThousandSeparator = '.';
    return s;
}

} // namespace

TEST(GridCommon, ValidNumberKeepsWhatANumberMayHold) {
    // The settings hold until this object goes out of scope, so it has to stay alive for the whole
    // test.
    classlib::ScopedFormatSettings comma(commaSettings());
    struct Case {
        const char* text;
        bool decimals, sign;
        double lower, upper;
        double expected;
    };
    // Characters that do not fit are dropped before the conversion, and the limits are applied
    // last. In "12a,5-" the letter and the minus at the end go, which leaves 12,5; without
    // decimals the comma goes too and gives 125. Only the first comma counts, so "1,2,3" becomes
    // 1,23.
    const Case cases[] = {
        {"12a,5-", true, true, 0, 0, 12.5}, {"12a,5-", false, true, 0, 0, 125},
        {"--5", true, true, 0, 0, -5},      {"--5", true, false, 0, 0, 5},
        {"+7", true, true, 0, 0, 7},        {"1,2,3", true, true, 0, 0, 1.23},
        {"abc", true, true, 0, 0, 0},       {"", true, true, 0, 0, 0},
        {"-", true, true, 0, 0, 0},         {"5-5", true, true, 0, 0, 55},
        {"50", true, true, 10, 20, 20},     {"5", true, true, 10, 20, 10},
        {"-3", true, true, 0, 0, -3},     // both limits 0: no limit
        {"15", true, true, 30, 20, 30},   // lower above upper: the lower wins
        {"-50", true, true, -10, 0, -10}, // one limit set: both apply
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GetValidNumber(c.text, c.decimals, c.sign, c.lower, c.upper), c.expected)
            << c.text;
    // What still does not convert raises the conversion error.
    EXPECT_THROW(GetValidNumber("+,", true, true, 0, 0), EConvertError);
    // The backspace character is not removed by the cleaning, so the conversion meets it and
    // fails.
    EXPECT_THROW(GetValidNumber("1\b2", true, true, 0, 0), EConvertError);
}

TEST(GridCommon, DataKindOfTexts) {
    classlib::ScopedFormatSettings comma(commaSettings());
    // A sign counts only in front and one comma is allowed, so "1+2" and "1,5,5" are strings. An
    // empty text or a lone sign is still an integer, and a lone comma a float: the kind says what
    // the text could become, not that it converts.
    const std::pair<const char*, TDataKind> cases[] = {
        {"+12", TDataKind::dkInteger},  {"1+2", TDataKind::dkString}, {"1,5", TDataKind::dkFloat},
        {"1,5,5", TDataKind::dkString}, {"", TDataKind::dkInteger},   {"-", TDataKind::dkInteger},
        {",", TDataKind::dkFloat},      {"1.5", TDataKind::dkString}, {"abc", TDataKind::dkString},
    };
    for (const auto& [text, kind] : cases)
        EXPECT_EQ(GetDataKind(text), kind) << text;
}

TEST(GridCommon, NameValueSplitting) {
    classlib::TStringList list;
    list.Add("Key=Val");
    list.Add("NoEquals");
    list.Add("Empty=");
    list.Add("a=b=c");
    EXPECT_EQ(ValueFromIndex(list, 0), "Val");
    EXPECT_EQ(ValueFromIndex(list, 1), "oEquals"); // no name: the first character goes
    EXPECT_EQ(ValueFromIndex(list, 2), "");
    // The first '=' splits; later ones belong to the value.
    EXPECT_EQ(ValueFromIndex(list, 3), "b=c");
    EXPECT_EQ(ValueFromIndex(list, -1), "");
    // Only a negative index gives an empty text. One past the end reaches the list and raises its
    // error.
    EXPECT_THROW(ValueFromIndex(list, 4), classlib::EComponentError);

    EXPECT_EQ(ValueFromPair(u"a=b=c"), "b=c");
    // Without '=' the whole text is the value, unlike ValueFromIndex, which loses the first
    // character.
    EXPECT_EQ(ValueFromPair(u"plain"), "plain");
    // One byte, E9, and not the two bytes UTF-8 would give.
    EXPECT_EQ(ValueFromPair(u"k=caf\u00e9"), "caf\xe9"); // in the ANSI code page
}

TEST(GridCommon, SmallRoutines) {
    int a = 1, b = 2;
    Exchange(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    int v = 7;
    // With the limits crossed the upper one wins, so 7 becomes 5; in GetValidNumber it is the
    // lower.
    SetRange(v, 10, 5);
    EXPECT_EQ(v, 5);
    v = 3;
    SetRange(v, 0, 10);
    EXPECT_EQ(v, 3);
    TRect r(10, 10, 50, 50);
    // Each number is added to its own edge, so the negative ones move right and bottom inwards: 50
    // - 3 = 47 and 50 - 4 = 46.
    ResizeRect(r, 1, 2, -3, -4);
    EXPECT_EQ(r, TRect(11, 12, 47, 46));
    // One coordinate of -1 is enough to make a point nil.
    EXPECT_TRUE(IsPointNil(TPoint(-1, 7)));
    EXPECT_TRUE(IsPointNil(TPoint(3, -1)));
    EXPECT_FALSE(IsPointNil(TPoint(0, 0)));
    EXPECT_EQ(Indent(3, 4), (TIndent{3, 4}));
}

TEST(GridCommon, TextMeasuring) {
    // Drawing to an image needs no window. It must outlive the canvas, which paints into it.
    QImage image(200, 100, QImage::Format_RGB32);
    classlib::TPainterCanvas canvas(&image, classlib::TPainterCanvas::imageCaps(image));
    canvas.Font().SetNameW(u"Arial");
    canvas.Font().SetSize(10);
    EXPECT_EQ(GetTextWidth(canvas, u"abcd"), canvas.TextExtentW(u"abcd").cx);
    EXPECT_GT(GetTextWidth(canvas, u"abcd"), GetTextWidth(canvas, u"ab"));
    EXPECT_EQ(GetTextHeight(canvas, u"abcd"), canvas.TextExtentW(u"abcd").cy);
    // The width of the widest line, not the sum of the lines.
    EXPECT_EQ(GetMultilineTextWidth(canvas, u"ab\r\nabcd"), GetTextWidth(canvas, u"abcd"));
    // The length of 11 is given because a plain literal would end at the zero character. The
    // routine itself stops there, so only "ab" is measured.
    EXPECT_EQ(GetMultilineTextWidth(canvas, std::u16string(u"ab\0abcdefgh", 11)),
              GetTextWidth(canvas, u"ab"));
    EXPECT_EQ(GetMultilineTextWidth(canvas, u""), 0);
}

TEST(GridCommon, HintWindowRoutines) {
    classlib::THintWindow hint;
    const TRect need = CalcHintRect(&hint, 200, u"a hint");
    EXPECT_EQ(need, hint.CalcHintRect(200, u"a hint"));
    // Measuring needs a window and raises without one, while showing and hiding accept a null
    // pointer.
    EXPECT_THROW(CalcHintRect(nullptr, 200, u"x"), classlib::Exception);
    ActivateHint(&hint, classlib::Bounds(10, 10, need.Width(), need.Height()), u"a hint");
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.Caption(), u"a hint");
    DeactivateHint(&hint);
    EXPECT_FALSE(hint.isVisible());
    ActivateHint(nullptr, TRect(), u"nothing"); // no window: nothing happens
    DeactivateHint(nullptr);
}

TEST(GridCommon, ParentFormActiveFollowsTheWindow) {
    QWidget form;
    QWidget* child = new QWidget(&form);
    EXPECT_FALSE(ParentFormActive(child));
    form.show();
    QApplication::setActiveWindow(&form);
    // Activation comes later through the window system; without this wait the next check could run
    // too early.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(ParentFormActive(child));
    EXPECT_FALSE(ParentFormActive(nullptr));
}

} // namespace common_test
