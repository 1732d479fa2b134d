#pragma once
// The modules on an HX3 panel's bus, the zone-input pick list they give, and the conversion
// between a pick-list position and the (module number, input number) pair the image stores.
#include "editors/hx3/hx3_model.h"

#include <QString>
#include <optional>

namespace editors::hx3 {

struct ModuleKind {
    const char* hardware;
    int zones;
    int outputs;
};

// The kind of a module by the first byte of its serial; unknown bytes give "" with no inputs.
ModuleKind moduleKindOf(uint8_t firstSerialByte);

// Row 0 becomes the panel itself (hardware = the version text the panel reported, 6 inputs,
// 6 outputs); rows 1..15 take their serial from `serials` (4 bytes per row, row 0 first) and
// their kind from its first byte.
void FillModuleRows(std::vector<Module>& modules, const uint8_t* serials,
                    const QString& panelVersion);

// "N/A", then one entry per zone input of every row: serial " ," hardware " ,Zn-" input.
QStringList BuildModulePickList(const std::vector<Module>& modules);

// The position of input `input` of module `module` in the pick list (0 for module 0). A module
// number that names no row gives the total number of inputs.
int PickIndexOfModuleInput(const std::vector<Module>& modules, uint8_t module, uint8_t input);

// The module and input at pick-list position `pickIndex`; 0 and 0 for position 0 or a position
// beyond the inputs.
ModuleInput ModuleInputOfPickIndex(const std::vector<Module>& modules, uint16_t pickIndex);

// True when the pair names an existing input (module 0 with input 0 counts as "none", valid).
bool ModuleInputExists(const std::vector<Module>& modules, ModuleInput ref);

// Sets the module of zone row `row` as typed or picked by the user. An input that another zone
// (or this one) already holds is refused: the zone keeps its module and the message is returned.
std::optional<QString> ZnModuleSetText(Model& model, int row, const QString& text);

} // namespace editors::hx3
