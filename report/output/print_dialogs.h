#pragma once
// The engine's print and printer-setup dialogs over the class library's printer object: the
// platform print dialog (answerable through the dialog hook) and every device setting the user
// chose read back from the printer's device mode.
#include "report/core/report_services.h"

#include <functional>
#include <string>

namespace classlib {
class TPrinter;
}

namespace report {

class TBkCommonDialog {
public:
    virtual ~TBkCommonDialog() = default;
    virtual bool Execute() = 0;

    bool Ctl3D = true;
    int HelpContext = 0;
    std::function<void(TBkCommonDialog*)> OnShow;
    std::function<void(TBkCommonDialog*)> OnClose;
};

class TBkBasePrintDialog : public TBkCommonDialog {
public:
    // Null: the program's printer object.
    explicit TBkBasePrintDialog(classlib::TPrinter* printer = nullptr);
    classlib::TPrinter& Printer() const { return *printer_; }
    std::string Device;
    std::string Driver;
    std::string Port;

protected:
    // Runs `dialog` between OnShow and OnClose, with the printer's names taken before it.
    bool Run(const std::function<bool()>& dialog);

private:
    classlib::TPrinter* printer_;
};

class TBkPrinterSetupDialog : public TBkBasePrintDialog {
public:
    using TBkBasePrintDialog::TBkBasePrintDialog;
    bool Execute() override;
};

enum TBkPrintDialogOption : unsigned {
    bkpoPrintToFile = 1,
    bkpoPageNums = 2,
    bkpoSelection = 4,
    bkpoWarning = 8,
    bkpoHelp = 16,
    bkpoDisablePrintToFile = 32,
};

// The engine's print dialog (registered as its print-dialog class); the fields of
// TBkPrintDialogValues go in and come back.
class TBkPrintDialog : public TBkBasePrintDialog, public TBkPrintDialogBase {
public:
    explicit TBkPrintDialog(classlib::TPrinter* printer = nullptr);
    bool Execute() override;
    // Copies, and the printer's copies.
    void SetNumCopies(int copies);

    unsigned Options = 0;
    bool PrintToFile = false;
    uint32_t Fields = 0; // the device mode's DM_ mask after the dialog
    int Paperwidth = 0;
    int Paperlength = 0;
};

} // namespace report
