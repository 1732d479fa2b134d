// The expression unit's start and end: the function library with the built-in functions and
// the global environment, made at their first use and freed at the end of the process.
#include "classlib/format/date_time.h"
#include "platform/process_info.h"
#include "platform/text_codec.h"
#include "report/core/builtin_functions.h"
#include "report/core/environment.h"
#include "report/core/function_library.h"

#include <QCoreApplication>
#include <QDateTime>
#include <atomic>
#include <chrono>

namespace report {

namespace {

// The application's title as it stands when the unit starts: the executable's name until a
// program names itself.
std::string startingAppTitle() {
    if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
        return platform::toAnsi(QCoreApplication::applicationName());
    std::string path = platform::executablePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's start, kept as the system clock gave it: making it a local date and time reads
// the time zone, which waits for the unit.
std::atomic<int64_t> processStartMs{0};

classlib::TDateTime processStart() {
    const int64_t ms = processStartMs.load();
    if (ms == 0)
        return classlib::Now();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    classlib::TDateTime date = 0;
    const QDate d = at.date();
    classlib::TryEncodeDate(d.year(), d.month(), d.day(), date);
    return date + at.time().msecsSinceStartOfDay() / classlib::MSecsPerDay;
}

// Set while the unit is being made on this thread: what it installs asks for the unit again.
thread_local bool unitStarting = false;

struct BkExprUnit {
    std::unique_ptr<TBkFunctionLibrary> library = std::make_unique<TBkFunctionLibrary>();
    std::unique_ptr<TBkEvEnvironment> global;

    BkExprUnit() {
        struct Starting {
            Starting() { unitStarting = true; }
            ~Starting() { unitStarting = false; }
        } starting;
        RegisterBkExprFunctions(*library);
        SetBkFunctionLibrary(library.get());
        global = CreateBkGlobalEnvironment(processStart(), startingAppTitle());
        SetBkGlobalEnvironment(global.get());
        RegisterBkPExprFunctions(*library);
    }
    ~BkExprUnit() {
        // Evaluators that go later must find neither.
        if (BkGlobalEnvironment() == global.get())
            SetBkGlobalEnvironment(nullptr);
        if (BkFunctionLibrary() == library.get())
            SetBkFunctionLibrary(nullptr);
        global.reset();
        library.reset();
    }
};

BkExprUnit& bkExprUnit() {
    static BkExprUnit unit;
    return unit;
}

} // namespace

bool StartBkExprUnit() {
    if (unitStarting)
        return false;
    bkExprUnit();
    return true;
}

void NoteBkExprUnitStart() {
    if (processStartMs.load() == 0)
        processStartMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
}

TBkFunctionLibrary& BkTheFunctionLibrary() {
    return *bkExprUnit().library;
}

TBkEvEnvironment& BkTheGlobalEnvironment() {
    return *bkExprUnit().global;
}

} // namespace report
