// The print and printer-setup dialogs as a keyboard user meets them.
#include "platform/widgets/print_dialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <gtest/gtest.h>
#include <map>

namespace print_dialog_test {

// A letter that two fields share only moves the focus between them: neither is chosen.
TEST(PrintDialog, EveryAltLetterBelongsToOneField) {
    for (const bool print : {true, false}) {
        auto data = std::make_shared<platform::PrintDialogData>();
        const auto dialog = platform::widgets::makePrintDialog(print, {}, data, nullptr);
        std::map<QChar, QString> owners;
        QStringList texts;
        for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            texts << b->text();
        for (const QLabel* l : dialog->findChildren<QLabel*>())
            texts << l->text();
        static const QRegularExpression mnemonic("(?<!&)&([^&\\s])");
        for (const QString& text : texts) {
            const QRegularExpressionMatch m = mnemonic.match(text);
            if (!m.hasMatch())
                continue;
            const QChar letter = m.captured(1).at(0).toLower();
            EXPECT_FALSE(owners.count(letter))
                << (print ? "Print" : "Print Setup") << ": Alt+" << QString(letter).toStdString()
                << " is both \"" << owners[letter].toStdString() << "\" and \""
                << text.toStdString() << "\"";
            owners[letter] = text;
        }
        EXPECT_GE(owners.size(), print ? 10u : 6u);
    }
}

// A printer of a 5,000-character name, chosen and named in the notice above the choices: the
// name is cut in view, the dialog fits the screen and OK and Cancel are on it; the name chosen
// is the whole one.
TEST(PrintDialog, APrinterNameOfThousandsOfLettersIsCutInView) {
    const QString longName = QString::fromUtf8("Büro ") + QString(5000, 'W');
    for (const bool print : {true, false}) {
        SCOPED_TRACE(print ? "Print" : "Print Setup");
        auto data = std::make_shared<platform::PrintDialogData>();
        data->printers = {QString::fromUtf8("KxBüro"), longName};
        data->printerIndex = 1;
        data->notice = "The printer \"" + longName +
                       "\" chosen before is not available. Another printer is shown.";
        const auto dialog = platform::widgets::makePrintDialog(print, {}, data, nullptr);
        dialog->show();
        QCoreApplication::processEvents();
        const QRect screen = dialog->screen()->availableGeometry();
        EXPECT_LE(dialog->frameGeometry().width(), screen.width());
        int buttons = 0;
        for (const QPushButton* b : dialog->findChildren<QPushButton*>()) {
            const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
            EXPECT_TRUE(screen.contains(at))
                << b->text().toStdString() << " lies at " << at.x() << "," << at.y();
            ++buttons;
        }
        EXPECT_EQ(buttons, 2);
        dialog->accept();
        EXPECT_EQ(data->printerIndex, 1);
        EXPECT_EQ(data->printers[data->printerIndex], longName);
    }
}

} // namespace print_dialog_test
