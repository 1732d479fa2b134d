// One report whose texts hold every byte 0x20-0xFF of a Western panel and the letters of the
// desktop's own script, written on each desktop (the code pages a desktop can choose, a UTF-8
// one, C) to every format the report engine writes, and each file read back by an outside
// reader: what the reader gets must be what the preview draws. A byte the desktop's code page
// does not read is drawn as the replacement character, and every format that carries Unicode
// writes it so; the 8-bit formats keep the bytes.
#include "report/output/ascii_filter.h"
#include "report/output/csv_filter.h"
#include "report/output/html_filter.h"
#include "report/output/pdf_filter.h"
#include "report/output/rtf_filter.h"
#include "report/output/wmf_filter.h"
#include "report/output/xls_filter.h"
#include "report/output/xml_document_filter.h"

#include "classlib/emf/metafile.h"
#include "classlib/printing/fake_printer.h"
#include "classlib/printing/printer.h"
#include "classlib/printing/printer_device.h"
#include "platform/text_codec.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/bands.h"
#include "report/output/tests/output_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <iostream>
#include <sstream>

namespace desktop_letters_outputs_test {

using namespace report;
using namespace output_support;

struct Desktop {
    const char* Name;
    int CodePage;
    const char* Letters; // UTF-8
};

const Desktop kDesktops[] = {
    {"874 Thai", 874,
     "\xE0\xB8\x9B\xE0\xB8\xA3\xE0\xB8\xB0\xE0\xB8\x95\xE0\xB8\xB9 "
     "\xE0\xB8\xAA\xE0\xB8\xB1\xE0\xB8\x8D\xE0\xB8\x8D\xE0\xB8\xB2\xE0\xB8\x93"},
    {"932 Japanese", 932,
     "\xE8\xAD\xA6\xE5\xA0\xB1 \xE5\x85\xA5\xE5\x8F\xA3\xE3\x83\x89\xE3\x82\xA2"},
    {"936 Chinese", 936,
     "\xE4\xB8\xAD\xE6\x96\x87\xE6\x8A\xA5\xE8\xAD\xA6 \xE5\x8C\x97\xE9\x97\xA8"},
    {"949 Korean", 949, "\xEA\xB2\xBD\xEB\xB3\xB4 \xEC\xB6\x9C\xEC\x9E\x85\xEB\xAC\xB8"},
    {"950 Chinese (Taiwan)", 950, "\xE8\xAD\xA6\xE5\xA0\xB1 \xE5\x8C\x97\xE9\x96\x80"},
    {"1250 Central European", 1250, "Poplach Vchod \xC5\x81\xC3\xB3\x64\xC5\xBA \xC5\xBDilina"},
    {"1251 Cyrillic", 1251,
     "\xD0\xA2\xD1\x80\xD0\xB5\xD0\xB2\xD0\xBE\xD0\xB3\xD0\xB0 "
     "\xD0\x92\xD1\x85\xD0\xBE\xD0\xB4"},
    {"1252 Western", 1252, "Z\xC3\xBCrich Gen\xC3\xA8ve \xC3\x87\x61 5\xE2\x82\xAC"},
    {"1253 Greek", 1253,
     "\xCE\xA3\xCF\x85\xCE\xBD\xCE\xB1\xCE\xB3\xCE\xB5\xCF\x81\xCE\xBC\xCF\x8C"
     "\xCF\x82 \xCE\x95\xCE\xAF\xCF\x83\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
    {"1254 Turkish", 1254, "Giri\xC5\x9F Kap\xC4\xB1s\xC4\xB1 \xC4\xB0zmir"},
    {"1255 Hebrew", 1255,
     "\xD7\x90\xD7\x96\xD7\xA2\xD7\xA7\xD7\x94 \xD7\x9B\xD7\xA0\xD7\x99\xD7\xA1"
     "\xD7\x94"},
    {"1256 Arabic", 1256,
     "\xD8\xA5\xD9\x86\xD8\xB0\xD8\xA7\xD8\xB1 \xD9\x85\xD8\xAF\xD8\xAE\xD9\x84"},
    {"1257 Baltic", 1257, "Signaliz\xC4\x81\x63ija \xC4\xAE\xC4\x97jimas"},
    // The code page holds Vietnamese letters with their tone marks as combining characters.
    {"1258 Vietnamese", 1258, "C\xC6\xB0\xCC\x89\x61 va\xCC\x80o"},
    {"UTF-8", platform::CP_UTF8, "K\xC3\xB6ln \xE2\x82\xAC \xE5\x8C\x97\xE9\x97\xA8 \xD0\x96"},
    {"C", 0, "Z\xC3\xBCrich"},
};

// What a reader's text is compared by: the letters; blanks, control and
// format characters (which no reader keeps alike: a web page's blank is a no-break space, a
// PDF's blank is placed, not written, and its reader marks the direction of a line) are left out.
QString letters(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (!c.isSpace() && c.category() != QChar::Other_Control &&
            c.category() != QChar::Other_Format)
            out += c;
    return out;
}

// Whether a text holds each letter of a line at least as often. A PDF holds a line of both
// directions in the order it is seen, and its reader puts the line back in an order of its own.
bool holdsLettersOf(const QString& read, const QString& line) {
    const QString wanted = letters(line);
    for (const QChar c : wanted)
        if (read.count(c) < wanted.count(c))
            return false;
    return true;
}

bool rightToLeft(const QString& line) {
    return std::any_of(line.begin(), line.end(), [](QChar c) {
        return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    });
}

// The characters of a text by their numbers, for a message that any terminal shows alike.
std::string codes(const QString& text) {
    std::string out;
    for (const char32_t c : text.toStdU32String()) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : " ", unsigned(c));
        out += buf;
    }
    return out;
}

// The outside readers, given pairs of a kind and a file, print for each file what its reader
// reads in it (the texts, one per line) or how it refused it, as a JSON list in that order; a
// lone surrogate, which no reader should meet, as an escape. One process reads every file.
constexpr const char* kReaders = R"PY(
import html.parser, json, os, re, subprocess, sys, xml.parsers.expat
def tool(argv):
    return subprocess.run(argv, check=True, capture_output=True, timeout=120).stdout
def expat(data, texts):
    p = xml.parsers.expat.ParserCreate()
    p.CharacterDataHandler = texts.append
    p.Parse(data, True)
class Page(html.parser.HTMLParser):
    def __init__(self, texts):
        super().__init__()
        self.texts = texts
    def handle_data(self, data):
        self.texts.append(data)
def read(kind, path):
    texts = []
    if kind == 'pdf':
        texts.append(tool(['pdftotext', '-enc', 'UTF-8', path, '-']).decode('utf-8'))
    elif kind == 'xls':
        import xlrd
        book = xlrd.open_workbook(path, logfile=open(os.devnull, 'w'))
        for s in book.sheets():
            for r in range(s.nrows):
                texts.extend(str(v) for v in s.row_values(r) if isinstance(v, str))
    elif kind == 'xml':
        expat(open(path, 'rb').read(), texts)
    elif kind == 'emf':
        svg = path + '.svg'
        tool(['emf2svg-conv', '-i', path, '-o', svg])
        expat(open(svg, 'rb').read(), texts)
    elif kind == 'html':
        data = open(path, 'rb').read()
        charset = re.search(rb'charset=([-\w]+)', data).group(1).decode()
        Page(texts).feed(data.decode(charset, errors='replace'))
    elif kind == 'rtf':
        page = tool(['unrtf', '--html', path])
        # Its references are the characters' numbers, not a web page's windows-1252 ones.
        page = re.sub(r'&#(\d+);', lambda m: chr(int(m.group(1))), page.decode('utf-8', 'replace'))
        Page(texts).feed(page)
    return '\n'.join(texts)
results = []
for kind, path in zip(sys.argv[1::2], sys.argv[2::2]):
    try:
        results.append({'read': read(kind, path).encode('utf-8', 'backslashreplace').decode()})
    except Exception as e:
        said = e.stderr.decode('utf-8', 'replace') if getattr(e, 'stderr', None) else ''
        results.append({'refused': (said.strip() or f'{type(e).__name__}: {e}')})
sys.stdout.write(json.dumps(results))
)PY";

class DesktopLettersOutputs : public controls_support::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        RegisterBkControlClasses();
        classlib::TPrinterList printers;
        printers.Devices.push_back(fake);
        printers.DefaultIndex = 0;
        classlib::SetPrinterDevices(printers);
        classlib::Printer().Refresh();
        form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("LettersForm");
        rep = new TBriskRep(form.get());
        rep->SetName("LettersReport");
        rep->SetParent(form.get());
        rep->SetReportTitle("Letters");
        rep->SetShowProgress(false);
        TBkBand* title = rep->CreateBand(rbTitle);
        title->SetName("TitleBand");
        title->GetBandSize()->SetHeight(90);
        for (int i = 0; i < 8; ++i) {
            auto* label = new TBkLabel(form.get());
            label->SetName(("Line" + std::to_string(i)).c_str());
            label->SetParent(title);
            label->Font().SetName("Arial");
            label->Font().SetSize(9);
            label->Size()->SetValues(6, 10, 2 + 10 * i, 180);
            lines.push_back(label);
        }
        classlib::AddGlobalRoot(form.get());
        // The readers below parse every document with expat, in one process with the other
        // files: not each again in a process of its own.
        SetBkXDocumentWrittenForTesting(nullptr);
        QFile script(dir.filePath("readers.py"));
        script.open(QIODevice::WriteOnly);
        script.write(kReaders);
    }
    void TearDown() override {
        classlib::RemoveGlobalRoot(form.get());
        form.reset();
        platform::setActiveCodePage(platform::CP_WINDOWS_1252);
        SetBkMetafileEnhanced(true);
        SetBkXDocumentWrittenForTesting(&independent_xml_reader::ReadBack);
        ControlsTest::TearDown();
        classlib::Printer().Refresh();
    }
    // What the readers read in each file of (kind, file), in that order: the text, or empty
    // and `refused` set to what the reader said.
    struct Reading {
        QString Text;
        std::string Refused;
    };
    std::vector<Reading> read(const std::vector<std::pair<std::string, QString>>& files) {
        QStringList args{dir.filePath("readers.py")};
        for (const auto& [kind, file] : files)
            args << QString::fromStdString(kind) << file;
        const ToolRun run = RunTool(
            QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", args, 600000);
        EXPECT_TRUE(run.Found) << "python3 is not installed";
        EXPECT_EQ(run.ExitCode, 0) << "the readers did not end: " << run.Err;
        const QJsonArray results =
            QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).array();
        EXPECT_EQ(results.size(), qsizetype(files.size())) << run.Err;
        std::vector<Reading> out(files.size(), {QString(), "no answer from the readers"});
        for (qsizetype i = 0; i < results.size() && i < qsizetype(files.size()); ++i) {
            const QJsonObject r = results[i].toObject();
            out[size_t(i)] = r.contains("read")
                                 ? Reading{r["read"].toString(), {}}
                                 : Reading{QString(), r["refused"].toString().toStdString()};
        }
        return out;
    }

    std::shared_ptr<classlib::TFakePrinter> fake = std::make_shared<classlib::TFakePrinter>();
    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    TBriskRep* rep = nullptr;
    std::vector<TBkLabel*> lines;
    QTemporaryDir dir;
};

TEST_F(DesktopLettersOutputs, EveryReaderGetsWhatThePreviewDraws) {
    // Each desktop's files are written first, and the outside readers read them all at once.
    struct Written {
        const Desktop* On;
        QStringList Shown;    // what the preview draws, line by line
        QString Own;          // the desktop's own letters as shown
        std::string Row;      // the table's row so far: the preview's column
        std::string EightBit; // the 8-bit formats' columns
    };
    const char* const kinds[] = {"pdf", "xls", "emf", "xml", "html", "rtf"};
    std::vector<Written> written;
    std::vector<std::pair<std::string, QString>> files;
    for (const Desktop& desktop : kDesktops) {
        SCOPED_TRACE(desktop.Name);
        const int codePage = desktop.CodePage ? desktop.CodePage : platform::CP_WINDOWS_1252;
        platform::setActiveCodePage(codePage);
        const QString own = QString::fromUtf8(desktop.Letters);
        ASSERT_TRUE(platform::unencodable(own).isEmpty()) << own.toStdString();
        // Seven lines of a Western panel's bytes, 32 each, and the desktop's own letters.
        std::vector<std::string> bytes;
        for (int from = 0x20; from < 0x100; from += 32) {
            std::string line;
            for (int b = from; b < from + 32; ++b)
                line += static_cast<char>(b);
            bytes.push_back(line);
        }
        bytes.push_back(platform::toAnsi(own));
        for (size_t i = 0; i < lines.size(); ++i)
            lines[i]->SetCaption(bytes[i]);

        // What the preview draws: the shown conversion, which holds no lone surrogate.
        Written w{&desktop, {}, own, std::string("| ") + desktop.Name + " | ", {}};
        for (const std::string& line : bytes)
            w.Shown << platform::fromAnsiShown(line);
        EXPECT_EQ(w.Shown.last(), own);
        rep->Prepare();
        std::unique_ptr<classlib::TMetafile> page = rep->ReportPrinter()->GetPage(1);
        ASSERT_NE(page, nullptr);
        QStringList drawn;
        for (const std::u16string& t : classlib::TFakePrinter::PageTexts(*page))
            drawn << QString::fromStdU16String(t);
        {
            int missing = 0;
            for (const QString& s : w.Shown)
                missing += drawn.contains(s) ? 0 : 1;
            EXPECT_EQ(missing, 0) << "the preview draws other texts: "
                                  << drawn.join(" | ").toStdString();
            w.Row += missing ? std::to_string(missing) + " lines differ | " : "same | ";
        }

        // The formats that carry Unicode, each in a folder of the desktop's, for its reader.
        const QString folder = dir.filePath(QString::number(written.size()));
        ASSERT_TRUE(QDir().mkpath(folder));
        auto run = [this](auto make) {
            return [this, make](const std::string& name) {
                auto filter = make(name);
                rep->ExportToFilter(filter.get());
            };
        };
        const std::pair<const char*, std::function<void(const std::string&)>> unicode[] = {
            {"r.pdf", run([](auto n) { return std::make_unique<TBkPDFDocumentFilter>(n); })},
            {"r.xls", run([](auto n) { return std::make_unique<TBkXLSFilter>(n); })},
            {"r001.emf", run([](auto n) {
                 SetBkMetafileEnhanced(true);
                 return std::make_unique<TBkWMFExportFilter>(n.substr(0, n.size() - 7));
             })},
            {"r.xml", run([](auto n) { return std::make_unique<TBkXDocumentFilter>(n); })},
            {"r.htm", run([](auto n) { return std::make_unique<TBkGHTMLDocumentFilter>(n); })},
            {"r.rtf", run([](auto n) { return std::make_unique<TBkRTFExportFilter>(n); })},
        };
        for (size_t k = 0; k < std::size(unicode); ++k) {
            const QString file = folder + "/" + unicode[k].first;
            unicode[k].second(file.toStdString());
            ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString() << " was not written";
            files.emplace_back(kinds[k], file);
        }

        // The 8-bit formats hold the code page's bytes as they are.
        const std::pair<const char*, std::function<void(const std::string&)>> eightBit[] = {
            {"r.txt", run([](auto n) { return std::make_unique<TBkAsciiExportFilter>(n); })},
            {"r.csv", run([](auto n) { return std::make_unique<TBkCommaSeparatedFilter>(n); })},
            {"r001.wmf", run([](auto n) {
                 SetBkMetafileEnhanced(false);
                 return std::make_unique<TBkWMFExportFilter>(n.substr(0, n.size() - 7));
             })},
        };
        for (const auto& [name, write] : eightBit) {
            const QString file = folder + "/" + name;
            write(file.toStdString());
            SetBkMetafileEnhanced(true);
            const std::string held = ReadAll(file);
            int missing = 0;
            const bool csv = QString(name).endsWith(".csv");
            const bool metafile = QString(name).endsWith(".wmf");
            for (std::string line : bytes) {
                // The older metafile is written from the page as drawn, in the code page: a byte
                // the code page does not read, drawn as the replacement character, is a '?'.
                if (metafile)
                    line = platform::wideToAnsi(platform::ansiToShown(line));
                if (csv) // a quote inside a field is doubled
                    line = QString::fromLatin1(line.data(), qsizetype(line.size()))
                               .replace("\"", "\"\"")
                               .toLatin1()
                               .toStdString();
                // A metafile holds its text as the records of its lines; the others as lines.
                std::string trimmed = line.substr(0, line.find_last_not_of(' ') + 1);
                if (trimmed.find_first_not_of(' ') != 0)
                    trimmed = trimmed.substr(trimmed.find_first_not_of(' '));
                missing += held.find(trimmed) == std::string::npos ? 1 : 0;
            }
            EXPECT_EQ(missing, 0) << name;
            w.EightBit += missing ? std::to_string(missing) + " lines differ | " : "same bytes | ";
        }
        written.push_back(std::move(w));
    }

    // Each file read by its outside reader, compared with what the preview draws.
    const std::vector<Reading> readings = read(files);
    ASSERT_EQ(readings.size(), written.size() * std::size(kinds));
    // The table for the reader: desktop by format, what each reader gave back.
    std::ostringstream table;
    table << "| desktop | preview | PDF | XLS | EMF | XML | HTML | RTF | TXT | CSV | WMF |\n"
          << "|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (size_t d = 0; d < written.size(); ++d) {
        const Written& w = written[d];
        SCOPED_TRACE(w.On->Name);
        std::string row = w.Row;
        for (size_t k = 0; k < std::size(kinds); ++k) {
            SCOPED_TRACE(kinds[k]);
            const Reading& reading = readings[d * std::size(kinds) + k];
            if (!reading.Refused.empty()) {
                ADD_FAILURE() << "the reader refused the file: " << reading.Refused;
                const std::string err = QString::fromStdString(reading.Refused)
                                            .trimmed()
                                            .split('\n')
                                            .last()
                                            .left(60)
                                            .toStdString();
                row += "refused (" + err + ") | ";
                continue;
            }
            const QString read = letters(reading.Text);
            int missing = 0;
            QString first;
            for (const QString& s : w.Shown) {
                if (read.contains(letters(s)))
                    continue;
                if (std::string_view(kinds[k]) == "pdf" && s != w.Own && rightToLeft(s) &&
                    holdsLettersOf(read, s))
                    continue;
                if (!missing++)
                    first = s;
            }
            EXPECT_EQ(missing, 0) << "first text not read back: \"" << first.toStdString() << "\" ("
                                  << codes(letters(first)) << "); the reader read: \""
                                  << reading.Text.toStdString() << "\" (" << codes(read) << ")";
            const bool ownRead = read.contains(letters(w.Own));
            row += missing == 0 ? "same | "
                                : std::to_string(missing) + " of 8 lines differ" +
                                      (ownRead ? "" : ", own letters too") + " | ";
        }
        table << row << w.EightBit << "\n";
    }
    std::cout << table.str();
}

} // namespace desktop_letters_outputs_test
