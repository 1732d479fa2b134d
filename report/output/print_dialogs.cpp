#include "report/output/print_dialogs.h"

#include "classlib/printing/print_dialogs.h"

#include <QCoreApplication>

namespace report {

TBkBasePrintDialog::TBkBasePrintDialog(classlib::TPrinter* printer)
    : printer_(printer ? printer : &classlib::Printer()) {}

bool TBkBasePrintDialog::Run(const std::function<bool()>& dialog) {
    QString device, driver, port;
    classlib::TDeviceMode mode;
    printer_->GetPrinter(device, driver, port, mode);
    Device = device.toStdString();
    Driver = driver.toStdString();
    Port = port.toStdString();
    if (OnShow)
        OnShow(this);
    bool accepted = false;
    try {
        accepted = dialog();
    } catch (...) {
        if (OnClose)
            OnClose(this);
        throw;
    }
    if (OnClose)
        OnClose(this);
    if (accepted) {
        printer_->GetPrinter(device, driver, port, mode);
        Device = device.toStdString();
        Driver = driver.toStdString();
        Port = port.toStdString();
    }
    return accepted;
}

bool TBkPrinterSetupDialog::Execute() {
    Printer().Refresh(); // the printers as they are now
    if (Printer().List().Cancelled)
        return false;
    return Run([this] {
        classlib::TPrinterSetupDialog dialog;
        return dialog.Execute(Printer());
    });
}

TBkPrintDialog::TBkPrintDialog(classlib::TPrinter* printer) : TBkBasePrintDialog(printer) {
    // The engine asks for page numbers and the warning through its own fields.
    Options = 0;
}

void TBkPrintDialog::SetNumCopies(int copies) {
    Copies = copies;
    Printer().SetCopies(copies);
}

bool TBkPrintDialog::Execute() {
    classlib::TPrinter& printer = Printer();
    // The printers as they are now, the one asked for by its name.
    printer.Refresh();
    // The user stopped waiting for the printers: no setup without them.
    if (printer.List().Cancelled)
        return false;
    const QString wanted = QString::fromStdString(PrinterName);
    const bool named = !wanted.isEmpty() && printer.SelectListed(wanted);
    if (wanted.isEmpty() && PrinterIndex >= 0 &&
        PrinterIndex < static_cast<int>(printer.Printers().size()) &&
        PrinterIndex != printer.PrinterIndex())
        printer.SetPrinterIndex(PrinterIndex);
    printer.SetOrientation(Orientation == TPrinterOrientation::poLandscape
                               ? classlib::TPrinterOrientation::poLandscape
                               : classlib::TPrinterOrientation::poPortrait);
    classlib::TPrintDialog dialog;
    dialog.Copies = Copies;
    dialog.Collate = Collate != 0;
    dialog.MinPage = MinPage;
    dialog.MaxPage = MaxPage;
    dialog.FromPage = FromPage;
    dialog.ToPage = ToPage;
    dialog.PrintRange = static_cast<classlib::TPrintRange>(PrintRange);
    unsigned options = Options;
    if (PageNumbersEnabled)
        options |= bkpoPageNums;
    if (WarningEnabled)
        options |= bkpoWarning;
    dialog.Options = options;
    // The setup does not pass silently to another printer than the one chosen.
    if (!wanted.isEmpty() && !named)
        dialog.Notice = QCoreApplication::translate("TBkPrintDialog",
                                                    "The printer \"%1\" chosen before is not "
                                                    "available. Another printer is shown.")
                            .arg(wanted);

    if (!Run([&] { return dialog.Execute(printer); }))
        return false;

    PrintToFile = false; // printing to a file is the printer's own choice (a PDF printer) here
    PrintRange = static_cast<TBkPrintRange>(dialog.PrintRange);
    FromPage = dialog.FromPage;
    ToPage = dialog.ToPage;
    PrinterIndex = printer.PrinterIndex();
    PrinterName = printer.Device().Name().toStdString();
    Orientation = printer.Orientation() == classlib::TPrinterOrientation::poLandscape
                      ? TPrinterOrientation::poLandscape
                      : TPrinterOrientation::poPortrait;
    // A dialog answering one copy leaves the count to the printer.
    if (dialog.Copies == 1)
        Copies = printer.Copies();
    else
        SetNumCopies(dialog.Copies);
    const classlib::TDeviceMode& mode = printer.DeviceMode();
    Fields = mode.dmFields;
    OutputBin = mode.dmDefaultSource;
    PaperSize = mode.dmPaperSize;
    Paperwidth = mode.dmPaperWidth;
    Paperlength = mode.dmPaperLength;
    PrintQuality = mode.dmPrintQuality;
    ColorOption = mode.dmColor;
    DuplexCode = mode.dmDuplex;
    Duplex = DuplexCode != 1;
    Collate = mode.dmCollate;
    return true;
}

} // namespace report
