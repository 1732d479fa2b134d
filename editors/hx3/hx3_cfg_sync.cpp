// Copying the HX3 editor's controls and tables into the image codec's model and back.
#include "editors/hx3/hx3_cfg.h"
#include "platform/dbctrls/db_grid.h"
#include "platform/text_codec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

QString qs(const std::string& ansi) {
    return platform::fromAnsi(ansi);
}

std::string ansi(const QString& text) {
    return platform::toAnsi(text);
}

// A combo box as the image stores it: its item index, or -1 when its text names no item.
int comboIndex(const QComboBox* c) {
    return c->isEditable() && c->findText(c->currentText()) != c->currentIndex()
               ? -1
               : c->currentIndex();
}

void setComboIndex(QComboBox* c, int index) {
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    if (c->isEditable() && c->currentIndex() < 0)
        c->setEditText({});
}

} // namespace

hx3::Model THX3_cfg::CollectModel() const {
    hx3::Model m;
    hx3::Controls& c = m.controls;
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
    const QCheckBox* t1[4] = {CheckBox16, CheckBox17, CheckBox18, CheckBox19};
    const QCheckBox* t2[4] = {CheckBox20, CheckBox21, CheckBox22, CheckBox23};
    for (int i = 0; i < 4; ++i) {
        c.Tel1Classes[i] = t1[i]->isChecked();
        c.Tel2Classes[i] = t2[i]->isChecked();
    }
    c.Edit29 = Edit29->text();

    // Tables, read from a copy of the cursor's walk; each is left on its first row.
    auto walk = [](platform::TDataSet* ds, auto&& read) {
        if (!ds->Active())
            return;
        const int rec = ds->RecNo();
        ds->DisableControls();
        ds->CheckBrowseMode();
        for (ds->First(); !ds->Eof(); ds->Next())
            read(ds);
        ds->SetRecNo(rec > 0 ? rec : 1);
        ds->EnableControls();
    };
    auto s = [](platform::TDataSet* ds, const char* f) {
        return qs(ds->FieldByName(f)->AsString());
    };
    auto i = [](platform::TDataSet* ds, const char* f) { return ds->FieldByName(f)->AsInteger(); };
    auto b = [](platform::TDataSet* ds, const char* f) { return ds->FieldByName(f)->AsBoolean(); };
    walk(ClientDataSet1, [&](platform::TDataSet* ds) {
        m.zones.push_back({i(ds, "Zone_ID"), s(ds, "Zn_Name"), s(ds, "Zn_Module"), s(ds, "Code"),
                           s(ds, "Partition"), b(ds, "Alarm"), b(ds, "Restore"), s(ds, "Zone_Type"),
                           s(ds, "Zn_Def"), i(ds, "Zn_Speed"), i(ds, "Zn_Repeat"),
                           s(ds, "Alarm_Text"), s(ds, "Restore_Text"), b(ds, "BYP"),
                           i(ds, "Zn_ModZn")});
    });
    walk(ClientDataSet2, [&](platform::TDataSet* ds) {
        m.events.push_back({i(ds, "Event_ID"), s(ds, "Event_Name"), s(ds, "Event_Code"),
                            b(ds, "Enable"), s(ds, "Status_Text")});
    });
    walk(ClientDataSet3, [&](platform::TDataSet* ds) {
        m.outputs.push_back({i(ds, "Out_ID"), s(ds, "Out_Name"), s(ds, "Out_Def")});
    });
    walk(ClientDataSet4, [&](platform::TDataSet* ds) {
        hx3::User u{i(ds, "User_ID"),
                    s(ds, "User_Type"),
                    s(ds, "User_Name"),
                    s(ds, "User_Tel"),
                    s(ds, "User_Code"),
                    b(ds, "User_Active"),
                    {}};
        for (int k = 0; k < 8; ++k)
            u.User_P[k] = b(ds, ("User_P" + std::to_string(k + 1)).c_str());
        m.users.push_back(u);
    });
    walk(ClientDataSet5, [&](platform::TDataSet* ds) {
        m.modules.push_back({i(ds, "Module_ID"), s(ds, "Module_SN"), s(ds, "Module_HW"),
                             s(ds, "Module_Zn"), s(ds, "Module_PGM")});
    });
    walk(ClientDataSet6, [&](platform::TDataSet* ds) {
        hx3::Partition p;
        p.P_ID = i(ds, "P_ID");
        p.P_Name = s(ds, "P_Name");
        p.P_Enable = b(ds, "P_Enable");
        p.P_Account = s(ds, "P_Account");
        p.P_tEntry = i(ds, "P_tEntry");
        p.P_tExit = i(ds, "P_tExit");
        p.P_tBell = i(ds, "P_tBell");
        for (int k = 0; k < 8; ++k)
            p.P[k] = b(ds, ("P" + std::to_string(k + 1)).c_str());
        p.P_BellSqawk = b(ds, "P_BellSqawk");
        p.P_AutoARM = b(ds, "P_AutoARM");
        p.P_ONmode = s(ds, "P_ONmode");
        p.P_RemOC = b(ds, "P_RemOC");
        m.partitions.push_back(p);
    });
    if (DBGrid1->Columns().size() > 0)
        m.modulePickList = ModulePickList();
    m.keptModuleBytes = keptModuleBytes_;
    return m;
}

void THX3_cfg::ApplyModel(const hx3::Model& m) {
    const hx3::Controls& c = m.controls;
    Edit2->setText(c.Edit2);
    Edit12->setText(c.Edit12);
    MaskEdit1->setText(c.MaskEdit1);
    Edit35->setText(c.Edit35);
    Edit39->setText(c.Edit39);
    setComboIndex(ComboBox6, c.ComboBox6);
    setComboIndex(ComboBox7, c.ComboBox7);
    setComboIndex(ComboBox11, c.ComboBox11);
    setComboIndex(ComboBox12, c.ComboBox12);
    Edit34->setText(c.Edit34);
    setComboIndex(ComboBox1, c.ComboBox1);
    setComboIndex(ComboBox2, c.ComboBox2);
    Edit18->setText(c.RemoteIp1[0]);
    Edit19->setText(c.RemoteIp1[1]);
    Edit20->setText(c.RemoteIp1[2]);
    Edit21->setText(c.RemoteIp1[3]);
    Edit22->setText(c.RemoteIp2[0]);
    Edit23->setText(c.RemoteIp2[1]);
    Edit24->setText(c.RemoteIp2[2]);
    Edit25->setText(c.RemoteIp2[3]);
    Edit13->setText(c.Edit13);
    Edit14->setText(c.Edit14);
    Edit15->setText(c.Edit15);
    Edit16->setText(c.Edit16);
    Edit1->setText(c.Edit1);
    Edit17->setText(c.Edit17);
    CheckBox3->setChecked(c.CheckBox3);
    CheckBox2->setChecked(c.CheckBox2);
    CheckBox5->setChecked(c.CheckBox5);
    CheckBox4->setChecked(c.CheckBox4);
    Edit33->setText(c.Edit33);
    CheckBox10->setChecked(c.CheckBox10);
    setComboIndex(ComboBox3, c.ComboBox3);
    setComboIndex(ComboBox10, c.ComboBox10);
    setComboIndex(ComboBox9, c.ComboBox9);
    Edit26->setText(c.Edit26);
    Edit6->setText(c.Edit6);
    Edit7->setText(c.Edit7);
    Edit8->setText(c.Edit8);
    Edit54->setText(c.Dns1[0]);
    Edit55->setText(c.Dns1[1]);
    Edit56->setText(c.Dns1[2]);
    Edit57->setText(c.Dns1[3]);
    Edit50->setText(c.Dns2[0]);
    Edit51->setText(c.Dns2[1]);
    Edit52->setText(c.Dns2[2]);
    Edit53->setText(c.Dns2[3]);
    Edit27->setText(c.Edit27);
    Edit46->setText(c.Edit46);
    CheckBox13->setChecked(c.CheckBox13);
    Edit4->setText(c.Edit4);
    CheckBox1->setChecked(c.CheckBox1);
    Edit36->setText(c.Edit36);
    setComboIndex(ComboBox4, c.ComboBox4);
    Edit5->setText(c.Edit5);
    Edit9->setText(c.Edit9);
    Edit3->setText(c.Edit3);
    Edit37->setText(c.Edit37);
    Edit38->setText(c.Edit38);
    CheckBox6->setChecked(c.CheckBox6);
    CheckBox7->setChecked(c.CheckBox7);
    CheckBox11->setChecked(c.CheckBox11);
    CheckBox14->setChecked(c.CheckBox14);
    CheckBox15->setChecked(c.CheckBox15);
    setComboIndex(ComboBox13, c.ComboBox13);
    Edit10->setText(c.Edit10);
    Edit11->setText(c.Edit11);
    Edit28->setText(c.Edit28);
    CheckBox8->setChecked(c.CheckBox8);
    CheckBox9->setChecked(c.CheckBox9);
    QCheckBox* t1[4] = {CheckBox16, CheckBox17, CheckBox18, CheckBox19};
    QCheckBox* t2[4] = {CheckBox20, CheckBox21, CheckBox22, CheckBox23};
    for (int i = 0; i < 4; ++i) {
        t1[i]->setChecked(c.Tel1Classes[i]);
        t2[i]->setChecked(c.Tel2Classes[i]);
    }
    Edit29->setText(c.Edit29);

    // Fields are set as values: no field handler runs.
    auto fill = [](platform::TDataSet* ds, size_t count, auto&& write) {
        if (!ds->Active())
            return;
        ds->DisableControls();
        ds->CheckBrowseMode();
        size_t row = 0;
        for (ds->First(); !ds->Eof() && row < count; ds->Next(), ++row) {
            ds->Edit();
            write(ds, row);
            ds->Post();
        }
        ds->First();
        ds->EnableControls();
    };
    auto set = [](platform::TDataSet* ds, const char* f, const QString& v) {
        ds->FieldByName(f)->SetAsString(ansi(v));
    };
    auto setI = [](platform::TDataSet* ds, const char* f, int v) {
        ds->FieldByName(f)->SetAsInteger(v);
    };
    auto setB = [](platform::TDataSet* ds, const char* f, bool v) {
        ds->FieldByName(f)->SetAsBoolean(v);
    };
    if (DBGrid1->Columns().size() > 0) {
        column(DBGrid1, "Zn_Module")->PickList = m.modulePickList;
        DBGrid1->ColumnsChanged();
    }
    keptModuleBytes_ = m.keptModuleBytes;
    fill(ClientDataSet5, m.modules.size(), [&](platform::TDataSet* ds, size_t r) {
        const hx3::Module& x = m.modules[r];
        set(ds, "Module_SN", x.Module_SN);
        set(ds, "Module_HW", x.Module_HW);
        set(ds, "Module_Zn", x.Module_Zn);
        set(ds, "Module_PGM", x.Module_PGM);
    });
    fill(ClientDataSet1, m.zones.size(), [&](platform::TDataSet* ds, size_t r) {
        const hx3::Zone& z = m.zones[r];
        set(ds, "Zn_Module", z.Zn_Module);
        set(ds, "Code", z.Code);
        set(ds, "Alarm_Text", z.Alarm_Text);
        set(ds, "Restore_Text", z.Restore_Text);
        setB(ds, "BYP", z.BYP);
        setB(ds, "Alarm", z.Alarm);
        setB(ds, "Restore", z.Restore);
        set(ds, "Partition", z.Partition);
        set(ds, "Zn_Def", z.Zn_Def);
        set(ds, "Zone_Type", z.Zone_Type);
        setI(ds, "Zn_Speed", z.Zn_Speed);
        setI(ds, "Zn_Repeat", z.Zn_Repeat);
    });
    fill(ClientDataSet2, m.events.size(), [&](platform::TDataSet* ds, size_t r) {
        set(ds, "Event_Code", m.events[r].Event_Code);
        set(ds, "Status_Text", m.events[r].Status_Text);
        setB(ds, "Enable", m.events[r].Enable);
    });
    fill(ClientDataSet3, m.outputs.size(),
         [&](platform::TDataSet* ds, size_t r) { set(ds, "Out_Def", m.outputs[r].Out_Def); });
    fill(ClientDataSet4, m.users.size(), [&](platform::TDataSet* ds, size_t r) {
        const hx3::User& u = m.users[r];
        setB(ds, "User_Active", u.User_Active);
        set(ds, "User_Name", u.User_Name);
        set(ds, "User_Tel", u.User_Tel);
        set(ds, "User_Code", u.User_Code);
        for (int k = 0; k < 8; ++k)
            setB(ds, ("User_P" + std::to_string(k + 1)).c_str(), u.User_P[k]);
    });
    fill(ClientDataSet6, m.partitions.size(), [&](platform::TDataSet* ds, size_t r) {
        const hx3::Partition& p = m.partitions[r];
        setB(ds, "P_Enable", p.P_Enable);
        setB(ds, "P_AutoARM", p.P_AutoARM);
        setB(ds, "P_BellSqawk", p.P_BellSqawk);
        setB(ds, "P_RemOC", p.P_RemOC);
        set(ds, "P_Account", p.P_Account);
        setI(ds, "P_tBell", p.P_tBell);
        setI(ds, "P_tExit", p.P_tExit);
        setI(ds, "P_tEntry", p.P_tEntry);
        for (int k = 0; k < 8; ++k)
            setB(ds, ("P" + std::to_string(k + 1)).c_str(), p.P[k]);
        set(ds, "P_Name", p.P_Name);
    });
}
