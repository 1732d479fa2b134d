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

struct TDib;

enum EmfRecordType : uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_SETBRUSHORGEX = 13,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPPERFLAGS = 16,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_SETMETARGN = 28,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ANGLEARC = 41,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_SELECTPALETTE = 48,
    EMR_CREATEPALETTE = 49,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_POLYDRAW = 56,
    EMR_SETARCDIRECTION = 57,
    EMR_SETMITERLIMIT = 58,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_FLATTENPATH = 65,
    EMR_WIDENPATH = 66,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_GDICOMMENT = 70,
    EMR_FILLRGN = 71,
    EMR_FRAMERGN = 72,
    EMR_INVERTRGN = 73,
    EMR_PAINTRGN = 74,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_MASKBLT = 78,
    EMR_PLGBLT = 79,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_POLYDRAW16 = 92,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
    EMR_SETICMMODE = 98,
    EMR_ALPHABLEND = 114,
    EMR_SETLAYOUT = 115,
    EMR_TRANSPARENTBLT = 116,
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
constexpr uint32_t GM_ADVANCED = 2;
// ModifyWorldTransform
constexpr uint32_t MWT_IDENTITY = 1;
constexpr uint32_t MWT_LEFTMULTIPLY = 2;
constexpr uint32_t MWT_RIGHTMULTIPLY = 3;
constexpr uint32_t MWT_SET = 4;
// PolyDraw point types
constexpr uint8_t PT_CLOSEFIGURE = 1;
constexpr uint8_t PT_LINETO = 2;
constexpr uint8_t PT_BEZIERTO = 4;
constexpr uint8_t PT_MOVETO = 6;
// Pen types of EMR_EXTCREATEPEN
constexpr uint32_t PS_GEOMETRIC = 0x00010000;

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

// Largest reference device and picture a metafile from outside may describe: 1 000 000 pixels and
// 100 000 mm (100 m) a side, a frame of at most 100 m, bounds within +-2^28 device units.
constexpr int32_t kEmfMaxDevicePixels = 1000000;
constexpr int32_t kEmfMaxDeviceMM = 100000;
constexpr int64_t kEmfMaxFrame = 10000000; // 0.01 mm
constexpr int32_t kEmfMaxCoord = 1 << 28;
// What is wrong with a header read from outside ("reference device size out of range"...), or
// nothing when its sizes are sane.
std::optional<std::string> emfHeaderProblem(const EmfHeader& header);

// Calls `visit` with each record in order until it returns false or EMR_EOF has been visited.
// Returns false when the records are malformed (a size that is too small, not a multiple of four
// or beyond the data); the records before the damage have been visited.
bool EnumEnhMetaFile(std::span<const uint8_t> emf,
                     const std::function<bool(const EmfRecord&)>& visit);

// The bitmap of a record: BITMAPINFO at offBmi, bits at offBits. Bits that carry only some of
// the scan lines (SetDIBitsToDevice) give a bitmap of those lines when `scans` is set. False
// when the record has no bitmap or it is malformed (the reason in `error`).
bool emfRecordDib(const EmfRecord& record, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                  uint32_t cbBits, TDib& dib, std::string* error = nullptr,
                  std::optional<uint32_t> scans = std::nullopt);

// The string of a text record (EMR_EXTTEXTOUTW, or EMR_EXTTEXTOUTA in the active code page);
// nothing for other records or when the string lies outside the record.
std::optional<std::u16string> emfRecordText(const EmfRecord& record);

} // namespace classlib
