/*
 * Builds the older build's report as plain text with CR LF line ends. BuildOldReport gathers the
 * values from the exception record and the fault facts, then passes them to the General,
 * call-stack and modules builders, which take only prepared values and options and so can run
 * without a live fault. JoinOldReport puts the parts together, with the CPU block made by the
 * core. Titles and column labels come from the customized texts by number, so the id ranges used
 * here must match the order of that text table.
 */
#include "faultlog/config-build/report_text.h"

#include "faultlog/config-build/options.h"
#include "faultlog/config-build/virtual_files.h"
#include "faultlog/core/assembler_text.h"
#include "faultlog/core/call_stack.h"
#include "faultlog/core/debug_location.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/report_builder.h"
#include "faultlog/core/report_text.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/text_helpers.h"
#include "platform/process_info.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace faultlog_config {
namespace {

constexpr char kOldCrLf[] = "\r\n";

// Returns at least one line. Text that ends in a line break yields a last empty line: "a" plus CR
// LF gives "a" and "".
std::vector<std::string> splitOldLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (true) {
        const size_t at = text.find(kOldCrLf, from);
        if (at == std::string::npos) {
            lines.push_back(text.substr(from));
            return lines;
        }
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
}

// The General groups: numbered from 1, items numbered whether shown or not, values as they are.
class TOldLogItem {
public:
    // Writes a single "-" as a placeholder underline, since the width is known only when GetText
    // sees the items. The empty line put before later groups is what GetText uses to find where a
    // group ends.
    void AddHeader(const std::string& title) {
        ++header_;
        item_ = 0;
        if (!text_.empty())
            text_ += std::string(kOldCrLf) + kOldCrLf;
        text_ += title + ":" + kOldCrLf + "-";
    }
    // The number advances even for a hidden item, so numbers stay fixed whatever is shown: with
    // 2.1 to 2.4 hidden, the message is still 2.5.
    void AddItem(const std::string& label, const std::string& value, bool show) {
        ++item_;
        if (show)
            text_ += std::string(kOldCrLf) + "  " + std::to_string(header_) + "." +
                     std::to_string(item_) + " " + label + ": " + value;
    }
    // Lays out the raw text in one pass: drops groups without items, aligns the colons and sizes
    // the underlines. It needs ": " in each item line and no CR LF inside a label or value,
    // because a broken line would be measured as an item of its own. BuildOldReport blanks control
    // characters in the values beforehand.
    std::string GetText() const {
        if (text_.empty())
            return {};
        std::vector<std::string> lines = splitOldLines(text_);
        // Item lines start with two blanks, so a group title must not.
        auto isTitle = [](const std::string& l) { return !l.empty() && l.rfind("  ", 0) != 0; };
        for (size_t i = 0; i < lines.size();) {
            if (!isTitle(lines[i])) {
                ++i;
                continue;
            }
            // A title whose third line is empty or absent has no shown items. Title, underline and
            // the following empty line go together; the last group has only two lines, hence the
            // min. The index stays, as the next title has moved into its place.
            if (i + 2 >= lines.size() || lines[i + 2].empty()) {
                lines.erase(lines.begin() + static_cast<long>(i),
                            lines.begin() + static_cast<long>(std::min(i + 3, lines.size())));
                continue;
            }
            // Colons align; the underline runs as long as the longest item line.
            size_t end = i + 2;
            size_t width = 0;
            while (end < lines.size() && !lines[end].empty())
                width = std::max(width, lines[end++].find(": "));
            size_t longest = 0;
            // Pads each label to the furthest colon. "  1.1 Name: a" has its colon at 10 and "
            // 1.2 Version: b" at 13, so the first gets three blanks, both lines become 16 long and
            // the underline is 16 dashes.
            for (size_t k = i + 2; k < end; ++k) {
                const size_t colon = lines[k].find(": ");
                lines[k] =
                    faultlog::PadRight(lines[k].substr(0, colon), width) + lines[k].substr(colon);
                longest = std::max(longest, lines[k].size());
            }
            lines[i + 1] = std::string(longest, '-');
            i = end;
        }
        std::string text;
        for (const std::string& l : lines)
            text += l + kOldCrLf;
        return text;
    }

private:
    // Raw text in the form AddHeader and AddItem leave it; GetText works on a copy and can be
    // called again.
    std::string text_;
    int header_ = 0;
    int item_ = 0;
};

// Draws a title, the label row and the data rows between borders, with an empty line after. The
// widths are a copy that starts from the caller's minimum and grows to the longest cell; without
// rows the label row is followed by two borders.
std::string oldTable(const std::string& title, const std::vector<std::string>& labels,
                     std::vector<size_t> widths,
                     const std::vector<std::vector<std::string>>& rows) {
    for (const auto& r : rows)
        for (size_t i = 0; i < widths.size() && i < r.size(); ++i)
            widths[i] = std::max(widths[i], r[i].size());
    // One character for each column separator and both edges: widths 10 and 5 give 3 + 15 = 18
    // dashes.
    size_t total = widths.size() + 1;
    for (size_t w : widths)
        total += w;
    const std::string border(total, '-');
    std::string text = title + ":" + kOldCrLf + border + kOldCrLf +
                       faultlog::TableRow(labels, widths) + border + kOldCrLf;
    for (const auto& r : rows)
        text += faultlog::TableRow(r, widths);
    return text + border + kOldCrLf + kOldCrLf;
}

// The column labels must have consecutive text ids, in column order.
std::vector<std::string> oldLabels(const TMishapModuleOptions& o, int first, int count) {
    std::vector<std::string> labels;
    for (int id = first; id < first + count; ++id)
        labels.push_back(o.GetCustomizedTexts(id));
    return labels;
}

// "/usr/lib/a.so" gives "/usr/lib", "/a.so" gives "/", and a name without a slash gives an empty
// folder.
std::string oldFolder(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : fileName.substr(0, slash);
}

} // namespace

std::string BuildOldGeneralText(const TMishapModuleOptions& o, const TOldGeneralValues& v) {
    // Groups: (title text, first bit, item count); labels run from text 20 on with the bits.
    struct TGroup {
        int Title, FirstBit, Count;
    };
    // The groups cover bits 0 to 22 without a gap. Their titles sit in the same id run as the
    // labels, each just before its group's first label.
    static const TGroup groups[] = {{19, 0, 4}, {24, 4, 5}, {30, 9, 4}, {35, 13, 6}, {42, 19, 4}};
    TOldLogItem items;
    for (const TGroup& g : groups) {
        items.AddHeader(o.GetCustomizedTexts(g.Title));
        // Each title passed shifts the labels by one more id. Bit 3 has text 23, title 24 comes
        // between, and bit 4 has 4 + 20 + 1 = 25; the last, bit 22, has 22 + 20 + 4 = 46.
        for (int bit = g.FirstBit; bit < g.FirstBit + g.Count; ++bit)
            items.AddItem(o.GetCustomizedTexts(bit + 20 + (bit >= 4) + (bit >= 9) + (bit >= 13) +
                                               (bit >= 19)),
                          v[static_cast<size_t>(bit)], o.ShowOption(bit));
    }
    return std::string(kOldReportHeader) + kOldCrLf + kOldCrLf + items.GetText();
}

std::string BuildOldCallStackTable(const TMishapModuleOptions& o,
                                   const std::vector<TOldStackRow>& rows) {
    // Texts 47 to 52 label the six columns, in the order of the cells below.
    const std::vector<std::string> labels = oldLabels(o, 47, 6);
    std::vector<size_t> widths = faultlog::LabelWidths(labels);
    // Keeps the address column at its usual width even when the label is short or no row is
    // listed.
    widths[0] = std::max<size_t>(widths[0], faultlog::kAddressColumn);
    std::vector<std::vector<std::string>> cells;
    for (const TOldStackRow& r : rows) {
        // Callers may pass the whole stack; rows of other detail are left out here.
        if (r.Detail < 2 || r.Detail > 4)
            continue;
        cells.push_back({faultlog::AddressText(r.Address), r.Module, r.Unit, r.Class, r.Procedure,
                         r.Line == 0 ? std::string() : std::to_string(r.Line)});
    }
    return oldTable(o.GetCustomizedTexts(7), labels, widths, cells);
}

std::string BuildOldModulesTable(const TMishapModuleOptions& o,
                                 const std::vector<TOldModuleRow>& rows) {
    // Texts 62 to 67. The file path is split over two columns, the name in the second and the
    // folder in the last.
    const std::vector<std::string> labels = oldLabels(o, 62, 6);
    std::vector<size_t> widths = faultlog::LabelWidths(labels);
    widths[0] = std::max<size_t>(widths[0], faultlog::kAddressColumn);
    std::vector<std::vector<std::string>> cells;
    for (const TOldModuleRow& m : rows)
        cells.push_back({faultlog::AddressText(m.Handle), faultlog::ExtractFileName(m.FileName),
                         m.Description, m.Version, std::to_string(m.Size), oldFolder(m.FileName)});
    return oldTable(o.GetCustomizedTexts(9), labels, widths, cells);
}

std::string JoinOldReport(const std::string& general, const std::string& tables,
                          const std::string& cpu) {
    // The General text already ends in a line break, so one more makes an empty line before the
    // tables.
    return general + kOldCrLf + tables + kOldCrLf + kOldCrLf + cpu;
}

std::string OldReportMessage(const std::string& message) {
    if (message.empty())
        return "Unknown error message.";
    // Only the last character counts: "Access violation" gets a full stop, and so does a text
    // ending in "!".
    return message.back() == '.' ? message : message + ".";
}

// Uses fixed English names, because mail headers need them whatever the user's locale.
std::string OldDateText(faultlog::TDateTime local, int offsetMinutes) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const faultlog::TDecodedDateTime d = faultlog::DecodeDateTime(local);
    // Division cuts toward zero and the minutes are dropped: 330 gives +0500 and -210 gives -0300.
    const int hours = offsetMinutes / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d00", hours < 0 ? '-' : '+', hours < 0 ? -hours : hours);
    char text[64];
    // The remainders keep both table indexes in range; month 1 maps to index 0 and month 12 to 11.
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %s", days[d.DayOfWeek % 7], d.Day,
                  months[(d.Month + 11) % 12], d.Year, d.Hour, d.Minute, d.Second, zone);
    return text;
}

int StandardOffsetMinutes() {
    // Sets timezone, so it must run before the read. The value is in seconds west of UTC and
    // leaves out daylight saving; an hour east is -3600 and comes back as 60.
    tzset();
    return static_cast<int>(-timezone / 60);
}

std::string OldParametersText(const std::vector<std::string>& arguments) {
    std::string text;
    // An empty argument still shows as a pair of quotes. Quotes inside an argument are not
    // escaped, so the text is for reading and not for splitting again.
    for (const std::string& a : arguments)
        text += (text.empty() ? "\"" : " \"") + a + "\"";
    return text;
}

std::string BuildOldReport(const TMishapModuleOptions& o, faultlog::TMishapExceptionRecord& record,
                           const faultlog::TFaultFacts& facts) {
    using namespace faultlog;
    std::shared_ptr<TMishapStackList> stack = record.CallStack;
    // Reuses the record's stack only if it has a resolver, which is needed below for the facts and
    // the CPU text. Otherwise a stack is built from the record's own facts, or from a shared copy
    // of the given ones, and stored in the record for later users.
    if (!stack || !stack->Resolver) {
        auto shared = record.Facts ? record.Facts : std::make_shared<TFaultFacts>(facts);
        stack = BuildReportCallStack(std::make_shared<TLocationResolver>(shared), 0x0F);
        record.CallStack = stack;
    }
    TLocationResolver& resolver = *stack->Resolver;
    const TGeneralFacts g = GatherGeneralFacts(record, facts, resolver);
    const int zone = StandardOffsetMinutes();

    // Indexed by TShowOption. Every value is filled in even if its bit is off; BuildOldGeneralText
    // decides what is shown.
    TOldGeneralValues v;
    v[AppStartDate] = g.StartTime ? OldDateText(g.StartTime, zone) : std::string();
    v[AppName] = g.MainModuleDescription.empty() ? ExtractFileName(g.MainModuleFile)
                                                 : g.MainModuleDescription;
    v[AppVersionNumber] = g.MainModuleVersion;
    std::vector<std::string> arguments = platform::commandLine();
    // The first entry is the program itself, not a parameter.
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    v[AppParameters] = OldParametersText(arguments);
    v[ExcDate] = OldDateText(g.ExceptionTime, zone);
    v[ExcAddress] = g.ExceptionAddress ? AddressText(g.ExceptionAddress) : std::string();
    v[ExcModule] = ExtractFileName(g.ExceptionModuleFile);
    std::string type = g.ExceptionType, message = g.ExceptionMessage;
    // Texts the raising module noted for its exception stand in for the object's, once.
    if (const TModuleFacts* m = facts.ModuleOf(g.ExceptionAddress)) {
        // This must come before the type and message are stored, so that the fallback texts and
        // the closing full stop also apply to noted texts.
        std::string noted, notedMessage;
        if (TakeExceptFile(static_cast<uintptr_t>(m->Base), noted, notedMessage, facts.ProcessId)) {
            type = noted;
            message = notedMessage;
        }
    }
    v[ExcType] = type.empty() ? "Unknown exception type." : type;
    v[ExcMessage] = OldReportMessage(message);
    v[ActCtlsFormClass] = g.FormClass;
    v[ActCtlsFormText] = g.FormText;
    v[ActCtlsControlClass] = g.ControlClass;
    v[ActCtlsControlText] = g.ControlText;
    v[CmpName] = g.ComputerName;
    v[CmpUser] = g.UserId;
    v[CmpTotalMemory] = g.TotalMemory;
    v[CmpFreeMemory] = g.FreeMemory;
    v[CmpTotalDisk] = g.DiskKnown ? DiskText(g.TotalDisk) : std::string();
    v[CmpFreeDisk] = g.DiskKnown ? DiskText(g.FreeDisk) : std::string();
    v[OSType] = g.SystemType;
    v[OSBuildN] = g.SystemBuild;
    v[OSUpdate] = g.SystemUpdate;
    v[OSLanguage] = g.SystemLanguage;
    // Control characters of one-line values become blanks.
    for (std::string& value : v)
        for (char& c : value)
            if (static_cast<unsigned char>(c) < 32)
                c = ' ';

    std::vector<TOldStackRow> rows;
    // All entries are copied, as the table builder picks by detail. An address outside the known
    // modules keeps an empty module name.
    for (size_t i = 0; i < stack->Count(); ++i) {
        const TMishapDebugInfo& e = stack->Items(i);
        TOldStackRow r;
        r.Detail = e.Detail;
        r.Address = e.Address;
        if (const TModuleFacts* m = facts.ModuleOf(e.Address))
            r.Module = ExtractFileName(m->Path);
        r.Unit = e.UnitName;
        r.Class = e.ClassName;
        r.Procedure = e.ProcName;
        r.Line = e.Line;
        rows.push_back(std::move(r));
    }
    std::vector<TOldModuleRow> modules;
    for (const TModuleRow& m : ModuleRowsOf(facts))
        modules.push_back({m.Handle, m.FileName, m.Description, m.Version, m.Size});

    std::string general = BuildOldGeneralText(o, v);
    // Kept in the record separately, since the returned report has the tables and CPU text joined
    // on.
    record.GeneralText = general;
    // The CPU block of the core, under this build's labels.
    faultlog::TMishapModuleOptions labels("");
    // A temporary core options object carries the three CPU labels: older 68 to 70 go to core 141
    // to 143. The live core options are not touched.
    labels.SetCustomizedTexts(141, o.GetCustomizedTexts(68));
    labels.SetCustomizedTexts(142, o.GetCustomizedTexts(69));
    labels.SetCustomizedTexts(143, o.GetCustomizedTexts(70));
    // There may be no stack block for the faulting thread; the address is then passed as 0.
    const TMemoryBlock* stackBlock = facts.Block(TBlockRole::Stack, facts.ThreadId);
    const std::string cpu =
        BuildCpuText(labels, facts.Registers, resolver, stackBlock ? stackBlock->Address : 0,
                     facts.ExceptionAddress);
    return JoinOldReport(general,
                         BuildOldCallStackTable(o, rows) + BuildOldModulesTable(o, modules), cpu);
}

} // namespace faultlog_config
