#include "classlib/printing/printer_device.h"

#include "classlib/printing/print_server.h"
#include "platform/dialogs.h"
#include "platform/file_writer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace classlib {

namespace {

QString trPrinters(const char* text) {
    return QCoreApplication::translate("Printers", text);
}

constexpr uint32_t kCommonFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH |
                                   DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                                   DM_YRESOLUTION | DM_COLLATE;

QPageLayout::Orientation orientationOf(const TDeviceMode& mode) {
    return mode.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                    : QPageLayout::Portrait;
}

// A document drawn into a PDF: a painter canvas on the printable area of its pages. The
// complete document is what a PDF printer writes to its file, or what a system printer's job
// hands over.
class PdfJob : public TPrinterJob {
public:
    PdfJob(const QPageLayout& layout, int dpi, const QString& title) {
        // Drawn into memory and delivered whole at the end: a full disk is then told with its
        // reason, never left as a document cut short.
        document_.open(QIODevice::WriteOnly);
        writer_ = std::make_unique<QPdfWriter>(&document_);
        writer_->setResolution(dpi);
        writer_->setPageLayout(layout);
        writer_->setTitle(title);
        writer_->setCreator(QCoreApplication::applicationName());
        caps_ = TDeviceCaps::printer(dpi, layout);
        canvas_ = std::make_unique<TPainterCanvas>(writer_.get(), caps_);
        if (!canvas_->painter()) // begins the document
            throw EPrinter(trPrinters("Printer selected is not valid").toStdString());
    }
    ~PdfJob() override {
        if (!done_)
            Abort();
    }

    TCanvas& Canvas() override { return *canvas_; }
    const TDeviceCaps& Caps() const override { return caps_; }
    void NewPage() override {
        if (!writer_->newPage())
            throw EPrinter(trPrinters("Printing failed").toStdString());
    }
    void EndDoc() override {
        done_ = true;
        canvas_->release();
        writer_.reset();
        if (document_.data().isEmpty())
            throw EPrinter(trPrinters("Printing failed").toStdString());
        const QByteArray document = document_.data();
        document_.close();
        document_.setData(QByteArray());
        Deliver(document);
    }
    void Abort() override {
        done_ = true;
        canvas_->release();
        writer_.reset();
    }

protected:
    // Takes the complete document where it goes; raises EPrinter when it cannot.
    virtual void Deliver(const QByteArray& document) = 0;

private:
    QBuffer document_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<TPainterCanvas> canvas_;
    TDeviceCaps caps_;
    bool done_ = false;
};

// A PDF printer's document: the file writer puts it beside its file and renames it over it
// when complete, so that a failure names the file the user chose and leaves the old one whole.
class PdfFileJob : public PdfJob {
public:
    PdfFileJob(QString target, const QPageLayout& layout, int dpi, const QString& title)
        : PdfJob(layout, dpi, title), target_(std::move(target)) {}

private:
    void Deliver(const QByteArray& document) override {
        try {
            platform::writeFileAtomically(target_.toStdString(),
                                          std::string_view(document.constData(),
                                                           size_t(document.size())));
        } catch (const platform::EFileWriteError& e) {
            throw EPrinter(e.what());
        }
    }

    QString target_;
};

// A system printer's document: drawn into memory and handed to the print server from there.
class PrintServerJob : public PdfJob {
public:
    PrintServerJob(QString printer, TPrintServerOptions options, const QPageLayout& layout, int dpi,
                   const QString& title)
        : PdfJob(layout, dpi, title), printer_(std::move(printer)), title_(title),
          options_(std::move(options)) {}

private:
    void Deliver(const QByteArray& document) override {
        SubmitToPrintServer(printer_, document, title_, options_);
    }

    QString printer_;
    QString title_;
    TPrintServerOptions options_;
};

// The options of a device mode as the print server takes them; the paper by the server's name
// of it where it has one.
TPrintServerOptions serverOptions(const TDeviceMode& mode, const QPageSize& size,
                                  const QString& media) {
    TPrintServerOptions o;
    o.push_back({"media", (media.isEmpty() ? size.key() : media).toStdString()});
    const int copies = std::max<int>(1, mode.dmCopies);
    o.push_back({"copies", std::to_string(copies)});
    if (copies > 1)
        o.push_back({"collate", mode.dmCollate == DMCOLLATE_TRUE ? "true" : "false"});
    if (mode.dmFields & DM_DUPLEX)
        o.push_back({"sides", mode.dmDuplex == DMDUP_VERTICAL     ? "two-sided-long-edge"
                              : mode.dmDuplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                                  : "one-sided"});
    if ((mode.dmFields & DM_COLOR) && mode.dmColor == DMCOLOR_MONOCHROME)
        o.push_back({"print-color-mode", "monochrome"});
    return o;
}

// A printer the print server knows, as it was listed: nothing here asks the server again until
// a document is handed over.
class SystemPrinter : public TPrinterDevice {
public:
    explicit SystemPrinter(TSystemPrinterFacts facts) : facts_(std::move(facts)) {}

    QString Name() const override { return facts_.Name; }
    QString Driver() const override { return facts_.MakeAndModel; }
    QString Port() const override { return QStringLiteral("CUPS"); }

    TPrinterCapabilities Capabilities() const override {
        TPrinterCapabilities c;
        for (const TSystemPaper& p : facts_.Papers) {
            const int code = PaperCodeOf(p.Size);
            if (std::find(c.Papers.begin(), c.Papers.end(), code) == c.Papers.end())
                c.Papers.push_back(code);
        }
        // Qt does not list a printer's trays: CUPS chooses the tray.
        c.Bins.push_back(DMBIN_AUTO);
        c.Resolutions = facts_.Resolutions;
        c.Duplex = facts_.Duplex;
        c.Color = facts_.Color;
        c.Fields = kCommonFields | (c.Duplex ? DM_DUPLEX : 0) | (c.Color ? DM_COLOR : 0);
        return c;
    }

    TDeviceMode DefaultDeviceMode() const override {
        TDeviceMode m;
        m.dmDeviceName = Name();
        const TPrinterCapabilities c = Capabilities();
        m.dmFields = c.Fields;
        m.dmPaperSize = static_cast<int16_t>(PaperCodeOf(facts_.DefaultPageSize));
        const QSizeF mm = facts_.DefaultPageSize.size(QPageSize::Millimeter);
        m.dmPaperWidth = static_cast<int16_t>(std::lround(mm.width() * 10));
        m.dmPaperLength = static_cast<int16_t>(std::lround(mm.height() * 10));
        m.dmDuplex = static_cast<int16_t>(facts_.DefaultDuplex);
        m.dmColor = facts_.DefaultColor ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
        const int dpi = c.Resolutions.empty() ? 600 : c.Resolutions.back();
        m.dmPrintQuality = m.dmYResolution = static_cast<int16_t>(dpi);
        return m;
    }

    TDeviceCaps PageCaps(const TDeviceMode& mode) const override {
        return TDeviceCaps::printer(ResolutionOf(mode, facts_.Resolutions), layout(mode));
    }

    std::unique_ptr<TPrinterJob> StartDoc(const TDeviceMode& mode, const QString& title) override {
        const QPageLayout l = layout(mode);
        return std::make_unique<PrintServerJob>(
            Name(), serverOptions(mode, l.pageSize(), paper(l.pageSize()).Media), l,
            ResolutionOf(mode, facts_.Resolutions), title);
    }

    bool OnPrintServer() const override { return true; }

private:
    // The driver's paper of that size; none (no margins, no name) when it has no such paper.
    TSystemPaper paper(const QPageSize& size) const {
        for (const TSystemPaper& p : facts_.Papers)
            if (p.Size.isEquivalentTo(size))
                return p;
        return TSystemPaper{size, {}, {}};
    }

    // The page with the unprintable margins the printer's driver gives it.
    QPageLayout layout(const TDeviceMode& mode) const {
        const QPageSize size = PageSizeOf(mode);
        const QPageLayout::Orientation orientation = orientationOf(mode);
        return QPageLayout(size, orientation, paper(size).Margins, QPageLayout::Millimeter);
    }

    TSystemPrinterFacts facts_;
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
QPageLayout pdfLayout(const TDeviceMode& mode) {
    return QPageLayout(PageSizeOf(mode), orientationOf(mode), QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

constexpr int pdfResolutions[] = {300, 600, 1200};

int pdfResolution(const TDeviceMode& mode) {
    return ResolutionOf(mode, {std::begin(pdfResolutions), std::end(pdfResolutions)});
}

} // namespace

TDeviceCaps TPdfFilePrinter::PageCaps(const TDeviceMode& mode) const {
    return TDeviceCaps::printer(pdfResolution(mode), pdfLayout(mode));
}

std::unique_ptr<TPrinterJob> TPdfFilePrinter::StartDoc(const TDeviceMode& mode,
                                                       const QString& title) {
    QString target = output_;
    if (target.isEmpty()) {
        // The title as a file may be named: never a folder's path or a pattern.
        const QString proposed =
            platform::ProposedFileName(title, QStringLiteral(".pdf"), trPrinters("Document"));
        auto chosen = platform::SaveFileDialog(trPrinters("Print to PDF file"), QString(),
                                               trPrinters("PDF files (*.pdf)|*.pdf"), proposed,
                                               QStringLiteral("pdf"));
        if (!chosen)
            throw EPrintCancelled(trPrinters("Printing cancelled").toStdString());
        target = *chosen;
    }
    // A file that cannot be made there is said before anything is drawn, with the reason.
    try {
        platform::TFileWriter(target.toStdString()).Cancel();
    } catch (const platform::EFileWriteError& e) {
        throw EPrinter(e.what());
    }
    return std::make_unique<PdfFileJob>(target, pdfLayout(mode), pdfResolution(mode), title);
}

// ---- the list ---------------------------------------------------------------------------------
namespace {

// The printers as last read from the print server.
std::optional<TPrinterList> known;

TPrinterList listOf(const TSystemPrinters& system) {
    TPrinterList list;
    list.Unavailable = system.Unavailable;
    list.Cancelled = system.Cancelled;
    for (const TSystemPrinterFacts& facts : system.Printers) {
        if (facts.Name == system.DefaultName)
            list.DefaultIndex = static_cast<int>(list.Devices.size());
        list.Devices.push_back(std::make_shared<SystemPrinter>(facts));
    }
    list.Devices.push_back(std::make_shared<TPdfFilePrinter>());
    if (list.DefaultIndex < 0) {
        list.NoSystemDefault = !system.Printers.empty();
        list.NoSystemPrinters = system.Printers.empty() && system.Unavailable.isEmpty();
        list.DefaultIndex = static_cast<int>(list.Devices.size()) - 1;
    }
    return list;
}

} // namespace

TPrinterList InstalledPrinters() {
    {
        std::lock_guard lock(devicesLock);
        if (installedOverride)
            return *installedOverride;
    }
    TPrinterList list = listOf(ListSystemPrinters());
    if (list.Unavailable.isEmpty() && !list.Cancelled) {
        std::lock_guard lock(devicesLock);
        known = list;
    }
    return list;
}

TPrinterList KnownPrinters() {
    {
        std::lock_guard lock(devicesLock);
        if (installedOverride)
            return *installedOverride;
        if (known)
            return *known;
    }
    return InstalledPrinters();
}

TPrinterAnswer AskPrinter(const QString& name) {
    {
        std::lock_guard lock(devicesLock);
        if (installedOverride)
            return {};
    }
    TSystemPrinterAnswer system = AskSystemPrinter(name);
    TPrinterAnswer a;
    a.Asked = true;
    a.Unavailable = system.Unavailable;
    a.Cancelled = system.Cancelled;
    a.NotFound = system.NotFound;
    a.NoDefault = system.NoDefault;
    a.NoPrinters = system.NoPrinters;
    if (system.Facts)
        a.Device = std::make_shared<SystemPrinter>(std::move(*system.Facts));
    return a;
}

void SetPrinterDevices(std::optional<TPrinterList> devices) {
    std::lock_guard lock(devicesLock);
    installedOverride = std::move(devices);
    known.reset();
}

} // namespace classlib
