// The page the preview shows is the page the printer and every file that draws a page get. Each
// kind of element a report draws text with (a label, a memo, rich text, a grid's cell, an
// expression as totals are, a header) holds Latin, Hebrew, Arabic, Thai and Chinese letters
// and a text longer than its box, on a UTF-8 desktop whose code page holds them all. The page
// is drawn by the preview's own painting at 150 dots an inch, printed to a PDF file through the
// printer object, saved as PDF, rendered with pdftoppm, and saved as EMF and WMF and converted
// by emf2svg-conv and wmf2svg. In each element's box and the gap after it, the columns of ink
// of the printed and saved pages are those of the preview (a text drawn backwards has its gaps
// mirrored, one that runs on over the next box has ink where the preview shows none, a letter
// drawn as nothing has none where the preview shows its box); the metafiles hold each text as
// the preview's page does, cut where it cuts. A desktop without the faces of the Chinese and
// Thai letters runs the same, and the PDF's save names those letters and their packages.
#include "report/output/pdf_filter.h"
#include "report/output/pdf_text.h"
#include "report/output/wmf_filter.h"

#include "classlib/printing/printer.h"
#include "classlib/printing/printer_device.h"
#include "platform/text_codec.h"
#include "report/controls/printables/extended_controls.h"
#include "report/controls/printables/rich_text_controls.h"
#include "report/core/bands.h"
#include "report/core/preview.h"
#include "report/output/tests/output_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <cmath>
#include <iostream>
#include <sstream>

namespace page_outputs_test {

using namespace report;
using namespace output_support;

constexpr int kDpi = 150;

struct Script {
    const char* Name;
    const char* Text; // UTF-8
};
const Script kScripts[] = {
    {"Latin", "Eingang B\xC3\xBCro"},
    {"Hebrew", "\xD7\x90\xD7\x96\xD7\xA2\xD7\xA7\xD7\x94 \xD7\x9B\xD7\xA0\xD7\x99\xD7\xA1\xD7\x94 12"},
    {"Arabic", "\xD8\xA5\xD9\x86\xD8\xB0\xD8\xA7\xD8\xB1 \xD9\x85\xD8\xAF\xD8\xAE\xD9\x84"},
    {"Thai", "\xE0\xB8\x9B\xE0\xB8\xA3\xE0\xB8\xB0\xE0\xB8\x95\xE0\xB8\xB9 "
             "\xE0\xB8\xAA\xE0\xB8\xB1\xE0\xB8\x8D\xE0\xB8\x8D\xE0\xB8\xB2\xE0\xB8\x93"},
    {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87\xE6\x8A\xA5\xE8\xAD\xA6 \xE5\x8C\x97\xE9\x97\xA8"},
    {"longer than its box", "interior STAY\tinstant STAY"},
};
const char* const kKinds[] = {"label", "memo", "rich text", "grid cell", "total", "header"};
constexpr long double kLeft = 1, kWidth = 24, kStep = 27, kTop = 4, kHeight = 7, kRowStep = 9;

// Millimetres on the page to pixels at kDpi.
int px(long double mm) {
    return static_cast<int>(std::lround(mm / 25.4L * kDpi));
}

// A page rendered by pdftoppm at kDpi; a null image when it could not be.
QImage renderPdf(const QString& pdf, const QString& prefix, int page = 1) {
    const ToolRun run = RunTool("pdftoppm", {"-r", QString::number(kDpi), "-png", "-f",
                                             QString::number(page), "-l", QString::number(page),
                                             "-singlefile", pdf, prefix},
                                120000);
    EXPECT_TRUE(run.Found) << "pdftoppm is not installed";
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
}

// The dark pixels of each column of the area.
std::vector<int> inkColumns(const QImage& image, const QRect& area) {
    std::vector<int> ink(size_t(area.width()), 0);
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (image.valid(x, y) && qGray(image.pixel(x, y)) < 140)
                ++ink[size_t(x - area.left())];
    return ink;
}

// How two renderings of an area differ: the columns that hold ink in one and none within two
// pixels in the other, and how alike the ink's course across the area is (1: alike, 0: not at
// all), the columns summed in threes.
struct Likeness {
    int Apart = 0;
    double Course = 0;
    int Ink = 0; // inked columns of the output
};
Likeness compare(const std::vector<int>& ours, const std::vector<int>& theirs) {
    Likeness l;
    const int n = int(ours.size());
    auto near = [&](const std::vector<int>& v, int x) {
        for (int d = -2; d <= 2; ++d)
            if (x + d >= 0 && x + d < n && v[size_t(x + d)] > 0)
                return true;
        return false;
    };
    for (int x = 0; x < n; ++x) {
        l.Ink += theirs[size_t(x)] > 0;
        l.Apart += (ours[size_t(x)] > 0 && !near(theirs, x)) ||
                   (theirs[size_t(x)] > 0 && !near(ours, x));
    }
    std::vector<double> a, b;
    for (int x = 0; x + 3 <= n; x += 3) {
        a.push_back(ours[size_t(x)] + ours[size_t(x + 1)] + ours[size_t(x + 2)]);
        b.push_back(theirs[size_t(x)] + theirs[size_t(x + 1)] + theirs[size_t(x + 2)]);
    }
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i)
        ma += a[i], mb += b[i];
    ma /= double(a.size());
    mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    l.Course = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : (aa == bb ? 1 : 0);
    return l;
}

// The texts of an SVG the metafile converters wrote.
struct SvgText {
    QString Text;
};
std::vector<SvgText> svgTexts(const QString& svg) {
    std::vector<SvgText> out;
    QFile f(svg);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QString doc = QString::fromUtf8(f.readAll());
    static const QRegularExpression text(R"(<(?:\w+:)?text\b[^>]*>(.*?)</(?:\w+:)?text>)",
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cdata(R"(<!\[CDATA\[(.*?)\]\]>)",
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags("<[^>]*>");
    for (auto it = text.globalMatch(doc); it.hasNext();) {
        QString t = it.next().captured(1);
        t.replace(cdata, "\\1");
        t.remove(tags);
        t.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
        out.push_back({t});
    }
    return out;
}

class PageOutputs : public controls_support::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        RegisterBkControlClasses();
        platform::setActiveCodePage(platform::CP_UTF8);
        form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("PageForm");
        rep = new TBriskRep(form.get());
        rep->SetName("PageReport");
        rep->SetParent(form.get());
        rep->SetReportTitle("Page");
        rep->SetShowProgress(false);
        for (const int side : {TBkPage::ixLeftMargin, TBkPage::ixRightMargin, TBkPage::ixTopMargin})
            rep->Page()->SetValue(side, 5);
        TBkBand* band = rep->CreateBand(rbTitle);
        band->SetName("TitleBand");
        band->GetBandSize()->SetHeight(kTop + kRowStep * std::size(kScripts));
        using controls_support::Place;
        int n = 0;
        for (size_t s = 0; s < std::size(kScripts); ++s) {
            const std::string text = kScripts[s].Text;
            const long double top = kTop + kRowStep * s;
            auto name = [&n](const char* kind) {
                return std::string(kind).substr(0, 4) + std::to_string(++n);
            };
            for (size_t k = 0; k < std::size(kKinds); ++k) {
                const long double left = kLeft + kStep * k;
                const std::string id = name(kKinds[k]);
                const char* c = id.c_str();
                switch (k) {
                case 0:
                    Place<TBkLabel>(band, c, left, top, kWidth, kHeight)->SetCaption(text);
                    break;
                case 1: {
                    auto* memo = Place<TBkMemo>(band, c, left, top, kWidth, kHeight);
                    memo->Lines()->Add(text);
                    break;
                }
                case 2: {
                    auto* rich = Place<TBkRichText>(band, c, left, top, kWidth, kHeight);
                    classlib::TStringList lines;
                    lines.Add(text);
                    rich->SetLines(&lines);
                    break;
                }
                case 3: {
                    auto* grid = Place<TBkPGrid>(band, c, left, top, kWidth, kHeight);
                    grid->SetColumns(1);
                    grid->SetRows(1);
                    grid->Cells(0, 0)->Text = text;
                    break;
                }
                case 4:
                    Place<TBkExpr>(band, c, left, top, kWidth, kHeight)
                        ->SetExpression("'" + text + "'");
                    break;
                case 5:
                    Place<TBkPLabel>(band, c, left, top, kWidth, kHeight)->SetCaption(text);
                    break;
                }
            }
        }
        classlib::AddGlobalRoot(form.get());
    }
    void TearDown() override {
        classlib::RemoveGlobalRoot(form.get());
        form.reset();
        platform::setActiveCodePage(platform::CP_WINDOWS_1252);
        SetBkMetafileEnhanced(true);
        ControlsTest::TearDown();
        classlib::SetPrinterDevices(std::nullopt);
        classlib::Printer().Refresh();
    }

    // Every output of the report, each compared with the preview's page; the table of what each
    // shows goes to the output.
    void compareOutputs(bool fullDesktop);

    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    TBriskRep* rep = nullptr;
    QTemporaryDir dir;
};

void PageOutputs::compareOutputs(bool fullDesktop) {
    const QString printed = dir.filePath("printed.pdf");
    classlib::TPrinterList printers;
    printers.Devices.push_back(
        std::make_shared<classlib::TPdfFilePrinter>(QStringLiteral("PDF file"), printed));
    printers.DefaultIndex = 0;
    classlib::SetPrinterDevices(printers);
    classlib::Printer().Refresh();

    // The preview's page, painted as the preview paints it, at 150 dots an inch.
    rep->Prepare();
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
    const struct {
        const char* Name;
        QImage Page;
    } outputs[] = {
        {"print", renderPdf(printed, dir.filePath("printed"))},
        {"PDF", renderPdf(saved, dir.filePath("saved"))},
    };
    for (const auto& o : outputs) {
        ASSERT_LE(std::abs(o.Page.width() - w), 2) << o.Name;
        ASSERT_LE(std::abs(o.Page.height() - h), 2) << o.Name;
    }

    // Each element's box and the gap after it.
    std::ostringstream table;
    table << "| text | element | print | PDF |\n|---|---|---|---|\n";
    int differing = 0;
    for (size_t s = 0; s < std::size(kScripts); ++s)
        for (size_t k = 0; k < std::size(kKinds); ++k) {
            // The page's top margin is the report's: the band starts below it.
            const long double top = kTop + kRowStep * s + rep->Page()->Native(TBkPage::ixTopMargin) / 10;
            const long double left = kLeft + kStep * k + rep->Page()->Native(TBkPage::ixLeftMargin) / 10;
            const QRect area(px(left - 1), px(top), px(kStep + 0.5L), px(kHeight));
            const std::vector<int> ours = inkColumns(preview, area);
            SCOPED_TRACE(std::string(kScripts[s].Name) + " in a " + kKinds[k]);
            table << "| " << kScripts[s].Name << " | " << kKinds[k] << " |";
            int previewInk = 0;
            for (int v : ours)
                previewInk += v > 0;
            EXPECT_GT(previewInk, 5) << "the preview shows nothing";
            for (const auto& o : outputs) {
                const Likeness l = compare(ours, inkColumns(o.Page, area));
                // Two painters' antialiasing differ at a letter's edge; a mirrored word, a text
                // over the next box or a letter left blank differs by whole letters.
                // Boxes of letters no face holds are drawn alike, but not their gaps.
                const bool boxes = !fullDesktop && (s == 3 || s == 4);
                const bool same = l.Apart <= 4 && (boxes || l.Course >= 0.45);
                differing += !same;
                EXPECT_TRUE(same) << o.Name << ": " << l.Apart << " columns apart, course "
                                  << l.Course << ", " << l.Ink << " inked against "
                                  << previewInk;
                char cell[64];
                std::snprintf(cell, sizeof cell, " %s %d/%.2f |", same ? "same" : "DIFFERS",
                              l.Apart, l.Course);
                table << cell;
            }
            table << "\n";
        }
    std::cout << table.str();
    if (differing) {
        // The pages stay for a look: the preview's, and the renderings beside the PDFs.
        dir.setAutoRemove(false);
        std::cout << "the pages drawn are kept in " << dir.path().toStdString() << "\n";
    }

    // The metafiles hold each text the preview's page holds, as it holds it, cut where it is
    // (the converters draw no cut: it is read from the files' own records), and their outside
    // readers read each text.
    using Runs = std::vector<std::pair<QString, bool>>;
    auto emfRuns = [](std::span<const uint8_t> bytes) {
        Runs runs;
        classlib::EnumEnhMetaFile(bytes, [&](const classlib::EmfRecord& r) {
            if (r.type == classlib::EMR_EXTTEXTOUTW)
                if (const auto text = classlib::emfRecordText(r); text && !text->empty())
                    runs.emplace_back(
                        QString::fromStdU16String(*text),
                        (controls_support::I32(r.bytes, 52) & classlib::ETO_CLIPPED) != 0);
            return true;
        });
        return runs;
    };
    const Runs records = emfRuns(page->bytes());
    ASSERT_FALSE(records.empty());
    auto bytesOf = [](const QString& file) {
        const std::string b = ReadAll(file);
        return std::vector<uint8_t>(b.begin(), b.end());
    };
    // The text records of a placeable metafile: META_EXTTEXTOUT, its options, its bytes.
    auto wmfRuns = [](const std::vector<uint8_t>& b) {
        Runs runs;
        auto u16 = [&](size_t at) { return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0; };
        size_t at = 22 + 2 * size_t(u16(22 + 2));
        while (at + 6 <= b.size()) {
            const size_t words = size_t(u16(at)) | size_t(u16(at + 2)) << 16;
            if (words < 3 || u16(at + 4) == 0)
                break;
            if (u16(at + 4) == 0x0A32) {
                const int count = u16(at + 10);
                const int options = u16(at + 12);
                const size_t text = at + 14 + ((options & 6) ? 8 : 0);
                if (text + size_t(count) <= b.size() && count > 0)
                    runs.emplace_back(
                        QString::fromUtf8(reinterpret_cast<const char*>(&b[text]), count),
                        (options & classlib::ETO_CLIPPED) != 0);
            }
            at += 2 * words;
        }
        return runs;
    };
    const struct {
        const char* Tool;
        QString File;
        Runs Held;
    } metafiles[] = {
        {"emf2svg-conv", dir.filePath("e001.emf"), emfRuns(bytesOf(dir.filePath("e001.emf")))},
        {"wmf2svg", dir.filePath("w001.wmf"), wmfRuns(bytesOf(dir.filePath("w001.wmf")))},
    };
    for (const auto& m : metafiles) {
        SCOPED_TRACE(m.Tool);
        EXPECT_EQ(m.Held, records);
        const QString svg = m.File + ".svg";
        const ToolRun run = std::string(m.Tool) == "wmf2svg"
                                ? RunTool(m.Tool, {"-o", svg, m.File})
                                : RunTool(m.Tool, {"-i", m.File, "-o", svg});
        ASSERT_TRUE(run.Found) << m.Tool << " is not installed";
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        // A reader may put a text out letter by letter: the letters, in the order read.
        QString read;
        for (const SvgText& t : svgTexts(svg))
            read += t.Text;
        read.remove(QRegularExpression("\\s"));
        for (const auto& [text, clipped] : records)
            EXPECT_TRUE(read.contains(QString(text).remove(QRegularExpression("\\s"))))
                << "the reader does not read \"" << text.toStdString() << "\"";
    }

    // What the save says: the letters no face holds, with their packages.
    std::u32string expected;
    if (!fullDesktop)
        for (const char* letters : {kScripts[3].Text, kScripts[4].Text})
            for (const char32_t c : QString::fromUtf8(letters).toStdU32String())
                if (c != ' ' && expected.find(c) == std::u32string::npos)
                    expected += c;
    EXPECT_EQ(QString::fromStdU32String(missing).toStdString(),
              QString::fromStdU32String(expected).toStdString());
    for (const char32_t c : missing)
        EXPECT_EQ(BkPDFPackageForLetter(c),
                  c < 0x1000 ? "fonts-tlwg-garuda-ttf" : "fonts-wqy-microhei");
}

TEST_F(PageOutputs, EveryOutputDrawsThePreviewsPage) {
    compareOutputs(true);
}

// On a desktop whose fonts hold no Chinese or Thai letter (fontconfig told of the Liberation
// and DejaVu faces alone), in a process of its own: its fonts are read at its start.
TEST_F(PageOutputs, ADesktopWithoutTheRecommendedFacesDrawsTheirLettersAsBoxes) {
    if (qEnvironmentVariableIsSet("KX_PAGE_OUTPUTS_BARE")) {
        compareOutputs(false);
        return;
    }
    const QString conf = dir.filePath("fonts.conf");
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(
                "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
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
        QStringList{"--gtest_filter=PageOutputs."
                    "ADesktopWithoutTheRecommendedFacesDrawsTheirLettersAsBoxes"},
        options);
    std::cout << run.Out;
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("[  PASSED  ] 1 test"), std::string::npos) << run.Out;
}

} // namespace page_outputs_test
