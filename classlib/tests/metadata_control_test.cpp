/*
 * Builds one small form with a widget of each tested kind and checks the metadata layer against
 * it. SmallWindow registers its components in a fixed order, and the tests rely on that order: the
 * walk must list texts in it, and components are picked by position, from 0 for File1 to 10 for
 * Label1. One test reads keys and texts, one writes through the component interface and looks at
 * the widgets themselves, and one destroys and re-registers components. Each test makes its own
 * window, so changes in one do not reach another.
 */
#include "classlib/metadata/control_metadata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace metadata_control_test {

using classlib::addComponent;
using classlib::addMenuComponent;

namespace {

// A grid stand-in with column titles.
class TitledWidget : public QWidget, public classlib::IndexedTextSource {
public:
    // The empty middle title must still be listed, so that Type keeps index 2 in its key.
    QStringList titles{"Zn", "", "Type"};
    int indexedTextCount() const override { return int(titles.size()); }
    QString indexedText(int i) const override { return titles[i]; }
    void setIndexedText(int i, const QString& t) override { titles[i] = t; }
};

// The form is the first member because the later initialisers take its address, and members are
// built in declaration order. The raw pointers are not deleted here: the widgets end up under the
// form, directly or through a parent, and go with it. The page and the grid start without a parent
// and get one in the constructor.
struct SmallWindow {
    QWidget form;
    QMenuBar* bar = new QMenuBar(&form);
    QMenu* file = bar->addMenu("&File");
    QAction* open = file->addAction("&Open");
    QToolButton* tool = new QToolButton(&form);
    QGroupBox* group = new QGroupBox("System", &form);
    QPushButton* button = new QPushButton("Read", group); // nested: owner is still the form
    QLineEdit* edit = new QLineEdit("20", &form);
    QComboBox* combo = new QComboBox(&form);
    QTabWidget* tabs = new QTabWidget(&form);
    QWidget* page = new QWidget;
    QTreeWidget* tree = new QTreeWidget(&form);
    TitledWidget* grid = new TitledWidget;
    QLabel* label = new QLabel("", &form);

    SmallWindow() {
        form.setObjectName("MainForm");
        form.setWindowTitle("Kanterix");
        grid->setParent(&form);
        tabs->addTab(page, "Settings");
        // Filling an empty list makes its first item current, which is why the walk reports
        // Silent.
        combo->addItems({"Silent", "Audible"});
        tool->setText("T");
        // Users is a child of System Options, so the tree has two top-level items but three texts,
        // numbered depth first: 0, 1 for the child, then 2 for Inputs.
        auto* a = new QTreeWidgetItem(tree, QStringList{"System Options"});
        new QTreeWidgetItem(a, QStringList{"Users"});
        new QTreeWidgetItem(tree, QStringList{"Inputs"});
        // Creation order as the form would stream it.
        addMenuComponent(&form, file, "File1");
        addMenuComponent(&form, open, "Open1");
        named(tool, "ToolButton1", "TToolButton");
        named(group, "GroupBox1", "TGroupBox");
        named(button, "Button5", "TButton");
        named(edit, "Edit30", "TEdit");
        named(combo, "ComboBox6", "TComboBox");
        named(page, "TabSheet1", "TTabSheet");
        named(tree, "TreeView1", "TTreeView");
        named(grid, "DBGrid1", "TDBGrid");
        named(label, "Label1", "TLabel");
    }
    // Registers with the form whatever the widget's parent is: Button5 sits inside the group box
    // and is still found among the form's components.
    void named(QObject* o, const char* name, const char* cls) {
        o->setObjectName(name);
        addComponent(&form, o, cls);
    }
};

} // namespace

TEST(Metadata, WalkGivesKeysAndTextsInCreationOrder) {
    SmallWindow w;
    std::vector<std::pair<QString, QString>> got;
    for (const auto& t : classlib::translatableTexts(&w.form))
        got.emplace_back(t.key(), t.value);
    // The comparison covers order as well as content. ToolButton1 has the text T but no line here,
    // while the empty label does have one.
    std::vector<std::pair<QString, QString>> want{
        {"MainForm", "Kanterix"},
        {"TMenuItem(File1.Caption)", "&File"},
        {"TMenuItem(Open1.Caption)", "&Open"},
        {"TGroupBox(GroupBox1.Caption)", "System"},
        {"TButton(Button5.Caption)", "Read"},
        {"TEdit(Edit30.Text)", "20"},
        {"TComboBox(ComboBox6.Text)", "Silent"},
        {"TTabSheet(TabSheet1.Caption)", "Settings"},
        {"TTreeView(TreeView1.Item[0])", "System Options"},
        {"TTreeView(TreeView1.Item[1])", "Users"},
        {"TTreeView(TreeView1.Item[2])", "Inputs"},
        {"TDBGrid(DBGrid1.Title[0].Caption)", "Zn"},
        {"TDBGrid(DBGrid1.Title[1].Caption)", ""},
        {"TDBGrid(DBGrid1.Title[2].Caption)", "Type"},
        {"TLabel(Label1.Caption)", ""},
    };
    EXPECT_EQ(got, want);
}

TEST(Metadata, ComponentsReportClassNameAndSetTheirTexts) {
    SmallWindow w;
    auto comps = classlib::ownedComponents(&w.form);
    // Stops the test on a wrong count, since fixed positions are indexed below.
    ASSERT_EQ(comps.size(), 11u);
    EXPECT_EQ(comps[2].className(), "TToolButton");
    EXPECT_EQ(classlib::className(w.button), "TButton");
    EXPECT_TRUE(classlib::isUntranslatedClass("TAction"));

    for (auto& c : comps) {
        for (const auto& p : c.properties()) {
            if (p.kind == classlib::PropertyKind::Text)
                c.setText(p, "x" + c.name());
            for (int i = 0; i < c.itemCount(p); ++i)
                c.setItemText(p, i, QString("n%1").arg(i));
        }
    }
    EXPECT_EQ(w.file->title(), "xFile1");
    EXPECT_EQ(w.open->text(), "xOpen1");
    EXPECT_EQ(w.group->title(), "xGroupBox1");
    EXPECT_EQ(w.button->text(), "xButton5");
    EXPECT_EQ(w.edit->text(), "xEdit30");
    EXPECT_EQ(w.tabs->tabText(0), "xTabSheet1");
    EXPECT_EQ(w.tree->topLevelItem(0)->child(0)->text(0), "n1");
    EXPECT_EQ(w.tree->topLevelItem(1)->text(0), "n2");
    EXPECT_EQ(w.grid->titles, (QStringList{"n0", "n1", "n2"}));
    // A drop-down list cannot show a text that is not one of its items.
    EXPECT_EQ(w.combo->currentIndex(), -1);
    w.combo->setEditable(true);
    // Position 6 is ComboBox6. Once the box is editable, the same call that left it without a
    // selection can show free text.
    comps[6].setText(comps[6].properties()[0], "Other");
    EXPECT_EQ(w.combo->currentText(), "Other");
}

TEST(Metadata, DestroyedComponentsLeaveTheListAndDuplicatesKeepTheirPlace) {
    SmallWindow w;
    addComponent(&w.form, w.button, "TButton"); // again: no second entry
    delete w.label;
    auto comps = classlib::ownedComponents(&w.form);
    // Eleven registrations less the label; a second entry for the button would make it eleven
    // again.
    ASSERT_EQ(comps.size(), 10u);
    EXPECT_EQ(comps[4].name(), "Button5");
    EXPECT_EQ(comps.back().name(), "DBGrid1");
}

} // namespace metadata_control_test
