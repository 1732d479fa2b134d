// fontconfig's configuration read on a thread beside the program's start.
#include "platform/widgets/font_loader.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace font_loader_test {

TEST(FontLoader, TextMeasuredWhileTheThreadReadsTheConfigurationAndTheConfigurationAfterIt) {
    int height = 0;
    {
        platform::widgets::TFontLoader loader;
        // At once, while the thread may still be reading: fontconfig keeps one load either way.
        for (const char* family : {"Arial", "Courier", "Sans Serif"})
            height = std::max(height, QFontMetrics(QFont(family, 10)).height());
    }
    EXPECT_GT(height, 0);
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    FcFontSet* fonts = FcConfigGetFonts(FcConfigGetCurrent(), FcSetSystem);
    ASSERT_NE(fonts, nullptr);
    EXPECT_GT(fonts->nfont, 0);
}

} // namespace font_loader_test
