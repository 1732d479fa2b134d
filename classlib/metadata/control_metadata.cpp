/*
 * Gives the windows' components a uniform view of their texts, so that they can be listed, read
 * and replaced without knowing the widget types. addComponent records each component in a hidden
 * list under the window, and ownedComponents turns the live entries into Component handles. A
 * handle picks its properties by class name, but reads and writes by the Qt type of the object.
 * translatableTexts walks all this in registration order and gives each text its key. Column and
 * node indices are positions at the time of the call, so they hold only while the grid or tree
 * keeps its structure.
 */
#include "classlib/metadata/control_metadata.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTreeView>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace classlib {

namespace {

constexpr const char* kClassNameProperty = "kxClassName";
// Both marks are dynamic Qt properties kept on the object itself, so they can be read without the
// window's list.
constexpr const char* kAddedProperty = "kxAddedComponent";

// The owned components of a window, kept as a hidden child object so that it dies with it.
class ComponentList : public QObject {
public:
    explicit ComponentList(QObject* owner) : QObject(owner) {
        setObjectName(QStringLiteral("kxComponentList"));
    }
    struct Entry {
        // The pointer turns null when the component is destroyed. The entry stays in the list, and
        // ownedComponents passes over it.
        QPointer<QObject> object;
        QString className;
    };
    std::vector<Entry> entries;
};

// Looks through the direct children only. ComponentList has no Q_OBJECT macro, so qobject_cast
// could not tell it from other objects and dynamic_cast does the work.
ComponentList* listOf(const QWidget* form, bool create) {
    for (QObject* child : form->children()) {
        if (auto* list = dynamic_cast<ComponentList*>(child))
            return list;
    }
    // The const_cast matters only when create is true, and addComponent, which asks for that,
    // holds a non-const window.
    return create ? new ComponentList(const_cast<QWidget*>(form)) : nullptr;
}

const std::vector<PublishedProperty>& textProperty() {
    // Static, because Component::properties hands out references that must outlive the call.
    static const std::vector<PublishedProperty> p{{QStringLiteral("Text"), PropertyKind::Text}};
    return p;
}
const std::vector<PublishedProperty>& captionProperty() {
    static const std::vector<PublishedProperty> p{{QStringLiteral("Caption"), PropertyKind::Text}};
    return p;
}
const std::vector<PublishedProperty>& noProperties() {
    static const std::vector<PublishedProperty> p;
    return p;
}

bool oneOf(const QString& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](const char* n) { return name == QLatin1String(n); });
}

// Tree nodes in absolute order: each node, then its children.
void collectNodes(const QAbstractItemModel* model, const QModelIndex& parent,
                  std::vector<QModelIndex>& out) {
    // Only column 0 is followed. With A holding A1 and A2, followed by B, the order is A, A1, A2,
    // B, so B has index 3.
    const int rows = model->rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        QModelIndex index = model->index(r, 0, parent);
        out.push_back(index);
        collectNodes(model, index, out);
    }
}

// The walk is repeated on every call, because a QModelIndex is good only until the model changes.
// It starts below the view's root index, which is not itself listed. An object that is no tree
// view, or one without a model, gives an empty list.
std::vector<QModelIndex> treeNodes(const QObject* object) {
    std::vector<QModelIndex> nodes;
    auto* tree = qobject_cast<const QTreeView*>(object);
    if (tree && tree->model())
        collectNodes(tree->model(), tree->rootIndex(), nodes);
    return nodes;
}

// The tab widget showing `page`, if any.
QTabWidget* tabWidgetOf(const QWidget* page, int* index) {
    // A page's direct parent is the stack inside the tab widget, hence the climb. The nearest tab
    // widget decides: a control lying deeper inside a page gets index -1 there and so nullptr, and
    // does not pass for the page.
    for (QWidget* p = page->parentWidget(); p; p = p->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
            *index = tabs->indexOf(const_cast<QWidget*>(page));
            return *index >= 0 ? tabs : nullptr;
        }
    }
    return nullptr;
}

} // namespace

void setClassName(QObject* object, const QString& className) {
    object->setProperty(kClassNameProperty, className);
}

QString className(const QObject* object) {
    // An object that was never given a class yields an invalid QVariant, which converts to an
    // empty string.
    return object ? object->property(kClassNameProperty).toString() : QString();
}

// These classes still publish a Caption through Component::properties; it is translatableTexts
// that leaves them out.
bool isUntranslatedClass(const QString& className) {
    return oneOf(className, {"TToolBar", "TToolButton", "TAction"});
}

Component::Component(QObject* object, QString className)
    : object_(object), className_(std::move(className)) {}

QString Component::name() const {
    return object_ ? object_->objectName() : QString();
}

// The class name is tried first, and the object is not needed for that, so a handle whose object
// has died can still list properties; its texts then read as empty.
const std::vector<PublishedProperty>& Component::properties() const {
    static const std::vector<PublishedProperty> columns{
        {QStringLiteral("Columns"), PropertyKind::GridColumns}};
    static const std::vector<PublishedProperty> items{
        {QStringLiteral("Items"), PropertyKind::TreeNodes}};
    const QString& c = className_;
    if (c == QLatin1String("TDBGrid"))
        return columns;
    if (c == QLatin1String("TTreeView"))
        return items;
    if (oneOf(c, {"TEdit", "TMaskEdit", "TComboBox", "TLabeledEdit", "TButtonedEdit"}))
        return textProperty();
    if (oneOf(c, {"TButton", "TBitBtn", "TSpeedButton", "TLabel", "TStaticText", "TCheckBox",
                  "TRadioButton", "TGroupBox", "TRadioGroup", "TPanel", "TTabSheet", "TMenuItem",
                  "TDBCheckBox", "TDBRadioGroup", "TToolBar", "TToolButton", "TAction", "TForm",
                  "TUpDownLabel"}))
        return captionProperty();
    // Classes of no known text property: guess from the Qt type.
    QObject* o = object_;
    // The guess is only for objects without a class name. A named class missing from the lists
    // above publishes nothing, even if it is a button or label in Qt.
    if (!o || !c.isEmpty())
        return noProperties();
    if (qobject_cast<QLineEdit*>(o) || qobject_cast<QComboBox*>(o))
        return textProperty();
    if (qobject_cast<QAbstractButton*>(o) || qobject_cast<QLabel*>(o) ||
        qobject_cast<QGroupBox*>(o) || qobject_cast<QAction*>(o) || qobject_cast<QMenu*>(o))
        return captionProperty();
    return noProperties();
}

QString Component::text(const PublishedProperty& property) const {
    QObject* o = object_;
    if (!o || property.kind != PropertyKind::Text)
        return {};
    // The specific types come before the general QWidget test further down, as most of them are
    // widgets too. The property's name plays no part: Text and Caption both read the one text the
    // Qt type has.
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(o))
        return e->text();
    if (auto* cb = qobject_cast<QComboBox*>(o))
        return cb->currentText();
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->title();
    if (auto* a = qobject_cast<QAction*>(o))
        return a->text();
    if (auto* m = qobject_cast<QMenu*>(o))
        return m->title();
    // A tab page does not hold its own title; the tab widget does, under the page's index.
    if (auto* w = qobject_cast<QWidget*>(o)) {
        int index = -1;
        if (QTabWidget* tabs = tabWidgetOf(w, &index))
            return tabs->tabText(index);
    }
    return o->property("text").toString();
}

// The casts follow the same order as in text(), so a value is written to the place it is read
// from.
void Component::setText(const PublishedProperty& property, const QString& value) {
    QObject* o = object_;
    if (!o || property.kind != PropertyKind::Text)
        return;
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->setText(value);
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->setText(value);
    if (auto* e = qobject_cast<QLineEdit*>(o))
        return e->setText(value);
    if (auto* cb = qobject_cast<QComboBox*>(o)) {
        // A drop-down list can only show one of its items; an editable one shows any text.
        if (cb->isEditable())
            return cb->setEditText(value);
        // The match covers the whole string and its case. When no item fits, findText gives -1 and
        // the box is left with nothing selected.
        return cb->setCurrentIndex(
            cb->findText(value, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    }
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->setTitle(value);
    if (auto* a = qobject_cast<QAction*>(o))
        return a->setText(value);
    if (auto* m = qobject_cast<QMenu*>(o))
        return m->setTitle(value);
    if (auto* w = qobject_cast<QWidget*>(o)) {
        int index = -1;
        if (QTabWidget* tabs = tabWidgetOf(w, &index))
            return tabs->setTabText(index, value);
    }
    // Where the object declares no such property, Qt creates a dynamic one, which text() then
    // reads back.
    o->setProperty("text", value);
}

int Component::itemCount(const PublishedProperty& property) const {
    QObject* o = object_;
    if (!o)
        return 0;
    if (property.kind == PropertyKind::GridColumns) {
        // IndexedTextSource is a plain interface outside the QObject hierarchy, so this is a
        // cross-cast, which needs dynamic_cast. A grid that does not implement it counts as having
        // no columns.
        auto* source = dynamic_cast<IndexedTextSource*>(o);
        return source ? source->indexedTextCount() : 0;
    }
    if (property.kind == PropertyKind::TreeNodes)
        return int(treeNodes(o).size());
    return 0;
}

QString Component::itemText(const PublishedProperty& property, int index) const {
    QObject* o = object_;
    if (!o || index < 0)
        return {};
    if (property.kind == PropertyKind::GridColumns) {
        auto* source = dynamic_cast<IndexedTextSource*>(o);
        return source && index < source->indexedTextCount() ? source->indexedText(index)
                                                            : QString();
    }
    if (property.kind == PropertyKind::TreeNodes) {
        // Each call walks the tree anew, so listing a tree of 100 nodes takes 101 walks: one for
        // the count and one per text.
        auto nodes = treeNodes(o);
        return index < int(nodes.size()) ? nodes[index].data(Qt::DisplayRole).toString()
                                         : QString();
    }
    return {};
}

void Component::setItemText(const PublishedProperty& property, int index, const QString& value) {
    QObject* o = object_;
    if (!o || index < 0)
        return;
    if (property.kind == PropertyKind::GridColumns) {
        auto* source = dynamic_cast<IndexedTextSource*>(o);
        if (source && index < source->indexedTextCount())
            source->setIndexedText(index, value);
    } else if (property.kind == PropertyKind::TreeNodes) {
        auto nodes = treeNodes(o);
        auto* tree = qobject_cast<QTreeView*>(o);
        // An index within range also proves that the tree and its model exist, since treeNodes
        // returns nothing without them.
        if (index < int(nodes.size()))
            tree->model()->setData(nodes[index], value, Qt::DisplayRole);
    }
}

void addComponent(QWidget* form, QObject* component, const QString& className) {
    if (!form || !component)
        return;
    // This runs before the search for duplicates, so a second registration renews the property on
    // the object while the entry keeps its first class and place.
    setClassName(component, className);
    ComponentList* list = listOf(form, true);
    for (const auto& e : list->entries) {
        if (e.object == component)
            return;
    }
    list->entries.push_back({component, className});
}

void addMenuComponent(QWidget* form, QObject* menuOrAction, const QString& name) {
    QObject* item = menuOrAction;
    // What the parent menu shows for a submenu is its menuAction, so the name and the class go on
    // that action; a plain action is registered as it is.
    if (auto* menu = qobject_cast<QMenu*>(menuOrAction))
        item = menu->menuAction();
    item->setObjectName(name);
    addComponent(form, item, QStringLiteral("TMenuItem"));
}

std::vector<Component> ownedComponents(const QWidget* form) {
    std::vector<Component> out;
    // Reading does not create the list, so a window without registered components stays untouched.
    const ComponentList* list = form ? listOf(form, false) : nullptr;
    if (!list)
        return out;
    for (const auto& e : list->entries) {
        if (e.object)
            out.emplace_back(e.object.data(), e.className);
    }
    return out;
}

void markAddedComponent(QObject* component) {
    if (component)
        component->setProperty(kAddedProperty, true);
}

bool isAddedComponent(const QObject* component) {
    return component && component->property(kAddedProperty).toBool();
}

QString formCaption(const QWidget* form) {
    return form ? form->windowTitle() : QString();
}

void setFormCaption(QWidget* form, const QString& caption) {
    if (form)
        form->setWindowTitle(caption);
}

// A caption of button Ok gives TButton(Ok.Caption), and the third column of a grid named Grid
// gives TDBGrid(Grid.Title[2].Caption). The form caption is keyed by the form's name alone.
QString TranslatableText::key() const {
    if (kind == FormCaption)
        return componentName;
    return className + QLatin1Char('(') + componentName + QLatin1Char('.') + path +
           QLatin1Char(')');
}

std::vector<TranslatableText> translatableTexts(const QWidget* form) {
    std::vector<TranslatableText> out;
    if (!form)
        return out;
    out.push_back({TranslatableText::FormCaption, QString(), form->objectName(), QString(), -1,
                   formCaption(form)});
    // The loop runs over a copy of the list taken here, holding only components that are alive at
    // this point.
    for (const Component& c : ownedComponents(form)) {
        if (isUntranslatedClass(c.className()))
            continue;
        for (const PublishedProperty& p : c.properties()) {
            switch (p.kind) {
            case PropertyKind::Text:
                out.push_back(
                    {TranslatableText::Property, c.className(), c.name(), p.name, -1, c.text(p)});
                break;
            case PropertyKind::GridColumns:
                // Indices count from 0 and go both into the path and the index field, so the
                // latter can be passed back to setItemText.
                for (int i = 0, n = c.itemCount(p); i < n; ++i)
                    out.push_back({TranslatableText::ColumnTitle, c.className(), c.name(),
                                   QStringLiteral("Title[%1].Caption").arg(i), i,
                                   c.itemText(p, i)});
                break;
            case PropertyKind::TreeNodes:
                for (int i = 0, n = c.itemCount(p); i < n; ++i)
                    out.push_back({TranslatableText::TreeNode, c.className(), c.name(),
                                   QStringLiteral("Item[%1]").arg(i), i, c.itemText(p, i)});
                break;
            }
        }
    }
    return out;
}

} // namespace classlib
