#pragma once
// fontconfig's configuration, read beside a program's start. The first text a program measures
// makes Qt read fontconfig's configuration files and font caches, about ten milliseconds, while
// the program builds its first window; a thread of its own reads them meanwhile, from before the
// application object, which does not use them, connects to the display:
//
//     platform::widgets::TFontLoader fonts;
//     QApplication application(argc, argv);
//
// Qt then finds fontconfig ready; should it ask first, fontconfig loads twice and keeps one load.
// Filling Qt's own font database on the thread as well gained nothing: the first window asks for
// it soon after the application object, and would have waited for the thread.
#include <thread>

namespace platform::widgets {

class TFontLoader {
public:
    TFontLoader();
    // Waits for the thread.
    ~TFontLoader();
    TFontLoader(const TFontLoader&) = delete;
    TFontLoader& operator=(const TFontLoader&) = delete;

private:
    std::thread thread_;
};

} // namespace platform::widgets
