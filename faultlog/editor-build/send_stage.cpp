// This build's sending, handed to the core's handling when the program or library that carries
// it starts. The report goes on the handling thread, or on a thread of its own that finishes
// the handling's last steps (crash limit, terminate choice) itself.
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/editor-build/send_dispatch.h"

namespace {

struct TSendStage {
    TSendStage() {
        faultlog::DispatchStages().Send = [](faultlog::TMishapExceptionRecord& record,
                                             bool inThread) {
            try {
                return faultlog::StartSending(record, inThread);
            } catch (...) {
                faultlog::InternalError("SendErrorReport");
            }
            return false;
        };
    }
};

const TSendStage sendStage;

} // namespace
