// The XML and XHTML exports of the fixture grid, checked byte by byte where the format is fixed
// and by xmllint (the XHTML against its DTD from the XML catalog) and Python where it is not.
#include "grid/engine/export/html_export.h"
#include "grid/engine/columns/state_columns.h"
#include "grid/engine/export/delimited_text.h"
#include "grid/engine/export/export_files.h"
#include "grid/engine/export/xml_export.h"
#include "grid/engine/tests/export_support.h"
#include "platform/dialogs.h"
#include "platform/testing/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace grid_markup_export_test {

using namespace grid;
using namespace export_testing;

// The tests share a clock stopped at a fixed moment, because the XML root carries the export time
// and could not be compared byte by byte otherwise. The directory is new for each test, so a file
// checked as absent cannot be there from an earlier one.
class MarkupExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 0.25 is a quarter of a day counted from midnight, so the export time is written as
        // 2026-12-13T06:00:00.
        classlib::SetNowSource([] { return classlib::EncodeDate(2026, 12, 13) + 0.25; });
    }
    // The time source outlives the fixture, so an empty function replaces the fixed one; otherwise
    // later tests in the process would still get this date.
    void TearDown() override { classlib::SetNowSource({}); }
    QTemporaryDir dir;
    FixtureGrid f;
    QString path(const char* name) const { return dir.filePath(name); }
};

TEST(XmlElementNames, ComeFromCaptions) {
    // The captions are tried with index 4. A leading "xml" in any case goes, since XML reserves
    // such names, and so do characters that may not begin or stand in the name: "xmlTotal (EUR)"
    // also loses the blank and the brackets, "9abc" its digit. "123" and "XmL" have nothing left,
    // so the name falls back to "Column" and the index. The non-ASCII letter in the last caption
    // is dropped as well.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"xmlTotal (EUR)", u"TotalEUR"},
        {u"123", u"Column4"},
        {u"9abc", u"abc"},
        {u"XmL", u"Column4"},
        {u"a-b.c:d e", u"a-b.c:de"},
        {u"_\u00e4x", u"_x"},
    };
    for (const auto& [caption, name] : cases)
        EXPECT_EQ(XmlElementName(caption, 4), name);
}

TEST_F(MarkupExportTest, XmlInEveryEncodingIsWellFormedAndKeepsTheTexts) {
    struct Case {
        TUniEncoding encoding;
        QByteArray prefix;
    };
    // The UTF-16 prefix is the little-endian byte order mark and then "<?" in two bytes a
    // character. Its length is given as 6 because the literal contains zero bytes, and QByteArray
    // would otherwise stop at the first. With no encoding chosen the declaration names none.
    // totalRows is 3 because the collapsed child row counts too.
    const Case cases[] = {
        {TUniEncoding::enUnspecified, "<?xml version=\"1.0\" ?>\r\n<VlGrid xmlns=\"urn:Orders\" "
                                      "createdDate=\"2026-12-13T06:00:00\" totalRows=\"3\">\r\n"},
        {TUniEncoding::enISO_8859_1, "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\r\n"},
        {TUniEncoding::enUTF_16, QByteArray("\xFF\xFE<\0?\0", 6)},
        {TUniEncoding::enUTF_8, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"},
    };
    // One Python run parses every file (its start is slow).
    const char* script = R"(
import sys, xml.etree.ElementTree as ET
docs = []
for name in sys.argv[1:]:
    out = []
    for row in ET.parse(name).getroot():
        out.append('\x1f'.join((c.tag.split('}')[-1] + '=' + (c.text or '')) for c in row))
    docs.append('\n'.join(out))
sys.stdout.buffer.write('\x1e'.join(docs).encode('utf-8'))
)";
    QStringList files;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        files << path("g.xml").replace(".xml", QString("%1.xml").arg(i));
        SaveToXMLFile(f.g, files.back().toStdU16String(), c.encoding);
        const QByteArray data = readFile(files.back());
        EXPECT_TRUE(data.startsWith(c.prefix)) << data.left(120).toStdString();
    }
    const ToolResult lint = runTool("xmllint", QStringList{"--noout"} + files);
    EXPECT_EQ(lint.exitCode, 0) << lint.output.toStdString();
    // The script strips the namespace from each tag and joins cells with 0x1F, rows with line
    // feeds and files with 0x1E. XML 1.0 text cannot contain those two control characters, so they
    // are not mistaken for cell content.
    const ToolResult py = runPython(script, files);
    ASSERT_EQ(py.exitCode, 0) << py.output.toStdString();
    // XML readers turn CR LF into LF.
    const QString texts = QString::fromUtf8(
        "Name=a \"quoted\", word\x1fTotalEUR=12 \u20AC\x1fWhen=2008-03-01T14:05:09"
        "\x1fNote=hidden\x1f"
        "abc=50%\n"
        "Name=line one\nline two\x1fTotalEUR=a<b & c\x1fWhen=12:00:00\x1fNote=\x1f"
        "abc=M\u00fcller\n"
        "Name=child\x1fTotalEUR=1\x1fWhen=2020-01-02T00:00:00\x1fNote=x\x1f"
        "abc=y");
    // All four encodings must give the same three rows, with the hidden column's Note and the
    // collapsed child among them. The XHTML export leaves the hidden column out, and the child too
    // unless asked for all rows.
    EXPECT_EQ(py.output, QStringList(4, texts).join(QChar(0x1e)));
    // The Latin-1 form: one byte where Latin-1 has the character, a reference where not.
    SaveToXMLFile(f.g, path("g.xml").toStdU16String(), TUniEncoding::enISO_8859_1);
    const QByteArray latin = readFile(path("g.xml"));
    // 8364 is 0x20AC in decimal, the euro sign, which Latin-1 lacks; the u with two dots is the
    // single byte 0xFC.
    EXPECT_TRUE(latin.contains("<TotalEUR>12 &#8364;</TotalEUR>"));
    EXPECT_TRUE(latin.contains("<abc>M\xFCller</abc>"));
    EXPECT_TRUE(latin.contains("  <Name>a &quot;quoted&quot;, word</Name>\r\n"));
    EXPECT_TRUE(latin.contains("  <TotalEUR>a&lt;b &amp; c</TotalEUR>\r\n"));
    EXPECT_TRUE(latin.contains("<Row>\r\n  <Name>child</Name>"));
    EXPECT_TRUE(latin.endsWith("</Row>\r\n</VlGrid>\r\n"));
}

TEST_F(MarkupExportTest, XmlDropsForbiddenCharactersAndLeavesEmptyCellsEmpty) {
    // U+0001 and U+FFFE are not allowed in XML 1.0 even as references, so they are dropped and
    // "ab" remains. The literal is split because \x01b would be read as the one character 0x1B.
    f.g.SetCells(0, 0,
                 u"a\x01"
                 "b\xFFFE");
    f.g.SetCells(1, 0, u"");
    SaveToXMLFile(f.g, path("g.xml").toStdU16String(), TUniEncoding::enUTF_8);
    const QByteArray data = readFile(path("g.xml"));
    EXPECT_TRUE(data.contains("  <Name>ab</Name>\r\n  <TotalEUR></TotalEUR>\r\n"));
    EXPECT_EQ(runTool("xmllint", {"--noout", path("g.xml")}).exitCode, 0);
}

TEST_F(MarkupExportTest, XmlOfAnEmptyGridOnlyWarns) {
    std::vector<platform::DialogRequest> asked;
    const auto previous = platform::setDialogHandler([&](const platform::DialogRequest& r) {
        asked.push_back(r);
        return platform::DialogAnswer{};
    });
    f.g.ClearRows();
    SaveToXMLFile(f.g, path("none.xml").toStdU16String(), TUniEncoding::enUTF_8);
    // The handler refers to the local vector, so the previous one is restored before the first
    // ASSERT, which may leave the test early.
    platform::setDialogHandler(previous);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Nothing to save");
    EXPECT_EQ(asked[0].caption, "Save to XML");
    EXPECT_EQ(asked[0].flags, platform::MB_ICONWARNING);
    EXPECT_FALSE(QFileInfo::exists(path("none.xml")));
}

TEST_F(MarkupExportTest, FullXhtmlDocumentIsValidWithItsStyleSheet) {
    f.g.Columns()->Item(1)->SetStyleClass("money");
    f.g.Columns()->Item(3)->SetStyleClass("secret"); // hidden: no rule
    f.g.Columns()->Item(1)->Footer().SetCaption(u"  12 & more ");
    f.g.SetGridCaption(u"Orders <2026>");
    f.g.SetCells(4, 0, u"   ");
    SaveToHtml(f.g, path("grid.htm").toStdU16String(),
               TVlHtmlSaveSetting::hsCreateStyleSheet | TVlHtmlSaveSetting::hsSaveHeaders |
                   TVlHtmlSaveSetting::hsSaveFooter | TVlHtmlSaveSetting::hsSaveCaption);

    // --valid checks the page against the DTD it names, and --nonet keeps xmllint from fetching
    // that DTD, so it has to be installed locally.
    const ToolResult lint = runTool("xmllint", {"--valid", "--nonet", "--noout", path("grid.htm")});
    EXPECT_EQ(lint.exitCode, 0) << lint.output.toStdString();
    const QString html = QString::fromUtf8(readFile(path("grid.htm")));
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\""
                                "\r\n\t\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"
                                "\r\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n\t<head>\r\n"
                                "\t\t<title>Report</title>\r\n"));
    EXPECT_TRUE(html.contains("\t\t<link href=\"grid_styles.css\" rel=\"stylesheet\" "
                              "type=\"text/css\" />\r\n\t</head>\r\n\t<body>\r\n\t\t<table>\r\n"
                              "\t\t\t<caption>Orders &lt;2026&gt;</caption>\r\n"));
    // Captions stand here in full: the rules for XML element names do not apply to the heading
    // cells, so "xmlTotal (EUR)" and "9abc" stay whole.
    EXPECT_TRUE(html.contains("\t\t\t\t<th>xmlTotal (EUR)</th>\r\n\t\t\t\t<th>When</th>\r\n"
                              "\t\t\t\t<th>9abc</th>\r\n\t\t\t</tr>"));
    EXPECT_FALSE(html.contains("Note"));
    EXPECT_FALSE(html.contains("hidden"));
    EXPECT_FALSE(html.contains("child")); // collapsed
    EXPECT_TRUE(html.contains(QString::fromUtf8("\t\t\t\t<td class=\"money\">12 \u20AC</td>\r\n")));
    EXPECT_TRUE(html.contains("<td>&#160;</td>\r\n\t\t\t</tr>\r\n\t\t\t<tr>\r\n"
                              "\t\t\t\t<td>line one\r\nline two</td>"));
    EXPECT_TRUE(html.contains("<td class=\"money\">a&lt;b &amp; c</td>"));
    EXPECT_TRUE(html.contains("\t\t\t<tr class=\"footer\">\r\n\t\t\t\t<td>&#160;</td>\r\n"
                              "\t\t\t\t<td>12 &amp; more</td>\r\n"));
    EXPECT_TRUE(html.endsWith("\t\t</table>\r\n\t</body>\r\n</html>\r\n\r\n"));

    // Comparing the whole sheet also shows that no rule was written for "secret", the class of the
    // hidden column, while "money" gets an empty one.
    EXPECT_EQ(readFile(path("grid_styles.css")),
              "body, table {\r\n\tfont-family: Verdana, Arial, Helvetica, sans-serif;\r\n"
              "\tfont-size: small;\r\n}\r\n\r\n"
              "table {\r\n\tborder: 1px #CCC;\r\n\tborder-collapse: collapse;\r\n}\r\n\r\n"
              "table caption {\r\n\tcolor: #999;\r\n\tfont-style: italic;\r\n}\r\n\r\n"
              "td, th {\r\n\tpadding: 2px;\r\n\tborder: 1px solid #CCC;\r\n}\r\n\r\n"
              "th {\r\n\tbackground-color: #CCC;\r\n\tborder-bottom: 1px solid black;\r\n"
              "\tborder-right: 1px solid black;\r\n}\r\n\r\n"
              "tr.footer { border-top: 2px solid black; }\r\n\r\n"
              "td.money { }\r\n\r\n");
}

// What a browser shows: chromium takes the page as XHTML only with its namespace and stops at a
// control character; a check box cell shows its state, as CSV and XML write it.
TEST_F(MarkupExportTest, XhtmlOpensInABrowserWithEveryValue) {
    auto* paid = f.g.Columns()->Add<TVlCheckBoxColumn>(u"Paid");
    paid->SetColumnType(TColumnType::ctBoolean);
    f.g.SetCells(paid->GetIndex(), 0, u"True");
    f.g.SetCells(paid->GetIndex(), 1, u"False");
    f.g.SetCells(0, 0, u"Z\x01\u00fcrich-Ost\x1b");
    // The extension matters: chromium reads a local .xhtml file with its strict XML parser, while
    // .htm would get the forgiving HTML parser and hide mistakes.
    const QString page = path("grid.xhtml");
    SaveToHtml(f.g, page.toStdU16String(), TVlHtmlSaveSetting::hsSaveHeaders);
    const QByteArray written = readFile(page);
    EXPECT_TRUE(written.contains("<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"));
    EXPECT_TRUE(written.contains("<td>Z\xC3\xBCrich-Ost</td>"));
    EXPECT_EQ(f.g.Cells(paid->GetIndex(), 0), u"True");
    EXPECT_TRUE(written.contains("\t\t\t\t<td>True</td>\r\n\t\t\t</tr>"));
    EXPECT_TRUE(written.contains("\t\t\t\t<td>False</td>\r\n\t\t\t</tr>"));
    const ToolResult lint = runTool("xmllint", {"--noout", page});
    EXPECT_EQ(lint.exitCode, 0) << lint.output.toStdString();

    QTemporaryDir profile;
    const ToolResult dom = runTool("chromium", {"--headless", "--no-sandbox", "--disable-gpu",
                                                "--user-data-dir=" + profile.path(),
                                                "--dump-dom", "file://" + page});
    ASSERT_EQ(dom.exitCode, 0) << dom.output.toStdString();
    // Chromium shows a parse error inside the page and still exits with 0, so the dumped text has
    // to be searched. The second message is the one it gives for XML it has no way to style, which
    // is what a page without the XHTML namespace would be.
    EXPECT_FALSE(dom.output.contains("error on line")) << dom.output.toStdString();
    EXPECT_FALSE(dom.output.contains("does not appear to have any style information"));
    EXPECT_TRUE(dom.output.contains(QString::fromUtf8("<td>Z\u00fcrich-Ost</td>")))
        << dom.output.toStdString();
    EXPECT_TRUE(dom.output.contains("<th>Paid</th>"));
    EXPECT_TRUE(dom.output.contains("<td>True</td>"));
}

TEST_F(MarkupExportTest, BareTableAndAllRows) {
    // hsSaveHeaders governs the document around the table, not the row of captions: with no
    // settings the file starts at the table and still has its heading cells, but there is no page
    // head and no style sheet.
    SaveToHtml(f.g, path("t.htm").toStdU16String(), {});
    const QByteArray bare = readFile(path("t.htm"));
    EXPECT_TRUE(bare.startsWith("\t\t<table>\r\n\t\t\t<tr>\r\n\t\t\t\t<th>Name</th>"));
    EXPECT_TRUE(bare.endsWith("\t\t\t</tr>\r\n\t\t</table>\r\n\r\n"));
    EXPECT_FALSE(bare.contains("child"));
    EXPECT_FALSE(QFileInfo::exists(path("t_styles.css")));

    SaveToHtml(f.g, path("t.htm").toStdU16String(), TVlHtmlSaveSetting::hsAllRows);
    EXPECT_TRUE(readFile(path("t.htm")).contains("\t\t\t\t<td>child</td>"));

    // Without rows the XHTML export still writes a table with its heading row, unlike the XML
    // export, which warns and makes no file.
    f.g.ClearRows();
    SaveToHtml(f.g, path("t.htm").toStdU16String(), {});
    EXPECT_TRUE(
        readFile(path("t.htm")).endsWith("<th>9abc</th>\r\n\t\t\t</tr>\r\n\t\t</table>\r\n\r\n"));
}

// A column of no width shows nothing on the screen: the page leaves it out as it does a hidden
// one, its caption, its cells and its footer.
TEST_F(MarkupExportTest, AColumnOfNoWidthIsLeftOutAsAHiddenOneIs) {
    f.g.Columns()->Item(1)->SetMinWidth(0);
    f.g.Columns()->Item(1)->SetWidth(0);
    f.g.Columns()->Item(1)->Footer().SetCaption(u"total");
    SaveToHtml(f.g, path("t.htm").toStdU16String(), TVlHtmlSaveSetting::hsSaveFooter);
    const QByteArray page = readFile(path("t.htm"));
    EXPECT_TRUE(page.contains("\t\t\t\t<th>Name</th>\r\n\t\t\t\t<th>When</th>\r\n")) << page.data();
    // The three texts stand for the caption, a cell and the footer. The search is case-sensitive,
    // so "total" cannot match inside "xmlTotal" and really tests the footer.
    for (const char* gone : {"xmlTotal", "a&lt;b", "total"})
        EXPECT_FALSE(page.contains(gone)) << gone;
}

namespace {

// Files of this process may grow to `bytes` while it lives: a disk that fills part way through a
// write (the write fails with EFBIG; the signal that would end the process is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit changes. An unprivileged process may raise that again up to the hard
        // limit, which lets the destructor restore it.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back first and the handler second; the other way round, a write in
        // between could end the process.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace

// Every export writes its rows as they come; when the disk refuses part way, the export raises
// the file error naming the file, the file that was there keeps what it held, and nothing of the
// new one is left beside it.
using Export = std::pair<const char*, std::function<void(const std::u16string&)>>;

// Each export of the grid, to the file it is given.
std::vector<Export> exportsOf(TVelaGrid& g) {
    // The functions hold the grid by reference, so it has to outlive the list.
    return {
        {"xhtml", [&g](const std::u16string& file) {
             SaveToHtml(g, file, TVlHtmlSaveSetting::hsSaveHeaders);
         }},
        {"xml utf-8",
         [&g](const std::u16string& file) { SaveToXMLFile(g, file, TUniEncoding::enUTF_8); }},
        {"xml iso-8859-1",
         [&g](const std::u16string& file) {
             SaveToXMLFile(g, file, TUniEncoding::enISO_8859_1);
         }},
        {"xml utf-16",
         [&g](const std::u16string& file) { SaveToXMLFile(g, file, TUniEncoding::enUTF_16); }},
        {"csv", [&g](const std::u16string& file) {
             SaveToTextFile(g, file, u',', u' ', TEncodingKind::ekAnsi);
         }},
        {"tsv utf-16", [&g](const std::u16string& file) {
             SaveToTextFile(g, file, u'\t', u' ', TEncodingKind::ekUnicodeBigEndian);
         }},
    };
}

TEST_F(MarkupExportTest, ADiskThatRefusesPartWayLeavesTheOldFile) {
    // The file must pass 16384 bytes in each format for the limit to bite. The texts of these rows
    // alone come to 22890 characters: 20 fixed ones in each of 1000 rows, and 2890 digits for the
    // numbers 0 to 999.
    for (int r = 0; r < 1000; ++r)
        f.g.AddCells({u"M\u00fcller & S\u00f6hne " + QString::number(r).toStdU16String(),
                      u"12 \u20AC", u"", u"", u"x"});
    const QString target = path("orders.out");
    for (const auto& [name, save] : exportsOf(f.g)) {
        SCOPED_TRACE(name);
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("what the file held");
        }
        std::string message;
        {
            // The limit holds for every file the process writes, so its block ends before the
            // checks and before the second save, which needs the room.
            const FileSizeLimit limit(16 * 1024);
            try {
                save(target.toStdU16String());
            } catch (const EGridFileError& e) {
                message = e.what();
            }
        }
        EXPECT_NE(message.find("orders.out"), std::string::npos) << "raised: " << message;
        EXPECT_EQ(readFile(target), "what the file held");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"orders.out"});
        // With room, the same export writes the file whole.
        save(target.toStdU16String());
        // A size above the limit shows that the failed run was really stopped part way and not at
        // the end.
        EXPECT_GT(QFileInfo(target).size(), 16 * 1024);
    }
}

// On a full disk each export says which file and why, and the file written before stays.
TEST_F(MarkupExportTest, AFullDiskLeavesTheOldFileAndSaysWhy) {
    testing_support::FullDisk disk;
    const QString target = disk.file(QString::fromUtf8("Aufträge.out"));
    for (const auto& [name, save] : exportsOf(f.g)) {
        SCOPED_TRACE(name);
        // With room on the disk the export succeeds, and its own result becomes the old file,
        // replacing the one left by the previous format.
        save(target.toStdU16String());
        const QByteArray before = readFile(target);
        disk.fill();
        try {
            save(target.toStdU16String());
            ADD_FAILURE() << "a full disk took the file";
        } catch (const EGridFileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + target.toStdString() +
                                                 "\": No space left on device.");
        }
        EXPECT_EQ(readFile(target), before);
        EXPECT_EQ(disk.entries(), QStringList{QString::fromUtf8("Aufträge.out")});
        // The space is given back at the end of each round, since the next format begins with a
        // save that must succeed.
        disk.free();
    }
}

} // namespace grid_markup_export_test
