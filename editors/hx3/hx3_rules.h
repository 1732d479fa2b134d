#pragma once
// The HX3 editor's input rules: what typing and leaving a control does to its text, and the
// zone-table field rules that run whether a value comes from a grid or from the zone dialog.
#include "editors/hx3/hx3_model.h"

#include <QString>

namespace hx3 {

// Keeps only 0..9 (digits) or 0..9 and A..F (hex), in their order.
QString DigitsOnly(const QString& text);
QString HexOnly(const QString& text);

// Rules applied when the user leaves a control.
QString AccountExit(const QString& text);        // length other than 4: "0000"
QString ByteExit(const QString& text);           // empty: "0"; 256 or more: "255"
QString PortExit(const QString& text);           // empty: "0"; 65536 or more: "65535"
QString TelephoneExit(const QString& text);      // empty: "0"
QString BatteryCurrentExit(const QString& text); // empty or below 100: "100"; above 2000: "2000"
QString PingTimeExit(const QString& text);       // empty or below 30: "30"; above 2000: "2000"
QString PasswordExit(const QString& text);       // length other than 6: "480317"

// A Contact ID code set as text: exactly 3 characters are kept, anything else gives "000".
QString CodeSetText(const QString& text);

// The Contact ID code a zone definition implies (pick-list position), or empty when none.
QString CodeOfDefinition(const QString& definition);

// `Zn_Def` set as text on zone row `row` (0-based): sets the code, the definition, default
// alarm and restore texts, and ticks Alarm and Restore.
void ZnDefSetText(Zone& zone, int row, const QString& text);
// `Zone_Type` set as text: "Fire 2-Wire" makes the definition "fire" (the code stays).
void ZoneTypeSetText(Zone& zone, const QString& text);

// The Transport Protocol that a Data Protocol index forces: the forced index, or -1 when the
// user may choose.
int ForcedTransportIndex(int dataProtocolIndex);

} // namespace hx3
