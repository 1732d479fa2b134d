// The page the preview shows is the page the printer and every file that draws a page get. Every
// printable class the program registers is put on a page, in each of its kinds (a label turned 0,
// 45, 90 and 270 degrees; rich text read left to right, right to left and mixed; a check box
// crossed, hooked and with its picture; the shapes; the pictures; the lines...), in each style
// (bold, italic, underline, strike-out, colour, frame), with Latin, Chinese, Hebrew, Arabic and
// Thai letters, and where pages overlap them, overlapping: a text under a filled shape, a long
// name running into a picture, an opaque box over a text. The page is drawn by the preview's own
// painting at 150 dots an inch, printed to a PDF file through the printer object, saved as PDF,
// EMF and WMF, and the files drawn by outside readers (pdftoppm, emf2svg-conv and a browser,
// libwmf's wmf2gd). In each element's box and around it, the ink and the colour of every output
// are those of the preview: the same pixels within two, as many dark ones, nothing missing, drawn
// over or turned otherwise. A desktop without the faces of the Chinese and Thai letters runs the
// same, and the PDF's save names those letters and their packages.
#include "report/output/pdf_filter.h"
#include "report/output/pdf_text.h"
#include "report/output/wmf_filter.h"

#include "classlib/component/class_registry.h"
#include "classlib/emf/metafile.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/printing/printer.h"
#include "classlib/printing/printer_device.h"
#include "platform/text_codec.h"
#include "report/controls/printables/extended_controls.h"
#include "report/controls/printables/rich_text_controls.h"
#include "report/controls/printables/wide_controls.h"
#include "report/core/bands.h"
#include "report/core/preview.h"
#include "report/core/prop_access.h"
#include "report/output/tests/output_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <cmath>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>

namespace page_outputs_test {

using namespace report;
using namespace output_support;

constexpr int kDpi = 150;

// Millimetres on the page to pixels at kDpi.
int px(long double mm) {
    return static_cast<int>(std::lround(mm / 25.4L * kDpi));
}

// ---------------------------------------------------------------- what the pages hold

struct Script {
    const char* Name;
    const char* Text;       // UTF-8
    bool TextsOnly = false; // on the sheet of texts alone
};
const Script kScripts[] = {
    {"Latin", "Eingang B\xC3\xBCro 12"},
    {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87\xE6\x8A\xA5\xE8\xAD\xA6 \xE5\x8C\x97\xE9\x97\xA8"},
    {"Hebrew",
     "\xD7\x90\xD7\x96\xD7\xA2\xD7\xA7\xD7\x94 \xD7\x9B\xD7\xA0\xD7\x99\xD7\xA1\xD7\x94 12"},
    {"Arabic", "\xD8\xA5\xD9\x86\xD8\xB0\xD8\xA7\xD8\xB1 \xD9\x85\xD8\xAF\xD8\xAE\xD9\x84"},
    {"Thai", "\xE0\xB8\x9B\xE0\xB8\xA3\xE0\xB8\xB0\xE0\xB8\x95\xE0\xB8\xB9 "
             "\xE0\xB8\xAA\xE0\xB8\xB1\xE0\xB8\x8D\xE0\xB8\x8D\xE0\xB8\xB2\xE0\xB8\x93"},
    // Korean and Japanese share the Chinese letters' face, which has no bold or italic: their
    // texts are enough to show it.
    {"Korean", "\xED\x98\x84\xEA\xB4\x80 \xEC\x82\xAC\xEB\xAC\xB4\xEC\x8B\xA4", true},
    {"Japanese", "\xE7\x8E\x84\xE9\x96\xA2 \xE3\x83\x89\xE3\x82\xA2", true},
    // A text longer than its box, with a tab, for the texts.
    {"Overlong", "interior STAY\tinstant STAY", true},
};

struct Style {
    const char* Name;
    classlib::TFontStyles Font = 0;
    bool Colour = false;
    bool Frame = false;
};
const Style kStyles[] = {{"plain"},
                         {"bold", classlib::fsBold},
                         {"italic", classlib::fsItalic},
                         {"underline", classlib::fsUnderline},
                         {"strike-out", classlib::fsStrikeOut},
                         {"colour", 0, true},
                         {"frame", 0, false, true}};

// The sheets a script's kinds are spread over, a page each.
enum Sheet { Texts, Turned, Drawings };
const char* const kSheetNames[] = {"texts", "turned texts", "drawings"};

// One element of the page: its place in millimetres on the band, its text and style.
struct Cell {
    TBkBand* Band = nullptr;
    std::string Name;
    long double Left = 0, Top = 0, Width = 0, Height = 0;
    std::string Text; // bytes of the desktop's code page (UTF-8)
    const Style* Look = nullptr;
    classlib::TClientDataSet* Data = nullptr;
    const classlib::TPicture* Picture = nullptr;
};

template <class T> T* put(const Cell& c) {
    T* control =
        controls_support::Place<T>(c.Band, c.Name.c_str(), c.Left, c.Top, c.Width, c.Height);
    // Each keeps its box: a text longer than it is cut there.
    SetBooleanProperty(control, "AutoSize", false);
    control->Font().SetStyle(c.Look->Font);
    if (c.Look->Colour)
        control->Font().SetColor(classlib::clRed);
    if (c.Look->Frame) {
        control->Frame()->SetDrawTop(true);
        control->Frame()->SetDrawBottom(true);
        control->Frame()->SetDrawLeft(true);
        control->Frame()->SetDrawRight(true);
    }
    return control;
}

std::u16string wide(const std::string& utf8) {
    return QString::fromUtf8(utf8.c_str()).toStdU16String();
}

template <class T> T* dataBound(const Cell& c, const char* field) {
    T* control = put<T>(c);
    control->SetDataSet(c.Data);
    control->SetDataField(field);
    return control;
}

// A shape in the cell's colour: red, or a light blue that is no ink.
template <class T> T* shaped(const Cell& c) {
    T* s = put<T>(c);
    s->Brush()->SetColor(c.Look->Colour ? classlib::clRed : classlib::TColor(0xFFD0A0));
    s->Pen()->SetColor(c.Look->Colour ? classlib::clMaroon : classlib::clNavy);
    s->Pen()->SetWidth(2);
    return s;
}

TBkPrintable* richText(const Cell& c, const std::string& text) {
    auto* rich = put<TBkRichText>(c);
    classlib::TStringList lines;
    lines.Add(text);
    rich->SetLines(&lines);
    return rich;
}

// How each registered printable class is put on a page: its kinds, on which sheet, how tall.
struct Kind {
    const char* Class;
    const char* Variant;
    Sheet On;
    long double Height;
    std::function<TBkPrintable*(const Cell&)> Make;
};

template <class T> std::function<TBkPrintable*(const Cell&)> turned(int degree) {
    return [degree](const Cell& c) -> TBkPrintable* {
        T* t = put<T>(c);
        if constexpr (std::is_same_v<T, TBkPExpr>)
            t->SetExpression("'" + c.Text + "'");
        else if constexpr (std::is_same_v<T, TBkPMBLabel>)
            t->SetCaptionW(wide(c.Text));
        else
            t->SetCaption(c.Text);
        t->SetDegree(ushort(degree));
        return t;
    };
}

std::vector<Kind> kinds() {
    const long double line = 7, turn = 26, drawing = 9;
    auto checkBox = [](TBkPCheckmarkType mark) {
        return [mark](const Cell& c) -> TBkPrintable* {
            Cell box = c;
            box.Width = 7;
            box.Height = 7;
            auto* b = put<TBkPCheckBox>(box);
            b->SetCheckmarkType(mark);
            b->Pen()->SetWidth(2);
            if (c.Look->Colour)
                b->Pen()->SetColor(classlib::clRed);
            if (mark == cmGlyph)
                b->GlyphChecked()->Assign(*c.Picture);
            return b;
        };
    };
    auto shape = [](TBkShapeType type) {
        return [type](const Cell& c) -> TBkPrintable* {
            auto* s = shaped<TBkShape>(c);
            s->SetShape(type);
            s->SetRoundFactor(0.2f);
            return s;
        };
    };
    auto extendedShape = [](TBkPShapeType type) {
        return [type](const Cell& c) -> TBkPrintable* {
            auto* s = shaped<TBkPShape>(c);
            s->SetPShape(type);
            return s;
        };
    };
    auto documentShape = [](TBkShapeType type) {
        return [type](const Cell& c) -> TBkPrintable* {
            auto* s = shaped<TBkPDFShape>(c);
            s->SetShapeType(type);
            return s;
        };
    };
    auto picture = [](auto tag) {
        using T = typename decltype(tag)::type;
        return [](const Cell& c) -> TBkPrintable* {
            T* image = put<T>(c);
            image->SetStretch(true);
            if constexpr (std::is_same_v<T, TBkImage> || std::is_same_v<T, TBkGrImage>)
                image->Picture()->Assign(*c.Picture);
            else {
                image->SetDataSet(c.Data);
                image->SetDataField("Picture");
            }
            return image;
        };
    };
    return {
        // Texts.
        {"TBkLabel", "label", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             put<TBkLabel>(c)->SetCaption(c.Text);
             return nullptr;
         }},
        {"TBkMemo", "memo", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             put<TBkMemo>(c)->Lines()->Add(c.Text);
             return nullptr;
         }},
        {"TBkDBText", "data text", Texts, line,
         [](const Cell& c) -> TBkPrintable* { return dataBound<TBkDBText>(c, "Text"); }},
        {"TBkExpr", "total", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             put<TBkExpr>(c)->SetExpression("'" + c.Text + "'");
             return nullptr;
         }},
        {"TBkDBCalc", "sum", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             auto* sum = put<TBkDBCalc>(c);
             sum->SetDataField("Number");
             sum->SetPrintMask("0.00");
             return sum;
         }},
        {"TBkSysData", "page number", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             auto* s = put<TBkSysData>(c);
             s->SetData(bksPageNumber);
             s->SetText(c.Text + " ");
             return s;
         }},
        {"TBkExprMemo", "expression memo", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             auto* m = put<TBkExprMemo>(c);
             m->Lines()->Add(c.Text);
             return m;
         }},
        {"TBkHTMLLabel", "document label", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             auto* l = put<TBkHTMLLabel>(c);
             l->SetCaption(c.Text);
             l->SetShowOnDocs(true);
             return l;
         }},
        {"TBkPLabel", "label turned 0\xC2\xB0", Texts, line, turned<TBkPLabel>(0)},
        {"TBkPExpr", "total turned 0\xC2\xB0", Texts, line, turned<TBkPExpr>(0)},
        {"TBkPDBText", "data text", Texts, line,
         [](const Cell& c) -> TBkPrintable* { return dataBound<TBkPDBText>(c, "Text"); }},
        {"TBkMBLabel", "label", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             put<TBkMBLabel>(c)->SetCaptionW(wide(c.Text));
             return nullptr;
         }},
        {"TBkMBMemo", "memo", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             put<TBkMBMemo>(c)->LinesW()->Add(wide(c.Text));
             return nullptr;
         }},
        {"TBkMBDBText", "data text", Texts, line,
         [](const Cell& c) -> TBkPrintable* { return dataBound<TBkMBDBText>(c, "Text"); }},
        {"TBkMBExpr", "total", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             put<TBkMBExpr>(c)->SetExpression("'" + c.Text + "'");
             return nullptr;
         }},
        {"TBkMBSysData", "page number", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             auto* s = put<TBkMBSysData>(c);
             s->SetData(bksPageNumber);
             s->SetText(wide(c.Text + " "));
             return s;
         }},
        {"TBkMBExprMemo", "expression memo", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             put<TBkMBExprMemo>(c)->LinesW()->Add(wide(c.Text));
             return nullptr;
         }},
        {"TBkPMBLabel", "label turned 0\xC2\xB0", Texts, line, turned<TBkPMBLabel>(0)},
        {"TBkPMemo", "memo", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             put<TBkPMemo>(c)->Lines()->Add(c.Text);
             return nullptr;
         }},
        {"TBkRichText", "rich text", Texts, line,
         [](const Cell& c) -> TBkPrintable* { return richText(c, c.Text); }},
        // A paragraph of a right-to-left script that ends in Latin letters and digits.
        {"TBkRichText", "rich text ending in Latin", Texts, line,
         [](const Cell& c) -> TBkPrintable* { return richText(c, c.Text + " abc 123"); }},
        {"TBkRichText", "rich text mixed", Texts, line,
         [](const Cell& c) -> TBkPrintable* { return richText(c, "Tor " + c.Text); }},
        {"TBkDBRichText", "rich text", Texts, line,
         [](const Cell& c) -> TBkPrintable* { return dataBound<TBkDBRichText>(c, "Rich"); }},
        {"TBkPRichtext", "rich text", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             auto* rich = put<TBkPRichtext>(c);
             classlib::TStringList lines;
             lines.Add(c.Text);
             rich->SetLines(&lines);
             return rich;
         }},
        {"TBkPGrid", "cells", Texts, line,
         [](const Cell& c) -> TBkPrintable* {
             auto* grid = put<TBkPGrid>(c);
             grid->SetColumns(1);
             grid->SetRows(1);
             grid->Cells(0, 0)->Text = c.Text;
             grid->Cells(0, 0)->Font.Assign(grid->Font());
             return grid;
         }},
        // Turned texts.
        {"TBkPLabel", "label turned 45\xC2\xB0", Turned, turn, turned<TBkPLabel>(450)},
        {"TBkPLabel", "label turned 90\xC2\xB0", Turned, turn, turned<TBkPLabel>(900)},
        {"TBkPLabel", "label turned 270\xC2\xB0", Turned, turn, turned<TBkPLabel>(2700)},
        {"TBkPExpr", "total turned 90\xC2\xB0", Turned, turn, turned<TBkPExpr>(900)},
        {"TBkPMBLabel", "label turned 45\xC2\xB0", Turned, turn, turned<TBkPMBLabel>(450)},
        // Drawings.
        {"TBkPCheckBox", "check box crossed", Drawings, drawing, checkBox(cmCross)},
        {"TBkPCheckBox", "check box hooked", Drawings, drawing, checkBox(cmHook)},
        {"TBkPCheckBox", "check box's picture", Drawings, drawing, checkBox(cmGlyph)},
        {"TBkPExprCheckbox", "check box of a condition", Drawings, drawing,
         [](const Cell& c) -> TBkPrintable* {
             Cell box = c;
             box.Width = box.Height = 7;
             auto* b = put<TBkPExprCheckbox>(box);
             b->SetExpression("1 = 1");
             b->Pen()->SetWidth(2);
             return b;
         }},
        {"TBkShape", "rectangle", Drawings, drawing, shape(bksRectangle)},
        {"TBkShape", "circle", Drawings, drawing, shape(bksCircle)},
        {"TBkShape", "rounded rectangle", Drawings, drawing, shape(bksRoundRect)},
        {"TBkShape", "diagonal", Drawings, drawing, shape(bksLeftDiagonal)},
        {"TBkPShape", "triangle", Drawings, drawing, extendedShape(bkpsTriangle3)},
        {"TBkPShape", "down line", Drawings, drawing, extendedShape(bkpsDownLine)},
        {"TBkPShape", "top and bottom", Drawings, drawing, extendedShape(bkpsTopAndBottom)},
        {"TBkPDFShape", "circle", Drawings, drawing, documentShape(bksCircle)},
        {"TBkPDFShape", "diagonal", Drawings, drawing, documentShape(bksRightDiagonal)},
        {"TBkHRule", "rule", Drawings, drawing,
         [](const Cell& c) -> TBkPrintable* {
             auto* r = put<TBkHRule>(c);
             r->Pen()->SetWidth(2);
             r->Pen()->SetColor(c.Look->Colour ? classlib::clRed : classlib::clBlack);
             return r;
         }},
        {"TBkImage", "picture", Drawings, drawing, picture(std::type_identity<TBkImage>())},
        {"TBkGrImage", "picture", Drawings, drawing, picture(std::type_identity<TBkGrImage>())},
        {"TBkDBImage", "picture", Drawings, drawing, picture(std::type_identity<TBkDBImage>())},
        {"TBkGrDBImage", "picture", Drawings, drawing, picture(std::type_identity<TBkGrDBImage>())},
        {"TBkPDBImage", "picture", Drawings, drawing, picture(std::type_identity<TBkPDBImage>())},
        // A band's frame draws a line down the middle of each of these.
        {"TBkFrameline", "frame line", Drawings, drawing,
         [](const Cell& c) -> TBkPrintable* { return put<TBkFrameline>(c); }},
    };
}

// The printable classes the program registers (the test's stand-ins left out).
std::set<std::string> registeredPrintables() {
    std::set<std::string> names;
    for (const classlib::RegisteredClass& c : classlib::RegisteredClasses())
        if (c.Meta && c.Meta->inherits(&TBkPrintable::staticMetaObject) &&
            !QByteArray(c.Meta->className()).startsWith("report::testing::"))
            names.insert(c.Name);
    return names;
}

// ---------------------------------------------------------------- reading the pages

// A page rendered by pdftoppm at kDpi; a null image when it could not be.
QImage renderPdf(const QString& pdf, const QString& prefix) {
    const ToolRun run = RunTool(
        "pdftoppm",
        {"-r", QString::number(kDpi), "-png", "-f", "1", "-l", "1", "-singlefile", pdf, prefix},
        120000);
    EXPECT_TRUE(run.Found) << "pdftoppm is not installed";
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
}

// A saved metafile page as the preview's own painting draws it, read back from its file.
QImage paintedFile(const QString& file, int w, int h) {
    classlib::TMetafile metafile;
    metafile.LoadFromFile(file);
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(Qt::white);
    classlib::TPainterCanvas canvas(&page, classlib::TPainterCanvas::imageCaps(page));
    PaintPageToCanvas(&metafile, canvas, classlib::TRect(0, 0, w + 3, h + 3), false);
    return page;
}

// A saved metafile page as an outside reader draws it (libwmf's wmf2gd; emf2svg-conv, the SVG
// drawn by a browser), put where it lies on a white page of w x h pixels at kDpi; a null image
// when the reader is not installed.
// The box of a page's pixels that are not white, the page's own edge (the preview's outline)
// left aside; an empty one for a white page.
QRect drawnBox(const QImage& image) {
    QRect box;
    for (int y = 4; y < image.height() - 4; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 4; x < image.width() - 4; ++x)
            if (qGray(line[x]) < 250 && qAlpha(line[x]) > 0)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

QImage readerPage(const QString& file, int w, int h, const QString& work, const QImage& preview) {
    const std::string bytes = ReadAll(file);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    QRectF at; // the drawing's place on the page, in pixels
    QImage drawn;
    if (file.endsWith(".wmf")) {
        // libwmf draws the box of what the records draw, fitted to the picture: that box is put
        // on the preview's.
        const QString png = work + ".png";
        const ToolRun run =
            RunTool("wmf2gd", {"-t", "png", "--maxwidth=" + QString::number(w),
                               "--maxheight=" + QString::number(h), "--maxpect", "-o", png, file});
        if (!run.Found)
            return {};
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        const QImage raw = QImage(png).convertToFormat(QImage::Format_ARGB32);
        const QRect from = drawnBox(raw), to = drawnBox(preview);
        if (raw.isNull() || from.isEmpty() || to.isEmpty())
            return {};
        drawn = raw.copy(from);
        at = QRectF(to);
    } else {
        // The drawing's bounds in the 96 to the inch of the page's device units.
        const std::optional<classlib::EmfHeader> header =
            classlib::readEmfHeader(std::span<const uint8_t>(b, bytes.size()));
        if (!header)
            return {};
        const double scale = double(kDpi) / classlib::ScreenPixelsPerInch;
        at = QRectF(header->bounds.Left * scale, header->bounds.Top * scale,
                    (header->bounds.Right - header->bounds.Left + 1) * scale,
                    (header->bounds.Bottom - header->bounds.Top + 1) * scale);
        const QString svg = work + ".svg";
        const ToolRun run = RunTool("emf2svg-conv", {"-i", file, "-o", svg, "-w",
                                                     QString::number(std::lround(at.width())), "-h",
                                                     QString::number(std::lround(at.height()))});
        if (!run.Found)
            return {};
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        static const QRegularExpression size(
            R"re(<svg[^>]* width="([0-9.]+)" height="([0-9.]+)")re");
        const QRegularExpressionMatch m = size.match(QString::fromStdString(ReadAll(svg)));
        if (!m.hasMatch())
            return {};
        at.setSize(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
        drawn = BrowserScreenshot(work + "-browser", svg, int(std::ceil(at.width())),
                                  int(std::ceil(at.height())));
        if (drawn.isNull())
            return {};
        drawn = drawn.copy(0, 0, int(std::ceil(at.width())), int(std::ceil(at.height())));
    }
    if (drawn.isNull())
        return {};
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.drawImage(at, drawn);
    return page;
}

// What an area of a page shows: its dark pixels (ink), and every pixel that is not white.
struct Marks {
    std::vector<uint8_t> Ink, Paint;
    int W = 0, H = 0;
    int InkCount = 0, PaintCount = 0;
};
Marks marksOf(const QImage& image, const QRect& area) {
    Marks m;
    m.W = area.width();
    m.H = area.height();
    m.Ink.assign(size_t(m.W) * size_t(m.H), 0);
    m.Paint.assign(size_t(m.W) * size_t(m.H), 0);
    for (int y = 0; y < m.H; ++y)
        for (int x = 0; x < m.W; ++x) {
            const int ix = area.left() + x, iy = area.top() + y;
            if (!image.valid(ix, iy))
                continue;
            const QRgb c = image.pixel(ix, iy);
            const size_t at = size_t(y) * size_t(m.W) + size_t(x);
            if (qGray(c) < 140)
                m.Ink[at] = 1, ++m.InkCount;
            if (std::max({255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c)}) > 60)
                m.Paint[at] = 1, ++m.PaintCount;
        }
    return m;
}

// The share of the marked pixels of two renderings with no marked pixel of the other within two
// pixels: 0 for the same drawing, whatever the painters' edges; a word missing, moved, drawn
// over or turned otherwise shows whole letters apart.
double apart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h) {
    auto near = [&](const std::vector<uint8_t>& m, int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < w && ny < h &&
                    m[size_t(ny) * size_t(w) + size_t(nx)])
                    return true;
            }
        return false;
    };
    int marked = 0, lone = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            marked += a[at] + b[at];
            lone += (a[at] && !near(b, x, y)) + (b[at] && !near(a, x, y));
        }
    return marked ? double(lone) / marked : 0;
}

// The rows one line of ink runs along (an underline, a strike-out): rows with ink over at least
// `share` of the columns that have ink at all.
std::vector<int> lineRows(const Marks& m, double share) {
    std::vector<int> rows;
    std::vector<uint8_t> inked(size_t(m.W), 0);
    for (int y = 0; y < m.H; ++y)
        for (int x = 0; x < m.W; ++x)
            inked[size_t(x)] |= m.Ink[size_t(y) * size_t(m.W) + size_t(x)];
    const int columns = int(std::count(inked.begin(), inked.end(), 1));
    if (columns < 20)
        return rows;
    for (int y = 0; y < m.H; ++y) {
        int n = 0;
        for (int x = 0; x < m.W; ++x)
            n += m.Ink[size_t(y) * size_t(m.W) + size_t(x)];
        if (n >= share * columns)
            rows.push_back(y);
    }
    return rows;
}

// The lines through a text one rendering draws and the other does not, within two rows.
int linesApart(const Marks& a, const Marks& b) {
    auto missing = [](const std::vector<int>& full, const std::vector<int>& lenient) {
        int n = 0;
        for (int y : full)
            n += std::none_of(lenient.begin(), lenient.end(),
                              [y](int z) { return std::abs(z - y) <= 2; });
        return n;
    };
    return missing(lineRows(a, 0.85), lineRows(b, 0.8)) +
           missing(lineRows(b, 0.85), lineRows(a, 0.8));
}

// The share of b's marked pixels with no marked pixel of a within `reach` pixels.
double loneShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h,
                 int reach) {
    int marked = 0, lone = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!b[size_t(y) * size_t(w) + size_t(x)])
                continue;
            ++marked;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy)
                for (int dx = -reach; dx <= reach && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < w && ny < h &&
                           a[size_t(ny) * size_t(w) + size_t(nx)];
                }
            lone += !near;
        }
    return marked ? double(lone) / marked : 0;
}

struct Likeness {
    double InkApart = 0, PaintApart = 0;
    double DarkRatio = 1; // the output's dark pixels to the preview's, inside the box
    int LinesApart = 0;
    bool Same = true;
};
// The area and, for what draws letters, the box's inside, where its frame does not count: a
// line of a pixel's width is one pixel on one page and two on another.
// `lines`: a line through the letters (underline, strike-out), whose pixel of width one painter
// draws on one row and another antialiased on two.
Likeness compare(const Marks& ours, const Marks& theirs, const Marks* oursInside,
                 const Marks* theirsInside, bool lines) {
    Likeness l;
    l.InkApart = apart(ours.Ink, theirs.Ink, ours.W, ours.H);
    l.PaintApart = apart(ours.Paint, theirs.Paint, ours.W, ours.H);
    if (oursInside)
        l.DarkRatio = oursInside->InkCount ? double(theirsInside->InkCount) / oursInside->InkCount
                                           : (theirsInside->InkCount ? 99.0 : 1.0);
    // The lines through a text where the style draws them.
    if (oursInside && lines)
        l.LinesApart = linesApart(*oursInside, *theirsInside);
    // Two painters' antialiasing differ at a letter's edge by a pixel; a letter that is bold
    // on one and plain on the other has two thirds of the ink, and an underline or strike-out
    // missing is a line of rows.
    l.Same = l.InkApart <= 0.12 && l.PaintApart <= 0.12 &&
             (!oursInside || oursInside->InkCount < 40 ||
              (l.DarkRatio >= 0.78 && l.DarkRatio <= (lines ? 1.45 : 1.3) && l.LinesApart == 0));
    return l;
}

// ---------------------------------------------------------------- the test

struct Case {
    int ScriptIndex;
    Sheet On;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << kScripts[c.ScriptIndex].Name << " " << kSheetNames[c.On];
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name =
        std::string(kScripts[info.param.ScriptIndex].Name) + "_" + kSheetNames[info.param.On];
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (int s = 0; s < int(std::size(kScripts)); ++s)
        for (Sheet sheet : {Texts, Turned, Drawings})
            if (sheet == Texts || !kScripts[s].TextsOnly)
                all.push_back({s, sheet});
    return all;
}

class PageOutputs : public controls_support::ControlsTest,
                    public ::testing::WithParamInterface<Case> {
protected:
    static constexpr long double kLeft = 1, kWidth = 25, kStep = 28, kTop = 2, kRowGap = 2;

    void SetUp() override {
        ControlsTest::SetUp();
        RegisterBkControlClasses();
        platform::setActiveCodePage(platform::CP_UTF8);
        form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("PageForm");
        // A picture of coloured blocks, and a record with the script's text and the picture.
        classlib::TBitmap bitmap(24, 12, classlib::TPixelFormat::pf24bit);
        for (int i = 0; i < 4; ++i) {
            bitmap.Canvas().Brush().SetColor(std::array<classlib::TColor, 4>{
                classlib::clNavy, 0x00C0FF, classlib::clGreen, classlib::clMaroon}[size_t(i)]);
            bitmap.Canvas().FillRect(classlib::TRect(i * 6, 0, i * 6 + 6, 12));
        }
        picture.SetGraphic(&bitmap);
        classlib::TBitmap tick(13, 13, classlib::TPixelFormat::pf24bit);
        classlib::TCanvas& t = tick.Canvas();
        t.Brush().SetColor(classlib::clWhite);
        t.FillRect(classlib::TRect(0, 0, 13, 13));
        t.Pen().SetColor(0x60C060); // light: what shows dark there is a text through it
        t.Rectangle(0, 0, 13, 13);
        t.Polyline({{3, 6}, {5, 9}, {10, 3}});
        checkPicture.SetGraphic(&tick);
    }
    void TearDown() override {
        if (form)
            classlib::RemoveGlobalRoot(form.get());
        form.reset();
        platform::setActiveCodePage(platform::CP_WINDOWS_1252);
        SetBkMetafileEnhanced(true);
        ControlsTest::TearDown();
        classlib::SetPrinterDevices(std::nullopt);
        classlib::Printer().Refresh();
    }

    // The sheet's report: each kind of the sheet in a row, each style in a column; then, on the
    // drawings, what overlaps.
    void buildSheet(const Script& script, Sheet sheet);
    // Every output of the report, each compared with the preview's page.
    void compareOutputs(const Script& script, Sheet sheet, bool fullDesktop);

    struct Placed {
        std::string What;
        QRectF Box; // mm on the page
        bool RichText = false;
        bool Letters = false; // it draws a text
        const Style* Look = &kStyles[0];
        bool Covering = false; // the box of what lies over another element
        bool Turned = false;
    };

    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    TBriskRep* rep = nullptr;
    classlib::TPicture picture;
    classlib::TPicture checkPicture; // a ticked box, white inside
    std::vector<Placed> placed;
    QTemporaryDir dir;
};

void PageOutputs::buildSheet(const Script& script, Sheet sheet) {
    auto* table = new classlib::TClientDataSet(form.get());
    table->SetName("Record");
    table->CreateField("Text", classlib::TFieldType::ftString, 100);
    table->CreateField("Number", classlib::TFieldType::ftFloat);
    table->CreateField("Picture", classlib::TFieldType::ftBlob);
    table->CreateField("Rich", classlib::TFieldType::ftMemo);
    table->Open();
    const std::vector<uint8_t> bytes = picture.Graphic()->SaveToBytes();
    table->AppendRecord(
        {QString::fromUtf8(script.Text), 12.5,
         QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
         QString::fromUtf8(script.Text)});
    rep = new TBriskRep(form.get());
    rep->SetName("PageReport");
    rep->SetParent(form.get());
    rep->SetDataSet(table);
    rep->SetReportTitle("Page");
    rep->SetShowProgress(false);
    for (const int side : {TBkPage::ixLeftMargin, TBkPage::ixRightMargin, TBkPage::ixTopMargin})
        rep->Page()->SetValue(side, 5);
    TBkBand* band = rep->CreateBand(rbTitle);
    band->SetName("Sheet");
    const long double pageLeft = rep->Page()->Native(TBkPage::ixLeftMargin) / 10;
    const long double pageTop = rep->Page()->Native(TBkPage::ixTopMargin) / 10;
    long double top = kTop;
    int n = 0;
    auto cellAt = [&](long double left, long double width, long double height) {
        Cell c;
        c.Band = band;
        c.Name = "C" + std::to_string(++n);
        c.Left = left;
        c.Top = top;
        c.Width = width;
        c.Height = height;
        c.Text = script.Text;
        c.Look = &kStyles[0];
        c.Data = table;
        c.Picture = &picture;
        return c;
    };
    for (const Kind& kind : kinds()) {
        if (kind.On != sheet || std::string(kind.Class) == "TBkFrameline")
            continue;
        for (size_t s = 0; s < std::size(kStyles); ++s) {
            Cell c = cellAt(kLeft + kStep * s, kWidth, kind.Height);
            c.Look = &kStyles[s];
            kind.Make(c);
            placed.push_back({std::string(kind.Class) + " " + kind.Variant + ", " + kStyles[s].Name,
                              QRectF(double(pageLeft + c.Left), double(pageTop + c.Top),
                                     double(kWidth), double(kind.Height)),
                              std::string(kind.Class).find("RichText") != std::string::npos ||
                                  std::string(kind.Class) == "TBkPRichtext",
                              sheet != Drawings, &kStyles[s], false, sheet == Turned});
        }
        top += kind.Height + kRowGap;
    }
    if (sheet == Drawings) {
        // What overlaps on a page, each over what was drawn before it; each compared whole and
        // where the later one lies.
        const Style& plain = kStyles[0];
        auto overlap = [&](const char* what, const Cell& under, const Cell& over) {
            const long double left = std::min(under.Left, over.Left);
            const long double right = std::max(under.Left + under.Width, over.Left + over.Width);
            placed.push_back({what, QRectF(double(pageLeft + left), double(pageTop + top),
                                           double(right - left), 9)});
            placed.push_back(
                {std::string(what) + ", where it lies over",
                 QRectF(double(pageLeft + over.Left + 0.8), double(pageTop + over.Top + 0.8),
                        double(over.Width - 1.6), double(over.Height - 1.6)),
                 false, false, &plain, true});
        };
        const std::string twice = script.Text + std::string(" ") + script.Text;
        // A text under a filled shape: hidden where the shape lies.
        Cell text = cellAt(kLeft, 40, 7);
        put<TBkLabel>(text)->SetCaption(twice);
        Cell over = cellAt(kLeft + 14, 12, 9);
        over.Look = &plain;
        shaped<TBkShape>(over);
        overlap("a filled shape over a text", text, over);
        // A long name of data running into the picture of the box beside it (the
        // configuration report's zone names and their alarm boxes).
        Cell name = cellAt(kLeft + 50, 30, 6);
        auto* zone = dataBound<TBkDBText>(name, "Text");
        zone->SetTransparent(true);
        zone->SetAutoSize(true);
        Cell box = cellAt(kLeft + 62, 5, 5);
        auto* image = put<TBkImage>(box);
        image->SetStretch(true);
        image->Picture()->Assign(checkPicture);
        overlap("a long name running into a picture", name, box);
        top += 11;
        // An opaque label over the end of the text before it, and a check box over a text.
        Cell first = cellAt(kLeft, 40, 6);
        put<TBkLabel>(first)->SetCaption(twice);
        Cell second = cellAt(kLeft + 20, 20, 6);
        auto* cover = put<TBkLabel>(second);
        cover->SetTransparent(false);
        cover->SetColor(0xC0FFC0);
        cover->SetCaption("12");
        overlap("an opaque label over a text", first, second);
        Cell under = cellAt(kLeft + 50, 40, 6);
        put<TBkLabel>(under)->SetCaption(twice);
        Cell check = cellAt(kLeft + 62, 7, 7);
        put<TBkPCheckBox>(check)->Pen()->SetWidth(2);
        overlap("a check box over a text", under, check);
        top += 11;
        // Frame lines: a framed band draws a line down the middle of each.
        TBkBand* framed = rep->CreateBand(rbSummary);
        framed->SetName("Framed");
        framed->GetBandSize()->SetHeight(10);
        framed->Frame()->SetDrawTop(true);
        framed->Frame()->SetDrawBottom(true);
        for (int i = 0; i < 3; ++i) {
            Cell line;
            line.Band = framed;
            line.Name = "L" + std::to_string(i);
            line.Left = kLeft + 40 + 60 * i;
            line.Top = 1;
            line.Width = 2;
            line.Height = 8;
            line.Look = &plain;
            put<TBkFrameline>(line);
        }
        placed.push_back({"TBkFrameline frame lines",
                          QRectF(double(pageLeft + kLeft), double(pageTop + top), 190, 10)});
    }
    band->GetBandSize()->SetHeight(top);
    classlib::AddGlobalRoot(form.get());
}

void PageOutputs::compareOutputs(const Script& script, Sheet sheet, bool fullDesktop) {
    buildSheet(script, sheet);
    const QString printed = dir.filePath("printed.pdf");
    classlib::TPrinterList printers;
    printers.Devices.push_back(
        std::make_shared<classlib::TPdfFilePrinter>(QStringLiteral("PDF file"), printed));
    printers.DefaultIndex = 0;
    classlib::SetPrinterDevices(printers);
    classlib::Printer().Refresh();

    // The preview's page, painted as the preview paints it, at 150 dots an inch.
    rep->Prepare();
    ASSERT_EQ(rep->ReportPrinter()->PageCount(), 1);
    std::unique_ptr<classlib::TMetafile> page = rep->ReportPrinter()->GetPage(1);
    ASSERT_NE(page, nullptr);
    const int w = px(210), h = px(297);
    QImage preview(w, h, QImage::Format_RGB32);
    preview.fill(Qt::white);
    {
        classlib::TPainterCanvas canvas(&preview, classlib::TPainterCanvas::imageCaps(preview));
        PaintPageToCanvas(page.get(), canvas, classlib::TRect(0, 0, w + 3, h + 3), false);
    }
    preview.save(dir.filePath("preview.png"));

    // Printed through the printer object, and saved as PDF, EMF and WMF.
    rep->Print();
    ASSERT_TRUE(QFileInfo::exists(printed));
    const QString saved = dir.filePath("saved.pdf");
    auto pdf = std::make_unique<TBkPDFDocumentFilter>(saved.toStdString());
    rep->ExportToFilter(pdf.get());
    ASSERT_TRUE(QFileInfo::exists(saved));
    const std::u32string missing = pdf->LettersWithoutFace();
    for (const bool enhanced : {true, false}) {
        SetBkMetafileEnhanced(enhanced);
        TBkWMFExportFilter metafile(dir.filePath(enhanced ? "e" : "w").toStdString());
        rep->ExportToFilter(&metafile);
    }
    SetBkMetafileEnhanced(true);
    // The pages as drawn: the PDFs by pdftoppm; the metafiles by the preview's own painting
    // from their files, and by their outside readers. An outside reader draws the records in
    // its own faces and ways (libwmf leaves underlines out, and letters a single-byte code
    // page has no place for): it is asked only that each element is there, in its box.
    struct Output {
        const char* Name;
        QImage Page;
        bool Reader = false;
    };
    std::vector<Output> outputs = {
        {"print", renderPdf(printed, dir.filePath("printed"))},
        {"PDF", renderPdf(saved, dir.filePath("saved"))},
        {"EMF", paintedFile(dir.filePath("e001.emf"), w, h)},
        {"WMF", paintedFile(dir.filePath("w001.wmf"), w, h)},
    };
    for (const auto& [name, file] :
         {std::pair{"EMF reader", "e001.emf"}, std::pair{"WMF reader", "w001.wmf"}}) {
        QImage read =
            readerPage(dir.filePath(file), w, h, dir.filePath(file).append("-read"), preview);
        if (read.isNull())
            ADD_FAILURE() << name << ": the reader is not installed";
        else
            outputs.push_back({name, read, true});
    }
    for (const Output& o : outputs) {
        ASSERT_LE(std::abs(o.Page.width() - w), 2) << o.Name;
        ASSERT_LE(std::abs(o.Page.height() - h), 2) << o.Name;
        o.Page.save(dir.filePath(QString(o.Name).replace(' ', '-') + ".png"));
    }

    // Each element's box and what lies around it.
    std::ostringstream table;
    table << "| " << kSheetNames[sheet] << " in " << script.Name << " |";
    for (const Output& o : outputs)
        table << " " << o.Name << " |";
    table << "\n|---|";
    for (size_t i = 0; i < outputs.size(); ++i)
        table << "---|";
    table << "\n";
    int differing = 0;
    // The areas that differ, each output beside the preview's, for a look.
    std::vector<std::vector<QImage>> shown;
    for (const Placed& p : placed) {
        const QRect area = p.Covering ? QRect(px(p.Box.left()), px(p.Box.top()), px(p.Box.width()),
                                              px(p.Box.height()))
                                      : QRect(px(p.Box.left() - 1.5), px(p.Box.top() - 0.7),
                                              px(p.Box.width() + 3), px(p.Box.height() + 1.4));
        const Marks ours = marksOf(preview, area);
        const QRect inside(px(p.Box.left() + 0.5), px(p.Box.top() + 0.4), px(p.Box.width() - 1),
                           px(p.Box.height() - 0.8));
        const Marks oursInside = marksOf(preview, inside);
        SCOPED_TRACE(p.What);
        table << "| " << p.What << " |";
        EXPECT_GT(ours.PaintCount, 5) << "the preview shows nothing";
        // Twice as large, for a look.
        auto large = [&](const QImage& page) {
            return page.copy(area).scaled(area.size() * 2, Qt::IgnoreAspectRatio,
                                          Qt::FastTransformation);
        };
        std::vector<QImage> row{large(preview)};
        bool rowDiffers = false;
        for (const Output& o : outputs) {
            row.push_back(large(o.Page));
            const Marks theirsInside = marksOf(o.Page, inside);
            // A frame's sides lie on the box's: what counts inside is its text.
            const bool letters = p.Letters && !p.Look->Frame;
            const Marks theirs = marksOf(o.Page, area);
            const Likeness l = compare(
                ours, theirs, letters ? &oursInside : nullptr, letters ? &theirsInside : nullptr,
                p.Look->Font & (classlib::fsUnderline | classlib::fsStrikeOut));
            // Letters no face holds are boxes in each, but not the same boxes.
            const bool boxes = !fullDesktop && (std::string(script.Name) == "Thai" ||
                                                std::string(script.Name) == "Chinese");
            // A reader draws every element there, about as large: its paint where the
            // preview's lies, and not a fraction of it. It may draw a turned text turned about
            // another point; libwmf has no face for the bytes of letters past Latin a UTF-8
            // page gives it, draws turned texts elsewhere, a cell's text under the cell's box
            // and a cut text whole.
            const double paint = ours.PaintCount ? double(theirs.PaintCount) / ours.PaintCount : 1;
            const bool unread = p.Covering || (std::string(o.Name) == "WMF reader" && p.Letters &&
                                               (p.Turned || std::string(script.Name) != "Latin" ||
                                                p.What.rfind("TBkPGrid", 0) == 0));
            // What the reader draws lies where the preview draws (its drawing put on the page
            // within a few pixels), and is more than a trace (libwmf outlines an ellipse it does
            // not fill).
            const bool there =
                unread ||
                ((p.Turned || loneShare(ours.Paint, theirs.Paint, ours.W, ours.H, 4) <= 0.5) &&
                 paint >= 0.15 && paint <= 5);
            // Where a later element lies over an earlier one, only the earlier one's letters
            // showing through count: its own edges are any painter's.
            const bool same = o.Reader ? there
                              : p.Covering
                                  ? l.InkApart <= 0.12
                                  : l.Same || (boxes && l.InkApart <= 0.3 && l.PaintApart <= 0.3);
            differing += !same;
            rowDiffers |= !same;
            EXPECT_TRUE(same) << o.Name << ": ink " << l.InkApart << " apart, paint "
                              << l.PaintApart << " apart, dark pixels " << l.DarkRatio
                              << " of the preview's, " << l.LinesApart
                              << " lines apart, painted pixels " << paint;
            char cell[96];
            if (o.Reader)
                std::snprintf(cell, sizeof cell, " %s %.2f/%.2f |",
                              unread ? "-"
                              : same ? "there"
                                     : "MISSING",
                              l.PaintApart, paint);
            else
                std::snprintf(cell, sizeof cell, " %s %.2f/%.2f/%.2f/%d |",
                              same ? "same" : "DIFFERS", l.InkApart, l.PaintApart, l.DarkRatio,
                              l.LinesApart);
            table << cell;
        }
        // A rich text line lies inside its box: nothing of it beyond the box's sides.
        if (p.RichText) {
            const Marks right = marksOf(preview, QRect(px(p.Box.right() + 0.3), px(p.Box.top()),
                                                       px(1.2), px(p.Box.height())));
            const Marks left = marksOf(preview, QRect(px(p.Box.left() - 1.5), px(p.Box.top()),
                                                      px(1.2), px(p.Box.height())));
            EXPECT_EQ(right.InkCount + left.InkCount, 0) << "the line runs past its box";
            if (right.InkCount + left.InkCount > 0) {
                table << " runs past its box";
                rowDiffers = true;
            }
        }
        table << "\n";
        if (rowDiffers)
            shown.push_back(row);
    }
    std::cout << table.str();
    if (differing || ::testing::Test::HasFailure()) {
        // The pages stay for a look: the preview's, and the renderings beside the files.
        dir.setAutoRemove(false);
        std::cout << "the pages drawn are kept in " << dir.path().toStdString() << "\n";
        if (!shown.empty()) {
            const int cw = shown[0][0].width(), ch = shown[0][0].height();
            QImage sheet(cw * int(shown[0].size()) + 8 * int(shown[0].size()),
                         (ch + 8) * int(std::min<size_t>(shown.size(), 40)), QImage::Format_RGB32);
            sheet.fill(Qt::gray);
            QPainter painter(&sheet);
            for (size_t r = 0; r < shown.size() && r < 40; ++r)
                for (size_t k = 0; k < shown[r].size(); ++k)
                    painter.drawImage(int(k) * (cw + 8), int(r) * (ch + 8), shown[r][k]);
            painter.end();
            sheet.save(dir.filePath("differing.png"));
        }
    }

    // What the save says: the letters no face holds, with their packages.
    std::u32string expected;
    if (!fullDesktop &&
        (std::string(script.Name) == "Thai" || std::string(script.Name) == "Chinese"))
        for (const char32_t c : QString::fromUtf8(script.Text).toStdU32String())
            if (c != ' ' && expected.find(c) == std::u32string::npos)
                expected += c;
    EXPECT_EQ(QString::fromStdU32String(missing).toStdString(),
              QString::fromStdU32String(expected).toStdString());
    for (const char32_t c : missing)
        EXPECT_EQ(BkPDFPackageForLetter(c),
                  c < 0x1000 ? "fonts-tlwg-garuda-ttf" : "fonts-wqy-microhei");
}

// Every printable class the program registers has its rows on the pages.
TEST(PageOutputsKinds, EveryRegisteredPrintableIsOnAPage) {
    RegisterBkControlClasses();
    std::set<std::string> drawn;
    for (const Kind& k : kinds())
        drawn.insert(k.Class);
    const std::set<std::string> registered = registeredPrintables();
    EXPECT_GE(registered.size(), 30u);
    for (const std::string& name : registered)
        EXPECT_TRUE(drawn.count(name)) << name << " is registered but on no page";
    for (const std::string& name : drawn)
        EXPECT_TRUE(registered.count(name)) << name << " is on a page but not registered";
}

TEST_P(PageOutputs, EveryOutputDrawsThePreviewsPage) {
    compareOutputs(kScripts[GetParam().ScriptIndex], GetParam().On,
                   !qEnvironmentVariableIsSet("KX_PAGE_OUTPUTS_BARE"));
}

INSTANTIATE_TEST_SUITE_P(Sheets, PageOutputs, ::testing::ValuesIn(cases()), caseName);

// On a desktop whose fonts hold no Chinese or Thai letter (fontconfig told of the Liberation
// and DejaVu faces alone), in a process of its own: its fonts are read at its start.
TEST(PageOutputsBare, ADesktopWithoutTheRecommendedFacesDrawsTheirLettersAsBoxes) {
    QTemporaryDir dir;
    const QString conf = dir.filePath("fonts.conf");
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                           "<fontconfig>\n<dir>/usr/share/fonts/truetype/liberation2</dir>\n"
                           "<dir>/usr/share/fonts/truetype/dejavu</dir>\n<cachedir>%1</cachedir>\n"
                           "</fontconfig>\n")
                .arg(dir.filePath("cache"))
                .toUtf8());
    f.close();
    testing_support::ProgramOptions options;
    options.CpuSeconds = 300;
    options.Environment = QStringList{"KX_PAGE_OUTPUTS_BARE=1", "FONTCONFIG_FILE=" + conf};
    const testing_support::ProgramRun run = testing_support::RunProgram(
        QCoreApplication::applicationFilePath(),
        QStringList{"--gtest_filter=Sheets/PageOutputs.EveryOutputDrawsThePreviewsPage/"
                    "Thai_texts:Sheets/PageOutputs.EveryOutputDrawsThePreviewsPage/"
                    "Chinese_texts"},
        options);
    std::cout << run.Out;
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("[  PASSED  ] 2 tests"), std::string::npos) << run.Out;
}

} // namespace page_outputs_test
