/*
 * Writes a finished report as an XML document of pages and items, and supplies the escaping,
 * number, colour and hex text that such a document needs. The base filter owns the output, a file
 * committed at the end or a block of memory, and its WriteToStream counts what goes out against a
 * size limit. The document writer builds on it: Start opens the output and writes the header,
 * NewPage opens a page, the text, band and graphic calls add one item each, and Finish closes the
 * tags and commits. While Concatenating is set Finish does nothing, so that several reports can
 * share one document until EndConcat.
 */
#include "report/output/xml_document_filter.h"

#include "classlib/format/date_time.h"
#include "classlib/graphics/bitmap.h"
#include "platform/numbers.h"
#include "platform/text_codec.h"
#include "report/controls/printables/document_controls.h"
#include "report/controls/printables/shape_controls.h"
#include "report/core/printable.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/output/lzw.h"
#include "report/output/output_file.h"
#include "report/output/xml_document.h"

#include <QChar>
#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace report {

namespace {
constexpr const char* XDocFilterName = "BkX document (XML)";
// One typographic point in tenths of a millimetre: 254 tenths to the inch, 72 points to the inch,
// about 3.53.
constexpr long double xPointInTenthMm = 254.0L / 72.0L;
constexpr long double PixelToMm = 25.4L / classlib::ScreenPixelsPerInch;

// Registering and unregistering both build the class description here, so that they name the same
// filter under the same name.
TBkExportFilterClass xDocumentFilterClass() {
    return BkExportFilterClassOf<TBkXDocumentFilter>("TBkXDocumentFilter");
}

// Rounds half away from zero. Infinity and NaN are caught first, because llround has no defined
// result for them.
std::string xInt(long double v) {
    if (!std::isfinite(v))
        return "0";
    return std::to_string(static_cast<long long>(std::llround(v)));
}

// An item's text the viewer would refuse: it counts the text's UTF-8 bytes.
void xCheckItemText(std::string_view text) {
    // The exact count below converts the whole text, so it is made only when the text could be too
    // long: up to 3,333,333 bytes pass at once.
    if (text.size() * 3 <= BkXTextLimit)
        return; // a character of any code page takes three bytes at most
    // Each half of a surrogate pair counts 2, which gives the pair the 4 bytes it takes in UTF-8.
    size_t utf8 = 0;
    for (const QChar c : platform::fromAnsi(text))
        utf8 += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    // The throw leaves the caller's item unfinished and ends the export; the output is then never
    // committed.
    if (utf8 > BkXTextLimit)
        throw EBkError(platform::toAnsi(
            QCoreApplication::translate("TBkXDocumentFilter",
                                        "An item of %1 characters is longer than the document "
                                        "viewer shows (%2 MB). Nothing was written.")
                .arg(text.size())
                .arg(BkXTextLimit / 1'000'000)));
}

// Takes off blanks only; tabs and line breaks at the ends stay. A text of nothing but blanks gives
// an empty string.
std::string xTrimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}
} // namespace

namespace {
void xEscapeAscii(char c, std::string& out) {
    // A plain char may be signed: without the cast a byte from 0x80 up would be negative, pass as
    // smaller than 0x20 and be replaced as a control character.
    const auto byte = static_cast<unsigned char>(c);
    // XML 1.0 holds no control character but tab, line feed and carriage return, not even as a
    // reference. The page shows the others as a box where it shows them at all; the document
    // shows the replacement character, which an 8-bit reader takes as "?".
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        out += "&#xFFFD;";
        return;
    }
    switch (c) {
    case '&':
        out += "&amp;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '\'':
        out += "&apos;";
        break;
    case '"':
        out += "&quot;";
        break;
    // Bytes from 0x80 up also come through here unchanged, which xEscape1252 relies on for its
    // letters.
    default:
        out += c;
    }
}

// Windows-1252's own bytes are written as they are (the document declares that code page); its
// five bytes that stand for no character (0x81...) read as the C1 control of their number, which
// a reader of windows-1252 does not decode: they are written as references to that character,
// which read back as the same byte.
std::string xEscape1252(std::string_view text) {
    std::string out;
    // Room for text without escapes; the string grows by itself when some are needed.
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D)
            out += "&#" + std::to_string(byte) + ";";
        else
            xEscapeAscii(c, out);
    }
    return out;
}

// Another desktop's code page: its letters are written as references to their characters, so
// that the declared windows-1252 holds only its ASCII part and every reader gets the letters the
// desktop shows. A byte that is no letter of the code page reads as the replacement character.
std::string xEscapeOther(std::string_view text) {
    const std::u16string wide = platform::ansiToShown(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i];
        if (unit < 0x80) {
            xEscapeAscii(static_cast<char>(unit), out);
            continue;
        }
        // A pair of surrogates stands for one character and must become one reference, as XML
        // allows none to a half: D83D DE00 gives "&#128512;". The increment inside the call steps
        // over the second half. FFFE and FFFF are no XML characters either, so the replacement
        // character takes their place.
        char32_t code = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < wide.size() &&
            QChar::isLowSurrogate(wide[i + 1]))
            code = QChar::surrogateToUcs4(unit, wide[++i]);
        else if (unit == 0xFFFE || unit == 0xFFFF)
            code = 0xFFFD;
        out += "&#" + std::to_string(static_cast<uint32_t>(code)) + ";";
    }
    return out;
}
} // namespace

// The code page is asked for at each call. Both ways leave a text that can stand in an attribute
// in double quotes as well as between tags.
std::string BkXEscape(std::string_view text) {
    if (platform::activeCodePage() == platform::CP_WINDOWS_1252)
        return xEscape1252(text);
    return xEscapeOther(text);
}

std::string BkXColorText(classlib::TColor color) {
    // Stored blue, green, red from the top: "#" then red, green, blue.
    const uint32_t v = static_cast<uint32_t>(color) & 0xFFFFFFu;
    // The mask above drops the top byte, which is no part of the colour's three components. A
    // value of 0x00FF8040 has red 40, green 80 and blue FF and gives "#4080FF".
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    return buf;
}

// The width is a minimum: a longer number is never cut. With width 6 and two decimals 12.5 becomes
// " 12.50", or "12.50 " when left aligned; a value that is not finite is written as zero.
std::string BkXFormat(long double value, int width, int decimals, bool leftAligned) {
    if (!std::isfinite(value))
        value = 0;
    std::string s = platform::fixedText(static_cast<double>(value), decimals);
    if (s.size() < static_cast<size_t>(width))
        s.insert(leftAligned ? s.size() : 0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

// perLine must not be 0, since it divides here and in the loop. No bytes give an empty text
// without a line break.
std::string BkXHexLines(const std::vector<uint8_t>& bytes, size_t perLine) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // Two digits a byte and two characters a line break, the last line's included: 5 bytes at 2 a
    // line take 10 digits and 3 breaks, 16 characters, just what is reserved.
    out.reserve(bytes.size() * 2 + bytes.size() / perLine * 2 + 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
        // The second condition ends a last line that is not full; when the last line is full both
        // hold and still only one break is written.
        if ((i + 1) % perLine == 0 || i + 1 == bytes.size())
            out += "\r\n";
    }
    return out;
}

// ================================================================= base

TBkXAbstractExportFilter::TBkXAbstractExportFilter(std::string fileName)
    : TBkExportFilter(std::move(fileName)) {}
TBkXAbstractExportFilter::~TBkXAbstractExportFilter() = default;

std::string TBkXAbstractExportFilter::GetDescription() {
    return {};
}
std::string TBkXAbstractExportFilter::GetExtension() {
    return {};
}
std::string TBkXAbstractExportFilter::GetFilterName() {
    return "BkAbstract";
}

// The stream is opened before anything else, so a derived Start can write as soon as this one
// returns. A null font leaves startFont_ as a new font has it.
void TBkXAbstractExportFilter::Start(int paperWidth, int paperHeight, classlib::TFont* font) {
    CreateStream(FileName());
    startFont_ = std::make_unique<classlib::TFont>();
    activeFont_ = std::make_unique<classlib::TFont>();
    if (font)
        startFont_->Assign(*font);
    // The lower bound of 1 keeps the division for lineCount_ away from zero. A 10 point font gives
    // 35.28 tenths of a millimetre, so a page 2970 tenths high has 84 lines.
    charHeight_ = std::max(1, startFont_->Size()) * xPointInTenthMm;
    pageWidth_ = paperWidth;
    pageHeight_ = paperHeight;
    lineCount_ = static_cast<int>(std::lround(pageHeight_ / charHeight_));
    pageProcessed_ = false;
    TBkExportFilter::Start(paperWidth, paperHeight, font);
}

void TBkXAbstractExportFilter::NewPage() {
    pageProcessed_ = false;
    activeFont_ = std::make_unique<classlib::TFont>();
    TBkExportFilter::NewPage();
}

// The page's content is processed before the base class is told that the page ended.
void TBkXAbstractExportFilter::EndPage() {
    ProcessPage();
    TBkExportFilter::EndPage();
}

// The commit happens in CloseStream. If it throws, the base Finish is not reached and the export
// has not ended normally.
void TBkXAbstractExportFilter::Finish() {
    startFont_.reset();
    activeFont_.reset();
    CloseStream();
    TBkExportFilter::Finish();
}

// The count starts again with each output, so the size limit applies to one document and not to
// the filter's lifetime.
void TBkXAbstractExportFilter::CreateStream(const std::string& fileName) {
    written_ = 0;
    file_ = std::make_unique<TBkOutputFile>();
    file_->Open(fileName);
}

void TBkXAbstractExportFilter::CloseStream() {
    // A write that failed before (a full disk) fails the commit again.
    if (file_)
        file_->Commit();
    // Reached only after a commit that went through; when Commit throws, file_ is still set and
    // Abandon drops it.
    file_.reset();
}

void TBkXAbstractExportFilter::Abandon() {
    startFont_.reset();
    activeFont_.reset();
    file_.reset(); // never committed: the temporary file goes
    TBkExportFilter::Abandon();
}

void TBkXAbstractExportFilter::ProcessPage() {
    pageProcessed_ = true;
}
void TBkXAbstractExportFilter::StorePage() {}

// All output passes through here, which makes the count complete. The limit is tested before
// writing, so written_ never goes beyond it; a limit of 0 means none.
void TBkXAbstractExportFilter::WriteToStream(std::string_view text) {
    if (text.empty())
        return;
    if (sizeLimit_ > 0 && written_ + static_cast<long long>(text.size()) > sizeLimit_)
        throw EBkError(platform::toAnsi(
            QCoreApplication::translate("TBkXDocumentFilter",
                                        "The document grows larger than %1 MB, the most the "
                                        "document viewer opens. Nothing was written.")
                .arg(sizeLimit_ >> 20)));
    // Counted for file and memory alike. Without a file the text is added to memory_, which is how
    // a document is made without touching the disk.
    written_ += static_cast<long long>(text.size());
    if (file_)
        file_->Write(text);
    else
        memory_.append(text.data(), static_cast<qsizetype>(text.size()));
}

// The line break goes through the same check and counts as two bytes towards the limit.
void TBkXAbstractExportFilter::WriteLnToStream(std::string_view text) {
    WriteToStream(text);
    WriteToStream("\r\n");
}

// ================================================================= writer

TBkXDocumentFilter::TBkXDocumentFilter(std::string fileName)
    : TBkXAbstractExportFilter(std::move(fileName)), Date(classlib::DateToStr(classlib::Date())) {
    // The writer takes the viewer's own limit, so that it refuses a document the viewer would not
    // open.
    SetSizeLimit(BkXDocumentFileLimit);
}
TBkXDocumentFilter::~TBkXDocumentFilter() = default;

std::string TBkXDocumentFilter::GetDescription() {
    return XDocFilterName;
}
std::string TBkXDocumentFilter::GetExtension() {
    return "BkX";
}
std::string TBkXDocumentFilter::GetFilterName() {
    return XDocFilterName;
}

// An empty file name means a document in memory. The memory is emptied and file_ dropped, because
// WriteToStream chooses its target by file_ alone and an earlier run's text would otherwise stay
// in front. CloseStream then finds nothing to commit.
void TBkXDocumentFilter::CreateStream(const std::string& fileName) {
    ownsStream_ = !fileName.empty();
    memory_.clear();
    written_ = 0;
    if (ownsStream_)
        TBkXAbstractExportFilter::CreateStream(fileName);
    else
        file_.reset();
}

void TBkXDocumentFilter::ProcessPage() {
    TBkXAbstractExportFilter::ProcessPage();
    StorePage();
}

void TBkXDocumentFilter::SetDocumentProperties(const std::string& author, const std::string& title,
                                               const std::string& copyright) {
    Author = author;
    Title = title;
    Copyright = copyright;
}

// Appends to the lines and leaves those already there. An empty Encoding leaves the encoding out
// of the declaration altogether.
void TBkXDocumentFilter::LoadDTD(std::vector<std::string>& lines) const {
    lines.push_back(Encoding.empty() ? "<?xml version=\"1.0\"?>"
                                     : "<?xml version=\"1.0\" encoding=\"" + Encoding + "\"?>");
    lines.push_back("<?xml-stylesheet type=\"text/xsl\" href=\"" +
                    (StyleSheet.empty() ? std::string("BXDStylesheet.xsl") : StyleSheet) + "\"?>");
    // These defaults are what a reader takes for an attribute an item leaves out, so changing one
    // changes how such items read. Item's Height is declared twice; in XML the first declaration
    // holds, which is 12. The shape numbers in the comment among the lines are the ones
    // AcceptGraphic writes as SP.
    static constexpr const char* dtd[] = {
        "<!DOCTYPE BXDocument [",
        "<!ELEMENT BXDocument (Header, Page*)>",
        "<!ELEMENT Header (Title*, DocType*, Creator*, Author*, Date*, Copyright*, Orientation*)>",
        "<!ELEMENT DocType (#PCDATA)>",
        "<!ELEMENT Title (#PCDATA)>",
        "<!ELEMENT Creator (#PCDATA)>",
        "<!ELEMENT Author (#PCDATA)>",
        "<!ELEMENT Date (#PCDATA)>",
        "<!ELEMENT Copyright (#PCDATA)>",
        "<!ELEMENT Orientation (#PCDATA)>",
        "<!ELEMENT Page (Item*)>",
        "<!ELEMENT Item (#PCDATA)>",
        "<!ELEMENT Contents (#PCDATA)>",
        "<!ATTLIST Header Units CDATA \"mm\">",
        "<!ATTLIST Header Pagewidth CDATA \"210\">",
        "<!ATTLIST Header Pageheight CDATA \"297\">",
        "<!ATTLIST Header PaperName CDATA \"A4\">",
        "<!ATTLIST Header Layers CDATA \"3\">",
        "<!ATTLIST Item Type CDATA \"Text\">",
        "<!ATTLIST Item X CDATA \"0\">",
        "<!ATTLIST Item Y CDATA \"0\">",
        "<!ATTLIST Item Font CDATA \"Arial\">",
        "<!ATTLIST Item Height CDATA \"12\">",
        "<!ATTLIST Item Color CDATA \"Black\">",
        "<!ATTLIST Item BC CDATA \"White\">",
        "<!ATTLIST Item FW CDATA \"Normal\">",
        "<!ATTLIST Item Dec CDATA \"None\">",
        "<!ATTLIST Item Width CDATA \"1\">",
        "<!ATTLIST Item Height CDATA \"1\">",
        "<!ATTLIST Item SP CDATA \"0\">",
        "<!ATTLIST Item CID CDATA \"000000\">",
        "<!ATTLIST Item DBR CDATA \"0\">",
        "<!-- 0=rect, 1=ellipse, 2=hline,3=vline,4=roundrect,5=rightdiag,6=leftdiag-->",
        "<!ATTLIST Item LW CDATA \"1\">",
        "<!ATTLIST Item FT CDATA \"0\">",
        "<!ATTLIST Item LY CDATA \"0\">",
        "<!ATTLIST Item Op CDATA \"1\">",
        "<!ATTLIST Item ImageFile CDATA \"\">",
        "<!ATTLIST Item Cmp CDATA \"None\">",
        "<!ATTLIST Item XS CDATA \"1.0\">",
        "<!ATTLIST Item YS CDATA \"1.0\">",
        "<!ATTLIST Item Extra CDATA \"\">",
        "<!ATTLIST Page Number CDATA \"1\">",
        "]>",
    };
    lines.insert(lines.end(), std::begin(dtd), std::end(dtd));
}

std::vector<std::string> TBkXDocumentFilter::headerLines(long double widthMm,
                                                         long double heightMm) const {
    std::vector<std::string> lines;
    lines.push_back("<Header Pagewidth=\"" + BkXFormat(widthMm, 6, 2, false) + "\" Pageheight=\"" +
                    BkXFormat(heightMm, 6, 2, false) + "\" PaperName=\"A4\" Units=\"mm\">");
    // The order must stay that of the Header element's declaration, which lists its children as a
    // sequence. Empty ones are written too.
    const std::pair<const char*, const std::string*> children[] = {{"Title", &Title},
                                                                   {"DocType", &DocType},
                                                                   {"Creator", &Creator},
                                                                   {"Author", &Author},
                                                                   {"Date", &Date},
                                                                   {"Copyright", &Copyright},
                                                                   {"Orientation", &Orientation}};
    for (const auto& [tag, text] : children)
        lines.push_back(std::string("   <") + tag + ">" + BkXEscape(*text) + "</" + tag + ">");
    lines.push_back("</Header>");
    return lines;
}

// The declaration allows a document without pages, so the header alone is enough here. Nothing is
// written to the stream; the caller gets the lines.
void TBkXDocumentFilter::NewDocument(std::vector<std::string>& lines, long double pageWidth,
                                     long double pageHeight) const {
    LoadDTD(lines);
    lines.push_back("<BXDocument>");
    for (std::string& l : headerLines(pageWidth, pageHeight))
        lines.push_back(std::move(l));
    lines.push_back("</BXDocument>");
}

void TBkXDocumentFilter::Start(int paperWidth, int paperHeight, classlib::TFont* font) {
    // Must come first: it opens the output and resets the memory and the byte count, which would
    // lose lines written earlier.
    TBkXAbstractExportFilter::Start(paperWidth, paperHeight, font);
    // The document is the report's: without a title of its own it takes the report's.
    if (Title.empty())
        if (const auto* rep = dynamic_cast<const TCustomBriskRep*>(Owner()))
            Title = rep->ReportTitle();
    // Holds the number of the next page to open, so 1 means that no page has been opened yet;
    // NewPage and Finish both test for that.
    pageNumber_ = 1;
    std::vector<std::string> lines;
    LoadDTD(lines);
    lines.push_back("<BXDocument>");
    // Paper sizes come in tenths of a millimetre and the header holds millimetres: 2100 is written
    // as 210.00.
    for (std::string& l : headerLines(paperWidth * 0.1L, paperHeight * 0.1L))
        lines.push_back(std::move(l));
    for (const std::string& l : lines)
        WriteLnToStream(l);
}

void TBkXDocumentFilter::NewPage() {
    // A page is closed only when the next one opens or in Finish, so items written after EndPage
    // would still fall into it.
    if (pageNumber_ > 1)
        WriteLnToStream("</Page>");
    WriteLnToStream("<Page Number=\"" + std::to_string(pageNumber_) + "\">");
    ++pageNumber_;
}

namespace {
// One handler for the whole program, shared by all filters; empty unless a test sets it.
std::function<void(const std::string&)> documentWritten;
}

void SetBkXDocumentWrittenForTesting(std::function<void(const std::string& fileName)> written) {
    documentWritten = std::move(written);
}

// During concatenation the last page stays open and nothing is committed; the next report's
// NewPage closes that page.
void TBkXDocumentFilter::Finish() {
    if (Concatenating)
        return;
    // A report that never asked for a page still yields a well-formed document.
    if (pageNumber_ == 1)
        NewPage();
    WriteLnToStream("</Page>");
    WriteLnToStream("</BXDocument>");
    TBkXAbstractExportFilter::Finish();
    // Called after the commit, when the file is complete under its name; a document in memory has
    // no file to report.
    if (ownsStream_ && documentWritten)
        documentWritten(FileName());
}

// The flag has to be cleared first, or Finish would return at once and leave the document open.
void TBkXDocumentFilter::EndConcat() {
    Concatenating = false;
    Finish();
}

int TBkXDocumentFilter::recordNumber() const {
    return ExportingRecordnumber;
}

void TBkXDocumentFilter::TextOut(long double x, long double y, classlib::TFont* font,
                                 classlib::TColor, TAlignment alignment, const std::string& text) {
    // Without a font there is no name, size or colour to write, so the text gives no item.
    if (!font)
        return;
    long double xmm = x / 10 + LeftMarginOffset;
    const long double ymm = y / 10;
    // An item is placed by its left edge, so for right-aligned and centred text that edge is
    // worked out in device units from the text's measured width. With XFactor 0.8, a position of
    // 800 and a width of 80, right alignment gives 720 and so 90 mm, centring 760 and so 95 mm.
    // Without a report or a usable printer x is taken as it comes.
    if (alignment != TAlignment::taLeftJustify) {
        auto* rep = dynamic_cast<TCustomBriskRep*>(Owner());
        // The report's own printer goes before the filter's, since the width is measured by the
        // report.
        TBkPrinter* printer = rep && rep->ReportPrinter() ? rep->ReportPrinter() : Printer();
        if (rep && printer && printer->XFactor() > 0) {
            long double device = printer->XPos(x);
            // Blanks at the ends are left out of the width, though the item keeps them in its
            // text.
            const long double width = rep->TextWidth(*font, xTrimmed(text));
            device -= alignment == TAlignment::taRightJustify ? width : width / 2;
            xmm = device * 0.1L / printer->XFactor() + LeftMarginOffset;
        }
    }
    // Checked before the tag is written, so a refused text leaves no half item behind.
    xCheckItemText(text);
    const bool bold = font->Style() & classlib::fsBold;
    const bool italic = font->Style() & classlib::fsItalic;
    // The text follows the tag directly: anything put in between for layout would become part of
    // the item's text.
    WriteLnToStream("<Item Type=\"Text\" LY=\"0\" Font=\"" + BkXEscape(font->Name()) + "\" X=\"" +
                    BkXFormat(xmm, 4, 2, true) + "\" Y=\"" + BkXFormat(ymm, 4, 2, true) +
                    "\" Height=\"" + std::to_string(font->Size()) + "\" Color=\"" +
                    BkXColorText(font->Color()) + "\" FW=\"" + (bold ? "Bold" : "normal") +
                    "\" Dec=\"" + (italic ? "Italic" : "none") + "\" CID=\"" +
                    BkXEscape(ExportingControlName) + "\" DBR=\"" + std::to_string(recordNumber()) +
                    "\">" + BkXEscape(text) + "</Item>");
}

void TBkXDocumentFilter::AcceptBand(classlib::TCustomControl* band, long double x, long double y,
                                    long double expanded) {
    auto* bk = dynamic_cast<TBkControl*>(band);
    // A band that is no TBkControl is still written, with width 0, an empty name and only the
    // stretch as its height. A stretch of 254 tenths is one inch and adds ScreenPixelsPerInch
    // pixels.
    const int w = bk ? bk->Width() : 0;
    // The band's height in screen pixels, as its width; the stretch comes in 0.1 mm.
    const long double h =
        (bk ? bk->Height() : 0) + expanded * classlib::ScreenPixelsPerInch / 254.0L;
    WriteLnToStream("<Item Type=\"Band\" X=\"" + BkXFormat(x, 4, 2, true) + "\" Y=\"" +
                    BkXFormat(y, 4, 2, true) + "\" Width=\"" + std::to_string(w) + "\" Height=\"" +
                    xInt(h) + "\" LY=\"1\" XS=\"" + BkXFormat(1, 6, 3, false) +
                    "\" YS=\"" + BkXFormat(1, 6, 3, false) + "\" Cmp=\"none\" CID=\"" +
                    BkXEscape(bk ? bk->Name() : std::string()) + "\" DBR=\"" +
                    std::to_string(recordNumber()) + "\"></Item>");
}

void TBkXDocumentFilter::AcceptGraphic(long double x, long double y,
                                       classlib::TCustomControl* control) {
    auto* bk = dynamic_cast<TBkControl*>(control);
    if (!bk)
        return;
    // Positions come in screen pixels here, while TextOut gets tenths of a millimetre.
    long double xmm = x * PixelToMm + LeftMarginOffset;
    long double ymm = y * PixelToMm;
    const std::string name = BkXEscape(bk->Name());
    const std::string dbr = std::to_string(recordNumber());
    // Shapes, and the rules and document shapes the printables hand to document writers.
    classlib::TPen* pen = nullptr;
    // Pen and brush stay null for pictures, and that is what sends a control to the picture part
    // below.
    classlib::TBrush* brush = nullptr;
    // The starting value serves the rule, whose branch sets no type of its own.
    TBkShapeType type = bksHorLine;
    long double height = bk->Height() * PixelToMm;
    if (auto* shape = dynamic_cast<TBkShape*>(control)) {
        type = shape->Shape();
        pen = shape->Pen();
        brush = shape->Brush();
    } else if (auto* pdfShape = dynamic_cast<TBkPDFShape*>(control)) {
        type = pdfShape->ShapeType();
        pen = pdfShape->Pen();
        brush = pdfShape->Brush();
    } else if (auto* rule = dynamic_cast<TBkHRule*>(control)) {
        // A rule is drawn across the middle of its control: the line is put there.
        pen = rule->Pen();
        brush = rule->Brush();
        // Uses the control's height and so must come before the next line replaces it by the pen's
        // width. A rule 20 pixels high at 100 gets its line at 110.
        ymm += height / 2;
        height = pen->Width() * PixelToMm;
    }
    if (pen && brush) {
        ymm += VerticalLineOffset;
        xmm += HorizontalLineOffset;
        // Filled shapes go to layer 2, which the viewer draws first, so they lie beneath the
        // pictures and outlines of layer 1 and the text of layer 0. Lines and other shapes are
        // written as outlines whatever their brush.
        const bool filled = brush->Style() != classlib::TBrushStyle::bsClear &&
                            (type == bksRectangle || type == bksCircle);
        // The document counts the horizontal line as 2 and the vertical one as 3, the other way
        // round from TBkShapeType; 5 minus the value swaps the two.
        int sp = static_cast<int>(type);
        if (sp == 2 || sp == 3)
            sp = 5 - sp;
        // No side is written smaller than half a millimetre, which a line one pixel thick would be
        // at 96 pixels to the inch.
        const long double w = std::max(0.5L, bk->Width() * PixelToMm);
        const long double h = std::max(0.5L, height);
        WriteLnToStream(
            std::string("<Item Type=\"Graphic\" LY=\"") + (filled ? "2" : "1") + "\" X=\"" +
            BkXFormat(xmm, 4, 2, true) + "\" Y=\"" + BkXFormat(ymm, 4, 2, true) + "\" LW=\"" +
            BkXFormat(pen->Width() * PixelToMm, 4, 2, true) + "\" SP=\"" + std::to_string(sp) +
            "\" Width=\"" + BkXFormat(w, 4, 2, true) + "\" Height=\"" + BkXFormat(h, 4, 2, true) +
            "\" Color=\"" + BkXColorText(pen->Color()) + "\" BC=\"" + BkXColorText(brush->Color()) +
            "\" FT=\"" + (filled ? "Fill" : "Out") + "\" CID=\"" + name + "\" DBR=\"" + dbr +
            "\"></Item>");
        return;
    }

    // A picture control: the picture as the control shows it, in a bitmap of its size.
    int bw = std::max(1, bk->Width());
    // At least one pixel each way, since the sizes make the bitmap and are divided by further
    // down.
    int bh = std::max(1, bk->Height());
    const classlib::TGraphic* graphic = nullptr;
    // Owns the picture read from a field; graphic only points into it, so it has to live until the
    // drawing is done.
    std::unique_ptr<classlib::TPicture> fieldPicture;
    bool stretch = true;
    if (auto* image = dynamic_cast<TBkImage*>(control)) {
        graphic = image->Picture()->Graphic();
        stretch = image->Stretch();
    } else if (auto* gr = dynamic_cast<TBkGrImage*>(control)) {
        graphic = gr->Picture()->Graphic();
        if (graphic && !graphic->Empty() && !gr->Stretch() && gr->FitMode() == fmInsideProp) {
            const long double rw = static_cast<long double>(graphic->Width()) / bw;
            const long double rh = static_cast<long double>(graphic->Height()) / bh;
            // The side with the larger ratio decides the scale. A picture of 200 x 400 in a
            // control of 100 x 100 has ratios 2 and 4: the bitmap becomes 50 wide and its position
            // moves by 25 pixels. With equal ratios the other branch runs and changes nothing.
            if (rh > rw && rh > 0) {
                const int fitted =
                    std::max(1, static_cast<int>(std::lround(graphic->Width() / rh)));
                xmm += (bw - fitted) / 2 * PixelToMm;
                bw = fitted;
            } else if (rw > 0) {
                const int fitted =
                    std::max(1, static_cast<int>(std::lround(graphic->Height() / rw)));
                ymm += (bh - fitted) / 2 * PixelToMm;
                bh = fitted;
            }
        }
    } else if (auto* db = dynamic_cast<TBkDBImage*>(control)) {
        fieldPicture = TBkPictureOut::FromField(db->Field());
        graphic = fieldPicture ? fieldPicture->Graphic() : nullptr;
    } else if (auto* grdb = dynamic_cast<TBkGrDBImage*>(control)) {
        graphic = grdb->Picture()->Graphic();
    }
    classlib::TBitmap bitmap(bw, bh, classlib::TPixelFormat::pf24bit);
    classlib::TCanvas& canvas = bitmap.Canvas();
    // The white ground shows wherever the picture does not reach, and fills the whole bitmap when
    // there is no picture; the item is written all the same.
    canvas.Brush().SetColor(classlib::clWhite);
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    canvas.FillRect(classlib::TRect(0, 0, bw, bh));
    if (graphic && !graphic->Empty()) {
        if (stretch)
            TBkPictureOut::Draw(canvas, classlib::TRect(0, 0, bw, bh), *graphic);
        else
            TBkPictureOut::Draw(canvas, classlib::TRect(0, 0, graphic->Width(), graphic->Height()),
                                *graphic);
    }
    const long double xs = bk->Width() * PixelToMm / bw;
    const long double ys = bk->Height() * PixelToMm / bh;
    // Must agree with the packing below, because the viewer chooses its decoder by this attribute.
    const char* cmp = CompressImages ? "lzw" : "None";
    std::string url;
    // The handler may leave both alone; the address counts only when it sets byRef, and then no
    // picture data is written.
    bool byRef = false;
    if (OnImageURLNeeded)
        OnImageURLNeeded(this, control, url, byRef);
    const std::string head = "<Item Type=\"Image\" X=\"" + BkXFormat(xmm, 4, 2, true) + "\" Y=\"" +
                             BkXFormat(ymm, 4, 2, true) + "\" Width=\"" + std::to_string(bw) +
                             "\" Height=\"" + std::to_string(bh) + "\" LY=\"1\" XS=\"" +
                             BkXFormat(xs, 6, 3, false) + "\" YS=\"" + BkXFormat(ys, 6, 3, false) +
                             "\" Cmp=\"" + cmp + "\"";
    if (byRef) {
        WriteLnToStream(head + " ImageFile=\"" + BkXEscape(url) + "\"></Item>");
        return;
    }
    WriteToStream(head + " CID=\"" + name + "\" DBR=\"" + dbr + "\">");
    if (WriteImages) {
        std::vector<uint8_t> bytes = bitmap.SaveToBytes();
        // Packed before being turned into digits, as the packed bytes are not text and could not
        // stand in XML.
        if (CompressImages) {
            std::vector<uint8_t> packed;
            LZWEncode(bytes, packed);
            bytes.swap(packed);
        }
        const std::string digits = BkXHexLines(bytes);
        // Each byte takes two digits, so a picture must stay under five million bytes after
        // packing to pass.
        xCheckItemText(digits);
        WriteToStream(digits);
    } else {
        WriteToStream("\r\n");
    }
    WriteLnToStream("</Item>");
}

// Packs into runs: a byte n below 128 is followed by n + 1 bytes to copy, one above 128 by a byte
// to repeat 257 - n times. The bytes A A A B give 254 A 0 B, then the end mark 128 and ">".
std::vector<uint8_t> TBkXDocumentFilter::RunLength(const std::vector<uint8_t>& source) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> literal;
    auto flush = [&] {
        if (literal.empty())
            return;
        // The literal holds 1 to 128 bytes here, so the count byte is 0 to 127 and cannot be taken
        // for a repeat.
        out.push_back(static_cast<uint8_t>(literal.size() - 1));
        out.insert(out.end(), literal.begin(), literal.end());
        literal.clear();
    };
    size_t i = 0;
    while (i < source.size()) {
        size_t run = 1;
        // The limit of 128 makes the smallest repeat byte 129 and keeps 128 free for the end mark;
        // longer runs are split.
        while (i + run < source.size() && source[i + run] == source[i] && run < 128)
            ++run;
        if (run >= 2) {
            flush();
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(source[i]);
        } else {
            literal.push_back(source[i]);
            if (literal.size() == 128)
                flush();
        }
        i += run;
    }
    flush();
    out.push_back(128);
    out.push_back('>');
    return out;
}

std::vector<uint8_t> TBkXDocumentFilter::RunLengthDecode(const std::vector<uint8_t>& source) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < source.size()) {
        const uint8_t l = source[i++];
        if (l < 128) {
            // A source cut short gives the bytes that are there instead of reading past its end.
            const size_t n = std::min<size_t>(l + 1u, source.size() - i);
            out.insert(out.end(), source.begin() + static_cast<long>(i),
                       source.begin() + static_cast<long>(i + n));
            i += n;
        } else {
            // A repeat count without the byte to repeat ends the decoding, and what was decoded so
            // far is returned.
            if (i >= source.size())
                break;
            out.insert(out.end(), (257 - l) % 256, source[i++]);
        }
    }
    return out;
}

// ================================================================= component

TBkXMLSFilter::TBkXMLSFilter(classlib::TComponent* owner) : ComponentObject(owner) {
    // The filter can be chosen only while a component of this kind exists: the constructor adds
    // the class to the shared library and the destructor takes it out.
    BkExportFilterLibrary().AddFilter(xDocumentFilterClass());
}

TBkXMLSFilter::~TBkXMLSFilter() {
    BkExportFilterLibrary().RemoveFilter(xDocumentFilterClass());
}

} // namespace report
