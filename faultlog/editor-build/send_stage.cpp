// This build's sending, handed to the core's handling when the program or library that carries
// it starts. The report is sent on the handling thread; the handling then finishes its own
// steps (crash limit, terminate choice).
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/editor-build/send_dispatch.h"

namespace {

struct TSendStage {
    TSendStage() {
        faultlog::DispatchStages().Send = [](faultlog::TMishapExceptionRecord& record, bool) {
            try {
                faultlog::SendErrorReport(record);
            } catch (...) {
                faultlog::InternalError("SendErrorReport");
            }
            return false;
        };
    }
};

const TSendStage sendStage;

} // namespace
