#pragma once
// Finding a text on a recorded page, as the preview's search asks.
#include <string>

namespace classlib {
class TMetafile;
}

namespace report {

// True when one of the metafile's text records contains `text` (compared in upper case unless
// `matchCase`). One search runs at a time: a second caller on the main thread keeps processing
// events until the first has finished; on another thread it waits.
bool StrInMetafile(const std::string& text, const classlib::TMetafile& metafile, bool matchCase);

} // namespace report
