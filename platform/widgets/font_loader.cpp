#include "platform/widgets/font_loader.h"

#include <QFontDatabase>
#include <fontconfig/fontconfig.h>

namespace platform::widgets {

TFontLoader::TFontLoader() : thread_([this] { run(); }) {}

TFontLoader::~TFontLoader() {
    {
        std::lock_guard guard(lock_);
        if (next_ == Next::Wait)
            next_ = Next::Stop;
    }
    changed_.notify_one();
    Wait();
}

TFontLoader::TDatabaseLoad TFontLoader::LoadDatabase() {
    {
        std::lock_guard guard(lock_);
        if (next_ == Next::Wait)
            next_ = Next::Load;
    }
    changed_.notify_one();
    return TDatabaseLoad(*this);
}

void TFontLoader::Wait() {
    if (thread_.joinable())
        thread_.join();
}

void TFontLoader::run() {
    // fontconfig's configuration and font caches, which Qt's database is filled from.
    FcInit();
    {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return next_ != Next::Wait; });
        if (next_ == Next::Stop)
            return;
    }
    QFontDatabase::families();
}

} // namespace platform::widgets
