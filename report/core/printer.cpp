#include "report/core/printer.h"

#include "classlib/emf/metafile_canvas.h"
#include "classlib/printing/printer.h"
#include "platform/thread_call.h"
#include "platform/window_message.h"
#include "report/core/engine_texts.h"
#include "report/core/page.h"
#include "report/core/report.h"
#include "report/core/report_services.h"

#include <QCoreApplication>
#include <cmath>

namespace report {

int CompositePrinterIndex = -1;

namespace {

constexpr int binCodes[14] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 14};

long double screenFactor() {
    return classlib::ScreenPixelsPerInch / 254.0L;
}

TBkPaperSize paperOfCode(int code) {
    for (int i = 0; i < PaperSizeCount; ++i)
        if (BkPaperCode(static_cast<TBkPaperSize>(i)) == code)
            return static_cast<TBkPaperSize>(i);
    return TBkPaperSize::Default;
}

void processMessages() {
    if (platform::isMainThread() && QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

int BkPaperCode(TBkPaperSize size) {
    return size == TBkPaperSize::Custom ? classlib::DMPAPER_USER : static_cast<int>(size);
}

int BkBinCode(TBkBin bin) {
    return binCodes[static_cast<int>(bin)];
}

TBkPaperSize DefaultPrinterPaperSize() {
    try {
        const classlib::TPrinterList list = classlib::InstalledPrinters();
        if (list.Devices.empty())
            return TBkPaperSize::A4;
        const size_t index =
            list.DefaultIndex >= 0 && static_cast<size_t>(list.DefaultIndex) < list.Devices.size()
                ? static_cast<size_t>(list.DefaultIndex)
                : 0;
        const classlib::TDeviceMode mode = list.Devices[index]->DefaultDeviceMode();
        if (!(mode.dmFields & classlib::DM_PAPERSIZE))
            return TBkPaperSize::Default;
        return paperOfCode(mode.dmPaperSize);
    } catch (const std::exception&) {
        return TBkPaperSize::A4;
    }
}

// ---------------------------------------------------------------- TBkPageList

void TBkPageList::AddPage(const classlib::TMetafile& page) {
    std::lock_guard lock(lock_);
    pages_.push_back(page.bytes());
}

int TBkPageList::Count() const {
    std::lock_guard lock(lock_);
    return static_cast<int>(pages_.size());
}

std::unique_ptr<classlib::TMetafile> TBkPageList::GetPage(int number) const {
    std::vector<uint8_t> bytes;
    {
        std::lock_guard lock(lock_);
        if (number < 1 || number > static_cast<int>(pages_.size()))
            return nullptr;
        bytes = pages_[static_cast<size_t>(number - 1)];
    }
    auto page = std::make_unique<classlib::TMetafile>();
    page->LoadFromBytes(bytes);
    return page;
}

void TBkPageList::Clear() {
    std::lock_guard lock(lock_);
    pages_.clear();
    finished_ = false;
}

void TBkPageList::Finish() {
    std::lock_guard lock(lock_);
    finished_ = true;
}

bool TBkPageList::Finished() const {
    std::lock_guard lock(lock_);
    return finished_;
}

// ---------------------------------------------------------------- TPrinterSettings

int TPrinterSettings::PaperWidthValue() const {
    if (const auto m = BkPaperSizeMetrics(PaperSize))
        return BkRound(m->first * 10);
    return PaperWidth;
}

int TPrinterSettings::PaperLengthValue() const {
    if (const auto m = BkPaperSizeMetrics(PaperSize))
        return BkRound(m->second * 10);
    return PaperLength;
}

// ---------------------------------------------------------------- TBkPrinter

TBkPrinter::TBkPrinter(QObject* parent) {
    if (dynamic_cast<TCustomBriskRep*>(parent))
        parent_ = parent;
    if (auto* report = ParentReport()) {
        settings_.UseStandardPrinter = report->PrinterSettings()->UseStandardprinter();
        settings_.MemoryLimit = report->PrinterSettings()->MemoryLimit();
    }
    try {
        if (settings_.UseStandardPrinter) {
            vclPrinter_ = &classlib::Printer();
        } else {
            ownPrinter_ = std::make_unique<classlib::TPrinter>();
            vclPrinter_ = ownPrinter_.get();
        }
        printersExist_ = !vclPrinter_->Printers().isEmpty();
        if (printersExist_)
            readPrinterSettings();
    } catch (const std::exception&) {
        vclPrinter_ = nullptr;
        printersExist_ = false;
    }
    topWaste_ = settings_.TopOffset;
    leftWaste_ = settings_.LeftOffset;
}

TBkPrinter::~TBkPrinter() {
    if (status_ == TBkPrinterStatus::mpBusy) {
        cancelled_ = true;
        try {
            AbortDoc();
        } catch (...) {
        }
    }
}

TCustomBriskRep* TBkPrinter::ParentReport() const {
    return dynamic_cast<TCustomBriskRep*>(parent_);
}

int TBkPrinter::XPos(long double x) const {
    return BkRound((x - leftWaste_) * xFactor_);
}
int TBkPrinter::YPos(long double y) const {
    return BkRound((y - topWaste_) * yFactor_);
}
int TBkPrinter::XSize(long double x) const {
    return BkRound(x * xFactor_);
}
int TBkPrinter::YSize(long double y) const {
    return BkRound(y * yFactor_);
}

int TBkPrinter::PaperWidthValue() const {
    return settings_.Orientation == TPrinterOrientation::poLandscape ? settings_.PaperLengthValue()
                                                                     : settings_.PaperWidthValue();
}

int TBkPrinter::PaperLengthValue() const {
    return settings_.Orientation == TPrinterOrientation::poLandscape ? settings_.PaperWidthValue()
                                                                     : settings_.PaperLengthValue();
}

int TBkPrinter::PrinterIndex() const {
    return vclPrinter_ ? vclPrinter_->PrinterIndex() : -1;
}

void TBkPrinter::SetPrinterIndex(int index) {
    if (!vclPrinter_ || !printersExist_ || settings_.UseStandardPrinter || index == -1 ||
        index == PrinterIndex())
        return;
    vclPrinter_->Refresh();
    vclPrinter_->SetPrinterIndex(index);
    readPrinterSettings();
}

void TBkPrinter::readPrinterSettings() {
    if (!vclPrinter_)
        return;
    const classlib::TDeviceMode& mode = vclPrinter_->DeviceMode();
    const classlib::TDeviceCaps caps = vclPrinter_->Caps();
    settings_.PixelsPerInchX = caps.logPixelsX;
    settings_.PixelsPerInchY = caps.logPixelsY;
    settings_.Copies = (mode.dmFields & classlib::DM_COPIES) ? mode.dmCopies : 1;
    settings_.OutputBin = TBkBin::First;
    if (mode.dmFields & classlib::DM_DEFAULTSOURCE)
        for (int i = 0; i < 14; ++i)
            if (binCodes[i] == mode.dmDefaultSource) {
                settings_.OutputBin = static_cast<TBkBin>(i);
                break;
            }
    if (mode.dmFields & classlib::DM_DUPLEX) {
        settings_.Duplex = mode.dmDuplex != classlib::DMDUP_SIMPLEX;
        settings_.ExtendedDuplex = mode.dmDuplex;
    }
    if (caps.logPixelsX > 0 && caps.logPixelsY > 0) {
        settings_.LeftOffset = BkRound(caps.physicalOffsetX * 254.0L / caps.logPixelsX);
        settings_.TopOffset = BkRound(caps.physicalOffsetY * 254.0L / caps.logPixelsY);
        settings_.PaperWidth = BkRound(caps.physicalWidth * 254.0L / caps.logPixelsX);
        settings_.PaperLength = BkRound(caps.physicalHeight * 254.0L / caps.logPixelsY);
    }
    settings_.PaperSize = (mode.dmFields & classlib::DM_PAPERSIZE) ? paperOfCode(mode.dmPaperSize)
                                                                   : TBkPaperSize::Default;
    settings_.PrintQuality = mode.dmPrintQuality;
    settings_.Collate = mode.dmCollate;
    settings_.ColorOption = mode.dmColor;
}

void TBkPrinter::applySettings() {
    if (!vclPrinter_)
        return;
    classlib::TDeviceMode& mode = vclPrinter_->DeviceMode();
    mode.dmFields |= classlib::DM_PAPERLENGTH | classlib::DM_PAPERWIDTH;
    mode.dmPaperLength = static_cast<int16_t>(settings_.PaperLengthValue());
    mode.dmPaperWidth = static_cast<int16_t>(settings_.PaperWidthValue());
    if (settings_.PaperSize != TBkPaperSize::Default) {
        mode.dmFields |= classlib::DM_PAPERSIZE;
        mode.dmPaperSize =
            static_cast<int16_t>(settings_.UseCustomPaperCode ? settings_.CustomPaperCode
                                                              : BkPaperCode(settings_.PaperSize));
    }
    mode.dmFields |= classlib::DM_COPIES | classlib::DM_DEFAULTSOURCE | classlib::DM_ORIENTATION;
    mode.dmCopies = static_cast<int16_t>(settings_.Copies);
    mode.dmDuplex = static_cast<int16_t>(settings_.ExtendedDuplex != 0 ? settings_.ExtendedDuplex
                                         : settings_.Duplex            ? classlib::DMDUP_HORIZONTAL
                                                                       : classlib::DMDUP_SIMPLEX);
    mode.dmDefaultSource = static_cast<int16_t>(
        settings_.UseCustomBinCode ? settings_.CustomBinCode : BkBinCode(settings_.OutputBin));
    mode.dmOrientation = settings_.Orientation == TPrinterOrientation::poLandscape
                             ? classlib::DMORIENT_LANDSCAPE
                             : classlib::DMORIENT_PORTRAIT;
}

void TBkPrinter::SetAvailablePages(int count) {
    availablePages_ = count;
    if (progressWindow_)
        platform::PostMessage(progressWindow_, TCM_BkPageAvailable, static_cast<uintptr_t>(count));
}

void TBkPrinter::SetProgress(int percent) {
    progress_ = percent;
    if (progressWindow_)
        platform::PostMessage(progressWindow_, TCM_BkProgressUpdate,
                              static_cast<uintptr_t>(percent));
}

bool TBkPrinter::inRange(int page) const {
    return (FirstPage < 1 || page >= FirstPage) && (LastPage < 1 || page <= LastPage);
}

void TBkPrinter::BeginDoc() {
    pageMetafile_.reset();
    availablePages_ = 0;
    cancelled_ = false;
    if (destination_ == TBkPrinterDestination::bkdPrinter)
        applySettings();
    topWaste_ = destination_ == TBkPrinterDestination::bkdPrinter ? settings_.TopOffset : 0;
    leftWaste_ = destination_ == TBkPrinterDestination::bkdPrinter ? settings_.LeftOffset : 0;
    if (status_ != TBkPrinterStatus::mpReady)
        throw EBkError(BkLoadStr(SBkPrinterNotReady));
    pageNumber_ = 0;
    pageCount_ = 0;
    status_ = TBkPrinterStatus::mpBusy;
    if (destination_ == TBkPrinterDestination::bkdMetafile) {
        pages_.Clear();
        xFactor_ = yFactor_ = screenFactor();
    } else if (vclPrinter_) {
        xFactor_ = vclPrinter_->GetDeviceCaps(classlib::LOGPIXELSX) / 254.0L;
        yFactor_ = vclPrinter_->GetDeviceCaps(classlib::LOGPIXELSY) / 254.0L;
        if (xFactor_ < 0.1L)
            xFactor_ = 0.37795L;
        if (yFactor_ < 0.1L)
            yFactor_ = 0.37795L;
    }
}

void TBkPrinter::closePage(bool keep) {
    if (metafileCanvas_) {
        metafileCanvas_->Close();
        metafileCanvas_.reset();
        if (keep && pageMetafile_)
            pages_.AddPage(*pageMetafile_);
        pageMetafile_.reset();
    }
    canvas_ = nullptr;
}

void TBkPrinter::openPage() {
    const bool toPrinter = destination_ == TBkPrinterDestination::bkdPrinter;
    if (!toPrinter || !inRange(pageCount_) || !vclPrinter_) {
        xFactor_ = yFactor_ = screenFactor();
        pageMetafile_ = std::make_unique<classlib::TMetafile>();
        pageMetafile_->SetWidth(XSize(PaperWidthValue()));
        pageMetafile_->SetHeight(YSize(PaperLengthValue()));
        metafileCanvas_ = std::make_unique<classlib::TMetafileCanvas>(*pageMetafile_);
        canvas_ = metafileCanvas_.get();
        return;
    }
    if (vclPrinter_->Printing()) {
        vclPrinter_->NewPage();
    } else {
        vclPrinter_->Title = QString::fromStdString(Title);
        vclPrinter_->BeginDoc();
    }
    canvas_ = &vclPrinter_->Canvas();
    xFactor_ = vclPrinter_->GetDeviceCaps(classlib::LOGPIXELSX) / 254.0L;
    yFactor_ = vclPrinter_->GetDeviceCaps(classlib::LOGPIXELSY) / 254.0L;
    if (yFactor_ < 0.1L)
        yFactor_ = 1.0L;
}

void TBkPrinter::NewPage() {
    if (status_ != TBkPrinterStatus::mpBusy)
        throw EBkError(BkLoadStr(SBkIllegalNewPage));
    if (pageNumber_ > 0) {
        const bool printed =
            destination_ == TBkPrinterDestination::bkdPrinter && inRange(pageCount_) && vclPrinter_;
        // A printed page ends when the next one begins on the printer.
        closePage(!printed && destination_ == TBkPrinterDestination::bkdMetafile);
        SetAvailablePages(availablePages_ + 1);
    }
    ++pageCount_;
    ++pageNumber_;
    openPage();
}

void TBkPrinter::EndDoc() {
    if (status_ != TBkPrinterStatus::mpBusy)
        return;
    if (destination_ == TBkPrinterDestination::bkdPrinter) {
        closePage(false);
        if (vclPrinter_ && vclPrinter_->Printing())
            vclPrinter_->EndDoc();
    } else if (pageCount_ > 0) {
        closePage(true);
    }
    status_ = TBkPrinterStatus::mpFinished;
    SetAvailablePages(availablePages_ + 1);
    processMessages();
    if (destination_ == TBkPrinterDestination::bkdMetafile)
        pages_.Finish();
    else if (AfterPrint)
        AfterPrint(this);
}

void TBkPrinter::AbortDoc() {
    if (destination_ == TBkPrinterDestination::bkdPrinter) {
        closePage(false);
        if (vclPrinter_ && vclPrinter_->Printing())
            vclPrinter_->Abort();
    } else {
        TCustomBriskRep* report = ParentReport();
        closePage(!(report && report->Exporting()));
    }
    status_ = TBkPrinterStatus::mpFinished;
}

std::unique_ptr<classlib::TMetafile> TBkPrinter::GetPage(int number) const {
    if (status_ == TBkPrinterStatus::mpReady)
        return nullptr;
    if (number < 1 || number > pageCount_)
        return nullptr;
    return pages_.GetPage(number);
}

void TBkPrinter::SetShowingPreview(bool value) {
    if (showingPreview_ && !value) {
        if (status_ == TBkPrinterStatus::mpBusy) {
            if (TCustomBriskRep* report = ParentReport())
                report->Cancel();
            else
                Cancel();
        }
        showingPreview_ = false;
        if (AfterPreview)
            AfterPreview(this);
    }
    showingPreview_ = value;
}

void TBkPrinter::Preview() {
    if (OnPreview) {
        OnPreview(this);
        return;
    }
    auto preview = BkCreatePreviewInterface();
    previewWindow_ = preview->Show(this);
}

void TBkPrinter::PreviewModal() {
    if (OnPreview) {
        OnPreview(this);
        return;
    }
    BkCreatePreviewInterface()->ShowModal(this);
}

void TBkPrinter::ClosePreview(QObject*) {
    SetShowingPreview(false);
    if (reportWindow_) {
        auto* component = dynamic_cast<classlib::TComponent*>(reportWindow_.data());
        if (!component || !component->IsDestroying())
            platform::SendMessage(reportWindow_, TCM_BkPreviewClose, 0,
                                  reinterpret_cast<intptr_t>(this));
    }
}

void TBkPrinter::Print() {
    if (reportWindow_ && !pagesComplete_ && !settings_.PrintMetafile &&
        status_ == TBkPrinterStatus::mpFinished)
        platform::PostMessage(reportWindow_, TCM_BkPrint);
}

void TBkPrinter::PrintSetup() {
    if (OnPrintSetup)
        OnPrintSetup();
}

void TBkPrinter::ExportToFilter(TBkExportFilter* filter) {
    if (OnExport)
        OnExport(filter);
}

} // namespace report
