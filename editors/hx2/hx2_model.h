#pragma once
// What the HX2 editor holds: the texts, indexes and ticks of its single controls and the rows of
// its four tables. The window copies its controls and tables into this model before building an
// image and back after showing one, so the image layout is kept in one place.
#include "editors/common/input_rules.h"
#include "editors/common/shared_rows.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace editors::hx2 {

constexpr int kZoneCount = 8;
constexpr int kEventCount = 12;
constexpr int kOutputCount = 6;
constexpr int kUserCount = 40;

// Single controls, named after the window's components. Edits hold their text, combo boxes their
// item index (-1 = nothing selected), check boxes their tick.
struct Controls {
    // System
    QString Edit30 = "20";       // Entry Delay, s
    QString Edit31 = "20";       // Exit Delay, s
    QString Edit32 = "20";       // Bell Cut-off, s
    QString MaskEdit1 = "13:00"; // Test time
    QString Edit35 = "0";        // Test Period (Days)
    QString Edit2 = "0000";      // Account Number, 4 hex digits
    QString Edit12 = "5830";     // PIN CODE
    int ComboBox8 = 0;           // ON/OFF switch mode
    bool CheckBox10 = false;     // Auto ARM
    bool CheckBox14 = false;     // Enable Remote Open/Close
    int ComboBox6 = 0;           // Panic [1]+[3]: Silent, Audible
    int ComboBox7 = 0;           // Medical [4]+[6]
    int ComboBox11 = 0;          // Fire [7]+[9]
    bool CheckBox11 = false;     // Bell Squawk
    // Outputs
    QString Edit34 = "10"; // Pulse Time, s
    int ComboBox12 = 0;    // PGM Control Mode
    // CMS Reporting
    QString Edit6 = "internet";                           // APN
    QString Edit7, Edit8;                                 // Login, Password
    QString Edit1 = "*99***1#";                           // Dial Tel
    std::array<QString, 4> RemoteIp1{"0", "0", "0", "0"}; // Edit18 .. Edit21
    std::array<QString, 4> RemoteIp2{"0", "0", "0", "0"}; // Edit22 .. Edit25
    bool CheckBox2 = false, CheckBox5 = false;            // Remote IP 1 and 2 enabled
    QString Edit13 = "1000", Edit14 = "1000";             // Remote ports
    int ComboBox10 = 0;                                   // Transport Protocol
    int ComboBox9 = 1;                                    // Data Protocol ("ZVD 03")
    bool CheckBox12 = false;                              // Online Mode (hidden)
    bool CheckBox1 = false;                               // GPRS IP to next
    bool CheckBox13 = false;                              // PING enable
    QString Edit4 = "30";                                 // Ping Interval, s
    QString Edit26 = "5";                                 // GPRS connection requests
    QString Edit15 = "0", Edit16 = "0";                   // SMS to CMS Tel.1, Tel.2
    bool CheckBox3 = false, CheckBox4 = false;
    int ComboBox3 = 0;         // CMS SMS Data format (hidden)
    QString Edit27 = "480317"; // Data crypting password
    // USER Reporting
    QString Edit5 = "0", Edit9 = "0"; // SMS to USER Tel.1, Tel.2
    bool CheckBox6 = false, CheckBox7 = false;
    QString Edit10 = "480317";          // SMS Remote Control Password
    QString Edit11 = "0", Edit28 = "0"; // DIAL to USER Tel.1, Tel.2
    bool CheckBox8 = false, CheckBox9 = false;
    QString Edit29 = "10"; // Max number of dialing
    // Communications
    int ComboBox1 = 0, ComboBox2 = 1, ComboBox4 = 2; // Priority 1 to 3
};

struct Zone {
    int Zone_ID = 0;
    QString Zn_Name;
    QString Code;
    bool Alarm = false;
    bool Restore = false;
    QString Zone_Type;
    QString Zn_Def;
    int Zn_Speed = 0;
    int Zn_Repeat = 0;
    QString Alarm_Text;
    QString Restore_Text;
    bool BYP = false;
};

using StatusEvent = common::StatusEvent;
using Output = common::Output;

struct User {
    int User_ID = 0;
    QString User_Type;
    QString User_Tel;
    QString User_Code;
    bool User_Active = false;
};

struct Model {
    Controls controls;
    std::vector<Zone> zones;
    std::vector<StatusEvent> events;
    std::vector<Output> outputs;
    std::vector<User> users;
};

// The tables' default rows and the controls' defaults, as the editor starts.
Model defaultModel();

// Pick lists of the grid columns and the items of the combo boxes.
const QStringList& definitionPickList();
const QStringList& zoneTypePickList();
const QStringList& outputPickList();
const QStringList& switchModeItems();    // ComboBox8, ComboBox12
const QStringList& silentAudibleItems(); // ComboBox6, ComboBox7, ComboBox11
const QStringList& transportItems();     // ComboBox10
const QStringList& dataProtocolItems();  // ComboBox9
const QStringList& smsDataFormatItems(); // ComboBox3
const QStringList& priorityItems();      // ComboBox1, ComboBox2, ComboBox4

// What the data protocol allows of the controls that depend on it.
struct DataProtocolState {
    bool onlineModeEnabled = true; // CheckBox12
    bool transportEnabled = true;  // ComboBox10
    bool ipToNextEnabled = true;   // CheckBox1; unchanged when `ipToNextKept`
    bool ipToNextKept = false;
    bool enablePriority1 = false; // ComboBox1 is enabled again only when nothing is selected
};
// Applies the data-protocol rule of `c.ComboBox9` to the dependent ticks and the transport.
DataProtocolState ApplyDataProtocol(Controls& c);

// Bell Cut-off in seconds; an emptied edit gets "0".
inline constexpr common::NumberRange kBellCutOffRange{0, 9999, "0"};

} // namespace editors::hx2
