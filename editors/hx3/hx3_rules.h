#pragma once
// The HX3 editor's input rules: what typing and leaving a control does to its text, and the
// zone-table field rules that run whether a value comes from a grid or from the zone dialog.
#include "editors/common/input_rules.h"
#include "editors/hx3/hx3_model.h"

#include <QString>

namespace editors::hx3 {

using common::AccountExit;
using common::CodeSetText;
using common::DigitsOnly;
using common::HexOnly;
using common::PasswordExit;
using common::TelephoneExit;

// The battery's charging current in mA; an emptied edit gets the least.
inline constexpr common::NumberRange kBatteryCurrentRange{100, 2000, "100"};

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

} // namespace editors::hx3
