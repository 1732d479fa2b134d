#pragma once
// Enhanced-metafile records: their type numbers, the header, and an enumerator that walks the
// records of a metafile's bytes, checking every size against the data.
#include "classlib/canvas/gdi.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace classlib {

enum EmfRecordType : uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_LINETO = 54,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_EXTCREATEPEN = 95,
    EMR_ALPHABLEND = 114,
};

constexpr uint32_t ENHMETA_SIGNATURE = 0x464D4520; // " EMF"
constexpr uint32_t ENHMETA_STOCK_OBJECT = 0x80000000;
constexpr uint32_t WHITE_BRUSH = 0;
constexpr uint32_t LTGRAY_BRUSH = 1;
constexpr uint32_t GRAY_BRUSH = 2;
constexpr uint32_t DKGRAY_BRUSH = 3;
constexpr uint32_t BLACK_BRUSH = 4;
constexpr uint32_t NULL_BRUSH = 5;
constexpr uint32_t WHITE_PEN = 6;
constexpr uint32_t BLACK_PEN = 7;
constexpr uint32_t NULL_PEN = 8;
constexpr uint32_t DEFAULT_GUI_FONT = 17;
constexpr uint32_t GM_COMPATIBLE = 1;

// Raster operations of lines (SetROP2).
constexpr uint32_t R2_BLACK = 1;
constexpr uint32_t R2_NOT = 6;
constexpr uint32_t R2_XORPEN = 7;
constexpr uint32_t R2_NOTXORPEN = 10;
constexpr uint32_t R2_NOP = 11;
constexpr uint32_t R2_COPYPEN = 13;
constexpr uint32_t R2_WHITE = 16;

// The reference device of the metafiles we write: a 96 pixels-per-inch screen.
constexpr int kEmfRefWidthPx = 1920;
constexpr int kEmfRefHeightPx = 1440;
constexpr int kEmfRefWidthMM = 508;
constexpr int kEmfRefHeightMM = 381;

struct EmfRecord {
    uint32_t type = 0;
    uint32_t size = 0;
    std::span<const uint8_t> bytes; // the whole record, type and size included
};

struct EmfHeader {
    TRect bounds; // inclusive, device units
    TRect frame;  // inclusive, 0.01 mm
    uint32_t nBytes = 0;
    uint32_t nRecords = 0;
    uint16_t nHandles = 0;
    uint32_t nPalEntries = 0;
    TSize device;      // reference device in pixels
    TSize millimeters; // and in millimetres
    std::u16string description;
};

// The header of a metafile, or nothing when the bytes do not start with one.
std::optional<EmfHeader> readEmfHeader(std::span<const uint8_t> emf);

// Calls `visit` with each record in order until it returns false or EMR_EOF has been visited.
// Returns false when the records are malformed (a size that is too small, not a multiple of four
// or beyond the data); the records before the damage have been visited.
bool EnumEnhMetaFile(std::span<const uint8_t> emf,
                     const std::function<bool(const EmfRecord&)>& visit);

// The string of a text record (EMR_EXTTEXTOUTW, or EMR_EXTTEXTOUTA in the active code page);
// nothing for other records or when the string lies outside the record.
std::optional<std::u16string> emfRecordText(const EmfRecord& record);

} // namespace classlib
