#pragma once
// The older build's report text: the header line and the General section of its 23 items
// (ShowOptions bit i shows item i), the call-stack and modules tables, and the CPU block. Values
// go in as the report shows them; what they are comes from the live facts or from a test.
#include "faultlog/core/date_time.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace faultlog {
struct TFaultFacts;
struct TMishapExceptionRecord;
} // namespace faultlog

namespace faultlog_config {

class TMishapModuleOptions;

inline constexpr char kOldReportHeader[] = "MishapLog 4.5.4";

// The General values by their TShowOption bit.
using TOldGeneralValues = std::array<std::string, 23>;

struct TOldStackRow {
    uint8_t Detail = 0; // rows of detail 2 to 4 are listed
    uint64_t Address = 0;
    std::string Module, Unit, Class, Procedure;
    int32_t Line = 0;
};

struct TOldModuleRow {
    uint64_t Handle = 0;
    std::string FileName; // with its folder
    std::string Description, Version;
    uint32_t Size = 0;
};

// The header line, an empty line and the groups that have shown items; colons aligned.
std::string BuildOldGeneralText(const TMishapModuleOptions& options,
                                const TOldGeneralValues& values);
std::string BuildOldCallStackTable(const TMishapModuleOptions& options,
                                   const std::vector<TOldStackRow>& rows);
std::string BuildOldModulesTable(const TMishapModuleOptions& options,
                                 const std::vector<TOldModuleRow>& rows);
// General + CR LF + tables + CR LF CR LF + CPU text.
std::string JoinOldReport(const std::string& general, const std::string& tables,
                          const std::string& cpu);

// Item 2.5: a "." ends a text that is not empty and has none; the fallback when empty.
std::string OldReportMessage(const std::string& message);
// The date text of reports and mail headers: "Sun, 13 Dec 2026 03:46:05 +0100", with the
// zone's standard offset east of UTC in minutes (whole hours are shown).
std::string OldDateText(faultlog::TDateTime local, int standardOffsetMinutes);
int StandardOffsetMinutes();
// Every argument in double quotes, separated by single blanks.
std::string OldParametersText(const std::vector<std::string>& arguments);

// The report of a handled exception in this build's form, from the core's record and facts.
std::string BuildOldReport(const TMishapModuleOptions& options,
                           faultlog::TMishapExceptionRecord& record,
                           const faultlog::TFaultFacts& facts);

} // namespace faultlog_config
