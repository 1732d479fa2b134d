// Copying the HX3 editor's controls and tables into the image codec's model and back.
#include "classlib/dbctrls/db_grid.h"
#include "editors/common/form_parts.h"
#include "editors/common/table_rows.h"
#include "editors/hx3/hx3_cfg.h"
#include "platform/text_codec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace editors::hx3 {

namespace {

// A combo box as the image stores it: its item index, or -1 when its text names no item.
int comboIndex(const QComboBox* c) {
    // Text typed into an editable combo can leave the current index on the item chosen before, so
    // the index alone could store an old choice. With item 2 chosen and then overtyped by unlisted
    // text, findText gives -1, which differs from 2, and the result is -1. A combo that is not
    // editable has no such text and returns its index directly.
    return c->isEditable() && c->findText(c->currentText()) != c->currentIndex()
               ? -1
               : c->currentIndex();
}

// An index outside the list becomes "nothing chosen" instead of being clamped to a neighbouring
// item. With five items, 0 to 4 are taken as they are, while 5 or -3 select nothing. The number
// that was refused is not kept, so a later comboIndex reads -1.
void setComboIndex(QComboBox* c, int index) {
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    // An editable combo carries its own text beside the index. Emptying it keeps leftover text
    // from standing next to an index of -1.
    if (c->isEditable() && c->currentIndex() < 0)
        c->setEditText({});
}

} // namespace

using common::fillRows;
using common::forEachRow;
using common::rowBool;
using common::rowInt;
using common::rowText;
using common::setRowBool;
using common::setRowInt;
using common::setRowText;
using common::showValue;

// Takes a snapshot by value, so later edits in the window do not reach the returned model. It sees
// only what controls and table rows already hold, which is why WriteDevice calls CommitEdits
// before it builds the image. The const covers the pointers, not what they point to: the table
// cursors still move during the reads. Call it on the GUI thread, as Qt widgets require.
hx3::Model THX3_cfg::CollectModel() const {
    hx3::Model m;
    hx3::Controls& c = m.controls;
    // Line edit texts are copied as they stand, without trimming or number conversion. A text that
    // is no number therefore passes through here and is refused only when the image is built.
    c.Edit2 = Edit2->text();
    c.Edit12 = Edit12->text();
    c.MaskEdit1 = MaskEdit1->text();
    c.Edit35 = Edit35->text();
    c.Edit39 = Edit39->text();
    c.ComboBox6 = comboIndex(ComboBox6);
    c.ComboBox7 = comboIndex(ComboBox7);
    c.ComboBox11 = comboIndex(ComboBox11);
    c.ComboBox12 = comboIndex(ComboBox12);
    c.Edit34 = Edit34->text();
    c.ComboBox1 = comboIndex(ComboBox1);
    c.ComboBox2 = comboIndex(ComboBox2);
    // The order of the four edits is the order of the address parts: Edit18 is element 0 and
    // Edit21 is element 3. ApplyModel spreads the elements in the same order, so both places must
    // change together.
    c.RemoteIp1 = {Edit18->text(), Edit19->text(), Edit20->text(), Edit21->text()};
    c.RemoteIp2 = {Edit22->text(), Edit23->text(), Edit24->text(), Edit25->text()};
    c.Edit13 = Edit13->text();
    c.Edit14 = Edit14->text();
    c.Edit15 = Edit15->text();
    c.Edit16 = Edit16->text();
    c.Edit1 = Edit1->text();
    c.Edit17 = Edit17->text();
    c.CheckBox3 = CheckBox3->isChecked();
    c.CheckBox2 = CheckBox2->isChecked();
    c.CheckBox5 = CheckBox5->isChecked();
    c.CheckBox4 = CheckBox4->isChecked();
    c.Edit33 = Edit33->text();
    c.CheckBox10 = CheckBox10->isChecked();
    c.ComboBox3 = comboIndex(ComboBox3);
    c.ComboBox10 = comboIndex(ComboBox10);
    c.ComboBox9 = comboIndex(ComboBox9);
    c.Edit26 = Edit26->text();
    c.Edit6 = Edit6->text();
    c.Edit7 = Edit7->text();
    c.Edit8 = Edit8->text();
    // The edit numbers run against the server numbers here: Dns1 sits in Edit54 to Edit57 and Dns2
    // in Edit50 to Edit53. Sorting these two lines by edit number would swap the two servers.
    c.Dns1 = {Edit54->text(), Edit55->text(), Edit56->text(), Edit57->text()};
    c.Dns2 = {Edit50->text(), Edit51->text(), Edit52->text(), Edit53->text()};
    c.Edit27 = Edit27->text();
    c.Edit46 = Edit46->text();
    c.CheckBox13 = CheckBox13->isChecked();
    c.Edit4 = Edit4->text();
    c.CheckBox1 = CheckBox1->isChecked();
    c.Edit36 = Edit36->text();
    c.ComboBox4 = comboIndex(ComboBox4);
    c.Edit5 = Edit5->text();
    c.Edit9 = Edit9->text();
    c.Edit3 = Edit3->text();
    c.Edit37 = Edit37->text();
    c.Edit38 = Edit38->text();
    c.CheckBox6 = CheckBox6->isChecked();
    c.CheckBox7 = CheckBox7->isChecked();
    c.CheckBox11 = CheckBox11->isChecked();
    c.CheckBox14 = CheckBox14->isChecked();
    c.CheckBox15 = CheckBox15->isChecked();
    c.ComboBox13 = comboIndex(ComboBox13);
    c.Edit10 = Edit10->text();
    c.Edit11 = Edit11->text();
    c.Edit28 = Edit28->text();
    c.CheckBox8 = CheckBox8->isChecked();
    c.CheckBox9 = CheckBox9->isChecked();
    // The array position decides the class index: CheckBox16 and CheckBox20 give element 0,
    // CheckBox19 and CheckBox23 element 3. ApplyModel has the same two lists, and a change of
    // order in only one of them would move ticks on a round trip.
    const QCheckBox* t1[4] = {CheckBox16, CheckBox17, CheckBox18, CheckBox19};
    const QCheckBox* t2[4] = {CheckBox20, CheckBox21, CheckBox22, CheckBox23};
    for (int i = 0; i < 4; ++i) {
        c.Tel1Classes[i] = t1[i]->isChecked();
        c.Tel2Classes[i] = t2[i]->isChecked();
    }
    c.Edit29 = Edit29->text();

    // Each table is read from its first row and left where it was.
    forEachRow(ClientDataSet1, [&](classlib::TDataSet* ds) {
        // These values are matched to the members of hx3::Zone by position, not by name.
        // Neighbours of the same type, such as Zn_Speed and Zn_Repeat, could be swapped without a
        // compile error, so keep this order in step with the struct.
        m.zones.push_back({rowInt(ds, "Zone_ID"), rowText(ds, "Zn_Name"), rowText(ds, "Zn_Module"),
                           rowText(ds, "Code"), rowText(ds, "Partition"), rowBool(ds, "Alarm"),
                           rowBool(ds, "Restore"), rowText(ds, "Zone_Type"), rowText(ds, "Zn_Def"),
                           rowInt(ds, "Zn_Speed"), rowInt(ds, "Zn_Repeat"),
                           rowText(ds, "Alarm_Text"), rowText(ds, "Restore_Text"),
                           rowBool(ds, "BYP"), rowInt(ds, "Zn_ModZn")});
    });
    // Status events and outputs go through shared helpers. The matching fill calls in ApplyModel
    // use the same two tables, ClientDataSet2 and ClientDataSet3.
    m.events = common::readStatusEvents(ClientDataSet2);
    m.outputs = common::readOutputs(ClientDataSet3);
    forEachRow(ClientDataSet4, [&](classlib::TDataSet* ds) {
        // The first six values are positional. The empty braces at the end start User_P as all
        // false, and the loop below then fills it.
        hx3::User u{rowInt(ds, "User_ID"),
                    rowText(ds, "User_Type"),
                    rowText(ds, "User_Name"),
                    rowText(ds, "User_Tel"),
                    rowText(ds, "User_Code"),
                    rowBool(ds, "User_Active"),
                    {}};
        // Field names count from 1 and the array from 0, so k = 0 reads User_P1 and k = 7 reads
        // User_P8. The joined name is a temporary that lives until the end of the call, so its
        // pointer must not be stored.
        for (int k = 0; k < 8; ++k)
            u.User_P[k] = rowBool(ds, ("User_P" + std::to_string(k + 1)).c_str());
        m.users.push_back(u);
    });
    forEachRow(ClientDataSet5, [&](classlib::TDataSet* ds) {
        // Positional again: the five values must follow the member order of hx3::Module, and four
        // of them are texts that could be swapped unnoticed.
        m.modules.push_back({rowInt(ds, "Module_ID"), rowText(ds, "Module_SN"),
                             rowText(ds, "Module_HW"), rowText(ds, "Module_Zn"),
                             rowText(ds, "Module_PGM")});
    });
    forEachRow(ClientDataSet6, [&](classlib::TDataSet* ds) {
        hx3::Partition p;
        // Members are assigned by name here, so the order of these lines is free, unlike the
        // braced rows for zones and modules.
        p.P_ID = rowInt(ds, "P_ID");
        p.P_Name = rowText(ds, "P_Name");
        p.P_Enable = rowBool(ds, "P_Enable");
        p.P_Account = rowText(ds, "P_Account");
        p.P_tEntry = rowInt(ds, "P_tEntry");
        p.P_tExit = rowInt(ds, "P_tExit");
        p.P_tBell = rowInt(ds, "P_tBell");
        // The same shift by one as for the users: P[0] comes from field P1 and P[7] from field P8.
        for (int k = 0; k < 8; ++k)
            p.P[k] = rowBool(ds, ("P" + std::to_string(k + 1)).c_str());
        p.P_BellSqawk = rowBool(ds, "P_BellSqawk");
        p.P_AutoARM = rowBool(ds, "P_AutoARM");
        p.P_ONmode = rowText(ds, "P_ONmode");
        p.P_RemOC = rowBool(ds, "P_RemOC");
        m.partitions.push_back(p);
    });
    // The pick list belongs to a grid column, so it is asked for only once the grid has columns.
    // Before that, the model's list stays as it was constructed.
    if (DBGrid1->Columns().size() > 0)
        m.modulePickList = ModulePickList();
    // These per-zone values come from a member, not from a control or table field. Carrying them
    // in the model lets what ApplyModel stored come back out unchanged with the next collection,
    // unless other code altered the member in between.
    m.keptModuleBytes = keptModuleBytes_;
    return m;
}

// Counterpart of CollectModel: a control added to one must be added to the other, or its value is
// lost between window and model. setCurrentIndex and setChecked emit Qt's change signals when the
// value changes, so a slot connected to them can run while later controls and the tables still
// show the previous content.
void THX3_cfg::ApplyModel(const hx3::Model& m) {
    const hx3::Controls& c = m.controls;
    showValue(Edit2, c.Edit2);
    showValue(Edit12, c.Edit12);
    showValue(MaskEdit1, c.MaskEdit1);
    showValue(Edit35, c.Edit35);
    showValue(Edit39, c.Edit39);
    setComboIndex(ComboBox6, c.ComboBox6);
    setComboIndex(ComboBox7, c.ComboBox7);
    setComboIndex(ComboBox11, c.ComboBox11);
    setComboIndex(ComboBox12, c.ComboBox12);
    showValue(Edit34, c.Edit34);
    setComboIndex(ComboBox1, c.ComboBox1);
    setComboIndex(ComboBox2, c.ComboBox2);
    // Element 0 goes to the first edit of the group, the reverse of how CollectModel gathers the
    // address.
    showValue(Edit18, c.RemoteIp1[0]);
    showValue(Edit19, c.RemoteIp1[1]);
    showValue(Edit20, c.RemoteIp1[2]);
    showValue(Edit21, c.RemoteIp1[3]);
    showValue(Edit22, c.RemoteIp2[0]);
    showValue(Edit23, c.RemoteIp2[1]);
    showValue(Edit24, c.RemoteIp2[2]);
    showValue(Edit25, c.RemoteIp2[3]);
    showValue(Edit13, c.Edit13);
    showValue(Edit14, c.Edit14);
    showValue(Edit15, c.Edit15);
    showValue(Edit16, c.Edit16);
    showValue(Edit1, c.Edit1);
    showValue(Edit17, c.Edit17);
    CheckBox3->setChecked(c.CheckBox3);
    CheckBox2->setChecked(c.CheckBox2);
    CheckBox5->setChecked(c.CheckBox5);
    CheckBox4->setChecked(c.CheckBox4);
    showValue(Edit33, c.Edit33);
    CheckBox10->setChecked(c.CheckBox10);
    setComboIndex(ComboBox3, c.ComboBox3);
    setComboIndex(ComboBox10, c.ComboBox10);
    setComboIndex(ComboBox9, c.ComboBox9);
    showValue(Edit26, c.Edit26);
    showValue(Edit6, c.Edit6);
    showValue(Edit7, c.Edit7);
    showValue(Edit8, c.Edit8);
    showValue(Edit54, c.Dns1[0]);
    showValue(Edit55, c.Dns1[1]);
    showValue(Edit56, c.Dns1[2]);
    showValue(Edit57, c.Dns1[3]);
    showValue(Edit50, c.Dns2[0]);
    showValue(Edit51, c.Dns2[1]);
    showValue(Edit52, c.Dns2[2]);
    showValue(Edit53, c.Dns2[3]);
    showValue(Edit27, c.Edit27);
    showValue(Edit46, c.Edit46);
    CheckBox13->setChecked(c.CheckBox13);
    showValue(Edit4, c.Edit4);
    CheckBox1->setChecked(c.CheckBox1);
    showValue(Edit36, c.Edit36);
    setComboIndex(ComboBox4, c.ComboBox4);
    showValue(Edit5, c.Edit5);
    showValue(Edit9, c.Edit9);
    showValue(Edit3, c.Edit3);
    showValue(Edit37, c.Edit37);
    showValue(Edit38, c.Edit38);
    CheckBox6->setChecked(c.CheckBox6);
    CheckBox7->setChecked(c.CheckBox7);
    CheckBox11->setChecked(c.CheckBox11);
    CheckBox14->setChecked(c.CheckBox14);
    CheckBox15->setChecked(c.CheckBox15);
    setComboIndex(ComboBox13, c.ComboBox13);
    showValue(Edit10, c.Edit10);
    showValue(Edit11, c.Edit11);
    showValue(Edit28, c.Edit28);
    CheckBox8->setChecked(c.CheckBox8);
    CheckBox9->setChecked(c.CheckBox9);
    QCheckBox* t1[4] = {CheckBox16, CheckBox17, CheckBox18, CheckBox19};
    QCheckBox* t2[4] = {CheckBox20, CheckBox21, CheckBox22, CheckBox23};
    for (int i = 0; i < 4; ++i) {
        t1[i]->setChecked(c.Tel1Classes[i]);
        t2[i]->setChecked(c.Tel2Classes[i]);
    }
    showValue(Edit29, c.Edit29);

    // Fields are set as values: no field handler runs.
    if (DBGrid1->Columns().size() > 0) {
        // The list is replaced before the zone rows are filled, so the column already offers the
        // new model's choices when the module texts arrive. PickList is assigned directly, and
        // ColumnsChanged then tells the grid about it.
        column(DBGrid1, "Zn_Module")->PickList = m.modulePickList;
        DBGrid1->ColumnsChanged();
    }
    // The whole array is replaced, empty entries included, so nothing kept from a previously shown
    // model survives for a zone that has no entry in the new one.
    keptModuleBytes_ = m.keptModuleBytes;
    // The vector's size sets the row count, and r indexes the vector. Module_ID is not written, so
    // a module is placed by its position and not by its number.
    fillRows(ClientDataSet5, m.modules.size(), [&](classlib::TDataSet* ds, size_t r) {
        const hx3::Module& x = m.modules[r];
        setRowText(ds, "Module_SN", x.Module_SN);
        setRowText(ds, "Module_HW", x.Module_HW);
        setRowText(ds, "Module_Zn", x.Module_Zn);
        setRowText(ds, "Module_PGM", x.Module_PGM);
    });
    // Zones are placed by position too, and Zone_ID is not written. Reordering m.zones would
    // therefore give a zone's settings to another row.
    fillRows(ClientDataSet1, m.zones.size(), [&](classlib::TDataSet* ds, size_t r) {
        const hx3::Zone& z = m.zones[r];
        setRowText(ds, "Zn_Module", z.Zn_Module);
        setRowText(ds, "Code", z.Code);
        setRowText(ds, "Alarm_Text", z.Alarm_Text);
        setRowText(ds, "Restore_Text", z.Restore_Text);
        setRowBool(ds, "BYP", z.BYP);
        setRowBool(ds, "Alarm", z.Alarm);
        setRowBool(ds, "Restore", z.Restore);
        setRowText(ds, "Partition", z.Partition);
        setRowText(ds, "Zn_Def", z.Zn_Def);
        setRowText(ds, "Zone_Type", z.Zone_Type);
        setRowInt(ds, "Zn_Speed", z.Zn_Speed);
        setRowInt(ds, "Zn_Repeat", z.Zn_Repeat);
    });
    common::fillStatusEvents(ClientDataSet2, m.events);
    common::fillOutputs(ClientDataSet3, m.outputs);
    fillRows(ClientDataSet4, m.users.size(), [&](classlib::TDataSet* ds, size_t r) {
        const hx3::User& u = m.users[r];
        setRowBool(ds, "User_Active", u.User_Active);
        setRowText(ds, "User_Name", u.User_Name);
        setRowText(ds, "User_Tel", u.User_Tel);
        setRowText(ds, "User_Code", u.User_Code);
        // Writes User_P1 to User_P8 from elements 0 to 7, mirroring the read loop in CollectModel.
        for (int k = 0; k < 8; ++k)
            setRowBool(ds, ("User_P" + std::to_string(k + 1)).c_str(), u.User_P[k]);
    });
    fillRows(ClientDataSet6, m.partitions.size(), [&](classlib::TDataSet* ds, size_t r) {
        const hx3::Partition& p = m.partitions[r];
        setRowBool(ds, "P_Enable", p.P_Enable);
        setRowBool(ds, "P_AutoARM", p.P_AutoARM);
        setRowBool(ds, "P_BellSqawk", p.P_BellSqawk);
        setRowBool(ds, "P_RemOC", p.P_RemOC);
        setRowText(ds, "P_Account", p.P_Account);
        setRowInt(ds, "P_tBell", p.P_tBell);
        setRowInt(ds, "P_tExit", p.P_tExit);
        setRowInt(ds, "P_tEntry", p.P_tEntry);
        // Element k goes to field P followed by k + 1, so P[2] lands in P3. The bound of 8 must
        // match the loop that reads these fields.
        for (int k = 0; k < 8; ++k)
            setRowBool(ds, ("P" + std::to_string(k + 1)).c_str(), p.P[k]);
        setRowText(ds, "P_Name", p.P_Name);
    });
}

} // namespace editors::hx3
