#include "report/output/csv_filter.h"
#include "report/output/xls_filter.h"

#include "report/output/tests/output_support.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>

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
        if (QStandardPaths::findExecutable("ssconvert").isEmpty())
            return {};
        // Its CSV in the C locale's numbers, on any desktop.
        const QString csv = QString::fromStdString(path) + ".csv";
        ToolRun run = RunTool("env", {"LC_ALL=C.UTF-8", "ssconvert", QString::fromStdString(path), csv});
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
    // A compound document, as readers of the format's eighth version expect.
    EXPECT_EQ(ReadAll(QString::fromStdString(path)).substr(0, 8),
              std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));

    const ToolRun run = readXls(path);
    if (!run.Found || run.Err.find("No module named 'xlrd'") != std::string::npos)
        GTEST_SKIP() << "python3-xlrd is not installed";
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // The long text is kept whole: a cell holds 32,767 characters.
    EXPECT_EQ(run.Out,
              "3 2\n0 0 2 2500.75\n0 1 1 '12 apples'\n2 1 1 '" + std::string(300, 'L') + "'\n");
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

// What the format cannot hold is refused before any file is written, and a file of that name
// from before stays as it was.
TEST_F(GridFilters, XlsRefusesWhatASheetCannotHold) {
    const struct {
        const char* name;
        int columns;
        size_t length;
        const char* message;
    } cases[] = {
        {"columns", 257, 5, "The report has 257 columns; a spreadsheet holds 256."},
        {"text", 2, 32768,
         "A text of 32768 characters in row 2 is longer than a spreadsheet "
         "cell holds (32767)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("limit.xls");
        {
            QFile old(QString::fromStdString(path));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("the old file");
        }
        TBkXLSFilter f(path);
        f.Start(2100, 2970, &font);
        f.NewPage();
        text(f, 100, 100, "first line");
        for (int column = 0; column < c.columns; ++column)
            text(f, 100 + column * 50, 200, std::string(c.length, 'x'));
        try {
            f.EndPage();
            f.Finish();
            ADD_FAILURE() << "no error";
        } catch (const EBkError& e) {
            EXPECT_EQ(std::string(e.what()), std::string(c.message) + " Nothing was written.");
        }
        EXPECT_EQ(ReadAll(QString::fromStdString(path)), "the old file");
        EXPECT_EQ(FilesIn(dir.path()), QStringList{"limit.xls"});
    }
}

// Reports longer than a sheet, exported as the user exports them and opened by outside readers:
// every record lands in a row, 65,536 to a sheet, the rest on the sheets after it.
class LongXls : public GridFilters, public ::testing::WithParamInterface<int> {
protected:
    static constexpr int sheetRows = 65536;
};

TEST_P(LongXls, EveryRecordIsReadBack) {
    const int records = GetParam();
    controls_support::Built b = controls_support::MakeReport(records);
    report::TBkBand* detail = controls_support::AddBand(b.rep, rbDetail, 5);
    auto* id = controls_support::Place<TBkDBText>(detail, "IdText", 3, 0.5L, 30, 4);
    id->SetDataSet(b.table);
    id->SetDataField("ID");
    auto* name = controls_support::Place<TBkDBText>(detail, "NameText", 50, 0.5L, 30, 4);
    name->SetDataSet(b.table);
    name->SetDataField("C");
    b.rep->SetShowProgress(false);
    const std::string path = Path("long.xls");
    {
        TBkXLSFilter f(path);
        b.rep->ExportToFilter(&f);
    }
    const int sheets = (records + sheetRows - 1) / sheetRows;

    // The rows of each sheet, and the first row whose number is not the record's.
    const QString script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1], on_demand=True)\n"
        "n = 0\n"
        "for s in b.sheets():\n"
        "    print(s.name, s.nrows, s.ncols)\n"
        "    for r in range(s.nrows):\n"
        "        n += 1\n"
        "        if s.cell_value(r, 0) != n or s.cell_value(r, 1) != 'C%d' % ((n - 1) // 5):\n"
        "            print('row', r, 'of', s.name, 'holds', s.row_values(r), 'for', n)\n"
        "            sys.exit(0)\n";
    const ToolRun xlrd =
        RunTool("/usr/bin/python3", {"-c", script, QString::fromStdString(path)}, 120000);
    ASSERT_TRUE(xlrd.Found);
    ASSERT_EQ(xlrd.ExitCode, 0) << xlrd.Err;
    std::string wanted;
    for (int s = 0; s < sheets; ++s)
        wanted += "Sheet" + std::to_string(s + 1) + " " +
                  std::to_string(std::min(sheetRows, records - s * sheetRows)) + " 2\n";
    EXPECT_EQ(xlrd.Out, wanted);

    if (records != 20000 && records != 70000)
        return;
    // The other spreadsheets: each sheet to a CSV file of its own.
    const QString csv = dir.filePath("gnumeric");
    const ToolRun gnumeric =
        RunTool("ssconvert", {"-S", QString::fromStdString(path), csv + ".%n.csv"}, 120000);
    ASSERT_TRUE(gnumeric.Found) << "ssconvert (gnumeric) is not installed";
    std::vector<std::string> sheetsRead;
    for (int s = 0; s < sheets; ++s)
        sheetsRead.push_back(ReadAll(csv + "." + QString::number(s) + ".csv"));
    auto rowsOf = [](const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    for (int s = 0; s < sheets; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(rowsOf(sheetsRead[static_cast<size_t>(s)]),
                  std::min(sheetRows, records - s * sheetRows))
            << gnumeric.Err;
    }
    EXPECT_EQ(sheetsRead.back().substr(sheetsRead.back().rfind('\n', sheetsRead.back().size() - 2)),
              "\n" + std::to_string(records) + ",C" + std::to_string((records - 1) / 5) + "\n");
    if (records != 70000)
        return;
    const QString office = dir.filePath("office");
    QDir().mkpath(office);
    const ToolRun calc =
        RunTool("soffice",
                {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                 "--headless", "--convert-to",
                 // Every sheet to a file of its own (the last option, -1), as UTF-8.
                 "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                 "--outdir", office, QString::fromStdString(path)},
                180000);
    ASSERT_TRUE(calc.Found) << "soffice (libreoffice-calc-nogui) is not installed";
    ASSERT_EQ(calc.ExitCode, 0) << calc.Err;
    for (int s = 0; s < sheets; ++s) {
        SCOPED_TRACE(s);
        const std::string text = ReadAll(office + "/long-Sheet" + QString::number(s + 1) + ".csv");
        EXPECT_EQ(rowsOf(text), std::min(sheetRows, records - s * sheetRows))
            << calc.Out << calc.Err << FilesIn(office).join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LongXls, ::testing::Values(16384, 20000, 65535, 65536, 70000));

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
