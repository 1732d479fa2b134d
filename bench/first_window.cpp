// Start-up as people see it: from the exec of a program to the X server's MapNotify of its first
// top-level window, on an Xvfb of the bench's own, for Kanterix and Lexmill from the build tree
// and for a bare Qt main window (kx_bare_window) in the same run. The three start in turn in
// every round, so that a busy machine slows them alike; the counters give the median times and
// each program's median over the bare window's. On a shared machine a start moves by a tenth
// from one round to the next, and the ratio of two medians of 15 moved almost as much between
// runs: the medians are of 31 rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(), [&](const auto& x) {
            return entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        });
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// An Xvfb that picks a free display, and a connection to it that hears every map on the root.
class Display {
public:
    Display() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        xvfb_ = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                       "1280x1024x24", "-nolisten", "tcp"},
                      {}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return;
        name_ = ":" + number;
        connection_ = xcb_connect(name_.c_str(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        ready_ = true;
    }
    ~Display() {
        if (connection_)
            xcb_disconnect(connection_);
        stop(xvfb_);
    }
    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }

    // Milliseconds from the start of the program to the map of its first top-level window.
    std::optional<double> firstWindow(const std::string& program, const std::string& home) {
        while (xcb_generic_event_t* stale = xcb_poll_for_event(connection_))
            free(stale);
        const Clock::time_point start = Clock::now();
        const pid_t pid = spawn({program}, {"DISPLAY=" + name_, "QT_QPA_PLATFORM=xcb",
                                            "XDG_CONFIG_HOME=" + home + "/config",
                                            "XDG_DATA_HOME=" + home + "/data",
                                            "XDG_RUNTIME_DIR=" + home});
        if (pid < 0)
            return std::nullopt;
        std::optional<double> ms;
        const Clock::time_point deadline = start + std::chrono::seconds(30);
        pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (!ms && Clock::now() < deadline) {
            xcb_generic_event_t* e = xcb_poll_for_event(connection_);
            if (!e) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - Clock::now());
                if (poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0 &&
                    xcb_connection_has_error(connection_))
                    break;
                continue;
            }
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect)
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            free(e);
        }
        stop(pid);
        return ms;
    }

private:
    pid_t xvfb_ = -1;
    std::string name_;
    xcb_connection_t* connection_ = nullptr;
    bool ready_ = false;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void ExecToFirstWindowMapped(benchmark::State& state) {
    Display display;
    if (!display.ready()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    // Also the programs' runtime folder: mkdtemp makes it private.
    char home[] = "/tmp/kx-first-window-XXXXXX";
    if (!mkdtemp(home)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string bin = KX_BINARY_DIR;
    const std::string programs[] = {bin + "/bench/kx_bare_window", bin + "/app/Kanterix",
                                    bin + "/lexmill/Lexmill"};
    std::vector<double> times[3];
    // One round first that nobody counts: the files are read into the page cache.
    for (const std::string& program : programs)
        display.firstWindow(program, home);
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const std::optional<double> ms = display.firstWindow(programs[i], home);
            if (!ms) {
                state.SkipWithError(("no window from " + programs[i]).c_str());
                break;
            }
            times[i].push_back(*ms);
        }
        if (state.error_occurred())
            break;
        state.SetIterationTime(times[1].back() / 1000);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    if (times[0].empty() || times[2].empty())
        return;
    const double bare = median(times[0]);
    state.counters["bare_ms"] = bare;
    state.counters["kanterix_ms"] = median(times[1]);
    state.counters["lexmill_ms"] = median(times[2]);
    state.counters["kanterix_x"] = median(times[1]) / bare;
    state.counters["lexmill_x"] = median(times[2]) / bare;
}
BENCHMARK(ExecToFirstWindowMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);

} // namespace

BENCHMARK_MAIN();
