#pragma once
// The RTF of the detail pages that show report text (General, Assembler, CPU): the text
// escaped, coloured line by line by each page's rules and wrapped in one header with a font
// table and a colour table of seven colours. And the small RTF reader that shows it in a
// read-only text view: groups, the font and colour tables, \par, \pard, \tx, \tab, \cf, \b,
// \fs and the escapes.
#include <QFont>
#include <string>

class QTextDocument;

namespace faultlog {

class TMishapModuleOptions;

// The parts of a report text the pages show.
struct TReportPageTexts {
    std::string General;   // the header line, the General groups and what was added after them
    std::string Assembler; // the listing lines (without their title)
    std::string Cpu;       // the registers block and the stack and memory dump
};
// Cuts a report text at its section titles (the options' texts 8, 14 and 141).
TReportPageTexts SplitReportForPages(const std::string& report,
                                     const TMishapModuleOptions& options);

// "\" "{" "}" escaped, every CR LF made "\par" CR LF.
std::string EscapeRtfText(const std::string& text);

std::string ColourGeneralText(const std::string& escaped);
std::string ColourAssemblerText(const std::string& escaped);
// `tabTwips`: the tab stop of the stack and dump header.
std::string ColourCpuText(const std::string& escaped, int tabTwips);

// The whole document: header with the character set and face, "\f0\fs" + twice the size, body.
std::string WrapPageRtf(const std::string& body, int charSet, const std::string& face, int points);

std::string GeneralPageRtf(const std::string& text, int charSet, const std::string& face,
                           int points);
std::string AssemblerPageRtf(const std::string& text, int charSet, const std::string& face,
                             int points);
// The CPU tab stop is the width of the stack column's dashes in the text font, in twips.
std::string CpuPageRtf(const std::string& text, int charSet, const std::string& face, int points,
                       const QFont& textFont);

// Reads the RTF into the document, in the base font (whose size \fs changes).
void ReadRtfInto(QTextDocument& document, const std::string& rtf, const QFont& base);

} // namespace faultlog
