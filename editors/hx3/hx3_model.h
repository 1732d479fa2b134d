#pragma once
// What the HX3 editor holds: the texts, indexes and ticks of its single controls and the rows of
// its six tables. The window copies its controls and tables into this model before building an
// image and back after showing one, so the image layout can be kept in one place.
#include "editors/common/shared_rows.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace editors::hx3 {

constexpr int kZoneCount = 32;
constexpr int kEventCount = 19;
constexpr int kOutputCount = 6;
constexpr int kUserCount = 40;
constexpr int kModuleCount = 16;
constexpr int kPartitionCount = 8;

// Single controls, named after the window's components. Edits hold their text, combo boxes their
// item index (-1 = nothing selected), check boxes their tick.
struct Controls {
    // System Options
    QString Edit2 = "0000";      // Account Number, 4 hex digits
    QString Edit12 = "5830";     // SIM Card PIN CODE
    QString MaskEdit1 = "13:00"; // Test Time
    QString Edit35 = "0";        // Test Period (Days)
    QString Edit39 = "500";      // Battery Charging Current, mA
    int ComboBox6 = 0;           // Panic [1]+[3]: Silent, Audible
    int ComboBox7 = 0;           // Medical [4]+[6]
    int ComboBox11 = 0;          // Fire [7]+[9]
    // Outputs
    int ComboBox12 = 0;    // PGM Control Mode
    QString Edit34 = "10"; // Pulse Time, s
    // CMS Reporting
    int ComboBox1 = 0;                                    // Primary mode
    int ComboBox2 = 0;                                    // Backup 1 mode
    std::array<QString, 4> RemoteIp1{"0", "0", "0", "0"}; // Edit18 .. Edit21
    std::array<QString, 4> RemoteIp2{"0", "0", "0", "0"}; // Edit22 .. Edit25
    QString Edit13 = "1000";                              // Remote Port 1
    QString Edit14 = "1000";                              // Remote Port 2
    QString Edit15;                                       // Primary SMS Tel.1
    QString Edit16;                                       // Backup 1 SMS Tel.2
    QString Edit1;                                        // Domain 1
    QString Edit17;                                       // Domain 2
    bool CheckBox3 = false, CheckBox2 = false;            // Primary enables
    bool CheckBox5 = false, CheckBox4 = false;            // Backup 1 enables
    QString Edit33;                                       // Backup 2 SMS Tel.3
    bool CheckBox10 = false;                              // Backup 2 enable
    int ComboBox3 = -1;                                   // Backup 2 Data Protocol
    int ComboBox10 = 0;                                   // Transport Protocol
    int ComboBox9 = 1;                                    // Data Protocol ("ZVD 03")
    QString Edit26 = "3";                                 // Backup reporting after ... Attempts
    QString Edit6 = "internet";                           // APN
    QString Edit7;                                        // Login
    QString Edit8;                                        // Password
    std::array<QString, 4> Dns1{"0", "0", "0", "0"};      // Edit54 .. Edit57
    std::array<QString, 4> Dns2{"0", "0", "0", "0"};      // Edit50 .. Edit53
    QString Edit27 = "480317";                            // Data crypting password
    QString Edit46;                                       // Return To Primary After, min
    bool CheckBox13 = false;                              // GPRS PING Time
    QString Edit4 = "30";
    bool CheckBox1 = false; // SMS PING Time
    QString Edit36 = "600";
    int ComboBox4 = 2; // Priorities of Chanels ("SMS USER")
    // User Reporting
    QString Edit5 = "0", Edit9 = "0", Edit3 = "0", Edit37 = "0", Edit38 = "0"; // SMS Tel.1..5
    bool CheckBox6 = false, CheckBox7 = false, CheckBox11 = false, CheckBox14 = false,
         CheckBox15 = false;
    int ComboBox13 = -1;       // SMS Character Set
    QString Edit10 = "480317"; // SMS Remote Control Password
    QString Edit11 = "0";      // DIAL Tel 1
    QString Edit28 = "0";      // DIAL Tel 2
    bool CheckBox8 = false, CheckBox9 = false;
    std::array<bool, 4> Tel1Classes{}; // CheckBox16 .. CheckBox19
    std::array<bool, 4> Tel2Classes{}; // CheckBox20 .. CheckBox23
    QString Edit29 = "10";             // Max number of dialing
};

struct Zone {
    int Zone_ID = 0;
    QString Zn_Name;
    QString Zn_Module;
    QString Code;
    QString Partition;
    bool Alarm = false;
    bool Restore = false;
    QString Zone_Type;
    QString Zn_Def;
    int Zn_Speed = 0;
    int Zn_Repeat = 0;
    QString Alarm_Text;
    QString Restore_Text;
    bool BYP = false;
    int Zn_ModZn = 0;
};

using StatusEvent = common::StatusEvent;
using Output = common::Output;

struct User {
    int User_ID = 0;
    QString User_Type;
    QString User_Name;
    QString User_Tel;
    QString User_Code;
    bool User_Active = false;
    std::array<bool, 8> User_P{}; // User_P1 .. User_P8
};

struct Module {
    int Module_ID = 0;
    QString Module_SN;
    QString Module_HW;
    QString Module_Zn;
    QString Module_PGM;
};

struct Partition {
    int P_ID = 0;
    QString P_Name;
    bool P_Enable = false;
    QString P_Account;
    int P_tEntry = 0;
    int P_tExit = 0;
    int P_tBell = 0;
    std::array<bool, 8> P{}; // P1 .. P8
    bool P_BellSqawk = false;
    bool P_AutoARM = false;
    QString P_ONmode;
    bool P_RemOC = false;
};

// The module number and input number a zone is wired to (0 = none).
struct ModuleInput {
    uint8_t module = 0;
    uint8_t input = 0;
    bool operator==(const ModuleInput&) const = default;
};

struct Model {
    Controls controls;
    std::vector<Zone> zones;
    std::vector<StatusEvent> events;
    std::vector<Output> outputs;
    std::vector<User> users;
    std::vector<Module> modules;
    std::vector<Partition> partitions;
    // The pick list of the zone grid's "Module" column; "N/A" until an image is shown.
    QStringList modulePickList{QStringLiteral("N/A")};
    // Module bytes of a zone that name no existing input: the zone shows "N/A" and the bytes are
    // written back unchanged until the user picks another module for it.
    std::array<std::optional<ModuleInput>, kZoneCount> keptModuleBytes{};
};

// The tables' default rows and the controls' defaults, as the editor starts.
Model defaultModel();

// Pick lists of the grid columns and the combo boxes.
const QStringList& partitionPickList();
const QStringList& definitionPickList();
const QStringList& zoneTypePickList();
const QStringList& outputPickList();
const QStringList& onModePickList();

} // namespace editors::hx3
