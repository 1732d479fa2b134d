/*
 * Refills a combo box with a fixed, ascending list of sizes as plain numbers; a null box is
 * ignored.
 */
#include "report/controls/builders/font_sizes.h"

#include <QComboBox>
#include <QString>

namespace report {

void PopulateFontSizeCombo(QComboBox* comboBox) {
    static constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
    if (!comboBox)
        return;
    comboBox->clear();
    for (int size : kSizes)
        comboBox->addItem(QString::number(size));
}

} // namespace report
