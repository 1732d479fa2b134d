/*
 * Carries settings between a printer object and the platform's print and setup dialogs. Each
 * Execute first warns if the system's printers are missing, fills the dialog's data from the
 * printer, shows the dialog, and writes the choices back only when the user confirms. Both dialogs
 * share the filling and the writing back; the print dialog adds copies, collation and the page
 * range.
 */
#include "classlib/printing/print_dialogs.h"

#include "platform/dialogs.h"

#include <QCoreApplication>

namespace classlib {

namespace {

QString paperName(int code) {
    if (auto p = PaperInfo(code))
        return QCoreApplication::translate("PaperSizes", p->name);
    return QCoreApplication::translate("PaperSizes", "Custom size");
}

// The papers, bins and settings of one printer, for the dialog.
void describe(const TPrinterDevice& device, const TDeviceMode& mode, platform::PrintDialogData& d) {
    const TPrinterCapabilities caps = device.Capabilities();
    d.papers.clear();
    for (int code : caps.Papers)
        d.papers.emplace_back(code, paperName(code));
    d.bins.clear();
    for (int bin : caps.Bins)
        d.bins.emplace_back(bin, BinName(bin));
    d.paper = mode.dmPaperSize;
    d.bin = mode.dmDefaultSource;
    d.orientation = mode.dmOrientation == DMORIENT_LANDSCAPE ? 2 : 1;
    d.duplex = mode.dmDuplex;
    d.canDuplex = caps.Duplex;
}

platform::PrintDialogData dialogData(TPrinter& printer) {
    platform::PrintDialogData d;
    d.printers = printer.Printers();
    d.printerIndex = printer.PrinterIndex();
    describe(printer.Device(), printer.DeviceMode(), d);
    d.copies = printer.Copies();
    d.collate = printer.DeviceMode().dmCollate == DMCOLLATE_TRUE;
    // The callback keeps its own copy of the list, so it looks printers up without going back to
    // the printer object.
    const TPrinterList list = printer.List();
    d.printerChanged = [list](platform::PrintDialogData& data) {
        // An index outside the list leaves the data shown as it is.
        if (data.printerIndex < 0 || data.printerIndex >= static_cast<int>(list.Devices.size()))
            return;
        const TPrinterDevice& device = *list.Devices[static_cast<size_t>(data.printerIndex)];
        // Runs inside the dialog: a printer that cannot be asked is shown without papers and
        // the user is told why, the dialog stays.
        try {
            // A newly picked printer starts from its own default settings; copies and collation
            // stay as entered.
            describe(device, device.DefaultDeviceMode(), data);
        } catch (const std::exception& e) {
            // The lists may still be the previous printer's, or half filled, when the exception
            // arrives.
            data.papers.clear();
            data.bins.clear();
            data.canDuplex = false;
            platform::MessageBox(QString::fromStdString(e.what()), device.Name(),
                                 platform::MB_OK | platform::MB_ICONERROR);
        }
    };
    return d;
}

// The printer object takes what the user chose.
void apply(TPrinter& printer, const platform::PrintDialogData& d) {
    // The printer confirmed is chosen, also when it is the one shown first.
    if (d.printerIndex >= 0 && d.printerIndex < static_cast<int>(printer.Printers().size()))
        printer.SetPrinterIndex(d.printerIndex);
    // Taken after the printer is selected, so that the choices below go into the settings of the
    // printer confirmed.
    TDeviceMode& m = printer.DeviceMode();
    // An unchanged paper code leaves width and length alone, which keeps a custom size.
    if (d.paper > 0 && d.paper != m.dmPaperSize) {
        m.dmPaperSize = static_cast<int16_t>(d.paper);
        m.dmFields |= DM_PAPERSIZE;
        if (auto p = PaperInfo(d.paper)) {
            // The measures must follow the code, because a mode that carries them would otherwise
            // still print on the old size. They are in tenths of a millimetre: 215.9 mm becomes
            // 2159.
            m.dmPaperWidth = static_cast<int16_t>(std::lround(p->widthMM * 10));
            m.dmPaperLength = static_cast<int16_t>(std::lround(p->lengthMM * 10));
        }
    }
    if (d.bin > 0) {
        m.dmDefaultSource = static_cast<int16_t>(d.bin);
        m.dmFields |= DM_DEFAULTSOURCE;
    }
    printer.SetOrientation(d.orientation == 2 ? TPrinterOrientation::poLandscape
                                              : TPrinterOrientation::poPortrait);
    if (d.canDuplex) {
        // Keeps the value within the DMDUP codes: 0 becomes 1, one-sided.
        m.dmDuplex = static_cast<int16_t>(std::clamp(d.duplex, 1, 3));
        m.dmFields |= DM_DUPLEX;
    }
}

// A dialog without the system's printers says why before it shows.
void sayWhyPrintersAreMissing(const TPrinter& printer) {
    if (printer.Unavailable().isEmpty())
        return;
    platform::MessageBox(
        printer.Unavailable() + '\n' +
            QCoreApplication::translate("Printers", "Only printing into a PDF file is offered."),
        QCoreApplication::translate("Printers", "Printers"),
        platform::MB_OK | platform::MB_ICONWARNING);
}

} // namespace

bool TPrintDialog::Execute(TPrinter& printer) {
    sayWhyPrintersAreMissing(printer);
    platform::PrintDialogData d = dialogData(printer);
    // Zero keeps the printer's own count, already filled in; Collate below replaces the printer's
    // setting in either case.
    if (Copies > 0)
        d.copies = Copies;
    d.collate = Collate;
    d.minPage = MinPage;
    d.maxPage = MaxPage;
    d.fromPage = FromPage;
    d.toPage = ToPage;
    // Passed as a number, so the order of TPrintRange matters: 0 all pages, 1 selection, 2 page
    // numbers.
    d.printRange = static_cast<int>(PrintRange);
    d.pageNumsEnabled = Options & poPageNums;
    d.selectionEnabled = Options & poSelection;
    d.notice = Notice;
    auto chosen = platform::PrintDialog(QString(), d);
    if (!chosen)
        return false;
    // Comes before copies and collation are set, since it may switch to another printer and they
    // belong to the one confirmed.
    apply(printer, *chosen);
    // At least 1 from here on, so running the same dialog object again offers this count instead
    // of the printer's.
    Copies = std::max(1, chosen->copies);
    Collate = chosen->collate;
    printer.SetCopies(Copies);
    printer.DeviceMode().dmCollate = Collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    printer.DeviceMode().dmFields |= DM_COLLATE;
    PrintRange = static_cast<TPrintRange>(std::clamp(chosen->printRange, 0, 2));
    FromPage = chosen->fromPage;
    ToPage = chosen->toPage;
    return true;
}

bool TPrinterSetupDialog::Execute(TPrinter& printer) {
    sayWhyPrintersAreMissing(printer);
    auto chosen = platform::PrinterSetupDialog(QString(), dialogData(printer));
    if (!chosen)
        return false;
    // Copies and collation in the answer are not taken over here.
    apply(printer, *chosen);
    return true;
}

} // namespace classlib
