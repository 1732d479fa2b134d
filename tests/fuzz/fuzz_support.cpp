#include "fuzz_target.h"

#include "platform/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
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
    // In memory where the system has a folder for it: the readers save what they read (settings,
    // logs) through files that are synced to disk, which would make the disk set the pace.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/kx-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/kx-fuzz-XXXXXX"));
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
    // Kept to the end of the process, as the readers draw, measure text and make widgets; and
    // ended first when the process ends, before any static object. Qt makes some of its own
    // statics while the readers run (a hatched brush's pattern cache), and those go before an
    // application object kept in a static, whose end then reaches them. Objects of the main
    // thread's storage go before all static ones, at the end of main and at exit() alike.
    thread_local std::unique_ptr<QApplication> app;
    app = std::make_unique<QApplication>(argc, argv);
    // Messages about damaged input are answered at once, as a user closing them would.
    platform::setDialogHandler([](const platform::DialogRequest&) { return platform::DialogAnswer{}; });
}

} // namespace kxfuzz
