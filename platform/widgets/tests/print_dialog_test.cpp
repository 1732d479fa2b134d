// The print and printer-setup dialogs as a keyboard user meets them.
#include "platform/widgets/print_dialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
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

} // namespace print_dialog_test
