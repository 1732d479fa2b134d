#pragma once
// The XML copy of a log that goes with a sent report: each report cut into its sections by the
// dash lines and table rows of the report text, every section written as elements whose data
// sit in attributes. Two spaces per level, CR LF line ends, UTF-8, no declaration.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace faultlog {

class TLogFile;
class TMishapModuleOptions;
class TXMLItem;

// The children of an element, owned.
class TXMLItems {
public:
    TXMLItem* Add(const std::string& name);
    size_t Count() const { return items_.size(); }
    TXMLItem* Items(size_t index) const { return items_.at(index).get(); }

private:
    std::vector<std::unique_ptr<TXMLItem>> items_;
};

class TXMLItem {
public:
    explicit TXMLItem(std::string name) : Name(std::move(name)) {}

    std::string Name;
    std::string Text;
    // In the order they were added; values are ANSI text.
    std::vector<std::pair<std::string, std::string>> Attributes;
    TXMLItems Items;
    TXMLItem* Parent = nullptr;

    void AddAttribute(const std::string& name, const std::string& value);
    TXMLItem* AddChild(const std::string& name);
    // The element with its descendants, ending with CR LF.
    std::string GetXML() const;
};

// ---- The sections of one report text ("" when a section cannot be found)

// The first line after "MishapLog ".
std::string ReportVersion(const std::string& report);
// From the end of the dash line above the call stack's header row: with `byBlankLines` the
// start of the n-th part after it that follows a blank line, else the first dash of the n-th
// section's dash line after it; npos when there is none.
size_t TablePosition(const std::string& report, int n, bool byBlankLines);
std::string GeneralSection(const std::string& report);
std::string CallStackSection(const std::string& report);
std::string ModulesSection(const std::string& report);
std::string ProcessesSection(const std::string& report);
std::string AssemblerSection(const std::string& report);
std::string CPUSection(const std::string& report);
std::string ReproduceSection(const std::string& report);

// The "Log" element of one report; enciphered names of the call stack are shown with the
// password when it fits.
std::unique_ptr<TXMLItem> ReportXMLItem(const std::string& report, const std::string& password);
// The element of report `index` of the log, and the whole log as a "Doc" element.
std::string ReportXML(const TLogFile& log, int index);
std::string LogXML(const TLogFile& log);
// Writes LogXML to the file; throws classlib::EStreamError when it cannot.
void SaveXMLToFile(const TLogFile& log, const std::string& fileName);

// With SendFlags 0x0008: the XML copy of the send's log copy (the log or report being sent),
// written as a new private file in the send's folder, for the sending to attach. Throws
// classlib::EStreamError when it cannot be written.
void ExportLogXML(const TMishapModuleOptions& options, const std::string& folder);

} // namespace faultlog
