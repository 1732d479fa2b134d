/*
 * Keeps one process-wide table of factory functions, through which the report engine gets windows,
 * viewers and writers whose classes it does not know. Each registering function moves its factory
 * into a slot with store; the matching create function fetches a copy with copyOf and calls it. An
 * empty slot gives null, except for the preview interface, which falls back to its base class. One
 * mutex guards the slots but not the factories' own work. Registering again replaces the factory
 * for later calls only.
 */
#include "report/core/report_services.h"

#include "classlib/controls/custom_control.h"
#include "report/core/export_filter.h"

#include <mutex>

namespace report {

namespace {

// The factories are registered at start-up and read by whichever thread runs a report.
std::mutex servicesMutex;

struct Services {
    TBkProgressFormFactory progressForm;
    TBkPrintDialogFactory printDialog;
    TBkXDocumentFactory xDocument;
    TBkPreviewInterfaceFactory previewInterface;
    TBkShapeFactory shape;
    TBkPDFDocumentFilterFactory pdfWriter;
    TBkPageImageFactory pageImage;
};

// Built on first use, so a registration made from another file's static initialiser finds the
// table ready whatever the order of initialisation.
Services& services() {
    static Services s;
    return s;
}

// Returns the factory by value so that the lock is released before the caller runs it. The mutex
// is not recursive: a factory run under it that registered or created another service would lock
// it a second time.
template <class F> F copyOf(F Services::*member) {
    std::lock_guard lock(servicesMutex);
    return services().*member;
}

template <class F> void store(F Services::*member, F factory) {
    std::lock_guard lock(servicesMutex);
    services().*member = std::move(factory);
}

} // namespace

TBkProgressFormBase::~TBkProgressFormBase() = default;
TBkPrintDialogBase::~TBkPrintDialogBase() = default;
TBkXDocumentBase::~TBkXDocumentBase() = default;
TBkPreviewInterface::~TBkPreviewInterface() = default;

QObject* TBkPreviewInterface::Show(TBkPrinter*) {
    return nullptr;
}

void TBkPreviewInterface::ShowModal(TBkPrinter*) {}

void SetBkProgressFormFactory(TBkProgressFormFactory factory) {
    store(&Services::progressForm, std::move(factory));
}

std::unique_ptr<TBkProgressFormBase> BkCreateProgressForm(TBkPrinter* printer) {
    const auto f = copyOf(&Services::progressForm);
    return f ? f(printer) : nullptr;
}

void SetBkPrintDialogFactory(TBkPrintDialogFactory factory) {
    store(&Services::printDialog, std::move(factory));
}

std::unique_ptr<TBkPrintDialogBase> BkCreatePrintDialog() {
    const auto f = copyOf(&Services::printDialog);
    return f ? f() : nullptr;
}

void SetBkXDocumentFactory(TBkXDocumentFactory factory) {
    store(&Services::xDocument, std::move(factory));
}

std::unique_ptr<TBkXDocumentBase> BkCreateXDocument(TCustomBriskRep* owner) {
    const auto f = copyOf(&Services::xDocument);
    return f ? f(owner) : nullptr;
}

void RegisterPreviewClass(TBkPreviewInterfaceFactory factory) {
    store(&Services::previewInterface, std::move(factory));
}

std::unique_ptr<TBkPreviewInterface> BkCreatePreviewInterface() {
    const auto f = copyOf(&Services::previewInterface);
    // With no factory the caller gets a real object whose Show answers null and whose ShowModal
    // returns at once, so an empty slot needs no test of its own.
    return f ? f() : std::make_unique<TBkPreviewInterface>();
}

void SetBkShapeFactory(TBkShapeFactory factory) {
    store(&Services::shape, std::move(factory));
}

std::unique_ptr<classlib::TCustomControl> BkCreateShape(const TBkShapeRequest& request) {
    const auto f = copyOf(&Services::shape);
    return f ? f(request) : nullptr;
}

void SetBkPDFDocumentFilterFactory(TBkPDFDocumentFilterFactory factory) {
    store(&Services::pdfWriter, std::move(factory));
}

std::unique_ptr<TBkExportFilter> BkCreatePDFDocumentFilter(const std::string& fileName) {
    const auto f = copyOf(&Services::pdfWriter);
    return f ? f(fileName) : nullptr;
}

void SetBkPageImageFactory(TBkPageImageFactory factory) {
    store(&Services::pageImage, std::move(factory));
}

std::unique_ptr<classlib::TCustomControl> BkCreatePageImage(const classlib::TMetafile& page) {
    const auto f = copyOf(&Services::pageImage);
    return f ? f(page) : nullptr;
}

} // namespace report
