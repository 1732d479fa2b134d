#include "fuzz_target.h"

#include "platform/dialogs.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace kxfuzz {
namespace {
std::vector<Target>& targetList() {
    static std::vector<Target> targets;
    return targets;
}
} // namespace

Registration::Registration(const char* name, void (*run)(Input), Seeds (*seeds)()) {
    targetList().push_back({name, run, seeds});
}

const std::vector<Target>& Targets() {
    return targetList();
}

const Target* FindTarget(std::string_view name) {
    for (const Target& t : targetList())
        if (name == t.name)
            return &t;
    return nullptr;
}

const std::string& WorkFolder() {
    static QTemporaryDir dir;
    static const std::string path = dir.path().toStdString();
    return path;
}

std::string WriteWorkFile(const std::string& name, Input bytes) {
    const std::string path = WorkFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void StartProcess(int& argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KX_REGISTRY_USER", (WorkFolder() + "/user.registry").c_str(), 1);
    setenv("KX_REGISTRY_MACHINE", (WorkFolder() + "/machine.registry").c_str(), 1);
    // Kept to the end of the process: the readers draw, measure text and make widgets.
    static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(argc, argv);
    // Messages about damaged input are answered at once, as a user closing them would.
    platform::setDialogHandler([](const platform::DialogRequest&) { return platform::DialogAnswer{}; });
}

} // namespace kxfuzz
