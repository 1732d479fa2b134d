/*
 * Cuts a plain text report into general, disassembly and CPU parts, gives each part colours as
 * RTF, and reads RTF into a QTextDocument. A part is first escaped, which also turns its line
 * breaks into "\par", then coloured line by line, and last wrapped in a header with the font and
 * colour tables. The colouring functions write colour numbers that mean positions in the table of
 * WrapPageRtf, so the two must change together. The reader at the end is a small RTF parser with a
 * stack of group states, and it passes over control words it does not handle.
 */
#include "faultlog/editor-build/detail_page_rtf.h"

#include "faultlog/core/dialog_look.h"
#include "faultlog/core/options.h"
#include "faultlog/core/report_text.h"
#include "faultlog/core/text_helpers.h"
#include "platform/text_codec.h"

#include <QFontMetrics>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

namespace faultlog {
namespace {

constexpr char kPar[] = "\\par";
constexpr char kCrLf[] = "\r\n";

struct TRtfLine {
    std::string Text; // without "\par"
    bool Par = false; // it ended in "\par"
    std::string Whole() const { return Par ? Text + kPar : Text; }
};

// Takes text from EscapeRtfText, where a break is "\par" and CRLF. The result has at least one
// line, and a closing break leaves an empty last one: "a\par\r\n" gives "a" with Par set, then ""
// without it. joinLines puts CRLF only between lines, so the number of breaks survives the round
// trip.
std::vector<TRtfLine> rtfLines(const std::string& escaped) {
    std::vector<TRtfLine> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = escaped.find(kCrLf, start);
        std::string line = escaped.substr(start, end == std::string::npos ? end : end - start);
        TRtfLine l;
        if (line.size() >= 4 && line.compare(line.size() - 4, 4, kPar) == 0) {
            l.Par = true;
            line.resize(line.size() - 4);
        }
        l.Text = line;
        lines.push_back(l);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += kCrLf;
        text += lines[i];
    }
    return text;
}

// "\cf6 " before the first ";" of the line.
std::string greyComment(const std::string& line) {
    // A line that starts with ";" becomes grey as a whole. The blank after the code is only its
    // delimiter and is not shown.
    const size_t at = line.find(';');
    if (at == std::string::npos)
        return line;
    return line.substr(0, at) + "\\cf6 " + line.substr(at);
}

// The register line "RAX: <value>   RBX: <value>": every value blue, its label black.
std::string colourRegisters(const std::string& text) {
    std::string out;
    size_t from = 0;
    for (;;) {
        const size_t colon = text.find(": ", from);
        if (colon == std::string::npos)
            break;
        // Short names ("R8:") are padded to the width of the others.
        size_t value = text.find_first_not_of(' ', colon + 1);
        if (value == std::string::npos)
            value = text.size();
        size_t end = text.find(' ', value);
        if (end == std::string::npos)
            end = text.size();
        // "RAX: 01   RBX: 02" becomes "RAX: \cf4 01\cf2    RBX: \cf4 02\cf2 ". The next search
        // starts at the end of the value, so the blanks between the registers are copied with the
        // following label.
        out +=
            text.substr(from, value - from) + "\\cf4 " + text.substr(value, end - value) + "\\cf2 ";
        from = end;
    }
    return out + text.substr(from);
}

// "<address>: <value>   <address>: <16 bytes>  <characters>".
std::string colourDumpLine(const std::string& text) {
    const size_t colon = text.find(": ");
    const size_t gap = colon == std::string::npos ? std::string::npos : text.find("   ", colon + 2);
    const size_t second = gap == std::string::npos ? std::string::npos : text.find(": ", gap + 3);
    if (second == std::string::npos)
        return text;
    // Sixteen bytes of two characters with a blank between them take 16 * 3 - 1 = 47 characters.
    // Escaping can lengthen only the character column behind them, so this count also holds for
    // escaped text. A shorter line is cut at its end, and the character part is then empty.
    const size_t bytes = second + 2;
    const size_t lastBlank = std::min(bytes + 16 * 3 - 1, text.size());
    // The three blanks of the gap give way to a tab, so the second column stands at the tab stop
    // that ColourCpuText sets with the header line.
    return text.substr(0, colon + 2) + "\\cf4 " + text.substr(colon + 2, gap - colon - 2) +
           "\\cf2 " + "\\tab " + text.substr(gap + 3, bytes - gap - 3) + "\\cf4 " +
           text.substr(bytes, lastBlank - bytes) + "\\cf5 " + text.substr(lastBlank);
}

// Where the dump column starts in the stack and dump header line.
size_t dumpColumnOf(const std::string& header) {
    // Two blanks in a row mark the gap, so a title may itself contain single blanks. "Stack:
    // Dump" gives 9. Without a gap, or with nothing behind it, the result is npos.
    const size_t gap = header.find("  ");
    if (gap == std::string::npos)
        return std::string::npos;
    return header.find_first_not_of(' ', gap);
}

} // namespace

// The parts are found by their titles, so the options must yield the same texts the report was
// written with. Without a stack title the whole report goes to General; a part whose title is not
// found stays empty.
TReportPageTexts SplitReportForPages(const std::string& report, const TMishapModuleOptions& o) {
    TReportPageTexts texts;
    const std::string stackTitle =
        std::string(kCrLf) + kCrLf + o.GetCustomizedTexts(8) + ":" + kCrLf;
    const size_t tables = report.find(stackTitle);
    // The title pattern begins with two line breaks; adding 2 keeps the first, which ends the last
    // general line.
    texts.General = tables == std::string::npos ? report : report.substr(0, tables + 2);
    const std::string cpuTitle = std::string(kCrLf) + o.GetCustomizedTexts(141) + ":" + kCrLf;
    const size_t cpu = report.rfind(cpuTitle);
    if (cpu != std::string::npos)
        texts.Cpu = report.substr(cpu + 2);
    // The search runs backwards from the CPU title, so the listing nearest before it is taken. A
    // match ahead of the stack tables is refused, because it would lie in the general part.
    const std::string listingTitle = std::string(kCrLf) + o.GetCustomizedTexts(14) + ":" + kCrLf;
    const size_t listing =
        report.rfind(listingTitle, cpu == std::string::npos ? report.size() : cpu);
    if (listing != std::string::npos && (tables == std::string::npos || listing > tables)) {
        // Under the title a run of dashes, then the lines, then an empty line before the CPU.
        const size_t dashes = listing + listingTitle.size();
        const size_t first = report.find(kCrLf, dashes);
        if (first != std::string::npos) {
            const size_t end = cpu == std::string::npos ? report.size() : cpu;
            // With an empty listing the first break found can be the one before the CPU title or a
            // later one. The unsigned length below would then wrap round.
            if (end > first + 2)
                texts.Assembler = report.substr(first + 2, end - first - 2);
        }
    }
    return texts;
}

// "a{b" and a line break become "a\{b\par" and CRLF. A single CR or LF is copied as it is and
// shows nothing, since the reader skips both. Other bytes stay in the ANSI code page and are
// decoded when the reader inserts them.
std::string EscapeRtfText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // The CRLF also ends the control word: without it "\par" and a next line "text" would
            // be read as the one word "partext".
            out += "\\par\r\n";
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// The tests run from special to general: the first line is the title whatever it contains, then
// come section titles, rows of dashes and "label: value" items. Lines that fit none get no code
// and keep the colour in force before them.
std::string ColourGeneralText(const std::string& escaped) {
    std::vector<TRtfLine> lines = rtfLines(escaped);
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TRtfLine& l = lines[i];
        const std::string& t = l.Text;
        if (i == 0) {
            out.push_back("\\cf1\\b " + l.Whole() + "\\b0");
        } else if (!t.empty() && t.back() == ':' && t.front() != ' ') {
            out.push_back("\\cf3\\b " + l.Whole() + "\\b0");
        } else if (!t.empty() && t.front() == '-') {
            out.push_back("\\cf3 " + l.Whole());
        } else if (const size_t colon = t.find(": "); colon != std::string::npos) {
            // "1.1 Date: 5" becomes "\cf5 1.1\cf2  Date:\cf4  5". The search for the number starts
            // at 5, behind the code "\cf5 ".
            std::string line = "\\cf5 " + t.substr(0, colon + 1) + "\\cf4 " + t.substr(colon + 1);
            // The item number dark red, its label black.
            const size_t number = line.find_first_not_of(' ', 5);
            const size_t blank =
                number == std::string::npos ? std::string::npos : line.find(' ', number);
            // The inserted code moves the colon to colon + 5. A blank beyond that belongs to the
            // value, so in "Name: x" nothing is inserted and the whole label stays dark red.
            if (blank != std::string::npos && blank < colon + 5)
                line.insert(blank, "\\cf2 ");
            out.push_back(l.Par ? line + kPar : line);
        } else {
            out.push_back(l.Whole());
        }
    }
    return joinLines(out);
}

// Addresses become dark red, mnemonics bold blue, operands green and comments grey. Comment lines
// and lines too short for a mnemonic skip the first three colours.
std::string ColourAssemblerText(const std::string& escaped) {
    // The mnemonic starts after the address and two blanks.
    const size_t mnemonic = static_cast<size_t>(kAddressDigits) + 2;
    std::vector<std::string> out;
    for (const TRtfLine& l : rtfLines(escaped)) {
        std::string t = l.Text;
        std::string tail;
        if (!t.empty() && t.front() != ';' && t.size() > mnemonic) {
            std::string line = "\\cf5 " + t.substr(0, mnemonic) + "\\cf4\\b ";
            const std::string rest = t.substr(mnemonic);
            const size_t blank = rest.find(' ');
            if (blank != std::string::npos) {
                // The blank before the operands is kept in the second part, because the one after
                // "\cf7" is taken as delimiter.
                line += rest.substr(0, blank) + "\\b0\\cf7 " + rest.substr(blank);
            } else {
                line += rest;
                // An instruction without operands has no place to end the bold type within the
                // line, so it is switched off behind the "\par"; otherwise it would run on into
                // the next line.
                tail = "\\b0";
            }
            t = line;
        }
        // The comment is searched last, in the finished line; the codes put in before contain no
        // ";" and cannot be mistaken for one.
        out.push_back(greyComment(l.Par ? t + kPar : t) + tail);
    }
    return joinLines(out);
}

// The lines are told apart by their order alone: title, dashes, registers up to the first empty
// line, header, dashes, dump. If that empty line were missing, the rest would be coloured as
// registers.
std::string ColourCpuText(const std::string& escaped, int tabTwips) {
    enum { kTitle, kDashes, kRegisters, kHeader, kHeaderDashes, kDump } phase = kTitle;
    std::vector<std::string> out;
    for (const TRtfLine& l : rtfLines(escaped)) {
        const std::string& t = l.Text;
        const std::string par = l.Par ? kPar : "";
        switch (phase) {
        case kTitle:
            out.push_back("\\cf3\\b " + l.Whole() + "\\cf2\\b0");
            phase = kDashes;
            break;
        case kDashes:
            out.push_back("\\cf3 " + l.Whole() + "\\cf2");
            phase = kRegisters;
            break;
        case kRegisters:
            if (t.empty()) {
                out.push_back(l.Whole());
                phase = kHeader;
            } else {
                out.push_back(colourRegisters(t) + par);
            }
            break;
        case kHeader: {
            const size_t split = dumpColumnOf(t);
            std::string label = Trim(t.substr(0, split == std::string::npos ? t.size() : split));
            std::string value = split == std::string::npos ? std::string() : Trim(t.substr(split));
            // "\pard" drops earlier tab stops and "\tx" sets the one for the dump column.
            // Paragraphs inherit it, so the dashes and dump lines below need only a "\tab".
            out.push_back("\\pard\\tx" + std::to_string(tabTwips) + "\\cf3\\b " + label + "\\tab " +
                          value + par + "\\cf2\\b0");
            phase = kHeaderDashes;
            break;
        }
        case kHeaderDashes: {
            std::string line = t;
            // The dashes have the same gap of three blanks as the dump lines and get the same tab
            // for it.
            const size_t gap = line.find("   ");
            if (gap != std::string::npos)
                line.replace(gap, 3, "\\tab ");
            out.push_back("\\cf3 " + line + par + "\\cf2");
            phase = kDump;
            break;
        }
        case kDump:
            out.push_back(t.empty() ? l.Whole() : colourDumpLine(t) + par + "\\cf2 ");
            break;
        }
    }
    return joinLines(out);
}

std::string WrapPageRtf(const std::string& body, int charSet, const std::string& face, int points) {
    char head[256];
    std::snprintf(head, sizeof head,
                  "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1040{\\fonttbl{\\f0\\fmodern\\fprq1"
                  "\\fcharset%d %s;}}\r\n",
                  charSet, face.c_str());
    // The lone ";" is entry 0, the automatic colour. The others count from 1: teal, black, dark
    // grey, blue, dark red, grey, green. A new colour belongs at the end, or the numbers in the
    // colouring functions shift.
    return std::string(head) +
           "{\\colortbl ;\\red0\\green100\\blue100;\\red0\\green0\\blue0;\\red40\\green40\\blue40;"
           "\\red0\\green0\\blue160;\\red160\\green0\\blue0;\\red80\\green80\\blue80;\\red0"
           "\\green100\\blue0;}\r\n" +
           "\\f0\\fs" + std::to_string(points * 2) + "\r\n" + body + "}";
}

std::string GeneralPageRtf(const std::string& text, int charSet, const std::string& face,
                           int points) {
    // Escaping must come first: done after the colouring, it would turn the colour codes into
    // visible text.
    return WrapPageRtf(ColourGeneralText(EscapeRtfText(text)), charSet, face, points);
}

std::string AssemblerPageRtf(const std::string& text, int charSet, const std::string& face,
                             int points) {
    return WrapPageRtf(ColourAssemblerText(EscapeRtfText(text)), charSet, face, points);
}

// Finds the dump column in the unescaped text, where one character is one place, and measures it
// as a row of dashes in textFont. The 15 turns pixels into twips at 96 dpi: 21 dashes of 7 pixels
// are 147 pixels, or 2205 twips, which the reader divides back to 147. Without a header line the
// column is 21.
std::string CpuPageRtf(const std::string& text, int charSet, const std::string& face, int points,
                       const QFont& textFont) {
    // The header line is the first one after the empty line that ends the registers.
    size_t column = 21;
    const size_t empty = text.find("\r\n\r\n");
    if (empty != std::string::npos) {
        const size_t start = empty + 4;
        const size_t end = text.find("\r\n", start);
        const size_t split =
            dumpColumnOf(text.substr(start, end == std::string::npos ? end : end - start));
        if (split != std::string::npos)
            column = split;
    }
    const int twips = TextWidth(QString(static_cast<int>(column), QLatin1Char('-')), textFont) * 15;
    return WrapPageRtf(ColourCpuText(EscapeRtfText(text), twips), charSet, face, points);
}

// ---- Reader

namespace {

// What a "{" saves and its "}" restores. Paragraph format and colour table belong to the reader
// instead and outlive the group.
struct TRtfState {
    int Colour = 0;
    bool Bold = false;
    int HalfPoints = 0;
    int Destination = 0; // 0 text, 1 font table, 2 colour table, 3 skipped
};

class TRtfReader {
public:
    TRtfReader(QTextDocument& document, const QFont& base) : cursor_(&document), base_(base) {
        document.clear();
        document.setDefaultFont(base);
        // Holds place 0, so that the first real entry of the colour table gets index 1.
        colours_.push_back(QColor(Qt::black));
        cursor_ = QTextCursor(&document);
        cursor_.setBlockFormat(QTextBlockFormat());
    }

    // Goes through the bytes once. Braces push and pop the state, a backslash starts a control
    // word or symbol, and other runs are text or, in the colour table, entry ends.
    void Read(const std::string& rtf) {
        std::vector<TRtfState> stack;
        TRtfState state;
        QColor pending(0, 0, 0);
        bool pendingSet = false;
        size_t i = 0;
        while (i < rtf.size()) {
            const char c = rtf[i];
            if (c == '{') {
                stack.push_back(state);
                ++i;
            } else if (c == '}') {
                // Stores a last colour that no ";" ended. This must precede the restore, which
                // replaces the destination it tests. An unmatched "}" leaves the state alone.
                if (state.Destination == 2 && pendingSet)
                    colours_.push_back(pending);
                if (!stack.empty()) {
                    state = stack.back();
                    stack.pop_back();
                }
                ++i;
            } else if (c == '\\') {
                ++i;
                if (i >= rtf.size())
                    break;
                const char next = rtf[i];
                if (next == '\\' || next == '{' || next == '}') {
                    text(state, std::string(1, next));
                    ++i;
                } else if (next == '\'') {
                    // Two hex digits give one ANSI byte. Invalid or cut off digits add no text but
                    // are still stepped over.
                    int value = 0;
                    if (i + 2 < rtf.size() &&
                        std::from_chars(rtf.data() + i + 1, rtf.data() + i + 3, value, 16).ptr ==
                            rtf.data() + i + 3)
                        text(state, std::string(1, static_cast<char>(value)));
                    i += 3;
                } else if (next == '*') {
                    // The rest of this group stays out of the document; the closing brace brings
                    // the old destination back.
                    state.Destination = 3;
                    ++i;
                } else if (std::isalpha(static_cast<unsigned char>(next))) {
                    // A word is letters, then an optional signed number, then one optional blank:
                    // "\cf4 01" gives "cf", 4 and the text "01". A number too large for int counts
                    // as present but stays 0.
                    size_t end = i;
                    while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end])))
                        ++end;
                    const std::string word = rtf.substr(i, end - i);
                    size_t numberEnd = end;
                    if (numberEnd < rtf.size() && rtf[numberEnd] == '-')
                        ++numberEnd;
                    while (numberEnd < rtf.size() &&
                           std::isdigit(static_cast<unsigned char>(rtf[numberEnd])))
                        ++numberEnd;
                    int number = 0;
                    const bool hasNumber =
                        numberEnd > end &&
                        std::from_chars(rtf.data() + end, rtf.data() + numberEnd, number).ptr ==
                            rtf.data() + numberEnd;
                    i = numberEnd;
                    if (i < rtf.size() && rtf[i] == ' ')
                        ++i; // the delimiter blank belongs to the word
                    control(state, word, hasNumber, number, pending, pendingSet);
                } else {
                    ++i; // an unknown control symbol
                }
            } else if (c == '\r' || c == '\n') {
                ++i;
            } else {
                size_t end = i;
                while (end < rtf.size() && rtf[end] != '\\' && rtf[end] != '{' && rtf[end] != '}' &&
                       rtf[end] != '\r' && rtf[end] != '\n')
                    ++end;
                if (state.Destination == 2) {
                    // "red0\green0\blue0;" entries end with ";"
                    for (size_t k = i; k < end; ++k)
                        if (rtf[k] == ';') {
                            // An entry without colours is the automatic one (index 0).
                            if (pendingSet)
                                colours_.push_back(pending);
                            pending = QColor(0, 0, 0);
                            pendingSet = false;
                        }
                } else {
                    text(state, rtf.substr(i, end - i));
                }
                i = end;
            }
        }
    }

private:
    void control(TRtfState& state, const std::string& word, bool hasNumber, int number,
                 QColor& pending, bool& pendingSet) {
        // The table words are tested first because they change the destination. After that the
        // colour table accepts only its three components, and the font table and skipped groups
        // ignore everything else, so their words cannot alter the text format.
        if (word == "fonttbl") {
            state.Destination = 1;
        } else if (word == "colortbl") {
            state.Destination = 2;
        } else if (state.Destination == 2) {
            if (word == "red")
                pending.setRed(number), pendingSet = true;
            else if (word == "green")
                pending.setGreen(number), pendingSet = true;
            else if (word == "blue")
                pending.setBlue(number), pendingSet = true;
        } else if (state.Destination != 0) {
            return;
        } else if (word == "par") {
            // The new paragraph takes over the current tab stops, which last until the next
            // "\pard".
            cursor_.insertBlock(blockFormat_);
        } else if (word == "pard") {
            blockFormat_ = QTextBlockFormat();
            cursor_.setBlockFormat(blockFormat_);
        } else if (word == "tx" && hasNumber) {
            QList<QTextOption::Tab> tabs = blockFormat_.tabPositions();
            // Twips to pixels, the reverse of the factor in CpuPageRtf.
            tabs.push_back(QTextOption::Tab(number / 15.0, QTextOption::LeftTab));
            blockFormat_.setTabPositions(tabs);
            cursor_.setBlockFormat(blockFormat_);
        } else if (word == "tab") {
            text(state, "\t");
        } else if (word == "cf") {
            state.Colour = number;
        } else if (word == "b") {
            // "\b" alone switches bold on, "\b0" off.
            state.Bold = !hasNumber || number != 0;
        } else if (word == "fs" && hasNumber) {
            state.HalfPoints = number;
        }
    }

    void text(const TRtfState& state, const std::string& bytes) {
        if (state.Destination != 0 || bytes.empty())
            return;
        QTextCharFormat format;
        QFont font = base_;
        if (state.HalfPoints > 0)
            font.setPixelSize(PointsToPixels(state.HalfPoints / 2));
        font.setWeight(state.Bold ? QFont::Bold : QFont::Normal);
        format.setFont(font);
        // Index 0 is the automatic colour; the table's entries follow from 1.
        const int index = state.Colour;
        // A number outside the table falls back to black.
        format.setForeground(index > 0 && static_cast<size_t>(index) < colours_.size()
                                 ? colours_[static_cast<size_t>(index)]
                                 : QColor(Qt::black));
        cursor_.insertText(platform::fromAnsi(bytes), format);
    }

    QTextCursor cursor_;
    // The typeface comes from here, as the font table is not evaluated; the RTF changes only size
    // and weight.
    QFont base_;
    QTextBlockFormat blockFormat_;
    std::vector<QColor> colours_;
};

} // namespace

// Replaces whatever the document held, since the reader's constructor clears it.
void ReadRtfInto(QTextDocument& document, const std::string& rtf, const QFont& base) {
    TRtfReader reader(document, base);
    reader.Read(rtf);
}

} // namespace faultlog
