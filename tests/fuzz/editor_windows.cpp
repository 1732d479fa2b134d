/*
 * Builds one editor host and up to three editor windows on first use and hands out the same
 * objects afterwards. Each window accessor goes through EditorsHost(), so the program folder, the
 * port setting and the editors' registration are in place before a window is constructed. The
 * objects are never deleted, so no destructor of theirs runs at exit. The seeds carry a leading
 * mode byte for the target that opens configuration files.
 */
#include "editor_windows.h"

#include "editors/hx3/hx3_tcfg.h"
#include "editors/register_all.h"
#include "platform/program_folder.h"
#include "platform/settings.h"

namespace kxfuzz {

// The session owns the link; the raw pointer only gives targets access to the recorded bytes.
EditorHost::EditorHost()
    : link(new RecordingLink), recorded(std::unique_ptr<devlink::SerialLink>(link)) {
    recorded.TakeStoredSettings(); // as the program does when it starts
}

EditorHost& EditorsHost() {
    static EditorHost* host = [] {
        // The program folder holds the editors' "Language" and "FirmwareUpdates" folders.
        platform::setProgramFolder(WorkFolder() + "/");
        platform::WriteSetting("COM", "/dev/ttyFUZZ");
        editors::RegisterAll();
        return new EditorHost;
    }();
    return *host;
}

editors::hx2::THX13_cfg& Hx2Editor() {
    static auto* e = new editors::hx2::THX13_cfg(EditorsHost());
    return *e;
}

editors::hx3::THX3_cfg& Hx3Editor() {
    static auto* e = new editors::hx3::THX3_cfg(EditorsHost());
    return *e;
}

editors::jq8::TJQ8_cfg& Jq8Editor() {
    static auto* e = new editors::jq8::TJQ8_cfg(EditorsHost());
    return *e;
}

Seeds TcfgSeeds() {
    Bytes hx2 = ReadFile(kHx2DefaultConfig);
    hx2.insert(hx2.begin(), 0);
    Bytes hx3 = ReadFile(kHx3DefaultConfig);
    editors::hx3::ConfigImageHX3 image{};
    // Decoded before the mode byte goes in front, which would shift the file. Mode 3 means HX3
    // (bit 0) with a plain image (bit 1).
    editors::hx3::DecodeTcfg(hx3, image);
    hx3.insert(hx3.begin(), 1);
    Bytes plain(image.begin(), image.end());
    plain.insert(plain.begin(), 3);
    return {{"hx2-default", hx2}, {"hx3-default", hx3}, {"hx3-plain", plain}};
}

} // namespace kxfuzz
