#pragma once
// A combo box named, for a screen reader, by the label that stands for it. Qt's own accessible
// combo box on this platform takes the value it shows for its name, so that a page of boxes
// reads as a list of values ("Silent", "Silent", "Silent"); a named box tells its label as its
// name and its value as its value.
#include <QComboBox>

namespace classlib {

// A combo box of a form's page: named as any other field, by its accessible name, else the text
// of the label whose buddy it is, else the caption of the group box it stands in.
class TNamedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TNamedComboBox(QWidget* parent = nullptr);
};

// Gives the box (a TNamedComboBox or a data-aware one; nothing for any other) its label for a
// name also where the desktop's accessibility interface made an object for it before: that
// object is replaced.
void NameComboByLabel(QComboBox* combo);
// Installs what names such boxes; done by their constructors.
void InstallNamedComboAccess();

} // namespace classlib
