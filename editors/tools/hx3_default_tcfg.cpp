// Writes the HX3 editor's default configuration file from the editor's own defaults.
// Usage: kx_hx3_default_tcfg <output file>
#include "editors/hx3/config_image_hx3.h"
#include "editors/hx3/hx3_tcfg.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    editors::hx3::Model model = editors::hx3::defaultModel();
    // The window leaves "Return To Primary After" empty; a shown image fills it with its number.
    model.controls.Edit46 = "0";
    // The window's default rows hold values that are in no pick list (partition "0" of the zones
    // without a module, "24h", "State", "PGM"); the shipped configuration holds entries of the
    // lists, so that a fresh editor shows no "ERROR".
    for (editors::hx3::Zone& z : model.zones) {
        if (editors::hx3::partitionPickList().indexOf(z.Partition) < 0)
            z.Partition = "1";
    }
    model.zones[3].Zn_Def = "24 hours";
    model.outputs[2].Out_Def = "System State";
    model.outputs[5].Out_Def = "Remote Control by SMS";
    editors::hx3::ConfigImageHX3 image;
    editors::hx3::BuildImage(model, image);
    const QString error = editors::hx3::WriteFileAtomically(QString::fromLocal8Bit(argv[1]),
                                                            editors::hx3::EncodeTcfg(image));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    return 0;
}
