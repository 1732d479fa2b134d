#pragma once
// The system's print server, asked on threads of their own: listing its printers with what their
// drivers tell, and handing a finished document to one of them. The caller waits at most
// PrintServerWait(); on the program's main thread its windows stay alive meanwhile (everything
// but the user's input is handled), so that a server that does not answer holds nothing.
#include "classlib/printing/printer_device.h"

#include <QMarginsF>
#include <QPageSize>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace classlib {

// A paper a printer's driver offers, with its unprintable margins in millimetres, portrait and
// landscape.
struct TSystemPaper {
    QPageSize Size;
    std::array<QMarginsF, 2> Margins;
};

// What the print server tells of one printer.
struct TSystemPrinterFacts {
    QString Name;
    QString MakeAndModel;
    std::vector<TSystemPaper> Papers;
    std::vector<int> Resolutions; // ascending, each once
    bool Duplex = false;
    bool Color = false;
    QPageSize DefaultPageSize{QPageSize::A4};
    int DefaultDuplex = DMDUP_SIMPLEX;
    bool DefaultColor = false;
};

struct TSystemPrinters {
    std::vector<TSystemPrinterFacts> Printers;
    QString DefaultName;
    // Why no printer could be listed: the server cannot be reached or did not answer in time.
    QString Unavailable;
    // The user stopped waiting for the server.
    bool Cancelled = false;
};

// The server's printers. A listing still running when the last one was given up is joined, not
// started again.
TSystemPrinters ListSystemPrinters();

// Options of a job as the print server takes them ("copies", "2").
using TPrintServerOptions = std::vector<std::pair<std::string, std::string>>;

// Hands the PDF `file` to `printer` as a job named `title`. Raises EPrinter with the server's
// reason when the printer does not take it (a queue that refuses jobs, a printer gone, a server
// that cannot be reached), or when the server did not answer in time. `keep` lives until the
// server has read the file, also after the caller stopped waiting.
void SubmitToPrintServer(const QString& printer, const QString& file, const QString& title,
                         const TPrintServerOptions& options, std::shared_ptr<void> keep);

} // namespace classlib
