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

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {

namespace {

constexpr long double MmToPoints = 2.8346456692913385826L;
constexpr const char* PdfCreator = "Report engine";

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
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string colorText(const TPDFColor& c) {
    return BkFormatFixed(c[0] / 255.0, 2) + " " + BkFormatFixed(c[1] / 255.0, 2) + " " +
           BkFormatFixed(c[2] / 255.0, 2);
}

TPDFColor rgbOf(classlib::TColor color) {
    const classlib::TColor c = classlib::ColorToRGB(color);
    return {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
            static_cast<uint8_t>((c >> 16) & 0xFF)};
}

std::string fontTag(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "F%-2.2d", n);
    return buf;
}

// "\" doubled, "(" and ")" after a backslash.
std::string pdfEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')')
            out += '\\';
        out += c;
    }
    return out;
}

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
    keys_.push_back(key);
    values_.push_back(value);
}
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
    values_.erase(values_.begin() + (it - keys_.begin()));
    keys_.erase(it);
}
void TDictionary::Clear() {
    keys_.clear();
    values_.clear();
}

// ================================================================= numbers

std::string BkPDFNumber(long double v) {
    if (!std::isfinite(v))
        return "0";
    const long long hundredths = std::llround(v * 100);
    std::string s = hundredths < 0 ? "-" : "";
    const unsigned long long a =
        static_cast<unsigned long long>(hundredths < 0 ? -hundredths : hundredths);
    s += std::to_string(a / 100);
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
    for (; i + 4 <= data.size(); i += 4) {
        const uint32_t v = (uint32_t(data[i]) << 24) | (uint32_t(data[i + 1]) << 16) |
                           (uint32_t(data[i + 2]) << 8) | uint32_t(data[i + 3]);
        if (v == 0) {
            out += 'z';
        } else {
            char c[5];
            uint32_t n = v;
            for (int k = 4; k >= 0; --k) {
                c[k] = static_cast<char>(n % 85 + 33);
                n /= 85;
            }
            out.append(c, 5);
        }
        column += 5;
        if (column > 200) {
            out += "\r\n";
            column = 0;
        }
    }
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
    out += "~>";
    return out;
}

// ================================================================= writer

namespace {
// A whole recorded page as a picture: an image printable of the page's size holding it.
class TBkPDFPageImage : public TBkImage {
public:
    explicit TBkPDFPageImage(const classlib::TMetafile& page) {
        Picture()->SetGraphic(&page);
        SetStretch(true);
        SetBounds(0, 0, page.Width(), page.Height());
    }
};
} // namespace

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
    if (millimetres_) {
        defaultWidth_ = paperWidth * MmToPoints;
        defaultHeight_ = paperHeight * MmToPoints;
        hFactor_ = vFactor_ = MmToPoints;
    }
    if (!FileName().empty() && !file_.IsOpen())
        file_.Open(FileName());
}

TBkPrinter* TBkPDFDocumentFilter::factorPrinter() const {
    if (millimetres_)
        return nullptr;
    if (auto* rep = dynamic_cast<TCustomBriskRep*>(Owner()); rep && rep->ReportPrinter())
        return rep->ReportPrinter();
    return Printer();
}

void TBkPDFDocumentFilter::startPage() {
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
        page.Width = std::round(p.Native(TBkPage::ixWidth)) * 0.1L * MmToPoints;
        page.Height = std::round(p.Native(TBkPage::ixLength)) * 0.1L * MmToPoints;
    }
    topAdjust_ = topMargin_;
    leftAdjust_ = leftMargin_;
    pages_.push_back(std::move(page));
    pageOpen_ = true;
}

void TBkPDFDocumentFilter::finishPage() {
    if (!pageOpen_)
        return;
    Page& page = pages_.back();
    page.Text = pageTexts(page);
    std::vector<PageText>().swap(page.Texts);
    line(page.Text, "ET");
    pageOpen_ = false;
    writePage(pages_.size() - 1);
}

std::string TBkPDFDocumentFilter::pageTexts(const Page& page) {
    std::string out;
    for (const PageText& t : page.Texts) {
        if (!t.Clip && t.Covers.empty()) {
            out += t.Operators;
            continue;
        }
        // Cut outside the text's box and inside every box drawn over it: a box is cut out of the
        // whole page by the even-odd rule, and the cuts add up.
        out += "ET\r\nq\r\n";
        auto rect = [](const std::array<long double, 4>& b) {
            return BkPDFNumber(b[0]) + " " + BkPDFNumber(b[1]) + " " + BkPDFNumber(b[2] - b[0]) +
                   " " + BkPDFNumber(b[3] - b[1]) + " re";
        };
        if (t.Clip)
            out += rect(*t.Clip) + " W n\r\n";
        for (const auto& cover : t.Covers)
            out += "0 0 " + BkPDFNumber(page.Width) + " " + BkPDFNumber(page.Height) + " re " +
                   rect(cover) + " W* n\r\n";
        out += "BT\r\n" + t.Operators + "ET\r\nQ\r\nBT\r\n";
    }
    return out;
}

void TBkPDFDocumentFilter::TextOut(long double x, long double y, classlib::TFont* font,
                                   classlib::TColor, TAlignment alignment,
                                   const std::string& text) {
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
    const long double left = box.Left * hFactor_ + leftAdjust_;
    const long double right = box.Right * hFactor_ + leftAdjust_;
    const long double top = page.Height - (box.Top * vFactor_ + pageTopMargin_ + topAdjust_);
    const long double bottom =
        page.Height - (box.Bottom * vFactor_ + pageTopMargin_ + topAdjust_);
    if (right <= left || top <= bottom)
        return;
    for (PageText& t : page.Texts)
        if (t.Box[0] < right && left < t.Box[2] && t.Box[1] < top && bottom < t.Box[3])
            t.Covers.push_back({left, bottom, right, top});
}

void TBkPDFDocumentFilter::textOut(long double x, long double y, classlib::TFont* font,
                                   TAlignment alignment, const std::string& text,
                                   const classlib::TRect* clip) {
    if (!font)
        return;
    openPage();
    TBkPrinter* printer = factorPrinter();
    const long double toPoints = millimetres_ ? MmToPoints : 0.1L * MmToPoints;
    long double px = printer ? printer->XPos(x) * hFactor_ : x * toPoints;
    long double py = printer ? printer->YPos(y) * vFactor_ : y * toPoints;
    TPDFItemRec item;
    item.ItemType = IT_TEXT;
    item.X = px;
    // The canvas puts a text's top at y: its baseline lies one ascent of the face below.
    long double ascent = font->Size();
    if (const auto face = classlib::TFontFile::ForName(
            font->NameW(), font->Style() & classlib::fsBold, font->Style() & classlib::fsItalic))
        ascent = face->OutlineTextMetrics(-1000).otmTextMetrics.tmAscent * font->Size() / 1000.0L;
    item.Y = py + ascent;
    // A tab inside a text is a blank, as the page draws it.
    item.Text = text;
    std::replace(item.Text.begin(), item.Text.end(), '\t', ' ');
    if (clip && printer)
        item.Clip = std::array<long double, 4>{clip->Left * hFactor_, clip->Top * vFactor_,
                                               clip->Right * hFactor_, clip->Bottom * vFactor_};
    item.FontName = font->Name();
    item.CharSet = font->Charset();
    item.PointSize = font->Size();
    item.Bold = font->Style() & classlib::fsBold;
    item.Italic = font->Style() & classlib::fsItalic;
    item.TextColor = rgbOf(font->Color());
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
        item.X -= alignment == TAlignment::taRightJustify ? width : std::trunc(width / 2);
    }
    AddPDFItem(std::move(item));
}

void TBkPDFDocumentFilter::AcceptGraphic(long double x, long double y,
                                         classlib::TCustomControl* control) {
    if (!control)
        return;
    openPage();
    const long double px = x * hFactor_;
    const long double py = y * vFactor_;
    auto* bk = dynamic_cast<TBkControl*>(control);
    const long double w = (bk ? bk->Width() : 0) * hFactor_;
    const long double h = (bk ? bk->Height() : 0) * vFactor_;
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
    if (auto* rule = dynamic_cast<TBkHRule*>(control)) {
        shapeItem(S_HLINE, *rule->Pen(), *rule->Brush(), false);
        return;
    }
    auto shapeOf = [](TBkShapeType t) {
        static constexpr TPDFShapeType map[] = {S_BOX,     S_CIRCLE,    S_VLINE,
                                                S_HLINE,   S_TOPBOTTOM, S_LEFTRIGHT,
                                                S_OBLIQUE, S_LEFTDIAG,  S_RIGHTDIAG};
        const int i = static_cast<int>(t);
        return i >= 0 && i < 9 ? map[i] : S_OBLIQUE;
    };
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
        item.Y = (y + dh) * vFactor_; // the control's bottom edge
        // A drawing (rich text's letters) stretched to its box is drawn at four times the
        // report's resolution, so that its letters print as sharp as the page's own.
        const int fine = stretch && dynamic_cast<const classlib::TMetafile*>(&g) ? 4 : 1;
        addImage(item, g, dw * fine, dh * fine, dw * hFactor_, dh * vFactor_, stretch, center);
        AddImageItem(std::move(item));
    };
    if (auto* page = dynamic_cast<TBkPDFPageImage*>(control)) {
        // A whole recorded page covers the PDF page, whatever the report's margins.
        const classlib::TGraphic* g = page->Picture()->Graphic();
        if (!g || g->Empty())
            return;
        const auto* mf = dynamic_cast<const classlib::TMetafile*>(g);
        const long double w = mf ? mf->MMWidth() / 100.0L * MmToPoints : g->Width() * 0.75L;
        const long double h = mf ? mf->MMHeight() / 100.0L * MmToPoints : g->Height() * 0.75L;
        TPDFItemRec item;
        item.X = 0;
        item.Y = pages_.back().Height;
        addImage(item, *g, g->Width(), g->Height(), w, h, true, false);
        if (item.ItemType == IT_IMAGE)
            processItem(item);
    } else if (auto* image = dynamic_cast<TBkImage*>(control)) {
        if (const classlib::TGraphic* g = image->Picture()->Graphic(); g && !g->Empty())
            place(*g, image->Stretch(), image->Center());
    } else if (auto* gr = dynamic_cast<TBkGrImage*>(control)) {
        if (const classlib::TGraphic* g = gr->Picture()->Graphic(); g && !g->Empty())
            place(*g, gr->Stretch(), gr->Center());
    } else if (auto* db = dynamic_cast<TBkDBImage*>(control)) {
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
    canvas.Brush().SetColor(classlib::clWhite);
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    canvas.FillRect(classlib::TRect(0, 0, pixelWidth, pixelHeight));
    if (stretch) {
        TBkPictureOut::Draw(canvas, classlib::TRect(0, 0, pixelWidth, pixelHeight), graphic);
    } else {
        TBkPrinter* printer = factorPrinter();
        const long double xf = printer ? printer->XFactor() : 0.37795L;
        const long double yf = printer ? printer->YFactor() : 0.37795L;
        classlib::TRect to = TBkPictureOut::NaturalRect(graphic, 0, 0, xf, yf);
        if (center) {
            const int dx = (pixelWidth - to.Width()) / 2;
            const int dy = (pixelHeight - to.Height()) / 2;
            to = classlib::TRect(to.Left + dx, to.Top + dy, to.Right + dx, to.Bottom + dy);
        }
        TBkPictureOut::Draw(canvas, to, graphic);
    }
    const QImage image = bitmap.image().convertToFormat(QImage::Format_RGB888);
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()) * 3);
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
    item.Filters = "/ASCII85Decode /LZWDecode";
    item.Data = BkASCII85Encode(lzw);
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
    breakPending_ = true;
}

void TBkPDFDocumentFilter::openPage() {
    if (pages_.empty())
        startPage();
    if (breakPending_) {
        breakPending_ = false;
        TPDFItemRec item;
        item.ItemType = IT_NEWPAGE;
        processItem(item);
    } else if (!pageOpen_) {
        startPage();
    }
}

void TBkPDFDocumentFilter::AddPDFItem(TPDFItemRec item) {
    if (item.ItemType != IT_NEWPAGE || !pageOpen_)
        openPage();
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
    if (item.Bold || item.Italic)
        base += ",";
    if (item.Bold)
        base += "Bold";
    if (item.Italic)
        base += "Italic";
    const std::string key = trimmed(item.FontName) + "\t" + (item.Bold ? "B" : "") +
                            (item.Italic ? "I" : "") + "\t" + std::to_string(item.CharSet) + "\t" +
                            base;
    const auto [it, added] = fontIndex_.try_emplace(key, static_cast<int>(fonts_.size()));
    if (added)
        fonts_.push_back({trimmed(item.FontName), item.Bold, item.Italic, item.CharSet, base});
    return it->second;
}

std::shared_ptr<const classlib::TFontFile> TBkPDFDocumentFilter::faceOf(const TPDFItemRec& item) {
    return classlib::TFontFile::ForName(platform::ansiToWide(trimmed(item.FontName)), item.Bold,
                                        item.Italic);
}

std::vector<TBkPDFCompositeFonts::Run>
TBkPDFDocumentFilter::compositeRuns(const TPDFItemRec& item) {
    const int codePage = BkPDFCodePageOfCharSet(item.CharSet);
    const auto face = faceOf(item);
    if (!face || BkPDFSimpleFontHolds(*face, item.Text, codePage))
        return {};
    return composite_.Layout(platform::ansiToShown(item.Text, codePage), face,
                             platform::ansiToWide(trimmed(item.FontName)), item.Bold, item.Italic);
}

void TBkPDFDocumentFilter::processItem(const TPDFItemRec& item) {
    if (item.ItemType == IT_INVALID)
        throw EBkError("Internal error: IT_INVALID");
    Page& page = pages_.back();
    const long double pdfY = page.Height - item.Y;
    switch (item.ItemType) {
    case IT_NEWPAGE:
        finishPage();
        startPage();
        break;
    case IT_TEXT: {
        PageText text;
        std::string& t = text.Operators;
        t += colorText(item.TextColor);
        long double width = 0;
        if (const std::vector<TBkPDFCompositeFonts::Run> runs = compositeRuns(item);
            !runs.empty()) {
            t += " rg\r\n";
            t += composite_.Show(runs, item.X, pdfY, item.PointSize);
            width = TBkPDFCompositeFonts::Width(runs);
        } else {
            const int n = fontNumber(item);
            t += " rg\r\n/";
            t += fontTag(n);
            t += " " + std::to_string(item.PointSize) + " Tf\r\n";
            t += " 1 0 0 1 " + BkPDFNumber(item.X) + " " + BkPDFNumber(pdfY) + " Tm (" +
                 pdfEscape(item.Text) + ") Tj\r\n";
            if (const auto face = faceOf(item))
                for (char16_t c : platform::ansiToWide(item.Text))
                    width += face->AdvanceWidth1000(c);
        }
        // The box the text takes, a little larger than its letters.
        const long double size = item.PointSize;
        text.Box = {item.X - size, pdfY - size / 2, item.X + width * size / 1000 + size,
                    pdfY + size * 1.2L};
        if (item.Clip)
            text.Clip = std::array<long double, 4>{(*item.Clip)[0], page.Height - (*item.Clip)[3],
                                                   (*item.Clip)[2], page.Height - (*item.Clip)[1]};
        page.Texts.push_back(std::move(text));
        break;
    }
    case IT_GRAPHIC:
        writeGraphic(item, pdfY, page.Graphics);
        break;
    case IT_IMAGE: {
        std::string& g = page.Graphics;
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
        break;
    }
    default:
        break;
    }
}

void TBkPDFDocumentFilter::writeGraphic(const TPDFItemRec& item, long double y, std::string& g) {
    const long double x = item.X, w = item.Width, h = item.Height;
    const std::string pen = colorText(item.PenColor) + " RG";
    const std::string fill = colorText(item.FillColor) + " rg";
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
        const long double kx = rx * 0.55229L, ky = ry * 0.55229L;
        line(g, f61(cx) + " " + f61(y) + " m");
        const long double arcs[4][6] = {
            {cx + kx, y, x + w, cy + ky, x + w, cy},
            {x + w, cy - ky, cx + kx, y - h, cx, y - h},
            {cx - kx, y - h, x, cy - ky, x, cy},
            {x, cy + ky, cx - kx, y, cx, y},
        };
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

void TBkPDFDocumentFilter::SetMargins(long double top, long double left) {
    topMargin_ = top;
    leftMargin_ = left;
}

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
    customWidths_.RemoveKey(baseFontName);
    customWidths_.Add(baseFontName, widths);
}

void TBkPDFDocumentFilter::AddCustomEncoding(const std::string& baseFontName,
                                             const std::string& differences) {
    customEncodings_.RemoveKey(baseFontName);
    customEncodings_.Add(baseFontName, differences);
}

void TBkPDFDocumentFilter::EndConcat() {
    concatenating_ = false;
    Finish();
}

void TBkPDFDocumentFilter::Finish() {
    if (concatenating_ || complete_)
        return;
    breakPending_ = false;
    if (!pageOpen_ && pages_.empty())
        startPage();
    finishPage();
    writeTail();
    file_.Commit();
    complete_ = true;
    TBkExportFilter::Finish();
}

void TBkPDFDocumentFilter::Abandon() {
    file_.Discard();
    concatenating_ = false;
    complete_ = true;
    TBkExportFilter::Abandon();
}

// ================================================================= component

TBkPDFFilter::TBkPDFFilter(classlib::TComponent* owner) : ComponentObject(owner) {
    BkExportFilterLibrary().AddFilter(pdfFilterClass());
    InstallBkPDFDocumentFilter();
}

TBkPDFFilter::~TBkPDFFilter() {
    BkExportFilterLibrary().RemoveFilter(pdfFilterClass());
}

TBkPDFFilter::TFontHandlingProp TBkPDFFilter::FontHandling() const {
    return static_cast<TFontHandlingProp>(sharedFontHandling());
}

void TBkPDFFilter::SetFontHandling(TFontHandlingProp value) {
    sharedFontHandling() = static_cast<TFontHandling>(value);
}

void InstallBkPDFDocumentFilter() {
    SetBkPDFDocumentFilterFactory([](const std::string& fileName) {
        return std::unique_ptr<TBkExportFilter>(std::make_unique<TBkPDFDocumentFilter>(fileName));
    });
    SetBkPageImageFactory([](const classlib::TMetafile& page) {
        return std::unique_ptr<classlib::TCustomControl>(std::make_unique<TBkPDFPageImage>(page));
    });
}

} // namespace report
