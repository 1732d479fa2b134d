/*
 * Gives two kinds of combo box an accessibility object that tells label and value apart. A
 * factory, registered with Qt once, makes a NamedComboAccess for a box whose class name matches.
 * That object holds no state of its own and reads the combo box afresh for each question. Qt
 * caches the object it first made for a box, so NameComboByLabel has to drop a plain one before
 * the factory is asked again.
 */
#include "classlib/controls/named_combo.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace classlib {

namespace {

class NamedComboAccess : public QAccessibleWidget {
public:
    explicit NamedComboAccess(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox* combo() const { return static_cast<QComboBox*>(object()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return combo()->isEditable() && combo()->lineEdit() ? combo()->lineEdit()->text()
                                                                : combo()->currentText();
        // The name: the accessible name, the buddy label's text, or the group box's caption.
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view() && combo()->view()->isVisible();
        s.editable = combo()->isEditable();
        return s;
    }

    // The drop-down list, and the edit of an editable box.
    int childCount() const override { return (combo()->view() ? 1 : 0) + (editField() ? 1 : 0); }
    // The list comes first and the edit after it, at 1, or at 0 where there is no list. childCount
    // and indexOfChild count the same way, so the three must change together.
    QAccessibleInterface* child(int index) const override {
        if (index == 0 && combo()->view())
            return QAccessible::queryAccessibleInterface(combo()->view());
        if (index == (combo()->view() ? 1 : 0) && editField())
            return QAccessible::queryAccessibleInterface(editField());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        if (combo()->view() && child->object() == combo()->view())
            return 0;
        if (editField() && child->object() == editField())
            return combo()->view() ? 1 : 0;
        return -1;
    }
    // The point is in screen coordinates, hence the edit's rectangle is mapped to global ones. A
    // point outside the edit gives nullptr, even over the open list.
    QAccessibleInterface* childAt(int x, int y) const override {
        if (QLineEdit* edit = editField()) {
            const QRect r(edit->mapToGlobal(QPoint(0, 0)), edit->size());
            if (r.contains(x, y))
                return QAccessible::queryAccessibleInterface(edit);
        }
        return nullptr;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    // Both names toggle the list: an open one closes, a closed one opens.
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction()) {
            if (combo()->view() && combo()->view()->isVisible())
                combo()->hidePopup();
            else
                combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QLineEdit* editField() const { return combo()->isEditable() ? combo()->lineEdit() : nullptr; }
};

// The boxes named so: asked by the object's own class first, the factory comes before Qt's
// combo box, which is asked by the base class.
bool namedClass(const QString& className) {
    return className == QLatin1String("classlib::TNamedComboBox") ||
           className == QLatin1String("classlib::TDBComboBox");
}

QAccessibleInterface* namedComboFactory(const QString& className, QObject* object) {
    if (!object || !namedClass(className))
        return nullptr;
    // The static_cast in combo() relies on this check, as a class name alone does not prove the
    // type.
    auto* combo = qobject_cast<QComboBox*>(object);
    return combo ? new NamedComboAccess(combo) : nullptr;
}

} // namespace

void InstallNamedComboAccess() {
    static const bool installed = [] {
        QAccessible::installFactory(namedComboFactory);
        return true;
    }();
    (void)installed;
}

TNamedComboBox::TNamedComboBox(QWidget* parent) : QComboBox(parent) {
    InstallNamedComboAccess();
}

// Call this on a finished box: while a base constructor runs, metaObject() still gives the base's
// class name and the call does nothing.
void NameComboByLabel(QComboBox* combo) {
    if (!namedClass(QString::fromLatin1(combo->metaObject()->className())))
        return;
    InstallNamedComboAccess();
    // One made while the box was still being built (as a plain combo box) goes.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(combo);
    // The query above makes an object where none existed; for a finished box that is already a
    // NamedComboAccess, and it stays.
    if (made && !dynamic_cast<NamedComboAccess*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace classlib
