// Writes the HX2 editor's default configuration file from the editor's own defaults.
// Usage: kx_hx2_default_tcfg <output file>
#include "editors/hx2/config_image_hx2.h"
#include "editors/hx2/hx2_tcfg.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    editors::hx2::Model model = editors::hx2::defaultModel();
    // The window's default rows name two entries that are in no pick list ("24h", "PGM"); the
    // shipped configuration holds entries of the lists, so that nothing shows as "ERROR".
    model.zones[3].Zn_Def = "24 hours";
    model.outputs[5].Out_Def = "SMS";
    // What the data-protocol rule makes of the default "ZVD 03".
    editors::hx2::ApplyDataProtocol(model.controls);
    editors::hx2::ConfigImageHX2 image;
    editors::hx2::BuildImage(model, image);
    const QString error = editors::hx2::WriteFileAtomically(QString::fromLocal8Bit(argv[1]),
                                                            editors::hx2::EncodeTcfg(image));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    return 0;
}
