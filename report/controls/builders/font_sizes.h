#pragma once
// The standard font sizes offered by the design dialogs.
class QComboBox;

namespace report {

// Replaces the combo box's items by the standard sizes, from 8 to 72 points.
void PopulateFontSizeCombo(QComboBox* comboBox);

} // namespace report
