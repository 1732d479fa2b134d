// The dialogs of this build of the library: the classic dialog and the detailed dialog's tab
// pages, handed to the core's dialogs when the program or library that carries it starts.
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/editor-build/classic_dialog.h"
#include "faultlog/editor-build/detail_pages.h"

namespace {

struct TDialogParts {
    TDialogParts() {
        faultlog::SetClassicDialogRunner(faultlog::RunClassicDialog);
        faultlog::SetDetailPageFactory(faultlog::MakeDetailPage);
    }
};

const TDialogParts dialogParts;

} // namespace
