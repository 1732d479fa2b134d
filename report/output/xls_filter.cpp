#include "report/output/xls_filter.h"

#include "classlib/format/format_settings.h"
#include "classlib/format/number_format.h"
#include "platform/text_codec.h"
#include "report/core/engine_texts.h"
#include "report/core/environment.h"
#include "report/core/ev_result.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/output/progress_form.h"

#include <QApplication>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>
#include <cstring>

namespace report {

namespace {
constexpr int SBkXLSName = 65246;        // "Excel spreadsheet"
constexpr int SBkXLSDescription = 65247; // "Excel file format"
constexpr const char* XLGlobRow = "___XLGlobRow";
constexpr const char* WritingXLSCaption = "Writing XLS file...";

TBkExportFilterClass xlsFilterClass() {
    return BkExportFilterClassOf<TBkXLSFilter>("TBkXLSFilter");
}

void putU16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

TBkEvEnvironment* environmentOf(classlib::TComponent* owner) {
    auto* rep = dynamic_cast<TCustomBriskRep*>(owner);
    return rep ? rep->Functions() : nullptr;
}

// The constant's value; nothing when the environment lacks it.
std::optional<int32_t> globalRow(TBkEvEnvironment* env) {
    if (!env || !env->FindEntry(XLGlobRow))
        return std::nullopt;
    TBkEvResult result;
    env->Value(XLGlobRow, result);
    return BkEvResultToInt(result);
}

// The code page as the first binary version names it: Windows Latin 1 has a number of its own.
uint16_t biffCodePage(int codePage) {
    return codePage == platform::CP_WINDOWS_1252 ? 0x8001 : static_cast<uint16_t>(codePage);
}

void setGlobalRow(TBkEvEnvironment* env, int32_t row) {
    if (!env)
        return;
    if (!env->FindEntry(XLGlobRow))
        env->AddFunction(XLGlobRow, "0");
    if (TBkEvElement* c = env->GetConstant(XLGlobRow)) {
        TBkEvEnvironment::SetIntegerConstant(c, row);
    } else {
        // Not prepared yet: the expression itself carries the value.
        env->DeleteFunction(XLGlobRow);
        env->AddFunction(XLGlobRow, std::to_string(row));
    }
}
} // namespace

TBkXLSFilter::TBkXLSFilter(std::string fileName) : TBkAbstractExportFilter(std::move(fileName)) {}

std::string TBkXLSFilter::GetDescription() {
    return BkLoadStr(SBkXLSDescription);
}
std::string TBkXLSFilter::GetExtension() {
    return "XLS";
}
std::string TBkXLSFilter::GetFilterName() {
    return BkLoadStr(SBkXLSName);
}

void TBkXLSFilter::Start(int paperWidth, int paperHeight, classlib::TFont* font) {
    if (concatenating_ && reportNumber_ > 0)
        return;
    TBkAbstractExportFilter::Start(paperWidth, paperHeight, font);
    lastSheetRow_ = -1;
}

void TBkXLSFilter::WriteRecordHeader(uint16_t type, uint16_t length) {
    std::string h;
    putU16(h, type);
    putU16(h, length);
    WriteToStream(h);
}

void TBkXLSFilter::CreateStream(const std::string& fileName) {
    TBkAbstractExportFilter::CreateStream(fileName);
    usedRows_ = usedColumns_ = 0;
    // A worksheet of the first binary version throughout: its BOF, then records of that version
    // only, so that every reader takes the cells in the form the BOF announces.
    WriteRecordHeader(0x0009, 4);
    std::string bof;
    putU16(bof, 0x0002);
    putU16(bof, 0x0010);
    WriteToStream(bof);
    // The code page the texts are in; without it readers guess, and accented letters fail.
    WriteRecordHeader(0x0042, 2);
    std::string codePage;
    putU16(codePage, biffCodePage(platform::activeCodePage()));
    WriteToStream(codePage);
    // One font and the cell format that uses it: some readers drop cells whose format is missing.
    const std::string fontName = "Arial";
    WriteRecordHeader(0x0031, static_cast<uint16_t>(5 + fontName.size()));
    std::string font;
    putU16(font, 200); // 10 points in twips
    putU16(font, 0);
    font += static_cast<char>(fontName.size());
    font += fontName;
    WriteToStream(font);
    // The general number format, which the cell format names: without it readers take numbers
    // for text.
    const std::string general = "General";
    WriteRecordHeader(0x001E, static_cast<uint16_t>(1 + general.size()));
    WriteToStream(static_cast<char>(general.size()) + general);
    WriteRecordHeader(0x0043, 4);
    WriteToStream(std::string(4, '\0'));
    dimensionsAt_ = Stream()->pos();
    WriteRecordHeader(0x0000, 8);
    WriteToStream(std::string(8, '\0')); // the extent goes in when the file closes
    setGlobalRow(environmentOf(Owner()), 0);
}

void TBkXLSFilter::CloseStream() {
    if (!Stream())
        return;
    WriteRecordHeader(0x000A, 0);
    if (dimensionsAt_ >= 0) {
        const long long end = Stream()->pos();
        std::string dims;
        putU16(dims, 0);
        putU16(dims, static_cast<uint16_t>(std::min(usedRows_, 0xFFFF)));
        putU16(dims, 0);
        putU16(dims, static_cast<uint16_t>(std::min(usedColumns_, 0xFFFF)));
        if (Stream()->seek(dimensionsAt_ + 4)) {
            WriteToStream(dims);
            Stream()->seek(end);
        }
    }
    TBkAbstractExportFilter::CloseStream();
}

void TBkXLSFilter::WriteData(TCellType cellType, int row, int column, const std::string& text) {
    if (row < 0 || row > 0xFFFF || column < 0 || column > 0xFFFF)
        return;
    std::string rec;
    putU16(rec, static_cast<uint16_t>(row));
    putU16(rec, static_cast<uint16_t>(column));
    rec.append(3, '\0');
    int32_t integer = 0;
    if (cellType == CellInteger &&
        (!classlib::TryStrToInt(text, integer) || integer < 0 || integer > 0xFFFF)) {
        // The integer cell holds 0 to 65535 only; others go as floating-point numbers.
        cellType = CellDouble;
    }
    switch (cellType) {
    case CellInteger:
        WriteRecordHeader(0x0002, 9);
        putU16(rec, static_cast<uint16_t>(integer));
        break;
    case CellDouble: {
        WriteRecordHeader(0x0003, 15);
        double v = 0;
        classlib::TryStrToFloat(text, v);
        rec.append(reinterpret_cast<const char*>(&v), 8);
        break;
    }
    case CellLabel: {
        const size_t n = std::min<size_t>(text.size(), 255);
        WriteRecordHeader(0x0004, static_cast<uint16_t>(8 + n));
        rec += static_cast<char>(n);
        rec.append(text, 0, n);
        break;
    }
    default:
        return;
    }
    WriteToStream(rec);
    usedRows_ = std::max(usedRows_, row + 1);
    usedColumns_ = std::max(usedColumns_, column + 1);
}

void TBkXLSFilter::StorePage() {
    TBkEvEnvironment* env = environmentOf(Owner());
    auto* rep = dynamic_cast<TCustomBriskRep*>(Owner());
    int row = 0;
    bool continuation = false;
    if (const std::optional<int32_t> global = globalRow(env)) {
        row = *global;
        continuation = row > 0;
    }
    if (reportNumber_ > 0)
        row = lastSheetRow_;
    const int lines = GetLinecount();
    if (!continuation && lines > 0) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (auto* form = dynamic_cast<TBkProgressForm*>(*it)) {
                form->SetCaption(WritingXLSCaption);
                break;
            }
    }
    const classlib::TFormatSettings& fs = classlib::FormatSettings();
    int shown = -1;
    for (int line = 1; line <= lines; ++line, ++row) {
        // The progress moves, and the window answers, once a percent.
        if (const int percent = line * 100 / lines;
            percent != shown && rep && !continuation && rep->ReportPrinter()) {
            shown = percent;
            rep->ReportPrinter()->SetProgress(percent);
            QCoreApplication::processEvents();
        }
        for (int column = 1; column <= ColumnCount(); ++column) {
            const std::string text = GetText(column, line);
            if (text.empty())
                continue;
            std::string number = text;
            number.erase(std::remove(number.begin(), number.end(), fs.ThousandSeparator),
                         number.end());
            double v = 0;
            if (classlib::TryStrToFloat(number, v, fs))
                WriteData(CellDouble, row, column - 1, number);
            else
                WriteData(CellLabel, row, column - 1, text);
        }
    }
    lastSheetRow_ = std::max(lastSheetRow_, row);
    setGlobalRow(env, row);
}

void TBkXLSFilter::Finish() {
    ++reportNumber_;
    if (!concatenating_)
        TBkAbstractExportFilter::Finish();
}

void TBkXLSFilter::EndConcat() {
    concatenating_ = false;
    Finish();
}

TBkExcelFilter::TBkExcelFilter(classlib::TComponent* owner) : ComponentObject(owner) {
    BkExportFilterLibrary().AddFilter(xlsFilterClass());
}

TBkExcelFilter::~TBkExcelFilter() {
    BkExportFilterLibrary().RemoveFilter(xlsFilterClass());
}

} // namespace report
