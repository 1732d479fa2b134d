#pragma once
// The class library's print and printer-setup dialogs on a printer object. They go through the
// platform's dialog hook, so tests answer them.
#include "classlib/printing/printer.h"

namespace classlib {

enum class TPrintRange { prAllPages, prSelection, prPageNums };

enum TPrintDialogOption : unsigned {
    poPrintToFile = 1,
    poPageNums = 2,
    poSelection = 4,
    poWarning = 8,
    poHelp = 16,
    poDisablePrintToFile = 32,
};

class TPrintDialog {
public:
    int Copies = 0; // 0: the printer's
    bool Collate = false;
    int FromPage = 0;
    int ToPage = 0;
    int MinPage = 0;
    int MaxPage = 0;
    unsigned Options = 0;
    TPrintRange PrintRange = TPrintRange::prAllPages;
    // Said above the choices (why the printer shown is not the one chosen before).
    QString Notice;

    // Shows the dialog for the printer object. On OK the printer object takes the chosen
    // printer, paper, bin, orientation, two-sided printing, copies and collation, and the
    // dialog's fields the page range; answers whether the user confirmed.
    bool Execute(TPrinter& printer);
    bool Execute() { return Execute(Printer()); }
};

class TPrinterSetupDialog {
public:
    bool Execute(TPrinter& printer);
    bool Execute() { return Execute(Printer()); }
};

} // namespace classlib
