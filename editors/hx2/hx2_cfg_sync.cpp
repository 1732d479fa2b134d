// Copying the HX2 editor's controls and tables into the image codec's model and back.
#include "editors/common/form_parts.h"
#include "editors/common/table_rows.h"
#include "editors/hx2/hx2_cfg.h"
#include "platform/text_codec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace editors::hx2 {

namespace {

// Selects nothing when the stored index has no entry in the list: with three items, 0 to 2 are
// taken as they are, while 3 or -1 gives -1. A value read from an image can thus never select an
// item that is not there. The original number is lost, though, because CollectModel later reads
// back -1.
void setComboIndex(QComboBox* c, int index) {
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

// Every plain control of the window beside its value in the model; one list serves both ways.
template <class C, class E, class K, class B>
void eachControl(const THX13_cfg& w, C& c, E&& edit, K&& combo, B&& check) {
    // The template takes both a writable and a const Controls: decltype(&c.Edit30) becomes a
    // pointer to const when c is const, so ApplyModel's pass cannot change the model. A control
    // missing from these three lists is carried neither way, and a wrong pairing would go
    // unnoticed by a simple round trip, since reading and showing would both use it.
    const std::pair<decltype(&c.Edit30), QLineEdit*> edits[] = {
        {&c.Edit30, w.Edit30},       {&c.Edit31, w.Edit31},       {&c.Edit32, w.Edit32},
        {&c.MaskEdit1, w.MaskEdit1}, {&c.Edit35, w.Edit35},       {&c.Edit2, w.Edit2},
        {&c.Edit12, w.Edit12},       {&c.Edit34, w.Edit34},       {&c.Edit6, w.Edit6},
        {&c.Edit7, w.Edit7},         {&c.Edit8, w.Edit8},         {&c.Edit1, w.Edit1},
        {&c.Edit13, w.Edit13},       {&c.Edit14, w.Edit14},       {&c.Edit4, w.Edit4},
        {&c.Edit26, w.Edit26},       {&c.Edit15, w.Edit15},       {&c.Edit16, w.Edit16},
        {&c.Edit27, w.Edit27},       {&c.Edit5, w.Edit5},         {&c.Edit9, w.Edit9},
        {&c.Edit10, w.Edit10},       {&c.Edit11, w.Edit11},       {&c.Edit28, w.Edit28},
        {&c.Edit29, w.Edit29},       {&c.RemoteIp1[0], w.Edit18}, {&c.RemoteIp1[1], w.Edit19},
        {&c.RemoteIp1[2], w.Edit20}, {&c.RemoteIp1[3], w.Edit21}, {&c.RemoteIp2[0], w.Edit22},
        {&c.RemoteIp2[1], w.Edit23}, {&c.RemoteIp2[2], w.Edit24}, {&c.RemoteIp2[3], w.Edit25}};
    // The pair is copied, but it holds pointers, so *field is still the member of c itself and an
    // assignment in the callback reaches the model.
    for (auto [field, e] : edits)
        edit(*field, e);
    const std::pair<decltype(&c.ComboBox8), QComboBox*> combos[] = {
        {&c.ComboBox8, w.ComboBox8},   {&c.ComboBox6, w.ComboBox6},   {&c.ComboBox7, w.ComboBox7},
        {&c.ComboBox11, w.ComboBox11}, {&c.ComboBox12, w.ComboBox12}, {&c.ComboBox10, w.ComboBox10},
        {&c.ComboBox9, w.ComboBox9},   {&c.ComboBox3, w.ComboBox3},   {&c.ComboBox1, w.ComboBox1},
        {&c.ComboBox2, w.ComboBox2},   {&c.ComboBox4, w.ComboBox4}};
    // An int here is a position in the combo's list, not its text, so reordering a list's items
    // changes what a stored value means.
    for (auto [field, k] : combos)
        combo(*field, k);
    const std::pair<decltype(&c.CheckBox1), QCheckBox*> checks[] = {
        {&c.CheckBox1, w.CheckBox1},   {&c.CheckBox2, w.CheckBox2},   {&c.CheckBox3, w.CheckBox3},
        {&c.CheckBox4, w.CheckBox4},   {&c.CheckBox5, w.CheckBox5},   {&c.CheckBox6, w.CheckBox6},
        {&c.CheckBox7, w.CheckBox7},   {&c.CheckBox8, w.CheckBox8},   {&c.CheckBox9, w.CheckBox9},
        {&c.CheckBox10, w.CheckBox10}, {&c.CheckBox11, w.CheckBox11}, {&c.CheckBox12, w.CheckBox12},
        {&c.CheckBox13, w.CheckBox13}, {&c.CheckBox14, w.CheckBox14}};
    for (auto [field, b] : checks)
        check(*field, b);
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

// Builds a fresh model from what the controls and tables hold now. It makes no call to
// CommitEdits, so an action that needs half-typed text must do that first, as WriteDevice does
// before BuildImage.
hx2::Model THX13_cfg::CollectModel() const {
    hx2::Model m;
    hx2::Controls& c = m.controls;
    eachControl(
        *this, c, [](QString& v, const QLineEdit* e) { v = e->text(); },
        [](int& v, const QComboBox* k) { v = k->currentIndex(); },
        [](bool& v, const QCheckBox* b) { v = b->isChecked(); });

    // Each table is read from its first row and left where it was.
    forEachRow(ClientDataSet1, [&](classlib::TDataSet* ds) {
        // The values are matched to the members of Zone by position alone. Neighbours of one type,
        // such as Alarm and Restore or the two text columns at the end, could be swapped without a
        // compile error, so a new member needs its value at the same place here.
        m.zones.push_back({rowInt(ds, "Zone_ID"), rowText(ds, "Zn_Name"), rowText(ds, "Code"),
                           rowBool(ds, "Alarm"), rowBool(ds, "Restore"), rowText(ds, "Zone_Type"),
                           rowText(ds, "Zn_Def"), rowInt(ds, "Zn_Speed"), rowInt(ds, "Zn_Repeat"),
                           rowText(ds, "Alarm_Text"), rowText(ds, "Restore_Text"),
                           rowBool(ds, "BYP")});
    });
    // Events and outputs use the shared row helpers; their counterparts in ApplyModel are
    // fillStatusEvents and fillOutputs, and the two directions must agree on the columns.
    m.events = common::readStatusEvents(ClientDataSet2);
    m.outputs = common::readOutputs(ClientDataSet3);
    forEachRow(ClientDataSet4, [&](classlib::TDataSet* ds) {
        m.users.push_back({rowInt(ds, "User_ID"), rowText(ds, "User_Type"), rowText(ds, "User_Tel"),
                           rowText(ds, "User_Code"), rowBool(ds, "User_Active")});
    });
    return m;
}

void THX13_cfg::ApplyModel(const hx2::Model& m) {
    const hx2::Controls& c = m.controls;
    eachControl(
        *this, c, [](const QString& v, QLineEdit* e) { common::showValue(e, v); },
        [](const int& v, QComboBox* k) { setComboIndex(k, v); },
        [](const bool& v, QCheckBox* b) { b->setChecked(v); });

    // Fields are set as values: no field handler runs.
    fillRows(ClientDataSet1, m.zones.size(), [&](classlib::TDataSet* ds, size_t r) {
        // Row and zone are paired by position: r is the index in m.zones, and Zone_ID is not
        // looked at. Zone_ID and Zn_Name are also not copied to the row, although CollectModel
        // reads both, so a changed name in the model does not reach the table through this
        // callback.
        const hx2::Zone& z = m.zones[r];
        setRowBool(ds, "Alarm", z.Alarm);
        setRowBool(ds, "Restore", z.Restore);
        setRowBool(ds, "BYP", z.BYP);
        setRowText(ds, "Code", z.Code);
        setRowText(ds, "Zone_Type", z.Zone_Type);
        setRowText(ds, "Zn_Def", z.Zn_Def);
        setRowInt(ds, "Zn_Speed", z.Zn_Speed);
        setRowInt(ds, "Zn_Repeat", z.Zn_Repeat);
        setRowText(ds, "Alarm_Text", z.Alarm_Text);
        setRowText(ds, "Restore_Text", z.Restore_Text);
    });
    common::fillStatusEvents(ClientDataSet2, m.events);
    common::fillOutputs(ClientDataSet3, m.outputs);
    fillRows(ClientDataSet4, m.users.size(), [&](classlib::TDataSet* ds, size_t r) {
        // As with the zones, the identifying columns are left out: User_ID and User_Type are read
        // by CollectModel but not set here. Only the active flag, telephone and code are taken
        // from the model.
        setRowBool(ds, "User_Active", m.users[r].User_Active);
        setRowText(ds, "User_Tel", m.users[r].User_Tel);
        setRowText(ds, "User_Code", m.users[r].User_Code);
    });
}

} // namespace editors::hx2
