#pragma once
// Ternary raster operations (the ROP3 codes of BitBlt and PatBlt): every result bit is a function
// of the pattern bit (the destination canvas's brush), the source bit and the destination bit.
// A monochrome source takes the destination's text colour for its 0 bits and its background
// colour for its 1 bits. Operations that read the destination need a canvas that holds pixels
// (a bitmap's or an image's); inverting, black, white and the plain pattern work on any painter
// canvas.
#include "classlib/canvas/gdi.h"

#include <QImage>

namespace classlib {

class TCanvas;

// Where the source is white (1) the pattern, where it is black (0) the destination.
constexpr uint32_t DSPDxax = 0x00E20746;
constexpr uint32_t PATINVERT = 0x005A0049;

// One operation on 24-bit colour values (0x00BBGGRR or any other fixed byte order).
uint32_t Rop3(uint32_t rop, uint32_t pattern, uint32_t source, uint32_t dest);

// Operations without a source. False when the canvas cannot carry it out.
bool PatBlt(TCanvas& dest, int x, int y, int w, int h, uint32_t rop);
// Operations with a source picture (its pixels from (sx, sy)) or the pixels of another canvas.
bool BitBlt(TCanvas& dest, int x, int y, int w, int h, const QImage& source, int sx, int sy,
            uint32_t rop);
bool BitBlt(TCanvas& dest, int x, int y, int w, int h, TCanvas& source, int sx, int sy,
            uint32_t rop);

} // namespace classlib
