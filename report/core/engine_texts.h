#pragma once
// The report engine's texts, each found by its fixed identifier (65168 to 65535). Every use loads
// its text at the moment of use, so a replaced table changes the engine's language at once.
#include <map>
#include <string>

namespace report {

constexpr int SBkFirstTextId = 65168;
constexpr int SBkLastTextId = 65535;

// Identifiers that code names.
constexpr int SBkErrorInExpression = 65257;  // "Error in expression : %s"
constexpr int SBkUnknownFunction = 65256;    // "Unknown function : %s"
constexpr int SBkCircularLinking = 65292;    // "Circular linking not allowed"
constexpr int SBkCannotAddComponent = 65329; // "Cannot add a %s component to a report."
constexpr int SBkIllegalNewPage = 65409;     // "Illegal call to NewPage"
constexpr int SBkPrinterNotReady = 65410;    // "BkPrinter not ready"
constexpr int SBkReportBusy = 65418;         // "TBriskRep is busy"
constexpr int SBkErrorLoadingReport = 65358; // "Error loading report"

// The text of an identifier; empty for an identifier the engine does not assign (the class
// library's database texts 65174 to 65183 among them).
std::string BkLoadStr(int id);
bool BkTextExists(int id);

// Replaces the whole table (a translation); ResetEngineTexts brings back the built-in one.
void SetEngineTexts(std::map<int, std::string> table);
void ResetEngineTexts();

// Identifiers of the arrays the engine fills from these texts: paper names by TBkPaperSize
// ordinal (0..69), band type names and band component names by TBkBandType ordinal (0..11).
// 0 for an ordinal out of range.
int PaperNameId(int paperSize);
int BandTypeNameId(int bandType);
int BandComponentNameId(int bandType);

} // namespace report
