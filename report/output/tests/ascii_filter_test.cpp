/*
 * Exports texts to a plain character file and checks where each one lands. The font given to Start
 * sets the size of a character cell, and positions are divided by it to give a column and a line.
 * Lines are collected while pages are written, and the file appears only with Finish, so a failed
 * or dropped export must leave the folder empty. A whole report is compared with a stored fixture,
 * and the component is checked for offering the writer by extension.
 */
#include "report/output/ascii_filter.h"

#include "report/output/tests/output_support.h"

namespace ascii_filter_test {

using namespace report;
using namespace output_support;

class AsciiFilter : public ReferenceExport {
protected:
    classlib::TFont font; // 8 points unless a test says otherwise
    void SetUp() override {
        ReferenceExport::SetUp();
        // Must agree with the 10 in columnX and lineY, or the texts would miss the cells the tests
        // aim at.
        font.SetSize(10);
    }
    // X of a column for the 10-point grid.
    static long double columnX(long double column) { return column * 10 * 3.52777777L / 1.7L; }
    static long double lineY(int line) { return line * 10 * 3.52777777L; }
};

TEST_F(AsciiFilter, PlacesTextsOnTheCharacterGrid) {
    const std::string path = Path("grid.txt");
    {
        TBkAsciiExportFilter f(path);
        f.Start(2100, 2970, &font);
        // 2970 / 35.28 is 84.19, which gives 84 lines.
        EXPECT_EQ(f.LineCount(), 84);
        f.NewPage();
        // Right-aligned: a text of 5 characters at column 20 starts at column 15.
        f.TextOut(columnX(20), lineY(2), &font, classlib::clWhite, TAlignment::taRightJustify,
                  "12345");
        // Given after the number but printed before it: the position decides, not the order of the
        // calls.
        f.TextOut(columnX(1), lineY(2), &font, classlib::clWhite, TAlignment::taLeftJustify,
                  "Name");
        // A later text overwrites the characters it covers.
        f.TextOut(columnX(3), lineY(5), &font, classlib::clWhite, TAlignment::taLeftJustify,
                  "abcdef");
        // "abcdef" covers columns 3 to 8 and "XY" replaces 5 and 6, leaving "abXYef".
        f.TextOut(columnX(5), lineY(5), &font, classlib::clWhite, TAlignment::taLeftJustify, "XY");
        // Far down: more lines than the page buffer once held.
        f.TextOut(columnX(1), lineY(250), &font, classlib::clWhite, TAlignment::taLeftJustify,
                  "deep");
        // Above the page: dropped.
        f.TextOut(columnX(1), lineY(-3), &font, classlib::clWhite, TAlignment::taLeftJustify,
                  "above");
        f.EndPage();
        // Not on disk before the document is finished.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
        f.Finish();
    }
    EXPECT_EQ(ReadAll(QString::fromStdString(path)), "Name          12345\r\n  abXYef\r\ndeep\r\n");
}

TEST_F(AsciiFilter, AFileThatCannotBeCreatedFailsAtStartAndLeavesNothing) {
    TBkAsciiExportFilter f(Path("missing/folder/out.txt"));
    EXPECT_THROW(f.Start(2100, 2970, &font), EFCreateError);
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}

TEST_F(AsciiFilter, AnUnfinishedExportLeavesNoFile) {
    {
        // Destroyed at the end of this scope without Finish.
        TBkAsciiExportFilter f(Path("broken.txt"));
        f.Start(2100, 2970, &font);
        f.NewPage();
        f.TextOut(0, 0, &font, classlib::clWhite, TAlignment::taLeftJustify, "x");
        f.EndPage();
    }
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}

TEST_F(AsciiFilter, TheReferenceReportMatchesItsFixture) {
    const std::string path = Path("reference.txt");
    TBkAsciiExportFilter f(path);
    built.Report->ExportToFilter(&f);
    const std::string text = ReadAll(QString::fromStdString(path));
    EXPECT_NE(text.find("Sales by area"), std::string::npos);
    EXPECT_EQ(text, Fixture("reference.txt", text));
}

TEST_F(AsciiFilter, TheComponentOffersTheWriterWhileItLives) {
    // Held by pointer so that the test can end its life and look up the extension again
    // afterwards.
    auto* comp = new TBkTextFilter(nullptr);
    const TBkExportFilterLibraryEntry* e = BkExportFilterLibrary().GetFilterByExtension("txt");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FilterName, "Text file");
    delete comp;
    EXPECT_EQ(BkExportFilterLibrary().GetFilterByExtension("txt"), nullptr);
}

} // namespace ascii_filter_test
