#include "classlib/printing/printer_device.h"

#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

namespace classlib {

namespace {

QString trPrinters(const char* text) {
    return QCoreApplication::translate("Printers", text);
}

std::mutex preparedLock;
std::shared_future<void> prepared;

// The printing support's first load is not safe against a second thread doing the same.
void waitForPreparedPrinters() {
    std::shared_future<void> done;
    {
        std::lock_guard lock(preparedLock);
        done = prepared;
    }
    if (done.valid())
        done.wait();
}

constexpr uint32_t kCommonFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH |
                                   DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                                   DM_YRESOLUTION | DM_COLLATE;

// A document on a QPrinter: a painter canvas on the printable area of its pages.
class QPrinterJob : public TPrinterJob {
public:
    QPrinterJob(std::unique_ptr<QPrinter> printer, QString tempFile = QString(),
                QString finalFile = QString())
        : printer_(std::move(printer)), temp_(std::move(tempFile)), final_(std::move(finalFile)) {
        caps_ = TDeviceCaps::printer(printer_->resolution(), printer_->pageLayout());
        canvas_ = std::make_unique<TPainterCanvas>(printer_.get(), caps_);
        if (!canvas_->painter()) { // begins the document
            discard();
            throw EPrinter(trPrinters("Printer selected is not valid").toStdString());
        }
    }
    ~QPrinterJob() override {
        if (!done_)
            Abort();
    }

    TCanvas& Canvas() override { return *canvas_; }
    const TDeviceCaps& Caps() const override { return caps_; }
    void NewPage() override {
        if (!printer_->newPage())
            throw EPrinter(trPrinters("Printing failed").toStdString());
    }
    void EndDoc() override {
        done_ = true;
        canvas_->release();
        if (printer_->printerState() == QPrinter::Error) {
            discard();
            throw EPrinter(trPrinters("Printing failed").toStdString());
        }
        if (!temp_.isEmpty() && std::rename(QFile::encodeName(temp_).constData(),
                                            QFile::encodeName(final_).constData()) != 0) {
            discard();
            throw EPrinter(trPrinters("Cannot create file \"%1\"").arg(final_).toStdString());
        }
    }
    void Abort() override {
        done_ = true;
        printer_->abort();
        canvas_->release();
        discard();
    }

private:
    void discard() {
        if (!temp_.isEmpty())
            QFile::remove(temp_);
    }

    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<TPainterCanvas> canvas_;
    TDeviceCaps caps_;
    QString temp_;
    QString final_;
    bool done_ = false;
};

// A printer CUPS knows, through Qt.
class SystemPrinter : public TPrinterDevice {
public:
    explicit SystemPrinter(const QPrinterInfo& info) : info_(info) {}

    QString Name() const override { return info_.printerName(); }
    QString Driver() const override { return info_.makeAndModel(); }
    QString Port() const override { return QStringLiteral("CUPS"); }

    TPrinterCapabilities Capabilities() const override {
        TPrinterCapabilities c;
        for (const QPageSize& s : info_.supportedPageSizes()) {
            const int code = PaperCodeOf(s);
            if (std::find(c.Papers.begin(), c.Papers.end(), code) == c.Papers.end())
                c.Papers.push_back(code);
        }
        // Qt does not list a printer's trays: CUPS chooses the tray.
        c.Bins.push_back(DMBIN_AUTO);
        c.Resolutions = std::vector<int>(info_.supportedResolutions().begin(),
                                         info_.supportedResolutions().end());
        const auto duplex = info_.supportedDuplexModes();
        c.Duplex =
            duplex.contains(QPrinter::DuplexLongSide) || duplex.contains(QPrinter::DuplexShortSide);
        c.Color = info_.supportedColorModes().contains(QPrinter::Color);
        c.Fields = kCommonFields | (c.Duplex ? DM_DUPLEX : 0) | (c.Color ? DM_COLOR : 0);
        return c;
    }

    TDeviceMode DefaultDeviceMode() const override {
        TDeviceMode m;
        m.dmDeviceName = Name();
        const TPrinterCapabilities c = Capabilities();
        m.dmFields = c.Fields;
        const QPageSize size = info_.defaultPageSize();
        m.dmPaperSize = static_cast<int16_t>(PaperCodeOf(size));
        const QSizeF mm = size.size(QPageSize::Millimeter);
        m.dmPaperWidth = static_cast<int16_t>(std::lround(mm.width() * 10));
        m.dmPaperLength = static_cast<int16_t>(std::lround(mm.height() * 10));
        m.dmDuplex = info_.defaultDuplexMode() == QPrinter::DuplexLongSide    ? DMDUP_VERTICAL
                     : info_.defaultDuplexMode() == QPrinter::DuplexShortSide ? DMDUP_HORIZONTAL
                                                                              : DMDUP_SIMPLEX;
        m.dmColor =
            info_.defaultColorMode() == QPrinter::Color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
        const int dpi = c.Resolutions.empty() ? 600 : c.Resolutions.back();
        m.dmPrintQuality = m.dmYResolution = static_cast<int16_t>(dpi);
        return m;
    }

    TDeviceCaps PageCaps(const TDeviceMode& mode) const override {
        QPrinter p(info_, QPrinter::HighResolution);
        ApplyDeviceMode(p, mode, Capabilities().Resolutions);
        return TDeviceCaps::printer(p.resolution(), p.pageLayout());
    }

    std::unique_ptr<TPrinterJob> StartDoc(const TDeviceMode& mode, const QString& title) override {
        auto p = std::make_unique<QPrinter>(info_, QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::NativeFormat);
        ApplyDeviceMode(*p, mode, Capabilities().Resolutions);
        p->setFullPage(false);
        p->setDocName(title);
        return std::make_unique<QPrinterJob>(std::move(p));
    }

private:
    QPrinterInfo info_;
};

std::mutex devicesLock;
std::optional<TPrinterList> installedOverride;

} // namespace

TPrinterJob::~TPrinterJob() = default;
TPrinterDevice::~TPrinterDevice() = default;

// ---- PDF files --------------------------------------------------------------------------------
TPdfFilePrinter::TPdfFilePrinter(QString name, QString outputFile)
    : name_(name.isEmpty() ? trPrinters("PDF file") : std::move(name)),
      output_(std::move(outputFile)) {}

TPrinterCapabilities TPdfFilePrinter::Capabilities() const {
    TPrinterCapabilities c;
    for (const TPaperInfo& p : PaperSizes())
        c.Papers.push_back(p.code);
    c.Papers.push_back(DMPAPER_USER);
    c.Bins = {DMBIN_AUTO};
    c.Resolutions = {300, 600, 1200};
    c.Duplex = false;
    c.Color = true;
    c.Fields = kCommonFields | DM_COLOR;
    return c;
}

TDeviceMode TPdfFilePrinter::DefaultDeviceMode() const {
    TDeviceMode m;
    m.dmDeviceName = name_;
    m.dmFields = Capabilities().Fields;
    m.dmPaperSize = DMPAPER_A4;
    m.dmPaperWidth = 2100;
    m.dmPaperLength = 2970;
    return m;
}

namespace {

// A PDF page is printable to its edges.
std::unique_ptr<QPrinter> pdfPrinter(const TDeviceMode& mode) {
    waitForPreparedPrinters();
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    ApplyDeviceMode(*p, mode, {300, 600, 1200});
    p->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    p->setFullPage(false);
    return p;
}

} // namespace

TDeviceCaps TPdfFilePrinter::PageCaps(const TDeviceMode& mode) const {
    auto p = pdfPrinter(mode);
    return TDeviceCaps::printer(p->resolution(), p->pageLayout());
}

std::unique_ptr<TPrinterJob> TPdfFilePrinter::StartDoc(const TDeviceMode& mode,
                                                       const QString& title) {
    QString target = output_;
    if (target.isEmpty()) {
        const QString proposed = (title.isEmpty() ? trPrinters("Document") : title) + ".pdf";
        auto chosen = platform::SaveFileDialog(trPrinters("Print to PDF file"), QString(),
                                               trPrinters("PDF files (*.pdf)|*.pdf"), proposed,
                                               QStringLiteral("pdf"));
        if (!chosen)
            throw EPrintCancelled(trPrinters("Printing cancelled").toStdString());
        target = *chosen;
    }
    // Written beside the target and renamed over it when complete.
    QTemporaryFile temp(
        QFileInfo(target).absoluteDir().filePath(QStringLiteral(".print-XXXXXX.pdf")));
    temp.setAutoRemove(false);
    if (!temp.open())
        throw EPrinter(trPrinters("Cannot create file \"%1\"").arg(target).toStdString());
    const QString tempName = temp.fileName();
    temp.close();
    auto p = pdfPrinter(mode);
    p->setOutputFileName(tempName);
    p->setDocName(title);
    p->setCreator(QCoreApplication::applicationName());
    return std::make_unique<QPrinterJob>(std::move(p), tempName, target);
}

// ---- the list
// -------------------------------------------------------------------------------------
TPrinterList InstalledPrinters() {
    {
        std::lock_guard lock(devicesLock);
        if (installedOverride)
            return *installedOverride;
    }
    waitForPreparedPrinters();
    TPrinterList list;
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        if (info.printerName() == defaultName)
            list.DefaultIndex = static_cast<int>(list.Devices.size());
        list.Devices.push_back(std::make_shared<SystemPrinter>(info));
    }
    list.Devices.push_back(std::make_shared<TPdfFilePrinter>());
    if (list.DefaultIndex < 0)
        list.DefaultIndex = static_cast<int>(list.Devices.size()) - 1;
    return list;
}

void PreparePrinters() {
    std::lock_guard lock(preparedLock);
    if (prepared.valid())
        return;
    std::promise<void> loaded;
    prepared = loaded.get_future().share();
    // Detached: a print server that does not answer must not hold the program's exit.
    std::thread([loaded = std::move(loaded)]() mutable {
        QPrinterInfo::defaultPrinterName();
        loaded.set_value();
    }).detach();
}

void SetPrinterDevices(std::optional<TPrinterList> devices) {
    std::lock_guard lock(devicesLock);
    installedOverride = std::move(devices);
}

} // namespace classlib
