#pragma once
// Components of a window as the language files see them. Each window keeps the list of the
// components it owns in creation order; each component carries the class name of the original
// class library (`TButton`, `TMenuItem`, `TDBGrid`...), its component name (the Qt objectName)
// and its published text properties in type-information order.
//
// Qt widgets, QActions (menu items), QMenus (their menuAction), tab pages, tree views and our
// data-aware grid are understood; anything else reads and writes its "text" Qt property.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QWidget;

namespace classlib {

// Sets / reads the class name a component or a window reports ("" when none was set).
void setClassName(QObject* object, const QString& className);
QString className(const QObject* object);

// Implemented by controls whose translatable texts are a list (grid column titles).
class IndexedTextSource {
public:
    virtual ~IndexedTextSource() = default;
    virtual int indexedTextCount() const = 0;
    virtual QString indexedText(int index) const = 0;
    virtual void setIndexedText(int index, const QString& text) = 0;
};

enum class PropertyKind {
    Text,        // a string property named "Text" or "Caption"
    GridColumns, // the "Columns" of a data grid: one title per column
    TreeNodes,   // the nodes of a tree view, in absolute (pre-order) order
};

struct PublishedProperty {
    QString name; // "Text", "Caption", "Columns", "Items"
    PropertyKind kind;
};

// One component of a window, as a light handle.
class Component {
public:
    Component(QObject* object, QString className);

    QObject* object() const { return object_; }
    const QString& className() const { return className_; }
    QString name() const;

    // The text properties published by the class, inherited ones first.
    const std::vector<PublishedProperty>& properties() const;

    QString text(const PublishedProperty& property) const;
    void setText(const PublishedProperty& property, const QString& value);

    // Columns and tree nodes.
    int itemCount(const PublishedProperty& property) const;
    QString itemText(const PublishedProperty& property, int index) const;
    void setItemText(const PublishedProperty& property, int index, const QString& value);

private:
    QPointer<QObject> object_;
    QString className_;
};

// Registers `component` as owned by `form`, after the components registered before it.
// The class name is set on the component too. A component registered twice keeps its first place.
void addComponent(QWidget* form, QObject* component, const QString& className);
// Marks a component that this program adds to a window of the original: a language file made
// before it lacks its key, and the component then keeps its own text.
void markAddedComponent(QObject* component);
bool isAddedComponent(const QObject* component);
// Registers a menu's entry in its parent menu (its menuAction) as a `TMenuItem`.
void addMenuComponent(QWidget* form, QObject* menuOrAction, const QString& name);

// The components `form` owns, in creation order; destroyed ones are left out.
std::vector<Component> ownedComponents(const QWidget* form);

// The window's caption (the TForm Caption).
QString formCaption(const QWidget* form);
void setFormCaption(QWidget* form, const QString& caption);

// One translatable text of a window, flattened in walk order.
struct TranslatableText {
    enum Kind { FormCaption, Property, ColumnTitle, TreeNode };
    Kind kind;
    QString className;     // "" for the form caption
    QString componentName; // the form's name for its caption
    QString path;          // "Caption", "Text", "Title[2].Caption", "Item[5]"
    int index;             // column or node index, -1 otherwise
    QString value;

    // The language-file key: the form name, or class(name.path).
    QString key() const;
};

// Every translatable text of `form` in the order a language file lists them: the caption, then
// each owned component (tool bars, tool buttons and actions skipped), its Text/Caption, grid
// column titles and tree nodes. Texts are reported even when empty; the caller decides.
std::vector<TranslatableText> translatableTexts(const QWidget* form);

// True for the classes whose texts are never translated.
bool isUntranslatedClass(const QString& className);

} // namespace classlib
