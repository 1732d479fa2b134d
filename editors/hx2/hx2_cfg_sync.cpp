// Copying the HX2 editor's controls and tables into the image codec's model and back.
#include "editors/hx2/hx2_cfg.h"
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

void setComboIndex(QComboBox* c, int index) {
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

} // namespace

hx2::Model THX13_cfg::CollectModel() const {
    hx2::Model m;
    hx2::Controls& c = m.controls;
    const std::pair<QString*, const QLineEdit*> edits[] = {
        {&c.Edit30, Edit30},       {&c.Edit31, Edit31},       {&c.Edit32, Edit32},
        {&c.MaskEdit1, MaskEdit1}, {&c.Edit35, Edit35},       {&c.Edit2, Edit2},
        {&c.Edit12, Edit12},       {&c.Edit34, Edit34},       {&c.Edit6, Edit6},
        {&c.Edit7, Edit7},         {&c.Edit8, Edit8},         {&c.Edit1, Edit1},
        {&c.Edit13, Edit13},       {&c.Edit14, Edit14},       {&c.Edit4, Edit4},
        {&c.Edit26, Edit26},       {&c.Edit15, Edit15},       {&c.Edit16, Edit16},
        {&c.Edit27, Edit27},       {&c.Edit5, Edit5},         {&c.Edit9, Edit9},
        {&c.Edit10, Edit10},       {&c.Edit11, Edit11},       {&c.Edit28, Edit28},
        {&c.Edit29, Edit29},       {&c.RemoteIp1[0], Edit18}, {&c.RemoteIp1[1], Edit19},
        {&c.RemoteIp1[2], Edit20}, {&c.RemoteIp1[3], Edit21}, {&c.RemoteIp2[0], Edit22},
        {&c.RemoteIp2[1], Edit23}, {&c.RemoteIp2[2], Edit24}, {&c.RemoteIp2[3], Edit25}};
    for (auto [field, edit] : edits)
        *field = edit->text();
    const std::pair<int*, const QComboBox*> combos[] = {
        {&c.ComboBox8, ComboBox8},   {&c.ComboBox6, ComboBox6},   {&c.ComboBox7, ComboBox7},
        {&c.ComboBox11, ComboBox11}, {&c.ComboBox12, ComboBox12}, {&c.ComboBox10, ComboBox10},
        {&c.ComboBox9, ComboBox9},   {&c.ComboBox3, ComboBox3},   {&c.ComboBox1, ComboBox1},
        {&c.ComboBox2, ComboBox2},   {&c.ComboBox4, ComboBox4}};
    for (auto [field, combo] : combos)
        *field = combo->currentIndex();
    const std::pair<bool*, const QCheckBox*> checks[] = {
        {&c.CheckBox1, CheckBox1},   {&c.CheckBox2, CheckBox2},   {&c.CheckBox3, CheckBox3},
        {&c.CheckBox4, CheckBox4},   {&c.CheckBox5, CheckBox5},   {&c.CheckBox6, CheckBox6},
        {&c.CheckBox7, CheckBox7},   {&c.CheckBox8, CheckBox8},   {&c.CheckBox9, CheckBox9},
        {&c.CheckBox10, CheckBox10}, {&c.CheckBox11, CheckBox11}, {&c.CheckBox12, CheckBox12},
        {&c.CheckBox13, CheckBox13}, {&c.CheckBox14, CheckBox14}};
    for (auto [field, check] : checks)
        *field = check->isChecked();

    // Each table is read from its first row and left where it was.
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
        m.zones.push_back({i(ds, "Zone_ID"), s(ds, "Zn_Name"), s(ds, "Code"), b(ds, "Alarm"),
                           b(ds, "Restore"), s(ds, "Zone_Type"), s(ds, "Zn_Def"), i(ds, "Zn_Speed"),
                           i(ds, "Zn_Repeat"), s(ds, "Alarm_Text"), s(ds, "Restore_Text"),
                           b(ds, "BYP")});
    });
    walk(ClientDataSet2, [&](platform::TDataSet* ds) {
        m.events.push_back({i(ds, "Event_ID"), s(ds, "Event_Name"), s(ds, "Event_Code"),
                            b(ds, "Enable"), s(ds, "Status_Text")});
    });
    walk(ClientDataSet3, [&](platform::TDataSet* ds) {
        m.outputs.push_back({i(ds, "Out_ID"), s(ds, "Out_Name"), s(ds, "Out_Def")});
    });
    walk(ClientDataSet4, [&](platform::TDataSet* ds) {
        m.users.push_back({i(ds, "User_ID"), s(ds, "User_Type"), s(ds, "User_Tel"),
                           s(ds, "User_Code"), b(ds, "User_Active")});
    });
    return m;
}

void THX13_cfg::ApplyModel(const hx2::Model& m) {
    const hx2::Controls& c = m.controls;
    const std::pair<const QString*, QLineEdit*> edits[] = {
        {&c.Edit30, Edit30},       {&c.Edit31, Edit31},       {&c.Edit32, Edit32},
        {&c.MaskEdit1, MaskEdit1}, {&c.Edit35, Edit35},       {&c.Edit2, Edit2},
        {&c.Edit12, Edit12},       {&c.Edit34, Edit34},       {&c.Edit6, Edit6},
        {&c.Edit7, Edit7},         {&c.Edit8, Edit8},         {&c.Edit1, Edit1},
        {&c.Edit13, Edit13},       {&c.Edit14, Edit14},       {&c.Edit4, Edit4},
        {&c.Edit26, Edit26},       {&c.Edit15, Edit15},       {&c.Edit16, Edit16},
        {&c.Edit27, Edit27},       {&c.Edit5, Edit5},         {&c.Edit9, Edit9},
        {&c.Edit10, Edit10},       {&c.Edit11, Edit11},       {&c.Edit28, Edit28},
        {&c.Edit29, Edit29},       {&c.RemoteIp1[0], Edit18}, {&c.RemoteIp1[1], Edit19},
        {&c.RemoteIp1[2], Edit20}, {&c.RemoteIp1[3], Edit21}, {&c.RemoteIp2[0], Edit22},
        {&c.RemoteIp2[1], Edit23}, {&c.RemoteIp2[2], Edit24}, {&c.RemoteIp2[3], Edit25}};
    for (auto [field, edit] : edits)
        edit->setText(*field);
    const std::pair<const int*, QComboBox*> combos[] = {
        {&c.ComboBox8, ComboBox8},   {&c.ComboBox6, ComboBox6},   {&c.ComboBox7, ComboBox7},
        {&c.ComboBox11, ComboBox11}, {&c.ComboBox12, ComboBox12}, {&c.ComboBox10, ComboBox10},
        {&c.ComboBox9, ComboBox9},   {&c.ComboBox3, ComboBox3},   {&c.ComboBox1, ComboBox1},
        {&c.ComboBox2, ComboBox2},   {&c.ComboBox4, ComboBox4}};
    for (auto [field, combo] : combos)
        setComboIndex(combo, *field);
    const std::pair<const bool*, QCheckBox*> checks[] = {
        {&c.CheckBox1, CheckBox1},   {&c.CheckBox2, CheckBox2},   {&c.CheckBox3, CheckBox3},
        {&c.CheckBox4, CheckBox4},   {&c.CheckBox5, CheckBox5},   {&c.CheckBox6, CheckBox6},
        {&c.CheckBox7, CheckBox7},   {&c.CheckBox8, CheckBox8},   {&c.CheckBox9, CheckBox9},
        {&c.CheckBox10, CheckBox10}, {&c.CheckBox11, CheckBox11}, {&c.CheckBox12, CheckBox12},
        {&c.CheckBox13, CheckBox13}, {&c.CheckBox14, CheckBox14}};
    for (auto [field, check] : checks)
        check->setChecked(*field);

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
    fill(ClientDataSet1, m.zones.size(), [&](platform::TDataSet* ds, size_t r) {
        const hx2::Zone& z = m.zones[r];
        setB(ds, "Alarm", z.Alarm);
        setB(ds, "Restore", z.Restore);
        setB(ds, "BYP", z.BYP);
        set(ds, "Code", z.Code);
        set(ds, "Zone_Type", z.Zone_Type);
        set(ds, "Zn_Def", z.Zn_Def);
        setI(ds, "Zn_Speed", z.Zn_Speed);
        setI(ds, "Zn_Repeat", z.Zn_Repeat);
        set(ds, "Alarm_Text", z.Alarm_Text);
        set(ds, "Restore_Text", z.Restore_Text);
    });
    fill(ClientDataSet2, m.events.size(), [&](platform::TDataSet* ds, size_t r) {
        set(ds, "Event_Code", m.events[r].Event_Code);
        set(ds, "Status_Text", m.events[r].Status_Text);
        setB(ds, "Enable", m.events[r].Enable);
    });
    fill(ClientDataSet3, m.outputs.size(),
         [&](platform::TDataSet* ds, size_t r) { set(ds, "Out_Def", m.outputs[r].Out_Def); });
    fill(ClientDataSet4, m.users.size(), [&](platform::TDataSet* ds, size_t r) {
        setB(ds, "User_Active", m.users[r].User_Active);
        set(ds, "User_Tel", m.users[r].User_Tel);
        set(ds, "User_Code", m.users[r].User_Code);
    });
}
