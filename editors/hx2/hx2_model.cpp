/*
 * Supplies the fixed choice texts, the starting content of a configuration and the rule that ties
 * other controls to the chosen data protocol. It works on plain model values and touches no window
 * or table. The lists are built once and shared by reference, while defaultModel returns a new
 * model on each call. ApplyDataProtocol changes the Controls it is given and returns separate
 * flags for what may be enabled, so a caller has to carry both results to the window.
 */
#include "editors/hx2/hx2_model.h"

#include "editors/common/input_rules.h"

namespace editors::hx2 {

const QStringList& definitionPickList() {
    static const QStringList list{"delay", "interior", "instant",       "24 hours",    "silent",
                                  "fire",  "ON/OFF",   "interior STAY", "instant STAY"};
    return list;
}

const QStringList& zoneTypePickList() {
    static const QStringList list{"EOL", "NC", "NO"};
    return list;
}

const QStringList& outputPickList() {
    static const QStringList list{"Bell", "Buzer", "Flash",      "State", "Ready",
                                  "SMS",  "AC OK", "Battery OK", "DIAL"};
    return list;
}

const QStringList& switchModeItems() {
    static const QStringList list{"Pulse mode", "Level mode"};
    return list;
}

const QStringList& silentAudibleItems() {
    static const QStringList list{"Silent", "Audible"};
    return list;
}

const QStringList& transportItems() {
    static const QStringList list{"TCP ", "UDP"};
    return list;
}

// The order matters: ApplyDataProtocol tells the protocols apart by index, 0 to 3, not by these
// texts.
const QStringList& dataProtocolItems() {
    static const QStringList list{"ZVD 01 ", "ZVD 03", "ZVD 04", "AKC"};
    return list;
}

const QStringList& smsDataFormatItems() {
    static const QStringList list{"ZVD 01 SMS", "GSM SIG", "Gulfstream"};
    return list;
}

const QStringList& priorityItems() {
    static const QStringList list{"SMS CMS ", "GPRS CMS", "SMS USER"};
    return list;
}

Model defaultModel() {
    Model m;
    static const char* const defs[kZoneCount] = {"delay", "interior", "instant", "24h",
                                                 "fire",  "ON/OFF",   "silent",  "silent"};
    static const char* const names[kZoneCount] = {"Zone 1", "Zone 2", "Zone 3",      "Zone 4",
                                                  "Zone 5", "Zone 6", "Low Battery", "AC Loss"};
    // The first six zones share their timing values and the last two, Low Battery and AC Loss, get
    // longer ones. For i = 6 the row is ID 7, type NC, speed 60000, repeat 600 and text "Zone7
    // Alarm".
    for (int i = 0; i < kZoneCount; ++i) {
        Zone z;
        z.Zone_ID = i + 1;
        z.Zn_Name = names[i];
        z.Code = "000";
        z.Zone_Type = i < 5 ? "NO" : "NC";
        z.Zn_Def = defs[i];
        z.Zn_Speed = i < 6 ? 200 : 60000;
        z.Zn_Repeat = i < 6 ? 60 : 600;
        z.Alarm_Text = QStringLiteral("Zone%1 Alarm").arg(i + 1);
        z.Restore_Text = QStringLiteral("Zone%1 Restore").arg(i + 1);
        m.zones.push_back(z);
    }
    static const char* const events[kEventCount] = {
        "Periodical test", "GSM level",  "Open",    "Close", "System Reset", "Remote Open",
        "Remote Close",    "Armed STAY", "Medical", "Fire",  "Panic",        "Auto Close"};
    for (int i = 0; i < kEventCount; ++i) {
        const QString name = events[i];
        // Only the last event, ID 12, starts with a code other than "000". IDs 6 and 7 keep their
        // own names but share the text "Remote O/C".
        m.events.push_back({i + 1, name, i == 11 ? "403" : "000", true,
                            i == 5 || i == 6 ? QStringLiteral("Remote O/C") : name});
    }
    static const char* const outs[kOutputCount] = {"Bell",  "Flash", "State",
                                                   "Ready", "Buzer", "PGM"};
    for (int i = 0; i < kOutputCount; ++i)
        m.outputs.push_back({i + 1, QStringLiteral("OUT%1").arg(i + 1), outs[i]});
    // User IDs start at 0, unlike the other tables, so ID 1 is shown as "USER 2".
    for (int id = 0; id < kUserCount; ++id) {
        m.users.push_back(
            {id, id == 0 ? QStringLiteral("Master") : QStringLiteral("USER %1").arg(id + 1), "0",
             id == 0 ? "5830" : "", false});
    }
    return m;
}

DataProtocolState ApplyDataProtocol(Controls& c) {
    DataProtocolState s;
    switch (c.ComboBox9) {
    case 0:
    case 2:
        c.CheckBox12 = false;
        c.ComboBox10 = 0;
        s.onlineModeEnabled = false;
        s.transportEnabled = false;
        s.ipToNextEnabled = true;
        break;
    // ComboBox10 is left as it was, since this is the one protocol that lets the user choose the
    // transport.
    case 1:
        c.CheckBox12 = true;
        c.CheckBox1 = false;
        s.onlineModeEnabled = false;
        s.transportEnabled = true;
        s.ipToNextEnabled = false;
        break;
    case 3:
        c.CheckBox12 = true;
        c.ComboBox10 = 1;
        c.CheckBox1 = false;
        s.onlineModeEnabled = false;
        s.transportEnabled = false;
        s.ipToNextEnabled = false;
        break;
    // Reached for -1, when nothing is selected: no control value is changed.
    default:
        s.ipToNextKept = true;
        s.enablePriority1 = true;
        break;
    }
    return s;
}

} // namespace editors::hx2
