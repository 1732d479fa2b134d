#include "report/output/rtf_filter.h"

#include "platform/text_codec.h"
#include "report/core/engine_texts.h"
#include "report/core/page.h"
#include "report/core/printer.h"
#include "report/core/report.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace report {

namespace {
constexpr int SBkRTFDescription = 65208;                 // "RTF Export filter"
constexpr int SBkRTFName = 65209;                        // "RTF File"
constexpr long double RTFPoint = 3.5277777777777777778L; // one point in 0.1 mm
constexpr long double TwipsPerTenthMm = 5.6692913385826771654L;
constexpr long double TenthMmPerTwip = 0.17638888888888888889L;
constexpr int SpaceBeforeAdjustment = 50; // twips

TBkRTFFontSource& rtfFontSource() {
    static TBkRTFFontSource source;
    return source;
}

TBkExportFilterClass rtfFilterClass() {
    return BkExportFilterClassOf<TBkRTFExportFilter>("TBkRTFExportFilter");
}

// The document is 7-bit: a character outside ASCII goes as its number (what the screen shows:
// a byte the code page does not read as the replacement character), followed for readers
// without Unicode by the code page's byte of a one-byte character (its hexadecimal escape), else
// by '?' (one character each: a reader skips one after each number unless told otherwise).
std::string rtfEscape(const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 4);
    const std::u16string wide = platform::ansiToShown(text);
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t w = wide[i];
        if (w < 0x80) {
            const char c = static_cast<char>(w);
            if (c == '\\' || c == '{' || c == '}')
                out += '\\';
            out += c;
            continue;
        }
        const size_t units = QChar::isHighSurrogate(w) && i + 1 < wide.size() ? 2 : 1;
        const std::u16string_view ch(wide.data() + i, units);
        const std::string bytes = platform::wideToAnsi(ch);
        out += "\\u" + std::to_string(static_cast<int16_t>(w));
        if (units == 1 && w != 0xFFFD && bytes.size() == 1 && bytes != "?") {
            const auto byte = static_cast<unsigned char>(bytes[0]);
            out += "\\'";
            out += hex[byte >> 4];
            out += hex[byte & 15];
            continue;
        }
        // '?' as an escape too: a reader takes a plain one with the letters after it as one
        // word and skips them all.
        out += "\\'3f";
        if (units == 2) // each unit of a pair with a replacement of its own
            out += "\\u" + std::to_string(static_cast<int16_t>(wide[++i])) + "\\'3f";
    }
    return out;
}

bool sameFontName(const std::string& a, const std::string& b) {
    return platform::fromAnsi(a).compare(platform::fromAnsi(b), Qt::CaseInsensitive) == 0;
}
} // namespace

void SetBkRTFFontSource(TBkRTFFontSource source) {
    rtfFontSource() = std::move(source);
}

void TBkRTFLineItem::Add(TBkRTFItem item) {
    const auto at = std::find_if(items_.begin(), items_.end(),
                                 [&](const TBkRTFItem& i) { return i.X > item.X; });
    items_.insert(at, std::move(item));
}

TBkRTFExportFilter::TBkRTFExportFilter(std::string fileName)
    : TBkExportFilter(std::move(fileName)) {}
TBkRTFExportFilter::~TBkRTFExportFilter() = default;

std::string TBkRTFExportFilter::GetDescription() {
    return BkLoadStr(SBkRTFDescription);
}
std::string TBkRTFExportFilter::GetExtension() {
    return "RTF";
}
std::string TBkRTFExportFilter::GetFilterName() {
    return BkLoadStr(SBkRTFName);
}

void TBkRTFExportFilter::buildFontList() {
    fonts_.clear();
    const std::vector<classlib::TFontFamilyInfo> families =
        rtfFontSource() ? rtfFontSource()() : classlib::EnumFontFamilies();
    for (const classlib::TFontFamilyInfo& f : families) {
        const std::string name = platform::wideToAnsi(f.Name);
        if (!fonts_.empty() && sameFontName(fonts_.back().first, name))
            continue;
        fonts_.emplace_back(name, f.PitchAndFamily >> 4);
    }
    // The names reports ask for are drawn with metric-compatible faces here; list them under
    // their own names so that a reader picks the font the report meant.
    const std::pair<const char*, int> standard[] = {
        {"Arial", 2}, {"Courier New", 3}, {"Times New Roman", 1}};
    for (const auto& [name, family] : standard)
        if (std::none_of(fonts_.begin(), fonts_.end(),
                         [&, name = name](const auto& f) { return sameFontName(f.first, name); }))
            fonts_.emplace_back(name, family);
    std::stable_sort(fonts_.begin(), fonts_.end(), [](const auto& a, const auto& b) {
        return platform::fromAnsi(a.first).compare(platform::fromAnsi(b.first),
                                                   Qt::CaseInsensitive) < 0;
    });
}

void TBkRTFExportFilter::Start(int paperWidth, int paperHeight, classlib::TFont* font) {
    TBkExportFilter::Start(paperWidth, paperHeight, font);
    if (started_)
        return;
    bool landscape = false;
    int paperCode = 0;
    auto* rep = dynamic_cast<TCustomBriskRep*>(Owner());
    if (rep && rep->Page()) {
        // The page in 0.1 mm; twips are 1440 an inch.
        const TBkPage& page = *rep->Page();
        const auto twips = [&](int index) { return page.Native(index) / 254.0L * 1440.0L; };
        paperHeight_ = twips(TBkPage::ixLength);
        paperWidth_ = twips(TBkPage::ixWidth);
        topMargin_ = twips(TBkPage::ixTopMargin);
        bottomMargin_ = twips(TBkPage::ixBottomMargin);
        leftMargin_ = twips(TBkPage::ixLeftMargin);
        rightMargin_ = twips(TBkPage::ixRightMargin);
        landscape = page.Orientation() == TPrinterOrientation::poLandscape;
        paperCode = BkPaperCode(page.GetPaperSize());
    } else {
        topMargin_ = bottomMargin_ = leftMargin_ = rightMargin_ = 720;
        paperHeight_ = paperWidth_ = 0;
    }
    buildFontList();
    file_.Open(FileName());
    started_ = true;
    pageBreak_ = false;
    yFactor_ = RTFPoint;
    xFactor_ = (font ? font->Size() : 10) * RTFPoint;
    lineCount_ = std::max(0, BkRound(paperHeight / yFactor_));

    std::string header = "{\\rtf1\\ansi\\ansicpg" + std::to_string(platform::activeCodePage()) +
                         "\\deff0\\deftab720";
    if (paperHeight_ > 0)
        header += "\\paperh" + std::to_string(BkRound(paperHeight_)) + "\\paperw" +
                  std::to_string(BkRound(paperWidth_)) + "\\psz" + std::to_string(paperCode);
    header += "\\margl" + std::to_string(BkRound(leftMargin_)) + "\\margr" +
              std::to_string(BkRound(rightMargin_)) + "\\margt" +
              std::to_string(BkRound(topMargin_)) + "\\margb" +
              std::to_string(BkRound(bottomMargin_));
    if (landscape)
        header += "\\landscape";
    header += "{\\fonttbl";
    for (size_t i = 0; i < fonts_.size(); ++i)
        header += "{\\f" + std::to_string(i) +
                  BkRTFFontFamily[static_cast<size_t>(fonts_[i].second) & 7] + " " +
                  fonts_[i].first + ";}";
    header += "}";
    file_.WriteLine(header);
    std::string colors = "{\\colortbl";
    for (classlib::TColor c : BkRTFColors)
        colors += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) +
                  "\\blue" + std::to_string((c >> 16) & 0xFF) + ";";
    colors += "}";
    file_.WriteLine(colors);
    file_.WriteLine("\\deflang1033");
}

void TBkRTFExportFilter::NewPage() {
    lines_.assign(static_cast<size_t>(lineCount_), TBkRTFLineItem());
}

void TBkRTFExportFilter::TextOut(long double x, long double y, classlib::TFont* font,
                                 classlib::TColor, TAlignment alignment, const std::string& text) {
    if (!font || yFactor_ <= 0)
        return;
    TBkRTFItem item;
    item.X = x;
    item.Y = y;
    item.Alignment = alignment == TAlignment::taRightJustify ? 1
                     : alignment == TAlignment::taCenter     ? 2
                                                             : 0;
    item.Text = rtfEscape(text);
    const std::string name = font->Name();
    const auto f = std::find_if(fonts_.begin(), fonts_.end(),
                                [&](const auto& e) { return sameFontName(e.first, name); });
    item.FontIndex = f == fonts_.end() ? -1 : static_cast<int>(f - fonts_.begin());
    item.FontColor = font->Color();
    item.FontStyle = font->Style();
    item.FontSize = font->Size() * 2;
    // A text outside the page has no row to go to.
    const int row = BkRound(y / yFactor_);
    const int rows = static_cast<int>(lines_.size());
    if (row < 0 || row >= rows)
        return;
    // A text a little higher or lower than one placed already (a value in its frame beside its
    // label) shares its row: on a row of its own it would push the rest of the page down.
    const long double near = item.FontSize * RTFPoint / 4; // half the text's height
    const int reach = static_cast<int>(std::ceil(near / yFactor_));
    for (int d = 0; d <= reach; ++d)
        for (const int r : {row - d, row + d}) {
            if (r < 0 || r >= rows || lines_[static_cast<size_t>(r)].Items().empty())
                continue;
            if (std::fabs(lines_[static_cast<size_t>(r)].Items().front().Y - y) <= near) {
                lines_[static_cast<size_t>(r)].Add(std::move(item));
                return;
            }
        }
    lines_[static_cast<size_t>(row)].Add(std::move(item));
}

void TBkRTFExportFilter::ClippedTextOut(long double x, long double y, classlib::TFont* font,
                                        classlib::TColor bgColor, TAlignment alignment,
                                        const std::string& text, const classlib::TRect& clip) {
    // The positions are the report's printer object's, that of the run going on.
    auto* report = dynamic_cast<TCustomBriskRep*>(Owner());
    TBkPrinter* printer = report && report->ReportPrinter() ? report->ReportPrinter() : Printer();
    const auto face =
        font ? classlib::TFontFile::ForName(font->NameW(), font->Style() & classlib::fsBold,
                                            font->Style() & classlib::fsItalic)
             : nullptr;
    if (!printer || !face || printer->XFactor() <= 0) {
        TextOut(x, y, font, bgColor, alignment, text);
        return;
    }
    // Widths in 0.1 mm, as the positions.
    const long double perUnit = font->Size() / 1000.0L * 254 / 72;
    const int codePage = platform::activeCodePage();
    std::vector<std::pair<size_t, long double>> letters; // byte length and width of each
    long double width = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n =
            platform::isLeadByte(static_cast<uint8_t>(text[i]), codePage) && i + 1 < text.size()
                ? 2
                : 1;
        long double w = 0;
        for (char16_t c : platform::ansiToWide(std::string_view(text).substr(i, n), codePage))
            w += face->AdvanceWidth1000(c) * perUnit;
        letters.emplace_back(n, w);
        width += w;
        i += n;
    }
    long double left = x;
    if (alignment == TAlignment::taRightJustify)
        left = x - width;
    else if (alignment == TAlignment::taCenter)
        left = x - width / 2;
    const long double from = clip.Left / printer->XFactor(), to = clip.Right / printer->XFactor();
    std::string shown;
    long double at = left, shownLeft = -1, shownWidth = 0;
    size_t i = 0;
    for (const auto& [n, w] : letters) {
        if (at >= from - 0.01L && at + w <= to + 0.01L) {
            if (shownLeft < 0)
                shownLeft = at;
            shown += text.substr(i, n);
            shownWidth += w;
        }
        at += w;
        i += n;
    }
    if (shown.empty())
        return;
    if (shown.size() == text.size()) {
        TextOut(x, y, font, bgColor, alignment, text);
        return;
    }
    TextOut(shownLeft, y, font, bgColor, TAlignment::taLeftJustify, shown);
}

void TBkRTFExportFilter::EndPage() {
    if (lines_.empty())
        return;
    // A page after the first begins with a page break inside its first row's group: as a
    // paragraph of its own the break would take the space before of the row above it (a
    // footer's, several centimetres), and a paragraph's break-before some readers ignore.
    std::string pageBreak = pageBreak_ ? "\\page" : "";
    pageBreak_ = true;
    // Each row is a paragraph exactly as high as its largest type, placed by the space before it
    // at the report's distance from the row above: readers then lay out the report's rows, not
    // taller ones that run onto more pages.
    long double referenceY = topMargin_ * TenthMmPerTwip;
    int previousSize = 0;
    bool wroteRow = false;
    for (const TBkRTFLineItem& line : lines_) {
        if (line.Items().empty())
            continue;
        int size = 0;
        for (const TBkRTFItem& item : line.Items())
            size = std::max(size, item.FontSize);
        const TBkRTFItem& head = line.Items().front();
        std::string paragraph = "\\pard\\plain\\sl-" + std::to_string(size * 10) + "\\slmult0";
        const int before = BkRound((head.Y - referenceY) * TwipsPerTenthMm) - previousSize * 10 -
                           SpaceBeforeAdjustment;
        if (before > 0)
            paragraph += "\\sb" + std::to_string(before);
        std::string content;
        for (const TBkRTFItem& item : line.Items()) {
            referenceY = std::max(referenceY, item.Y);
            paragraph += item.Alignment == 1 ? "\\tqr" : item.Alignment == 2 ? "\\tqc" : "\\tql";
            paragraph +=
                "\\tx" + std::to_string(BkRound(item.X * TwipsPerTenthMm - leftMargin_) + 20);
            // The tab takes the text's type: in the default size it would make the row taller.
            content += "\\plain";
            if (item.FontIndex >= 0)
                content += "\\f" + std::to_string(item.FontIndex);
            content += "\\fs" + std::to_string(item.FontSize);
            if (item.FontStyle & classlib::fsBold)
                content += "\\b";
            if (item.FontStyle & classlib::fsItalic)
                content += "\\i";
            if (item.FontStyle & classlib::fsUnderline)
                content += "\\ul";
            if (item.FontStyle & classlib::fsStrikeOut)
                content += "\\strike";
            for (size_t i = 1; i < BkRTFColors.size(); ++i)
                if (BkRTFColors[i] == (item.FontColor & 0xFFFFFF)) {
                    content += "\\cf" + std::to_string(i);
                    break;
                }
            content += "\\tab " + item.Text;
        }
        previousSize = size;
        file_.WriteLine(paragraph);
        file_.WriteLine("{" + pageBreak + content + "{\\fs1\\par}}");
        pageBreak.clear();
        wroteRow = true;
    }
    // A page without texts still takes its page.
    if (!wroteRow) {
        file_.WriteLine("\\pard\\plain\\sl-20\\slmult0");
        file_.WriteLine("{" + pageBreak + "\\plain\\fs2{\\fs1\\par}}");
    }
}

void TBkRTFExportFilter::Finish() {
    if (concatenating_)
        return;
    // Every row ends its own paragraph: a paragraph mark more would be an empty line after the
    // last row, a page more where that row is a footer at the foot of the page.
    // A write that failed before fails here again: the file is not put in place.
    file_.WriteLine("}");
    file_.Commit();
    lines_.clear();
    started_ = false;
    TBkExportFilter::Finish();
}

void TBkRTFExportFilter::Abandon() {
    file_.Discard();
    lines_.clear();
    started_ = false;
    concatenating_ = false;
    TBkExportFilter::Abandon();
}

void TBkRTFExportFilter::StartConcat() {
    started_ = false;
    concatenating_ = true;
}

void TBkRTFExportFilter::EndConcat() {
    concatenating_ = false;
    Finish();
}

TBkRTFFilter::TBkRTFFilter(classlib::TComponent* owner) : ComponentObject(owner) {
    BkExportFilterLibrary().AddFilter(rtfFilterClass());
}

TBkRTFFilter::~TBkRTFFilter() {
    BkExportFilterLibrary().RemoveFilter(rtfFilterClass());
}

} // namespace report
