/*
 * Writes each page's text grid as quoted fields, one output line per grid line. StorePage builds
 * the lines from the base class's grid and sends them to its stream. The separator is one value
 * for the whole program, which the filter component resets when it is created.
 */
#include "report/output/csv_filter.h"

#include "report/core/engine_texts.h"

namespace report {

namespace {
constexpr int SBkCSVName = 65240;        // "Comma Separated"
constexpr int SBkCSVDescription = 65241; // "Comma separated text file"

char& csvSeparator() {
    static char separator = ',';
    return separator;
}

TBkExportFilterClass csvFilterClass() {
    return BkExportFilterClassOf<TBkCommaSeparatedFilter>("TBkCommaSeparatedFilter");
}
} // namespace

char BkCSVSeparator() {
    return csvSeparator();
}
void SetBkCSVSeparator(char separator) {
    csvSeparator() = separator;
}

TBkCommaSeparatedFilter::TBkCommaSeparatedFilter(std::string fileName)
    : TBkAbstractExportFilter(std::move(fileName)) {}

std::string TBkCommaSeparatedFilter::GetDescription() {
    return BkLoadStr(SBkCSVDescription);
}
std::string TBkCommaSeparatedFilter::GetExtension() {
    return "CSV";
}
std::string TBkCommaSeparatedFilter::GetFilterName() {
    return BkLoadStr(SBkCSVName);
}

void TBkCommaSeparatedFilter::StorePage() {
    // Read once per page, so a change of separator takes effect from the next page stored.
    const char separator = BkCSVSeparator();
    // Lines and columns count from 1. An empty cell still gives a pair of quotes, which keeps the
    // columns aligned, and a field 5" becomes "5""".
    for (int line = 1; line <= GetLinecount(); ++line) {
        std::string out;
        for (int column = 1; column <= ColumnCount(); ++column) {
            out += '"';
            // A quote inside a field is doubled, so that readers keep the field whole.
            for (char c : GetText(column, line)) {
                if (c == '"')
                    out += '"';
                out += c;
            }
            out += '"';
            if (column < ColumnCount())
                out += separator;
        }
        WriteLnToStream(out);
    }
}

TBkCSVFilter::TBkCSVFilter(classlib::TComponent* owner) : ComponentObject(owner) {
    // Creating a component discards a separator set earlier, so set another one only afterwards.
    SetBkCSVSeparator(',');
    BkExportFilterLibrary().AddFilter(csvFilterClass());
}

TBkCSVFilter::~TBkCSVFilter() {
    BkExportFilterLibrary().RemoveFilter(csvFilterClass());
}

} // namespace report
