// .tcfg files as the editor windows open them (File Open hands the file to the open editor):
// read, checked, shown in every control of the window, and saved again from the window. The
// first byte picks the editor; with its second bit the rest is a plain image, sealed as a
// file first, so that the window's showing of every field is reached past the check word.
#include "fuzz_target.h"

#include "editor_windows.h"
#include "editors/hx2/hx2_tcfg.h"
#include "editors/hx3/hx3_tcfg.h"

#include <QString>
#include <algorithm>

namespace editor_files_fuzz {
namespace {
using namespace editors;

template <class Image> std::vector<uint8_t> sealed(kxfuzz::Input data) {
    Image image{};
    std::copy_n(data.begin(), std::min(data.size(), image.size()), image.begin());
    if constexpr (std::is_same_v<Image, hx2::ConfigImageHX2>)
        return hx2::EncodeTcfg(image);
    else
        return hx3::EncodeTcfg(image);
}

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const uint8_t mode = s.Byte();
    const bool hx3 = mode & 1;
    kxfuzz::Bytes file(s.Rest().begin(), s.Rest().end());
    if (mode & 2)
        file = hx3 ? sealed<hx3::ConfigImageHX3>(s.Rest()) : sealed<hx2::ConfigImageHX2>(s.Rest());
    const QString path = QString::fromStdString(kxfuzz::WriteWorkFile("open.tcfg", file));
    const QString saved = QString::fromStdString(kxfuzz::WorkFolder() + "/saved.tcfg");
    if (hx3) {
        kxfuzz::Hx3Editor().ReadConfigFile(path);
        kxfuzz::Hx3Editor().WriteConfigFile(saved);
    } else {
        kxfuzz::Hx2Editor().ReadConfigFile(path);
        kxfuzz::Hx2Editor().WriteConfigFile(saved);
    }
}

const kxfuzz::Registration registration("editor_files", run, kxfuzz::TcfgSeeds);
} // namespace
} // namespace editor_files_fuzz
