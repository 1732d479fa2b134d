// RTF text as the rich-text controls read it (the subset the project writes and reads), then
// laid out as a printed control lays it out.
#include "fuzz_target.h"
#include "report_setup.h"

#include "report/controls/richtext/rich_text_format.h"

#include <QTextDocument>
#include <string>

namespace rtf_fuzz {
namespace {

void run(kxfuzz::Input input) {
    QTextDocument doc;
    report::BkReadRichText(kxfuzz::ToString(input), doc);
    // Two inches wide, the first ten inches: measured as a page of a printed control.
    report::BkFormatRange(doc, nullptr, classlib::TRect(0, 0, 2 * 1440, 10 * 1440), 0);
}

kxfuzz::Seeds seeds() {
    const std::string small =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier "
        "New;}}{\\colortbl;\\red255\\green0\\blue0;}\\pard\\qc\\b Z\\'fcrich-Ost\\b0\\par\\pard\\fi-200"
        "\\li400\\cf1\\i \\'c7a fait 5\\'80\\i0\\tab\\ul x\\ulnone\\u8364?\\line end\\par}";
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8("<p align=center><b>Z\u00fcrich-Ost</b></p><ul><li><i>\u00c7a fait "
                                  "5\u20ac</i></li></ul><table><tr><td>1</td><td>2</td></tr></table>"));
    // At the reader's bounds: tab stops by the thousand, copied into every group without their
    // bound.
    std::string tabs = "{\\rtf1\\pard";
    for (int i = 0; i < 8000; ++i)
        tabs += "\\tx1";
    tabs += " a" + std::string(30000, '{') + "b";
    // Tab stops by the thousand, one more in each of a few thousand paragraphs: without their
    // bound every paragraph keeps a list of its own.
    std::string growing = "{\\rtf1\\pard";
    for (int i = 0; i < 10000; ++i)
        growing += "\\tx1";
    for (int i = 0; i < 2000; ++i)
        growing += "\\tx2 a\\par";
    growing += "}";
    // The largest letters, one to a line, some 2^23 twips down: in many paragraphs or in one.
    // Laid out as one, such a text loops in Qt's document layout for good.
    std::string paragraphs = "{\\rtf1\\fs3276 ", words = paragraphs;
    for (int i = 0; i < 1300; ++i)
        paragraphs += "a\\par ";
    for (int i = 0; i < 2000; ++i)
        words += "a ";
    // Groups a million deep: without their bound each holds a copy of a state with 32 tab stops
    // (some 200 MB).
    std::string deep = "{\\rtf1\\pard";
    for (int i = 0; i < 32; ++i)
        deep += "\\tx" + std::to_string(100 * (i + 1));
    deep += " a" + std::string(1000000, '{');
    return {{"reference.rtf", kxfuzz::ReferenceOutputs().rtfExport},
            {"small.rtf", kxfuzz::ToBytes(small)},
            {"written.rtf", kxfuzz::ToBytes(report::BkWriteRichText(doc))},
            {"tab-stops-8000-in-groups-30000-deep.rtf", kxfuzz::ToBytes(tabs)},
            {"tab-stops-32-in-groups-1000000-deep.rtf", kxfuzz::ToBytes(deep)},
            {"tab-stops-12000-over-2000-paragraphs.rtf", kxfuzz::ToBytes(growing)},
            {"lines-1300-in-paragraphs-of-1638-points.rtf", kxfuzz::ToBytes(paragraphs + "}")},
            {"lines-2000-in-one-paragraph-of-1638-points.rtf", kxfuzz::ToBytes(words + "}")},
            // Not rich text: plain lines, one of them a run with no place to break it.
            {"plain-run-316501-braces.txt", kxfuzz::ToBytes(std::string(316501, '{'))}};
}

const kxfuzz::Registration registration("rtf", run, seeds);
} // namespace
} // namespace rtf_fuzz
