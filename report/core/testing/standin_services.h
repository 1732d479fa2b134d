#pragma once
// Test stand-ins for what the report engine calls above itself: the progress window, the preview
// window (through the preview interface), the print dialog, the XML document viewer, the shape
// carriers and an export filter. Each records its calls, in order, in one log that tests read;
// the windows also record the messages the printer object posts to them.
#include "classlib/emf/metafile.h"
#include "report/core/export_filter.h"
#include "report/core/printable.h"
#include "report/core/report_services.h"

#include <QObject>
#include <mutex>
#include <string>
#include <vector>

namespace report::testing {

// The calls of every stand-in, oldest first ("ProgressForm.Show", "Preview.Show"...).
std::vector<std::string> ServiceCalls();
void ClearServiceCalls();
void LogServiceCall(std::string call);

// A window that records the engine's messages to it (0x400 progress, 0x401 pages).
class TMessageRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<int> Progress() const;
    std::vector<int> PagesAvailable() const;
    Q_INVOKABLE void close();
    bool Closed() const { return closed_; }

protected:
    bool event(QEvent* e) override;

private:
    mutable std::mutex lock_;
    std::vector<int> progress_;
    std::vector<int> pages_;
    bool closed_ = false;
};

// The preview window of the stand-in preview interface: attaches to the printer object as a
// preview does (it becomes the progress window and the printer object shows a preview) and
// closes through the printer object.
class TStandInPreview : public TMessageRecorder {
    Q_OBJECT
public:
    explicit TStandInPreview(TBkPrinter* printer);
    ~TStandInPreview() override;
    TBkPrinter* Printer() const { return printer_; }
    // What the user's closing of the window does.
    void ClosePreview();

private:
    TBkPrinter* printer_;
};

// How the stand-ins answer.
struct TStandInAnswers {
    // Print dialog.
    bool PrintDialogAccepts = true;
    TBkPrintDialogValues Answer; // copied over the dialog's fields when accepted
    // A modal preview closes itself once the run has finished (or at once when the run is over).
    bool ModalPreviewCloses = true;
    // A modeless preview closes itself once the run has finished (Preview would wait forever).
    bool ModelessPreviewCloses = true;
};
TStandInAnswers& StandInAnswers();

// The preview windows shown so far (owned by the stand-ins; freed by RemoveStandInServices).
std::vector<TStandInPreview*> StandInPreviews();
// The progress windows of runs still going.
TMessageRecorder* LastProgressWindow();

// Registers every stand-in with the engine, and takes them away again.
void InstallStandInServices();
void RemoveStandInServices();

// The shape printable the stand-in factory hands out: it records the request.
class TBkStandInShape : public TBkPrintable {
    Q_OBJECT
public:
    explicit TBkStandInShape(classlib::TComponent* owner = nullptr) : TBkPrintable(owner) {}
    TBkShapeRequest Request;
};

// The page image the stand-in factory hands to the printer object's ExportMetafile.
class TBkStandInPageImage : public TBkPrintable {
    Q_OBJECT
public:
    explicit TBkStandInPageImage(classlib::TComponent* owner = nullptr) : TBkPrintable(owner) {}
    classlib::TMetafile Picture;
};

// An export filter that records every call with its arguments.
class TRecordingFilter : public TBkExportFilter {
public:
    explicit TRecordingFilter(std::string fileName = {}, bool streaming = false)
        : TBkExportFilter(std::move(fileName)), streaming_(streaming) {}

    std::vector<std::string> Calls;
    // The texts handed to TextOut, by page (a page begins with NewPage).
    std::vector<std::vector<std::string>> PageTexts;

    bool GetStreaming() override { return streaming_; }
    void Start(int paperWidth, int paperHeight, classlib::TFont* font) override;
    void EndPage() override;
    void Finish() override;
    void Abandon() override;
    void NewPage() override;
    void AcceptGraphic(long double x, long double y, classlib::TCustomControl* control) override;
    void AcceptBand(classlib::TCustomControl* band, long double x, long double y,
                    long double expanded) override;
    void TextOut(long double x, long double y, classlib::TFont* font, classlib::TColor bgColor,
                 TAlignment alignment, const std::string& text) override;

private:
    bool streaming_;
};

// The stand-in PDF writer of ExportMetafile: a recording filter whose calls go into the service
// log as "PDFWriter <call>" when it is freed; its file name is logged on creation.
class TStandInPDFWriter : public TRecordingFilter {
public:
    explicit TStandInPDFWriter(std::string fileName);
    ~TStandInPDFWriter() override;
};

} // namespace report::testing
