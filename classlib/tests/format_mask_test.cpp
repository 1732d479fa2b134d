#include "classlib/format/edit_mask.h"

#include <gtest/gtest.h>

namespace format_mask_test {

using namespace classlib;

TEST(EditMask, FieldsSplitAtTheLastUnescapedSeparators) {
    struct Case {
        const char* editMask;
        const char* mask;
        bool save;
        char blank;
    };
    const Case cases[] = {
        {"000-0000", "000-0000", true, '_'},
        {"000-0000;0", "000-0000", false, '_'},
        {"000-0000;1;*", "000-0000", true, '*'},
        {"(999) 000;0;_", "(999) 000", false, '_'},
        {"a\\;b;0;#", "a\\;b", false, '#'},
        {"x;y;0; ", "x;y", false, ' '},
        {"00;;", "00", true, '_'},
    };
    for (const Case& c : cases) {
        const TEditMaskParts p = SplitEditMask(c.editMask);
        EXPECT_EQ(p.Mask, c.mask) << c.editMask;
        EXPECT_EQ(p.SaveLiterals, c.save) << c.editMask;
        EXPECT_EQ(p.Blank, c.blank) << c.editMask;
    }
}

TEST(EditMask, FormatsValuesByTheMask) {
    TFormatSettings fs = EnglishFormatSettings();
    fs.DateSeparator = '.';
    fs.TimeSeparator = '-';
    struct Case {
        const char* editMask;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        // Literals not in the value: put in between the value's characters.
        {"!(999) 000-0000;0;_", "5551234567", "(555) 123-4567"},
        {"(999) 000-0000;0;_", "5551234", "(555) 123-4   "},
        {"!(999) 000-0000;0;_", "5551234", "(   ) 555-1234"},
        // Literals in the value: kept at their places; missing ones are put in.
        {"(999) 000-0000;1;_", "(555) 123-4567", "(555) 123-4567"},
        {"000-0000", "5551234", "555-1234"},
        {"000-0000", "555-1234", "555-1234"},
        // Letter case, escapes, the locale's separators, the literal blank.
        {">LL<ll<>aa;0", "abCDeF", "ABcdeF"},
        {"\\0\\9-00;0", "12", "09-12"},
        {"00/00/0000;0", "24122026", "24.12.2026"},
        {"00:00;0", "0930", "09-30"},
        {"AA_AA;0", "abcd", "ab cd"},
        // Characters left over are dropped; an empty mask leaves the value.
        {"00;0", "12345", "12"},
        {"", "as it is", "as it is"},
        {"00;0", "", "  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMaskText(c.editMask, c.value, fs), c.expected) << c.editMask;
}

} // namespace format_mask_test
