/*
 * Builds and runs the dialog that edits one zone through controls bound to the editor's zone data.
 * The constructor only creates and lays out the controls; Open binds them to the editor's
 * DataSource1, fills their lists and shows the window. OK, Enter and Escape all end in
 * ExitExecute, which stores the typed text and hides the dialog. The global HX3_Zones points to
 * the dialog opened last.
 */
#include "editors/hx3/hx3_zones.h"
#include "editors/common/device_editor_host.h"
#include "editors/common/form_parts.h"

#include "classlib/dbctrls/db_controls.h"
#include "classlib/metadata/control_metadata.h"
#include "editors/hx3/hx3_cfg.h"
#include "editors/hx3/hx3_model.h"

#include <QAbstractItemView>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace editors::hx3 {

THX3_Zones* HX3_Zones = nullptr;

// The controls have no data source yet, so the dialog is of no use until Open has run. Placing
// them in the dialog's layouts makes it their Qt parent, so they are deleted with it.
THX3_Zones::THX3_Zones(QWidget* owner) : QDialog(owner) {
    setObjectName("HX3_Zones");
    classlib::setClassName(this, "THX3_Zones");
    classlib::setFormCaption(this, "Zone");
    setWindowTitle("Zone");
    // Customised hints leave a title bar without a close button, which steers the user to OK,
    // Enter or Escape and so through ExitExecute.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    // The editor window stays usable while a zone is open.
    setModal(false);
    // A window of its own: it takes the program's face (Arial 8 pt) from the editor it belongs to.
    setAttribute(Qt::WA_WindowPropagation);
    // A default QFont requests nothing of its own, so the dialog takes its font from its parent
    // again.
    setFont(QFont());

    auto combo = [this](const char* name) {
        auto* c = new classlib::TDBComboBox;
        c->setObjectName(name);
        classlib::addComponent(this, c, "TDBComboBox");
        return c;
    };
    auto edit = [this](const char* name) {
        auto* e = new classlib::TDBEdit;
        e->setObjectName(name);
        classlib::addComponent(this, e, "TDBEdit");
        return e;
    };
    auto check = [this](const char* name, const char* caption) {
        auto* c = new classlib::TDBCheckBox;
        c->setObjectName(name);
        c->setText(caption);
        classlib::addComponent(this, c, "TDBCheckBox");
        return c;
    };
    ZnDefList = combo("ZnDefList");
    ZnPartList = combo("ZnPartList");
    ZnModList = combo("ZnModList");
    ZnTypeList = combo("ZnTypeList");
    DBEdit3 = edit("DBEdit3");
    DBEdit5 = edit("DBEdit5");
    DBEdit4 = edit("DBEdit4");
    DBCheckBox1 = check("DBCheckBox1", "Alarm Enabled");
    DBCheckBox3 = check("DBCheckBox3", "Restore Enabled");
    DBCheckBox2 = check("DBCheckBox2", "Bypass Enabled");
    DBEdit1 = edit("DBEdit1");
    DBEdit2 = edit("DBEdit2");
    // The units stand beside these two: the edits show the bare numbers.
    DBEdit1->ShowEditText = true;
    DBEdit2->ShowEditText = true;
    Button1 = new QPushButton("OK");
    Button1->setObjectName("Button1");
    classlib::addComponent(this, Button1, "TButton");

    auto label = [this](const char* name, const char* caption) {
        auto* l = new QLabel(caption);
        l->setObjectName(name);
        classlib::addComponent(this, l, "TLabel");
        return l;
    };
    auto* form = new QFormLayout;
    form->addRow(label("Label1", "Zone Definition"), ZnDefList);
    form->addRow(label("Label2", "Partition Assign"), ZnPartList);
    form->addRow(label("Label3", "Module Assign"), ZnModList);
    form->addRow(label("Label4", "Zone Type"), ZnTypeList);
    form->addRow(label("Label5", "Contact ID code"), DBEdit3);
    form->addRow(label("Label6", "Alarm Text"), DBEdit5);
    form->addRow(label("Label7", "Restore Text"), DBEdit4);
    auto* options = new QGroupBox("Zone Options");
    options->setObjectName("GroupBox1");
    classlib::addComponent(this, options, "TGroupBox");
    auto* ol = new QVBoxLayout(options);
    ol->addWidget(DBCheckBox1);
    ol->addWidget(DBCheckBox3);
    ol->addWidget(DBCheckBox2);
    auto* speed = new QHBoxLayout;
    speed->addWidget(DBEdit1);
    speed->addWidget(label("Label9", "ms"));
    auto* repeat = new QHBoxLayout;
    repeat->addWidget(DBEdit2);
    repeat->addWidget(label("Label11", "s"));
    // The numbers are refused by the names their labels give them.
    QLabel* speedLabel = label("Label8", "Zone Speed");
    speedLabel->setBuddy(DBEdit1);
    QLabel* repeatLabel = label("Label10", "Event Repeat Timeout");
    repeatLabel->setBuddy(DBEdit2);
    form->addRow(speedLabel, speed);
    form->addRow(repeatLabel, repeat);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(options);
    main->addWidget(Button1, 0, Qt::AlignRight);
    connect(Button1, &QPushButton::clicked, this, &THX3_Zones::Button1Click);
    common::nameFields(this);
}

THX3_Zones::~THX3_Zones() {
    // Another dialog may have been opened since and taken over the pointer; clearing it regardless
    // would lose that one.
    if (HX3_Zones == this)
        HX3_Zones = nullptr;
}

// May be called again on the same dialog. The row number only goes into the caption; the controls
// follow the zone DataSource1 stands on, so the caller must keep the two in step.
void THX3_Zones::Open(THX3_cfg* editor, int rowNumber) {
    HX3_Zones = this;
    editor_ = editor;
    // Translated at every opening, from its form texts as a fresh dialog would have them, so
    // that a language chosen meanwhile reaches it and its default file holds no zone number.
    setWindowTitle("Zone");
    classlib::setFormCaption(this, "Zone");
    editor->Host().TranslateForm(this, "HX3_Zn.lng");
    // Repeated here because the translation may have changed the label captions that the names
    // come from.
    common::nameFields(this);
    classlib::TDataSource* source = editor->DataSource1;
    const std::pair<classlib::TDBComboBox*, const char*> combos[] = {{ZnDefList, "Zn_Def"},
                                                                     {ZnPartList, "Partition"},
                                                                     {ZnModList, "Zn_Module"},
                                                                     {ZnTypeList, "Zone_Type"}};
    for (auto [c, field] : combos) {
        c->SetDataSource(source);
        c->SetDataField(field);
    }
    // The edits are matched to fields by this table, not by the numbers in their names: DBEdit5
    // holds the alarm text and DBEdit4 the restore text.
    const std::pair<classlib::TDBEdit*, const char*> edits[] = {{DBEdit3, "Code"},
                                                                {DBEdit5, "Alarm_Text"},
                                                                {DBEdit4, "Restore_Text"},
                                                                {DBEdit1, "Zn_Speed"},
                                                                {DBEdit2, "Zn_Repeat"}};
    for (auto [e, field] : edits) {
        e->SetDataSource(source);
        e->SetDataField(field);
    }

    const std::pair<classlib::TDBCheckBox*, const char*> checks[] = {
        {DBCheckBox1, "Alarm"}, {DBCheckBox3, "Restore"}, {DBCheckBox2, "BYP"}};
    for (auto [c, field] : checks) {
        c->SetDataSource(source);
        c->SetDataField(field);
    }
    // Set after the translation, which works on the plain "Zone" title. Row number 5 gives "Zone 5
    // Settings".
    const QString caption = "Zone " + QString::number(rowNumber) + " Settings";
    setWindowTitle(caption);
    classlib::setFormCaption(this, caption);
    // Setting the items must not write into the zone: the controls show the field again after.
    const std::pair<classlib::TDBComboBox*, QStringList> lists[] = {
        {ZnModList, editor->ModulePickList()},
        {ZnPartList, hx3::partitionPickList()},
        {ZnDefList, hx3::definitionPickList()},
        {ZnTypeList, hx3::zoneTypePickList()}};
    for (const auto& [c, items] : lists) {
        // Adding items to an empty combo box selects the first one and signals a change.
        // Unblocked, that could put "N/A" or "delay" into the zone merely by opening it. The
        // blocker lasts to the end of each pass, so it covers the reset as well.
        QSignalBlocker block(c);
        c->clear();
        c->addItems(items);
        // Must follow addItems, since the field's value can only be matched to an item once the
        // items are there.
        c->DataLink().Reset();
    }
    show();
    // Measured in the face the dialog shows: a zone's texts may fill their slots, and a panel's
    // may be in capitals.
    for (classlib::TDBEdit* e : {DBEdit5, DBEdit4})
        common::fitToField(e, e->Field());
    common::fitToField(DBEdit3, DBEdit3->Field(), QStringLiteral("0123456789ABCDEF"));
    // The dialog may already be visible behind another window, where show() alone would not bring
    // it forward.
    raise();
}

// Stores the five edits in the order listed and stops at the first refusal. Edits stored before
// that one keep their new values in the zone; nothing is rolled back.
void THX3_Zones::ExitExecute() {
    // What was typed goes into the zone first; a number the zone refuses keeps the dialog open,
    // said, for the user to mend.
    for (classlib::TDBEdit* e : {DBEdit3, DBEdit5, DBEdit4, DBEdit1, DBEdit2})
        if (!e->StoreTyped()) {
            // Puts the user back in the refused edit; those after it have not been tried yet.
            e->setFocus();
            return;
        }
    // Hidden, not destroyed: HX3_Zones still points here, and Open can show the dialog again for
    // another zone.
    hide();
}

void THX3_Zones::Button1Click() {
    ExitExecute();
}

void THX3_Zones::keyPressEvent(QKeyEvent* event) {
    // Escape is caught because QDialog would otherwise reject and hide the dialog without storing
    // the typed text. It therefore acts as OK and does not cancel. Other keys keep their usual
    // handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        ExitExecute();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace editors::hx3
