/*
 * Turns a report's drawing calls into PDF page operators. Text, shapes and pictures become
 * TPDFItemRec records in points, with y running down from the top of the page; AddPDFItem adds the
 * margins, and processItem writes the operators into the last entry of pages_, where y runs up.
 * NewPage mostly just notes a break, and openPage makes it at the next drawing call, so text and
 * graphics open the page before they work out positions. Finish closes the last page, writes the
 * tail and commits the file, while Abandon discards it. The component at the end registers the
 * filter and its factories.
 */
#include "report/output/pdf_filter.h"

#include "classlib/emf/metafile.h"
#include "classlib/fonts/font_file.h"
#include "classlib/format/date_time.h"
#include "classlib/graphics/bitmap.h"
#include "platform/text_codec.h"
#include "report/controls/printables/document_controls.h"
#include "report/controls/printables/shape_controls.h"
#include "report/core/page.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/report_services.h"
#include "report/output/lzw.h"
#include "report/output/pdf_canvas.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <unicode/ubidi.h>

namespace report {

namespace {

// 72 points to the inch over 25.4 mm to the inch: a width of 210 mm becomes 595.28 points.
constexpr long double MmToPoints = 2.8346456692913385826L;
constexpr const char* PdfCreator = "Report engine";

// One value for the whole program: setting it through one TBkPDFFilter changes what the others
// report. Being a local static, it is initialised at the first call, whatever the order of other
// statics.
TFontHandling& sharedFontHandling() {
    static TFontHandling handling = TFontHandling::fhNoEmbedding;
    return handling;
}

TBkExportFilterClass pdfFilterClass() {
    return BkExportFilterClassOf<TBkPDFDocumentFilter>("TBkPDFDocumentFilter");
}

// "%d": truncated toward zero.

// "%W.Pf": right-aligned in W characters.
std::string padded(const std::string& s, size_t width) {
    // Text already as wide as the field comes back whole, never cut: "5" in a width of 2 gives "
    // 5", "123" stays "123".
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// Gives the three components on PDF's scale of 0 to 1, without an operator, so that callers can
// append rg for filling or RG for stroking. A byte of 128 becomes 0.50.
std::string colorText(const TPDFColor& c) {
    return BkFormatFixed(c[0] / 255.0, 2) + " " + BkFormatFixed(c[1] / 255.0, 2) + " " +
           BkFormatFixed(c[2] / 255.0, 2);
}

// The low byte is red, so 0x0000FF gives {255, 0, 0}. ColorToRGB comes first because the masks
// work only on a plain RGB value.
TPDFColor rgbOf(classlib::TColor color) {
    const classlib::TColor c = classlib::ColorToRGB(color);
    return {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
            static_cast<uint8_t>((c >> 16) & 0xFF)};
}

// The precision pads with zeros: 3 gives "F03", 12 gives "F12" and 120 gives "F120". Sixteen bytes
// hold any int with its sign, the F and the terminator.
std::string fontTag(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "F%-2.2d", n);
    return buf;
}

// "\" doubled, "(" and ")" after a backslash.
std::string pdfEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    // A bare parenthesis or backslash would upset the (...) literal the text is put into: "a(b"
    // becomes "a\(b".
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')')
            out += '\\';
        out += c;
    }
    return out;
}

// Strips blanks only, not tabs. A string of nothing but blanks gives an empty one, and that early
// return keeps the length computed below from using npos.
std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

void line(std::string& out, std::string_view text) {
    out.append(text);
    out.append("\r\n");
}

} // namespace

// ================================================================= dictionary

void TDictionary::Add(const std::string& key, const std::string& value) {
    // The two vectors run in parallel, value i belonging to key i, so a change must touch both. A
    // duplicate key is appended, and Value and RemoveKey then see only the first one.
    keys_.push_back(key);
    values_.push_back(value);
}
// A missing key gives an empty string, just as a key with an empty value does; KeyExists tells the
// two apart.
std::string TDictionary::Value(const std::string& key) const {
    const auto it = std::find(keys_.begin(), keys_.end(), key);
    return it == keys_.end() ? std::string() : values_[static_cast<size_t>(it - keys_.begin())];
}
bool TDictionary::KeyExists(const std::string& key) const {
    return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}
void TDictionary::RemoveKey(const std::string& key) {
    const auto it = std::find(keys_.begin(), keys_.end(), key);
    if (it == keys_.end())
        return;
    // The value goes first: its index is computed from the iterator into keys_, which the erase on
    // the next line makes invalid.
    values_.erase(values_.begin() + (it - keys_.begin()));
    keys_.erase(it);
}
void TDictionary::Clear() {
    keys_.clear();
    values_.clear();
}

// ================================================================= numbers

std::string BkPDFNumber(long double v) {
    // PDF has no notation for infinity or NaN, and one such word would spoil the whole content
    // stream.
    if (!std::isfinite(v))
        return "0";
    // Works in whole hundredths, rounded half away from zero, so no exponent and no locale's
    // decimal comma can appear. 2.5 becomes 250 and prints "2.5"; -0.004 becomes 0 and prints "0"
    // without a sign.
    const long long hundredths = std::llround(v * 100);
    std::string s = hundredths < 0 ? "-" : "";
    const unsigned long long a =
        static_cast<unsigned long long>(hundredths < 0 ? -hundredths : hundredths);
    s += std::to_string(a / 100);
    // Trailing zeros are dropped but a leading one is kept: a remainder of 50 prints ".5", 5
    // prints ".05", and 0 prints no point at all.
    if (const unsigned long long f = a % 100) {
        s += '.';
        s += static_cast<char>('0' + f / 10);
        if (f % 10)
            s += static_cast<char>('0' + f % 10);
    }
    return s;
}

// ================================================================= ASCII85

std::string BkASCII85Encode(std::span<const uint8_t> data) {
    std::string out;
    out.reserve(data.size() * 5 / 4 + data.size() / 160 + 8);
    int column = 0;
    size_t i = 0;
    // Whole groups of four bytes, the first byte highest, each giving five base-85 digits; the one
    // to three bytes left over are handled after the loop.
    for (; i + 4 <= data.size(); i += 4) {
        const uint32_t v = (uint32_t(data[i]) << 24) | (uint32_t(data[i + 1]) << 16) |
                           (uint32_t(data[i + 2]) << 8) | uint32_t(data[i + 3]);
        // Four zero bytes have the short form "z" instead of "!!!!!". It is valid for a full group
        // only, so the remainder below does not use it.
        if (v == 0) {
            out += 'z';
        } else {
            char c[5];
            uint32_t n = v;
            // Division yields the lowest digit first, so the group is filled from its end.
            for (int k = 4; k >= 0; --k) {
                c[k] = static_cast<char>(n % 85 + 33);
                n /= 85;
            }
            out.append(c, 5);
        }
        // Counts five even for a "z", so the break comes after 41 groups and a line holds at most
        // 205 characters. The decoder skips line breaks.
        column += 5;
        if (column > 200) {
            out += "\r\n";
            column = 0;
        }
    }
    // The last bytes are padded with zeros to four, and one more digit than there are bytes is
    // written, which tells the decoder how many to keep. The single byte 0x41 becomes 0x41000000,
    // whose first two digits are 20 and 75, written "5l".
    if (const size_t rest = data.size() - i) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = (v << 8) | (k < rest ? data[i + k] : 0);
        char c[5];
        for (int k = 4; k >= 0; --k) {
            c[k] = static_cast<char>(v % 85 + 33);
            v /= 85;
        }
        out.append(c, rest + 1);
    }
    // The end-of-data mark is written for empty input too.
    out += "~>";
    return out;
}

// ================================================================= writer

namespace {
// A whole recorded page as a picture: an image printable of the page's size holding it.
class TBkPDFPageImage : public TBkImage {
public:
    // The type itself is the signal: AcceptGraphic recognises it and lays the picture over the
    // whole PDF page instead of placing it like an ordinary image.
    explicit TBkPDFPageImage(const classlib::TMetafile& page) {
        Picture()->SetGraphic(&page);
        SetStretch(true);
        SetBounds(0, 0, page.Width(), page.Height());
    }
};
} // namespace

// Opens no file yet; Start does that. The map entries have the "name:base font" form that
// AddFontMap produces.
TBkPDFDocumentFilter::TBkPDFDocumentFilter(std::string fileName)
    : TBkExportFilter(std::move(fileName)), creator_(PdfCreator) {
    fontMap_ = {"Arial:Helvetica", "Times New Roman:Times", "Courier New:Courier"};
}

TBkPDFDocumentFilter::~TBkPDFDocumentFilter() = default;

std::string TBkPDFDocumentFilter::GetDescription() {
    return "PDF document filter";
}
std::string TBkPDFDocumentFilter::GetExtension() {
    return "PDF";
}
std::string TBkPDFDocumentFilter::GetFilterName() {
    return "PDF document";
}

void TBkPDFDocumentFilter::Start(int paperWidth, int paperHeight, classlib::TFont* font) {
    TBkExportFilter::Start(paperWidth, paperHeight, font);
    // In this mode positions are plain millimetres, so one factor serves both axes and no printer
    // is asked. Otherwise startPage derives the factors from the printer's resolution.
    if (millimetres_) {
        defaultWidth_ = paperWidth * MmToPoints;
        defaultHeight_ = paperHeight * MmToPoints;
        hFactor_ = vFactor_ = MmToPoints;
    }
    // A second Start keeps the file that is already open, and an empty name opens none.
    if (!FileName().empty() && !file_.IsOpen())
        file_.Open(FileName());
}

// Picks the printer whose device units the positions are in: the report's own before the export's.
// Null tells textOut to convert from millimetres or tenths of them by itself.
TBkPrinter* TBkPDFDocumentFilter::factorPrinter() const {
    if (millimetres_)
        return nullptr;
    if (auto* rep = dynamic_cast<TCustomBriskRep*>(Owner()); rep && rep->ReportPrinter())
        return rep->ReportPrinter();
    return Printer();
}

void TBkPDFDocumentFilter::startPage() {
    // XFactor is device pixels per tenth of a millimetre. At 96 dots per inch it is 0.37795, which
    // gives 1 / 3.7795 mm, or 0.75 points, for a pixel. A factor that is not positive leaves the
    // previous one standing.
    if (TBkPrinter* printer = factorPrinter()) {
        if (printer->XFactor() > 0)
            hFactor_ = 1.0L / (printer->XFactor() * 10) * MmToPoints;
        if (printer->YFactor() > 0)
            vFactor_ = 1.0L / (printer->YFactor() * 10) * MmToPoints;
    }
    Page page;
    page.Width = defaultWidth_;
    page.Height = defaultHeight_;
    if (auto* rep = dynamic_cast<TCustomBriskRep*>(Owner()); rep && rep->Page()) {
        const TBkPage& p = *rep->Page();
        // Positions from the report's printer are on the whole paper already, margins and all.
        pageTopMargin_ = 0;
        // Native sizes are tenths of a millimetre, rounded to whole ones: 2100 gives 595.28
        // points. Without a report page the defaults set above stay.
        page.Width = std::round(p.Native(TBkPage::ixWidth)) * 0.1L * MmToPoints;
        page.Height = std::round(p.Native(TBkPage::ixLength)) * 0.1L * MmToPoints;
    }
    // The offsets are taken from SetMargins again at each page start, so those given to
    // SetPageParams hold only until then.
    topAdjust_ = topMargin_;
    leftAdjust_ = leftMargin_;
    pages_.push_back(std::move(page));
    pageOpen_ = true;
}

// Ends the text object and hands the page to writePage. The entry stays in pages_, so pages_ being
// empty means that no page was ever started. A call without an open page does nothing, which lets
// processItem call it at any break.
void TBkPDFDocumentFilter::finishPage() {
    if (!pageOpen_)
        return;
    Page& page = pages_.back();
    if (textOnTop_)
        line(page.Text, "ET");
    else if (page.InText)
        line(page.Content, "ET");
    page.InText = false;
    pageOpen_ = false;
    writePage(pages_.size() - 1);
}

// Without textOnTop_, text and graphics share Content in drawing order, and a BT is written only
// when no text object is open, so texts in a row share one. With it, text gathers in a stream of
// its own, apart from the graphics.
void TBkPDFDocumentFilter::putText(const std::string& operators) {
    Page& page = pages_.back();
    if (textOnTop_) {
        page.Text += operators;
        return;
    }
    if (!page.InText)
        line(page.Content, "BT");
    page.InText = true;
    page.Content += operators;
}

void TBkPDFDocumentFilter::putGraphics(const std::string& operators) {
    Page& page = pages_.back();
    if (textOnTop_) {
        page.Graphics += operators;
        return;
    }
    // Path and image operators are not allowed between BT and ET, so an open text object has to
    // end before them.
    if (page.InText)
        line(page.Content, "ET");
    page.InText = false;
    page.Content += operators;
}

// For graphics that must lie above text already drawn, such as covers and underlines. With
// textOnTop_ they would be hidden among Graphics, so the page's text object is interrupted and
// opened again around them.
void TBkPDFDocumentFilter::putOverText(const std::string& operators) {
    if (textOnTop_)
        pages_.back().Text += "ET\r\n" + operators + "BT\r\n";
    else
        putGraphics(operators);
}

void TBkPDFDocumentFilter::TextOut(long double x, long double y, classlib::TFont* font,
                                   classlib::TColor, TAlignment alignment,
                                   const std::string& text) {
    // The colour argument is not passed on; textOut colours the text from the font.
    textOut(x, y, font, alignment, text, nullptr);
}

void TBkPDFDocumentFilter::ClippedTextOut(long double x, long double y, classlib::TFont* font,
                                          classlib::TColor, TAlignment alignment,
                                          const std::string& text, const classlib::TRect& clip) {
    textOut(x, y, font, alignment, text, &clip);
}

void TBkPDFDocumentFilter::AcceptCover(const classlib::TRect& box) {
    // A box on a page still to come hides nothing of this one.
    if (!pageOpen_ || breakPending_ || pages_.empty())
        return;
    Page& page = pages_.back();
    // PDF rectangles start at the lower left and y grows upward, so each vertical edge is
    // subtracted from the page height. With 0.75 points to a pixel and no margins, a top of 100 on
    // an 842 point page lands at 767. An empty or reversed box paints nothing.
    const long double left = box.Left * hFactor_ + leftAdjust_;
    const long double right = box.Right * hFactor_ + leftAdjust_;
    const long double top = page.Height - (box.Top * vFactor_ + pageTopMargin_ + topAdjust_);
    const long double bottom = page.Height - (box.Bottom * vFactor_ + pageTopMargin_ + topAdjust_);
    if (right <= left || top <= bottom)
        return;
    // Painted over what came before it, as the page paints it; its colour, if any, follows.
    putOverText("1.00 1.00 1.00 rg\r\n" + BkPDFNumber(left) + " " + BkPDFNumber(bottom) + " " +
                BkPDFNumber(right - left) + " " + BkPDFNumber(top - bottom) + " re f\r\n");
}

void TBkPDFDocumentFilter::textOut(long double x, long double y, classlib::TFont* font,
                                   TAlignment alignment, const std::string& text,
                                   const classlib::TRect* clip) {
    if (!font)
        return;
    // Must come before any conversion: starting a page is what sets hFactor_ and vFactor_.
    openPage();
    TBkPrinter* printer = factorPrinter();
    const long double toPoints = millimetres_ ? MmToPoints : 0.1L * MmToPoints;
    // With a printer, XPos and YPos first turn the position into device pixels, which the factors
    // turn into points. Without one it is taken as millimetres or tenths of them.
    long double px = printer ? printer->XPos(x) * hFactor_ : x * toPoints;
    long double py = printer ? printer->YPos(y) * vFactor_ : y * toPoints;
    TPDFItemRec item;
    item.ItemType = IT_TEXT;
    item.X = px;
    // The canvas puts a text's top at y: its baseline lies one ascent of the face below.
    long double ascent = font->Size();
    // Metrics asked for at -1000 are in thousandths of the em: an ascent of 905 at 12 points puts
    // the baseline 10.86 points below the top. Without a face the full font size stands in.
    if (const auto face = classlib::TFontFile::ForName(
            font->NameW(), font->Style() & classlib::fsBold, font->Style() & classlib::fsItalic))
        ascent = face->OutlineTextMetrics(-1000).otmTextMetrics.tmAscent * font->Size() / 1000.0L;
    item.Y = py + ascent;
    // A tab inside a text is a blank, as the page draws it.
    item.Text = text;
    std::replace(item.Text.begin(), item.Text.end(), '\t', ' ');
    // The clip is in the printer's device units, stored as left, top, right, bottom in points.
    // Without a printer the text goes out unclipped.
    if (clip && printer)
        item.Clip = std::array<long double, 4>{clip->Left * hFactor_, clip->Top * vFactor_,
                                               clip->Right * hFactor_, clip->Bottom * vFactor_};
    item.FontName = font->Name();
    item.CharSet = font->Charset();
    item.PointSize = font->Size();
    item.Bold = font->Style() & classlib::fsBold;
    item.Italic = font->Style() & classlib::fsItalic;
    item.Underline = font->Style() & classlib::fsUnderline;
    item.StrikeOut = font->Style() & classlib::fsStrikeOut;
    item.TextColor = rgbOf(font->Color());
    // PDF text starts at its left end, so other alignments need the width beforehand. It is
    // measured through compositeRuns, the same choice textParts makes when it draws, or the text
    // would not end where it should.
    if (alignment != TAlignment::taLeftJustify) {
        // The text's width in points, as it is drawn: the face's advances, or its layout.
        long double width = 0;
        const std::vector<TBkPDFCompositeFonts::Run> runs = compositeRuns(item);
        if (!runs.empty()) {
            width = TBkPDFCompositeFonts::Width(runs);
        } else if (const auto face = faceOf(item)) {
            for (char16_t c : platform::ansiToWide(item.Text))
                width += face->AdvanceWidth1000(c);
        }
        width = width * font->Size() / 1000;
        // Right alignment moves x back by the whole width, centring by half of it cut to whole
        // points: a width of 45.48 moves it by 45.48 or by 22.
        item.X -= alignment == TAlignment::taRightJustify ? width : std::trunc(width / 2);
    }
    AddPDFItem(std::move(item));
}

void TBkPDFDocumentFilter::AcceptGraphic(long double x, long double y,
                                         classlib::TCustomControl* control) {
    if (!control)
        return;
    // Opens the page first because the factors used just below are set when a page starts.
    openPage();
    const long double px = x * hFactor_;
    const long double py = y * vFactor_;
    // A control that is not a TBkControl counts as having no size.
    auto* bk = dynamic_cast<TBkControl*>(control);
    const long double w = (bk ? bk->Width() : 0) * hFactor_;
    const long double h = (bk ? bk->Height() : 0) * vFactor_;
    // One item is either a filling or an outline, never both; writeGraphic picks the operator and
    // colour by the filled flag.
    auto shapeItem = [&](TPDFShapeType type, const classlib::TPen& pen,
                         const classlib::TBrush& brush, bool filled) {
        TPDFItemRec item;
        item.ItemType = IT_GRAPHIC;
        item.ShapeType = type;
        item.X = px;
        item.Y = py;
        item.Width = w;
        item.Height = h;
        item.LineWidth = pen.Width() * hFactor_;
        item.PenColor = rgbOf(pen.Color());
        item.FillColor = rgbOf(brush.Color());
        item.Filled = filled;
        AddPDFItem(std::move(item));
    };
    // A rule is drawn as an outline whatever its pen's style, and its brush is not painted.
    if (auto* rule = dynamic_cast<TBkHRule*>(control)) {
        shapeItem(S_HLINE, *rule->Pen(), *rule->Brush(), false);
        return;
    }
    // The table is indexed by the value of TBkShapeType and must keep its order. Values beyond its
    // nine entries become S_OBLIQUE, for which writeGraphic draws nothing.
    auto shapeOf = [](TBkShapeType t) {
        static constexpr TPDFShapeType map[] = {S_BOX,     S_CIRCLE,    S_VLINE,
                                                S_HLINE,   S_TOPBOTTOM, S_LEFTRIGHT,
                                                S_OBLIQUE, S_LEFTDIAG,  S_RIGHTDIAG};
        const int i = static_cast<int>(t);
        return i >= 0 && i < 9 ? map[i] : S_OBLIQUE;
    };
    // The filling goes out before the outline, so that the pen's edge lies on top of it. With both
    // brush and pen clear nothing is added.
    auto addShape = [&](TPDFShapeType type, classlib::TPen& pen, classlib::TBrush& brush) {
        if (brush.Style() != classlib::TBrushStyle::bsClear)
            shapeItem(type, pen, brush, true);
        if (pen.Style() != classlib::TPenStyle::psClear)
            shapeItem(type, pen, brush, false);
    };
    if (auto* shape = dynamic_cast<TBkShape*>(control)) {
        addShape(shapeOf(shape->Shape()), *shape->Pen(), *shape->Brush());
        return;
    }
    if (auto* shape = dynamic_cast<TBkPDFShape*>(control)) {
        // A rounded rectangle of a PDF shape is drawn as a rectangle.
        const TPDFShapeType t = shapeOf(shape->ShapeType());
        addShape(t == S_OBLIQUE ? S_BOX : t, *shape->Pen(), *shape->Brush());
        return;
    }
    const int dw = bk ? bk->Width() : 0;
    const int dh = bk ? bk->Height() : 0;
    // The place and size in points; the bitmap takes the control's device size.
    auto place = [&](const classlib::TGraphic& g, bool stretch, bool center) {
        TPDFItemRec item;
        item.X = px;
        // A PDF image grows upward from its lower left corner, so the item carries the bottom
        // edge, unlike shapes, which carry the top.
        item.Y = (y + dh) * vFactor_; // the control's bottom edge
        // A drawing (rich text's letters) stretched to its box is drawn at four times the
        // report's resolution, so that its letters print as sharp as the page's own.
        const int fine = stretch && dynamic_cast<const classlib::TMetafile*>(&g) ? 4 : 1;
        // Only the pixel count grows with fine; the size in points stays. A drawing 100 pixels
        // wide at 0.75 points each becomes a bitmap of 400 pixels across the same 75 points.
        addImage(item, g, dw * fine, dh * fine, dw * hFactor_, dh * vFactor_, stretch, center);
        AddImageItem(std::move(item));
    };
    // Has to be tested before TBkImage, its base class, which would otherwise take it and place it
    // as a common picture.
    if (auto* page = dynamic_cast<TBkPDFPageImage*>(control)) {
        // A whole recorded page covers the PDF page, whatever the report's margins.
        const classlib::TGraphic* g = page->Picture()->Graphic();
        if (!g || g->Empty())
            return;
        const auto* mf = dynamic_cast<const classlib::TMetafile*>(g);
        // A metafile's size is in hundredths of a millimetre, so 21000 gives 595.28 points. Other
        // pictures count as 96 pixels to the inch, 0.75 points each.
        const long double w = mf ? mf->MMWidth() / 100.0L * MmToPoints : g->Width() * 0.75L;
        const long double h = mf ? mf->MMHeight() / 100.0L * MmToPoints : g->Height() * 0.75L;
        TPDFItemRec item;
        item.X = 0;
        // The bottom edge of the page, which processItem turns into a PDF y of 0.
        item.Y = pages_.back().Height;
        addImage(item, *g, g->Width(), g->Height(), w, h, true, false);
        // addImage leaves the item alone when the size is not positive. Calling processItem
        // directly skips the margins that AddPDFItem would add.
        if (item.ItemType == IT_IMAGE)
            processItem(item);
    } else if (auto* image = dynamic_cast<TBkImage*>(control)) {
        if (const classlib::TGraphic* g = image->Picture()->Graphic(); g && !g->Empty())
            place(*g, image->Stretch(), image->Center());
    } else if (auto* gr = dynamic_cast<TBkGrImage*>(control)) {
        if (const classlib::TGraphic* g = gr->Picture()->Graphic(); g && !g->Empty())
            place(*g, gr->Stretch(), gr->Center());
    } else if (auto* db = dynamic_cast<TBkDBImage*>(control)) {
        // The picture is read from the field here and has to live until place has drawn it into
        // its own bitmap, hence the nesting.
        if (auto p = TBkPictureOut::FromField(db->Field()))
            if (const classlib::TGraphic* g = p->Graphic(); g && !g->Empty())
                place(*g, db->Stretch(), db->Center());
    } else if (auto* grdb = dynamic_cast<TBkGrDBImage*>(control)) {
        // Its picture is the one the field gave at its print.
        if (const classlib::TGraphic* g = grdb->Picture()->Graphic(); g && !g->Empty())
            place(*g, grdb->Stretch(), grdb->Center());
    }
}

void TBkPDFDocumentFilter::addImage(TPDFItemRec& item, const classlib::TGraphic& graphic,
                                    int pixelWidth, int pixelHeight, long double width,
                                    long double height, bool stretch, bool center) {
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return;
    // The picture as the control shows it, on white, in a bitmap of the control's size.
    classlib::TBitmap bitmap(pixelWidth, pixelHeight, classlib::TPixelFormat::pf24bit);
    classlib::TCanvas& canvas = bitmap.Canvas();
    // The white ground is painted first because the encoded image has no transparency: whatever
    // the picture leaves open comes out white.
    canvas.Brush().SetColor(classlib::clWhite);
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    canvas.FillRect(classlib::TRect(0, 0, pixelWidth, pixelHeight));
    if (stretch) {
        TBkPictureOut::Draw(canvas, classlib::TRect(0, 0, pixelWidth, pixelHeight), graphic);
    } else {
        // An unstretched picture keeps its natural size at the printer's resolution, or at 96 dots
        // per inch when there is no printer.
        TBkPrinter* printer = factorPrinter();
        const long double xf = printer ? printer->XFactor() : 0.37795L;
        const long double yf = printer ? printer->YFactor() : 0.37795L;
        classlib::TRect to = TBkPictureOut::NaturalRect(graphic, 0, 0, xf, yf);
        // A picture larger than the control gets negative offsets and loses the same amount on
        // both sides: 140 pixels in a control of 100 shift by -20.
        if (center) {
            const int dx = (pixelWidth - to.Width()) / 2;
            const int dy = (pixelHeight - to.Height()) / 2;
            to = classlib::TRect(to.Left + dx, to.Top + dy, to.Right + dx, to.Bottom + dy);
        }
        TBkPictureOut::Draw(canvas, to, graphic);
    }
    encodeImage(item, bitmap.image(), width, height);
}

void TBkPDFDocumentFilter::NewPage() {
    if (firstPage_) {
        firstPage_ = false;
        // A report asks for its first page before drawing on it; the printer object hands a
        // page over first and asks for the next one after it.
        if (!pageOpen_)
            return;
    }
    // The break is made when something is drawn on the next page, so that a caller that asks
    // for a page after the last one leaves no empty page at the end; pages left empty in
    // between are kept.
    if (breakPending_)
        openPage();
    // Set again because openPage clears it. With page 1 drawn, two calls in a row note a break,
    // then open an empty page 2 and note the break to page 3.
    breakPending_ = true;
}

// Makes sure there is a page to draw on and carries out a noted break. If a break is pending
// before any page exists, the first page is started just to be closed empty, so the drawing still
// lands on page 2.
void TBkPDFDocumentFilter::openPage() {
    if (pages_.empty())
        startPage();
    if (breakPending_) {
        breakPending_ = false;
        TPDFItemRec item;
        item.ItemType = IT_NEWPAGE;
        // processItem closes the current page and starts the next one; it is used instead of
        // AddPDFItem because a break has no position to shift.
        processItem(item);
    } else if (!pageOpen_) {
        startPage();
    }
}

void TBkPDFDocumentFilter::AddPDFItem(TPDFItemRec item) {
    // A break item on an open page skips openPage, as processItem makes that break itself.
    if (item.ItemType != IT_NEWPAGE || !pageOpen_)
        openPage();
    // The margins are added while y still runs downward. The clip's edges move by the same
    // amounts, or it would no longer lie over its text.
    item.Y += pageTopMargin_ + topAdjust_;
    item.X += leftAdjust_;
    if (item.Clip) {
        (*item.Clip)[0] += leftAdjust_;
        (*item.Clip)[2] += leftAdjust_;
        (*item.Clip)[1] += pageTopMargin_ + topAdjust_;
        (*item.Clip)[3] += pageTopMargin_ + topAdjust_;
    }
    processItem(item);
}

void TBkPDFDocumentFilter::AddImageItem(TPDFItemRec item) {
    AddPDFItem(std::move(item));
}

int TBkPDFDocumentFilter::fontNumber(const TPDFItemRec& item) {
    std::string base;
    for (char c : item.FontName)
        if (c != ' ')
            base += c;
    // The base name has no blanks and gets its style after a comma: "Times New Roman" in bold
    // italic becomes "TimesNewRoman,BoldItalic".
    if (item.Bold || item.Italic)
        base += ",";
    if (item.Bold)
        base += "Bold";
    if (item.Italic)
        base += "Italic";
    // The character set is part of the key, so one face used with two character sets gets two
    // numbers. Tabs keep the parts apart.
    const std::string key = trimmed(item.FontName) + "\t" + (item.Bold ? "B" : "") +
                            (item.Italic ? "I" : "") + "\t" + std::to_string(item.CharSet) + "\t" +
                            base;
    // The number is the font's index in fonts_, taken before the entry is appended. Entries must
    // therefore not be removed or reordered once a number has been written to a page.
    const auto [it, added] = fontIndex_.try_emplace(key, static_cast<int>(fonts_.size()));
    if (added)
        fonts_.push_back({trimmed(item.FontName), item.Bold, item.Italic, item.CharSet, base});
    return it->second;
}

// May give null when no font file is found, so callers test the result before using it.
std::shared_ptr<const classlib::TFontFile> TBkPDFDocumentFilter::faceOf(const TPDFItemRec& item) {
    return classlib::TFontFile::ForName(platform::ansiToWide(trimmed(item.FontName)), item.Bold,
                                        item.Italic);
}

std::vector<TBkPDFCompositeFonts::Run>
TBkPDFDocumentFilter::compositeRuns(const TPDFItemRec& item) {
    const int codePage = BkPDFCodePageOfCharSet(item.CharSet);
    const auto face = faceOf(item);
    // An empty result means that the text is shown with a simple font: either there is no face, or
    // the text came as bytes that such a font can hold. Wide text with a face goes to the
    // composite layout.
    if (!face || (item.WideText.empty() && BkPDFSimpleFontHolds(*face, item.Text, codePage)))
        return {};
    return composite_.Layout(
        item.WideText.empty() ? platform::ansiToShown(item.Text, codePage) : item.WideText, face,
        platform::ansiToWide(trimmed(item.FontName)), item.Bold, item.Italic, item.RightToLeft);
}

void TBkPDFDocumentFilter::processItem(const TPDFItemRec& item) {
    // An item whose type was never set is a mistake in the program, so it stops the export instead
    // of vanishing from the page.
    if (item.ItemType == IT_INVALID)
        throw EBkError("Internal error: IT_INVALID");
    Page& page = pages_.back();
    // The one flip from y running down to y running up for graphics and images. writeText does its
    // own, because turned text needs the position in its matrix.
    const long double pdfY = page.Height - item.Y;
    switch (item.ItemType) {
    case IT_NEWPAGE:
        finishPage();
        startPage();
        break;
    case IT_TEXT:
        writeText(item);
        break;
    case IT_GRAPHIC: {
        std::string g;
        writeGraphic(item, pdfY, g);
        putGraphics(g);
        break;
    }
    case IT_IMAGE:
        putGraphics(imageOperators(item, pdfY));
        break;
    default:
        break;
    }
}

TBkPDFDocumentFilter::TextParts TBkPDFDocumentFilter::textParts(const TPDFItemRec& item,
                                                                long double x, long double y) {
    // Text holds operators valid only between BT and ET, Lines holds the rectangles of underline
    // and strike-out, which must stay outside them. The caller has to keep the two apart.
    TextParts parts;
    std::string& t = parts.Text;
    const long double size = item.PointSize;
    const auto face = faceOf(item);
    // Where each unit of the text starts, from the advances the page gave it.
    std::vector<long double> starts;
    long double advanced = 0;
    for (const long double a : item.Advances) {
        starts.push_back(advanced);
        advanced += a;
    }
    if (const std::vector<TBkPDFCompositeFonts::Run> runs = compositeRuns(item); !runs.empty()) {
        // Bold text also gets the stroking colour, since thickened letters are stroked as well as
        // filled.
        t += colorText(item.TextColor) + " rg\r\n";
        if (item.Bold)
            t += colorText(item.TextColor) + " RG\r\n";
        // The pieces stand where the page's advances put them, as the page places them: in
        // visual order, a run read left to right from its left end, one read right to left
        // from its right end, each piece of letters that join or combine whole.
        // A text the code page holds (UTF-8 on such a desktop) comes as bytes: its advances are
        // its letters', as it is shown.
        const std::u16string text =
            item.WideText.empty()
                ? platform::ansiToShown(item.Text, BkPDFCodePageOfCharSet(item.CharSet))
                : item.WideText;
        std::vector<long double> places;
        std::vector<int> pieces;
        // The page's advances are usable only with exactly one for each UTF-16 unit of the shown
        // text. Otherwise the runs follow one another by their own widths.
        if (!item.Advances.empty() && item.Advances.size() == text.size()) {
            places.assign(text.size(), 0);
            pieces.assign(text.size(), 0);
            int piece = 0;
            UErrorCode status = U_ZERO_ERROR;
            UBiDi* bidi = ubidi_open();
            // The base direction comes from the item, not from the text's first letter, so mixed
            // text keeps the order the page gave it.
            ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()),
                          static_cast<int32_t>(text.size()),
                          item.RightToLeft ? UBIDI_RTL : UBIDI_LTR, nullptr, &status);
            const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : 0;
            long double left = 0;
            for (int32_t r = 0; U_SUCCESS(status) && r < count; ++r) {
                int32_t from = 0, length = 0;
                // Runs come in order from left to right on the page, while from and length index
                // the text in reading order; left adds up the widths of the runs already passed.
                const bool rtl = ubidi_getVisualRun(bidi, r, &from, &length) == UBIDI_RTL;
                const size_t end = size_t(from + length);
                long double width = 0;
                for (size_t i = size_t(from); i < end; ++i)
                    width += item.Advances[i];
                long double at = 0;
                for (size_t i = size_t(from); i < end;) {
                    size_t n = i + classlib::ResolvedFont::UnitsAt(
                                       std::u16string_view(text).substr(0, end), i);
                    // Extends the piece until a cluster boundary, so that a letter and its marks
                    // get one common place and are not pulled apart.
                    while (n < end && !classlib::ResolvedFont::ClusterBoundary(text, n))
                        ++n;
                    long double advance = 0;
                    for (size_t k = i; k < n; ++k)
                        advance += item.Advances[k];
                    // Take a run starting at 10 whose pieces are 12 and 18 wide. Read left to
                    // right they stand at 10 and 22; read right to left the first stands at 10 +
                    // 30 - 0 - 12 = 28 and the second at 10.
                    const long double place = rtl ? left + width - at - advance : left + at;
                    for (size_t k = i; k < n; ++k) {
                        places[k] = place;
                        pieces[k] = piece;
                    }
                    ++piece;
                    at += advance;
                    i = n;
                }
                left += width;
            }
            // After a failure the places are dropped, and with them the pieces, since both are
            // passed only when places is not empty.
            ubidi_close(bidi);
            if (U_FAILURE(status))
                places.clear();
        }
        TBkPDFCompositeFonts::ShowStyle style;
        style.Bold = item.Bold;
        style.Italic = item.Italic;
        style.Places = places.empty() ? nullptr : &places;
        style.Pieces = places.empty() ? nullptr : &pieces;
        t += composite_.Show(runs, x, y, size, style);
        // Composite widths are thousandths of the font size and need scaling, while the page's
        // advances are in points already.
        parts.Width =
            item.Advances.empty() ? TBkPDFCompositeFonts::Width(runs) * size / 1000 : advanced;
    } else {
        const int n = fontNumber(item);
        // Slant and weight are imitated only where the face found lacks them; a true bold or
        // italic face would otherwise get the effect twice.
        const bool slant = item.Italic && face && !face->Slanted();
        const bool stroke = item.Bold && face && !face->Bold();
        t += colorText(item.TextColor) + " rg\r\n";
        if (stroke)
            t += colorText(item.TextColor) + " RG\r\n";
        t += "/" + fontTag(n) + " " + BkPDFNumber(size) + " Tf\r\n";
        if (stroke)
            t += BkPDFSyntheticBoldStart(size);
        long double natural = 0;
        std::vector<long double> widths;
        for (char16_t c : platform::ansiToWide(item.Text, BkPDFCodePageOfCharSet(item.CharSet))) {
            widths.push_back(face ? face->AdvanceWidth1000(c) * size / 1000 : 0);
            natural += widths.back();
        }
        // The letter-by-letter form needs one advance for each byte of the text. Without that the
        // string goes out whole, with the font's own spacing.
        if (item.Advances.empty() || item.Advances.size() != item.Text.size()) {
            t += BkPDFTextMatrix(x, y, slant) + " (" + pdfEscape(item.Text) + ") Tj\r\n";
            parts.Width = natural;
        } else {
            // Each letter where the page put it.
            t += BkPDFTextMatrix(x, y, slant) + " [(";
            long double pen = 0;
            for (size_t i = 0; i < item.Text.size(); ++i) {
                // TJ subtracts its numbers, in thousandths of the font size, from the pen
                // position. At size 10, with the pen at 5 and the letter due at 5.5, the number is
                // -50, which moves the pen right by 0.5 points.
                const long double adjust = std::llround((pen - starts[i]) / size * 100000) / 100.0L;
                if (adjust != 0)
                    t += ") " + BkPDFNumber(adjust) + " (";
                // Where the viewer's pen stands after this letter: its start plus the font's own
                // width, not the page's advance. The difference is made up before the next letter.
                pen = starts[i] + (i < widths.size() ? widths[i] : 0);
                t += pdfEscape(item.Text.substr(i, 1));
            }
            t += ")] TJ\r\n";
            parts.Width = advanced;
        }
        // Ends what BkPDFSyntheticBoldStart began, or later texts in the same text object would be
        // thickened too.
        if (stroke)
            t += BkPDFSyntheticBoldEnd;
    }
    // Underline and strike-out as the screen draws them: the face's underline where and as
    // thick as it says, the strike-out as thick a third of the ascent above the baseline.
    if ((item.Underline || item.StrikeOut) && parts.Width > 0) {
        classlib::TOutlineTextMetric otm;
        if (face)
            otm = face->OutlineTextMetrics(-1000);
        // Scales thousandths of the em to points. Without a face at 12 points, the bars are 0.6
        // thick, the underline's middle lies 1.2 below the baseline and the strike-out's 3.6 above
        // it.
        const long double k = size / 1000;
        const long double thick = (otm.otmsUnderscoreSize > 0 ? otm.otmsUnderscoreSize : 50) * k;
        const long double ascent = (face ? otm.otmTextMetrics.tmAscent : 900) * k;
        // Takes the bar's middle line, while re wants the lower edge, hence half the thickness
        // less.
        auto bar = [&](long double middle) {
            parts.Lines += BkPDFNumber(x) + " " + BkPDFNumber(middle - thick / 2) + " " +
                           BkPDFNumber(parts.Width) + " " + BkPDFNumber(thick) + " re f\r\n";
        };
        parts.Lines += colorText(item.TextColor) + " rg\r\n";
        if (item.Underline)
            bar(y + (face ? otm.otmsUnderscorePosition : -100) * k);
        if (item.StrikeOut)
            bar(y + ascent / 3);
    }
    return parts;
}

void TBkPDFDocumentFilter::writeText(const TPDFItemRec& item) {
    const Page& page = pages_.back();
    const long double pdfY = page.Height - item.Y;
    const bool turned = item.Angle != 0;
    // Turned text is laid out at the origin, and the matrix below carries it to its place; laid
    // out at its position, it would swing around the page corner.
    const TextParts parts = textParts(item, turned ? 0 : item.X, turned ? 0 : pdfY);
    std::string clip;
    if (item.Clip) {
        // The clip is left, top, right, bottom measured downward, so its bottom edge, c[3],
        // becomes the rectangle's lower y. W n sets the clip without painting the path.
        const auto& c = *item.Clip;
        clip += BkPDFNumber(c[0]) + " " + BkPDFNumber(page.Height - c[3]) + " " +
                BkPDFNumber(c[2] - c[0]) + " " + BkPDFNumber(c[3] - c[1]) + " re W n\r\n";
    }
    clip += item.ClipPath;
    if (!turned && clip.empty()) {
        putText(parts.Text);
        if (!parts.Lines.empty())
            putOverText(parts.Lines);
        return;
    }
    // q and Q confine the clip and the rotation to this text. The clip comes before cm, so it
    // stays upright on the page while the text turns.
    std::string block = "q\r\n" + clip;
    if (turned) {
        // Degrees, counterclockwise: an angle of 90 gives "0 1 -1 0 x y cm".
        const long double a = item.Angle * std::numbers::pi_v<long double> / 180;
        const long double c = std::cos(a), s = std::sin(a);
        block += BkPDFNumber(c) + " " + BkPDFNumber(s) + " " + BkPDFNumber(-s) + " " +
                 BkPDFNumber(c) + " " + BkPDFNumber(item.X) + " " + BkPDFNumber(pdfY) + " cm\r\n";
    }
    // The block brings its own BT and ET, so it goes through putOverText, which first ends any
    // text object still open.
    block += "BT\r\n" + parts.Text + "ET\r\n" + parts.Lines + "Q\r\n";
    putOverText(block);
}

std::string TBkPDFDocumentFilter::imageOperators(const TPDFItemRec& item, long double pdfY) {
    std::string g;
    // An image fills a unit square, which this matrix stretches to its size in points: 100 pixels
    // at a scale of 0.75 become 75. q and Q keep the matrix from reaching later drawing.
    line(g, "q " + BkPDFNumber(item.PixelWidth * item.ScaleX) + " 0 0 " +
                BkPDFNumber(item.PixelHeight * item.ScaleY) + " " + BkPDFNumber(item.X) + " " +
                BkPDFNumber(pdfY) + " cm");
    line(g, "BI");
    line(g, "/Width " + std::to_string(item.PixelWidth));
    line(g, "/Height " + std::to_string(item.PixelHeight));
    line(g, "/BitsPerComponent 8");
    line(g, "/ColorSpace /DeviceRGB");
    line(g, "/Filter [" + item.Filters + "]");
    line(g, "ID");
    line(g, item.Data);
    line(g, "EI");
    line(g, "Q");
    return g;
}

void TBkPDFDocumentFilter::encodeImage(TPDFItemRec& item, const QImage& picture, long double width,
                                       long double height) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB888);
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()) * 3);
    // Copied row by row because QImage pads its scan lines to four bytes: three pixels take 9
    // bytes of a 12 byte line, and the padding must not get into the data.
    for (int row = 0; row < image.height(); ++row) {
        const uint8_t* s = image.constScanLine(row);
        rgb.insert(rgb.end(), s, s + static_cast<size_t>(image.width()) * 3);
    }
    std::vector<uint8_t> lzw;
    LZWEncode(rgb, lzw);
    item.ItemType = IT_IMAGE;
    item.PixelWidth = image.width();
    item.PixelHeight = image.height();
    item.ScaleX = width / image.width();
    item.ScaleY = height / image.height();
    // Filters are named in the order of decoding, the reverse of the encoding here: LZW first,
    // then ASCII85 over it.
    item.Filters = "/ASCII85Decode /LZWDecode";
    item.Data = BkASCII85Encode(lzw);
}

void TBkPDFDocumentFilter::DrawPage(const classlib::TMetafile& page) {
    // A page of its own: the next one after those drawn or handed over before.
    if (!pages_.empty() || pageOpen_) {
        // Noting a break and opening at once forces the new page now, where NewPage would wait for
        // the next drawing.
        breakPending_ = true;
        openPage();
    } else {
        startPage();
    }
    Page& p = pages_.back();
    if (!dynamic_cast<TCustomBriskRep*>(Owner()) && page.MMWidth() > 0 && page.MMHeight() > 0) {
        // Pages of no report (a loaded page file) are as large as they were recorded.
        p.Width = page.MMWidth() / 100.0L * MmToPoints;
        p.Height = page.MMHeight() / 100.0L * MmToPoints;
    }
    // The metafile is replayed on a canvas of 600 dots per inch covering the page: a width of
    // 595.28 points becomes 4961 dots.
    constexpr int dotsPerInch = 600;
    const int width = static_cast<int>(std::lround(p.Width / 72 * dotsPerInch));
    const int height = static_cast<int>(std::lround(p.Height / 72 * dotsPerInch));
    TBkPDFPageCanvas canvas(*this, dotsPerInch, width, height);
    page.Draw(canvas, classlib::TRect(0, 0, width, height));
}

void TBkPDFDocumentFilter::drawRecordedPages(TBkPrinter& printer) {
    // Pages count from 1. The loop owns each one while it is drawn, and a page the printer cannot
    // give is skipped.
    for (int i = 1; i <= printer.PageCount(); ++i)
        if (const std::unique_ptr<classlib::TMetafile> page = printer.GetPage(i))
            DrawPage(*page);
}

// y is the shape's top edge with y already growing upward, so the lower edge is y - h.
void TBkPDFDocumentFilter::writeGraphic(const TPDFItemRec& item, long double y, std::string& g) {
    const long double x = item.X, w = item.Width, h = item.Height;
    const std::string pen = colorText(item.PenColor) + " RG";
    const std::string fill = colorText(item.FillColor) + " rg";
    // Rounded to whole points, so a pen of 0.4 gives " 0 w", which PDF takes as the thinnest line
    // the device can draw. The box keeps six decimals instead.
    const std::string width2 =
        padded(BkFormatFixed(static_cast<double>(item.LineWidth), 0), 2) + " w";
    auto seg = [&](long double x1, long double y1, long double x2, long double y2) {
        line(g, width2);
        line(g, pen);
        line(g, BkPDFNumber(x1) + " " + BkPDFNumber(y1) + " m " + BkPDFNumber(x2) + " " +
                    BkPDFNumber(y2) + " l s");
    };
    switch (item.ShapeType) {
    case S_BOX:
        line(g, BkFormatFixed(static_cast<double>(item.LineWidth), 6) + " w");
        line(g, item.Filled ? fill : pen);
        line(g, BkPDFNumber(x) + " " + BkPDFNumber(y - h) + " " + BkPDFNumber(w) + " " +
                    BkPDFNumber(h) + " re " + (item.Filled ? "f" : "s"));
        break;
    case S_CIRCLE: {
        auto f61 = [](long double v) {
            return padded(BkFormatFixed(static_cast<double>(v), 1), 6);
        };
        line(g, width2);
        line(g, item.Filled ? fill : pen);
        const long double rx = w / 2, ry = h / 2, cx = x + rx, cy = y - ry;
        // The distance of the control points from the quarter points, as a share of each radius,
        // that makes a Bézier curve follow a quarter circle closely. Unequal width and height give
        // an ellipse.
        const long double kx = rx * 0.55229L, ky = ry * 0.55229L;
        line(g, f61(cx) + " " + f61(y) + " m");
        const long double arcs[4][6] = {
            {cx + kx, y, x + w, cy + ky, x + w, cy},
            {x + w, cy - ky, cx + kx, y - h, cx, y - h},
            {cx - kx, y - h, x, cy - ky, x, cy},
            {x, cy + ky, cx - kx, y, cx, y},
        };
        // The quarters run clockwise from the top. Only the last gets the painting operator, since
        // the four form one path.
        for (int a = 0; a < 4; ++a) {
            std::string s;
            for (long double v : arcs[a])
                s += " " + f61(v);
            s = trimmed(s) + " c";
            if (a == 3)
                s += item.Filled ? " f" : " s";
            line(g, s);
        }
        break;
    }
    case S_HLINE:
        // The line runs through the middle of the control's height, not along its top.
        seg(x, y - h / 2, x + w, y - h / 2);
        break;
    case S_VLINE:
        seg(x + w / 2, y - h, x + w / 2, y);
        break;
    case S_TOPBOTTOM:
        seg(x, y, x + w, y);
        seg(x, y - h, x + w, y - h);
        break;
    case S_LEFTRIGHT:
        seg(x, y, x, y - h);
        seg(x + w, y, x + w, y - h);
        break;
    // From the upper left corner to the lower right; S_LEFTDIAG runs from the lower left to the
    // upper right.
    case S_RIGHTDIAG:
        seg(x, y, x + w, y - h);
        break;
    case S_LEFTDIAG:
        seg(x, y - h, x + w, y);
        break;
    case S_OBLIQUE:
        break;
    }
}

// Both are in points and take effect when the next page starts; a page already open keeps its
// offsets.
void TBkPDFDocumentFilter::SetMargins(long double top, long double left) {
    topMargin_ = top;
    leftMargin_ = left;
}

// The sizes apply to pages started later, and a report's own page size overrides them. Only the
// top margin is rounded, to whole points.
void TBkPDFDocumentFilter::SetPageParams(long double pageWidth, long double pageHeight,
                                         long double topMargin, long double topAdjust,
                                         long double leftAdjust) {
    defaultWidth_ = pageWidth;
    defaultHeight_ = pageHeight;
    pageTopMargin_ = std::round(topMargin);
    topAdjust_ = topAdjust;
    leftAdjust_ = leftAdjust;
}

void TBkPDFDocumentFilter::SetDocumentInfo(const std::string& creator, const std::string& author,
                                           const std::string& title, const std::string& subject) {
    creator_ = creator;
    author_ = author;
    title_ = title;
    subject_ = subject;
}

void TBkPDFDocumentFilter::AddFontMap(const std::string& map) {
    const size_t colon = map.find(':');
    // Blanks around both halves are dropped, so "Arial : Helvetica" equals "Arial:Helvetica".
    // Entries are compared whole, so another base font for the same name is added beside the
    // first.
    const std::string entry = colon == std::string::npos ? trimmed(map)
                                                         : trimmed(map.substr(0, colon)) + ":" +
                                                               trimmed(map.substr(colon + 1));
    const auto it = std::find(fontMap_.begin(), fontMap_.end(), entry);
    if (it != fontMap_.end())
        *it = entry;
    else
        fontMap_.push_back(entry);
}

void TBkPDFDocumentFilter::AddTTFont(const std::string& baseFontName) {
    if (std::find(embed_.begin(), embed_.end(), baseFontName) == embed_.end())
        embed_.push_back(baseFontName);
}

void TBkPDFDocumentFilter::AddCustomWidths(const std::string& baseFontName,
                                           const std::string& widths) {
    // Removed first because Add would append a second entry, and Value would go on giving the old
    // one.
    customWidths_.RemoveKey(baseFontName);
    customWidths_.Add(baseFontName, widths);
}

void TBkPDFDocumentFilter::AddCustomEncoding(const std::string& baseFontName,
                                             const std::string& differences) {
    customEncodings_.RemoveKey(baseFontName);
    customEncodings_.Add(baseFontName, differences);
}

void TBkPDFDocumentFilter::EndConcat() {
    // Must be cleared first, since Finish returns at once while it is set.
    concatenating_ = false;
    Finish();
}

void TBkPDFDocumentFilter::Finish() {
    // While reports are being joined the document stays open for the next one; once complete, a
    // second call must not write the tail again.
    if (concatenating_ || complete_)
        return;
    // A run into the export's own printer object: its pages, as it recorded them.
    if (TBkPrinter* printer = Printer(); printer && pages_.empty() && !pageOpen_ &&
                                         printer->Status() == TBkPrinterStatus::mpFinished)
        drawRecordedPages(*printer);
    // A break after the last drawing is dropped here, so no empty page trails. A document on which
    // nothing was drawn still gets one page.
    breakPending_ = false;
    if (!pageOpen_ && pages_.empty())
        startPage();
    // The order matters: the last page goes out before the tail, and the file is committed only
    // when both are written.
    finishPage();
    writeTail();
    file_.Commit();
    complete_ = true;
    TBkExportFilter::Finish();
}

void TBkPDFDocumentFilter::Abandon() {
    file_.Discard();
    concatenating_ = false;
    // Marks the document complete so that a later Finish does not write to the discarded file.
    complete_ = true;
    TBkExportFilter::Abandon();
}

// ================================================================= component

TBkPDFFilter::TBkPDFFilter(classlib::TComponent* owner) : ComponentObject(owner) {
    // The class is registered for as long as the component lives. The factories installed next
    // have no counterpart in the destructor and remain set afterwards.
    BkExportFilterLibrary().AddFilter(pdfFilterClass());
    InstallBkPDFDocumentFilter();
}

TBkPDFFilter::~TBkPDFFilter() {
    BkExportFilterLibrary().RemoveFilter(pdfFilterClass());
}

TBkPDFFilter::TFontHandlingProp TBkPDFFilter::FontHandling() const {
    // Converts between the component's enum and the filter's by value, so both must list their
    // members in the same order.
    return static_cast<TFontHandlingProp>(sharedFontHandling());
}

void TBkPDFFilter::SetFontHandling(TFontHandlingProp value) {
    sharedFontHandling() = static_cast<TFontHandling>(value);
}

// Gives other code a way to create the filter and the page picture without naming their classes.
// The second factory's product is the type that AcceptGraphic recognises as a whole page.
void InstallBkPDFDocumentFilter() {
    SetBkPDFDocumentFilterFactory([](const std::string& fileName) {
        return std::unique_ptr<TBkExportFilter>(std::make_unique<TBkPDFDocumentFilter>(fileName));
    });
    SetBkPageImageFactory([](const classlib::TMetafile& page) {
        return std::unique_ptr<classlib::TCustomControl>(std::make_unique<TBkPDFPageImage>(page));
    });
}

} // namespace report
