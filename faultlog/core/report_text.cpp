/*
 * Formats already gathered facts into the plain CR LF text of an error report. The General section
 * goes through TLogItem, which stores numbered items as raw lines and lays them out only in
 * GetText, because alignment and underlines need whole groups. The tables take two passes instead:
 * rows are collected while the column widths grow, then rendered with the final widths.
 * JoinReportText joins the pieces, and the functions after it edit such a finished text by
 * searching it, so they depend on the exact line forms produced here. Hidden items keep their
 * numbers, which those searches also need.
 */
#include "faultlog/core/report_text.h"

#include "faultlog/core/call_stack.h"
#include "faultlog/core/facts_gathering.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/text_helpers.h"
#include "faultlog/core/version.h"

#include <algorithm>
#include <cstdio>

namespace faultlog {
namespace {

constexpr char kCrLf[] = "\r\n";

// Lines of a text cut at CR LF; a CR LF at the very end closes the last line rather than
// opening an empty one.
std::vector<std::string> crLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find(kCrLf); at != std::string::npos; at = text.find(kCrLf, start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    // An empty text still gives one empty line, so a caller may count on at least one element;
    // GetText drops that line itself.
    if (start < text.size() || lines.empty())
        lines.push_back(text.substr(start));
    return lines;
}

// A lone CR or a lone LF becomes CR LF.
std::string normalizeLineEnds(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char ch = value[i];
        if (ch == '\r') {
            out += kCrLf;
            // The LF of a CR LF pair is skipped, or each pair would become two line ends.
            if (i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
        } else if (ch == '\n') {
            out += kCrLf;
        } else {
            out += ch;
        }
    }
    return out;
}

// A group title: its first ":" is its last character.
bool isGroupTitle(const std::string& line) {
    // An item line never passes this test through its own label, since AddItem writes a space
    // behind the colon even when the value is empty.
    const auto colon = line.find(':');
    return colon != std::string::npos && colon + 1 == line.size();
}

std::string decimal(long long value) {
    return std::to_string(value);
}

std::string dateTimeText(TDateTime value) {
    // Zero stands for an unknown time and leaves the cell empty.
    if (value == 0)
        return {};
    const TDecodedDateTime d = DecodeDateTime(value);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day,
                  d.Hour, d.Minute, d.Second);
    return text;
}

// A table section: title, border, header row, border, the rows, border, an empty line.
std::string tableSection(const std::string& title, const std::vector<std::string>& labels,
                         const std::vector<size_t>& widths, const std::string& rows) {
    // One "|" stands before each column and one closes the row: widths 16 and 6 give 3 + 22 = 25
    // dashes, the length of a TableRow whose values fit.
    size_t total = widths.size() + 1;
    for (size_t w : widths)
        total += w;
    const std::string border(total, '-');
    return title + ":" + kCrLf + border + kCrLf + TableRow(labels, widths) + border + kCrLf + rows +
           border + kCrLf + kCrLf;
}

void widen(std::vector<size_t>& widths, const std::vector<std::string>& values) {
    for (size_t i = 0; i < widths.size() && i < values.size(); ++i)
        widths[i] = std::max(widths[i], values[i].size());
}

std::vector<std::string> labelsOf(const TMishapModuleOptions& o, int first, int count) {
    std::vector<std::string> labels;
    // The ids of a table's labels are consecutive and in column order: first 92 and count 6 read
    // the texts 92 to 97.
    for (int id = first; id < first + count; ++id)
        labels.push_back(o.GetCustomizedTexts(id));
    return labels;
}

} // namespace

std::string AddressText(uint64_t value) {
    char text[24];
    // Zeros fill the front, so addresses line up in a column: 0x401000 becomes 0000000000401000.
    std::snprintf(text, sizeof text, "%0*llX", kAddressDigits,
                  static_cast<unsigned long long>(value));
    return text;
}

// ---- TLogItem

void TLogItem::Clear() {
    FString.clear();
    // AddHeader counts before it writes, so a builder made with 0 numbers its first group 1, and
    // one made with 7 numbers it 8.
    FHeaderNo = FFirstHeader;
    FItemNo = 0;
}

void TLogItem::AddHeader(const std::string& title) {
    // The number is used up even if the group ends without a shown item and GetText removes it, so
    // later groups keep theirs.
    ++FHeaderNo;
    FItemNo = 0;
    // Lines are stored without a closing CR LF, so the first one here ends the previous line and
    // the second makes the empty line that separates groups.
    if (!FString.empty())
        FString += std::string(kCrLf) + kCrLf;
    // The single "-" only holds the place of the underline; GetText replaces it once the item
    // lengths are known.
    FString += title + ":" + kCrLf + "-";
}

void TLogItem::AddItem(const std::string& label, const std::string& value, bool show) {
    // Counting comes before the test of `show`: with the second item hidden, the group shows 1.1
    // and then 1.3.
    ++FItemNo;
    if (!show)
        return;
    const std::string prefix =
        "  " + decimal(FHeaderNo) + "." + decimal(FItemNo) + " " + label + ": ";
    const std::string normalized = normalizeLineEnds(value);
    if (normalized.find(kCrLf) == std::string::npos) {
        FString += kCrLf + prefix + normalized;
        return;
    }
    // GetText takes a line with ": " for an item and aligns it at that colon. Inside a value of
    // several lines the pair is therefore broken up: "Path: x" becomes "Path:_x".
    std::vector<std::string> lines = crLfLines(ReplaceAll(normalized, ": ", ":_"));
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        // An empty line would end the group for GetText, so a blank line inside a value becomes
        // ".".
        std::string line = Trim(lines[i]).empty() ? std::string(".") : lines[i];
        // The leading space of a continuation line matches the space behind an item's colon, so
        // both start in the same column after alignment.
        if (i > 0)
            joined += kCrLf + (" " + line);
        else
            joined += line;
    }
    FString += kCrLf + prefix + joined;
}

std::string TLogItem::GetText() const {
    std::vector<std::string> lines = crLfLines(FString);
    if (FString.empty())
        lines.clear();

    // Empty groups go.
    for (size_t i = 0; i < lines.size();) {
        if (!isGroupTitle(lines[i])) {
            ++i;
            continue;
        }
        // A group without shown items has an empty line, or the end of the text, two lines below
        // its title. Title, underline and empty line go together; the last group has no empty line
        // behind it, hence the min. The index stays, because the next title has moved to it.
        if (i + 2 >= lines.size() || lines[i + 2].empty()) {
            lines.erase(lines.begin() + static_cast<long>(i),
                        lines.begin() + static_cast<long>(std::min(i + 3, lines.size())));
            continue;
        }
        // Title, underline and the first item, just found not to be empty, need no second look.
        i += 3;
    }

    // The items of the group titled at `title`: from two below it to the next empty line.
    auto itemsOf = [&lines](size_t title) {
        // Stopping at the first empty line is right only because AddItem never stores an empty
        // line inside a group.
        size_t end = title + 2;
        while (end < lines.size() && !lines[end].empty())
            ++end;
        return end;
    };

    // Colons align; continuation lines move under the values.
    for (size_t t = 0; t < lines.size(); ++t) {
        if (!isGroupTitle(lines[t]))
            continue;
        const size_t end = itemsOf(t);
        // Holds the position just behind the rightmost first colon of the group. With colons at 11
        // and 14 it is 15: the first line gets 3 spaces before its colon, and both values start at
        // column 16. A continuation line gets 15 spaces in front of its own one and starts there
        // too.
        size_t widest = 0;
        for (size_t i = t + 2; i < end; ++i)
            if (const auto at = lines[i].find(": "); at != std::string::npos)
                widest = std::max(widest, at + 1);
        for (size_t i = t + 2; i < end; ++i) {
            const auto at = lines[i].find(": ");
            if (at != std::string::npos)
                lines[i].insert(at, widest - (at + 1), ' ');
            else
                lines[i].insert(0, widest, ' ');
        }
    }

    // Underlines as long as the longest item line.
    for (size_t t = 0; t + 1 < lines.size(); ++t) {
        // This has to follow the alignment, which makes lines longer. Asking for the "-"
        // placeholder limits the change to underlines AddHeader wrote.
        if (!isGroupTitle(lines[t]) || lines[t + 1] != "-")
            continue;
        size_t longest = 0;
        for (size_t i = t + 2; i < itemsOf(t); ++i)
            longest = std::max(longest, lines[i].size());
        lines[t + 1] = std::string(std::max<size_t>(longest, 1), '-');
    }

    std::string text;
    for (const auto& line : lines)
        text += line + kCrLf;
    return text;
}

std::string EmptySection(const std::string& title) {
    // The extra dash is for the colon: a title of 3 characters gets 4 dashes.
    return title + ":" + kCrLf + std::string(title.size() + 1, '-') + kCrLf + kCrLf;
}

std::string FilterCharacters(std::string_view text) {
    std::string out(text);
    // Without the cast, bytes from 128 up would be negative where char is signed and would all
    // turn into "?". Line ends are replaced as well, which keeps a table row on one line.
    for (char& ch : out)
        if (static_cast<unsigned char>(ch) < 32 || ch == 127)
            ch = '?';
    return out;
}

// ---- General section

std::string ReportHeaderLine() {
    return std::string("MishapLog ") + kMishapVisibleVersion;
}

// Text ids and ShowOptions bits run side by side, but a group title takes an id and no bit, so
// their distance grows by one per group: 38 goes with 0 in the first, 45 with 6 in the second. A
// new item in the middle shifts the numbers of those after it.
std::string BuildGeneralSection(const TMishapModuleOptions& o, const TGeneralFacts& g) {
    TLogItem log(0);
    auto text = [&o](int id) { return o.GetCustomizedTexts(id); };
    // Hidden items are passed on too, since AddItem has to count them.
    auto item = [&](int label, int bit, const std::string& value) {
        log.AddItem(text(label), value, o.ShowOption(bit));
    };

    log.AddHeader(text(37));
    item(38, 0, FormatReportDate(g.StartTime));
    item(39, 1, GetModuleDescriptionText(g.MainModuleFile, g.MainModuleDescription));
    item(40, 2, g.MainModuleVersion == "0.0.0.0" ? std::string() : g.MainModuleVersion);
    item(41, 3, g.Parameters);
    // The date is formatted only when there is one; an empty value is shown for 0.
    item(42, 4, g.CompilationDate != 0 ? FormatReportDate(g.CompilationDate) : std::string());
    item(43, 5, FormatDuration(g.ExceptionTime - g.StartTime));

    log.AddHeader(text(44));
    item(45, 6, FormatReportDate(g.ExceptionTime));
    item(46, 7, g.ExceptionAddress ? AddressText(g.ExceptionAddress) : std::string());
    item(47, 8,
         g.ExceptionModuleFile.empty()
             ? std::string()
             : GetModuleDescriptionText(g.ExceptionModuleFile, g.ExceptionModuleDescription));
    item(48, 9, g.ExceptionModuleVersion);
    item(49, 10, g.ExceptionType.empty() ? std::string("Unknown exception type") : g.ExceptionType);
    std::string message = g.ExceptionMessage;
    // A message without a closing period gets one, while an empty message stays empty.
    if (!message.empty() && message.back() != '.')
        message += '.';
    item(50, 11, message);
    item(51, 12, g.BugId);
    item(52, 13, "1");
    item(53, 14, "New");
    item(54, 15, g.Note);

    log.AddHeader(text(55));
    item(56, 16, g.UserId);
    item(57, 17, g.UserName);
    // This must remain the third item of the third group: SetReportEmail finds it by the number
    // 3.3.
    item(58, 18, g.Email);
    // The options list Privileges before Company; the report shows Company first.
    item(59, 20, g.Company);
    item(60, 19, g.Privileges);

    log.AddHeader(text(61));
    // For a program without windows all four items are hidden, so GetText drops the group, and the
    // computer group after it is still number 5.
    auto control = [&](int label, int bit, const std::string& value) {
        log.AddItem(text(label), value, o.ShowOption(bit) && g.WindowProgram);
    };
    control(62, 21, g.FormClass);
    control(63, 22, g.FormText);
    control(64, 23, g.ControlClass);
    control(65, 24, g.ControlText);

    log.AddHeader(text(66));
    item(67, 25, g.ComputerName);
    item(68, 26, g.TotalMemory);
    item(69, 27, g.FreeMemory);
    // DiskKnown keeps an unknown size, shown empty, apart from a size of 0.
    item(70, 28, g.DiskKnown ? DiskText(g.TotalDisk) : std::string());
    item(71, 29, g.DiskKnown ? DiskText(g.FreeDisk) : std::string());
    item(72, 30, FormatDuration(g.SystemUpTime));
    item(73, 31, g.Processor);
    item(74, 32, g.DisplayMode);
    item(75, 33, g.DisplayDpi);
    item(76, 34, g.VideoCard);
    item(77, 35, g.Printer);

    log.AddHeader(text(78));
    item(79, 36, g.SystemType);
    item(80, 37, g.SystemBuild);
    item(81, 38, g.SystemUpdate);
    item(82, 39, g.SystemLanguage);
    item(83, 40, g.SystemCharset);

    // The seventh and last fixed group; the optional groups start their builder at 7 to continue
    // from here.
    log.AddHeader(text(84));
    item(85, 41, g.Network.IP);
    item(86, 42, g.Network.Mask);
    item(87, 43, g.Network.Gateway);
    item(88, 44, g.Network.DNS1);
    item(89, 45, g.Network.DNS2);
    item(90, 46, g.Network.DHCP);

    return ReportHeaderLine() + kCrLf + kCrLf + log.GetText();
}

// ---- Tables

std::vector<size_t> LabelWidths(const std::vector<std::string>& labels) {
    std::vector<size_t> widths;
    for (const auto& l : labels)
        widths.push_back(l.size());
    return widths;
}

std::string TableRow(const std::vector<std::string>& values, const std::vector<size_t>& widths) {
    std::string row;
    // A value beyond the given widths is padded to 0 rather than read out of range.
    for (size_t i = 0; i < values.size(); ++i)
        row += "|" + PadRight(values[i], i < widths.size() ? widths[i] : 0);
    return row + "|" + kCrLf;
}

std::string ThreadHeaderText(const TMishapModuleOptions& o, const TFaultFacts& f, uint64_t threadId,
                             bool running, uint8_t role, const std::string& threadName,
                             bool reportForm) {
    std::string text;
    // A thread that is not running gets its own text whatever its role; only for a running one
    // does a nonzero role choose the exception's text.
    if (!running)
        text = o.GetCustomizedTexts(101) + ": ";
    else if (role != 0)
        text = std::string(reportForm ? "*" : "") + o.GetCustomizedTexts(99) + ": ";
    else
        text = o.GetCustomizedTexts(100) + ": ";
    const auto tid = static_cast<pid_t>(threadId);
    const TThreadFacts* t = f.Thread(tid);
    std::string priority = "??";
    std::string className;
    if (t) {
        int32_t value = t->Priority;
        // The priority recorded in the facts goes first; only when it is unknown is the system
        // asked for the thread's current one.
        if (value == kUnknownPriority)
            value = ThreadPriorityOf(f.ProcessId, tid);
        priority = value == kUnknownPriority ? std::string("??") : decimal(value);
        className = t->ClassName;
    }
    text += o.GetCustomizedTexts(102) + "=" + decimal(tid < 0 ? 0 : tid) + "; " +
            o.GetCustomizedTexts(103) + "=" + priority;
    // The report form keeps this field even when empty, so its headers have the same fields; the
    // dialog form leaves an empty one out.
    if (reportForm || !className.empty())
        text += "; " + o.GetCustomizedTexts(104) + "=" + className;
    if (tid == f.MainThreadId)
        text += "; [" + o.GetCustomizedTexts(98) + "]";
    if (!threadName.empty())
        text += " (" + threadName + ")";
    return text;
}

std::string LeakHeaderText(const TMishapModuleOptions& o, const TMishapDebugInfo& e,
                           bool reportForm) {
    // Only the type "Data" has a translatable text; any other type is printed as it is.
    const std::string type = e.LeakType == "Data" ? o.GetCustomizedTexts(106) : e.LeakType;
    return std::string(reportForm ? "+" : "") + o.GetCustomizedTexts(105) + ": " +
           o.GetCustomizedTexts(107) + "=" + type + "; " + o.GetCustomizedTexts(108) + "=" +
           decimal(static_cast<long long>(e.LeakSize)) + "; " + o.GetCustomizedTexts(109) + "=" +
           decimal(e.LeakCount);
}

std::string BuildCallStackTable(const TMishapModuleOptions& o, const TMishapStackList& stack,
                                const TFaultFacts& f) {
    const std::vector<std::string> labels = labelsOf(o, 92, 6);
    std::vector<size_t> widths = LabelWidths(labels);
    widths[0] = std::max(widths[0], kAddressColumn);

    struct TRow {
        const TMishapDebugInfo* Entry;
        std::vector<std::string> Values;
        std::string Header; // empty when no header row goes before it
    };
    std::vector<TRow> rows;
    // The last shown entry, not the last one visited, so hidden entries between two rows of a
    // thread do not start a new block.
    const TMishapDebugInfo* previous = nullptr;
    // The exception's own entry may be hidden (code without names): the thread's first shown
    // entry still heads it as the exception's thread.
    const TMishapDebugInfo* hiddenException = nullptr;
    for (size_t i = 0; i < stack.Count(); ++i) {
        const TMishapDebugInfo& e = stack.Items(i);
        if (!IsShownEntry(e.Detail, o.CallStackFlags)) {
            if (e.Role == 1)
                hiddenException = &e;
            continue;
        }
        const bool exception =
            e.Role == 1 || (hiddenException && hiddenException->ThreadID == e.ThreadID &&
                            hiddenException->Running == e.Running);
        // Cleared even when the threads differ, so only the very next shown entry can stand in for
        // the hidden one.
        hiddenException = nullptr;
        TRow row{&e, {}, {}};
        row.Values = {AddressText(e.Address),
                      e.Module ? ExtractFileName(e.Module->FileName) : std::string(),
                      e.UnitName,
                      e.ClassName,
                      e.ProcName,
                      e.Line != 0 ? decimal(e.Line) + "[" + decimal(e.LineOffset) + "]"
                                  : std::string()};
        widen(widths, row.Values);
        if (!previous || e.ThreadID != previous->ThreadID || e.Running != previous->Running ||
            exception || e.IsLeak)
            row.Header = e.IsLeak ? LeakHeaderText(o, e, true)
                                  : ThreadHeaderText(o, f, e.ThreadID, e.Running != 0,
                                                     exception ? 1 : e.Role, e.ThreadName, true);
        previous = &e;
        rows.push_back(std::move(row));
    }
    // A header row is one cell across the table; a longer header widens the last column, so
    // that every row stays as long as the border.
    size_t inner = 0;
    for (size_t w : widths)
        inner += w;
    // Six columns have five bars between them. Widths adding up to 46 give an inner width of 51,
    // and the two outer bars make the 53 characters of tableSection's border.
    inner += widths.size() - 1;
    for (const TRow& r : rows)
        if (r.Header.size() > inner) {
            // Column and inner width grow by the same amount, which keeps header rows, value rows
            // and border equal. This must end before any row is rendered below.
            widths.back() += r.Header.size() - inner;
            inner = r.Header.size();
        }

    std::string text;
    const std::string separator = "|" + std::string(inner, '-') + "|" + kCrLf;
    bool first = true;
    for (const TRow& r : rows) {
        if (!r.Header.empty()) {
            // The first header stands right under the border of the label row and needs no line of
            // its own above it.
            if (!first) {
                text += separator;
                // A block of a running thread is set off by an empty row as well; other blocks get
                // the separator alone.
                if (r.Entry->Running)
                    text += TableRow({""}, {inner});
            }
            text += TableRow({r.Header}, {inner});
            text += separator;
        }
        first = false;
        text += TableRow(r.Values, widths);
    }
    return tableSection(o.GetCustomizedTexts(8), labels, widths, text);
}

std::string BuildModulesTable(const TMishapModuleOptions& o,
                              const std::vector<TModuleRow>& modules) {
    const std::vector<std::string> labels = labelsOf(o, 126, 7);
    std::vector<size_t> widths = LabelWidths(labels);
    widths[0] = std::max(widths[0], kAddressColumn);
    std::vector<std::vector<std::string>> rows;
    for (const TModuleRow& m : modules) {
        char handle[40];
        // The handle fills its column with zeros, so a translated label of 20 characters gives 20
        // digits. The limit of 32 keeps the text within the 40 bytes of the buffer.
        std::snprintf(handle, sizeof handle, "%0*llX",
                      static_cast<int>(std::min<size_t>(widths[0], 32)),
                      static_cast<unsigned long long>(m.Handle));
        rows.push_back({handle, FilterCharacters(ExtractFileName(m.FileName)),
                        FilterCharacters(m.Description), FilterCharacters(m.Version),
                        decimal(m.Size), dateTimeText(m.Modified),
                        FilterCharacters(GetModuleFolder(m.FileName))});
        widen(widths, rows.back());
    }
    std::string text;
    for (const auto& r : rows)
        text += TableRow(r, widths);
    return tableSection(o.GetCustomizedTexts(10), labels, widths, text);
}

std::string BuildProcessesTable(const TMishapModuleOptions& o,
                                const std::vector<TMishapProcessInfo>& processes) {
    const std::vector<std::string> labels = labelsOf(o, 133, 8);
    std::vector<size_t> widths = LabelWidths(labels);
    std::vector<std::vector<std::string>> rows;
    for (const TMishapProcessInfo& p : processes) {
        // A process without a program file is known by its command name alone.
        const bool hasFolder = !p.FileName.empty() && p.FileName[0] == '/';
        // The name column of "/usr/bin/cat" shows "cat"; a name that does not start with "/" is
        // shown whole and its folder column stays empty.
        rows.push_back({decimal(p.ProcessID),
                        FilterCharacters(hasFolder ? ExtractFileName(p.FileName) : p.FileName),
                        FilterCharacters(p.Description), FilterCharacters(p.Version),
                        decimal(static_cast<long long>(p.Memory)),
                        PriorityClassName(p.PriorityClass), ThreadCountText(p.Threads),
                        FilterCharacters(hasFolder ? GetModuleFolder(p.FileName) : std::string())});
        widen(widths, rows.back());
    }
    std::string text;
    for (const auto& r : rows)
        text += TableRow(r, widths);
    return tableSection(o.GetCustomizedTexts(12), labels, widths, text);
}

// ---- The whole text

std::string JoinReportText(const TReportPieces& p) {
    // General already ends with CR LF, so the one added here makes an empty line, and insertGroup
    // puts its groups right behind it.
    return p.General + kCrLf + p.Tables + p.AssemblerTitle + kCrLf + p.Listing + kCrLf + p.Cpu;
}

namespace {

// Changes both strings together so that `text` still starts with `general` and a CR LF afterwards.
// That lets a second group be added in the same way, behind the first.
void insertGroup(std::string& text, std::string& general, const std::string& group) {
    // Only behind the General text the report starts with (a report made elsewhere has none).
    if (general.empty() || text.size() < general.size() + 2 ||
        text.compare(0, general.size(), general) != 0)
        return;
    // The 2 steps over the CR LF behind General: a General text of 100 bytes puts the group at
    // 102.
    const size_t at = general.size() + 2;
    text.insert(at, group + kCrLf);
    general += kCrLf + group;
}

} // namespace

void AddCustomDataGroup(std::string& text, std::string& general, const TMishapModuleOptions& o,
                        const std::vector<std::string>& lines) {
    if (lines.empty() || !o.ShowOption(47))
        return;
    // Starting at 7 makes this group number 8, the one after the network group.
    TLogItem log(7);
    log.AddHeader(o.GetCustomizedTexts(91));
    for (const std::string& line : lines) {
        // Only the first "=" divides: "a=b=c" is the name "a" with the value "b=c". A line without
        // one becomes a name with an empty value.
        const auto equals = line.find('=');
        const std::string name = equals == std::string::npos ? line : line.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
        log.AddItem(Trim(name), Trim(value), true);
    }
    insertGroup(text, general, log.GetText());
}

void AddRequestGroup(std::string& text, std::string& general, const TMishapModuleOptions& o,
                     const std::string& reproduceText) {
    TLogItem log(7);
    log.AddHeader(o.GetCustomizedTexts(123));
    // With its empty label the item reads "  8.1 : " and the text. It is added even for an empty
    // text, so the group is never removed as empty.
    log.AddItem("", reproduceText, true);
    insertGroup(text, general, log.GetText());
}

void SetReportEmail(std::string& text, const std::string& address) {
    // The search goes by number because the label may be translated. The CR LF in front ties the
    // match to the start of a line.
    const auto item = text.find("\r\n  3.3 ");
    if (item == std::string::npos)
        return;
    // Alignment may have put spaces before the colon, so it is searched for rather than computed
    // from the label.
    const auto colon = text.find(": ", item + 2);
    if (colon == std::string::npos)
        return;
    const auto end = text.find(kCrLf, colon);
    if (end == std::string::npos)
        return;
    // Replaces just the value up to the line end; an empty one has length 0 and the address is
    // simply inserted. A General text kept beside the report is not changed here, and while the
    // two differ insertGroup adds nothing.
    text.replace(colon + 2, end - (colon + 2), address);
}

} // namespace faultlog
