#include "classlib/controls/frame_3d.h"

namespace classlib {

void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
    // Each edge is a one-pixel strip, so no line-end rule decides which colour a corner takes:
    // the top-right and bottom-left corners belong to the bottom colour.
    const TColor brushColor = canvas.Brush().Color();
    const TBrushStyle brushStyle = canvas.Brush().Style();
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    for (int i = 0; i < width && rect.Right > rect.Left && rect.Bottom > rect.Top; ++i) {
        const int right = rect.Right - 1;
        const int bottom = rect.Bottom - 1;
        canvas.Brush().SetColor(topColor);
        canvas.FillRect(TRect(rect.Left, rect.Top, right, rect.Top + 1));
        canvas.FillRect(TRect(rect.Left, rect.Top, rect.Left + 1, bottom));
        canvas.Brush().SetColor(bottomColor);
        canvas.FillRect(TRect(right, rect.Top, right + 1, bottom + 1));
        canvas.FillRect(TRect(rect.Left, bottom, right + 1, bottom + 1));
        InflateRect(rect, -1, -1);
    }
    canvas.Brush().SetColor(brushColor);
    canvas.Brush().SetStyle(brushStyle);
}

} // namespace classlib
