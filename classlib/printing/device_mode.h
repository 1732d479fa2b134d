#pragma once
// Printer settings as Windows keeps them in a device mode: Windows paper (DMPAPER) and bin
// (DMBIN) codes, orientation, copies, collation, two-sided printing, colour and resolution, and
// their translation to Qt's page sizes and paper sources.
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace classlib {

// dmFields: which settings a device mode carries (and which a printer supports).
constexpr uint32_t DM_ORIENTATION = 0x00000001;
constexpr uint32_t DM_PAPERSIZE = 0x00000002;
constexpr uint32_t DM_PAPERLENGTH = 0x00000004;
constexpr uint32_t DM_PAPERWIDTH = 0x00000008;
constexpr uint32_t DM_SCALE = 0x00000010;
constexpr uint32_t DM_COPIES = 0x00000100;
constexpr uint32_t DM_DEFAULTSOURCE = 0x00000200;
constexpr uint32_t DM_PRINTQUALITY = 0x00000400;
constexpr uint32_t DM_COLOR = 0x00000800;
constexpr uint32_t DM_DUPLEX = 0x00001000;
constexpr uint32_t DM_YRESOLUTION = 0x00002000;
constexpr uint32_t DM_TTOPTION = 0x00004000;
constexpr uint32_t DM_COLLATE = 0x00008000;

constexpr int16_t DMORIENT_PORTRAIT = 1;
constexpr int16_t DMORIENT_LANDSCAPE = 2;
constexpr int16_t DMDUP_SIMPLEX = 1;
constexpr int16_t DMDUP_VERTICAL = 2;   // long edge
constexpr int16_t DMDUP_HORIZONTAL = 3; // short edge
constexpr int16_t DMCOLOR_MONOCHROME = 1;
constexpr int16_t DMCOLOR_COLOR = 2;
constexpr int16_t DMCOLLATE_FALSE = 0;
constexpr int16_t DMCOLLATE_TRUE = 1;
// Print quality below zero: the printer's draft, low, medium or high resolution.
constexpr int16_t DMRES_DRAFT = -1;
constexpr int16_t DMRES_LOW = -2;
constexpr int16_t DMRES_MEDIUM = -3;
constexpr int16_t DMRES_HIGH = -4;

// Paper codes (the named sizes run from 1 to 68; 48 and 49 are reserved).
constexpr int16_t DMPAPER_LETTER = 1;
constexpr int16_t DMPAPER_LEGAL = 5;
constexpr int16_t DMPAPER_A3 = 8;
constexpr int16_t DMPAPER_A4 = 9;
constexpr int16_t DMPAPER_A5 = 11;
constexpr int16_t DMPAPER_ENV_10 = 20;
constexpr int16_t DMPAPER_ENV_DL = 27;
constexpr int16_t DMPAPER_A2 = 66;
constexpr int16_t DMPAPER_LAST = 68;
constexpr int16_t DMPAPER_USER = 256;

constexpr int16_t DMBIN_UPPER = 1;
constexpr int16_t DMBIN_ONLYONE = 1;
constexpr int16_t DMBIN_LOWER = 2;
constexpr int16_t DMBIN_MIDDLE = 3;
constexpr int16_t DMBIN_MANUAL = 4;
constexpr int16_t DMBIN_ENVELOPE = 5;
constexpr int16_t DMBIN_ENVMANUAL = 6;
constexpr int16_t DMBIN_AUTO = 7;
constexpr int16_t DMBIN_TRACTOR = 8;
constexpr int16_t DMBIN_SMALLFMT = 9;
constexpr int16_t DMBIN_LARGEFMT = 10;
constexpr int16_t DMBIN_LARGECAPACITY = 11;
constexpr int16_t DMBIN_CASSETTE = 14;
constexpr int16_t DMBIN_FORMSOURCE = 15;

// The settings of one printer. Paper width and length are in 0.1 mm; a device mode that carries
// them (DM_PAPERWIDTH, DM_PAPERLENGTH) prints on that size whatever its paper code says.
struct TDeviceMode {
    QString dmDeviceName;
    uint32_t dmFields = 0;
    int16_t dmOrientation = DMORIENT_PORTRAIT;
    int16_t dmPaperSize = DMPAPER_A4;
    int16_t dmPaperLength = 0;
    int16_t dmPaperWidth = 0;
    int16_t dmScale = 100;
    int16_t dmCopies = 1;
    int16_t dmDefaultSource = DMBIN_AUTO;
    int16_t dmPrintQuality = 600;
    int16_t dmColor = DMCOLOR_COLOR;
    int16_t dmDuplex = DMDUP_SIMPLEX;
    int16_t dmYResolution = 600;
    int16_t dmTTOption = 0;
    int16_t dmCollate = DMCOLLATE_FALSE;
    friend bool operator==(const TDeviceMode&, const TDeviceMode&) = default;
};

// A named paper size.
struct TPaperInfo {
    int16_t code = 0;
    const char* name = "";
    double widthMM = 0; // portrait
    double lengthMM = 0;
};

// The named sizes, by code; nothing for 48, 49 and unknown codes.
std::optional<TPaperInfo> PaperInfo(int code);
// All named sizes in code order.
const std::vector<TPaperInfo>& PaperSizes();

// Qt's page size for a paper code; DMPAPER_USER and unknown codes take the custom size (0.1 mm).
// Sizes Qt does not tell apart from another one (the transverse sizes) become that one.
QPageSize PageSizeOf(int code, int customWidth = 0, int customLength = 0);
// The code of a Qt page size: its Windows code, else the named size of the same dimensions, else
// DMPAPER_USER.
int PaperCodeOf(const QPageSize& size);
// The page size a device mode prints on.
QPageSize PageSizeOf(const TDeviceMode& mode);

// Paper sources: DMBIN codes <-> Qt's paper sources.
QPrinter::PaperSource PaperSourceOf(int bin);
int BinOf(QPrinter::PaperSource source);
// The display name of a bin code ("Automatically select", "Manual feed"...).
QString BinName(int bin);

// Writes the settings of a device mode into a printer (page size and orientation, copies,
// collation, two-sided printing, colour, resolution, source). `resolutions` are the printer's
// supported resolutions for the DMRES_ qualities (empty: 300, 600, 1200).
void ApplyDeviceMode(QPrinter& printer, const TDeviceMode& mode,
                     const std::vector<int>& resolutions = {});
// The resolution a device mode asks for.
int ResolutionOf(const TDeviceMode& mode, const std::vector<int>& resolutions = {});

} // namespace classlib
