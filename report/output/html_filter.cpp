#include "report/output/html_filter.h"

#include "classlib/canvas/canvas.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/jpeg_image.h"
#include "platform/text_codec.h"
#include "report/controls/printables/document_controls.h"
#include "report/controls/printables/shape_controls.h"
#include "report/core/composite_report.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/output/output_file.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {

namespace {
constexpr long double HtmlPixelsPerMm = 96.0L / 25.4L;

TBkExportFilterClass htmlFilterClass() {
    return BkExportFilterClassOf<TBkGHTMLDocumentFilter>("TBkGHTMLDocumentFilter");
}

// The characters of a text as the page holds them, ASCII written by `ascii`. On a Western
// desktop the bytes themselves (the page declares windows-1252), but the five that stand for no
// character there, which go as references to the control of their number that the screen
// shows. On another desktop every other character as a reference to it, so that the page holds
// ASCII only and every reader gets the letters the screen shows (a byte the code page does not
// read as the replacement character); the controls 0x80-0x9F, which a web page cannot refer to
// (their numbers read as windows-1252's letters), are left out.
template <class Ascii> std::string pageText(std::string_view text, Ascii ascii) {
    std::string out;
    out.reserve(text.size());
    if (platform::activeCodePage() == platform::CP_WINDOWS_1252) {
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D)
                out += "&#" + std::to_string(byte) + ";";
            else if (byte >= 0x80)
                out += c;
            else
                ascii(c, out);
        }
        return out;
    }
    const std::u16string wide = platform::ansiToShown(text);
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t code = wide[i];
        if (code < 0x80) {
            ascii(static_cast<char>(code), out);
            continue;
        }
        if (QChar::isHighSurrogate(wide[i]) && i + 1 < wide.size() &&
            QChar::isLowSurrogate(wide[i + 1])) {
            code = QChar::surrogateToUcs4(wide[i], wide[i + 1]);
            ++i;
        }
        if (code >= 0xA0)
            out += "&#" + std::to_string(static_cast<uint32_t>(code)) + ";";
    }
    return out;
}

void attributeAscii(char c, std::string& out) {
    switch (c) {
    case '&':
        out += "&amp;";
        break;
    case '"':
        out += "&quot;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    default:
        out += c;
    }
}

std::string attributeText(const std::string& s) {
    return pageText(s, attributeAscii);
}

std::string fmt(const char* pattern, long long a, long long b, long long c) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, a, b, c);
    return buf;
}

std::string trimmedBlanks(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string jpegBytes(const classlib::TBitmap& bitmap) {
    classlib::TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    const std::vector<uint8_t> bytes = jpeg.SaveToBytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
} // namespace

TBkHTMLSettings& BkHTMLSettings() {
    static TBkHTMLSettings settings;
    return settings;
}

std::string BkHTMLEscape(std::string_view text) {
    return pageText(text, [](char c, std::string& out) {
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
        case ' ':
            out += "&nbsp;";
            break;
        default:
            out += c;
        }
    });
}

std::string BkHTMLColor(classlib::TColor color) {
    const uint32_t c = static_cast<uint32_t>(classlib::ColorToRGB(color));
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%2.2X%2.2X%2.2X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

// Without it browsers take the bytes for another character set and garble every accented letter.
// Another desktop's page holds ASCII only (its letters are references), which every reader takes
// as UTF-8, whereas not every reader knows the name of each code page.
std::string BkHTMLCharsetMeta() {
    return " <meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
           std::string(platform::activeCodePage() == platform::CP_WINDOWS_1252 ? "windows-1252"
                                                                               : "UTF-8") +
           "\">\r\n";
}

TBkGHTMLDocumentFilter::TBkGHTMLDocumentFilter(std::string fileName)
    : TBkXAbstractExportFilter(std::move(fileName)) {
    BkHTMLSettings() = TBkHTMLSettings();
}
TBkGHTMLDocumentFilter::~TBkGHTMLDocumentFilter() = default;

std::string TBkGHTMLDocumentFilter::GetDescription() {
    return "HTML document for web publishing";
}
std::string TBkGHTMLDocumentFilter::GetExtension() {
    return "HTM";
}
std::string TBkGHTMLDocumentFilter::GetFilterName() {
    return "HTML document";
}

void TBkGHTMLDocumentFilter::SetHTMLBody(classlib::TColor color, const std::string& background,
                                         const std::string& extra) {
    bodyColor_ = color;
    background_ = background;
    extraBody_ = extra;
}

void TBkGHTMLDocumentFilter::CreateStream(const std::string& fileName) {
    memory_.clear();
    if (fileName.empty() || BkHTMLSettings().MultiPage)
        file_.reset();
    else
        TBkXAbstractExportFilter::CreateStream(fileName);
}

void TBkGHTMLDocumentFilter::ProcessPage() {
    TBkXAbstractExportFilter::ProcessPage();
    StorePage();
}

// The report's own title names the document; a report without one is named by its file.
std::string TBkGHTMLDocumentFilter::titleFor(const std::string& fileName) const {
    if (const auto* rep = dynamic_cast<const TCustomBriskRep*>(Owner()))
        if (!trimmedBlanks(rep->ReportTitle()).empty())
            return rep->ReportTitle();
    return platform::toAnsi(QFileInfo(QString::fromStdString(fileName)).fileName());
}

std::string TBkGHTMLDocumentFilter::head(const std::string& title) const {
    std::string body = "<body  bgcolor=\"" + BkHTMLColor(bodyColor_) + "\"";
    if (!trimmedBlanks(background_).empty())
        body += " background=\"" + attributeText(background_) + "\"";
    if (!trimmedBlanks(extraBody_).empty())
        body += " " + extraBody_;
    body += " >";
    // A title keeps plain spaces: a tab or bookmark named with no-break spaces is not what the
    // report is called.
    const std::string text = pageText(title, [](char c, std::string& out) {
        if (c == ' ')
            out += c;
        else
            out += BkHTMLEscape(std::string_view(&c, 1));
    });
    return "<html>\r\n<head>\r\n" + BkHTMLCharsetMeta() + " <title>" + text +
           "</title>\r\n</head>\r\n" + body + "\r\n";
}

// The file's name without its extension: a point before it is part of the name ("Bericht
// 15.12.2026.htm"), as is one in a folder's name.
std::string TBkGHTMLDocumentFilter::baseName() const {
    const std::string& name = FileName();
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name;
    return name.substr(0, dot);
}

std::string TBkGHTMLDocumentFilter::pageFileName(int page) const {
    return baseName() + std::to_string(page) + ".html";
}

// A picture is named after the page it belongs to and the control that shows it, and lies beside
// the HTML file when no picture folder is set, so that the relative link resolves. `link` is the
// name the page refers to it by.
std::string TBkGHTMLDocumentFilter::pictureFile(int page, const std::string& control,
                                                std::string* link) const {
    const std::string pageFile = BkHTMLSettings().MultiPage ? pageFileName(page) : FileName();
    QString own = QFileInfo(QString::fromStdString(pageFile)).fileName();
    if (const qsizetype dot = own.lastIndexOf(QLatin1Char('.')); dot > 0)
        own.truncate(dot);
    const QString name = own + QLatin1Char('_') + QString::fromStdString(control) + ".jpg";
    const std::string& dir = BkHTMLSettings().PictureDir;
    const QString linked =
        trimmedBlanks(dir).empty() ? name : QDir(QString::fromStdString(dir)).filePath(name);
    if (link)
        *link = linked.toStdString();
    if (QFileInfo(linked).isRelative() && !pageFile.empty())
        return QFileInfo(QString::fromStdString(pageFile)).dir().filePath(linked).toStdString();
    return linked.toStdString();
}

// Every control of the report (or of a composite's reports) that hands the writer a picture.
std::vector<std::pair<std::string, bool>> TBkGHTMLDocumentFilter::pictureControls() const {
    std::vector<TCustomBriskRep*> reports;
    if (auto* rep = dynamic_cast<TCustomBriskRep*>(Owner()))
        reports.push_back(rep);
    else if (auto* composite = dynamic_cast<TBkCompositeReport*>(Owner()))
        reports = composite->Reports();
    std::vector<std::pair<std::string, bool>> controls; // name, numbered (a field's picture)
    for (TCustomBriskRep* rep : reports) {
        const classlib::TComponent* form = rep ? rep->Owner() : nullptr;
        for (int i = 0; form && i < form->ComponentCount(); ++i) {
            auto* p = dynamic_cast<TBkPrintable*>(form->Components(i));
            if (!p || p->ParentReport() != rep)
                continue;
            if (dynamic_cast<TBkImage*>(p) || dynamic_cast<TBkGrImage*>(p))
                controls.emplace_back(p->Name(), false);
            else if (dynamic_cast<TBkDBImage*>(p) || dynamic_cast<TBkGrDBImage*>(p))
                controls.emplace_back(p->Name(), true);
        }
    }
    return controls;
}

std::vector<std::string> TBkGHTMLDocumentFilter::FilesToWrite(int pageCount) {
    const bool multi = BkHTMLSettings().MultiPage;
    const int pages = multi ? std::max(1, pageCount) : 1;
    std::vector<std::string> files;
    for (int page = 1; page <= pages; ++page)
        files.push_back(multi ? pageFileName(page) : FileName());
    // A field's pictures are numbered as they come; those of an earlier save of the page are
    // the numbers that follow each other from 1.
    for (const auto& [control, numbered] : pictureControls())
        for (int page = 1; page <= pages; ++page) {
            if (!numbered) {
                files.push_back(pictureFile(page, control, nullptr));
                continue;
            }
            for (int n = 1;; ++n) {
                const std::string file = pictureFile(page, control + std::to_string(n), nullptr);
                files.push_back(file);
                if (!QFileInfo::exists(QString::fromStdString(file)))
                    break;
            }
        }
    return files;
}

void TBkGHTMLDocumentFilter::put(const std::string& line) {
    if (BkHTMLSettings().MultiPage) {
        if (pages_.empty())
            pages_.emplace_back();
        pages_.back().Body += line + "\r\n";
        pages_.back().Lowest = lowestPoint_;
    } else {
        WriteLnToStream(line);
    }
}

int TBkGHTMLDocumentFilter::pageOffset() const {
    // One page height per page before this one, in a single file; each page file starts at 0.
    if (BkHTMLSettings().MultiPage || pageNumber_ < 2)
        return 0;
    return static_cast<int>(std::lround((pageNumber_ - 1) * (PageHeight() / 10) * HtmlPixelsPerMm));
}

void TBkGHTMLDocumentFilter::Start(int paperWidth, int paperHeight, classlib::TFont* font) {
    written_.clear();
    pages_.clear();
    pageFiles_.clear();
    pageNumber_ = 0;
    if (BkHTMLSettings().MultiPage) {
        // The page files are written when the last page is known; only the metrics here.
        TBkXAbstractExportFilter::Start(paperWidth, paperHeight, font);
        return;
    }
    if (firstReport_ || !file_) {
        TBkXAbstractExportFilter::Start(paperWidth, paperHeight, font);
        WriteToStream(head(titleFor(FileName())));
    }
}

void TBkGHTMLDocumentFilter::NewPage() {
    firstCall_ = false;
    ++pageNumber_;
    lowestPoint_ = 0;
    // A page file's pictures are numbered from 1, as their names are the page's.
    if (BkHTMLSettings().MultiPage) {
        pages_.emplace_back();
        pictureNumber_ = 0;
    }
}

void TBkGHTMLDocumentFilter::EndPage() {
    firstCall_ = false;
}

void TBkGHTMLDocumentFilter::TextOut(long double x, long double y, classlib::TFont* font,
                                     classlib::TColor, TAlignment alignment,
                                     const std::string& text) {
    if (!font)
        return;
    if (pageNumber_ == 0)
        NewPage();
    auto* rep = dynamic_cast<TCustomBriskRep*>(Owner());
    std::string shown = text;
    std::string linkText;
    TLinkDef linkType = ldHTTPJump;
    if (shown.size() > 4 && shown.rfind("%!", 0) == 0 &&
        shown.compare(shown.size() - 2, 2, "!%") == 0 && rep && rep->Owner()) {
        const std::string name = shown.substr(2, shown.size() - 4);
        if (auto* label = dynamic_cast<TBkHTMLLabel*>(rep->Owner()->FindComponent(name));
            label && label->ParentReport() == rep) {
            shown = label->GetCaption();
            linkText = label->LinkText();
            linkType = label->LinkType();
        }
    }
    std::string html = BkHTMLEscape(shown);
    if (!linkText.empty()) {
        const std::string target = attributeText(linkText);
        if (linkType == ldHTTPJump)
            html = "<a href=\"" + target + "\">" + html + "</a>";
        else if (linkType == ldNameJump)
            html = "<a href=\"#" + target + "\">" + html + "</a>";
        else
            html = "<a name=\"" + target + "\">" + html + "</a>";
    }
    TBkPrinter* printer = rep && rep->ReportPrinter() ? rep->ReportPrinter() : Printer();
    long double px = printer ? printer->XPos(x) : x / 10 * HtmlPixelsPerMm;
    long double py = printer ? printer->YPos(y) : y / 10 * HtmlPixelsPerMm;
    if (alignment != TAlignment::taLeftJustify) {
        classlib::TBitmap screen(1, 1);
        screen.Canvas().SetFont(*font);
        const int width = screen.Canvas().TextWidth(shown);
        px -= alignment == TAlignment::taRightJustify ? width : width / 2;
    }
    const int top = static_cast<int>(std::lround(py));
    raiseLowest(top);
    std::string style = "<div style=\"position:absolute;top:" + std::to_string(top + pageOffset()) +
                        "px;left:" + std::to_string(static_cast<int>(std::lround(px))) +
                        "px;font-family:" + attributeText(trimmedBlanks(font->Name())) +
                        ";font-size:" + std::to_string(font->Size()) + "pt;";
    if (font->Style() & classlib::fsItalic)
        style += "font-style:italic;";
    if (font->Style() & classlib::fsBold)
        style += "font-weight:bold;";
    if ((classlib::ColorToRGB(font->Color()) & 0xFFFFFF) != 0)
        style += "color:" + BkHTMLColor(font->Color()) + ";";
    put(style + "\">");
    put(html);
    put("</div>");
}

void TBkGHTMLDocumentFilter::rule(int left, int top, int width, int size, classlib::TColor color) {
    put(fmt("<div style=\"position:absolute;left:%lldpx;top:%lldpx;height:%lldpx;\">", left, top,
            size) +
        fmt("<hr width=\"%lld\" size=\"%lld\"", width, size, 0) + " color=\"" + BkHTMLColor(color) +
        "\"></div>");
}

void TBkGHTMLDocumentFilter::block(int left, int top, int height, int width,
                                   classlib::TColor color) {
    put(fmt("<div style=\"position:absolute;left:%lldpx;top:%lldpx;height:%lldpx;", left, top,
            height) +
        "width:" + std::to_string(width) + "px; background-color: " + BkHTMLColor(color) +
        "\"></div>");
}

void TBkGHTMLDocumentFilter::picture(int left, int top, int width, int height,
                                     const std::string& file) {
    // A link is a URL: the name's UTF-8 bytes, percent-encoded, whatever the page's code page
    // ("Prüfbericht Süd_Logo.jpg" beside "Prüfbericht Süd.htm").
    const std::string url =
        QUrl::toPercentEncoding(QString::fromStdString(file), "/").toStdString();
    put(fmt("<div style=\"position:absolute;left:%lldpx;top:%lldpx;\">", left, top, 0) +
        "<img src=\"" + attributeText(url) + "\" width=" + std::to_string(width) +
        " height=" + std::to_string(height) + " alt=\"\"></div>");
}

void TBkGHTMLDocumentFilter::AcceptGraphic(long double x, long double y,
                                           classlib::TCustomControl* control) {
    auto* bk = dynamic_cast<TBkControl*>(control);
    if (!bk)
        return;
    if (pageNumber_ == 0)
        NewPage();
    const int left = static_cast<int>(x);
    const int pageTop = static_cast<int>(std::lround(y));
    const int top = pageTop + pageOffset();
    const int right = left + bk->Width();
    const int bottom = top + bk->Height();
    if (auto* hr = dynamic_cast<TBkHRule*>(control)) {
        // A rule is drawn across the middle of its control, and the element's own margin of 8
        // pixels would put it below the control, under whatever follows.
        rule(left, top + bk->Height() / 2 - 8, bk->Width(), hr->Pen()->Width(), hr->Pen()->Color());
        raiseLowest(pageTop);
        return;
    }
    auto shapeOut = [&](int type, classlib::TPen& pen, classlib::TBrush& brush, int vertAdjust) {
        const int pw = pen.Width();
        switch (type) {
        case bksHorLine:
            rule(left, top - 8, bk->Width(), pw, pen.Color());
            break;
        case bksVertLine:
            block((left + right) / 2, top, bk->Height(), pw, pen.Color());
            break;
        case bksRectangle:
            if (brush.Style() == classlib::TBrushStyle::bsSolid) {
                block(left, top, bk->Height(), bk->Width(), brush.Color());
            } else {
                block(left, top, bk->Height(), pw, pen.Color());
                block(right - pw, top, bk->Height(), pw, pen.Color());
                rule(left, top - vertAdjust - 8, bk->Width(), pw, pen.Color());
                rule(left, bottom - 8, bk->Width(), pw, pen.Color());
            }
            break;
        default:
            return;
        }
        raiseLowest(pageTop);
    };
    if (auto* shape = dynamic_cast<TBkShape*>(control)) {
        shapeOut(shape->Shape(), *shape->Pen(), *shape->Brush(), 0);
        return;
    }
    if (auto* shape = dynamic_cast<TBkPDFShape*>(control)) {
        shapeOut(shape->ShapeType(), *shape->Pen(), *shape->Brush(), shape->VertAdjust());
        return;
    }
    int width = bk->Width();
    int height = bk->Height();
    const classlib::TGraphic* graphic = nullptr;
    std::unique_ptr<classlib::TPicture> fieldPicture;
    std::string file;
    bool fromField = false;
    bool stretch = false;
    TFitMode fit = fmProportional;
    if (auto* image = dynamic_cast<TBkImage*>(control)) {
        graphic = image->Picture()->Graphic();
    } else if (auto* gr = dynamic_cast<TBkGrImage*>(control)) {
        graphic = gr->Picture()->Graphic();
    } else if (auto* db = dynamic_cast<TBkDBImage*>(control)) {
        fieldPicture = TBkPictureOut::FromField(db->Field());
        fromField = true;
        stretch = db->Stretch();
    } else if (auto* grdb = dynamic_cast<TBkGrDBImage*>(control)) {
        graphic = grdb->Picture()->Graphic();
        fromField = true;
        stretch = grdb->Stretch();
        fit = grdb->FitMode();
    } else {
        return;
    }
    if (fieldPicture)
        graphic = fieldPicture->Graphic();
    if (!graphic || graphic->Empty() || width <= 0 || height <= 0)
        return;
    classlib::TBitmap bitmap;
    if (fromField) {
        const long double ratio = static_cast<long double>(graphic->Width()) / graphic->Height();
        if (!stretch) {
            if (fit == fmKeepWidth)
                height = static_cast<int>(width / ratio);
            else if (fit == fmKeepHeight)
                width = static_cast<int>(height * ratio);
            else if (fit != fmInsideProp) {
                if (static_cast<long double>(graphic->Width()) / width >=
                    static_cast<long double>(graphic->Height()) / height)
                    width = static_cast<int>(height * ratio);
                else
                    height = static_cast<int>(width / ratio);
            }
        }
        ++pictureNumber_;
        file = bk->Name() + std::to_string(pictureNumber_);
        bitmap.SetSize(graphic->Width(), graphic->Height());
        TBkPictureOut::Draw(bitmap.Canvas(),
                            classlib::TRect(0, 0, graphic->Width(), graphic->Height()), *graphic);
    } else {
        file = bk->Name();
        if (auto* b = dynamic_cast<const classlib::TBitmap*>(graphic)) {
            bitmap = *b;
        } else {
            bitmap.SetSize(width, height);
            bitmap.Canvas().Brush().SetColor(classlib::clWhite);
            bitmap.Canvas().FillRect(classlib::TRect(0, 0, width, height));
            bitmap.Canvas().StretchDraw(classlib::TRect(0, 0, width, height), *graphic);
        }
    }
    std::string link;
    std::string path = pictureFile(pageNumber_, file, &link);
    // A file the user was not asked about is left alone: the picture takes the next free name.
    for (int n = 2; !MayReplace(path) && !written_.count(path) &&
                    QFileInfo::exists(QString::fromStdString(path));
         ++n)
        path = pictureFile(pageNumber_, file + "_" + std::to_string(n), &link);
    files_.Add(path, jpegBytes(bitmap));
    written_.insert(path);
    picture(left, top, width, height, link);
    raiseLowest(pageTop + height);
}

void TBkGHTMLDocumentFilter::writePageFiles() {
    const TBkHTMLSettings& s = BkHTMLSettings();
    // A page asked for after the last one leaves no empty file.
    while (pages_.size() > 1 && pages_.back().Body.empty())
        pages_.pop_back();
    const int count = static_cast<int>(pages_.size());
    auto link = [&](int page, const char* caption) {
        // A link is a URL: the file name's UTF-8 bytes, percent-encoded, whatever the page's code
        // page.
        return "<a href=\"" +
               QUrl::toPercentEncoding(
                   QFileInfo(QString::fromStdString(pageFileName(page))).fileName())
                   .toStdString() +
               "\">" + caption + "</a>";
    };
    const std::string gap = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
    for (int i = 0; i < count; ++i) {
        const int page = i + 1;
        const std::string name = pageFileName(page);
        std::string text = head(titleFor(name));
        text += pages_[static_cast<size_t>(i)].Body;
        if (s.PageLinks && count > 1) {
            text += "<div style=\"position:absolute;top:" +
                    std::to_string(pages_[static_cast<size_t>(i)].Lowest + 30) +
                    "px;left:10mm;font-family:" + attributeText(s.LinkFontName) +
                    ";font-size:" + std::to_string(s.LinkFontHeight) +
                    "pt;text-decoration:none;text-align:left;\">";
            if (s.FirstLastLinks && page > 1)
                text += link(1, "First page") + gap;
            if (page > 1)
                text += link(page - 1, "Previous page") + gap;
            if (page < count)
                text += link(page + 1, "Next page");
            if (s.FirstLastLinks && page < count)
                text += gap + link(count, "Last page");
            text += "<br><br></div>";
        }
        text += "\r\n</body>\r\n</html>\r\n";
        files_.Add(name, text);
        pageFiles_.push_back(name);
    }
    pages_.clear();
}

void TBkGHTMLDocumentFilter::complete() {
    if (BkHTMLSettings().MultiPage) {
        writePageFiles();
    } else {
        WriteLnToStream("</body>");
        WriteLnToStream("</html>");
        // The page takes its name with its pictures, the last of them.
        if (file_)
            files_.Take(std::move(file_));
    }
    files_.Commit();
    TBkXAbstractExportFilter::Finish();
}

void TBkGHTMLDocumentFilter::Finish() {
    TBkHTMLSettings& s = BkHTMLSettings();
    if (s.MultiPage) {
        if (!s.Concatenate)
            complete();
    } else {
        if (!s.Concatenate || reportNumber_ >= s.ConcatCount)
            complete();
    }
    firstReport_ = false;
    ++reportNumber_;
}

void TBkGHTMLDocumentFilter::Abandon() {
    files_.Discard();
    pages_.clear();
    pageFiles_.clear();
    written_.clear();
    TBkXAbstractExportFilter::Abandon();
}

void TBkGHTMLDocumentFilter::EndConcat() {
    TBkHTMLSettings& s = BkHTMLSettings();
    s.Concatenate = false;
    complete();
    s.MultiPage = false;
}

TBkHTMLFilter::TBkHTMLFilter(classlib::TComponent* owner) : ComponentObject(owner) {
    BkExportFilterLibrary().AddFilter(htmlFilterClass());
}

TBkHTMLFilter::~TBkHTMLFilter() {
    BkExportFilterLibrary().RemoveFilter(htmlFilterClass());
}

} // namespace report
