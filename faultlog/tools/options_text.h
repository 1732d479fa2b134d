#pragma once
// The text form of a module's options that the build step streams into its module data: one
// "Name=Value" per line, names as the options record has them; "#" starts a comment line.
//   numbers: decimal or 0x hexadecimal; switches: 0/1 or false/true;
//   texts: the rest of the line, with \r, \n, \t and \\ as escapes;
//   ShowOptions: 12 hexadecimal digits, byte 0 first;
//   Text[id]=...: one customizable text;
//   Filter=Active|Class name|Message|Scope|Dialog|Handler|Action: one exception filter;
//   ModuleData.LeakSwitches, ModuleData.LeakDefer: the two header bytes for the leak catcher
//   (the switches default to the options' LeakFlags).
// Lines not given keep the defaults.
#include "faultlog/core/options.h"

#include <cstdint>
#include <string>

namespace faultlog_config {
class TMishapModuleOptions;
}

namespace faultlog_tools {

struct TOptionsText {
    uint8_t LeakSwitches = 0;
    uint8_t LeakDefer = 0;
};

// Applies the text to `options`; false with `error` naming the line when a line is wrong.
bool ApplyOptionsText(const std::string& text, faultlog::TMishapModuleOptions& options,
                      TOptionsText& extra, std::string& error);

// The same for the options record of the older build (the module data of its mode of the tool):
// its own field names; ShowOptions is one 32-bit number; Filter=Class name|Message; texts 0 to 70.
bool ApplyOldOptionsText(const std::string& text, faultlog_config::TMishapModuleOptions& options,
                         std::string& error);

} // namespace faultlog_tools
