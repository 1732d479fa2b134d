#pragma once
// What the run engine asks of the windows and writers above it: the progress window, the print
// dialog, the XML document viewer, the preview window (through the preview interface) and the
// shape carriers that frames and band backgrounds hand to export filters. The engine knows
// them only through these bases; the program registers the real classes at start-up. With
// nothing registered the engine goes on without them (no progress window, no preview, no
// shapes for filters; the print dialog counts as cancelled).
#include "classlib/canvas/gdi.h"
#include "report/core/report_types.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>

namespace classlib {
class TCustomControl;
class TMetafile;
} // namespace classlib

namespace report {

class TBkExportFilter;
class TBkPrinter;
class TCustomBriskRep;

// ---- progress window of print and export runs ---------------------------------------------

// Made for a printer object (which it stores); receives the progress messages (0x400). Its
// Cancel asks the printer object's report to stop and cancels the printer object.
class TBkProgressFormBase {
public:
    virtual ~TBkProgressFormBase();
    // The window the printer object posts its messages to.
    virtual QObject* Window() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};
using TBkProgressFormFactory = std::function<std::unique_ptr<TBkProgressFormBase>(TBkPrinter*)>;
void SetBkProgressFormFactory(TBkProgressFormFactory factory);
std::unique_ptr<TBkProgressFormBase> BkCreateProgressForm(TBkPrinter* printer);

// ---- print dialog ---------------------------------------------------------------------------

enum class TBkPrintRange { All, Selection, PageNums };

// What the caller sets before the dialog runs and what it answers.
struct TBkPrintDialogValues {
    // Set by the caller.
    int PrinterIndex = -1; // the printer to select; -1 the default one
    // The printer to select by its name, before PrinterIndex; in the answer, the one chosen.
    // Printers are kept by name: the list can change between the dialog and the print.
    std::string PrinterName;
    int MinPage = 0;
    int MaxPage = 0;
    int FromPage = 0;
    int ToPage = 0;
    bool PageNumbersEnabled = false;
    bool WarningEnabled = false;
    TPrinterOrientation Orientation = TPrinterOrientation::poPortrait;
    // SetNumCopies: also the printer's copies.
    int Copies = 1;

    // The answer (FromPage, ToPage, Copies, PrinterIndex and Orientation as above).
    TBkPrintRange PrintRange = TBkPrintRange::All;
    int OutputBin = 0; // Windows bin code
    int PaperSize = 0; // Windows paper code
    bool Duplex = false;
    int DuplexCode = 1;
    int PrintQuality = 0;
    int Collate = 0;
    int ColorOption = 0;
};

class TBkPrintDialogBase : public TBkPrintDialogValues {
public:
    virtual ~TBkPrintDialogBase();
    // Shows the dialog modally; true when the user confirmed.
    virtual bool Execute() = 0;
};
using TBkPrintDialogFactory = std::function<std::unique_ptr<TBkPrintDialogBase>()>;
void SetBkPrintDialogFactory(TBkPrintDialogFactory factory);
std::unique_ptr<TBkPrintDialogBase> BkCreatePrintDialog();

// ---- XML report document --------------------------------------------------------------------

struct TBkXViewerOptions {
    bool ShowThumbs = true;
    bool ShowSearch = true;
    bool ShowToolbar = true;
    bool ShowPrintButtons = true;
    bool ShowSaveButton = true;
    bool ShowLoadButton = true;
    int Width = 500;
    int Height = 500;
    int Top = 1;
    int Left = 1;
    int Zoom = 100;
    TBkZoomState ZoomState = bkZoomToFit;
    TWindowState WindowState = TWindowState::wsNormal;
};

// Owned by the report that makes it; views the report through an XML export of its own.
class TBkXDocumentBase {
public:
    virtual ~TBkXDocumentBase();
    TBkXViewerOptions Options;
    virtual void ViewReport(TCustomBriskRep* report) = 0;
};
using TBkXDocumentFactory =
    std::function<std::unique_ptr<TBkXDocumentBase>(TCustomBriskRep* owner)>;
void SetBkXDocumentFactory(TBkXDocumentFactory factory);
std::unique_ptr<TBkXDocumentBase> BkCreateXDocument(TCustomBriskRep* owner);

// ---- preview interface ----------------------------------------------------------------------

// Opens a preview window for a printer object without knowing its class. The base opens none.
class TBkPreviewInterface {
public:
    virtual ~TBkPreviewInterface();
    // The window shown (modeless), or null.
    virtual QObject* Show(TBkPrinter* printer);
    virtual void ShowModal(TBkPrinter* printer);
};
using TBkPreviewInterfaceFactory = std::function<std::unique_ptr<TBkPreviewInterface>()>;
// Replaces the preview interface class; an empty factory brings back the base.
void RegisterPreviewClass(TBkPreviewInterfaceFactory factory);
std::unique_ptr<TBkPreviewInterface> BkCreatePreviewInterface();

// ---- shape carriers for export filters ------------------------------------------------------

enum class TBkShapeKind { Rectangle, HorLine, VertLine };

// A shape printable of the given device size: brush and pen as said.
struct TBkShapeRequest {
    TBkShapeKind Kind = TBkShapeKind::Rectangle;
    classlib::TColor BrushColor = classlib::clWhite;
    bool BrushClear = false;
    classlib::TColor PenColor = classlib::clBlack;
    int PenWidth = 1;
    bool PenClear = false;
    int Width = 0;
    int Height = 0;
};
using TBkShapeFactory =
    std::function<std::unique_ptr<classlib::TCustomControl>(const TBkShapeRequest&)>;
void SetBkShapeFactory(TBkShapeFactory factory);
// Null when no shape class is registered.
std::unique_ptr<classlib::TCustomControl> BkCreateShape(const TBkShapeRequest& request);

// ---- PDF writer and page image of the printer object's ExportMetafile -----------------------

// The engine's PDF document writer for a file.
using TBkPDFDocumentFilterFactory =
    std::function<std::unique_ptr<TBkExportFilter>(const std::string& fileName)>;
void SetBkPDFDocumentFilterFactory(TBkPDFDocumentFilterFactory factory);
// Null when no writer is registered.
std::unique_ptr<TBkExportFilter> BkCreatePDFDocumentFilter(const std::string& fileName);

// An image printable sized to a page metafile, its picture holding the page.
using TBkPageImageFactory =
    std::function<std::unique_ptr<classlib::TCustomControl>(const classlib::TMetafile& page)>;
void SetBkPageImageFactory(TBkPageImageFactory factory);
// Null when no image class is registered.
std::unique_ptr<classlib::TCustomControl> BkCreatePageImage(const classlib::TMetafile& page);

} // namespace report
