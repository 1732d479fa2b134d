// The expression unit's start and end: the function library with the built-in functions and
// the global environment, made before main and freed at the end of the process.
#include "classlib/format/date_time.h"
#include "platform/process_info.h"
#include "platform/text_codec.h"
#include "report/core/builtin_functions.h"
#include "report/core/environment.h"
#include "report/core/function_library.h"

#include <QCoreApplication>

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

struct BkExprUnit {
    std::unique_ptr<TBkFunctionLibrary> library = std::make_unique<TBkFunctionLibrary>();
    std::unique_ptr<TBkEvEnvironment> global;

    BkExprUnit() {
        RegisterBkExprFunctions(*library);
        SetBkFunctionLibrary(library.get());
        global = CreateBkGlobalEnvironment(classlib::Now(), startingAppTitle());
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

void StartBkExprUnit() {
    bkExprUnit();
}

TBkFunctionLibrary& BkTheFunctionLibrary() {
    return *bkExprUnit().library;
}

TBkEvEnvironment& BkTheGlobalEnvironment() {
    return *bkExprUnit().global;
}

} // namespace report
