#pragma once
// The print and printer-setup dialogs shown when no test answers them: printer, paper and source,
// orientation, and for printing the page range, copies and two-sided printing.
#include "platform/dialogs.h"

#include <QDialog>
#include <memory>

namespace platform::widgets {

// The dialog on `data`, which takes the user's choice when the dialog is accepted.
std::unique_ptr<QDialog> makePrintDialog(bool print, const QString& caption,
                                         std::shared_ptr<PrintDialogData> data, QWidget* parent);
// Shows it modally; null when cancelled.
std::optional<PrintDialogData> showPrintDialog(bool print, const QString& caption,
                                               const PrintDialogData& data, QWidget* parent);

} // namespace platform::widgets
