#pragma once
// The class library's printer object: the list of printers, the selected one with its device
// mode, and a document printed page by page on its canvas. Printer() is the program's one
// printer object; a report may keep printer objects of its own.
#include "classlib/printing/printer_device.h"

#include <QStringList>
#include <chrono>
#include <memory>

namespace classlib {

enum class TPrinterOrientation { poPortrait, poLandscape };

class TPrinter {
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // ---- printers --------------------------------------------------------------------------
    QStringList Printers() const;
    // The selected printer (the default one until another is chosen).
    int PrinterIndex() const { return index_; }
    // -1 selects the default printer. Raises EPrinter "Printer index out of range" for an
    // index outside the list and "Printing in progress" while printing. The device mode
    // becomes the printer's default one.
    void SetPrinterIndex(int index);
    // Reads the printers again. A printer chosen (by index or name) stays chosen when it is
    // still there, by its name; a chosen printer that is gone is remembered, and BeginDoc says
    // so instead of printing elsewhere. Without a choice the printer is the system's default.
    void Refresh();
    // Reads the printers again and chooses the one of that name (device name, any case).
    // Raises EPrinter, saying why, when it is not there (gone, or the print server cannot be
    // reached); the choice is as before then.
    void SelectPrinter(const QString& name);
    // Chooses the printer of that name in the list as it is; false when it is not in it.
    bool SelectListed(const QString& name);
    // Chooses the printer of that name in the list as it is, without asking the server; one
    // that is not there (gone, or the server could not be reached) is remembered as chosen and
    // missing: the default one is shown meanwhile and BeginDoc says so, unless the server
    // names it again right before. Raises nothing.
    void ChooseByName(const QString& name);
    // Asks the print server about the printer the next document goes to (the one chosen, or
    // the server's default), right before it is begun: the printer as it is now takes the
    // place of the one listed, and one that is gone, a default there is not, a server that does
    // not answer or a user who stopped waiting for it is what BeginDoc then says. Nothing is
    // asked for the PDF file or the program's own printers.
    void AskPrinterForPrint();
    // The printer chosen that is not listed; empty when none is missing.
    const QString& Missing() const { return lost_; }
    // Takes the list of another printer object instead of asking the server again; the choice
    // is kept by name as Refresh keeps it.
    void TakeList(const TPrinter& other);
    // When the list was read from the server.
    std::chrono::steady_clock::time_point ListedAt() const { return list_.ReadAt; }
    // A printer was chosen (not only the default taken).
    bool Chosen() const { return chosen_; }
    // Why the system's printers are not in the list; empty when they are.
    const QString& Unavailable() const { return list_.Unavailable; }
    TPrinterDevice& Device() const;
    // The printers as read at construction or by the last Refresh.
    const TPrinterList& List() const { return list_; }

    // The selected printer's names and settings (GetPrinter), and the choice of a printer by its
    // device name with settings of the caller's (SetPrinter; an unknown name raises EPrinter
    // "Printer selected is not valid").
    void GetPrinter(QString& device, QString& driver, QString& port, TDeviceMode& mode) const;
    void SetPrinter(const QString& device, const QString& driver, const QString& port,
                    const TDeviceMode* mode);
    // The settings the next document prints with; changes take effect at BeginDoc.
    TDeviceMode& DeviceMode() { return mode_; }
    const TDeviceMode& DeviceMode() const { return mode_; }
    TPrinterCapabilities Capabilities() const;

    QString Title;
    int Copies() const { return mode_.dmCopies; }
    void SetCopies(int copies);
    TPrinterOrientation Orientation() const;
    void SetOrientation(TPrinterOrientation orientation);

    // ---- documents -------------------------------------------------------------------------
    // Raise EPrinter: "Printing in progress" from BeginDoc while printing, "Printer is not
    // currently printing" from NewPage and EndDoc otherwise; from BeginDoc also when the chosen
    // printer is gone, or when the system's printers cannot be asked and no printer was chosen
    // (the default one is not known then), and ENoDefaultPrinter when the server has printers
    // but no default and none was chosen. EPrintCancelled when the user cancels (the file of a
    // PDF printer).
    void BeginDoc();
    // Raises what BeginDoc would raise before it begins a document: a print says it before it
    // asks the user anything about its printer.
    void CheckPrintable() const;
    void NewPage();
    void EndDoc();
    void Abort();
    bool Printing() const { return job_ != nullptr; }
    bool Aborted() const { return aborted_; }
    int PageNumber() const { return page_; }

    // While printing the current page's canvas; otherwise a canvas of the printer's device to
    // measure text with (nothing drawn on it goes anywhere).
    TCanvas& Canvas();
    // The printable area in device units, and the device's numbers (LOGPIXELSX...).
    int PageWidth() const;
    int PageHeight() const;
    int GetDeviceCaps(int index) const;
    TDeviceCaps Caps() const;

private:
    void select(int index);
    void takeList(TPrinterList list);
    // Why the printer of that name cannot be chosen.
    QString missing(const QString& name) const;

    TPrinterList list_;
    int index_ = -1;
    bool chosen_ = false;
    QString lost_; // a chosen printer no longer listed
    TDeviceMode mode_;
    std::unique_ptr<TPrinterJob> job_;
    std::unique_ptr<QImage> infoImage_;
    std::unique_ptr<TPainterCanvas> infoCanvas_;
    int page_ = 0;
    bool aborted_ = false;
};

// The program's printer object, made on first use.
TPrinter& Printer();
// Puts another printer object in its place (tests); returns the one it replaces.
std::unique_ptr<TPrinter> SetGlobalPrinter(std::unique_ptr<TPrinter> printer);

} // namespace classlib
