#pragma once
// The report text: the header line, the General section with its numbered items, the call
// stack, modules and processes tables, and the places of the Assembler and CPU sections. Labels
// are the customizable texts of the options, so translated options give a translated report
// with the same layout. Everything here formats given facts; what the facts are comes from
// report_builder.h (live) or from a test.
//
// 64-bit layout: addresses, handles and registers are 16 upper-case hex digits everywhere, and
// every column that a 32-bit report fixed at 8 characters is 8 characters wider.
#include "faultlog/core/date_time.h"
#include "faultlog/core/system_info.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace faultlog {

class TMishapModuleOptions;
class TMishapStackList;
struct TFaultFacts;
struct TMishapDebugInfo;

constexpr int kAddressDigits = 16;
// The 32-bit report's 8 columns for an address, widened.
constexpr size_t kAddressColumn = 8 + (kAddressDigits - 8);

// An address (or register) as 16 upper-case hex digits.
std::string AddressText(uint64_t value);

// Text builder of one numbered group sequence: groups of items "  <group>.<item> Label: value",
// items numbered by their place whether shown or not.
class TLogItem {
public:
    explicit TLogItem(int32_t firstHeader = 0) : FFirstHeader(firstHeader) { Clear(); }
    void Clear();
    void AddHeader(const std::string& title);
    void AddItem(const std::string& label, const std::string& value, bool show);
    // The text with empty groups removed, colons aligned and underlines widened; CR LF after
    // every line.
    std::string GetText() const;

private:
    std::string FString;
    int32_t FHeaderNo = 0;
    int32_t FItemNo = 0;
    int32_t FFirstHeader = 0;
};

// Title + ":" CR LF, a run of "-" one longer than the title, CR LF CR LF.
std::string EmptySection(const std::string& title);
// Characters that cannot be shown (control characters 0 to 31 and 127) become "?".
std::string FilterCharacters(std::string_view text);

// ---- General section

// The values of the General items, as raw as their forms depend on the report (dates, the
// locale's decimal separator); texts for the rest.
struct TGeneralFacts {
    // Application
    TDateTime StartTime = 0;
    std::string MainModuleFile;
    std::string MainModuleDescription;
    std::string MainModuleVersion;
    std::string Parameters;
    TDateTime CompilationDate = 0; // local; 0 when the main module records none
    // Exception
    TDateTime ExceptionTime = 0;
    uint64_t ExceptionAddress = 0;
    std::string ExceptionModuleFile;
    std::string ExceptionModuleDescription;
    std::string ExceptionModuleVersion;
    std::string ExceptionType;
    std::string ExceptionMessage;
    std::string BugId;
    std::string Note; // what was wrong with the facts, when anything was
    // User
    std::string UserId, UserName, Email, Company, Privileges;
    // Active controls (shown only for a program with windows)
    bool WindowProgram = true;
    std::string FormClass, FormText, ControlClass, ControlText;
    // Computer
    std::string ComputerName, TotalMemory, FreeMemory;
    bool DiskKnown = false;
    uint64_t TotalDisk = 0, FreeDisk = 0;
    TDateTime SystemUpTime = 0;
    std::string Processor, DisplayMode, DisplayDpi, VideoCard, Printer;
    // Operating system
    std::string SystemType, SystemBuild, SystemUpdate, SystemLanguage, SystemCharset;
    // Network
    TNetworkTexts Network;
};

// The header line of this build's reports.
std::string ReportHeaderLine();
// The header line, an empty line and the General groups of the options' ShowOptions.
std::string BuildGeneralSection(const TMishapModuleOptions& options, const TGeneralFacts& facts);

// ---- Tables

// "|" + every value padded to its column + "|" CR LF.
std::string TableRow(const std::vector<std::string>& values, const std::vector<size_t>& widths);
// The starting column widths of a table: each label's length.
std::vector<size_t> LabelWidths(const std::vector<std::string>& labels);

// The call stack's shown entries, grouped by thread under header rows.
std::string BuildCallStackTable(const TMishapModuleOptions& options, const TMishapStackList& stack,
                                const TFaultFacts& facts);
// The header text of a stack entry's thread block, in the report's form or the dialog's.
std::string ThreadHeaderText(const TMishapModuleOptions& options, const TFaultFacts& facts,
                             uint64_t threadId, bool running, uint8_t role,
                             const std::string& threadName, bool reportForm);

// The header text of a leak block ("+" before it in the report's form).
std::string LeakHeaderText(const TMishapModuleOptions& options, const TMishapDebugInfo& entry,
                           bool reportForm);

struct TModuleRow {
    uint64_t Handle = 0;
    std::string FileName; // with its folder
    std::string Description;
    std::string Version;
    uint32_t Size = 0;
    TDateTime Modified = 0;
};
std::string BuildModulesTable(const TMishapModuleOptions& options,
                              const std::vector<TModuleRow>& modules);
std::string BuildProcessesTable(const TMishapModuleOptions& options,
                                const std::vector<TMishapProcessInfo>& processes);

// ---- The whole text

struct TReportPieces {
    std::string General;        // header line and General section
    std::string Tables;         // call stack, modules and processes (or their empty sections)
    std::string AssemblerTitle; // empty when nothing was listed
    std::string Listing;
    std::string Cpu;
};
// General + CR LF + tables + Assembler title + CR LF + listing + CR LF + CPU text.
std::string JoinReportText(const TReportPieces& pieces);

// The optional groups, numbered 8, go right after the General text and its CR LF; `general`
// grows by them. Custom data: "name=value" lines (shown with ShowOptions bit 47). Request: the
// user's reproduce text.
void AddCustomDataGroup(std::string& text, std::string& general,
                        const TMishapModuleOptions& options, const std::vector<std::string>& lines);
void AddRequestGroup(std::string& text, std::string& general, const TMishapModuleOptions& options,
                     const std::string& reproduceText);
// Puts the address into item 3.3; nothing when the item is hidden.
void SetReportEmail(std::string& text, const std::string& address);

} // namespace faultlog
