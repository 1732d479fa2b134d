#pragma once
// Test programs only: with KX_DIALOG_RECORD set, the reporter process records the dialogs it asks
// for in that file (each answered with OK) instead of showing them. Called from a static object:
// the reporter process never runs main.
#include "faultlog/editor-build/program_start.h"
#include "platform/dialog_record.h"

#include <QString>
#include <cstdlib>

namespace hook_tests {

inline bool RecordReporterDialogsOnRequest() {
    if (!std::getenv("KX_DIALOG_RECORD"))
        return false;
    faultlog::SetReporterDialogs([] {
        if (const char* record = std::getenv("KX_DIALOG_RECORD"))
            platform::RecordDialogsTo(QString::fromLocal8Bit(record));
    });
    return true;
}

} // namespace hook_tests
