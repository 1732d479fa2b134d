#pragma once
// The customizable texts of the library: their defaults by text id, and the tables a texts
// editor shows beside them (captions, the report's General fields, the variables a text may
// name). Only the defaults play a part at run time.
#include <array>
#include <cstddef>

namespace faultlog {

constexpr size_t kCustomizedTextCount = 158;

extern const std::array<const char*, kCustomizedTextCount> kDefaultTexts;

// The texts editor's rows: a group row has no id (-1) and names the group.
struct TTextCaption {
    int Id;
    const char* Caption;
};
extern const std::array<TTextCaption, 172> kTextCaptions;

// Group and label of each General field of the report, by ShowOptions bit.
struct TShowOptionCaption {
    const char* Group;
    const char* Label;
};
extern const std::array<TShowOptionCaption, 48> kShowOptionCaptions;

// "name | description" of the variables a text may name.
extern const std::array<const char*, 26> kTextVariables;

// The error page of web programs; "<%HTML_TAG%>" is where the report goes.
extern const char kDefaultWebPageTemplate[];

} // namespace faultlog
