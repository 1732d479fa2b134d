/*
 * Exercises the XML document format from both ends: the filter that writes a report as XML, and
 * the document class that loads, renders, searches, composes and converts it. Tests on the
 * XDocument fixture mostly write pages in memory through its helper and compare the lines exactly,
 * or load the bytes back and look at items and pixels. The reader tests feed hand-made documents
 * instead, among them malformed, very large and entity-declaring ones. Later tests run the
 * reference report through printing, PDF, HTML and page files and check the results with external
 * tools, whose checks are passed over when a tool is not installed. Lengths passed to the filter
 * are mostly tenths of a millimetre, while control sizes and rendered positions are pixels at 96
 * to the inch.
 */
#include "report/output/xml_document.h"
#include "report/output/xml_document_filter.h"

#include "classlib/canvas/canvas.h"
#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"
#include "classlib/format/format_settings.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/printing/fake_printer.h"
#include "classlib/printing/printer.h"
#include "platform/numbers.h"
#include "report/controls/printables/document_controls.h"
#include "report/controls/printables/shape_controls.h"
#include "report/core/page_store.h"
#include "report/core/printable.h"
#include "report/output/tests/output_support.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace xml_document_test {

using namespace report;
using namespace output_support;

// Splits at CR LF only, so a bare LF stays inside a line. A document that ends in CR LF yields one
// empty last string, which the header test checks. Decoding as Latin-1 and storing as UTF-8 turns
// a byte above 0x7F into two, so exact comparisons here stay with ASCII text.
std::vector<std::string> linesOf(const QByteArray& bytes) {
    std::vector<std::string> lines;
    for (const QString& l : QString::fromLatin1(bytes).split("\r\n"))
        lines.push_back(l.toStdString());
    return lines;
}

class XDocument : public ReferenceExport {
protected:
    // Runs before each test of the fixture. The base class goes first; afterwards the font and two
    // exporting globals are put into a known state, because the expected item lines spell out the
    // font name, CID and DBR literally.
    void SetUp() override {
        ReferenceExport::SetUp();
        font.SetName("Arial");
        font.SetSize(10);
        // Left by other runs in this process.
        ExportingRecordnumber = 0;
        ExportingControlName.clear();
    }
    // A document in memory: one call of `page` per page.
    QByteArray write(std::vector<std::function<void(TBkXDocumentFilter&)>> pages, int width = 2100,
                     int height = 2970) {
        // The order matters: Start opens the document with its size and default font, every page
        // lies between NewPage and EndPage, and Finish writes the closing tag. Memory() is read
        // after Finish, when the document is whole.
        TBkXDocumentFilter f("");
        // A fixed date keeps the header line the same on whatever day the test runs.
        f.Date = "12/13/2026";
        f.Start(width, height, &font);
        for (auto& page : pages) {
            f.NewPage();
            page(f);
            f.EndPage();
        }
        f.Finish();
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so does not
        // compile in a function that returns a QByteArray.
        EXPECT_FALSE(f.OwnsStream());
        return f.Memory();
    }
    // The default font of documents made by write(). A test may change its style or colour between
    // two calls, and the next document then shows the change.
    classlib::TFont font;
};

TEST_F(XDocument, AnEmptyPageGivesTheFixedPrologueAndHeader) {
    // A width of 995 tenths of a millimetre is 99.5 mm. It checks the padding to six characters: "
    // 99.50" gets a leading space while "297.00" fills the field.
    const auto lines = linesOf(write({[](TBkXDocumentFilter&) {}}, 995, 2970));
    ASSERT_GE(lines.size(), 60u);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"windows-1252\"?>");
    EXPECT_EQ(lines[1], "<?xml-stylesheet type=\"text/xsl\" href=\"BXDStylesheet.xsl\"?>");
    EXPECT_EQ(lines[2], "<!DOCTYPE BXDocument [");
    // The lines after this tag are addressed by their distance from it, so the length of the DTD
    // before it may change without touching the expectations. A line added to the header would
    // shift them.
    const auto at = std::find(lines.begin(), lines.end(), "<BXDocument>");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at - 1), "]>");
    EXPECT_EQ(*(at + 1),
              "<Header Pagewidth=\" 99.50\" Pageheight=\"297.00\" PaperName=\"A4\" Units=\"mm\">");
    EXPECT_EQ(*(at + 4), "   <Creator>BkXDocumentFilter</Creator>");
    EXPECT_EQ(*(at + 6), "   <Date>12/13/2026</Date>");
    EXPECT_EQ(*(at + 8), "   <Orientation>Portrait</Orientation>");
    EXPECT_EQ(*(at + 9), "</Header>");
    EXPECT_EQ(*(at + 10), "<Page Number=\"1\">");
    EXPECT_EQ(*(at + 11), "</Page>");
    EXPECT_EQ(*(at + 12), "</BXDocument>");
    // The CR LF after the closing tag leaves this empty string as the last piece of the split.
    EXPECT_EQ(*(at + 13), "");
}

TEST_F(XDocument, TextsShapesAndBandsAreWrittenByTheirTemplates) {
    auto* shape = new TBkShape(built.Form.get());
    shape->SetName("Box1");
    // One pixel wide and 96 high, which is 0.26 mm by 25.40 mm. The rectangle below is
    // nevertheless written with Width 0.50, while its line width LW stays at 0.26.
    shape->SetBounds(0, 0, 1, 96);
    shape->Brush()->SetColor(classlib::clRed);
    shape->Pen()->SetColor(classlib::clBlue);
    // Changes the one shared shape and writes a new one-page document per call, so a type or brush
    // style set by one call is replaced by the next. The shape is placed at x = 96 pixels, which
    // is one inch or X="25.40".
    auto shapeItem = [&](TBkShapeType type, classlib::TBrushStyle brush) {
        shape->SetShape(type);
        shape->Brush()->SetStyle(brush);
        return linesOf(write({[&](TBkXDocumentFilter& f) { f.AcceptGraphic(96, 0, shape); }}));
    };
    // Gives the first item line, or an empty string when there is none, so a missing item shows up
    // as a failed comparison and not as a crash. DTD lines begin with "<!" and do not match.
    auto itemLine = [](const std::vector<std::string>& lines) {
        for (const std::string& l : lines)
            if (l.rfind("<Item", 0) == 0)
                return l;
        return std::string();
    };
    // The pen's colour goes to Color and the brush's to BC. A solid brush gives FT="Fill" and
    // layer 2.
    EXPECT_EQ(itemLine(shapeItem(bksRectangle, classlib::TBrushStyle::bsSolid)),
              "<Item Type=\"Graphic\" LY=\"2\" X=\"25.40\" Y=\"0.00\" LW=\"0.26\" SP=\"0\" "
              "Width=\"0.50\" Height=\"25.40\" Color=\"#0000FF\" BC=\"#FF0000\" FT=\"Fill\" "
              "CID=\"Box1\" DBR=\"0\"></Item>");
    // A rounded rectangle is written on layer 1 as an outline even though the brush is still
    // solid.
    const std::string rounded = itemLine(shapeItem(bksRoundRect, classlib::TBrushStyle::bsSolid));
    EXPECT_NE(rounded.find("LY=\"1\""), std::string::npos) << rounded;
    EXPECT_NE(rounded.find("FT=\"Out\""), std::string::npos) << rounded;
    // The SP value carries the kind of shape: 0 for the rectangle above, 3 for a vertical line and
    // 2 for a horizontal one.
    EXPECT_NE(itemLine(shapeItem(bksVertLine, classlib::TBrushStyle::bsClear)).find("SP=\"3\""),
              std::string::npos);
    EXPECT_NE(itemLine(shapeItem(bksHorLine, classlib::TBrushStyle::bsClear)).find("SP=\"2\""),
              std::string::npos);

    font.SetStyle(classlib::fsBold);
    // The low byte of a TColor is red, so 0x80000005 gives red 05, green 00, blue 00 and is
    // written as "#050000". The flag in the top byte is dropped and no system palette is
    // consulted.
    font.SetColor(static_cast<classlib::TColor>(0x80000005)); // a system colour
    const auto text = linesOf(write({[&](TBkXDocumentFilter& f) {
        f.TextOut(125, 300, &font, classlib::clWhite, TAlignment::taLeftJustify, "a<b & 'c' \"d\"");
    }}));
    // TextOut takes tenths of a millimetre: 125 and 300 become 12.50 and 30.00. The white
    // background passed to it has no attribute in the item, and the five XML special characters
    // are written as entities.
    EXPECT_EQ(itemLine(text),
              "<Item Type=\"Text\" LY=\"0\" Font=\"Arial\" X=\"12.50\" Y=\"30.00\" Height=\"10\" "
              "Color=\"#050000\" FW=\"Bold\" Dec=\"none\" CID=\"\" DBR=\"0\">"
              "a&lt;b &amp; &apos;c&apos; &quot;d&quot;</Item>");
    // The band's height in pixels, its stretch of 25.4 mm added as 96 pixels.
    const auto band =
        linesOf(write({[&](TBkXDocumentFilter& f) { f.AcceptBand(shape, 10, 20, 254); }}));
    // A band's position is written as passed, so 10 and 20 become "10.00" and "20.00" and remain
    // tenths of a millimetre, unlike the millimetres of the other items. The stretch of 254 tenths
    // is one inch, hence 96 + 96 = 192 pixels of height.
    EXPECT_EQ(itemLine(band),
              "<Item Type=\"Band\" X=\"10.00\" Y=\"20.00\" Width=\"1\" Height=\"192\" "
              "LY=\"1\" XS=\" 1.000\" YS=\" 1.000\" Cmp=\"none\" CID=\"Box1\" "
              "DBR=\"0\"></Item>");
}

TEST_F(XDocument, RulesAndDocumentShapesAreWrittenAsLinesAndDrawnBack) {
    auto* rule = new TBkHRule(built.Form.get());
    rule->SetName("Rule1");
    // The control is 20 pixels high and is placed at y = 96, so its middle is at pixel 106, which
    // is 106 * 25.4 / 96 = 28.05 mm. The pen of 2 pixels gives 0.53 mm for both LW and Height.
    rule->SetBounds(0, 0, 192, 20);
    rule->Pen()->SetColor(classlib::clRed);
    rule->Pen()->SetWidth(2);
    auto* pdfShape = new TBkPDFShape(built.Form.get());
    pdfShape->SetName("Box2");
    // At 96 pixels to the inch, 96 by 48 pixels are 25.40 by 12.70 mm, and the top at pixel 192 is
    // 50.80 mm.
    pdfShape->SetBounds(0, 0, 96, 48);
    pdfShape->Brush()->SetColor(classlib::clBlue);
    const QByteArray bytes = write({[&](TBkXDocumentFilter& f) {
        f.AcceptGraphic(96, 96, rule);
        f.AcceptGraphic(96, 192, pdfShape);
    }});
    const auto lines = linesOf(bytes);
    // The rule's line lies across the middle of its control.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "<Item Type=\"Graphic\" LY=\"1\" X=\"25.40\" Y=\"28.05\" LW=\"0.53\" "
                        "SP=\"2\" Width=\"50.80\" Height=\"0.53\" Color=\"#FF0000\" "
                        "BC=\"#FFFFFF\" FT=\"Out\" CID=\"Rule1\" DBR=\"0\"></Item>"),
              lines.end())
        << bytes.toStdString();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "<Item Type=\"Graphic\" LY=\"2\" X=\"25.40\" Y=\"50.80\" LW=\"0.26\" "
                        "SP=\"0\" Width=\"25.40\" Height=\"12.70\" Color=\"#000000\" "
                        "BC=\"#0000FF\" FT=\"Fill\" CID=\"Box2\" DBR=\"0\"></Item>"),
              lines.end())
        << bytes.toStdString();

    // Reads back the same bytes and renders them at the initial zoom, where one control pixel is
    // one image pixel, so the positions used above can be probed directly.
    TBkXDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(bytes));
    auto page = doc.RenderPage(0);
    ASSERT_NE(page, nullptr);
    const QImage image = page->image();
    // Pixel row 106 lies on the rule's line and row 96 is the control's top edge, which stays
    // white. The point (120, 210) is inside the filled shape, which covers 96 to 192 across and
    // 192 to 240 down.
    EXPECT_EQ(image.pixelColor(150, 106), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(150, 96), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(120, 210), QColor(Qt::blue));
}

TEST_F(XDocument, TwoPagesAndPicturesByReferenceOrAsData) {
    auto* image = new TBkImage(built.Form.get());
    image->SetName("Pic");
    image->SetBounds(0, 0, 4, 3);
    TBkXDocumentFilter byRef("");
    // The handler supplies the address of the picture and sets include, and the item then carries
    // an ImageFile attribute and no picture data.
    byRef.OnImageURLNeeded = [](TBkXDocumentFilter*, classlib::TCustomControl*, std::string& url,
                                bool& include) {
        url = "pics/a.bmp";
        include = true;
    };
    byRef.Start(2100, 2970, &font);
    byRef.NewPage();
    byRef.AcceptGraphic(0, 0, image);
    // No EndPage here: the next NewPage closes the open page and Finish closes the last one, as
    // the "</Page>" lines below show. The second page stays empty but is still written.
    byRef.NewPage();
    byRef.Finish();
    const auto lines = linesOf(byRef.Memory());
    const auto first = std::find(lines.begin(), lines.end(), "<Page Number=\"1\">");
    ASSERT_NE(first, lines.end());
    // Width and Height stay in pixels, and XS and YS give the millimetres per pixel: 25.4 / 96 =
    // 0.265. Cmp is written as "lzw" although the item holds no data.
    EXPECT_EQ(*(first + 1), "<Item Type=\"Image\" X=\"0.00\" Y=\"0.00\" Width=\"4\" Height=\"3\" "
                            "LY=\"1\" XS=\" 0.265\" YS=\" 0.265\" Cmp=\"lzw\" "
                            "ImageFile=\"pics/a.bmp\"></Item>");
    EXPECT_EQ(*(first + 2), "</Page>");
    EXPECT_EQ(*(first + 3), "<Page Number=\"2\">");
    EXPECT_EQ(*(first + 4), "</Page>");
    EXPECT_EQ(*(first + 5), "</BXDocument>");

    // Embedded data, compressed or plain, decodes to the same bitmap file.
    for (bool compress : {true, false}) {
        TBkXDocument doc;
        // The compression switch is set inside the page callback, after Start, and still governs
        // the picture that follows it.
        const QByteArray bytes = write({[&](TBkXDocumentFilter& f) {
            f.CompressImages = compress;
            f.AcceptGraphic(0, 0, image);
        }});
        ASSERT_TRUE(doc.LoadFromBytes(bytes)) << doc.LoadError();
        const TBkXItem& item = doc.GetPage(0)->Items.at(0);
        EXPECT_EQ(item.Get("Cmp"), compress ? "lzw" : "None");
        // Decoding goes by the item's own Cmp value, so both forms must end in a bitmap file,
        // recognised by its first two bytes "BM".
        const std::vector<uint8_t> bmp = BkXDecodePicture(item, false);
        ASSERT_GE(bmp.size(), 2u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
    }
}

TEST_F(XDocument, NumbersTakeAPointWhateverTheFormatSettingsAndCommasStillRead) {
    // Starts from the English settings and changes the decimal separator alone, so a comma in the
    // output could come from nothing else.
    classlib::TFormatSettings comma = classlib::EnglishFormatSettings();
    comma.DecimalSeparator = ',';
    // Declared outside the block so that the bytes outlive the scoped settings: the document is
    // written under the comma and read back after the block has ended.
    QByteArray bytes;
    {
        classlib::ScopedFormatSettings scoped(comma);
        bytes = write({[&](TBkXDocumentFilter& f) {
            f.TextOut(125, 0, &font, classlib::clWhite, TAlignment::taLeftJustify, "x");
        }});
    }
    EXPECT_NE(bytes.indexOf("X=\"12.50\""), -1) << bytes.constData();
    // Documents written under a decimal comma before hold "12,50".
    for (const QByteArray& x : {QByteArray("12.50"), QByteArray("12,50")}) {
        TBkXDocument doc;
        // Replaces on a copy, so both passes start from the same bytes. The first pass swaps
        // "12.50" for itself and the second for "12,50"; either must read as 12.5.
        ASSERT_TRUE(doc.LoadFromBytes(QByteArray(bytes).replace("12.50", x)));
        long double v = 0;
        ASSERT_TRUE(BkXReadReal(doc.GetPage(0)->Items.at(0).Get("X"), v));
        EXPECT_DOUBLE_EQ(static_cast<double>(v), 12.5);
        EXPECT_DOUBLE_EQ(static_cast<double>(doc.PageWidthMm()), 210.0);
    }
}

TEST(XDocumentReader, ColoursHexAndRunLength) {
    EXPECT_EQ(BkXReadColor("#FF0000"), classlib::clRed);
    EXPECT_EQ(BkXReadColor("#0000ff"), classlib::clBlue);
    // Colour names are not looked up: a value that is not in the "#RRGGBB" form reads as white,
    // even the word "Black". Hex digits are accepted in either case, as the line before shows.
    EXPECT_EQ(BkXReadColor("Black"), classlib::clWhite);
    EXPECT_EQ(BkXColorText(classlib::clRed), "#FF0000");
    // Blanks and line breaks between digits are passed over, even inside a byte: "4", CR LF, "1"
    // makes 0x41. The letters after the last digit add nothing.
    EXPECT_EQ(BkXReadHex("4\r\n1 42zz"), (std::vector<uint8_t>{0x41, 0x42}));
    // The value 1 with three decimals is "1.000", five characters, padded on the left to the width
    // of 6.
    EXPECT_EQ(BkXFormat(1, 6, 3, false), " 1.000");

    // The data mixes the cases of the coder: a short literal, a short run, a run of 300, which is
    // more than the 128 bytes one length byte can stand for, and 200 differing bytes, which also
    // need more than one literal block.
    std::vector<uint8_t> data = {1, 2, 3, 3, 3, 3, 4};
    data.insert(data.end(), 300, 7);
    for (int i = 0; i < 200; ++i)
        data.push_back(static_cast<uint8_t>(i));
    const std::vector<uint8_t> packed = TBkXDocumentFilter::RunLength(data);
    // A literal block of n bytes starts with n - 1, here 1 for two bytes, and fills positions 0 to
    // 2. A run of n starts with 257 - n, so the four 3s give 253 at position 3.
    EXPECT_EQ(packed[0], 1);   // literal 1, 2
    EXPECT_EQ(packed[3], 253); // four repeats of 3
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[packed.size() - 2], 128);
    EXPECT_EQ(packed.back(), '>');
    std::vector<uint8_t> back = TBkXDocumentFilter::RunLengthDecode(packed);
    // The decoder does not stop at the end mark 128 but takes it as a run of 257 - 128 = 129
    // copies of the byte after it, the ">". The surplus is cut off before the comparison.
    ASSERT_EQ(back.size(), data.size() + 129); // the end mark leaves 129 ">" behind the data
    back.resize(data.size());
    EXPECT_EQ(back, data);
}

TEST(XDocumentReader, BadDocumentsAreNotLoaded) {
    const char* prologue = "<?xml version=\"1.0\"?>\n";
    // Pairs of a document and the exact message the loader must give. In the pages whose header
    // lacks a size, the other size is present, so that the message can be traced to one cause.
    const std::pair<std::string, std::string> cases[] = {
        {"", "not a readable document"},
        {std::string(prologue) + "<BXDocument><Header Pagewidth=\"210\"",
         "not a readable document"},
        {std::string(prologue) + "<BXDocument><Page/></BXDocument>", "no header"},
        {std::string(prologue) + "<BXDocument><Header Pageheight=\"297\"/></BXDocument>",
         "page width missing"},
        {std::string(prologue) + "<BXDocument><Header Pagewidth=\"210\"/></BXDocument>",
         "page height missing"},
        {std::string(prologue) +
             "<BXDocument><Header Pagewidth=\"1e9\" Pageheight=\"297\"/></BXDocument>",
         "page size out of range"},
        // An outside entity is neither fetched nor substituted.
        {std::string(prologue) +
             "<!DOCTYPE BXDocument [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
             "<BXDocument><Header Pagewidth=\"&x;\" Pageheight=\"1\"/></BXDocument>",
         "the document declares entities"},
    };
    for (const auto& [text, error] : cases) {
        // A new document per case, so that nothing loaded or reported for an earlier case can
        // carry over.
        TBkXDocument doc;
        EXPECT_FALSE(doc.LoadFromBytes(QByteArray::fromStdString(text))) << text;
        EXPECT_FALSE(doc.DocumentLoaded());
        EXPECT_EQ(doc.LoadError(), error) << text;
        // After a failed load there is no page to draw, and rendering answers with a null pointer
        // instead of throwing.
        EXPECT_EQ(doc.RenderPage(0), nullptr);
    }
}

// Small documents built to make the reader expand them: an entity of 5 kB standing 2,000 times
// (10 MB) in a text, in an attribute, entities nested, a parameter entity. The writer declares no
// entity: a document that does is refused at the declaration, before anything is expanded.
TEST(XDocumentReader, DocumentsThatDeclareEntitiesAreRefused) {
    const std::string head = "<?xml version=\"1.0\"?>\n<!DOCTYPE BXDocument [\n";
    // The entity itself is small; the size comes from the 2,000 references built next, 5,000 *
    // 2,000 = 10,000,000 characters if they were expanded.
    const std::string big = "<!ENTITY big \"" + std::string(5000, 'x') + "\">\n";
    std::string refs;
    for (int i = 0; i < 2000; ++i)
        refs += "&big;";
    const std::string header = "<BXDocument><Header Pagewidth=\"210\" Pageheight=\"297\"/><Page>";
    const std::string tail = "</Page></BXDocument>";
    // The nested case would expand to little: a is 10 characters, b is 8 * 10 = 80, c is 640, and
    // four references give 2,560. It must be refused all the same, because the declaration counts
    // and not the size. The parameter entity would add a default CID to the items.
    const std::pair<const char*, std::string> cases[] = {
        {"text", head + big + "]>" + header + "<Item X=\"1\" Y=\"1\">" + refs + "</Item>" + tail},
        {"attribute", head + big + "]>" + header + "<Item X=\"1\" Y=\"1\" Font=\"" + refs +
                          "\">a</Item>" + tail},
        {"nested", head +
                       "<!ENTITY a \"aaaaaaaaaa\">\n<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">\n]>" +
                       header + "<Item X=\"1\" Y=\"1\">&c;&c;&c;&c;</Item>" + tail},
        {"parameter", head + "<!ENTITY % p \"<!ATTLIST Item CID CDATA 'Injected'>\">\n%p;\n]>" +
                          header + "<Item X=\"1\" Y=\"1\">a</Item>" + tail},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        TBkXDocument doc;
        EXPECT_FALSE(doc.LoadFromBytes(QByteArray::fromStdString(text)));
        // The same message for the four cases shows that they were stopped at the declaration and
        // not by some later limit, and no page is left behind.
        EXPECT_EQ(doc.LoadError(), "the document declares entities");
        EXPECT_EQ(doc.GetPageCount(), 0);
    }
}

// A default declared for an attribute is read once and shared by the items that leave the
// attribute out: 2,000 items under a 5 kB default hold no copy of it each.
TEST(XDocumentReader, DeclaredDefaultsAreSharedNotCopied) {
    // Font is declared twice with different defaults to settle which one counts. Extra carries the
    // 5,000 characters that would cost 10 MB if copied into 2,000 items. The page height is left
    // out of the header tag so that it must come from its declaration.
    std::string text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE BXDocument [\n"
        "<!ATTLIST Item Font CDATA \"Arial\">\n<!ATTLIST Item Font CDATA \"Times\">\n"
        "<!ATTLIST Item Extra CDATA \"" +
        std::string(5000, 'x') +
        "\">\n<!ATTLIST Header Pageheight CDATA \"297\">\n]>\n"
        "<BXDocument><Header Pagewidth=\"210\"/><Page>";
    for (int i = 0; i < 2000; ++i)
        text += "<Item X=\"1\" Y=\"1\">a</Item>";
    // One more item that gives its own Font, to show that a written attribute takes precedence
    // over the declared default.
    text += "<Item X=\"1\" Y=\"1\" Font=\"Courier New\">b</Item></Page></BXDocument>";
    TBkXDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(QByteArray::fromStdString(text))) << doc.LoadError();
    EXPECT_EQ(doc.PageHeightMm(), 297); // the header's declared default
    const std::vector<TBkXItem>& items = doc.GetPage(0)->Items;
    ASSERT_EQ(items.size(), 2001u);
    // Takes the first and the last of the 2,000 plain items; index 2000 is the extra one with its
    // own font. The braces copy the items, so the Defaults comparison below also covers copies.
    for (const TBkXItem& item : {items.front(), items[1999]}) {
        EXPECT_EQ(item.Get("Extra").size(), 5000u);
        EXPECT_EQ(item.Get("Font"), "Arial");  // the first declaration holds
        EXPECT_EQ(item.Attributes.size(), 2u); // X and Y: nothing copied in
        EXPECT_EQ(item.Defaults, items.front().Defaults);
    }
    EXPECT_EQ(items.back().Get("Font"), "Courier New");
    // An attribute that is neither written nor declared is reported as absent.
    EXPECT_FALSE(items.back().Has("Nothing"));
}

// A document naming an outside DTD: nothing of it is read. Entities it would define stay
// unexpanded, attribute defaults it would give are not added, and a DTD that is a FIFO does not
// hold the load (it would block the viewer's thread until someone wrote to it).
TEST(XDocumentReader, AnOutsideDtdIsNeverRead) {
    QTemporaryDir dir;
    const QString dtd = dir.filePath("outside.dtd");
    {
        // The file is closed at the end of this block, so its contents are on disk before a load
        // could look at them.
        QFile f(dtd);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<!ENTITY place \"Z\xC3\xBCrich-Ost\">\n<!ATTLIST Item CID CDATA \"Injected\">\n");
    }
    const QString fifo = dir.filePath("pipe.dtd");
    // Opening a FIFO for reading blocks until some process opens it for writing, which makes any
    // attempt to read this DTD visible as a load that does not return.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto document = [](const QString& system) {
        return ("<?xml version=\"1.0\"?>\n<!DOCTYPE BXDocument SYSTEM \"" + system.toUtf8() +
                "\">\n<BXDocument><Header Pagewidth=\"210\" Pageheight=\"297\"/>"
                "<Page><Item X=\"1\" Y=\"1\">at &place;</Item></Page></BXDocument>");
    };

    TBkXDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(document(dtd))) << doc.LoadError();
    ASSERT_EQ(doc.GetPageCount(), 1);
    const TBkXItem& item = doc.GetPage(0)->Items.at(0);
    // The reference to the undefined entity is dropped and the text before it kept. Had the DTD
    // been read, the place name would follow, and the item would have the CID default checked
    // next.
    EXPECT_EQ(item.Text, "at ");
    EXPECT_FALSE(item.Has("CID"));

    // The load runs on its own thread so that the test can time it. The lambda refers to locals of
    // the test, which stay alive because the future, declared later, is destroyed first and waits
    // for the thread.
    auto loading = std::async(std::launch::async, [&] {
        TBkXDocument fromPipe;
        return fromPipe.LoadFromBytes(document(fifo));
    });
    bool returned = loading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the load waited on the FIFO";
    // Unblocks a load that opened the FIFO, so that the test ends either way.
    for (int attempt = 0; !returned && attempt < 100; ++attempt) {
        // With O_NONBLOCK, opening for writing fails at once when nobody is reading, instead of
        // blocking the test too. When a reader is waiting, the open releases it and the close
        // gives it end of file. The loop makes at most 100 attempts of 100 ms, about ten seconds.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        returned = loading.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
    }
    ASSERT_TRUE(returned);
    EXPECT_TRUE(loading.get());
}

// A small document by hand: the declared defaults, layers, regions and a broken picture.
const char* handDocument =
    "<?xml version=\"1.0\"?>\r\n<!DOCTYPE BXDocument [\r\n<!ATTLIST Item LY CDATA \"0\">\r\n"
    "<!ATTLIST Item Type CDATA \"Text\">\r\n<!ATTLIST Item Font CDATA \"Arial\">\r\n]>\r\n"
    "<BXDocument><Header Pagewidth=\"50\" Pageheight=\"40\"><Orientation>Landscape</Orientation>"
    "</Header><Page Number=\"1\">"
    "<Item X=\"10\" Y=\"10\" Height=\"12\" Color=\"#000000\" CID=\"Label1\" DBR=\"4\">Hello "
    "&lt;World&gt;</Item>"
    "<Item Type=\"Graphic\" LY=\"2\" X=\"0\" Y=\"0\" Width=\"20\" Height=\"5\" SP=\"0\" "
    "Color=\"#0000FF\" BC=\"#00FF00\" FT=\"Fill\"></Item>"
    "<Item Type=\"Graphic\" LY=\"3\" X=\"30\" Y=\"30\" Width=\"10\" Height=\"5\" SP=\"0\" "
    "Color=\"#0000FF\" BC=\"#FF0000\" FT=\"Fill\"></Item>"
    "<Item Type=\"Image\" LY=\"1\" X=\"1\" Y=\"1\" Cmp=\"lzw\" CID=\"Pic\">ZZ12</Item>"
    "<Item Type=\"Band\" LY=\"1\" X=\"0\" Y=\"300\" Width=\"150\" Height=\"20\" CID=\"Detail\" "
    "DBR=\"2\"></Item>"
    "</Page><Page Number=\"7\"><Item X=\"1\" Y=\"1\">hello again</Item></Page></BXDocument>";

// Uses handDocument, a page of 50 by 40 mm whose first item leaves Type, LY and Font to the
// declared defaults. Rendering also fills the regions used to find a control or band under a
// point, so the position checks follow a render at a known zoom.
TEST(XDocumentReader, RendersLayersRegionsAndSearch) {
    TBkXDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(handDocument)) << doc.LoadError();
    EXPECT_EQ(doc.GetPageCount(), 2);
    EXPECT_TRUE(doc.Landscape());
    // The header has no PaperName, and the document answers with this word in its place.
    EXPECT_EQ(doc.PaperName(), "Unknown");
    EXPECT_EQ(doc.GetPage(0)->Items[0].Text, "Hello <World>");
    EXPECT_EQ(doc.GetPage(0)->Items[0].Kind(), "text"); // declared default

    // Set before rendering, since the search mark is painted into the page. It matches "World"
    // regardless of case.
    doc.SetSearchText("WORLD");
    for (int zoom : {50, 200}) {
        doc.SetZoomFactor(zoom);
        auto bm = doc.RenderPage(0);
        ASSERT_NE(bm, nullptr);
        EXPECT_EQ(bm->Width(), std::lround(doc.PageWidthPixels() * zoom / 100.0));
        const QImage img = bm->image();
        // Pixels per millimetre at this zoom: 96 / 25.4 is 3.78, so 1.89 at 50 % and 7.56 at 200
        // %. Multiplying by it lets the same millimetre positions be probed at both zooms.
        const double f = 96 / 25.4 * zoom / 100;
        // The filled rectangle of layer 2 in green; the layer-3 item is not drawn.
        EXPECT_EQ(QColor(img.pixel(int(5 * f), int(2 * f))), QColor(0, 255, 0));
        // The point (35, 32) mm is inside the rectangle at 30, 30 of 10 by 5 mm, which would be
        // red if it were drawn.
        EXPECT_EQ(QColor(img.pixel(int(35 * f), int(32 * f))), QColor(255, 255, 255));
        // The found text is framed in red at its top-left corner.
        EXPECT_EQ(QColor(img.pixel(int(std::lround(10 * f)) + 2, int(std::lround(10 * f)))),
                  QColor(255, 0, 0));
    }
    doc.SetZoomFactor(100);
    // The regions belong to the last rendering. The page is drawn again at 100 % because the
    // regions of the 200 % pass would not match the positions computed below.
    ASSERT_NE(doc.RenderPage(0), nullptr);
    ASSERT_EQ(doc.ControlRegions().size(), 1u); // the broken picture is skipped
    const TBkXRegion r = doc.ControlRegions()[0];
    std::string name;
    int record = -1;
    // One pixel in from the corner is inside the region. The call returns the control's text and
    // fills in the name from CID and the record number from DBR.
    EXPECT_EQ(doc.GetControlFromPosition(r.X + 1, r.Y + 1, name, record), "Hello <World>");
    EXPECT_EQ(name, "Label1");
    EXPECT_EQ(record, 4);
    // The edge is outside: the name is cleared and the record number kept.
    EXPECT_EQ(doc.GetControlFromPosition(r.X, r.Y + 1, name, record), "");
    EXPECT_EQ(name, "");
    EXPECT_EQ(record, 4);
    // The band's Y of 300 is tenths of a millimetre: 300 * 96 / 25.4 / 10 = 113.4, rounded to 113.
    // That is the band's lower edge, so row 112 hits the band and row 114 does not.
    const int bandY = std::lround(300 * 96 / 25.4 / 10);
    EXPECT_EQ(doc.GetBandFromPosition(10, bandY - 1, name, record), "band");
    EXPECT_EQ(name, "Detail");
    EXPECT_EQ(record, 2);
    EXPECT_EQ(doc.GetBandFromPosition(10, bandY + 1, name, record), "");

    // The index is built before the searches, which run over it and cover both pages.
    doc.MakeTextIndex();
    const auto found = doc.FindText("HELLO", false);
    ASSERT_EQ(found.size(), 2u);
    // Found places count pages from 0, whatever the Number attribute says: the second page is
    // numbered 7 in the document and reported as 1.
    EXPECT_EQ(found[1]->Page, 1);
    // The second argument asks for matching case, and no text holds "HELLO" in capitals.
    EXPECT_TRUE(doc.FindText("HELLO", true).empty());
    EXPECT_TRUE(doc.FindText("", false).empty());
    // Pages are counted from 0, so with two pages the index 2 is already past the end.
    EXPECT_EQ(doc.RenderPage(2), nullptr);
    EXPECT_NE(doc.RenderThumbnail(1, classlib::TRect(0, 0, 100, 100)), nullptr);
}

// A text of 9 MB is drawn as far as it can show, across the page at most: measuring and drawing
// it whole held the viewer for seconds a page.
TEST(XDocumentReader, ALongTextIsDrawnAsFarAsThePageReaches) {
    // One unbroken word, so there is no blank at which the drawing could stop or wrap.
    const std::string text(9'000'000, 'W');
    TBkXDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(QByteArray::fromStdString(
        "<?xml version=\"1.0\"?>\n<BXDocument><Header Pagewidth=\"210\" Pageheight=\"297\"/>"
        "<Page><Item Type=\"Text\" LY=\"0\" X=\"10\" Y=\"10\" Height=\"10\" Font=\"Arial\" "
        "Color=\"#000000\" CID=\"Long\">" +
        text + "</Item></Page></BXDocument>")))
        << doc.LoadError();
    for (int zoom : {25, 100}) {
        doc.SetZoomFactor(zoom);
        const auto page = doc.RenderPage(0);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(doc.ControlRegions().size(), 1u);
        const TBkXRegion& r = doc.ControlRegions()[0];
        EXPECT_EQ(r.ControlText.size(), text.size()); // the text itself stays whole
        // The measured width must reach past the right edge, as the text does, yet stay below
        // three page diagonals. At 100 % the page is about 794 by 1,123 pixels and the diagonal
        // about 1,376, so the bound is near 4,130 pixels and not the width of nine million
        // letters.
        EXPECT_GT(r.X + r.Width, page->Width());
        EXPECT_LT(r.Width, 3 * std::hypot(page->Width(), page->Height())) << "zoom " << zoom;
        // Drawn to the page's right edge.
        const QImage image = page->image();
        bool inked = false;
        // Looks for a pixel that is not white in the last 20 columns, within the rows of the
        // text's region clipped to the image. Text cut too early would leave this strip blank.
        for (int x = image.width() - 20; x < image.width(); ++x)
            for (int y = std::max(0, r.Y); y < std::min(image.height(), r.Y + r.Height); ++y)
                inked = inked || QColor(image.pixel(x, y)) != QColor(Qt::white);
        EXPECT_TRUE(inked) << "zoom " << zoom;
    }
    doc.MakeTextIndex();
    // The whole text is indexed as one item, so a word that occurs in it at millions of places is
    // found once.
    EXPECT_EQ(doc.FindText(std::string(20, 'W'), true).size(), 1u);
}

// Millions of characters that take no room (soft hyphens: a 4.5 MB file) are drawn as far as
// they could show, a few a pixel of the page at most: measured and drawn whole they took seconds
// a paint.
TEST(XDocumentReader, CharactersThatTakeNoRoomAreDrawnAsFewAsCouldShow) {
    TBkXDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(QByteArray::fromStdString(
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<BXDocument><Header Pagewidth=\"210\" "
        "Pageheight=\"297\"/><Page><Item Type=\"Text\" LY=\"0\" X=\"10\" Y=\"10\" Height=\"10\" "
        "Font=\"Arial\" Color=\"#000000\">" +
        std::string(4'500'000, '\xAD') + "</Item></Page></BXDocument>")))
        << doc.LoadError();
    // The byte 0xAD is a soft hyphen in windows-1252. The text is kept with one byte per
    // character, so its size equals the number of characters; UTF-8 would double it.
    ASSERT_EQ(doc.GetPage(0)->Items[0].Text.size(), 4'500'000u);
    // Drawn into a metafile and not a bitmap, because the metafile keeps the text that was handed
    // to the drawing call and its length can be counted.
    classlib::TMetafile page;
    page.SetWidth(doc.PageWidthPixels());
    page.SetHeight(doc.PageHeightPixels());
    {
        // The canvas lives in its own block so that it is gone, and its recording complete, before
        // the metafile is read.
        classlib::TMetafileCanvas canvas(page);
        ASSERT_TRUE(doc.RenderPageToCanvas(canvas, 0));
    }
    const controls_support::Texts drawn = controls_support::PageTexts(page);
    ASSERT_EQ(drawn.size(), 1u);
    // Counted through QString, since a soft hyphen takes two bytes in UTF-8 and the byte count
    // would be twice the number of characters.
    const size_t characters = QString::fromStdString(drawn[0]).size();
    const double diagonal = std::hypot(page.Width(), page.Height());
    // More characters than the diagonal has pixels, so the text is not cut too short, and fewer
    // than eight per pixel, so the amount follows the page and not the document.
    EXPECT_GT(characters, diagonal);
    EXPECT_LT(characters, 8 * diagonal) << "of 4,500,000";
}

// A large document is read in parts at once, cut where pages begin: the parts give what one read
// gives, a cut that falls inside a comment has the whole read as one, and a fault in a later
// part is named as for a small document.
TEST(XDocumentReader, ALargeDocumentReadInPartsGivesWhatOneReadGives) {
    // Builds 24,000 pages of five items, with middle put between the two halves and last placed
    // just before the closing tag. The page numbers run on across the middle, so a page lost,
    // doubled or out of order shows in its text.
    const auto document = [](const std::string& middle, const std::string& last) {
        std::string text = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<BXDocument>"
                           "<Header Pagewidth=\"210\" Pageheight=\"297\"><Title>Z\xFC"
                           "rich</Title><Orientation>Landscape</Orientation></Header>\n";
        const auto pages = [&](int from, int to) {
            for (int p = from; p < to; ++p) {
                text += "<Page Number=\"" + std::to_string(p) + "\">\r\n";
                for (int i = 0; i < 5; ++i)
                    text += "<Item Type=\"Text\" X=\"10\" Y=\"" + std::to_string(10 * i) +
                            "\" Font=\"Arial &amp; Co\">Z\xFCrich " + std::to_string(p) +
                            "</Item>\r\n";
                text += "</Page>\r\n";
            }
        };
        pages(1, 12001);
        text += middle;
        pages(12001, 24001);
        return text + last + "</BXDocument>";
    };
    // A comment of more than 6 MB filled with what looks like page starts. A cut that goes by the
    // text of the tag alone lands inside it, where the parts are not readable by themselves.
    std::string comment = "<!-- ";
    while (comment.size() < (6 << 20))
        comment += "<Page Number=\"0\"> ";
    comment += "-->";
    struct Case {
        const char* what;
        std::string text;
        // The expected page count; a negative one marks a document that must fail to load.
        int pages;
    };
    const Case cases[] = {
        {"plain", document("", ""), 24000},
        {"a comment where the cuts fall", document(comment, ""), 24000},
        {"a page left open at the end", document("", "<Page><Item>"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the premise of the test: if the generated text shrank, the cases might still pass
        // without being large documents.
        ASSERT_GT(c.text.size(), 8u << 20);
        TBkXDocument doc;
        if (c.pages < 0) {
            EXPECT_FALSE(doc.LoadFromBytes(QByteArray::fromStdString(c.text)));
            EXPECT_EQ(doc.LoadError(), "not a readable document");
            continue;
        }
        ASSERT_TRUE(doc.LoadFromBytes(QByteArray::fromStdString(c.text))) << doc.LoadError();
        ASSERT_EQ(doc.GetPageCount(), c.pages);
        EXPECT_TRUE(doc.Landscape());
        // The first and last page and pages next to the quarter points, among them index 12000,
        // the first page after the middle. Index p holds the page numbered p + 1.
        for (int p : {0, 5999, 6000, 12000, 17999, 23999}) {
            const std::vector<TBkXItem>& items = doc.GetPage(p)->Items;
            ASSERT_EQ(items.size(), 5u) << p;
            // The last item of a page has i = 4, hence Y = 40. The u-umlaut is still the single
            // byte 0xFC, and "&amp;" in the font name is read as "&", so encoding and entities
            // hold in the later parts too.
            EXPECT_EQ(items[4].Text, "Z\xFCrich " + std::to_string(p + 1));
            EXPECT_EQ(items[4].Get("Y"), "40");
            EXPECT_EQ(items[4].Get("Font"), "Arial & Co");
        }
    }
}

// The writer writes no document the viewer would refuse: a text longer than the viewer shows,
// or a document beyond its bound, is refused before anything is written, in a file and in
// memory alike; a document just under the bound opens.
TEST_F(XDocument, TheWriterSaysTheViewersLimits) {
    // Hides the fixture's font of the same name; the loops below use this one.
    classlib::TFont font;
    font.SetName("Arial");
    font.SetSize(10);
    const std::string tenMillion(BkXTextLimit, 'W');
    const std::string path = Path("limit.bkx");
    struct Case {
        std::string file;
        int texts;
        size_t length;
        const char* says;
    };
    // The first case breaks the limit for a single text by one character. The others keep to it
    // but write seven texts of 10 MB, and 70 MB is beyond the 64 MB for a document. Six such
    // texts, about 60 MB, are the accepted case further down.
    const Case cases[] = {
        {path, 1, BkXTextLimit + 1, "longer than the document viewer shows (10 MB)"},
        {path, 7, BkXTextLimit, "larger than 64 MB, the most the document viewer opens"},
        {"", 7, BkXTextLimit, "larger than 64 MB, the most the document viewer opens"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.texts));
        TBkXDocumentFilter writer(c.file);
        writer.Start(2100, 2970, &font);
        writer.NewPage();
        const std::string text(c.length, 'W');
        // The refusal comes as an exception from a TextOut, at the latest from the last one.
        // Reaching the line after the loop means that nothing was refused.
        try {
            for (int i = 0; i < c.texts; ++i)
                writer.TextOut(100, 100 + i * 10, &font, classlib::clWhite,
                               TAlignment::taLeftJustify, text);
            ADD_FAILURE() << "written whole";
        } catch (const EBkError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // The writers were destroyed without Finish, and the directory must hold no file from them,
    // neither the target nor a partial one.
    EXPECT_EQ(FilesIn(dir.path()), QStringList());

    {
        // The writer goes out of scope before the load, so the file is complete and closed when it
        // is read.
        TBkXDocumentFilter writer(path);
        writer.Start(2100, 2970, &font);
        writer.NewPage();
        for (int i = 0; i < 6; ++i)
            writer.TextOut(100, 100 + i * 10, &font, classlib::clWhite, TAlignment::taLeftJustify,
                           tenMillion);
        writer.Finish();
    }
    TBkXDocument doc;
    EXPECT_TRUE(doc.LoadFromFile(path)) << doc.LoadError();
    EXPECT_EQ(doc.GetPage(0)->Items.size(), 6u);
}

TEST_F(XDocument, TheReferenceReportValidatesAndLoadsBack) {
    const std::string path = Path("reference.bkx");
    {
        TBkXDocumentFilter f(path);
        // The report drives the filter itself here, from start to finish, so the test makes no
        // Start or NewPage calls. With a file name the filter owns its stream, unlike the
        // documents kept in memory.
        built.Report->ExportToFilter(&f);
        EXPECT_TRUE(f.OwnsStream());
    }
    // Validates against the DTD that the document carries in its own prologue. Without the tool
    // the test ends here as skipped, including the load, print and conversion checks below.
    const ToolRun lint = RunTool("xmllint", {"--valid", "--noout", QString::fromStdString(path)});
    if (!lint.Found)
        GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(lint.ExitCode, 0) << lint.Err;
    // The page header's rule, once per page.
    const std::string written = ReadAll(QString::fromStdString(path));
    size_t rules = 0;
    // Finds the horizontal lines and counts those whose next CID is exactly Rule. The compared
    // text, with closing quote and blank, is 11 characters, so a name such as Rule1 does not
    // count. Two pages give two.
    for (size_t at = written.find("SP=\"2\""); at != std::string::npos;
         at = written.find("SP=\"2\"", at + 1))
        rules += written.compare(written.find("CID=", at), 11, "CID=\"Rule\" ") == 0;
    EXPECT_EQ(rules, 2u);

    TBkXDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(path)) << doc.LoadError();
    EXPECT_EQ(doc.GetPageCount(), 2);
    doc.MakeTextIndex();
    EXPECT_FALSE(doc.FindText("Sales by area", true).empty());
    EXPECT_FALSE(doc.FindText("Note 40 of the stretching memo", true).empty());
    // Printed: every page, its texts on the printer's pages.
    auto fake = std::make_shared<classlib::TFakePrinter>();
    classlib::TPrinterList printers;
    printers.Devices.push_back(fake);
    printers.DefaultIndex = 0;
    // Installed before the printer object is created, so that the printer finds the fake device as
    // the default. The test keeps a shared pointer to the device to read what was printed.
    classlib::SetPrinterDevices(printers);
    {
        // The printer is destroyed before the printed pages are examined. Both pages belong to a
        // single print job.
        classlib::TPrinter printer;
        doc.Print(printer);
    }
    ASSERT_EQ(fake->Documents().size(), 1u);
    ASSERT_EQ(fake->Documents()[0].Pages.size(), 2u);
    const auto texts = classlib::TFakePrinter::PageTexts(fake->Documents()[0].Pages[0]);
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Sales by area"), texts.end());

    // Converted to PDF: the texts are there and the file is sound.
    const std::string pdf = Path("reference.pdf");
    doc.SaveAsPDFFile(pdf);
    const ToolRun qpdf = RunTool("qpdf", {"--check", QString::fromStdString(pdf)});
    if (qpdf.Found) {
        EXPECT_EQ(qpdf.ExitCode, 0) << qpdf.Out << qpdf.Err;
    }
    // The "-" sends the extracted text to standard output, where the test reads it.
    const ToolRun text = RunTool("pdftotext", {QString::fromStdString(pdf), "-"});
    if (text.Found) {
        EXPECT_NE(text.Out.find("Sales by area"), std::string::npos) << text.Out;
        EXPECT_NE(text.Out.find("Note 40 of the stretching memo"), std::string::npos);
    }

    // Converted to a page file that the page store reads back.
    const std::string pages = Path("reference.bkp");
    doc.SaveAsBkPFile(pages);
    TBkPageList list;
    list.LoadFromFile(QString::fromStdString(pages));
    // The page file keeps the page count of the document it was converted from.
    EXPECT_EQ(list.Count(), 2);
    auto page = doc.RenderPage(0);
    ASSERT_NE(page, nullptr);
    const QString png = QString::fromStdString(Path("page1.png"));
    ASSERT_TRUE(page->image().save(png));
    const ToolRun check = RunTool("pngcheck", {png});
    if (check.Found) {
        EXPECT_EQ(check.ExitCode, 0) << check.Out;
    }
    // When this environment variable is set, the rendered page is also saved under the path it
    // gives, outside the temporary directory, for looking at by eye.
    if (const char* keep = std::getenv("KX_KEEP_XML_PAGE"))
        page->image().save(keep);
}

} // namespace xml_document_test

namespace xml_document_test {

// A word's box on its page (points from the top left) as pdftotext finds it.
struct PdfWord {
    // Counted from 0; -1 means that the word was not found.
    int Page = -1;
    double X = 0, Y = 0;
};
// Goes through the output line by line, counting "<page " tags, and stops at the first line
// holding the word, so a repeated word gives its first place. The page number is right because a
// page's tag precedes its words.
PdfWord findWord(const std::string& bbox, const std::string& word) {
    PdfWord found;
    int page = -1;
    std::istringstream in(bbox);
    for (std::string line; std::getline(in, line);) {
        if (line.find("<page ") != std::string::npos)
            ++page;
        if (line.find(">" + word + "</word>") == std::string::npos)
            continue;
        // Cuts the value out from between the quotes: the start is the name's position plus its
        // length plus 2 for the "=" and the opening quote. A missing or unreadable value gives -1,
        // which fails the position checks.
        auto attribute = [&](const std::string& name) {
            const size_t at = line.find(name + "=\"");
            if (at == std::string::npos)
                return -1.0;
            const size_t from = at + name.size() + 2;
            return platform::readReal(line.substr(from, line.find('"', from) - from)).value_or(-1);
        };
        found = {page, attribute("xMin"), attribute("yMin")};
        break;
    }
    return found;
}

TEST_F(XDocument, ConvertedToPDFTheTextsStandAtTheirMillimetres) {
    const QByteArray bytes = write({[&](TBkXDocumentFilter& f) {
                                        f.TextOut(250, 400, &font, classlib::clBlack,
                                                  TAlignment::taLeftJustify, "First (page)");
                                    },
                                    [&](TBkXDocumentFilter& f) {
                                        f.TextOut(1000, 1500, &font, classlib::clBlack,
                                                  TAlignment::taLeftJustify, "Second page");
                                    }},
                                   2100, 2970);
    TBkXDocument doc;
    // A document without content converts to an empty stream and does not throw.
    EXPECT_TRUE(doc.SaveAsPDFStream().empty()); // nothing loaded
    ASSERT_TRUE(doc.LoadFromBytes(bytes));
    doc.SetZoomFactor(50); // the conversion works at 100 % whatever the viewer's zoom
    const std::string path = Path("doc.pdf");
    doc.SaveAsPDFFile(path);
    // The conversion must leave the viewer's zoom as it found it.
    EXPECT_EQ(doc.GetZoom(), 50);
    const ToolRun qpdf = RunTool("qpdf", {"--check", QString::fromStdString(path)});
    if (!qpdf.Found)
        GTEST_SKIP() << "qpdf is not installed";
    EXPECT_EQ(qpdf.ExitCode, 0) << qpdf.Out << qpdf.Err;
    const ToolRun bbox = RunTool("pdftotext", {"-bbox", QString::fromStdString(path), "-"});
    ASSERT_TRUE(bbox.Found);
    // The page's exact size in points.
    EXPECT_NE(bbox.Out.find("<page width=\"595.28"), std::string::npos) << bbox.Out;
    EXPECT_NE(bbox.Out.find("height=\"841.89"), std::string::npos) << bbox.Out;
    // Points per millimetre. A page of 210 by 297 mm is 595.28 by 841.89 points, and the text at
    // 1000 tenths stands at 100 * 72 / 25.4 = 283.5 points.
    constexpr double pt = 72 / 25.4;
    const PdfWord first = findWord(bbox.Out, "First");
    const PdfWord second = findWord(bbox.Out, "Second");
    EXPECT_EQ(first.Page, 0);
    EXPECT_EQ(second.Page, 1);
    EXPECT_NEAR(second.X, 100 * pt, 1);
    EXPECT_NEAR(first.X, 25 * pt, 1);
    // The glyphs' tops lie just below the text's top edge.
    EXPECT_GE(second.Y, 150 * pt - 1);
    EXPECT_LE(second.Y, 150 * pt + 3);
    EXPECT_GE(first.Y, 40 * pt - 1);
    EXPECT_LE(first.Y, 40 * pt + 3);
}

TEST_F(XDocument, ConcatenatedRunsAndComposedDocumentsKeepEveryPage) {
    TBkXDocumentFilter writer("");
    // Set before the first export, so that the end of a run leaves the document open and the next
    // run goes on with its page numbers. EndConcat then writes the closing tag.
    writer.Concatenating = true;
    built.Report->ExportToFilter(&writer);
    built.Report->ExportToFilter(&writer);
    writer.EndConcat();
    EXPECT_FALSE(writer.Active());
    // Two runs of two pages are numbered through to 4, not from 1 again.
    EXPECT_NE(writer.Memory().indexOf("<Page Number=\"4\">"), -1);
    EXPECT_TRUE(writer.Memory().endsWith("</Page>\r\n</BXDocument>\r\n"));
    TBkXDocument joined;
    ASSERT_TRUE(joined.LoadFromBytes(writer.Memory())) << joined.LoadError();
    EXPECT_EQ(joined.GetPageCount(), 4);

    // Composed page by page from other documents, then numbered.
    auto numbered = [&](const std::string& text) {
        return write({[&](TBkXDocumentFilter& f) {
            f.TextOut(100, 100, &font, classlib::clBlack, TAlignment::taLeftJustify, text);
        }});
    };
    // Each source has one page holding the tokens #P and #N, which are replaced later by the
    // page's place and the page count of the composed document.
    TBkXDocument a, b, composed;
    ASSERT_TRUE(a.LoadFromBytes(numbered("A: #P of #N")));
    ASSERT_TRUE(b.LoadFromBytes(numbered("B: #P of #N")));
    // Pages can be added after InitialiseDoc has given the document a title and a size in
    // millimetres; before that the call returns false.
    EXPECT_FALSE(composed.AddPage(a, 0)); // nothing to add to yet
    ASSERT_TRUE(composed.InitialiseDoc("Composed #P", 210, 297));
    EXPECT_EQ(composed.GetPageCount(), 0);
    ASSERT_TRUE(composed.AddPage(a, 0));
    ASSERT_TRUE(composed.AddPage(b, 0));
    // The index counts from 0, so 3 is the last page of the joined document.
    ASSERT_TRUE(composed.AddPage(joined, 3));
    // The same source page a second time. It is numbered on its own, giving "A: 1 of 4" and "A: 4
    // of 4", so the two additions do not share their text.
    ASSERT_TRUE(composed.AddPage(a, 0));
    // The source has a single page, so index 1 does not exist. The refused call leaves the page
    // count at 4.
    EXPECT_FALSE(composed.AddPage(b, 1));
    ASSERT_TRUE(composed.ReNumberpages("#P", "#N"));
    ASSERT_EQ(composed.GetPageCount(), 4);
    EXPECT_EQ(composed.GetPage(0)->Items.at(0).Text, "A: 1 of 4");
    EXPECT_EQ(composed.GetPage(1)->Items.at(0).Text, "B: 2 of 4");
    EXPECT_EQ(composed.GetPage(3)->Items.at(0).Text, "A: 4 of 4");
    EXPECT_EQ(composed.GetPage(2)->Items.size(), joined.GetPage(3)->Items.size());
    const std::string path = Path("composed.bkx");
    ASSERT_TRUE(composed.SaveToFile(path));
    // Renumbering works on the pages' items: the token in the title is still there afterwards.
    EXPECT_NE(ReadAll(QString::fromStdString(path)).find("<Title>Composed #P</Title>"),
              std::string::npos);
    const ToolRun lint = RunTool("xmllint", {"--valid", "--noout", QString::fromStdString(path)});
    if (lint.Found) {
        EXPECT_EQ(lint.ExitCode, 0) << lint.Err;
    }
}

// The HTML page is named after the report that ran, else after the document's own title.
TEST_F(XDocument, TheHtmlPageTakesTheReportsOrTheDocumentsTitle) {
    built.Report->SetReportTitle("Sales by area");
    TBkXDocument run;
    // Fills the document straight from the report without a file or a filter made by the test. The
    // title checked next is the one set on the report.
    ASSERT_TRUE(run.RunReport(built.Report));
    EXPECT_NE(run.SaveAsHTMLStream(dir.path().toStdString()).find("<title>Sales by area</title>"),
              std::string::npos);
    TBkXDocument titled;
    ASSERT_TRUE(titled.InitialiseDoc("Z\xFCrich-Ost zones", 210, 297));
    EXPECT_NE(titled.SaveAsHTMLStream().find("<title>Z\xFCrich-Ost zones</title>"),
              std::string::npos);
}

TEST_F(XDocument, ConversionsRenumberReplaceAndWriteHTML) {
    auto* image = new TBkImage(built.Form.get());
    image->SetName("Pic");
    image->SetBounds(0, 0, 6, 4);
    const QByteArray bytes = write({[&](TBkXDocumentFilter& f) {
                                        f.TextOut(100, 100, &font, classlib::clBlack,
                                                  TAlignment::taLeftJustify, "Page #P of #N");
                                        // Characters that mean something in HTML, to follow them
                                        // through loading, two rewrites of the document and the
                                        // conversion.
                                        f.TextOut(100, 200, &font, classlib::clBlack,
                                                  TAlignment::taLeftJustify, "<b> & co");
                                        f.AcceptGraphic(10, 100, image); // lzw, the default
                                    },
                                    [&](TBkXDocumentFilter& f) {
                                        f.TextOut(100, 100, &font, classlib::clBlack,
                                                  TAlignment::taLeftJustify, "Page #P of #N");
                                    },
                                    [&](TBkXDocumentFilter& f) {
                                        f.TextOut(100, 100, &font, classlib::clBlack,
                                                  TAlignment::taLeftJustify, "Page #P of #N");
                                    }});
    TBkXDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(bytes));
    // Both operations change the loaded document in place. Renumbering comes first, so that the "
    // of " between the two numbers is there for ReplaceToken to change on the three pages.
    ASSERT_TRUE(doc.ReNumberpages("#P", "#N"));
    ASSERT_EQ(doc.GetPageCount(), 3);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(doc.GetPage(p)->Items.at(0).Text, "Page " + std::to_string(p + 1) + " of 3");
    ASSERT_TRUE(doc.ReplaceToken(" of ", " from "));
    ASSERT_EQ(doc.GetPageCount(), 3);
    EXPECT_EQ(doc.GetPage(2)->Items.at(0).Text, "Page 3 from 3");
    // The second item holds neither token and comes through unchanged, in its unescaped form; the
    // escaping is done again when the HTML is written.
    EXPECT_EQ(doc.GetPage(0)->Items.at(1).Text, "<b> & co");

    const std::string path = Path("doc.html");
    doc.SaveAsHTMLFile(path);
    const std::string html = ReadAll(QString::fromStdString(path));
    // A document without a title is named after its file.
    EXPECT_NE(html.find("<title>doc</title>"), std::string::npos) << html;
    EXPECT_NE(html.find("\r\n&lt;b&gt; &amp; co\r\n"), std::string::npos) << html;
    EXPECT_EQ(html.find("!bgcolor"), std::string::npos);
    EXPECT_NE(html.find("background-color:transparent"), std::string::npos);
    // The picture goes into a file of its own next to the page, numbered from 0, and the page
    // refers to it by a relative name. The next check looks for that file in the same directory.
    EXPECT_NE(html.find("<img src=\"Image0.jpg\""), std::string::npos) << html;
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Image0.jpg")));
    const ToolRun lint = RunTool("xmllint", {"--html", "--noout", QString::fromStdString(path)});
    if (lint.Found) {
        EXPECT_EQ(lint.ExitCode, 0) << lint.Err;
    }
}

} // namespace xml_document_test
