// Start-up of Kanterix: from process start to the main window shown (offscreen), with the
// language files present in the program folder. The benchmark starts itself as a child that
// builds the windows as the entry does and reports when the main window is exposed.
#include "app/entry.h"
#include "app/main_form.h"
#include "platform/program_folder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A language file of two languages with the given keys.
void writeLanguageFile(const QString& path, const std::vector<std::string>& keys) {
    // The layout is the number of languages, their names, the number of keys, then for each key
    // the key itself followed by one text per language.
    QByteArray out;
    // Four bytes, lowest first, whatever the byte order of the machine: 2 is written as 02 00 00
    // 00.
    auto putInt = [&](int32_t v) {
        for (int i = 0; i < 4; ++i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // The length in bytes goes first and no terminator follows.
    auto putString = [&](const std::string& s) {
        putInt(static_cast<int32_t>(s.size()));
        out.append(s.data(), static_cast<qsizetype>(s.size()));
    };
    // This number has to match both the names written next and the texts written for each key
    // below.
    putInt(2);
    putString("English");
    putString("Deutsch");
    putInt(static_cast<int32_t>(keys.size()));
    for (const std::string& k : keys) {
        putString(k);
        putString(k + " en");
        putString(k + " de");
    }
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(out);
}

void makeProgramFolder(const QString& folder) {
    QDir(folder).mkpath("Language");
    QDir(folder).mkpath("MyConfig");
    std::vector<std::string> keys = {"MainForm", "TButton(Button5.Caption)",
                                     "TMenuItem(ReadDevice1.Caption)"};
    // Together with the three keys above, each file gets 303 keys.
    for (int i = 0; i < 300; ++i)
        keys.push_back("TLabel(Label" + std::to_string(i) + ".Caption)");
    for (const char* file :
         {"Main.lng", "Settings.lng", "HX2.lng", "HX3.lng", "JQ8.lng", "HX3_Zn.lng"})
        writeLanguageFile(folder + "/Language/" + file, keys);
}

// The child: the entry's work up to the main window on the screen, then one byte on stdout.
int runChild(int argc, char** argv, const char* folder) {
    // Has to come before the QApplication, which chooses its platform plugin while it is
    // constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    platform::setProgramFolder(folder);
    app::CreateApplicationForms();
    MainForm->show();
    // The window handle is null until the native window exists, so it is tested before it is asked
    // whether it is exposed.
    while (!(MainForm->windowHandle() && MainForm->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    char done = '!';
    // Written directly, without stdio buffering, and before the forms are destroyed, so the
    // parent's clock stops without the time of the teardown.
    if (write(STDOUT_FILENO, &done, 1) != 1)
        return 1;
    app::DestroyApplicationForms();
    return 0;
}

std::string selfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure gives an empty path.
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void ProcessStartToMainWindowShown(benchmark::State& state) {
    QTemporaryDir folder;
    makeProgramFolder(folder.path());
    const std::string exe = selfPath();
    const std::string dir = folder.path().toStdString();
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, which is where runChild
        // sends its byte.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> args = {const_cast<char*>(exe.c_str()), const_cast<char*>("--child"),
                                   const_cast<char*>(dir.c_str()), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its own write end. Otherwise a child that ended without its byte
        // would leave the pipe open and the poll below would wait its full 30 seconds; now the
        // read returns 0 and the round counts as failed.
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            state.SkipWithError("spawn failed");
            return;
        }
        char byte = 0;
        pollfd p{fds[0], POLLIN, 0};
        bool shown = poll(&p, 1, 30000) > 0 && read(fds[0], &byte, 1) == 1;
        const auto end = std::chrono::steady_clock::now();
        close(fds[0]);
        int status = 0;
        // Collects the child so that no zombie is left. This comes after the end time was taken,
        // so the child's shutdown is not measured.
        waitpid(pid, &status, 0);
        if (!shown) {
            state.SkipWithError("the child did not show its window");
            return;
        }
        // Given in seconds; UseManualTime makes this the figure reported in place of the loop's
        // own time.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(ProcessStartToMainWindowShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    // Decided before the benchmark library starts, so a child only builds the windows and does not
    // run benchmarks, which would start children again.
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
