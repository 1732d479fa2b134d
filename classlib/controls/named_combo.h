#pragma once
// A combo box named, for a screen reader, by the label that stands for it. Qt's own accessible
// combo box on this platform takes the value it shows for its name, so that a page of boxes
// reads as a list of values ("Silent", "Silent", "Silent"); a named box tells its label as its
// name and its value as its value.
class QComboBox;

namespace classlib {

// The box is named as any other field: its accessible name, else the text of the label whose
// buddy it is, else the caption of the group box it stands in.
void NameComboByLabel(QComboBox* combo);

} // namespace classlib
