/*
 * Checks that GUIDs are written in braces with upper-case digits, read back to the same value, and
 * refused in other shapes. Each refused text goes through both the throwing reader and the one
 * returning a bool, which must agree.
 */
#include "classlib/format/guid.h"

#include <gtest/gtest.h>
#include <regex>

namespace format_guid_test {

using namespace classlib;

TEST(Guid, RegistryFormIsUpperCaseWithBracesAndReadsBack) {
    const TGUID a = CreateGUID();
    const TGUID b = CreateGUID();
    EXPECT_NE(a, b);
    const std::string text = GUIDToString(a);
    // 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(text.size(), 38u);
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
        << text;
    EXPECT_EQ(StringToGUID(text), a);
    // Lower-case digits are read too and written upper case.
    const TGUID c = StringToGUID("{0f8fad5b-d9cb-469f-a165-70867728950e}");
    EXPECT_EQ(GUIDToString(c), "{0F8FAD5B-D9CB-469F-A165-70867728950E}");
}

TEST(Guid, OtherTextsRaiseTheConversionError) {
    for (const char* bad :
         {"", "abc", "5", "True", "0F8FAD5B-D9CB-469F-A165-70867728950E",
          "{0F8FAD5BD9CB469FA16570867728950E}", "{0F8FAD5B-D9CB-469F-A165-70867728950G}",
          "{0F8FAD5B-D9CB-469F-A165-70867728950E} ", "(0F8FAD5B-D9CB-469F-A165-70867728950E)"}) {
        EXPECT_THROW(StringToGUID(bad), EConvertError) << bad;
        // A fresh random value rather than an empty one, so that a failed read which cleared or
        // partly filled its output would show up in the comparison.
        TGUID untouched = CreateGUID();
        const TGUID before = untouched;
        EXPECT_FALSE(TryStringToGUID(bad, untouched));
        EXPECT_EQ(untouched, before);
    }
    try {
        StringToGUID("abc");
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid GUID value");
    }
}

} // namespace format_guid_test
