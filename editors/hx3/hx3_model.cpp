/*
 * Supplies the fixed texts and starting rows of the HX3 editor. The pick lists are function-local
 * statics, built on the first call and returned by reference, so a caller may keep the reference.
 * defaultModel() gathers the rows that the unnamed-namespace builders make, one builder per table.
 * Positions in the pick lists matter as much as the texts, because the rules code finds entries by
 * index.
 */
#include "editors/hx3/hx3_model.h"

namespace editors::hx3 {

const QStringList& partitionPickList() {
    static const QStringList list{"1", "2", "3", "4", "5", "6", "7", "8"};
    return list;
}

// CodeOfDefinition pairs this list by position with its own table of nine codes, and
// ZoneTypeSetText takes entry 5 as the fire definition. Inserting or moving an entry here means
// changing both.
const QStringList& definitionPickList() {
    static const QStringList list{"delay", "interior", "instant",       "24 hours",    "silent",
                                  "fire",  "ON/OFF",   "interior STAY", "instant STAY"};
    return list;
}

// ZoneTypeSetText compares with entry 3, so "Fire 2-Wire" has to stay the fourth item.
const QStringList& zoneTypePickList() {
    static const QStringList list{"EOL", "NC", "NO", "Fire 2-Wire"};
    return list;
}

const QStringList& outputPickList() {
    static const QStringList list{"Bell",
                                  "Buzer",
                                  "Flash",
                                  "System State",
                                  "Ready",
                                  "Remote Control by SMS",
                                  "AC OK",
                                  "Battery OK",
                                  "Remote Control by DIAL",
                                  "ARM/DISARM",
                                  "Alarm Indication",
                                  "Lost Primary Chanel",
                                  "Lost Secondary Chanel",
                                  "Fire PGM (KEY Shortcut  CLEAR+ENTER)"};
    return list;
}

const QStringList& onModePickList() {
    static const QStringList list{"Pulse", "Level"};
    return list;
}

namespace {

// Zones 1 to 6 start on module "HX" in partition "1", each with its own definition. Zones 7 to 32
// start with module "None", partition "0" and the definition "instant". Fields not set here, such
// as Alarm, Restore and BYP, keep the initial values from the struct.
std::vector<Zone> defaultZones() {
    std::vector<Zone> zones;
    for (int i = 1; i <= kZoneCount; ++i) {
        Zone z;
        z.Zone_ID = i;
        z.Zn_Name = QStringLiteral("Zn%1").arg(i);
        z.Code = "000";
        z.Partition = i <= 6 ? "1" : "0";
        z.Zn_Speed = 200;
        z.Zn_Repeat = 60;
        // Built from Zn_Name, so the name must be set first: zone 3 gets "Zn3 Alarm" and "Zn3
        // Restore".
        z.Alarm_Text = z.Zn_Name + " Alarm";
        z.Restore_Text = z.Zn_Name + " Restore";
        static const char* const defs[6] = {"delay", "interior", "instant",
                                            "24h",   "fire",     "ON/OFF"};
        if (i <= 6) {
            z.Zn_Module = "HX";
            z.Zone_Type = i == 6 ? "NC" : "NO";
            // Zone numbers start at 1 and the table at 0, so zone 4 takes defs[3], "24h". The
            // enclosing test keeps i - 1 within the six entries.
            z.Zn_Def = defs[i - 1];
        } else {
            z.Zn_Module = "None";
            z.Zone_Type = "NO";
            z.Zn_Def = "instant";
        }
        zones.push_back(z);
    }
    return zones;
}

std::vector<StatusEvent> defaultEvents() {
    struct Row {
        const char* name;
        const char* code;
        const char* text;
    };
    // The array is sized by kEventCount, so extra rows would not compile, while missing ones would
    // leave null pointers for the loop below. Change the constant and the rows together.
    static const Row rows[kEventCount] = {
        {"Periodical test", "000", "Periodical test"},
        {"GSM level", "000", "GSM level"},
        {"Open", "000", "Open"},
        {"Close", "000", "Close"},
        {"System Reset", "000", "System Reset"},
        {"Remote Open", "000", "Remote O/C"},
        {"Remote Close", "000", "Remote O/C"},
        {"Armed STAY", "000", "Armed STAY"},
        {"Medical", "000", "Medical"},
        {"Fire", "000", "Fire"},
        {"Panic", "000", "Panic"},
        {"Auto Close", "403", "Auto Close"},
        {"Low Battery", "302", "Low Battery"},
        {"Battery Restore", "302", "Battery Restore"},
        {"AC failure", "301", "AC failure"},
        {"AC restore", "301", "AC restore"},
        {"Expansion Module failure", "143", "Exp Mod failure"},
        {"Expansion Module Registered", "333", "Exp Mod Reg"},
        {"New Module added", "531", "New Mod added"},
    };
    std::vector<StatusEvent> events;
    // The row position gives the event its number: rows[0] becomes event 1 and rows[18] event 19.
    // Reordering the table therefore renumbers the events.
    for (int i = 0; i < kEventCount; ++i)
        events.push_back({i + 1, rows[i].name, rows[i].code, true, rows[i].text});
    return events;
}

// Numbers and names count from 1 while defs counts from 0, so defs[4], "Buzer", belongs to OUT5.
std::vector<Output> defaultOutputs() {
    static const char* const defs[kOutputCount] = {"Bell",  "Flash", "State",
                                                   "Ready", "Buzer", "PGM"};
    std::vector<Output> outputs;
    for (int i = 0; i < kOutputCount; ++i)
        outputs.push_back({i + 1, QStringLiteral("OUT%1").arg(i + 1), defs[i]});
    return outputs;
}

std::vector<User> defaultUsers() {
    std::vector<User> users;
    // User_ID counts from 0 but the label from 1: ID 0 is the master with all eight partition
    // flags set, and ID 1 is "USER 2" with only the first flag set.
    for (int id = 0; id < kUserCount; ++id) {
        User u;
        u.User_ID = id;
        u.User_Tel = "0";
        if (id == 0) {
            u.User_Type = "Master";
            u.User_Code = "5830";
            u.User_P.fill(true);
        } else {
            u.User_Type = QStringLiteral("USER %1").arg(id + 1);
            u.User_Code = "4477";
            u.User_P[0] = true;
        }
        users.push_back(u);
    }
    return users;
}

// Module_ID starts at 0, and the module number stored for a zone is this ID plus 1, which leaves 0
// free to mean no module. Module_Zn starts as "0", so a row counts as having no inputs until
// FillModuleRows sets it.
std::vector<Module> defaultModules() {
    std::vector<Module> modules;
    for (int id = 0; id < kModuleCount; ++id)
        modules.push_back({id, "00000000", "0", "0", "0"});
    return modules;
}

std::vector<Partition> defaultPartitions() {
    std::vector<Partition> partitions;
    for (int id = 1; id <= kPartitionCount; ++id) {
        Partition p;
        p.P_ID = id;
        p.P_Name = QStringLiteral("Parttion %1").arg(id);
        p.P_Enable = true;
        p.P_Account = "0000";
        p.P_tEntry = 15;
        p.P_tExit = 20;
        p.P_tBell = 120;
        p.P_ONmode = "Pulse";
        partitions.push_back(p);
    }
    return partitions;
}

} // namespace

// Only the six tables are filled here. The controls, the module pick list and the kept module
// bytes take their defaults from the member initialisers in the header.
Model defaultModel() {
    Model m;
    m.zones = defaultZones();
    m.events = defaultEvents();
    m.outputs = defaultOutputs();
    m.users = defaultUsers();
    m.modules = defaultModules();
    m.partitions = defaultPartitions();
    return m;
}

} // namespace editors::hx3
