#pragma once
// Fonts made ready beside a program's start. The first text a program measures reads fontconfig's
// configuration and font caches and fills Qt's font database: some ten milliseconds, spent while
// the program builds its first window. A thread of its own reads fontconfig's files while the
// application object connects to the display, and can then fill Qt's database while the program
// makes its windows:
//
//     platform::widgets::TFontLoader fonts;
//     QApplication application(argc, argv);
//     const auto fontDatabase = fonts.LoadDatabase();
//
// Whoever needs the database first waits on its own lock, so nothing is read twice. A program
// that measures text right after the application object gains nothing from the second step: it
// would only wait for the thread.
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::widgets {

class TFontLoader {
public:
    // Starts reading fontconfig's configuration; before the application object, which does not
    // use it.
    TFontLoader();
    // Waits for the thread; a database that was not asked for is not filled.
    ~TFontLoader();
    TFontLoader(const TFontLoader&) = delete;
    TFontLoader& operator=(const TFontLoader&) = delete;

    // Waits, when it goes, for the thread, which must end before the application object whose
    // font database it fills.
    class [[nodiscard]] TDatabaseLoad {
    public:
        explicit TDatabaseLoad(TFontLoader& loader) : loader_(loader) {}
        ~TDatabaseLoad() { loader_.Wait(); }
        TDatabaseLoad(const TDatabaseLoad&) = delete;
        TDatabaseLoad& operator=(const TDatabaseLoad&) = delete;

    private:
        TFontLoader& loader_;
    };

    // Once the application object exists: fills Qt's font database on the thread.
    TDatabaseLoad LoadDatabase();

private:
    // Until the thread has ended; after LoadDatabase or with the loader's end.
    void Wait();
    void run();

    enum class Next { Wait, Load, Stop };
    std::mutex lock_;
    std::condition_variable changed_;
    Next next_ = Next::Wait;
    std::thread thread_;
};

} // namespace platform::widgets
