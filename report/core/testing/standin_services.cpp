/*
 * Takes the place of the windows, dialogs and writers that the report engine obtains through
 * registered factories, so tests can run it without a user. Each fake writes a line to one shared
 * log when it is called, and tests compare that log with the order they expect.
 * InstallStandInServices resets the answers and registers the factories; RemoveStandInServices
 * unregisters them and frees the preview windows. Neither one empties the log, so a test that
 * counts lines calls ClearServiceCalls first. Only the log and the recorders' message lists are
 * guarded by mutexes; the answers, the preview list and the last progress pointer are plain shared
 * state.
 */
#include "report/core/testing/standin_services.h"

#include "platform/window_message.h"
#include "report/core/printer.h"
#include "report/core/report.h"

#include <QCoreApplication>
#include <QTimer>
#include <sstream>

namespace report::testing {

namespace {

std::mutex logMutex;
std::vector<std::string> serviceLog;
TStandInAnswers answers;
// Owns each preview shown until RemoveStandInServices. The windows are held by pointer, so growth
// of the vector does not move a window the printer or a test still points to.
std::vector<std::unique_ptr<TStandInPreview>> previews;
// A QPointer turns null by itself when the progress form dies with its window, so a test asking
// after the run gets null and not a dangling pointer.
QPointer<TMessageRecorder> lastProgress;

// Uses the stream's default format of six significant digits without trailing zeros: 20.50 becomes
// "20.5" and 1234567 becomes "1.23457e+06". Expected log texts must be written that way.
std::string num(long double v) {
    std::ostringstream s;
    s << static_cast<double>(v);
    return s.str();
}

class TStandInProgressForm : public TBkProgressFormBase {
public:
    explicit TStandInProgressForm(TBkPrinter*) {
        LogServiceCall("ProgressForm.Create");
        lastProgress = &window_;
    }
    ~TStandInProgressForm() override { LogServiceCall("ProgressForm.Free"); }
    QObject* Window() override { return &window_; }
    void SetCaption(const std::string& caption) override {
        LogServiceCall("ProgressForm.SetCaption " + caption);
    }
    void Show() override { LogServiceCall("ProgressForm.Show"); }
    void Hide() override { LogServiceCall("ProgressForm.Hide"); }

private:
    TMessageRecorder window_;
};

class TStandInPreviewInterface : public TBkPreviewInterface {
public:
    // Returns at once and leaves the window open. Closing is left to a timer, which fires only
    // while the thread's event loop runs.
    QObject* Show(TBkPrinter* printer) override {
        LogServiceCall("Preview.Show");
        previews.push_back(std::make_unique<TStandInPreview>(printer));
        TStandInPreview* preview = previews.back().get();
        if (answers.ModelessPreviewCloses) {
            // Closes once the run is over, as a user would who looked at the last page.
            auto* timer = new QTimer(preview);
            // The timer is a child of the preview, and the preview is also the connection's
            // context, so the captured pointers cannot outlive the window.
            QObject::connect(timer, &QTimer::timeout, preview, [preview, timer] {
                TBkPrinter* p = preview->Printer();
                TCustomBriskRep* report = p ? p->ParentReport() : nullptr;
                // The printer pointer is null once the preview has closed. A finished status alone
                // is not enough: a parent report must be available again too, while a printer
                // without one is judged by its status.
                if (!preview->Closed() && p && p->Status() == TBkPrinterStatus::mpFinished &&
                    (!report || report->Available())) {
                    timer->stop();
                    // The thread posts its last page before it finishes; take it before closing.
                    QCoreApplication::sendPostedEvents(preview);
                    preview->ClosePreview();
                }
            });
            timer->start(5);
        }
        return preview;
    }

    void ShowModal(TBkPrinter* printer) override {
        LogServiceCall("Preview.ShowModal");
        previews.push_back(std::make_unique<TStandInPreview>(printer));
        TStandInPreview* preview = previews.back().get();
        // With closing switched off the call returns with the window still attached to the
        // printer, and the test has to call ClosePreview itself.
        if (!answers.ModalPreviewCloses)
            return;
        TCustomBriskRep* report = printer->ParentReport();
        // The modal loop: until the run is over, then the user closes the window.
        while (printer->Status() != TBkPrinterStatus::mpFinished ||
               (report && !report->Available()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Does nothing if an event handled in the loop has already closed the window.
        preview->ClosePreview();
    }
};

class TStandInPrintDialog : public TBkPrintDialogBase {
public:
    // Logs the fields as the caller filled them, before the answer overwrites them. On refusal
    // they stay untouched.
    bool Execute() override {
        std::ostringstream s;
        s << "PrintDialog.Execute printer " << PrinterIndex << " pages " << MinPage << "-"
          << MaxPage << " from " << FromPage << " to " << ToPage << " copies " << Copies
          << (Orientation == TPrinterOrientation::poLandscape ? " landscape" : " portrait");
        LogServiceCall(s.str());
        if (!answers.PrintDialogAccepts)
            return false;
        // Every field below is overwritten, including those the test left at their defaults in
        // Answer. MinPage and MaxPage keep the caller's values.
        const TBkPrintDialogValues& a = answers.Answer;
        PrinterIndex = a.PrinterIndex;
        PrinterName = a.PrinterName;
        FromPage = a.FromPage;
        ToPage = a.ToPage;
        Orientation = a.Orientation;
        Copies = a.Copies;
        PrintRange = a.PrintRange;
        OutputBin = a.OutputBin;
        PaperSize = a.PaperSize;
        Duplex = a.Duplex;
        DuplexCode = a.DuplexCode;
        PrintQuality = a.PrintQuality;
        Collate = a.Collate;
        ColorOption = a.ColorOption;
        return true;
    }
    ~TStandInPrintDialog() override { LogServiceCall("PrintDialog.Free"); }
};

class TStandInXDocument : public TBkXDocumentBase {
public:
    explicit TStandInXDocument(TCustomBriskRep*) { LogServiceCall("XDocument.Create"); }
    void ViewReport(TCustomBriskRep* report) override {
        std::ostringstream s;
        s << "XDocument.ViewReport " << Options.Width << "x" << Options.Height << " at "
          << Options.Left << "," << Options.Top << " zoom " << Options.Zoom
          << (Options.ShowThumbs ? " thumbs" : "") << (Options.ShowSearch ? " search" : "");
        LogServiceCall(s.str());
        // The document views the report through an export of its own.
        TRecordingFilter filter;
        // The filter is local, so its calls do not reach the log; only the page count does.
        report->ExportToFilter(&filter);
        LogServiceCall("XDocument.Exported " + std::to_string(filter.PageTexts.size()) + " pages");
    }
};

} // namespace

// Hands out a copy made under the lock, so a test can walk it while another thread goes on
// logging.
std::vector<std::string> ServiceCalls() {
    std::lock_guard lock(logMutex);
    return serviceLog;
}

void ClearServiceCalls() {
    std::lock_guard lock(logMutex);
    serviceLog.clear();
}

void LogServiceCall(std::string call) {
    std::lock_guard lock(logMutex);
    serviceLog.push_back(std::move(call));
}

// Gives the live object, read at the moment a fake needs it. Set it after InstallStandInServices,
// which resets it.
TStandInAnswers& StandInAnswers() {
    return answers;
}

// Lists closed windows too, in the order they were shown. The pointers end with
// RemoveStandInServices.
std::vector<TStandInPreview*> StandInPreviews() {
    std::vector<TStandInPreview*> out;
    for (auto& p : previews)
        out.push_back(p.get());
    return out;
}

TMessageRecorder* LastProgressWindow() {
    return lastProgress;
}

// ---------------------------------------------------------------- windows

std::vector<int> TMessageRecorder::Progress() const {
    std::lock_guard lock(lock_);
    return progress_;
}

std::vector<int> TMessageRecorder::PagesAvailable() const {
    std::lock_guard lock(lock_);
    return pages_;
}

// Only sets the flag and logs; the object stays alive so that its recorded messages can still be
// read.
void TMessageRecorder::close() {
    closed_ = true;
    LogServiceCall("Window.Close");
}

// Keeps the WParam of the two known messages in arrival order. Other window messages are dropped
// but still reported as handled, and ordinary Qt events go to QObject.
bool TMessageRecorder::event(QEvent* e) {
    if (auto* m = platform::asWindowMessage(e)) {
        std::lock_guard lock(lock_);
        if (m->Msg == TCM_BkProgressUpdate)
            progress_.push_back(static_cast<int>(m->WParam));
        else if (m->Msg == TCM_BkPageAvailable)
            pages_.push_back(static_cast<int>(m->WParam));
        return true;
    }
    return QObject::event(e);
}

// Needs a printer that is not null, as it is called right away.
TStandInPreview::TStandInPreview(TBkPrinter* printer) : printer_(printer) {
    printer_->SetProgressWindow(this);
    printer_->SetShowingPreview(true);
}

TStandInPreview::~TStandInPreview() = default;

void TStandInPreview::ClosePreview() {
    if (Closed())
        return;
    close();
    TBkPrinter* printer = printer_;
    // Cleared before the printer is told, so Printer() already gives null during its closing work.
    // A nested ClosePreview returns at the Closed() check.
    printer_ = nullptr;
    if (printer) {
        printer->SetProgressWindow(nullptr);
        printer->ClosePreview(this);
    }
}

void InstallStandInServices() {
    answers = TStandInAnswers();
    SetBkProgressFormFactory(
        [](TBkPrinter* printer) { return std::make_unique<TStandInProgressForm>(printer); });
    RegisterPreviewClass([] { return std::make_unique<TStandInPreviewInterface>(); });
    SetBkPrintDialogFactory([] {
        LogServiceCall("PrintDialog.Create");
        return std::make_unique<TStandInPrintDialog>();
    });
    SetBkXDocumentFactory(
        [](TCustomBriskRep* owner) { return std::make_unique<TStandInXDocument>(owner); });
    SetBkShapeFactory([](const TBkShapeRequest& request) {
        static const char* kinds[] = {"rectangle", "horizontal line", "vertical line"};
        LogServiceCall(std::string("Shape ") + kinds[static_cast<int>(request.Kind)] + " " +
                       std::to_string(request.Width) + "x" + std::to_string(request.Height));
        auto shape = std::make_unique<TBkStandInShape>();
        shape->Request = request;
        return std::unique_ptr<classlib::TCustomControl>(std::move(shape));
    });
    SetBkPDFDocumentFilterFactory([](const std::string& fileName) {
        return std::unique_ptr<TBkExportFilter>(std::make_unique<TStandInPDFWriter>(fileName));
    });
    SetBkPageImageFactory([](const classlib::TMetafile& page) {
        auto image = std::make_unique<TBkStandInPageImage>();
        image->Picture = page;
        // Gives the image the page's size, which AcceptGraphic later reads from the control and
        // records.
        image->SetBounds(0, 0, page.Width(), page.Height());
        return std::unique_ptr<classlib::TCustomControl>(std::move(image));
    });
}

// The log and the answers survive, so a test can still read the calls afterwards.
void RemoveStandInServices() {
    SetBkProgressFormFactory(nullptr);
    RegisterPreviewClass(nullptr);
    SetBkPrintDialogFactory(nullptr);
    SetBkXDocumentFactory(nullptr);
    SetBkShapeFactory(nullptr);
    SetBkPDFDocumentFilterFactory(nullptr);
    SetBkPageImageFactory(nullptr);
    previews.clear();
}

// ---------------------------------------------------------------- TRecordingFilter

void TRecordingFilter::Start(int paperWidth, int paperHeight, classlib::TFont* font) {
    // The base class runs first, so anything it calls back into this filter is recorded ahead of
    // the Start line.
    TBkExportFilter::Start(paperWidth, paperHeight, font);
    Calls.push_back("Start " + std::to_string(paperWidth) + "x" + std::to_string(paperHeight));
}

void TRecordingFilter::EndPage() {
    Calls.push_back("EndPage");
}

void TRecordingFilter::Finish() {
    TBkExportFilter::Finish();
    Calls.push_back("Finish");
}

void TRecordingFilter::Abandon() {
    TBkExportFilter::Abandon();
    Calls.push_back("Abandon");
}

// Opens the page's text list at once, so a page without text still counts as an empty entry.
void TRecordingFilter::NewPage() {
    Calls.push_back("NewPage");
    PageTexts.emplace_back();
}

// A null control is recorded as "none"; both casts then give null and add no size. A shape reports
// the size in its request, an image that of its own bounds.
void TRecordingFilter::AcceptGraphic(long double x, long double y,
                                     classlib::TCustomControl* control) {
    std::string what = control ? control->ClassName() : "none";
    if (auto* shape = dynamic_cast<TBkStandInShape*>(control))
        what += " " + std::to_string(shape->Request.Width) + "x" +
                std::to_string(shape->Request.Height);
    if (auto* image = dynamic_cast<TBkStandInPageImage*>(control))
        what += " " + std::to_string(image->Width()) + "x" + std::to_string(image->Height());
    Calls.push_back("AcceptGraphic " + num(x) + "," + num(y) + " " + what);
}

// A null band leaves its name empty, which shows as two spaces: "AcceptBand  0,10 +5".
void TRecordingFilter::AcceptBand(classlib::TCustomControl* band, long double x, long double y,
                                  long double expanded) {
    Calls.push_back("AcceptBand " + (band ? band->Name() : std::string()) + " " + num(x) + "," +
                    num(y) + " +" + num(expanded));
}

void TRecordingFilter::TextOut(long double x, long double y, classlib::TFont*, classlib::TColor,
                               TAlignment, const std::string& text) {
    Calls.push_back("TextOut " + num(x) + "," + num(y) + " " + text);
    // Text that arrives before any NewPage opens the first page itself, since back() needs an
    // entry.
    if (PageTexts.empty())
        PageTexts.emplace_back();
    PageTexts.back().push_back(text);
}

// ---------------------------------------------------------------- TStandInPDFWriter

TStandInPDFWriter::TStandInPDFWriter(std::string fileName) : TRecordingFilter(std::move(fileName)) {
    // The parameter was moved into the base class, so the name is read back through FileName().
    LogServiceCall("PDFWriter.Create " + FileName());
}

// The calls reach the log in one block when the writer is freed, after whatever was logged during
// the export, and not interleaved with it.
TStandInPDFWriter::~TStandInPDFWriter() {
    for (const std::string& call : Calls)
        LogServiceCall("PDFWriter " + call);
}

} // namespace report::testing
