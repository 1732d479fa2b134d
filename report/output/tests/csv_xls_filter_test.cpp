#include "report/output/csv_filter.h"
#include "report/output/xls_filter.h"

#include "report/output/tests/output_support.h"

#include <QFileInfo>

namespace csv_xls_filter_test {

using namespace report;
using namespace output_support;

class GridFilters : public ReferenceExport {
protected:
    void SetUp() override {
        ReferenceExport::SetUp();
        font.SetName("Arial");
        font.SetSize(10);
    }
    void TearDown() override {
        SetBkCSVSeparator(',');
        ReferenceExport::TearDown();
    }
    void text(TBkExportFilter& f, long double x, long double y, const std::string& t) {
        f.TextOut(x, y, &font, classlib::clWhite, TAlignment::taLeftJustify, t);
    }
    // The cells python's spreadsheet reader finds, one "row,column,type,value" per line.
    ToolRun readXls(const std::string& path) {
        const QString script =
            "import os, sys, xlrd\n"
            "s = xlrd.open_workbook(sys.argv[1], logfile=open(os.devnull, 'w')).sheet_by_index(0)\n"
            "print(s.nrows, s.ncols)\n"
            "for r in range(s.nrows):\n"
            "    for c in range(s.ncols):\n"
            "        x = s.cell(r, c)\n"
            "        if x.ctype: print(r, c, x.ctype, repr(x.value))\n";
        // The system's interpreter, which the distribution's reader module is installed for.
        const QString python =
            QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        return RunTool(python, {"-c", script, QString::fromStdString(path)});
    }
    // The sheet as the other spreadsheet's converter reads it, as UTF-8 CSV.
    ToolRun convertXls(const std::string& path) {
        const QString csv = QString::fromStdString(path) + ".csv";
        ToolRun run = RunTool("ssconvert", {QString::fromStdString(path), csv});
        run.Out = ReadAll(csv);
        return run;
    }
    classlib::TFont font;
};

TEST_F(GridFilters, CsvWritesEveryFieldQuoted) {
    const std::string path = Path("grid.csv");
    {
        TBkCommaSeparatedFilter f(path);
        f.Start(2100, 2970, &font);
        f.NewPage();
        text(f, 100, 100, "A \"quoted\" word");
        text(f, 500, 100, "");
        text(f, 900, 200, "");
        f.EndPage();
        SetBkCSVSeparator(';');
        f.NewPage();
        text(f, 100, 100, "x");
        text(f, 500, 100, "y");
        f.EndPage();
        f.Finish();
    }
    EXPECT_EQ(ReadAll(QString::fromStdString(path)),
              "\"A \"\"quoted\"\" word\",\"\",\"\"\r\n\"\",\"\",\"\"\r\n\"x\";\"y\"\r\n");
}

TEST_F(GridFilters, CsvOfTheReferenceReportMatchesItsFixture) {
    const std::string path = Path("reference.csv");
    TBkCommaSeparatedFilter f(path);
    built.Report->ExportToFilter(&f);
    const std::string csv = ReadAll(QString::fromStdString(path));
    EXPECT_NE(csv.find("\"Sales by area\""), std::string::npos);
    EXPECT_EQ(csv, Fixture("reference.csv", csv));
}

TEST_F(GridFilters, XlsCellsNumbersLabelsAndExtent) {
    const std::string path = Path("cells.xls");
    {
        TBkXLSFilter f(path);
        EXPECT_TRUE(f.GetStreaming());
        f.Start(2100, 2970, &font);
        f.NewPage();
        text(f, 100, 100, "2,500.75");
        text(f, 500, 100, "12 apples");
        // An empty line between still takes a row.
        text(f, 100, 150, "");
        text(f, 500, 200, std::string(300, 'L'));
        f.EndPage();
        f.Finish();
    }
    const std::string xls = ReadAll(QString::fromStdString(path));
    // The first version's BOF, its code page (Windows Latin 1), one font, the general number
    // format and the cell format, then the dimensions with the extent the cells reached.
    EXPECT_EQ(xls.substr(0, 48), std::string("\x09\x00\x04\x00\x02\x00\x10\x00"
                                             "\x42\x00\x02\x00\x01\x80"
                                             "\x31\x00\x0A\x00\xC8\x00\x00\x00\x05"
                                             "Arial"
                                             "\x1E\x00\x08\x00\x07"
                                             "General"
                                             "\x43\x00\x04\x00\x00\x00\x00\x00",
                                             48));
    EXPECT_EQ(xls.substr(48, 12),
              std::string("\x00\x00\x08\x00\x00\x00\x03\x00\x00\x00\x02\x00", 12));
    // The long text is cut to 255 characters: a record of 263 bytes.
    EXPECT_NE(xls.find(std::string("\x04\x00\x07\x01\x02\x00\x01\x00\x00\x00\x00\xFF", 12)),
              std::string::npos);
    EXPECT_EQ(xls.substr(xls.size() - 4), std::string("\x0A\x00\x00\x00", 4));

    const ToolRun run = readXls(path);
    if (!run.Found || run.Err.find("No module named 'xlrd'") != std::string::npos)
        GTEST_SKIP() << "python3-xlrd is not installed";
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "3 2\n0 0 2 2500.75\n0 1 1 '12 apples'\n2 1 1 '" + std::string(255, 'L') + "'\n");
}

TEST_F(GridFilters, XlsAccentedTextsAndNumbersReadByBothReaders) {
    const std::string path = Path("accented.xls");
    {
        TBkXLSFilter f(path);
        f.Start(2100, 2970, &font);
        f.NewPage();
        text(f, 100, 100, "Z\xFCrich-Ost");
        text(f, 500, 100, "2,500.75");
        text(f, 100, 200,
             "\xC7"
             "a fait 5\x80");
        text(f, 500, 200, "7");
        f.EndPage();
        // Integer cells hold 0 to 65535; a larger one stays a number all the same.
        f.WriteData(CellInteger, 2, 0, "65535");
        f.WriteData(CellInteger, 2, 1, "70000");
        f.Finish();
    }
    const ToolRun xlrd = readXls(path);
    if (!xlrd.Found || xlrd.Err.find("No module named 'xlrd'") != std::string::npos) {
        ADD_FAILURE() << "python3-xlrd is not installed";
    } else {
        ASSERT_EQ(xlrd.ExitCode, 0) << xlrd.Err;
        EXPECT_EQ(xlrd.Out, "3 2\n0 0 1 'Z\xC3\xBCrich-Ost'\n0 1 2 2500.75\n"
                            "1 0 1 '\xC3\x87"
                            "a fait 5\xE2\x82\xAC'\n1 1 2 7.0\n"
                            "2 0 2 65535.0\n2 1 2 70000.0\n");
    }
    const ToolRun gnumeric = convertXls(path);
    if (!gnumeric.Found)
        GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
    EXPECT_EQ(gnumeric.Out, "Z\xC3\xBCrich-Ost,2500.75\n\"\xC3\x87"
                            "a fait 5\xE2\x82\xAC\",7\n"
                            "65535,70000\n");
}

TEST_F(GridFilters, XlsOfTheReferenceReportIsReadBack) {
    const std::string path = Path("reference.xls");
    TBkXLSFilter f(path);
    built.Report->ExportToFilter(&f);
    const ToolRun run = readXls(path);
    if (!run.Found || run.Err.find("No module named 'xlrd'") != std::string::npos)
        GTEST_SKIP() << "python3-xlrd is not installed";
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    for (const char* cell : {"'Sales by area'", "'North'", " 2 66.5\n", " 2 1044.0\n"})
        EXPECT_NE(run.Out.find(cell), std::string::npos) << cell << "\n" << run.Out;
}

TEST_F(GridFilters, AFileThatCannotBeCreatedFailsAtStart) {
    TBkXLSFilter xls(Path("missing/out.xls"));
    EXPECT_THROW(xls.Start(2100, 2970, &font), classlib::EStreamError);
    TBkCommaSeparatedFilter csv(Path("missing/out.csv"));
    EXPECT_THROW(csv.Start(2100, 2970, &font), classlib::EStreamError);
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}

TEST_F(GridFilters, ComponentsOfferTheirWriters) {
    TBkCSVFilter csv;
    TBkExcelFilter excel;
    csv.SetSeparator(';');
    EXPECT_EQ(BkCSVSeparator(), ';');
    const TBkExportFilterLibraryEntry* e = BkExportFilterLibrary().GetFilterByExtension("xls");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FilterName, "Excel spreadsheet");
    e = BkExportFilterLibrary().GetFilterByExtension("csv");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FilterName, "Comma Separated");
}

} // namespace csv_xls_filter_test
