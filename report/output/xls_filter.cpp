#include "report/output/xls_filter.h"

#include "classlib/format/format_settings.h"
#include "classlib/format/number_format.h"
#include "platform/text_codec.h"
#include "report/core/engine_texts.h"
#include "report/core/environment.h"
#include "report/core/ev_result.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/output/compound_file.h"
#include "report/output/progress_form.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <optional>

namespace report {

namespace {
constexpr int SBkXLSName = 65246;        // "Excel spreadsheet"
constexpr int SBkXLSDescription = 65247; // "Excel file format"
constexpr const char* XLGlobRow = "___XLGlobRow";
constexpr const char* WritingXLSCaption = "Writing XLS file...";
// A record holds at most this many bytes of data; a longer one goes on in CONTINUE records.
constexpr size_t RecordLimit = 8224;
// The cell format every cell takes: the first after the 15 style formats.
constexpr uint16_t CellFormat = 15;

TBkExportFilterClass xlsFilterClass() {
    return BkExportFilterClassOf<TBkXLSFilter>("TBkXLSFilter");
}

void putU8(std::string& out, uint8_t v) {
    out += static_cast<char>(v);
}

void putU16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void putU32(std::string& out, uint32_t v) {
    putU16(out, static_cast<uint16_t>(v & 0xFFFF));
    putU16(out, static_cast<uint16_t>(v >> 16));
}

void record(std::string& out, uint16_t type, std::string_view data) {
    putU16(out, type);
    putU16(out, static_cast<uint16_t>(data.size()));
    out.append(data);
}

bool wideText(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
}

// The characters of a text, one byte each when all fit in Latin 1, else two.
void putChars(std::string& out, std::u16string_view text, bool wide) {
    for (char16_t c : text) {
        if (wide)
            putU16(out, static_cast<uint16_t>(c));
        else
            putU8(out, static_cast<uint8_t>(c));
    }
}

// A sheet name: a length byte, the option byte and the characters.
void putShortText(std::string& out, std::u16string_view text) {
    const bool wide = wideText(text);
    putU8(out, static_cast<uint8_t>(text.size()));
    putU8(out, wide ? 1 : 0);
    putChars(out, text, wide);
}

std::string bof(uint16_t kind) {
    std::string d;
    putU16(d, 0x0600); // the eighth version
    putU16(d, kind);
    putU16(d, 0x0DBB); // build
    putU16(d, 0x07CC); // year
    putU32(d, 0);      // file history
    putU32(d, 6);      // the lowest version that reads the file
    std::string r;
    record(r, 0x0809, d);
    return r;
}

std::string sheetName(size_t index) {
    return "Sheet" + std::to_string(index + 1);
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

[[noreturn]] void formatLimit(const QString& text) {
    throw EBkError(platform::toAnsi(text));
}

[[noreturn]] void tooManyColumns(int columns) {
    formatLimit(QCoreApplication::translate(
                    "TBkXLSFilter",
                    "The report has %1 columns; a spreadsheet holds %2. Nothing was written.")
                    .arg(columns)
                    .arg(TBkXLSFilter::SheetColumns));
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

void TBkXLSFilter::CreateStream(const std::string& fileName) {
    TBkAbstractExportFilter::CreateStream(fileName);
    sheets_.assign(1, Sheet());
    stringIndex_.clear();
    strings_.clear();
    stringUses_ = 0;
    setGlobalRow(environmentOf(Owner()), 0);
}

uint32_t TBkXLSFilter::sharedString(std::u16string text) {
    ++stringUses_;
    const auto [at, added] =
        stringIndex_.try_emplace(std::move(text), static_cast<uint32_t>(strings_.size()));
    if (added)
        strings_.push_back(&at->first);
    return at->second;
}

// The table of shared strings: its counts, then each string (its length, its option byte and its
// characters). Where a record is full the table goes on in a CONTINUE record; a string split
// there repeats its option byte at the CONTINUE's start.
std::string TBkXLSFilter::sharedStringTable() const {
    std::string out;
    std::string data;
    uint16_t type = 0x00FC;
    const auto flush = [&] {
        record(out, type, data);
        data.clear();
        type = 0x003C;
    };
    putU32(data, stringUses_);
    putU32(data, static_cast<uint32_t>(strings_.size()));
    for (const std::u16string* text : strings_) {
        const bool wide = wideText(*text);
        const size_t charBytes = wide ? 2 : 1;
        // The length and option byte stay with the first character.
        if (data.size() + 3 + charBytes > RecordLimit)
            flush();
        putU16(data, static_cast<uint16_t>(text->size()));
        putU8(data, wide ? 1 : 0);
        std::u16string_view left = *text;
        for (;;) {
            const size_t fit = (RecordLimit - data.size()) / charBytes;
            const size_t n = std::min(fit, left.size());
            putChars(data, left.substr(0, n), wide);
            left.remove_prefix(n);
            if (left.empty())
                break;
            flush();
            putU8(data, wide ? 1 : 0);
        }
    }
    flush();
    return out;
}

void TBkXLSFilter::CloseStream() {
    if (!Stream())
        return;
    // The workbook's own records: version, code page (the texts are UTF-16), window, fonts, the
    // 15 style formats and the cell format, the normal style, the sheets and their strings.
    std::string globals = bof(0x0005);
    std::string d;
    putU16(d, 1200);
    record(globals, 0x0042, d);
    d.clear();
    for (uint16_t v : {0, 0, 0x3000, 0x1E00, 0x0038, 0, 0, 1, 0x0258})
        putU16(d, v);
    record(globals, 0x003D, d);
    // Four fonts: readers number them skipping the fifth, as the format's first writer did.
    d.clear();
    putU16(d, 200); // 10 points in twips
    putU16(d, 0);
    putU16(d, 0x7FFF); // the window text's colour
    putU16(d, 400);    // normal weight
    putU16(d, 0);
    putU8(d, 0);
    putU8(d, 0);
    putU8(d, 0);
    putU8(d, 0);
    putShortText(d, u"Arial");
    for (int i = 0; i < 4; ++i)
        record(globals, 0x0031, d);
    for (int i = 0; i <= CellFormat; ++i) {
        d.clear();
        putU16(d, 0); // font
        putU16(d, 0); // the general number format
        putU16(d, i < CellFormat ? 0xFFF5 : 0x0001);
        putU8(d, 0x20); // bottom-aligned
        d.append(11, '\0');
        putU16(d, 0x20C0); // the window's fill colours
        record(globals, 0x00E0, d);
    }
    d.clear();
    putU16(d, 0x8000); // the built-in style of format 0
    putU8(d, 0);       // Normal
    putU8(d, 0xFF);
    record(globals, 0x0293, d);
    const size_t sheetListAt = globals.size();
    for (size_t i = 0; i < sheets_.size(); ++i) {
        d.clear();
        putU32(d, 0); // the sheet's position, below
        putU16(d, 0); // a visible worksheet
        const std::string name = sheetName(i);
        putShortText(d, std::u16string(name.begin(), name.end()));
        record(globals, 0x0085, d);
    }
    globals += sharedStringTable();
    record(globals, 0x000A, {});

    // Each sheet: its BOF, extent and window, its cells, its EOF.
    std::vector<std::string> heads;
    const std::string eof = [] {
        std::string r;
        record(r, 0x000A, {});
        return r;
    }();
    uint64_t at = globals.size();
    size_t entry = sheetListAt;
    for (size_t i = 0; i < sheets_.size(); ++i) {
        const Sheet& sheet = sheets_[i];
        std::string head = bof(0x0010);
        d.clear();
        putU32(d, 0);
        putU32(d, static_cast<uint32_t>(sheet.rows));
        putU16(d, 0);
        putU16(d, static_cast<uint16_t>(sheet.columns));
        putU16(d, 0);
        record(head, 0x0200, d);
        d.clear();
        putU16(d, i == 0 ? 0x06B6 : 0x00B6); // the first sheet shown and selected
        putU16(d, 0);
        putU16(d, 0);
        putU32(d, 0x40);
        d.append(8, '\0');
        record(head, 0x023E, d);
        if (at > CompoundStreamLimit)
            break; // refused below
        const uint32_t position = static_cast<uint32_t>(at);
        for (int k = 0; k < 4; ++k)
            globals[entry + 4 + k] = static_cast<char>((position >> (8 * k)) & 0xFF);
        entry += 4 + 6 + 2 + sheetName(i).size();
        at += head.size() + sheet.cells.size() + eof.size();
        heads.push_back(std::move(head));
    }
    if (at > CompoundStreamLimit)
        formatLimit(QCoreApplication::translate(
                        "TBkXLSFilter",
                        "The report is too large for a spreadsheet file (%1 MB; the format holds "
                        "2047 MB). Nothing was written.")
                        .arg(at / (1024 * 1024)));
    std::vector<std::string_view> parts{globals};
    for (size_t i = 0; i < sheets_.size(); ++i) {
        parts.push_back(heads[i]);
        parts.push_back(sheets_[i].cells);
        parts.push_back(eof);
    }
    WriteCompoundFile(u"Workbook", parts, [this](std::string_view bytes) { WriteToStream(bytes); });
    sheets_.clear();
    stringIndex_.clear();
    strings_.clear();
    TBkAbstractExportFilter::CloseStream();
}

void TBkXLSFilter::WriteData(TCellType cellType, int row, int column, const std::string& text) {
    if (row < 0 || column < 0)
        return;
    if (column >= SheetColumns)
        tooManyColumns(column + 1);
    std::string rec;
    putU16(rec, static_cast<uint16_t>(row % SheetRows));
    putU16(rec, static_cast<uint16_t>(column));
    putU16(rec, CellFormat);
    switch (cellType) {
    case CellInteger:
    case CellDouble: {
        double v = 0;
        int32_t integer = 0;
        if (cellType == CellInteger && classlib::TryStrToInt(text, integer))
            v = integer;
        else
            classlib::TryStrToFloat(text, v);
        rec.append(reinterpret_cast<const char*>(&v), 8);
        break;
    }
    case CellLabel: {
        const QString wide = platform::fromAnsi(text);
        if (wide.size() > CellTextLimit)
            formatLimit(QCoreApplication::translate(
                            "TBkXLSFilter", "A text of %1 characters in row %2 is longer than a "
                                            "spreadsheet cell holds (%3). Nothing was written.")
                            .arg(wide.size())
                            .arg(row + 1)
                            .arg(CellTextLimit));
        putU32(rec, sharedString(wide.toStdU16String()));
        break;
    }
    default:
        return;
    }
    const size_t index = static_cast<size_t>(row / SheetRows);
    if (index >= sheets_.size())
        sheets_.resize(index + 1);
    Sheet& sheet = sheets_[index];
    record(sheet.cells, cellType == CellLabel ? 0x00FD : 0x0203, rec);
    sheet.rows = std::max(sheet.rows, row % SheetRows + 1);
    sheet.columns = std::max(sheet.columns, column + 1);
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
    if (ColumnCount() > SheetColumns)
        tooManyColumns(ColumnCount());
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
