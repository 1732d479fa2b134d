/*
 * Runs the platform's colour dialog, starting from the RGB of color_, and stores only an accepted
 * choice.
 */
#include "classlib/controls/color_dialog.h"

#include "classlib/canvas/font_engine.h"
#include "platform/dialogs.h"

namespace classlib {

bool TColorDialog::Execute() {
    const auto chosen = platform::ColorDialog(toQString(title_), ColorToRGB(color_));
    if (!chosen)
        return false;
    color_ = static_cast<TColor>(*chosen);
    return true;
}

} // namespace classlib
