#pragma once
// The system's print server, asked on threads of their own: listing its printers with what their
// drivers tell, asking about one printer, and handing a finished document to one of them. Each
// question is one or two requests; the caller waits for each answer at most PrintServerWait()
// after the one before. On the program's main thread its windows stay alive meanwhile
// (everything but the user's input is handled), so that a server that does not answer holds
// nothing; a wait the user stopped, or that ran out, is not begun again for the same silent
// server until the user does something else.
#include "classlib/printing/printer_device.h"

#include <QByteArray>
#include <QMarginsF>
#include <QPageSize>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace classlib {

// A paper a printer's driver offers, with its unprintable margins in millimetres (the same
// whichever way the page is turned), and the server's name of it ("iso_a4_210x297mm").
struct TSystemPaper {
    QPageSize Size;
    QMarginsF Margins;
    QString Media;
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
    // The user stopped waiting for the server (or the program's quit did).
    bool Cancelled = false;
};

// The server's printers with everything their drivers tell, in one request, and the default's
// name in another. A listing still running when the last one was given up is joined, not
// started again.
TSystemPrinters ListSystemPrinters();

// The server's answer about one printer, asked right before a document goes to it.
struct TSystemPrinterAnswer {
    std::optional<TSystemPrinterFacts> Facts;
    QString Unavailable;
    bool Cancelled = false;
    bool NotFound = false;   // the server has no printer of that name
    bool NoDefault = false;  // asked for the default: the server names none...
    bool NoPrinters = false; // ...and has no printer at all
};

// What the server says of the printer `name` now, or of its default printer when `name` is
// empty: one request, two for the default.
TSystemPrinterAnswer AskSystemPrinter(const QString& name);

// Options of a job as the print server takes them ("copies", "2").
using TPrintServerOptions = std::vector<std::pair<std::string, std::string>>;

// Hands the PDF `document` to `printer` as a job named `title`, in one request. Raises EPrinter
// with the server's reason when the printer does not take it (a queue that refuses jobs, a
// printer gone, a server that cannot be reached), or when the server did not answer in time.
void SubmitToPrintServer(const QString& printer, const QByteArray& document, const QString& title,
                         const TPrintServerOptions& options);

// A wait for the server was ended by the program's quit: nothing that needed the server goes on
// (no window opens for it) until no event loop runs any more.
bool PrintServerWaitEndedByQuit();

} // namespace classlib
