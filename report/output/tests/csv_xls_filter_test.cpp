#include "report/output/csv_filter.h"
#include "classlib/emf/metafile_canvas.h"
#include "report/output/xls_filter.h"

#include "report/output/tests/output_support.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

// A cell holds a number only where a spreadsheet shows the report's text again; telephone
// numbers, codes with leading zeros and texts the locale does not read as one number stay texts.
TEST(XlsNumbers, OnlyTextsShownAgainAsTheyAreBecomeNumbers) {
    const struct {
        const char* text;
        char decimal, thousands;
        std::optional<TBkXLSNumber> number;
    } cases[] = {
        {"2,500.75", '.', ',', TBkXLSNumber{2500.75, 2, true}},
        {"1,234,567", '.', ',', TBkXLSNumber{1234567, 0, true}},
        {"-3.25", '.', ',', TBkXLSNumber{-3.25, 2, false}},
        {"0", '.', ',', TBkXLSNumber{0, 0, false}},
        {"0.5", '.', ',', TBkXLSNumber{0.5, 1, false}},
        {"41445550101", '.', ',', TBkXLSNumber{41445550101.0, 0, false}},
        {"123456789012345", '.', ',', TBkXLSNumber{123456789012345.0, 0, false}},
        {"12,5", ',', '.', TBkXLSNumber{12.5, 1, false}},
        {"1.234,5", ',', '.', TBkXLSNumber{1234.5, 1, true}},
        {"+41445550101", '.', ',', std::nullopt},
        {"0041448001122", '.', ',', std::nullopt},
        {"007", '.', ',', std::nullopt},
        {"-007", '.', ',', std::nullopt},
        {"12,5", '.', ',', std::nullopt},
        {"1,2,3", '.', ',', std::nullopt},
        {"1234,567", '.', ',', std::nullopt},
        {"1,2345", '.', ',', std::nullopt},
        {"12345678901234567", '.', ',', std::nullopt},
        {"1234567890123456", '.', ',', std::nullopt},
        {"2.50", '.', ',', TBkXLSNumber{2.5, 2, false}},
        {"3.14159265358979323846", '.', ',', std::nullopt},
        {".5", '.', ',', std::nullopt},
        {"5.", '.', ',', std::nullopt},
        {"1E5", '.', ',', std::nullopt},
        {" 12", '.', ',', std::nullopt},
        {"12 apples", '.', ',', std::nullopt},
        {"-0", '.', ',', std::nullopt},
        {"", '.', ',', std::nullopt},
        {"-", '.', ',', std::nullopt},
        {"1.5", '.', '.', TBkXLSNumber{1.5, 1, false}},
        {"1,234.50", '.', ',', TBkXLSNumber{1234.5, 2, true}},
        {"0.10", '.', ',', TBkXLSNumber{0.1, 2, false}},
        {"1,234", '.', ',', TBkXLSNumber{1234, 0, true}},
        {"1.234,50", ',', '.', TBkXLSNumber{1234.5, 2, true}},
        {"0.0000000000000000000000000000001", '.', ',', std::nullopt}, // more places than a format
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " decimal " + c.decimal + " thousands " + c.thousands);
        EXPECT_EQ(BkXLSNumber(c.text, c.decimal, c.thousands), c.number);
    }
}

// Prices and amounts as the report shows them ("1,234.50", "0.10", "1,234"; "1.234,50" on a
// German desktop) are numbers whose cell format shows them so again: the format as one reader
// reads it, the text as another shows it on the desktop the report was made on.
TEST_F(GridFilters, XlsNumberCellsShowTheReportsTextInTwoReaders) {
    struct Desktop {
        const char* locale;
        char decimal, thousands;
        std::vector<std::string> texts;
        std::string formats; // as the first reader reads them
        std::string shown;   // the second reader's CSV of the texts as its cells show them
    };
    const Desktop desktops[] = {
        {"C.UTF-8",
         '.',
         ',',
         {"1,234.50", "1.50", "0.10", "1,234", "1234", "-7.125", "007"},
         "0 2 1234.5 #,##0.00\n1 2 1.5 0.00\n2 2 0.1 0.00\n3 2 1234.0 #,##0\n4 2 1234.0 0\n"
         "5 2 -7.125 0.000\n6 1 '007' General\n",
         // (the reader shows a minus as the minus sign U+2212)
         "\"1,234.50\",1.50,0.10,\"1,234\",1234,\xE2\x88\x92" "7.125,007\n"},
        {"de_DE.UTF-8",
         ',',
         '.',
         {"1.234,50", "1,50", "0,10", "1.234"},
         "0 2 1234.5 #,##0.00\n1 2 1.5 0.00\n2 2 0.1 0.00\n3 2 1234.0 #,##0\n",
         "\"1.234,50\",\"1,50\",\"0,10\",1.234\n"},
    };
    const QString python = QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    for (const Desktop& d : desktops) {
        SCOPED_TRACE(d.locale);
        classlib::TFormatSettings settings;
        settings.DecimalSeparator = d.decimal;
        settings.ThousandSeparator = d.thousands;
        classlib::ScopedFormatSettings desktop(settings);
        const std::string path = Path((std::string(d.locale) + ".xls").c_str());
        {
            TBkXLSFilter f(path);
            f.Start(2100, 2970, &font);
            f.NewPage();
            for (size_t i = 0; i < d.texts.size(); ++i)
                text(f, 100 + 300 * static_cast<long double>(i), 100, d.texts[i]);
            f.EndPage();
            f.Finish();
        }
        const ToolRun xlrd = RunTool(
            python, {"-c",
                     "import os, sys, xlrd\n"
                     "b = xlrd.open_workbook(sys.argv[1], formatting_info=True, "
                     "logfile=open(os.devnull, 'w'))\n"
                     "s = b.sheet_by_index(0)\n"
                     "for c in range(s.ncols):\n"
                     "    x = s.cell(0, c)\n"
                     "    f = b.format_map[b.xf_list[x.xf_index].format_key].format_str\n"
                     "    print(c, x.ctype, repr(x.value), f)\n",
                     QString::fromStdString(path)});
        ASSERT_TRUE(xlrd.Found);
        ASSERT_EQ(xlrd.ExitCode, 0) << xlrd.Err;
        EXPECT_EQ(xlrd.Out, d.formats);
        ASSERT_FALSE(QStandardPaths::findExecutable("ssconvert").isEmpty())
            << "ssconvert (gnumeric) is not installed";
        const QString csv = QString::fromStdString(path) + ".csv";
        const ToolRun gnumeric = RunTool(
            "env", {QStringLiteral("LC_ALL=") + d.locale, "ssconvert", "-T", "Gnumeric_stf:stf_assistant", "-O", "separator=, format=preserve", QString::fromStdString(path), csv});
        ASSERT_EQ(gnumeric.ExitCode, 0) << gnumeric.Err;
        EXPECT_EQ(ReadAll(csv), d.shown);
    }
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
// every record lands in a row, 65,536 to a sheet, the rest on the sheets after it, and its
// texts that look like numbers stay the texts the report shows. 200,000 rows of 5 mm run past a
// kilometre of page.
class LongXls : public GridFilters, public ::testing::WithParamInterface<int> {
protected:
    static constexpr int sheetRows = 65536;
};

// The third column's texts in turn, and what a reader finds: the text, or the number.
const struct {
    const char* text;
    const char* read; // as python's reader gives the cell's value
} longXlsTexts[] = {
    {"+41445550101", "'+41445550101'"}, {"0041448001122", "'0041448001122'"},
    {"007", "'007'"},                   {"12,5", "'12,5'"},
    {"1,2,3", "'1,2,3'"},               {"12345678901234567", "'12345678901234567'"},
    {"2,500.75", "2500.75"},            {"41445550101", "41445550101.0"},
};

TEST_P(LongXls, EveryRecordIsReadBack) {
    const int records = GetParam();
    controls_support::Built b = controls_support::MakeReport(0);
    auto* table = new classlib::TClientDataSet(b.form.get());
    table->SetName("Rows");
    table->CreateField("ID", classlib::TFieldType::ftInteger);
    table->CreateField("C", classlib::TFieldType::ftString, 10);
    table->CreateField("T", classlib::TFieldType::ftString, 20);
    table->Open();
    const int texts = static_cast<int>(std::size(longXlsTexts));
    for (int i = 0; i < records; ++i)
        table->AppendRecord({i + 1, QString("C%1").arg(i / 5), longXlsTexts[i % texts].text});
    b.rep->SetDataSet(table);
    report::TBkBand* detail = controls_support::AddBand(b.rep, rbDetail, 5);
    const char* names[] = {"IdText", "NameText", "PhoneText"};
    const char* fields[] = {"ID", "C", "T"};
    for (int c = 0; c < 3; ++c) {
        auto* t = controls_support::Place<TBkDBText>(detail, names[c], 3 + 47 * c, 0.5L, 30, 4);
        t->SetDataSet(table);
        t->SetDataField(fields[c]);
    }
    b.rep->SetShowProgress(false);
    // What the one page keeps of its drawing stays that of a band, whatever the rows.
    size_t mostRecords = 0;
    detail->OnBeforePrint = [&](report::TBkCustomBand*, bool&) {
        if (auto* page = dynamic_cast<classlib::TMetafileCanvas*>(b.rep->ReportPrinter()->Canvas()))
            mostRecords = std::max(mostRecords, page->RecordCount());
    };
    const std::string path = Path("long.xls");
    {
        TBkXLSFilter f(path);
        b.rep->ExportToFilter(&f);
    }
    EXPECT_LT(mostRecords, 100u) << "the page's drawing grows with the rows";
    const int sheets = (records + sheetRows - 1) / sheetRows;

    // The rows of each sheet, and the first row whose cells are not the record's.
    QString wantedTexts = "t = [";
    for (const auto& t : longXlsTexts)
        wantedTexts += QString::fromLatin1(t.read) + ", ";
    const QString script =
        "import sys, xlrd\n" + wantedTexts +
        "]\n"
        "b = xlrd.open_workbook(sys.argv[1], on_demand=True)\n"
        "n = 0\n"
        "for s in b.sheets():\n"
        "    print(s.name, s.nrows, s.ncols)\n"
        "    for r in range(s.nrows):\n"
        "        n += 1\n"
        "        if s.row_values(r) != [n, 'C%d' % ((n - 1) // 5), t[(n - 1) % len(t)]]:\n"
        "            print('row', r, 'of', s.name, 'holds', s.row_values(r), 'for', n)\n"
        "            sys.exit(0)\n";
    const ToolRun xlrd =
        RunTool("/usr/bin/python3", {"-c", script, QString::fromStdString(path)}, 300000);
    ASSERT_TRUE(xlrd.Found);
    ASSERT_EQ(xlrd.ExitCode, 0) << xlrd.Err;
    std::string wanted;
    for (int s = 0; s < sheets; ++s)
        wanted += "Sheet" + std::to_string(s + 1) + " " +
                  std::to_string(std::min(sheetRows, records - s * sheetRows)) + " 3\n";
    EXPECT_EQ(xlrd.Out, wanted);

    if (records != 20000 && records != 70000 && records != 200000)
        return;
    // The other spreadsheets: each sheet to a CSV file of its own.
    const QString csv = dir.filePath("gnumeric");
    ASSERT_FALSE(QStandardPaths::findExecutable("ssconvert").isEmpty())
        << "ssconvert (gnumeric) is not installed";
    // Its CSV in the C locale's numbers, on any desktop.
    const ToolRun gnumeric = RunTool(
        "env", {"LC_ALL=C.UTF-8", "ssconvert", "-S", QString::fromStdString(path), csv + ".%n.csv"},
        300000);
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
    const std::string firstRows =
        "1,C0,+41445550101\n2,C0,0041448001122\n3,C0,007\n4,C0,\"12,5\"\n5,C0,\"1,2,3\"\n"
        "6,C1,12345678901234567\n7,C1,2500.75\n8,C1,41445550101\n";
    EXPECT_EQ(sheetsRead.front().substr(0, firstRows.size()), firstRows);
    const std::string& last = sheetsRead.back();
    const int lastText = (records - 1) % texts;
    EXPECT_EQ(last.substr(last.rfind('\n', last.size() - 2) + 1),
              std::to_string(records) + ",C" + std::to_string((records - 1) / 5) + "," +
                  (lastText == 6 ? "2500.75" : lastText == 3 || lastText == 4
                                                   ? "\"" + std::string(longXlsTexts[lastText].text) + "\""
                                                   : std::string(longXlsTexts[lastText].text)) +
                  "\n");
    if (records != 70000 && records != 200000)
        return;
    const QString office = dir.filePath("office");
    QDir().mkpath(office);
    ASSERT_FALSE(QStandardPaths::findExecutable("soffice").isEmpty())
        << "soffice (libreoffice-calc-nogui) is not installed";
    // Its CSV in the C locale's numbers, on any desktop.
    const ToolRun calc =
        RunTool("env",
                {"LC_ALL=C.UTF-8", "soffice",
                 "-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                 "--headless", "--convert-to",
                 // Every sheet to a file of its own (the last option, -1), as UTF-8.
                 "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                 "--outdir", office, QString::fromStdString(path)},
                300000);
    ASSERT_EQ(calc.ExitCode, 0) << calc.Err;
    for (int s = 0; s < sheets; ++s) {
        SCOPED_TRACE(s);
        const std::string text = ReadAll(office + "/long-Sheet" + QString::number(s + 1) + ".csv");
        EXPECT_EQ(rowsOf(text), std::min(sheetRows, records - s * sheetRows))
            << calc.Out << calc.Err << FilesIn(office).join(' ').toStdString();
        if (s == 0) {
            EXPECT_EQ(text.substr(0, firstRows.size()), firstRows);
        }
    }
}

// The last size (index 5) runs unsanitized only (report/output/CMakeLists.txt).
INSTANTIATE_TEST_SUITE_P(Rows, LongXls,
                         ::testing::Values(16384, 20000, 65535, 65536, 70000, 200000));

// A page that never breaks is written a band at a time once it holds many texts; the cells are
// those of the whole page: texts of one band on one line, a text within the tolerance of the
// band before on that band's line, and the page footer below the rows.
TEST_F(GridFilters, XlsOfAPageWrittenBandByBandHoldsTheWholePagesCells) {
    const auto exportWith = [&](size_t heldTexts, const char* name) {
        controls_support::Built b = controls_support::MakeReport(300);
        report::TBkBand* detail = controls_support::AddBand(b.rep, rbDetail, 5);
        auto* id = controls_support::Place<TBkDBText>(detail, "IdText", 3, 0.1L, 30, 4);
        id->SetDataSet(b.table);
        id->SetDataField("ID");
        // Within the tolerance of the line above, and the lowest text of the band, within it
        // of the next band's first.
        auto* a = controls_support::Place<TBkDBText>(detail, "AText", 50, 0.3L, 30, 4);
        a->SetDataSet(b.table);
        a->SetDataField("A");
        auto* c = controls_support::Place<TBkDBText>(detail, "CText", 100, 4.8L, 30, 4);
        c->SetDataSet(b.table);
        c->SetDataField("C");
        report::TBkBand* footer = controls_support::AddBand(b.rep, rbPageFooter, 6);
        controls_support::AddLabel(footer, "FooterLabel", "the footer", 3, 1);
        report::TBkBand* summary = controls_support::AddBand(b.rep, rbSummary, 8);
        controls_support::AddLabel(summary, "SummaryLabel", "the summary", 20, 1);
        b.rep->SetShowProgress(false);
        const std::string path = Path(name);
        TBkXLSFilter f(path);
        f.SetHeldTextsLimit(heldTexts);
        b.rep->ExportToFilter(&f);
        return readXls(path);
    };
    const ToolRun whole = exportWith(1u << 30, "whole.xls");
    if (!whole.Found || whole.Err.find("No module named 'xlrd'") != std::string::npos)
        GTEST_SKIP() << "python3-xlrd is not installed";
    ASSERT_EQ(whole.ExitCode, 0) << whole.Err;
    EXPECT_EQ(exportWith(1, "banded.xls").Out, whole.Out);
    EXPECT_EQ(exportWith(7, "sevens.xls").Out, whole.Out);
    // Record 2's ID on the line of record 1's C (within the tolerance, and C's place came
    // first); the summary and the footer after the last record.
    EXPECT_TRUE(whole.Out.starts_with(
        "902 4\n0 0 2 1.0\n0 2 1 'A0'\n2 0 2 2.0\n2 3 1 'C0'\n3 2 1 'A0'\n5 0 2 3.0\n"))
        << whole.Out.substr(0, 200);
    EXPECT_TRUE(whole.Out.ends_with(
        "899 3 1 'C59'\n900 1 1 'the summary'\n901 0 1 'the footer'\n"))
        << whole.Out.substr(whole.Out.size() - 200);
}

TEST_F(GridFilters, AFileThatCannotBeCreatedFailsAtStart) {
    TBkXLSFilter xls(Path("missing/out.xls"));
    EXPECT_THROW(xls.Start(2100, 2970, &font), classlib::EStreamError);
    TBkCommaSeparatedFilter csv(Path("missing/out.csv"));
    EXPECT_THROW(csv.Start(2100, 2970, &font), classlib::EStreamError);
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}

// An export run by root into a shared folder (/tmp) does not follow a link another user planted
// there to a file of that user's: the export is refused before anything is written, and the
// file stays that user's.
TEST_F(GridFilters, AnExportFollowsNoLinkPlantedInASharedFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user is made by root only";
    constexpr uid_t other = 65534; // nobody
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    const QString victim = dir.filePath("theirs.xls");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("their sheet");
    }
    ASSERT_EQ(::chown(QFile::encodeName(victim).constData(), other, other), 0);
    const QString link = QDir(shared).filePath("Bericht Zürich.xls");
    ASSERT_TRUE(QFile::link(victim, link));
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), other, other), 0);
    TBkXLSFilter f(link.toStdString());
    try {
        f.Start(2100, 2970, &font);
        ADD_FAILURE() << "the export went through the planted link";
    } catch (const classlib::EStreamError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + link.toStdString() + "\": Permission denied.");
    }
    EXPECT_EQ(ReadAll(victim), "their sheet");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(victim).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, other);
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
