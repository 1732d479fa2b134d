/*
 * Records print jobs in memory instead of printing them. StartDoc adds a document to the printer's
 * list and hands out a job, which draws each page into its own metafile and copies it into that
 * document once the page is finished. The job writes to the printer's call log and document list
 * through a reference, so the printer must outlive its jobs.
 */
#include "classlib/printing/fake_printer.h"

#include "classlib/emf/metafile_canvas.h"

namespace classlib {

class FakeJob : public TPrinterJob {
public:
    FakeJob(TFakePrinter& printer, size_t document, const TDeviceCaps& caps)
        : printer_(printer), document_(document), caps_(caps) {
        startPage();
    }
    // A job dropped without EndDoc or Abort leaves its open page out of the document, with neither
    // Ended nor Aborted set.
    ~FakeJob() override {
        if (canvas_)
            canvas_->Close();
    }

    // Valid only while a page is open: EndDoc and Abort release the canvas.
    TCanvas& Canvas() override { return *canvas_; }
    const TDeviceCaps& Caps() const override { return caps_; }
    void NewPage() override {
        printer_.calls_.push_back("NewPage");
        finishPage();
        startPage();
    }
    void EndDoc() override {
        printer_.calls_.push_back("EndDoc");
        finishPage();
        // The last page is already stored when this fails, but Ended stays false.
        if (printer_.FailEndDoc)
            throw EPrinter("Printing failed");
        doc().Ended = true;
    }
    void Abort() override {
        printer_.calls_.push_back("Abort");
        if (canvas_) {
            canvas_->Close();
            canvas_.reset();
        }
        doc().Aborted = true;
    }

private:
    // Looked up by index each time, since a further StartDoc may reallocate the vector and leave a
    // kept reference dangling.
    TFakePrinter::Document& doc() { return printer_.documents_[document_]; }
    void startPage() {
        page_ = std::make_unique<TMetafile>();
        // Pixels to hundredths of a millimetre, 2540 to the inch: 2400 pixels at 300 dpi give
        // 20320, or 203.2 mm.
        page_->SetMMWidth(MulDiv(caps_.horzRes, 2540, caps_.logPixelsX));
        page_->SetMMHeight(MulDiv(caps_.vertRes, 2540, caps_.logPixelsY));
        canvas_ = std::make_unique<TMetafileCanvas>(*page_, caps_);
    }
    void finishPage() {
        // After an Abort there is no open page, so nothing is stored.
        if (!canvas_)
            return;
        canvas_->Close();
        canvas_.reset();
        doc().Pages.push_back(*page_);
    }

    TFakePrinter& printer_;
    size_t document_;
    TDeviceCaps caps_;
    // Declared before the canvas that draws into it, so it is destroyed after it.
    std::unique_ptr<TMetafile> page_;
    std::unique_ptr<TMetafileCanvas> canvas_;
};

TFakePrinter::TFakePrinter(QString name, int dpi, QMarginsF margins)
    : name_(std::move(name)), dpi_(dpi), margins_(margins) {
    for (const TPaperInfo& p : PaperSizes())
        caps_.Papers.push_back(p.code);
    caps_.Bins = {DMBIN_UPPER, DMBIN_MANUAL, DMBIN_AUTO};
    caps_.Resolutions = {dpi};
    caps_.Duplex = true;
    caps_.Color = true;
    caps_.Fields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES |
                   DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION |
                   DM_COLLATE;
}

TDeviceMode TFakePrinter::DefaultDeviceMode() const {
    TDeviceMode m;
    m.dmDeviceName = name_;
    m.dmFields = caps_.Fields;
    m.dmPaperSize = DMPAPER_A4;
    // A4 in tenths of a millimetre; the fields above include width and length, so these must agree
    // with the paper code.
    m.dmPaperWidth = 2100;
    m.dmPaperLength = 2970;
    m.dmPrintQuality = m.dmYResolution = static_cast<int16_t>(dpi_);
    m.dmDefaultSource = DMBIN_AUTO;
    return m;
}

TDeviceCaps TFakePrinter::PageCaps(const TDeviceMode& mode) const {
    const QPageLayout layout(PageSizeOf(mode),
                             mode.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait,
                             margins_, QPageLayout::Millimeter);
    return TDeviceCaps::printer(dpi_, layout);
}

std::unique_ptr<TPrinterJob> TFakePrinter::StartDoc(const TDeviceMode& mode, const QString& title) {
    // Logged before the failure check: a refused StartDoc shows among the calls but adds no
    // document.
    calls_.push_back("StartDoc " + title.toStdString());
    if (FailStartDoc)
        throw EPrinter("Printer selected is not valid");
    documents_.push_back(Document{title, mode, {}, false, false});
    return std::make_unique<FakeJob>(*this, documents_.size() - 1, PageCaps(mode));
}

std::vector<std::u16string> TFakePrinter::PageTexts(const TMetafile& page) {
    std::vector<std::u16string> texts;
    EnumEnhMetaFile(page.bytes(), [&](const EmfRecord& r) {
        if (auto t = emfRecordText(r))
            texts.push_back(*t);
        // Returning true keeps the enumeration going past records without text.
        return true;
    });
    return texts;
}

} // namespace classlib
