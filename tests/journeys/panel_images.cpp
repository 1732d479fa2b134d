// Panel images for the journeys, made and read with the HX3 editor's own codec:
//   kx_journey_images hx3-panel <out.img>           the plain image of a configured panel: names,
//                                                   telephones and texts set as an installer would
//   kx_journey_images hx3-decode <in.tcfg> <out.img> the plain image a configuration file holds
#include "editors/hx3/config_image_hx3.h"
#include "editors/hx3/hx3_model.h"
#include "editors/hx3/hx3_tcfg.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "usage: kx_journey_images hx3-panel <out.img>\n"
                         "       kx_journey_images hx3-decode <in.tcfg> <out.img>\n");
    return 2;
}

bool writeFile(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return bool(out.flush());
}

// A panel that has been in use: every kind of text the editor shows is set, accented ones among
// them, so that a field the editor rewrites while it fills itself shows up as a change.
editors::hx3::ConfigImageHX3 configuredPanel() {
    using namespace editors::hx3;
    Model model = defaultModel();
    model.controls.Edit46 = "0";
    for (Zone& z : model.zones)
        if (partitionPickList().indexOf(z.Partition) < 0)
            z.Partition = "1";
    model.zones[3].Zn_Def = "24 hours";
    model.outputs[2].Out_Def = "System State";
    model.outputs[5].Out_Def = "Remote Control by SMS";

    model.controls.Edit2 = "1A2F";
    model.controls.Edit15 = "+41791234567";
    model.controls.Edit16 = "0041449876543";
    model.controls.Edit6 = "gprs.swisscom.ch";
    const char* const zoneTexts[] = {"Eingang", "Büro Süd", "Garage", "Küche", "Wohnzimmer"};
    for (int i = 0; i < 5; ++i) {
        model.zones[size_t(i)].Alarm_Text = QString::fromUtf8(zoneTexts[i]);
        model.zones[size_t(i)].Restore_Text =
            QStringLiteral("OK ") + QString::fromUtf8(zoneTexts[i]);
    }
    const char* const names[] = {"Jürg Meier", "Anna Rüegg", "Noël Favre"};
    const char* const tels[] = {"0791234567", "+41445550101", "0041216661234"};
    for (int i = 0; i < 3; ++i) {
        User& u = model.users[size_t(i)];
        u.User_Name = QString::fromUtf8(names[i]);
        u.User_Tel = QString::fromUtf8(tels[i]);
        u.User_Active = true;
    }
    ConfigImageHX3 image;
    BuildImage(model, image);
    // The panel's firmware version where the panel keeps it.
    std::memcpy(image.data() + kVersionOffset, "130517", 6);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "hx3-panel") {
        const editors::hx3::ConfigImageHX3 image = configuredPanel();
        return writeFile(args[1], image.data(), image.size()) ? 0 : 1;
    }
    if (args.size() == 3 && args[0] == "hx3-decode") {
        std::ifstream in(args[1], std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        editors::hx3::ConfigImageHX3 image;
        const editors::hx3::TcfgStatus status = editors::hx3::DecodeTcfg(file, image);
        if (status != editors::hx3::TcfgStatus::Ok) {
            std::fprintf(stderr, "%s: %s\n", args[1].c_str(),
                         qPrintable(editors::hx3::TcfgMessage(status)));
            return 1;
        }
        return writeFile(args[2], image.data(), image.size()) ? 0 : 1;
    }
    return usage();
}
