/*
 * Builds the print or printer set-up dialog from a shared data record and writes the choices back
 * into it on acceptance. The widgets start from the record, and a change of printer stores the new
 * index, lets the record's callback update it, and refills the boxes that depend on the printer.
 * OK first passes a check of the page range; only then does the accepted signal copy the widgets'
 * values into the record. The modal wrapper works on a copy, so the caller's data stays as it was.
 */
#include "platform/widgets/print_dialog.h"

#include "platform/widgets/first_answer.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace platform::widgets {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("PrintDialog", text);
}

// Refills a box whose items carry codes as their data. With codes 1 and 9 and a current code of 9,
// findData gives index 1; a code not in the list gives -1, and the box stays on its first item. An
// empty list leaves the box disabled.
void fillCodes(QComboBox* box, const std::vector<std::pair<int, QString>>& items, int current) {
    box->clear();
    for (const auto& [code, name] : items)
        box->addItem(name, code);
    const int at = box->findData(current);
    if (at >= 0)
        box->setCurrentIndex(at);
    box->setEnabled(box->count() > 0);
}

// An empty box has index -1; the fallback then keeps the code that was there before.
int chosenCode(const QComboBox* box, int fallback) {
    return box->currentIndex() >= 0 ? box->currentData().toInt() : fallback;
}

} // namespace

std::unique_ptr<QDialog> makePrintDialog(bool print, const QString& caption,
                                         std::shared_ptr<PrintDialogData> data, QWidget* parent) {
    // The handlers below capture d and dialog by reference. That binds to the record and the
    // dialog themselves, not to these local names, so the handlers stay valid after this function
    // returns.
    PrintDialogData& d = *data;
    auto owned = std::make_unique<QDialog>(parent);
    QDialog& dialog = *owned;
    dialog.setWindowTitle(!caption.isEmpty() ? caption : print ? tr("Print") : tr("Print Setup"));
    auto* layout = new QVBoxLayout(&dialog);
    if (!d.notice.isEmpty()) {
        auto* notice = new QLabel(d.notice, &dialog);
        notice->setObjectName(QStringLiteral("PrinterNotice"));
        notice->setWordWrap(true);
        // A word longer than the dialog (a printer's name) is cut, not the dialog widened.
        notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        notice->setMinimumWidth(notice->fontMetrics().averageCharWidth() * 40);
        layout->addWidget(notice);
    }

    auto* printerBox = new QGroupBox(tr("Printer"), &dialog);
    auto* printerForm = new QFormLayout(printerBox);
    auto* printer = new QComboBox(printerBox);
    // A name of any length is shown cut: the list is as wide as some 40 letters, its popup no
    // wider than the screen.
    printer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    printer->setMinimumContentsLength(40);
    printer->view()->setTextElideMode(Qt::ElideMiddle);
    printer->addItems(d.printers);
    // With three printers an index of 7 becomes 2 and -1 becomes 0. The change handler is not
    // connected yet, so this does not call printerChanged.
    printer->setCurrentIndex(
        std::clamp(d.printerIndex, 0, std::max(0, int(d.printers.size()) - 1)));
    printerForm->addRow(tr("&Name:"), printer);
    layout->addWidget(printerBox);

    auto* paperBox = new QGroupBox(tr("Paper"), &dialog);
    auto* paperForm = new QFormLayout(paperBox);
    auto* paper = new QComboBox(paperBox);
    auto* bin = new QComboBox(paperBox);
    paperForm->addRow(tr("Si&ze:"), paper);
    paperForm->addRow(tr("&Source:"), bin);
    layout->addWidget(paperBox);

    auto* orientationBox = new QGroupBox(tr("Orientation"), &dialog);
    auto* orientationRow = new QHBoxLayout(orientationBox);
    auto* portrait = new QRadioButton(tr("Po&rtrait"), orientationBox);
    auto* landscape = new QRadioButton(tr("&Landscape"), orientationBox);
    orientationRow->addWidget(portrait);
    orientationRow->addWidget(landscape);
    (d.orientation == 2 ? landscape : portrait)->setChecked(true);
    layout->addWidget(orientationBox);

    // The codes run from 1 to 3 in the order of the items; showPrinter relies on that when it
    // turns a code into an index.
    auto* duplex = new QComboBox(&dialog);
    duplex->addItem(tr("One-sided"), 1);
    duplex->addItem(tr("Two-sided, long edge"), 2);
    duplex->addItem(tr("Two-sided, short edge"), 3);
    auto* duplexRow = new QFormLayout;
    duplexRow->addRow(tr("&Two-sided:"), duplex);
    layout->addLayout(duplexRow);

    // These stay null in the set-up dialog. The handlers copy the pointers, so the widgets must be
    // made before the handlers are connected, and each use there needs a check of print or of the
    // pointer.
    QRadioButton *all = nullptr, *selection = nullptr, *pages = nullptr;
    QSpinBox *from = nullptr, *to = nullptr, *copies = nullptr;
    QCheckBox* collate = nullptr;
    if (print) {
        auto* rangeBox = new QGroupBox(tr("Print range"), &dialog);
        auto* range = new QVBoxLayout(rangeBox);
        all = new QRadioButton(tr("&All"), rangeBox);
        selection = new QRadioButton(tr("S&election"), rangeBox);
        pages = new QRadioButton(tr("&Pages"), rangeBox);
        from = new QSpinBox(rangeBox);
        to = new QSpinBox(rangeBox);
        for (QSpinBox* s : {from, to}) {
            // The range comes before the values, because a spin box cuts a value to the range it
            // has at that moment. A maxPage below minPage gives a single page: 3 and 0 allow only
            // 3.
            s->setRange(std::max(0, d.minPage), std::max(d.minPage, d.maxPage));
            s->setMinimumWidth(s->fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 40);
        }
        from->setValue(d.fromPage);
        to->setValue(d.toPage);
        auto* pagesRow = new QHBoxLayout;
        pagesRow->addWidget(pages);
        pagesRow->addWidget(new QLabel(tr("from:"), rangeBox));
        pagesRow->addWidget(from);
        pagesRow->addWidget(new QLabel(tr("to:"), rangeBox));
        pagesRow->addWidget(to);
        pagesRow->addStretch();
        range->addWidget(all);
        range->addWidget(selection);
        range->addLayout(pagesRow);
        selection->setEnabled(d.selectionEnabled);
        pages->setEnabled(d.pageNumsEnabled);
        from->setEnabled(d.pageNumsEnabled);
        to->setEnabled(d.pageNumsEnabled);
        (d.printRange == 1 ? selection : d.printRange == 2 ? pages : all)->setChecked(true);
        layout->addWidget(rangeBox);

        auto* copiesBox = new QGroupBox(tr("Copies"), &dialog);
        auto* copiesForm = new QFormLayout(copiesBox);
        copies = new QSpinBox(copiesBox);
        copies->setRange(1, 9999);
        // Zero or less becomes one copy; the spin box cuts anything above 9999.
        copies->setValue(std::max(1, d.copies));
        collate = new QCheckBox(tr("C&ollate"), copiesBox);
        collate->setChecked(d.collate);
        copiesForm->addRow(tr("Number of &copies:"), copies);
        copiesForm->addRow(QString(), collate);
        layout->addWidget(copiesBox);
    }

    // Shows what the record holds now for the chosen printer. It runs once at the start and again
    // after each change of printer.
    auto showPrinter = [&d, paper, bin, duplex] {
        fillCodes(paper, d.papers, d.paper);
        fillCodes(bin, d.bins, d.bin);
        // Code 2 selects index 1; a code outside 1 to 3 goes to the nearest end, so 0 shows as
        // one-sided.
        duplex->setCurrentIndex(std::clamp(d.duplex, 1, 3) - 1);
        duplex->setEnabled(d.canDuplex);
    };
    showPrinter();
    // The order matters: the callback finds the new index in the record, and the boxes are
    // refilled from what it leaves there. The index is written at once, so it stays in the record
    // even if the dialog is then cancelled.
    QObject::connect(printer, &QComboBox::currentIndexChanged, &dialog, [=, &d](int index) {
        d.printerIndex = index;
        if (d.printerChanged)
            d.printerChanged(d);
        showPrinter();
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [=, &dialog] {
        // A range that runs backwards prints nothing: it is refused here.
        if (pages && pages->isChecked() && from->value() > to->value()) {
            QMessageBox::warning(&dialog, dialog.windowTitle(),
                                 tr("The pages from %1 to %2 run backwards. Enter the first page "
                                    "to print in \"from\" and the last in \"to\".")
                                     .arg(from->value())
                                     .arg(to->value()));
            from->setFocus();
            return;
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // Runs while the dialog closes, so the record is complete by the time exec returns.
    QObject::connect(&dialog, &QDialog::accepted, &dialog, [=, &d] {
        d.printerIndex = printer->currentIndex();
        d.paper = chosenCode(paper, d.paper);
        d.bin = chosenCode(bin, d.bin);
        // Comes back as 1 or 2, whatever the record held: an orientation of 0 was shown as
        // portrait and returns as 1.
        d.orientation = landscape->isChecked() ? 2 : 1;
        d.duplex = duplex->currentData().toInt();
        if (print) {
            // The same codes as when the buttons were set: 1 for the selection, 2 for pages,
            // otherwise 0 for all. The page numbers are stored whichever range is chosen.
            d.printRange = selection->isChecked() ? 1 : pages->isChecked() ? 2 : 0;
            d.fromPage = from->value();
            d.toPage = to->value();
            d.copies = copies->value();
            d.collate = collate->isChecked();
        }
    });
    // The data lives as long as the dialog.
    QObject::connect(&dialog, &QObject::destroyed, [data] {});
    KeepFirstAnswer(dialog);
    return owned;
}

// Works on a copy that the dialog shares, so printerChanged also gets the copy, and a cancelled
// dialog leaves no trace in the caller's data.
std::optional<PrintDialogData> showPrintDialog(bool print, const QString& caption,
                                               const PrintDialogData& data, QWidget* parent) {
    auto d = std::make_shared<PrintDialogData>(data);
    auto dialog = makePrintDialog(print, caption, d, parent);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return *d;
}

} // namespace platform::widgets
