/*
 * Turns the reports of a log into an XML tree and writes that tree out as text or as a file. A
 * report is first cut into sections by searching for its dash lines, table rows and blank lines;
 * one writer per section then splits the lines into fields or fixed columns and adds elements
 * below the report's "Log" element. The tree owns its elements, so the writers hold plain pointers
 * to the one they are filling. LogXML gathers the reports under "Doc", and ExportLogXML sends a
 * log copy down the same path with the module's password, which the call stack needs for
 * enciphered names.
 */
#include "faultlog/editor-build/xml_export.h"

#include "classlib/component/stream_value.h"
#include "faultlog/core/attachments.h"
#include "faultlog/core/base64.h"
#include "faultlog/core/cipher.h"
#include "faultlog/core/core_state.h"
#include "faultlog/core/log_file.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/private_files.h"
#include "faultlog/core/report_text.h"
#include "faultlog/core/text_helpers.h"
#include "platform/file_writer.h"
#include "platform/text_codec.h"

#include <QXmlStreamWriter>

namespace faultlog {
namespace {

// The code steps over this line end with a literal 2 in several places, so its length must not
// change on its own.
constexpr char kXmlCrLf[] = "\r\n";

// The columns of the 64-bit CPU block: "RAX: <value>   RBX: <value>" and
// "<address>: <value>   <address>: <16 bytes>  <16 characters>".
constexpr size_t kRegisterValue = 5;
// Each offset builds on the one before it. With 16 address digits the second register starts at
// column 24, the stack value at 18, the dump address at 37, its bytes at 55 and its characters at
// 104.
constexpr size_t kRegisterColumn = 5 + kAddressDigits + 3;
constexpr size_t kStackValue = kAddressDigits + 2;
constexpr size_t kDumpAddress = kStackValue + kAddressDigits + 3;
constexpr size_t kDumpBytes = kDumpAddress + kAddressDigits + 2;
constexpr size_t kDumpChars = kDumpBytes + 16 * 3 + 1;

// Splits at CR LF and keeps empty lines: "a\r\n\r\nb" gives "a", "" and "b". Text that ends with
// CR LF gives a last empty line, and empty text gives one empty line, so the result is never
// empty.
std::vector<std::string> crLfSplit(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(kXmlCrLf, start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 2;
    }
}

// Leading separators skipped, every field between separators trimmed (empty ones too), the
// text after the last separator only when it is not empty.
std::vector<std::string> splitFields(const std::string& text, char separator) {
    // "| a |  | b |" gives "a", "" and "b": a blank cell keeps its place, so later columns do not
    // shift, and the closing bar adds no field.
    std::vector<std::string> fields;
    size_t start = text.find_first_not_of(separator);
    if (start == std::string::npos)
        return fields;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            const std::string last = Trim(text.substr(start));
            if (!last.empty())
                fields.push_back(last);
            return fields;
        }
        fields.push_back(Trim(text.substr(start, end - start)));
        start = end + 1;
    }
}

// Rows may have fewer fields than the writer asks for; a missing one reads as empty text.
std::string fieldAt(const std::vector<std::string>& fields, size_t index) {
    return index < fields.size() ? fields[index] : std::string();
}

// Short lines are normal in the fixed-column blocks. The test is needed because substr throws when
// the start lies beyond the end of the text.
std::string substrAt(const std::string& line, size_t start, size_t count) {
    return start < line.size() ? line.substr(start, count) : std::string();
}

// Gives the start of the line that holds position `at`. The search begins one character back, so a
// position on the CR of a line finds that line's own start and not the next one. The first line
// has no CR LF before it and gives 0.
size_t lineStart(const std::string& text, size_t at) {
    const size_t end = at == 0 ? std::string::npos : text.rfind(kXmlCrLf, at - 1);
    return end == std::string::npos ? 0 : end + 2;
}

// The lines of a table section without its top border, header row, border below it and closing
// border; rows of dashes left out.
std::vector<std::string> tableRows(const std::string& section) {
    std::vector<std::string> lines = crLfSplit(section);
    std::vector<std::string> rows;
    for (size_t i = 3; i + 1 < lines.size(); ++i)
        if (lines[i].rfind("|-", 0) != 0)
            rows.push_back(lines[i]);
    return rows;
}

// Gives table `n` after the call stack from its top border to the last dash of its closing border,
// the shape tableRows expects. A title whose dash line is not followed by a "|" row has no table
// and gives "".
std::string tableSection(const std::string& report, int n) {
    size_t p = TablePosition(report, n, false);
    if (p == std::string::npos)
        return {};
    const size_t dashEnd = report.find("-\r\n", p);
    if (dashEnd == std::string::npos || dashEnd + 3 >= report.size() || report[dashEnd + 3] != '|')
        return {};
    p = lineStart(report, p);
    // The closing border is recognised by the blank line after it; end + 1 keeps its last dash in
    // the section.
    const size_t end = report.find("-\r\n\r\n", p);
    return end == std::string::npos ? std::string() : report.substr(p, end + 1 - p);
}

// A general value as the report wrote it: several lines with ": " as ":_" and empty lines as
// "."; one line as it is.
std::string generalValue(const std::string& pending) {
    // A value of one line skips the decoding, so a lone "." stays a ".".
    if (pending.find(kXmlCrLf) == std::string::npos)
        return pending;
    // "a\r\n.\r\nb:_c" becomes "a", an empty line and "b: c". The report writes it the other way
    // so that a value can hold neither a blank line, which would end the group, nor a ": " that
    // looks like an item's separator.
    std::string value;
    bool first = true;
    for (const std::string& line : crLfSplit(pending)) {
        if (!first)
            value += kXmlCrLf;
        value += line == "." ? std::string() : line;
        first = false;
    }
    return ReplaceAll(value, ":_", ": ");
}

// An enciphered name of the call stack: base64 of the enciphered bytes.
std::string decipherName(const std::string& text) {
    // SetCipherKey must have been called with the password before this. The bytes are deciphered
    // in place, so the name is as long as the decoded base64.
    std::string bytes = DecodeBase64(text);
    DecryptBuffer(reinterpret_cast<const uint8_t*>(bytes.data()),
                  reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    return bytes;
}

// Used to tell whether the password fitted: bytes deciphered with a wrong key are unlikely to
// consist of these characters alone. An empty name passes, since a routine may have no class.
bool plainName(const std::string& name) {
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '@' || c == '_'))
            return false;
    return true;
}

// Walks the general section as a small state machine. `groupStarts` waits for a group title; after
// it, item lines open a "Line" element and other lines extend the value in `pending`. The value is
// added when the next item, a blank line or the end shows that it is complete.
void writeGeneral(TXMLItem& log, const std::string& report) {
    TXMLItem* general = log.AddChild("General");
    const std::vector<std::string> lines = crLfSplit(GeneralSection(report));
    TXMLItem* group = nullptr;
    std::string groupLabel;
    bool groupStarts = true;
    TXMLItem* pendingLine = nullptr;
    std::string pending;
    // Ends the open item. Text collected while no item is open is dropped here, so it cannot leak
    // into the next value.
    auto flush = [&] {
        if (pendingLine)
            pendingLine->AddAttribute("Value", generalValue(pending));
        pendingLine = nullptr;
        pending.clear();
    };
    // The first two lines of the report stand before the groups and are skipped.
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string& raw = lines[i];
        const std::string line = Trim(raw);
        if (groupStarts) {
            if (line.empty())
                continue;
            group = general->AddChild("Group");
            // The title loses its last character, the colon. The line is not empty here, so the
            // length cannot wrap below zero.
            groupLabel = line.substr(0, line.size() - 1);
            groupStarts = false;
            ++i; // the dash line
            continue;
        }
        if (line.empty()) {
            flush();
            groupStarts = true;
            continue;
        }
        // An item line starts with exactly two blanks and a digit, and has its colon.
        size_t separator = line.find(": ");
        // Without a ": " this sum wraps and means nothing, but it is then either replaced just
        // below or not read, because the line does not count as an item.
        size_t valueStart = separator + 2;
        // An item with an empty value ends in ": ", and trimming took the blank away. The colon at
        // the end then serves as the separator and the value is empty.
        if (separator == std::string::npos && line.back() == ':') {
            separator = line.size() - 1;
            valueStart = line.size();
        }
        const bool item = raw.size() > 2 && raw[0] == ' ' && raw[1] == ' ' && raw[2] >= '0' &&
                          raw[2] <= '9' && separator != std::string::npos;
        // A continuation line is added trimmed, with its line break in front, and generalValue
        // decodes the whole value later.
        if (!item) {
            pending += kXmlCrLf + line;
            continue;
        }
        flush();
        // "  2.3 Name: abc" gives key "2.3", label "Name" and value "abc"; the group's ID is the
        // "2" before the dot. In "2.3: abc" the first blank comes after the separator, so the key
        // stops at the colon and the label is empty.
        const size_t blank = line.find(' ');
        const std::string key = line.substr(0, std::min(blank, separator));
        // The group's number appears only in its items, so the first item supplies it. A group
        // without items keeps no attributes.
        if (group->Attributes.empty()) {
            group->AddAttribute("ID", key.substr(0, key.find('.')));
            group->AddAttribute("Label", groupLabel);
        }
        pendingLine = group->AddChild("Line");
        pendingLine->AddAttribute("ID", key);
        pendingLine->AddAttribute(
            "Label", blank < separator ? Trim(line.substr(blank + 1, separator - blank - 1)) : "");
        pending = line.substr(valueStart);
    }
    // The last item of the section may have no blank line after it, so its value is still waiting
    // here.
    flush();
}

// Rows of at least six fields are calls, shorter rows with text are thread headers, and a blank
// row ends a group of threads. `current` is the thread that receives the calls that follow.
void writeCallStack(TXMLItem& log, const std::string& report, const std::string& version,
                    const std::string& password) {
    TXMLItem* stack = log.AddChild("CallStack");
    TXMLItem* current = nullptr;
    bool groupStarts = true;
    bool firstThread = true;
    // In these versions one thread element is opened in advance, and the calls go into it without
    // waiting for a header row.
    if (version < "5.0") {
        current = stack->AddChild("ExceptionThread");
        groupStarts = false;
        firstThread = false;
    }
    for (const std::string& row : tableRows(CallStackSection(report))) {
        std::vector<std::string> fields = splitFields(row, '|');
        if (fields.size() >= 6) {
            std::string unit = fields[2], className = fields[3], procedure = fields[4];
            // An enciphered unit is "?", a letter for the kind of source, then the base64 text;
            // "?p" stands for a ".pas" unit and other letters for ".cpp". Without a password the
            // row is written as the report shows it.
            if (unit.size() >= 2 && unit[0] == '?' && !password.empty()) {
                SetCipherKey(password);
                const char kind = unit[1];
                std::string u = decipherName(unit.substr(2));
                if (ExtractFileExt(u).empty())
                    u += kind == 'p' ? ".pas" : ".cpp";
                // The procedure carries one marker character before its base64 text. The min keeps
                // an empty procedure from making substr throw.
                std::string p =
                    decipherName(procedure.substr(std::min<size_t>(1, procedure.size())));
                std::string c = className;
                // A deciphered procedure may bring its class along: "TForm.Click" gives class
                // "TForm" and procedure "Click". Only without a dot is the class column deciphered
                // by itself, after its own marker character.
                if (const size_t dot = p.find('.'); dot != std::string::npos) {
                    c = p.substr(0, dot);
                    p = p.substr(dot + 1);
                } else if (!c.empty()) {
                    c = decipherName(c.substr(1));
                }
                // The three names are replaced together or not at all, so a password that does not
                // fit leaves the enciphered row intact and not a mixture.
                if (plainName(u) && plainName(c) && plainName(p)) {
                    unit = u;
                    className = c;
                    procedure = p;
                }
            }
            if (!procedure.empty() && procedure[0] == '@')
                procedure[0] = '_';
            if (!current) // a call before any thread row
                current = stack->AddChild("ExceptionThread");
            TXMLItem* line = current->AddChild("Line");
            line->AddAttribute("Address", fields[0]);
            line->AddAttribute("Module", fields[1]);
            line->AddAttribute("Unit", unit);
            line->AddAttribute("Class", className);
            line->AddAttribute("Procedure", procedure);
            // "120[5]" gives Number "120" and Offset "5": the size is 6 and the bracket stands at
            // 3, so one character is taken. The last character is taken to be the closing bracket.
            const std::string& number = fields[5];
            const size_t bracket = number.find('[');
            line->AddAttribute("Number", number.substr(0, bracket));
            line->AddAttribute("Offset",
                               bracket == std::string::npos
                                   ? std::string()
                                   : number.substr(bracket + 1, number.size() - bracket - 2));
        } else if (!fields.empty() && !fields[0].empty()) {
            const std::string& head = fields[0];
            const size_t colon = head.find(':');
            std::string rest = colon == std::string::npos ? std::string() : head.substr(colon + 1);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            // "Thread: ID=12; Priority=0; Class=TWorker" gives the three values after their "=". A
            // fourth piece, whatever its text, marks the main thread.
            const std::vector<std::string> pieces = splitFields(rest, ';');
            TXMLItem* thread;
            // The first header of a group becomes a top-level thread: "ExceptionThread" once,
            // "RunningThread" after that. A further header in the same group is nested as
            // "CallingThread" inside the thread before it, and the calls after it go to the nested
            // element.
            if (groupStarts || !current) {
                thread = stack->AddChild(firstThread ? "ExceptionThread" : "RunningThread");
                firstThread = false;
                groupStarts = false;
            } else {
                thread = current->AddChild("CallingThread");
            }
            current = thread;
            auto valueOf = [&](size_t i) {
                const std::string& piece = pieces[i];
                const size_t eq = piece.find('=');
                return eq == std::string::npos ? piece : piece.substr(eq + 1);
            };
            const char* names[] = {"ID", "Priority", "Class"};
            for (size_t i = 0; i < 3 && i < pieces.size(); ++i)
                thread->AddAttribute(names[i], valueOf(i));
            thread->AddAttribute("MainThread", pieces.size() >= 4 ? "True" : "False");
        } else {
            // A row of blanks gives one empty field and lands here, so the next header opens a new
            // top-level thread.
            groupStarts = true;
        }
    }
}

void writeModules(TXMLItem& log, const std::string& report) {
    TXMLItem* modules = log.AddChild("Modules");
    for (const std::string& row : tableRows(ModulesSection(report))) {
        const std::vector<std::string> f = splitFields(row, '|');
        TXMLItem* m = modules->AddChild("Module");
        const char* names[] = {"Handle", "Name", "Description", "Version", "Size"};
        for (size_t i = 0; i < 5; ++i)
            m->AddAttribute(names[i], fieldAt(f, i));
        // Seven fields mean that the table has a "Modified" column before the path; with fewer,
        // the path is the sixth field.
        if (f.size() >= 7) {
            m->AddAttribute("Modified", f[5]);
            m->AddAttribute("Path", f[6]);
        } else {
            m->AddAttribute("Path", fieldAt(f, 5));
        }
    }
}

// Reports below 6.0 have no process table; the section is then empty and the element stays without
// children.
void writeProcesses(TXMLItem& log, const std::string& report) {
    TXMLItem* processes = log.AddChild("Processes");
    for (const std::string& row : tableRows(ProcessesSection(report))) {
        const std::vector<std::string> f = splitFields(row, '|');
        TXMLItem* p = processes->AddChild("Process");
        const char* names[] = {"ID",     "Name",     "Description", "Version",
                               "Memory", "Priority", "Threads",     "Path"};
        for (size_t i = 0; i < 8; ++i)
            p->AddAttribute(names[i], fieldAt(f, i));
    }
}

void writeAssembler(TXMLItem& log, const std::string& report) {
    TXMLItem* assembler = log.AddChild("Assembler");
    const std::string section = AssemblerSection(report);
    // Splitting empty text would still give one line and so an empty "Line" element.
    if (section.empty())
        return;
    for (const std::string& raw : crLfSplit(section)) {
        const std::string line = Trim(raw);
        TXMLItem* l = assembler->AddChild("Line");
        // A line that starts with ";" is all comment; the empty address and command keep the
        // attributes the same on each line.
        if (!line.empty() && line[0] == ';') {
            l->AddAttribute("Address", "");
            l->AddAttribute("Command", "");
            l->AddAttribute("Comment", line.substr(1));
            continue;
        }
        const size_t semicolon = line.find(';');
        // The command runs from two columns after the address to the first semicolon. A semicolon
        // inside the address columns would make the unsigned length wrap, so the rest of the line
        // is taken instead.
        const std::string command =
            substrAt(line, kAddressDigits + 2,
                     semicolon == std::string::npos || semicolon < kAddressDigits + 2
                         ? std::string::npos
                         : semicolon - kAddressDigits - 2);
        l->AddAttribute("Address", line.substr(0, kAddressDigits));
        l->AddAttribute("Command", Trim(command));
        l->AddAttribute("Comment", semicolon == std::string::npos ? std::string()
                                                                  : line.substr(semicolon + 1));
    }
}

void writeCpu(TXMLItem& log, const std::string& report) {
    TXMLItem* cpu = log.AddChild("CPU");
    const std::string section = CPUSection(report);
    if (Trim(section).empty())
        return;
    const std::vector<std::string> lines = crLfSplit(section);
    TXMLItem* registers = cpu->AddChild("Registers");
    TXMLItem* stack = cpu->AddChild("Stack");
    TXMLItem* dump = cpu->AddChild("MemoryDump");
    size_t i = 2;
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        for (size_t column : {size_t{0}, kRegisterColumn}) {
            std::string name = Trim(substrAt(lines[i], column, kRegisterValue));
            if (!name.empty() && name.back() == ':')
                name.pop_back();
            const std::string value = substrAt(lines[i], column + kRegisterValue, kAddressDigits);
            // A register whose value is shown as question marks is left out, as is an empty right
            // half of a row. The name becomes an attribute name and so must not be empty.
            if (name.empty() || value.rfind("????", 0) == 0)
                continue;
            registers->AddAttribute(name, value);
        }
    }
    // The blank line, the titles and their dash line, then the rows.
    for (i += 3; i < lines.size(); ++i) {
        const std::string& row = lines[i];
        if (row.empty())
            continue;
        // One row of text feeds two lists: its left half is a stack entry, its right half a line
        // of the memory dump.
        TXMLItem* s = stack->AddChild("Line");
        s->AddAttribute("Address", substrAt(row, 0, kAddressDigits));
        s->AddAttribute("Value", substrAt(row, kStackValue, kAddressDigits));
        TXMLItem* d = dump->AddChild("Line");
        d->AddAttribute("Address", substrAt(row, kDumpAddress, kAddressDigits));
        // Sixteen bytes of two digits with fifteen blanks between them take 32 + 15 = 47
        // characters.
        d->AddAttribute("Bytes", substrAt(row, kDumpBytes, 47));
        d->AddAttribute("Chars", substrAt(row, kDumpChars, 16));
    }
}

// Characters that XML cannot carry (controls other than tab and line ends) become "?".
QString xmlText(const std::string& ansi) {
    QString text = platform::fromAnsi(ansi);
    for (QChar& c : text)
        if ((c.unicode() < 0x20 && c != '\t' && c != '\r' && c != '\n') || c.unicode() >= 0xFFFE)
            c = QLatin1Char('?');
    return text;
}

// Writes depth first. Attributes must come directly after the start tag, because the stream writer
// accepts none once text or a child has been written.
void writeElement(QXmlStreamWriter& w, const TXMLItem& item) {
    w.writeStartElement(QString::fromStdString(item.Name));
    for (const auto& [name, value] : item.Attributes)
        w.writeAttribute(QString::fromStdString(name), xmlText(value));
    if (!item.Text.empty())
        w.writeCharacters(xmlText(item.Text));
    for (size_t i = 0; i < item.Items.Count(); ++i)
        writeElement(w, *item.Items.Items(i));
    w.writeEndElement();
}

} // namespace

// ---- TXMLItem

TXMLItem* TXMLItems::Add(const std::string& name) {
    // Elements are held by pointer, so the address returned here stays valid when the vector
    // grows; the section writers depend on that.
    items_.push_back(std::make_unique<TXMLItem>(name));
    return items_.back().get();
}

// Names are not checked for duplicates, and the order of the calls is the order in the output.
void TXMLItem::AddAttribute(const std::string& name, const std::string& value) {
    Attributes.emplace_back(name, value);
}

TXMLItem* TXMLItem::AddChild(const std::string& name) {
    TXMLItem* child = Items.Add(name);
    child->Parent = this;
    return child;
}

std::string TXMLItem::GetXML() const {
    QByteArray bytes;
    {
        // The inner block ends the writer before its bytes are read.
        QXmlStreamWriter w(&bytes);
        w.setAutoFormatting(true);
        w.setAutoFormattingIndent(2);
        writeElement(w, *this);
    }
    // Line breaks inside values are character references: every LF left is a line end.
    std::string text;
    // Room for one extra CR in about every sixteen bytes; more line ends than that merely make the
    // string grow.
    text.reserve(static_cast<size_t>(bytes.size()) + static_cast<size_t>(bytes.size()) / 16);
    for (char c : bytes) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    // Automatic formatting may put a line break before the first element, and the text has to
    // begin with the tag itself.
    while (!text.empty() && (text[0] == '\r' || text[0] == '\n'))
        text.erase(0, 1);
    if (text.size() < 2 || text.compare(text.size() - 2, 2, kXmlCrLf) != 0)
        text += kXmlCrLf;
    return text;
}

// ---- Sections

std::string ReportVersion(const std::string& report) {
    // "MishapLog 6.0" gives "6.0", the text after the first ten characters. A shorter first line
    // gives "", which compares below "5.0", so such a report is handled like the oldest layout.
    const std::string first = report.substr(0, report.find(kXmlCrLf));
    return first.size() > 10 ? first.substr(10) : std::string();
}

size_t TablePosition(const std::string& report, int n, bool byBlankLines) {
    // With n = 0 this stays on the last dash of the line above the header row, not on its first;
    // callers that need the whole line go back with lineStart. Title searches match ":\r\n-", so a
    // match at 200 gives 203, the first dash.
    size_t p = report.find("-\r\n|");
    for (int i = 0; i < n && p != std::string::npos; ++i) {
        if (byBlankLines) {
            const size_t blank = report.find("\r\n\r\n", p + 4);
            p = blank == std::string::npos ? blank : blank + 4;
        } else {
            const size_t next = report.find(":\r\n-", p);
            p = next == std::string::npos ? next : next + 3;
        }
    }
    return p;
}

std::string GeneralSection(const std::string& report) {
    const size_t table = report.find("-\r\n|");
    if (table == std::string::npos)
        return {};
    // Back over the dash line and the title line above the table, then over blank lines.
    const size_t dashLine = lineStart(report, table);
    // With the title at 500 and its CR at 523, the dash line starts at 525; going back from 523
    // gives 500, and the general text ends before that.
    size_t end = dashLine < 2 ? 0 : lineStart(report, dashLine - 2);
    while (end > 0 &&
           (report[end - 1] == '\r' || report[end - 1] == '\n' || report[end - 1] == ' '))
        --end;
    return report.substr(0, end);
}

std::string CallStackSection(const std::string& report) {
    const size_t table = report.find("-\r\n|");
    if (table == std::string::npos)
        return {};
    // The dash line under the title doubles as the table's top border, so the section starts with
    // it and tableRows can skip it with the header.
    const size_t start = lineStart(report, table);
    const size_t end = report.find("-\r\n\r\n", start);
    return end == std::string::npos ? std::string() : report.substr(start, end + 1 - start);
}

std::string ModulesSection(const std::string& report) {
    return tableSection(report, 1);
}

std::string ProcessesSection(const std::string& report) {
    if (ReportVersion(report) < "6.0")
        return {};
    return tableSection(report, 2);
}

// The listing is the third titled section after the call stack. It has no table borders, so it
// runs from the line after its dashes to the next blank line.
std::string AssemblerSection(const std::string& report) {
    if (ReportVersion(report) < "6.0")
        return {};
    const size_t p = TablePosition(report, 3, false);
    if (p == std::string::npos)
        return {};
    const size_t dashEnd = report.find(kXmlCrLf, p);
    // An empty listing: the blank line follows the dash line at once.
    if (dashEnd == std::string::npos || report.compare(dashEnd, 4, "\r\n\r\n") == 0)
        return {};
    const size_t start = dashEnd + 2;
    const size_t end = report.find("\r\n\r\n", start);
    return end == std::string::npos ? std::string() : report.substr(start, end - start);
}

std::string CPUSection(const std::string& report) {
    // Reports below 6.0 lack the process and assembler parts, so the CPU part comes two blank
    // lines sooner.
    const int n = ReportVersion(report) < "6.0" ? 2 : 4;
    size_t p = TablePosition(report, n, true);
    if (p == std::string::npos)
        return {};
    p = lineStart(report, p);
    size_t end = p;
    // The block has a blank line inside, between the registers and the stack rows; the second
    // blank line is the one that ends it. Searching from end + 1 keeps the first from being found
    // again.
    for (int i = 0; i < 2; ++i) {
        end = report.find("\r\n\r\n", end + 1);
        if (end == std::string::npos)
            return {};
    }
    // The whole last row of the dump belongs to the section.
    const std::string section = report.substr(p, end - p);
    // The fixed columns fit the 64-bit layout, so a block without "RAX" is treated as no section.
    return section.find("RAX") == std::string::npos ? std::string() : section;
}

std::string ReproduceSection(const std::string& report) {
    // Passes three dash lines that stand directly above a table row, then three titles underlined
    // with dashes; the text wanted belongs to the last of these titles.
    size_t p = report.find("-\r\n|");
    for (int i = 0; i < 2 && p != std::string::npos; ++i)
        p = report.find("-\r\n|", p + 1);
    for (int i = 0; i < 3 && p != std::string::npos; ++i)
        p = report.find(":\r\n-", p + 1);
    if (p == std::string::npos)
        return {};
    // Moves from the title's colon to just behind its dash line: with the last dash at 942, p
    // stops at 945.
    while (p < report.size() && !(p >= 3 && report.compare(p - 3, 3, "-\r\n") == 0))
        ++p;
    const size_t end = report.find("\r\n\r\n", p + 1);
    return end == std::string::npos ? std::string() : report.substr(p, end - p);
}

// ---- The document

namespace {

// Each section writer adds its element even when its section is empty, so the children keep the
// same order from report to report.
void fillReport(TXMLItem& log, const std::string& report, const std::string& password) {
    const std::string version = ReportVersion(report);
    log.AddAttribute("Version", version);
    writeGeneral(log, report);
    writeCallStack(log, report, version, password);
    writeModules(log, report);
    writeProcesses(log, report);
    writeAssembler(log, report);
    writeCpu(log, report);
    if (version < "5.0")
        log.AddChild("HoToReproduce")->AddAttribute("Text", ReproduceSection(report));
}

} // namespace

std::unique_ptr<TXMLItem> ReportXMLItem(const std::string& report, const std::string& password) {
    auto log = std::make_unique<TXMLItem>("Log");
    fillReport(*log, report, password);
    return log;
}

// An index outside the log gives empty text, not an error.
std::string ReportXML(const TLogFile& log, int index) {
    if (index < 0 || index >= log.Count())
        return {};
    return ReportXMLItem(log.Items(index), log.Password)->GetXML();
}

std::string LogXML(const TLogFile& log) {
    // The empty document keeps its two lines.
    if (log.Count() == 0)
        return "<Doc>\r\n</Doc>\r\n";
    // "Doc" stays in place while it is filled, so the Parent pointers of its "Log" elements hold
    // until the text is made.
    TXMLItem doc("Doc");
    for (int i = 0; i < log.Count(); ++i)
        fillReport(*doc.AddChild("Log"), log.Items(i), log.Password);
    return doc.GetXML();
}

void SaveXMLToFile(const TLogFile& log, const std::string& fileName) {
    // Callers are promised classlib::EStreamError, so the file writer's own exception is
    // translated and its message kept.
    try {
        platform::writeFileAtomically(fileName, LogXML(log));
    } catch (const platform::EFileWriteError& e) {
        throw classlib::EStreamError(e.what());
    }
}

void ExportLogXML(const TMishapModuleOptions& options, const std::string& folder) {
    if (!(options.SendFlags & sndSendXmlLogCopy))
        return;
    const TAttachmentFiles files(options, folder);
    const std::string path = files.XmlLogCopyPath();
    if (path.empty())
        return;
    // The text is built from the log copy in the send's folder, so that copy has to be in place
    // before this call.
    TLogFile log(files.LogCopyPath(), true);
    // The password belongs to the module that sends. Without a module table or a matching entry,
    // the log keeps the password it has.
    if (const auto& modules = Core().Modules)
        if (const TMishapModuleInfo* module = modules->Find(options.ModuleHandle))
            log.Password = module->Password;
    const std::string text = LogXML(log);
    int error = 0;
    // EFileWriteError is built here only for its message, so both ways of saving report a failure
    // with the same exception type.
    if (!WritePrivateFile(path, text.data(), text.size(), &error))
        throw classlib::EStreamError(platform::EFileWriteError(path, error, false).what());
}

} // namespace faultlog
