// The RTF of the text pages, byte for byte, the parts of a report each page shows, and the
// small reader that puts the RTF into the page's view with its colours.
#include "faultlog/core/dialog_look.h"
#include "faultlog/core/options.h"
#include "faultlog/core/tests/dialog_fonts.h"
#include "faultlog/editor-build/detail_page_rtf.h"

#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace detail_page_rtf_test {

using namespace faultlog;

namespace {

// The start shared by the expected RTF of all three pages. The colour table opens with an empty
// entry, so \cf numbers count from 1: \cf1 is 0,100,100 and \cf5 is 160,0,0. \fs counts half
// points, so the size 8 passed by the tests appears as \fs16.
const std::string kHead =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1040{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 "
    "Lucida Console;}}\r\n{\\colortbl ;\\red0\\green100\\blue100;\\red0\\green0\\blue0;\\red40"
    "\\green40\\blue40;\\red0\\green0\\blue160;\\red160\\green0\\blue0;\\red80\\green80\\blue80;"
    "\\red0\\green100\\blue0;}\r\n\\f0\\fs16\r\n";

// Reads a whole report stored with the core's tests. A file that cannot be opened gives an empty
// string, which the caller has to check before cutting it.
std::string golden() {
    QFile f((QString(KX_SOURCE_DIR) + "/faultlog/core/tests/golden/full_report.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The colour of the first character of `what` in the document.
QColor colourOf(QTextDocument& document, const QString& what) {
    const QTextCursor found = document.find(what);
    // Text that is not found gives an invalid QColor, which equals none of the expected colours,
    // so the comparison fails instead of reading some other character.
    if (found.isNull())
        return {};
    QTextCursor at(&document);
    // charFormat describes the character before the cursor, so the cursor goes one past the start
    // of the match to read the match's first character.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat().foreground().color();
}

} // namespace

TEST(PageRtf, TheGeneralPageColoursNumbersLabelsValuesAndTitles) {
    const std::string text = "MishapLog 6.1-kx\r\n\r\nApplication:\r\n------\r\n"
                             "  1.1 Start Date: C:\\dir {a}\r\n                .\r\n";
    // Each kind of line has its own form: titles bold in \cf3, rulers in \cf3 without bold, and
    // item lines split into number, label and value. Backslashes and braces of the text are
    // escaped, or RTF would read them as control words and groups. The continuation line gets no
    // colour code, so it keeps the value's \cf4 from the line before.
    const std::string expected = kHead +
                                 "\\cf1\\b MishapLog 6.1-kx\\par\\b0\r\n"
                                 "\\par\r\n"
                                 "\\cf3\\b Application:\\par\\b0\r\n"
                                 "\\cf3 ------\\par\r\n"
                                 "\\cf5   1.1\\cf2  Start Date:\\cf4  C:\\\\dir \\{a\\}\\par\r\n"
                                 "                .\\par\r\n"
                                 "}";
    EXPECT_EQ(GeneralPageRtf(text, 0, "Lucida Console", 8), expected);
}

TEST(PageRtf, TheAssemblerPageColoursAddressesMnemonicsOperandsAndComments) {
    const std::string text = "; Main.TEditor.Save (Line=20 - Offset=0)\r\n"
                             "0000555555551100  push    rbp\r\n"
                             "000055555555110C  mov     eax,dword ptr [rax]  ; <-- EXCEPTION\r\n"
                             "000055555555110F  ret\r\n";
    // An instruction line splits into address, bold mnemonic, operands and comment. The operands'
    // \cf7 starts before the padding, which keeps its blanks so the columns stay aligned. "ret"
    // has no operands, so its bold only ends after the \par.
    const std::string expected =
        kHead +
        "\\cf6 ; Main.TEditor.Save (Line=20 - Offset=0)\\par\r\n"
        "\\cf5 0000555555551100  \\cf4\\b push\\b0\\cf7     rbp\\par\r\n"
        "\\cf5 000055555555110C  \\cf4\\b mov\\b0\\cf7      eax,dword ptr [rax]  \\cf6 ; <-- "
        "EXCEPTION\\par\r\n"
        "\\cf5 000055555555110F  \\cf4\\b ret\\par\\b0\r\n"
        "}";
    EXPECT_EQ(AssemblerPageRtf(text, 0, "Lucida Console", 8), expected);
}

TEST(PageRtf, TheCpuPageSetsATabStopAtTheDumpColumn) {
    // The tab stop is computed from text width, so the fonts are fixed first; otherwise the
    // expected number would depend on the machine.
    dialog_fonts::PinDialogFonts();
    const QFont font = CreateDialogFonts().Text;
    const std::string dump = "00007FFC00010000: 0000000000000000   000055555555110C: 8B 00 5D C3 "
                             "55 48 89 E5 68 00 30 55 55 E8 E2 FF  ..].UH..h.0UU...";
    const std::string text = "Registers:\r\n-----\r\n"
                             "RAX: 0000000000000000   RBX: 00007F1234567890\r\n"
                             "R8:  0000000000000008   R9:  0000000000000009\r\n"
                             "RIP: 000055555555110C\r\n\r\n"
                             "Stack:                               Memory Dump:\r\n"
                             "----------------------------------   ------\r\n" +
                             dump + "\r\n";
    // The dump column starts at character 37: 16 digits, a colon, a blank and 16 digits make 34,
    // and three blanks follow. Tab stops are in twips, 1440 to the inch, which is 15 per pixel at
    // 96 dpi: a width of 259 pixels would give 3885.
    const int twips = TextWidth(QString(37, QLatin1Char('-')), font) * 15;
    // \pard\tx stands directly before the Stack title, so the register lines above have no tab
    // stop. From there on, the three blanks between the columns are replaced by \tab, which makes
    // the right column line up whatever the glyph widths. The characters after the dump's bytes
    // get \cf5, and \cf2 is restored at each line's end.
    const std::string expected =
        kHead + "\\cf3\\b Registers:\\par\\cf2\\b0\r\n" + "\\cf3 -----\\par\\cf2\r\n" +
        "RAX: \\cf4 0000000000000000\\cf2    RBX: \\cf4 00007F1234567890\\cf2 \\par\r\n" +
        "R8:  \\cf4 0000000000000008\\cf2    R9:  \\cf4 0000000000000009\\cf2 \\par\r\n" +
        "RIP: \\cf4 000055555555110C\\cf2 \\par\r\n" + "\\par\r\n" + "\\pard\\tx" +
        std::to_string(twips) + "\\cf3\\b Stack:\\tab Memory Dump:\\par\\cf2\\b0\r\n" +
        "\\cf3 ----------------------------------\\tab ------\\par\\cf2\r\n" +
        "00007FFC00010000: \\cf4 0000000000000000\\cf2 \\tab 000055555555110C: \\cf4 8B 00 5D C3 "
        "55 48 89 E5 68 00 30 55 55 E8 E2 FF\\cf5   ..].UH..h.0UU...\\par\\cf2 \r\n" +
        "}";
    EXPECT_EQ(CpuPageRtf(text, 0, "Lucida Console", 8, font), expected);
}

TEST(PageRtf, AReportIsCutIntoTheGeneralTheListingAndTheCpuParts) {
    const std::string report = golden();
    // An empty report would make the size and prefix checks below meaningless, so the test stops
    // here.
    ASSERT_FALSE(report.empty());
    TMishapModuleOptions options("");
    const TReportPageTexts parts = SplitReportForPages(report, options);
    EXPECT_EQ(parts.General.substr(0, 18), "MishapLog 6.1-kx\r\n");
    EXPECT_TRUE(parts.General.ends_with("\r\n  7.6 DHCP      : Off\r\n"));
    EXPECT_EQ(parts.Assembler.substr(0, 42), "; Main.TEditor.Save (Line=20 - Offset=0)\r\n");
    EXPECT_TRUE(parts.Assembler.ends_with("\r\n000055555555110F  ret\r\n"));
    EXPECT_EQ(parts.Cpu.substr(0, 12), "Registers:\r\n");
    // The CPU part is the report's tail, taken unchanged up to its last byte.
    EXPECT_EQ(report.substr(report.size() - parts.Cpu.size()), parts.Cpu);
    // Translated titles cut the same way.
    options.SetCustomizedTexts(8, "Aufrufstapel");
    // The cut looks for the titles in the options, not for fixed English ones. With text 8
    // changed, this report no longer holds the title searched for, so nothing is cut off and the
    // General part is the whole report.
    EXPECT_EQ(SplitReportForPages(report, options).General, report);
}

TEST(PageRtfReader, TheViewShowsTheTextWithItsColoursAndWeights) {
    dialog_fonts::PinDialogFonts();
    const QFont font = CreateDialogFonts().Text;
    const std::string text = "MishapLog 6.1-kx\r\n\r\nApplication:\r\n------\r\n"
                             "  1.1 Start Date: C:\\dir {a}\r\n";
    QTextDocument document;
    ReadRtfInto(document, GeneralPageRtf(text, 0, "Lucida Console", 8), font);
    // Each \par becomes a line break, including the last one, hence the final "\n". The line ends
    // in the RTF source add nothing, and the escaped backslash and braces come back as plain
    // characters.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("MishapLog 6.1-kx\n\nApplication:\n------\n"
                                                     "  1.1 Start Date: C:\\dir {a}\n"));
    EXPECT_EQ(colourOf(document, QStringLiteral("MishapLog")), QColor(0, 100, 100));
    EXPECT_EQ(colourOf(document, QStringLiteral("1.1")), QColor(160, 0, 0));
    EXPECT_EQ(colourOf(document, QStringLiteral("Start")), QColor(0, 0, 0));
    EXPECT_EQ(colourOf(document, QStringLiteral("C:")), QColor(0, 0, 160));
    EXPECT_EQ(colourOf(document, QStringLiteral("Application")), QColor(40, 40, 40));
    // The cursor returned by find stands at the end of the match, so charFormat gives the format
    // of the last matched character; that is enough here, since the word has one weight.
    QTextCursor title = document.find(QStringLiteral("Application"));
    EXPECT_EQ(title.charFormat().fontWeight(), QFont::Bold);
    QTextCursor value = document.find(QStringLiteral("dir"));
    EXPECT_EQ(value.charFormat().fontWeight(), QFont::Normal);
    // 8 points at 96 dpi are 8 * 96 / 72 = 10.67 pixels, 11 as a whole number.
    EXPECT_EQ(value.charFormat().font().pixelSize(), 11);

    // Tab stops and tabs of the CPU page.
    const std::string cpu = "Registers:\r\n-----\r\nRIP: 000055555555110C\r\n\r\n"
                            "Stack:                               Memory Dump:\r\n"
                            "------   ------\r\n";
    ReadRtfInto(document, CpuPageRtf(cpu, 0, "Lucida Console", 8, font), font);
    // The stop belongs to the paragraph, so the test needs the block that holds the title, not the
    // characters found.
    const QTextBlock header = document.findBlock(document.find(QStringLiteral("Stack")).position());
    EXPECT_EQ(header.text(), QStringLiteral("Stack:\tMemory Dump:"));
    // Exactly one stop, and an ASSERT because the next check indexes the list.
    ASSERT_EQ(header.blockFormat().tabPositions().size(), 1);
    // The position is back in pixels: the writer multiplied the width by 15 and the reader has to
    // undo that. The tolerance covers the floating-point arithmetic.
    EXPECT_NEAR(header.blockFormat().tabPositions()[0].position,
                TextWidth(QString(37, QLatin1Char('-')), font), 0.01);
}

} // namespace detail_page_rtf_test
