/*
 * Translates between Windows device mode values and Qt's printer settings. Paper codes go through
 * a table of sheet sizes in millimetres, which has the last word when Qt's idea of a code differs;
 * trays and resolutions are mapped by switches with a fallback for unknown values. ApplyDeviceMode
 * brings the parts together and sets up a QPrinter from one TDeviceMode. Lengths in the device
 * mode are tenths of a millimetre, so they are divided by 10 on the way to Qt.
 */
#include "classlib/printing/device_mode.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace classlib {

namespace {

constexpr double kInch = 25.4;

// Width comes before length, in millimetres: Letter is 8.5 x 25.4 = 215.9 by 279.4. Several codes
// share one sheet (1, 2 and 18, for example), so a size alone does not settle the code, and the
// row order decides which one PaperCodeOf finds first. Codes 48 and 49 have no row and are treated
// as unknown.
const std::vector<TPaperInfo> kPapers = {
    {1, "Letter", 8.5 * kInch, 11 * kInch},
    {2, "Letter Small", 8.5 * kInch, 11 * kInch},
    {3, "Tabloid", 11 * kInch, 17 * kInch},
    {4, "Ledger", 17 * kInch, 11 * kInch},
    {5, "Legal", 8.5 * kInch, 14 * kInch},
    {6, "Statement", 5.5 * kInch, 8.5 * kInch},
    {7, "Executive", 7.25 * kInch, 10.5 * kInch},
    {8, "A3", 297, 420},
    {9, "A4", 210, 297},
    {10, "A4 Small", 210, 297},
    {11, "A5", 148, 210},
    {12, "B4 (JIS)", 257, 364},
    {13, "B5 (JIS)", 182, 257},
    {14, "Folio", 8.5 * kInch, 13 * kInch},
    {15, "Quarto", 215, 275},
    {16, "10x14", 10 * kInch, 14 * kInch},
    {17, "11x17", 11 * kInch, 17 * kInch},
    {18, "Note", 8.5 * kInch, 11 * kInch},
    {19, "Envelope #9", 3.875 * kInch, 8.875 * kInch},
    {20, "Envelope #10", 4.125 * kInch, 9.5 * kInch},
    {21, "Envelope #11", 4.5 * kInch, 10.375 * kInch},
    {22, "Envelope #12", 4.75 * kInch, 11 * kInch},
    {23, "Envelope #14", 5 * kInch, 11.5 * kInch},
    {24, "C size sheet", 17 * kInch, 22 * kInch},
    {25, "D size sheet", 22 * kInch, 34 * kInch},
    {26, "E size sheet", 34 * kInch, 44 * kInch},
    {27, "Envelope DL", 110, 220},
    {28, "Envelope C5", 162, 229},
    {29, "Envelope C3", 324, 458},
    {30, "Envelope C4", 229, 324},
    {31, "Envelope C6", 114, 162},
    {32, "Envelope C65", 114, 229},
    {33, "Envelope B4", 250, 353},
    {34, "Envelope B5", 176, 250},
    {35, "Envelope B6", 176, 125},
    {36, "Envelope Italy", 110, 230},
    {37, "Envelope Monarch", 3.875 * kInch, 7.5 * kInch},
    {38, "6 3/4 Envelope", 3.625 * kInch, 6.5 * kInch},
    {39, "US Std Fanfold", 14.875 * kInch, 11 * kInch},
    {40, "German Std Fanfold", 8.5 * kInch, 12 * kInch},
    {41, "German Legal Fanfold", 8.5 * kInch, 13 * kInch},
    {42, "B4 (ISO)", 250, 353},
    {43, "Japanese Postcard", 100, 148},
    {44, "9x11", 9 * kInch, 11 * kInch},
    {45, "10x11", 10 * kInch, 11 * kInch},
    {46, "15x11", 15 * kInch, 11 * kInch},
    {47, "Envelope Invite", 220, 220},
    {50, "Letter Extra", 9.5 * kInch, 12 * kInch},
    {51, "Legal Extra", 9.5 * kInch, 15 * kInch},
    {52, "Tabloid Extra", 11.69 * kInch, 18 * kInch},
    {53, "A4 Extra", 9.27 * kInch, 12.69 * kInch},
    {54, "Letter Transverse", 8.275 * kInch, 11 * kInch},
    {55, "A4 Transverse", 210, 297},
    {56, "Letter Extra Transverse", 9.5 * kInch, 12 * kInch},
    {57, "SuperA/SuperA/A4", 227, 356},
    {58, "SuperB/SuperB/A3", 305, 487},
    {59, "Letter Plus", 8.5 * kInch, 12.69 * kInch},
    {60, "A4 Plus", 210, 330},
    {61, "A5 Transverse", 148, 210},
    {62, "B5 (JIS) Transverse", 182, 257},
    {63, "A3 Extra", 322, 445},
    {64, "A5 Extra", 174, 235},
    {65, "B5 (ISO) Extra", 201, 276},
    {66, "A2", 420, 594},
    {67, "A3 Transverse", 297, 420},
    {68, "A3 Extra Transverse", 322, 445},
};

// Each side may differ by less than 1 mm, which absorbs rounding between points, inches and
// millimetres. Sides are not swapped, so Tabloid and Ledger stay distinct.
bool sameSize(const QSizeF& a, double w, double l) {
    return std::fabs(a.width() - w) < 1.0 && std::fabs(a.height() - l) < 1.0;
}

} // namespace

const std::vector<TPaperInfo>& PaperSizes() {
    return kPapers;
}

std::optional<TPaperInfo> PaperInfo(int code) {
    for (const TPaperInfo& p : kPapers)
        if (p.code == code)
            return p;
    return std::nullopt;
}

QPageSize PageSizeOf(int code, int customWidth, int customLength) {
    if (auto p = PaperInfo(code)) {
        // Qt's size for the code, unless Qt gives the code another sheet than Windows does
        // (C, D and E sheets, the transverse and extra sizes).
        const QPageSize::PageSizeId id = QPageSize::id(code);
        // Custom here means that Qt has no size for the code. The size check catches codes which
        // Qt knows under other dimensions.
        if (id != QPageSize::Custom &&
            sameSize(QPageSize(id).size(QPageSize::Millimeter), p->widthMM, p->lengthMM))
            return QPageSize(id);
        return QPageSize(QSizeF(p->widthMM, p->lengthMM), QPageSize::Millimeter,
                         QString::fromLatin1(p->name));
    }
    // The custom sides count only when the code has no row in the table, and both must be
    // positive: 1000 and 1500 give 100 x 150 mm. Otherwise the result falls back to A4.
    if (customWidth > 0 && customLength > 0)
        return QPageSize(QSizeF(customWidth / 10.0, customLength / 10.0), QPageSize::Millimeter);
    return QPageSize(QPageSize::A4);
}

int PaperCodeOf(const QPageSize& size) {
    if (!size.isValid())
        return DMPAPER_USER;
    // The sheet decides: of the named sizes of these dimensions the one Qt names, else the one
    // of the same name, else the first.
    const QSizeF mm = size.size(QPageSize::Millimeter);
    const int windows = size.windowsId();
    // No row has the code 0, so 0 can stand for nothing found yet.
    int byName = 0, first = 0;
    for (const TPaperInfo& p : kPapers) {
        if (!sameSize(mm, p.widthMM, p.lengthMM))
            continue;
        // Qt's own code ends the search at once, while matches by name or position are only
        // remembered, because a later row may still carry that code. A Letter sheet fits rows 1, 2
        // and 18; if Qt reports 1, the first of them is returned.
        if (p.code == windows)
            return p.code;
        if (!byName && QString::fromLatin1(p.name) == size.name())
            byName = p.code;
        if (!first)
            first = p.code;
    }
    if (byName || first)
        return byName ? byName : first;
    return DMPAPER_USER;
}

QPageSize PageSizeOf(const TDeviceMode& mode) {
    // Comparing the masked value with both flags demands that both are set; one side alone does
    // not describe a sheet.
    if ((mode.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) == (DM_PAPERWIDTH | DM_PAPERLENGTH) &&
        mode.dmPaperWidth > 0 && mode.dmPaperLength > 0) {
        // A named size given with its own dimensions stays that size when they agree.
        const QPageSize named = PageSizeOf(mode.dmPaperSize);
        // DMPAPER_USER has no row in the table, so the size looked up for it is just the A4
        // fallback and must not count as a named size. Code 9 with 2100 x 2970 stays A4, while
        // code 9 with 1000 x 1500 becomes a custom sheet of 100 x 150 mm.
        if (mode.dmPaperSize != DMPAPER_USER &&
            sameSize(named.size(QPageSize::Millimeter), mode.dmPaperWidth / 10.0,
                     mode.dmPaperLength / 10.0))
            return named;
        return QPageSize(QSizeF(mode.dmPaperWidth / 10.0, mode.dmPaperLength / 10.0),
                         QPageSize::Millimeter);
    }
    // Without a full pair of dimensions the code decides. Any positive sides are still passed on
    // and serve if the code is unknown.
    return PageSizeOf(mode.dmPaperSize, mode.dmPaperWidth, mode.dmPaperLength);
}

QPrinter::PaperSource PaperSourceOf(int bin) {
    switch (bin) {
    case DMBIN_UPPER:
        return QPrinter::Upper;
    case DMBIN_LOWER:
        return QPrinter::Lower;
    case DMBIN_MIDDLE:
        return QPrinter::Middle;
    case DMBIN_MANUAL:
        return QPrinter::Manual;
    case DMBIN_ENVELOPE:
        return QPrinter::Envelope;
    case DMBIN_ENVMANUAL:
        return QPrinter::EnvelopeManual;
    case DMBIN_TRACTOR:
        return QPrinter::Tractor;
    case DMBIN_SMALLFMT:
        return QPrinter::SmallFormat;
    case DMBIN_LARGEFMT:
        return QPrinter::LargeFormat;
    case DMBIN_LARGECAPACITY:
        return QPrinter::LargeCapacity;
    case DMBIN_CASSETTE:
        return QPrinter::Cassette;
    case DMBIN_FORMSOURCE:
        return QPrinter::FormSource;
    // DMBIN_AUTO and bin numbers without a case, such as those a printer driver defines for
    // itself, all become Auto.
    default:
        return QPrinter::Auto;
    }
}

// The inverse of PaperSourceOf for the listed trays. A driver's own bin number does not survive
// the round trip: it turns into Auto there and comes back as DMBIN_AUTO.
int BinOf(QPrinter::PaperSource source) {
    switch (source) {
    case QPrinter::Upper:
        return DMBIN_UPPER;
    case QPrinter::Lower:
        return DMBIN_LOWER;
    case QPrinter::Middle:
        return DMBIN_MIDDLE;
    case QPrinter::Manual:
        return DMBIN_MANUAL;
    case QPrinter::Envelope:
        return DMBIN_ENVELOPE;
    case QPrinter::EnvelopeManual:
        return DMBIN_ENVMANUAL;
    case QPrinter::Tractor:
        return DMBIN_TRACTOR;
    case QPrinter::SmallFormat:
        return DMBIN_SMALLFMT;
    case QPrinter::LargeFormat:
        return DMBIN_LARGEFMT;
    case QPrinter::LargeCapacity:
        return DMBIN_LARGECAPACITY;
    case QPrinter::Cassette:
        return DMBIN_CASSETTE;
    case QPrinter::FormSource:
        return DMBIN_FORMSOURCE;
    default:
        return DMBIN_AUTO;
    }
}

QString BinName(int bin) {
    // The lookup happens at each call, so the names follow the translator installed at that time.
    auto tr = [](const char* text) { return QCoreApplication::translate("PrinterBins", text); };
    switch (bin) {
    case DMBIN_UPPER:
        return tr("Upper tray");
    case DMBIN_LOWER:
        return tr("Lower tray");
    case DMBIN_MIDDLE:
        return tr("Middle tray");
    case DMBIN_MANUAL:
        return tr("Manual feed");
    case DMBIN_ENVELOPE:
        return tr("Envelope feeder");
    case DMBIN_ENVMANUAL:
        return tr("Manual envelope feed");
    case DMBIN_AUTO:
        return tr("Automatically select");
    case DMBIN_TRACTOR:
        return tr("Tractor feed");
    case DMBIN_SMALLFMT:
        return tr("Small format");
    case DMBIN_LARGEFMT:
        return tr("Large format");
    case DMBIN_LARGECAPACITY:
        return tr("Large capacity");
    case DMBIN_CASSETTE:
        return tr("Cassette");
    case DMBIN_FORMSOURCE:
        return tr("Form source");
    // A bin without a name keeps its number, so 260 is shown as Tray 260 and can be told from
    // other unnamed bins.
    default:
        return tr("Tray %1").arg(bin);
    }
}

int ResolutionOf(const TDeviceMode& mode, const std::vector<int>& resolutions) {
    std::vector<int> known = resolutions.empty() ? std::vector<int>{300, 600, 1200} : resolutions;
    // The switch below takes the first, middle and last entries as low, medium and high, which
    // only works in ascending order. Sorting a copy leaves the caller's list as it was.
    std::sort(known.begin(), known.end());
    const int q = (mode.dmFields & DM_PRINTQUALITY) ? mode.dmPrintQuality : 600;
    // A positive value is a resolution in dpi, whereas the DMRES grades are negative. It is
    // limited but not matched to the known list: 500 stays 500 and 10 becomes 72.
    if (q > 0)
        return std::clamp<int>(q, 72, 4800);
    switch (q) {
    case DMRES_DRAFT:
    case DMRES_LOW:
        return known.front();
    case DMRES_MEDIUM:
        // With an even count this takes the upper of the two middle values: 300 and 600 give index
        // 1, so 600.
        return known[known.size() / 2];
    // DMRES_HIGH lands here, and so does 0.
    default:
        return known.back();
    }
}

// Apart from the paper dimensions, print quality and paper source, fields are used without looking
// at dmFields. Fields left at zero give portrait, one copy, no collation, one-sided printing and
// colour.
void ApplyDeviceMode(QPrinter& printer, const TDeviceMode& mode,
                     const std::vector<int>& resolutions) {
    printer.setPageSize(PageSizeOf(mode));
    printer.setPageOrientation(mode.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                        : QPageLayout::Portrait);
    printer.setCopyCount(std::max<int>(1, mode.dmCopies));
    printer.setCollateCopies(mode.dmCollate == DMCOLLATE_TRUE);
    // Vertical duplex turns the sheet on its long side and horizontal on its short side; any other
    // value prints one side.
    printer.setDuplex(mode.dmDuplex == DMDUP_VERTICAL     ? QPrinter::DuplexLongSide
                      : mode.dmDuplex == DMDUP_HORIZONTAL ? QPrinter::DuplexShortSide
                                                          : QPrinter::DuplexNone);
    printer.setColorMode(mode.dmColor == DMCOLOR_MONOCHROME ? QPrinter::GrayScale
                                                            : QPrinter::Color);
    printer.setResolution(ResolutionOf(mode, resolutions));
    // Without the flag the printer keeps the tray it already has, where PaperSourceOf would have
    // turned an unset value into Auto or some other tray.
    if (mode.dmFields & DM_DEFAULTSOURCE)
        printer.setPaperSource(PaperSourceOf(mode.dmDefaultSource));
}

} // namespace classlib
