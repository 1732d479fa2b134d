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
#include "report/output/spool_file.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <charconv>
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
// A workbook's own number formats are numbered from here.
constexpr uint16_t FirstNumberFormat = 164;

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

std::optional<TBkXLSNumber> BkXLSNumber(std::string_view text, char decimal, char thousands) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string plain; // the digits with a point, as the number is read and printed back
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
        plain += text[i++];
    const size_t first = i;
    int group = 0;
    bool grouped = false;
    const bool grouping = thousands != decimal;
    for (; i < text.size() && (digit(text[i]) || (grouping && text[i] == thousands)); ++i) {
        if (!digit(text[i])) {
            // A separator stands after one to three digits, then after each three.
            if (group == 0 || (grouped && group != 3) || group > 3)
                return std::nullopt;
            grouped = true;
            group = 0;
            continue;
        }
        plain += text[i];
        ++group;
    }
    if (group == 0 || (grouped && group != 3))
        return std::nullopt;
    const size_t integerDigits = plain.size() - (first > 0 ? 1 : 0);
    if (integerDigits > 1 && text[first] == '0')
        return std::nullopt;
    int decimals = 0;
    if (i < text.size() && text[i] == decimal) {
        plain += '.';
        for (++i; i < text.size() && digit(text[i]); ++i, ++decimals)
            plain += text[i];
        if (decimals == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    // A spreadsheet shows 15 significant digits.
    const size_t significant = plain.find_first_not_of("-0.");
    if (significant != std::string::npos &&
        std::count_if(plain.begin() + static_cast<std::ptrdiff_t>(significant), plain.end(),
                      digit) > 15)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value,
                                              std::chars_format::fixed);
    if (error != std::errc() || end != plain.data() + plain.size())
        return std::nullopt;
    // What a spreadsheet shows of the number must be the text's digits: a number beyond what a
    // double holds exactly is kept as the text.
    char back[400];
    const auto printed =
        std::to_chars(back, back + sizeof back, value, std::chars_format::fixed, decimals);
    if (printed.ec != std::errc() ||
        std::string_view(back, static_cast<size_t>(printed.ptr - back)) != plain)
        return std::nullopt;
    if (value == 0 && plain[0] == '-')
        return std::nullopt; // shown as 0
    // A format holds so many places; a text with more stays the text.
    if (decimals > 30)
        return std::nullopt;
    return TBkXLSNumber{value, decimals, grouped};
}

std::string BkXLSNumberFormat(const TBkXLSNumber& number) {
    std::string format = number.Grouped ? "#,##0" : "0";
    if (number.Decimals > 0)
        format += "." + std::string(static_cast<size_t>(number.Decimals), '0');
    return format;
}

TBkXLSFilter::TBkXLSFilter(std::string fileName) : TBkAbstractExportFilter(std::move(fileName)) {}

TBkXLSFilter::~TBkXLSFilter() = default;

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
    spool_ = std::make_unique<TBkSpoolFile>(fileName, fileName);
    sheets_.assign(1, Sheet());
    stringIndex_.clear();
    stringBytesKept_ = 0;
    strings_ = stringUses_ = 0;
    // The first record opens with the two counts.
    stringRecord_.assign(8, '\0');
    firstStringRecord_.clear();
    firstStringRecordDone_ = false;
    numberFormats_.clear();
    setGlobalRow(environmentOf(Owner()), 0);
}

// The string table's record is full (or the table ends): its first record waits in memory for
// the counts, the others go to the spool as CONTINUE records.
void TBkXLSFilter::endStringRecord() {
    if (!firstStringRecordDone_) {
        firstStringRecord_ = std::move(stringRecord_);
        firstStringRecordDone_ = true;
    } else {
        std::string r;
        record(r, 0x003C, stringRecord_);
        spool_->Append(0, r);
    }
    stringRecord_.clear();
}

// A string's index in the table, the string added to it when it is new: its length, its
// option byte and its characters. Where a record is full the table goes on in a CONTINUE
// record; a string split there repeats its option byte at the CONTINUE's start.
uint32_t TBkXLSFilter::sharedString(std::u16string_view text) {
    ++stringUses_;
    if (const auto it = stringIndex_.find(text); it != stringIndex_.end())
        return it->second;
    const uint32_t index = strings_++;
    // Most repeated texts (captions, names of a few values) come early; beyond this a string
    // is written again rather than remembered.
    if (stringIndex_.size() < 100000 && stringBytesKept_ < (8u << 20)) {
        stringIndex_.emplace(text, index);
        stringBytesKept_ += text.size() * 2 + 64;
    }
    const bool wide = wideText(text);
    const size_t charBytes = wide ? 2 : 1;
    // The length and option byte stay with the first character.
    if (stringRecord_.size() + 3 + charBytes > RecordLimit)
        endStringRecord();
    putU16(stringRecord_, static_cast<uint16_t>(text.size()));
    putU8(stringRecord_, wide ? 1 : 0);
    for (;;) {
        const size_t fit = (RecordLimit - stringRecord_.size()) / charBytes;
        const size_t n = std::min(fit, text.size());
        putChars(stringRecord_, text.substr(0, n), wide);
        text.remove_prefix(n);
        if (text.empty())
            break;
        endStringRecord();
        putU8(stringRecord_, wide ? 1 : 0);
    }
    return index;
}

void TBkXLSFilter::CloseStream() {
    // No file (a write to it failed): the base says why.
    if (!Stream()) {
        TBkAbstractExportFilter::CloseStream();
        return;
    }
    endStringRecord();
    for (int k = 0; k < 4; ++k) {
        firstStringRecord_[static_cast<size_t>(k)] =
            static_cast<char>((stringUses_ >> (8 * k)) & 0xFF);
        firstStringRecord_[static_cast<size_t>(4 + k)] =
            static_cast<char>((strings_ >> (8 * k)) & 0xFF);
    }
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
    // The number formats of the numbers' cells, numbered from the first one a workbook may
    // define.
    for (size_t i = 0; i < numberFormats_.size(); ++i) {
        d.clear();
        putU16(d, static_cast<uint16_t>(FirstNumberFormat + i));
        putU16(d, static_cast<uint16_t>(numberFormats_[i].size()));
        putU8(d, 0);
        d.append(numberFormats_[i]);
        record(globals, 0x041E, d);
    }
    const size_t cellFormats = CellFormat + 1 + numberFormats_.size();
    for (size_t i = 0; i < cellFormats; ++i) {
        const bool number = i > CellFormat;
        d.clear();
        putU16(d, 0); // font
        // The general number format, or the cell's own.
        putU16(d, number ? static_cast<uint16_t>(FirstNumberFormat + i - CellFormat - 1) : 0);
        putU16(d, i < CellFormat ? 0xFFF5 : 0x0001);
        putU8(d, 0x20); // bottom-aligned
        putU8(d, 0);
        putU8(d, 0);
        putU8(d, number ? 0x04 : 0); // the number format differs from the style's
        d.append(8, '\0');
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
    record(globals, 0x00FC, firstStringRecord_);
    const std::string eof = [] {
        std::string r;
        record(r, 0x000A, {});
        return r;
    }();

    // Each sheet: its BOF, extent and window, its cells, its EOF.
    std::vector<std::string> heads;
    uint64_t at = globals.size() + spool_->Size(0) + eof.size();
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
        at += head.size() + spool_->Size(i + 1) + eof.size();
        heads.push_back(std::move(head));
    }
    if (at > CompoundStreamLimit)
        formatLimit(QCoreApplication::translate(
                        "TBkXLSFilter",
                        "The report is too large for a spreadsheet file (%1 MB; the format holds "
                        "2047 MB). Nothing was written.")
                        .arg(at / (1024 * 1024)));
    const auto inMemory = [](const std::string& bytes) {
        return TCompoundPart{bytes.size(), [&bytes](const auto& sink) { sink(bytes); }};
    };
    const auto spooled = [this](size_t stream) {
        return TCompoundPart{spool_->Size(stream),
                             [this, stream](const auto& sink) { spool_->Read(stream, sink); }};
    };
    std::vector<TCompoundPart> parts{inMemory(globals), spooled(0), inMemory(eof)};
    for (size_t i = 0; i < sheets_.size(); ++i) {
        parts.push_back(inMemory(heads[i]));
        parts.push_back(spooled(i + 1));
        parts.push_back(inMemory(eof));
    }
    WriteCompoundFile(u"Workbook", parts, [this](std::string_view bytes) { WriteToStream(bytes); });
    spool_.reset();
    sheets_.clear();
    stringIndex_.clear();
    TBkAbstractExportFilter::CloseStream();
}

void TBkXLSFilter::cell(int row, uint16_t type, std::string_view data) {
    const size_t index = static_cast<size_t>(row / SheetRows);
    if (index >= sheets_.size())
        sheets_.resize(index + 1);
    Sheet& sheet = sheets_[index];
    cellRecord_.clear();
    record(cellRecord_, type, data);
    spool_->Append(index + 1, cellRecord_);
    sheet.rows = std::max(sheet.rows, row % SheetRows + 1);
}

uint16_t TBkXLSFilter::numberFormat(const TBkXLSNumber& number) {
    const std::string format = BkXLSNumberFormat(number);
    const auto it = std::find(numberFormats_.begin(), numberFormats_.end(), format);
    const size_t index = static_cast<size_t>(it - numberFormats_.begin());
    if (it == numberFormats_.end())
        numberFormats_.push_back(format);
    return static_cast<uint16_t>(CellFormat + 1 + index);
}

void TBkXLSFilter::writeNumber(int row, int column, double value, uint16_t cellFormat) {
    if (row < 0 || column < 0 || !spool_)
        return;
    if (column >= SheetColumns)
        tooManyColumns(column + 1);
    std::string rec;
    putU16(rec, static_cast<uint16_t>(row % SheetRows));
    putU16(rec, static_cast<uint16_t>(column));
    putU16(rec, cellFormat);
    rec.append(reinterpret_cast<const char*>(&value), 8);
    cell(row, 0x0203, rec);
    Sheet& sheet = sheets_[static_cast<size_t>(row / SheetRows)];
    sheet.columns = std::max(sheet.columns, column + 1);
}

void TBkXLSFilter::WriteData(TCellType cellType, int row, int column, const std::string& text) {
    if (row < 0 || column < 0 || !spool_)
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
        // As the screen shows it: a byte the code page does not read is the replacement
        // character, never a lone surrogate, which spreadsheet readers refuse.
        const QString wide = platform::fromAnsiShown(text);
        if (wide.size() > CellTextLimit)
            formatLimit(QCoreApplication::translate(
                            "TBkXLSFilter", "A text of %1 characters in row %2 is longer than a "
                                            "spreadsheet cell holds (%3). Nothing was written.")
                            .arg(wide.size())
                            .arg(row + 1)
                            .arg(CellTextLimit));
        putU32(rec, sharedString(std::u16string_view(
                        reinterpret_cast<const char16_t*>(wide.utf16()), size_t(wide.size()))));
        break;
    }
    default:
        return;
    }
    cell(row, cellType == CellLabel ? 0x00FD : 0x0203, rec);
    Sheet& sheet = sheets_[static_cast<size_t>(row / SheetRows)];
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
    // The report the rows come from may go while the window answers: its environment with it.
    const QPointer<TCustomBriskRep> alive(rep);
    for (int line = 1; line <= lines; ++line, ++row) {
        // The progress moves, and the window answers, once a percent.
        if (const int percent = line * 100 / lines;
            percent != shown && rep && !continuation && rep->ReportPrinter()) {
            shown = percent;
            rep->ReportPrinter()->SetProgress(percent);
            QCoreApplication::processEvents();
            if (!alive) {
                rep = nullptr;
                env = nullptr;
            }
        }
        for (int column = 1; column <= ColumnCount(); ++column) {
            const std::string text = GetText(column, line);
            if (text.empty())
                continue;
            // A number only where the spreadsheet shows the same text again: telephone numbers
            // keep their "+" and "00", codes their leading zeros.
            // A number's cell format shows it with the text's places and grouping.
            if (const std::optional<TBkXLSNumber> v =
                    BkXLSNumber(text, fs.DecimalSeparator, fs.ThousandSeparator))
                writeNumber(row, column - 1, v->Value, numberFormat(*v));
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

void TBkXLSFilter::Abandon() {
    spool_.reset();
    TBkAbstractExportFilter::Abandon();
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
