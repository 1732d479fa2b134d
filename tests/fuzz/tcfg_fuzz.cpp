// .tcfg configuration files of both panel models, as the editors open them: the file is
// deciphered and checked, and an image that passes is shown in the editor's model. The first
// byte picks the model; with its second bit the rest is a plain image that is sealed first, so
// that the model's reading of every field is reached past the check word.
#include "fuzz_target.h"

#include "editors/hx2/hx2_model.h"
#include "editors/hx2/hx2_tcfg.h"
#include "editors/hx3/hx3_model.h"
#include "editors/hx3/hx3_tcfg.h"

#include <algorithm>

namespace tcfg_fuzz {
namespace {
using namespace editors;

template <class Image> Image plainImage(kxfuzz::Input data) {
    Image image{};
    std::copy_n(data.begin(), std::min(data.size(), image.size()), image.begin());
    return image;
}

void runHx2(std::vector<uint8_t> file) {
    hx2::ConfigImageHX2 image{};
    if (!hx2::DecodeTcfg(file, image))
        return;
    hx2::Model model = hx2::defaultModel();
    hx2::ShowImage(image, model);
    hx2::DamagedFields(image);
}

void runHx3(std::vector<uint8_t> file) {
    hx3::ConfigImageHX3 image{};
    if (hx3::DecodeTcfg(file, image) != hx3::TcfgStatus::Ok)
        return;
    hx3::Model model = hx3::defaultModel();
    hx3::ShowImage(image, model, QStringLiteral("Y6_061111"));
}

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const uint8_t mode = s.Byte();
    const kxfuzz::Input data = s.Rest();
    const bool hx3 = mode & 1;
    if (mode & 2) {
        if (hx3)
            runHx3(hx3::EncodeTcfg(plainImage<hx3::ConfigImageHX3>(data)));
        else {
            // The HX2 check word covers half the image: the editor shows the rest as it is.
            hx2::ConfigImageHX2 image = plainImage<hx2::ConfigImageHX2>(data);
            hx2::Model model = hx2::defaultModel();
            hx2::ShowImage(image, model);
            hx2::DamagedFields(image);
        }
        return;
    }
    std::vector<uint8_t> file(data.begin(), data.end());
    if (hx3)
        runHx3(std::move(file));
    else
        runHx2(std::move(file));
}

const kxfuzz::Registration registration("tcfg", run, kxfuzz::TcfgSeeds);
} // namespace
} // namespace tcfg_fuzz
