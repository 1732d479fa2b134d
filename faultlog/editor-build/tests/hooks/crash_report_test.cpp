// The crash places run as children, one place each: the report in the log must name the failing
// routine and line and its callers', and of the failing thread's frames in the program (found
// by the run time's unwinder in the child before it fails) at least 90 % must be in the report
// with routine, file and line. Below the failing routine the report shows no frame that the run
// time's unwinder did not find there (no value left over on the stack from earlier calls).
// The same holds for the stack of the failing thread's creator as it was when it created the
// thread, and for a thread that waits: it shows the frame it waits in first, and every frame
// the unwinder finds below it, by name or else by its module and offset.
#include "hook_support.h"
#include "platform/testing/test_support.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace crash_report_test {

using namespace hook_tests;

const std::string program = std::string(KX_BINARY_DIR) + "/tests/faultdemo/kx_crashplaces";

struct TRow {
    uint64_t Address = 0;
    std::string Module, Unit, Class, Routine;
    int Line = 0;
    bool Resolved() const { return !Routine.empty() && !Unit.empty() && Line > 0; }
};

std::vector<std::string> cellsOf(std::string line) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::vector<std::string> cells;
    if (line.size() < 2 || line[0] != '|' || line[1] == '-' || line.back() != '|')
        return cells;
    std::istringstream parts(line.substr(1, line.size() - 2));
    std::string cell;
    while (std::getline(parts, cell, '|')) {
        const auto first = cell.find_first_not_of(' ');
        cells.push_back(first == std::string::npos
                            ? std::string()
                            : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
    }
    return cells;
}

// The rows of the first thread of the report's call stack whose header the predicate takes.
template <class F> std::vector<TRow> threadRows(const std::string& report, F&& header) {
    std::vector<TRow> rows;
    const auto at = report.find("Call Stack Information:");
    if (at == std::string::npos)
        return rows;
    std::istringstream lines(report.substr(at));
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Modules Information:", 0) == 0)
            break;
        const std::vector<std::string> cells = cellsOf(line);
        if (cells.size() == 1 && !cells[0].empty()) {
            if (inside)
                break;
            inside = header(cells[0]);
        }
        if (cells.size() != 6 || !inside)
            continue;
        TRow r;
        r.Address = std::strtoull(cells[0].c_str(), nullptr, 16);
        r.Module = cells[1];
        r.Unit = cells[2];
        r.Class = cells[3];
        r.Routine = cells[4];
        r.Line = std::atoi(cells[5].c_str());
        rows.push_back(r);
    }
    return rows;
}

// The rows of the first thread of the report's call stack: the failing one.
std::vector<TRow> failingThread(const std::string& report) {
    return threadRows(report, [](const std::string&) { return true; });
}

// The load addresses of the modules as the modules table shows them, by name.
std::map<std::string, uint64_t> moduleBases(const std::string& report) {
    std::map<std::string, uint64_t> bases;
    const auto at = report.find("Modules Information:");
    if (at == std::string::npos)
        return bases;
    std::istringstream lines(report.substr(at));
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> cells = cellsOf(line);
        if (cells.size() >= 2 && !cells[1].empty())
            bases.emplace(cells[1], std::strtoull(cells[0].c_str(), nullptr, 16));
    }
    return bases;
}

struct TTruthFrame {
    std::string Module; // its file name
    uint64_t Offset = 0;
};

struct TTruth {
    uint64_t Base = 0;
    std::map<std::string, int> Marks;
    std::vector<uint64_t> Frames;   // return addresses into the program, as offsets
    std::vector<TTruthFrame> Stack; // every return address, outermost last
    // The same of the worker's creator below the routine that starts it, and of the helper
    // thread below its run().
    std::vector<TTruthFrame> Creator, Watcher;
};

TTruth readTruth(const std::string& fileName) {
    TTruth t;
    std::ifstream in(fileName);
    std::string kind;
    while (in >> kind) {
        if (kind == "base") {
            in >> std::hex >> t.Base >> std::dec;
        } else if (kind == "mark") {
            std::string name;
            int line = 0;
            in >> name >> line;
            t.Marks.emplace(name, line);
        } else if (kind == "frame") {
            uint64_t offset = 0;
            in >> std::hex >> offset >> std::dec;
            t.Frames.push_back(offset);
        } else if (kind == "stack" || kind == "creator" || kind == "watcher") {
            TTruthFrame frame;
            in >> frame.Module >> std::hex >> frame.Offset >> std::dec;
            (kind == "stack"     ? t.Stack
             : kind == "creator" ? t.Creator
                                 : t.Watcher)
                .push_back(frame);
        }
    }
    return t;
}

// Runs the program at one place, its log, truth and dialogs in the folder.
TChild runPlace(const char* place, const std::string& folder) {
    return RunProgram({program, place}, {{"KX_CRASH_OUTPUT", folder},
                                         {"KX_CRASH_TRUTH", folder + "/truth.txt"},
                                         {"KX_DIALOG_RECORD", folder + "/dialogs.txt"},
                                         {"QT_QPA_PLATFORM", "offscreen"}});
}

// The source files of code offsets of the program, as addr2line gives them (the outermost
// routine's, for inlined code).
std::map<uint64_t, std::string> sourcesOf(const std::set<uint64_t>& offsets) {
    std::string command = "addr2line -a -i -e " + testing_support::shellQuoted(program);
    for (const uint64_t offset : offsets) {
        char hex[32];
        std::snprintf(hex, sizeof hex, " 0x%llx", static_cast<unsigned long long>(offset));
        command += hex;
    }
    std::map<uint64_t, std::string> sources;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[2048];
    uint64_t current = 0;
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        const std::string line = buffer;
        if (line.rfind("0x", 0) == 0)
            current = std::strtoull(line.c_str(), nullptr, 16);
        else
            sources[current] = line.substr(0, line.find(':'));
    }
    if (pipe)
        pclose(pipe);
    return sources;
}

// What the report should show first: the failing routine at its marked line, then its callers
// at the lines of their calls.
struct TPlace {
    const char* Name;
    std::vector<std::pair<const char*, const char*>> Top; // routine, mark
    // Every frame below the failing routine was found by the run time's unwinder (not for the
    // recursion, whose truth is taken at its first level).
    bool OnlyTrueFrames = true;
};

const TPlace kPlaces[] = {
    {"null", {{"readValue", "null-read"}, {"failHere", "null-call"}}},
    {"throw", {{"parseChunk", "throw"}, {"workerJob", "worker-call"}}},
    {"slot", {{"parseChunk", "throw"}, {"failHere", "slot-call"}}},
    {"timer", {{"parseChunk", "throw"}, {"timerJob", "timer-call"}}},
    {"abort", {{"checkInvariant", "abort"}, {"failHere", "abort-call"}}},
    // Where the overflow strikes within the routine is up to the compiler.
    {"recursion", {{"descend", nullptr}, {"descend", "recurse"}}, false},
    {"freeze", {{"pollDevice", "freeze"}, {"failHere", "freeze-call"}}},
};

// Whether a row of the report stands for a return address of the truth: it is the call
// that ends right before it.
bool isFrame(const TRow& r, const TTruthFrame& t, const std::map<std::string, uint64_t>& bases) {
    const auto b = bases.find(r.Module);
    // The loader's name of a library may be the start of its file's name.
    const bool module = t.Module.rfind(r.Module, 0) == 0 || r.Module.rfind(t.Module, 0) == 0;
    return module && b != bases.end() && r.Address < b->second + t.Offset &&
           r.Address + 8 > b->second + t.Offset;
}

// The rows from `first` on are the frames of the truth, in order, every one of them, and
// nothing else; the library's own code is shown as its module only, by design, and is not
// looked for.
void expectTrueFrames(const std::vector<TRow>& rows, size_t first,
                      const std::vector<TTruthFrame>& truth,
                      const std::map<std::string, uint64_t>& bases, const std::string& log) {
    ASSERT_FALSE(truth.empty());
    std::set<uint64_t> programFrames;
    for (const TTruthFrame& t : truth)
        if (t.Module == "kx_crashplaces")
            programFrames.insert(t.Offset);
    const std::map<uint64_t, std::string> sources = sourcesOf(programFrames);
    std::string shown, expected;
    for (size_t i = first; i < rows.size(); ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%s %s\n", rows[i].Module.c_str(),
                      rows[i].Routine.c_str());
        shown += line;
    }
    size_t at = first;
    for (const TTruthFrame& t : truth) {
        if (t.Module == "kx_crashplaces" && sources.count(t.Offset) &&
            sources.at(t.Offset).find("/faultlog/") != std::string::npos)
            continue;
        char line[160];
        std::snprintf(line, sizeof line, "%s +%llx\n", t.Module.c_str(),
                      static_cast<unsigned long long>(t.Offset));
        expected += line;
        if (at < rows.size() && isFrame(rows[at], t, bases))
            ++at;
        else
            at = rows.size() + 1;
    }
    EXPECT_EQ(at, rows.size()) << "the report:\n" << shown << "the unwinder:\n" << expected << log;
}

void PrintTo(const TPlace& place, std::ostream* out) {
    *out << place.Name;
}

class CrashReport : public ::testing::TestWithParam<TPlace> {};

TEST_P(CrashReport, NamesTheFailingRoutinesAndResolvesTheProgramsFrames) {
    const TPlace& place = GetParam();
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    ASSERT_NE(runPlace(place.Name, folder).Pid, 0);
    const std::string log = ReadText(folder + "/kx_crashplaces.mhf");
    const TTruth truth = readTruth(folder + "/truth.txt");
    ASSERT_FALSE(truth.Frames.empty()) << "no stack noted";
    const std::vector<TRow> rows = failingThread(log);
    ASSERT_FALSE(rows.empty()) << log;
    const std::map<std::string, uint64_t> bases = moduleBases(log);
    const uint64_t base = bases.count("kx_crashplaces") ? bases.at("kx_crashplaces") : 0;
    ASSERT_EQ(base, truth.Base) << log;

    // The top frames of the program, in order: the failing routine first, then its callers
    // (the first line of a routine that was called may stand between them).
    std::vector<const TRow*> own;
    for (const TRow& r : rows)
        if (r.Module == "kx_crashplaces")
            own.push_back(&r);
    ASSERT_FALSE(own.empty()) << log;
    size_t next = 0;
    for (size_t i = 0; i < place.Top.size(); ++i) {
        const auto& [routine, markName] = place.Top[i];
        const int line = markName && truth.Marks.count(markName) ? truth.Marks.at(markName) : 0;
        ASSERT_TRUE(!markName || line) << markName;
        auto matches = [&, &routine = routine](const TRow& r) {
            return r.Routine == routine &&
                   (r.Unit == "crash_places.cpp" ||
                    r.Unit.ends_with("/tests/faultdemo/crash_places.cpp")) &&
                   (!line || r.Line == line);
        };
        if (i == 0) {
            EXPECT_TRUE(matches(*own[0])) << routine << " " << line << "\n" << log;
            next = 1;
            continue;
        }
        while (next < own.size() && !matches(*own[next]))
            ++next;
        EXPECT_LT(next, own.size()) << routine << " " << line << "\n" << log;
        ++next;
    }

    // The frames below the failing routine: each return address must come back as its call
    // (which ends right before it), with routine, file and line. The library's own code is
    // shown as its module only, by design, and the C run time's start has no lines at all:
    // they do not count.
    const std::set<uint64_t> frames(truth.Frames.begin(), truth.Frames.end());
    const std::map<uint64_t, std::string> sources = sourcesOf(frames);
    int counted = 1, resolved = own[0]->Resolved() ? 1 : 0; // the failing routine
    std::string missing;
    for (const uint64_t frame : frames) {
        const auto source = sources.find(frame);
        if (source != sources.end() &&
            (source->second.find("/faultlog/") != std::string::npos || source->second == "??"))
            continue;
        ++counted;
        bool found = false;
        for (const TRow& r : rows)
            if (r.Module == "kx_crashplaces" && r.Address < base + frame &&
                r.Address + 8 > base + frame && r.Resolved())
                found = true;
        if (found) {
            ++resolved;
            continue;
        }
        char hex[32];
        std::snprintf(hex, sizeof hex, " %llx", static_cast<unsigned long long>(frame));
        missing += hex + std::string("(") + (source != sources.end() ? source->second : "") + ")";
    }
    // Below the failing routine, in order, only the frames that stood on the stack: each row
    // is the call before one of the unwinder's return addresses.
    if (place.OnlyTrueFrames) {
        size_t truthAt = 0;
        bool below = false;
        for (const TRow& r : rows) {
            if (&r == own[0]) {
                below = true;
                continue;
            }
            if (!below)
                continue;
            size_t k = truthAt;
            for (; k < truth.Stack.size(); ++k) {
                const TTruthFrame& t = truth.Stack[k];
                const auto b = bases.find(r.Module);
                // The loader's name of a library may be the start of its file's name.
                const bool module =
                    t.Module.rfind(r.Module, 0) == 0 || r.Module.rfind(t.Module, 0) == 0;
                if (module && b != bases.end() && r.Address < b->second + t.Offset &&
                    r.Address + 8 > b->second + t.Offset)
                    break;
            }
            EXPECT_LT(k, truth.Stack.size())
                << "not on the stack: " << std::hex << r.Address << std::dec << " " << r.Module
                << " " << r.Routine << "\n"
                << log;
            if (k < truth.Stack.size())
                truthAt = k + 1;
        }
    }

    const double share = 100.0 * resolved / counted;
    std::printf("[ share    ] %s: %d of %d frames of the program resolved (%.0f %%)\n", place.Name,
                resolved, counted, share);
    EXPECT_GE(share, 90.0) << "missing:" << missing << "\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Places, CrashReport, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.Name); });

// The worker that throws was created by the main thread in the middle of a slot: its creator's
// rows are the frames that stood on the main thread's stack at that creation (what a debugger
// shows at pthread_create), from the routine that created it down. The helper thread waits in
// its event loop: its rows start where it waits, in the C library, and go down through frames
// that no symbol names to its start.
TEST(CreatorAndWaitingThreads, ShowTheFramesThatStoodOnTheirStacks) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    ASSERT_NE(runPlace("throw", folder).Pid, 0);
    const std::string log = ReadText(folder + "/kx_crashplaces.mhf");
    const TTruth truth = readTruth(folder + "/truth.txt");
    const std::map<std::string, uint64_t> bases = moduleBases(log);

    const std::vector<TRow> creator =
        threadRows(log, [](const std::string& h) { return h.rfind("Calling Thread:", 0) == 0; });
    ASSERT_FALSE(creator.empty()) << log;
    // Above the routine that started the thread only the run time's thread start stands.
    size_t start = 0;
    while (start < creator.size() && creator[start].Module != "kx_crashplaces")
        ++start;
    ASSERT_LT(start, creator.size()) << log;
    EXPECT_EQ(creator[start].Routine, "startWorker") << log;
    EXPECT_EQ(creator[start].Line, truth.Marks.at("worker-create")) << log;
    ASSERT_GT(creator.size(), start + 1) << log;
    EXPECT_EQ(creator[start + 1].Routine, "failHere") << log;
    EXPECT_EQ(creator[start + 1].Line, truth.Marks.at("thread-start")) << log;
    expectTrueFrames(creator, start + 1, truth.Creator, bases, log);

    const std::vector<TRow> watcher = threadRows(log, [](const std::string& h) {
        return h.rfind("Running Thread:", 0) == 0 && h.ends_with("(watcher)");
    });
    ASSERT_FALSE(watcher.empty()) << log;
    EXPECT_EQ(watcher[0].Module.rfind("libc.so", 0), 0u) << log;
    EXPECT_NE(watcher[0].Routine.find("poll"), std::string::npos) << log;
    size_t run = 0;
    while (run < watcher.size() &&
           (watcher[run].Module != "kx_crashplaces" || watcher[run].Routine != "run"))
        ++run;
    ASSERT_LT(run, watcher.size()) << log;
    expectTrueFrames(watcher, run + 1, truth.Watcher, bases, log);
    // Frames without a symbol are there as their module and offset.
    EXPECT_TRUE(std::any_of(watcher.begin(), watcher.end(), [](const TRow& r) {
        return r.Routine.rfind("+0x", 0) == 0;
    })) << log;
}

} // namespace crash_report_test
