#pragma once
// The class library's Frame3D: a frame of one or more one-pixel rings, the top and left edges in
// one colour and the bottom and right edges in another.
#include "classlib/canvas/canvas.h"

namespace classlib {

// Draws `width` rings inside `rect` (the outermost on its edge) and shrinks `rect` to what lies
// inside them. The brush is left as it was.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);

} // namespace classlib
