#include "platform/widgets/font_loader.h"

#include <fontconfig/fontconfig.h>

namespace platform::widgets {

TFontLoader::TFontLoader() : thread_([] { FcInit(); }) {}

TFontLoader::~TFontLoader() {
    thread_.join();
}

} // namespace platform::widgets
