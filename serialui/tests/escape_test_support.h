/*
 * Turns what an escape-code parser makes of a run of bytes into a list of short strings, so a test
 * can compare a whole stream with one vector. feed pushes the bytes through ProcessChar, and
 * describe words the results other than erNothing from the parser's current character, code and
 * parameters. Those accessors show the latest result, so a report has to be worded before the next
 * byte goes in. Parsing state stays in the parser, which lets a test spread one sequence over two
 * feed calls.
 */
#pragma once
// Feeds byte strings to an escape-code parser and records what it reports, as readable text.
#include "serialui/escape_codes.h"

#include <string>
#include <vector>

namespace escape_testing {

using namespace serialui;

// The numeric value of the code is the index, so the names must stand in the order of the enum.
inline const char* codeName(TEscapeCode code) {
    static const char* const names[] = {"ecUnknown",
                                        "ecNotCompleted",
                                        "ecCursorUp",
                                        "ecCursorDown",
                                        "ecCursorLeft",
                                        "ecCursorRight",
                                        "ecCursorHome",
                                        "ecCursorMove",
                                        "ecReverseLineFeed",
                                        "ecAppCursorLeft",
                                        "ecAppCursorRight",
                                        "ecAppCursorUp",
                                        "ecAppCursorDown",
                                        "ecEraseLineFrom",
                                        "ecEraseScreenFrom",
                                        "ecEraseLine",
                                        "ecEraseScreen",
                                        "ecSetTab",
                                        "ecClearTab",
                                        "ecClearAllTabs",
                                        "ecIdentify",
                                        "ecIdentResponse",
                                        "ecQueryDevice",
                                        "ecReportDeviceOK",
                                        "ecReportDeviceFailure",
                                        "ecQueryCursorPos",
                                        "ecReportCursorPos",
                                        "ecAttributes",
                                        "ecSetMode",
                                        "ecResetMode",
                                        "ecReset",
                                        "ecSaveCaretAndAttr",
                                        "ecRestoreCaretAndAttr",
                                        "ecSaveCaret",
                                        "ecRestoreCaret",
                                        "ecTest"};
    // Stops the build when the table and the enum up to ecTest differ in length. It compares
    // counts, not order.
    static_assert(sizeof names / sizeof names[0] == ecTest + 1);
    return names[code];
}

// One report: "char:a" for erChar, "code:ecCursorHome(12,40)" for erCode. erNothing adds nothing.
inline std::string describe(TEscapeCodes& parser, TEscapeResult result) {
    if (result == erChar)
        return std::string("char:") + parser.Character();
    std::string text = std::string("code:") + codeName(parser.Code()) + "(";
    // Parameters are joined with commas and otherwise kept as the parser stored them, so an empty
    // field stays visible: the list "1", ";4" gives "1,;4".
    for (size_t i = 0; i < parser.Params().size(); ++i)
        text += (i ? "," : "") + parser.Params()[i];
    return text + ")";
}

// Feeds every byte; clears the parameters after each code as the terminal does.
inline std::vector<std::string> feed(TEscapeCodes& parser, const std::string& bytes) {
    std::vector<std::string> events;
    for (char c : bytes) {
        const TEscapeResult r = parser.ProcessChar(c);
        if (r != erNothing)
            events.push_back(describe(parser, r));
        // Must come after describe, which still reads the list.
        if (r == erCode)
            parser.Params().clear();
    }
    return events;
}

} // namespace escape_testing
