#pragma once
// The printers of the machine, as the class library's printer object sees them: each has a name,
// driver and port, the capabilities a driver reports (papers, bins, resolutions, two-sided and
// colour printing) and a default device mode, and starts documents whose pages are drawn on a
// canvas. Installed printers come from CUPS through Qt; a printer that writes PDF files is always
// among them, so printing works on a machine without any. Tests install printers of their own.
#include "classlib/canvas/canvas.h"
#include "classlib/printing/device_mode.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace classlib {

// Printer errors of the class library ("Printer selected is not valid"...).
class EPrinter : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What DeviceCapabilities reports of a printer.
struct TPrinterCapabilities {
    std::vector<int> Papers;      // DC_PAPERS: paper codes
    std::vector<int> Bins;        // DC_BINS: bin codes
    std::vector<int> Resolutions; // DC_ENUMRESOLUTIONS: dots per inch
    bool Duplex = false;          // DC_DUPLEX
    bool Color = false;           // DC_COLORDEVICE
    bool Collate = true;          // DC_COLLATE
    int MaxCopies = 999;          // DC_COPIES
    uint32_t Fields = 0;          // dmFields the driver honours
};

// One document being printed. Drawing goes to Canvas(), in device units of the printable area.
// A system printer's pages are drawn into a PDF file of the program's own and handed to the print
// server at EndDoc.
class TPrinterJob {
public:
    virtual ~TPrinterJob();
    virtual TCanvas& Canvas() = 0;
    virtual const TDeviceCaps& Caps() const = 0;
    virtual void NewPage() = 0;
    // Completes the document; raises EPrinter when it could not be written or the printer did not
    // take it (a queue that refuses jobs, a printer gone, a print server that does not answer).
    virtual void EndDoc() = 0;
    // Drops the document: nothing (more) reaches the printer or file.
    virtual void Abort() = 0;
};

class TPrinterDevice {
public:
    virtual ~TPrinterDevice();
    virtual QString Name() const = 0;
    virtual QString Driver() const = 0;
    virtual QString Port() const = 0;
    virtual TPrinterCapabilities Capabilities() const = 0;
    virtual TDeviceMode DefaultDeviceMode() const = 0;
    // The device of a page printed with these settings (resolution, printable area, offsets).
    virtual TDeviceCaps PageCaps(const TDeviceMode& mode) const = 0;
    // Starts a document; raises EPrinter when the printer cannot take it, EPrintCancelled when
    // the user cancels (choosing the file of a PDF printer).
    virtual std::unique_ptr<TPrinterJob> StartDoc(const TDeviceMode& mode,
                                                  const QString& title) = 0;
    // A printer of the print server, asked again right before a document goes to it.
    virtual bool OnPrintServer() const { return false; }
};

class EPrintCancelled : public EPrinter {
public:
    using EPrinter::EPrinter;
};

// Nothing chosen and no default printer to print on: the user is to choose one.
class ENoDefaultPrinter : public EPrinter {
public:
    using EPrinter::EPrinter;
};

// A printer that writes each document into a PDF file. With no file name set, StartDoc asks for
// one through the save-file dialog.
class TPdfFilePrinter : public TPrinterDevice {
public:
    explicit TPdfFilePrinter(QString name = QString(), QString outputFile = QString());
    void SetOutputFile(const QString& path) { output_ = path; }
    const QString& OutputFile() const { return output_; }

    QString Name() const override { return name_; }
    QString Driver() const override { return QStringLiteral("PDF"); }
    QString Port() const override { return output_.isEmpty() ? QStringLiteral("FILE:") : output_; }
    TPrinterCapabilities Capabilities() const override;
    TDeviceMode DefaultDeviceMode() const override;
    TDeviceCaps PageCaps(const TDeviceMode& mode) const override;
    std::unique_ptr<TPrinterJob> StartDoc(const TDeviceMode& mode, const QString& title) override;

private:
    QString name_;
    QString output_;
};

// The printers to choose from, the default one first unless said otherwise.
struct TPrinterList {
    std::vector<std::shared_ptr<TPrinterDevice>> Devices;
    int DefaultIndex = -1;
    // Why the system's printers are missing from the list (the print server cannot be reached);
    // empty when they were listed.
    QString Unavailable;
    // The server listed printers but names none its default: DefaultIndex is the PDF file's.
    bool NoSystemDefault = false;
    // The server answered and has no printer at all: the PDF file is all there is.
    bool NoSystemPrinters = false;
    // The user stopped waiting for the server's list: what it was for is not to go on.
    bool Cancelled = false;
    // When the list was read from the print server.
    std::chrono::steady_clock::time_point ReadAt = std::chrono::steady_clock::now();
};

// The installed printers (those of the print server) and the PDF-file printer; read again on
// every call. The print server is asked on a thread of its own: the caller waits at most
// PrintServerWait() for each answer (the program's window is kept alive meanwhile); a server
// that does not answer is said in Unavailable.
TPrinterList InstalledPrinters();
// The printers as last read from the print server, read now only when they never were: a
// report shown or laid out asks the server nothing once the printers are known.
TPrinterList KnownPrinters();

// The print server's answer about the printer a document is about to go to.
struct TPrinterAnswer {
    // False when the printers are the program's own (SetPrinterDevices): nothing was asked.
    bool Asked = false;
    // The printer as it is now.
    std::shared_ptr<TPrinterDevice> Device;
    QString Unavailable;
    bool Cancelled = false;
    bool NotFound = false;
    bool NoDefault = false;
    bool NoPrinters = false;
};
// Asks the print server about the printer `name`, or about its default printer when `name` is
// empty: one wait, of a request or two.
TPrinterAnswer AskPrinter(const QString& name);
// How long the program waits for the print server (listing printers, handing over a document).
int PrintServerWait();
void SetPrintServerWait(int milliseconds);
// Replaces what InstalledPrinters answers (tests, and machines that are told their printers);
// an empty optional gives the installed ones back, to be read anew.
void SetPrinterDevices(std::optional<TPrinterList> devices);
// Loads the print server's client library and lists the printers on threads of their own: a
// program's first report finds them known instead of waiting for them. Every question to the
// server waits for the library, within PrintServerWait(). Call it once the application object
// exists.
void PreparePrinters();

} // namespace classlib
