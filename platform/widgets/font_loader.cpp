#include "platform/widgets/font_loader.h"

#include <fontconfig/fontconfig.h>
#include <system_error>

namespace platform::widgets {

TFontLoader::TFontLoader() {
    try {
        thread_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: Qt reads the configuration itself when it first needs it.
    }
}

TFontLoader::~TFontLoader() {
    if (thread_.joinable())
        thread_.join();
}

} // namespace platform::widgets
