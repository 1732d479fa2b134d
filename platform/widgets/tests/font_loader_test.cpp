// Fonts loaded on a thread beside the program's start.
#include "platform/widgets/font_loader.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>
#include <gtest/gtest.h>

namespace font_loader_test {

TEST(FontLoader, FillsTheDatabaseWhileTheMainThreadMeasuresTextAndEndsBeforeItsGuard) {
    platform::widgets::TFontLoader loader;
    int height = 0;
    {
        const auto database = loader.LoadDatabase();
        // Measured at once, while the thread may still fill the database they share.
        for (const char* family : {"Arial", "Courier", "Sans Serif"})
            height = std::max(height, QFontMetrics(QFont(family, 10)).height());
    }
    EXPECT_GT(height, 0);
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

TEST(FontLoader, ALoaderNeverAskedForTheDatabaseEndsWithItsProgram) {
    // Lexmill's use: only fontconfig's files are read, and the thread must not wait for more.
    { platform::widgets::TFontLoader loader; }
    SUCCEED();
}

} // namespace font_loader_test
