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
    {"874 Thai", 874, "\xE0\xB8\x9B\xE0\xB8\xA3\xE0\xB8\xB0\xE0\xB8\x95\xE0\xB8\xB9 "
                      "\xE0\xB8\xAA\xE0\xB8\xB1\xE0\xB8\x8D\xE0\xB8\x8D\xE0\xB8\xB2\xE0\xB8\x93"},
    {"932 Japanese", 932, "\xE8\xAD\xA6\xE5\xA0\xB1 \xE5\x85\xA5\xE5\x8F\xA3\xE3\x83\x89\xE3\x82\xA2"},
    {"936 Chinese", 936, "\xE4\xB8\xAD\xE6\x96\x87\xE6\x8A\xA5\xE8\xAD\xA6 \xE5\x8C\x97\xE9\x97\xA8"},
    {"949 Korean", 949, "\xEA\xB2\xBD\xEB\xB3\xB4 \xEC\xB6\x9C\xEC\x9E\x85\xEB\xAC\xB8"},
    {"950 Chinese (Taiwan)", 950, "\xE8\xAD\xA6\xE5\xA0\xB1 \xE5\x8C\x97\xE9\x96\x80"},
    {"1250 Central European", 1250, "Poplach Vchod \xC5\x81\xC3\xB3\x64\xC5\xBA \xC5\xBDilina"},
    {"1251 Cyrillic", 1251, "\xD0\xA2\xD1\x80\xD0\xB5\xD0\xB2\xD0\xBE\xD0\xB3\xD0\xB0 "
                            "\xD0\x92\xD1\x85\xD0\xBE\xD0\xB4"},
    {"1252 Western", 1252, "Z\xC3\xBCrich Gen\xC3\xA8ve \xC3\x87\x61 5\xE2\x82\xAC"},
    {"1253 Greek", 1253, "\xCE\xA3\xCF\x85\xCE\xBD\xCE\xB1\xCE\xB3\xCE\xB5\xCF\x81\xCE\xBC\xCF\x8C"
                         "\xCF\x82 \xCE\x95\xCE\xAF\xCF\x83\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
    {"1254 Turkish", 1254, "Giri\xC5\x9F Kap\xC4\xB1s\xC4\xB1 \xC4\xB0zmir"},
    {"1255 Hebrew", 1255, "\xD7\x90\xD7\x96\xD7\xA2\xD7\xA7\xD7\x94 \xD7\x9B\xD7\xA0\xD7\x99\xD7\xA1"
                          "\xD7\x94"},
    {"1256 Arabic", 1256, "\xD8\xA5\xD9\x86\xD8\xB0\xD8\xA7\xD8\xB1 \xD9\x85\xD8\xAF\xD8\xAE\xD9\x84"},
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

// Each outside reader, given a file, prints the texts it reads in it, one per line, UTF-8 (a lone
// surrogate, which no reader should meet, as an escape).
constexpr const char* kReaders = R"PY(
import html.parser, os, re, subprocess, sys, xml.parsers.expat
kind, path = sys.argv[1], sys.argv[2]
texts = []
def expat(data):
    p = xml.parsers.expat.ParserCreate()
    p.CharacterDataHandler = texts.append
    p.Parse(data, True)
class Page(html.parser.HTMLParser):
    def handle_data(self, data):
        texts.append(data)
if kind == 'pdf':
    texts.append(subprocess.run(['pdftotext', '-enc', 'UTF-8', path, '-'], check=True,
                                capture_output=True).stdout.decode('utf-8'))
elif kind == 'xls':
    import xlrd
    book = xlrd.open_workbook(path, logfile=open(os.devnull, 'w'))
    for s in book.sheets():
        for r in range(s.nrows):
            texts.extend(str(v) for v in s.row_values(r) if isinstance(v, str))
elif kind == 'xml':
    expat(open(path, 'rb').read())
elif kind == 'emf':
    svg = path + '.svg'
    subprocess.run(['emf2svg-conv', '-i', path, '-o', svg], check=True, capture_output=True)
    expat(open(svg, 'rb').read())
elif kind == 'html':
    data = open(path, 'rb').read()
    charset = re.search(rb'charset=([-\w]+)', data).group(1).decode()
    Page().feed(data.decode(charset, errors='replace'))
elif kind == 'rtf':
    page = subprocess.run(['unrtf', '--html', path], check=True, capture_output=True).stdout
    # Its references are the characters' numbers, not a web page's windows-1252 ones.
    page = re.sub(r'&#(\d+);', lambda m: chr(int(m.group(1))), page.decode('utf-8', 'replace'))
    Page().feed(page)
sys.stdout.buffer.write('\n'.join(texts).encode('utf-8', 'backslashreplace'))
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
        QFile script(dir.filePath("readers.py"));
        script.open(QIODevice::WriteOnly);
        script.write(kReaders);
    }
    void TearDown() override {
        classlib::RemoveGlobalRoot(form.get());
        form.reset();
        platform::setActiveCodePage(platform::CP_WINDOWS_1252);
        SetBkMetafileEnhanced(true);
        ControlsTest::TearDown();
        classlib::Printer().Refresh();
    }
    ToolRun read(const char* kind, const QString& file) {
        return RunTool(QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                       {dir.filePath("readers.py"), kind, file}, 60000);
    }

    std::shared_ptr<classlib::TFakePrinter> fake = std::make_shared<classlib::TFakePrinter>();
    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    TBriskRep* rep = nullptr;
    std::vector<TBkLabel*> lines;
    QTemporaryDir dir;
};

TEST_F(DesktopLettersOutputs, EveryReaderGetsWhatThePreviewDraws) {
    // The table for the reader: desktop by format, what each reader gave back.
    std::ostringstream table;
    table << "| desktop | preview | PDF | XLS | EMF | XML | HTML | RTF | TXT | CSV | WMF |\n"
          << "|---|---|---|---|---|---|---|---|---|---|---|\n";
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
        QStringList shown;
        for (const std::string& line : bytes)
            shown << platform::fromAnsiShown(line);
        EXPECT_EQ(shown.last(), own);
        rep->Prepare();
        std::unique_ptr<classlib::TMetafile> page = rep->ReportPrinter()->GetPage(1);
        ASSERT_NE(page, nullptr);
        QStringList drawn;
        for (const std::u16string& t : classlib::TFakePrinter::PageTexts(*page))
            drawn << QString::fromStdU16String(t);
        std::string row = std::string("| ") + desktop.Name + " | ";
        {
            int missing = 0;
            for (const QString& s : shown)
                missing += drawn.contains(s) ? 0 : 1;
            EXPECT_EQ(missing, 0) << "the preview draws other texts: "
                                  << drawn.join(" | ").toStdString();
            row += missing ? std::to_string(missing) + " lines differ | " : "same | ";
        }

        // The formats that carry Unicode, each read by its outside reader.
        struct Format {
            const char* kind;
            const char* file;
            std::function<void(const std::string&)> write;
        };
        auto run = [this](auto make) {
            return [this, make](const std::string& name) {
                auto filter = make(name);
                rep->ExportToFilter(filter.get());
            };
        };
        const Format unicode[] = {
            {"pdf", "r.pdf", run([](auto n) { return std::make_unique<TBkPDFDocumentFilter>(n); })},
            {"xls", "r.xls", run([](auto n) { return std::make_unique<TBkXLSFilter>(n); })},
            {"emf", "r001.emf", run([](auto n) {
                 SetBkMetafileEnhanced(true);
                 return std::make_unique<TBkWMFExportFilter>(n.substr(0, n.size() - 7));
             })},
            {"xml", "r.xml", run([](auto n) { return std::make_unique<TBkXDocumentFilter>(n); })},
            {"html", "r.htm", run([](auto n) { return std::make_unique<TBkGHTMLDocumentFilter>(n); })},
            {"rtf", "r.rtf", run([](auto n) { return std::make_unique<TBkRTFExportFilter>(n); })},
        };
        for (const Format& f : unicode) {
            SCOPED_TRACE(f.kind);
            const QString file = dir.filePath(f.file);
            QFile::remove(file);
            f.write(file.toStdString());
            ASSERT_TRUE(QFileInfo::exists(file)) << f.file << " was not written";
            const ToolRun reader = read(f.kind, file);
            ASSERT_TRUE(reader.Found) << "python3 is not installed";
            if (reader.ExitCode != 0) {
                ADD_FAILURE() << "the reader refused the file: " << reader.Err;
                const std::string err = QString::fromStdString(reader.Err)
                                            .trimmed()
                                            .split('\n')
                                            .last()
                                            .left(60)
                                            .toStdString();
                row += "refused (" + err + ") | ";
                continue;
            }
            const QString got = QString::fromUtf8(reader.Out);
            const QString read = letters(got);
            int missing = 0;
            QString first;
            for (const QString& s : shown) {
                if (read.contains(letters(s)))
                    continue;
                if (std::string_view(f.kind) == "pdf" && s != own && rightToLeft(s) &&
                    holdsLettersOf(read, s))
                    continue;
                if (!missing++)
                    first = s;
            }
            EXPECT_EQ(missing, 0) << "first text not read back: \"" << first.toStdString()
                                  << "\" (" << codes(letters(first)) << "); the reader read: \""
                                  << got.toStdString() << "\" (" << codes(read) << ")";
            const bool ownRead = read.contains(letters(own));
            row += missing == 0 ? "same | "
                                : std::to_string(missing) + " of 8 lines differ" +
                                      (ownRead ? "" : ", own letters too") + " | ";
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
            const QString file = dir.filePath(name);
            QFile::remove(file);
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
            row += missing ? std::to_string(missing) + " lines differ | " : "same bytes | ";
        }
        table << row << "\n";
    }
    std::cout << table.str();
}

} // namespace desktop_letters_outputs_test
