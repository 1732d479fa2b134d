#pragma once
// The machine-level sections of a report: the assembler listing around the exception address,
// annotated with source positions and symbols, and the CPU block with the registers, the top of
// the stack and a memory dump at the exception address. Memory is read from the facts only.
#include "platform/thread_capture.h"

#include <cstdint>
#include <optional>
#include <string>

namespace faultlog {

class TLocationResolver;
class TMishapModuleOptions;

struct TAssemblerListing {
    std::string Title; // text 14 + ":" CR LF + a run of "-"; empty when nothing was listed
    std::string Text;  // the lines, each followed by CR LF
};

// Up to ten instructions before the exception address (from the start of its routine when that
// is near) and up to ten after it, or up to a return.
TAssemblerListing BuildAssemblerListing(TLocationResolver& resolver, uint64_t address,
                                        const std::string& title);
// A register as 16 upper-case hex digits, or "????" padded to that width without a context.
std::string GetRegisterText(const std::optional<platform::TRegisters>& context,
                            uint64_t platform::TRegisters::*reg);
// 16 lines of the stack from `stackPosition` beside the bytes from `address`; empty unless 128
// bytes of the stack and 256 at the address can be read.
std::string BuildMemoryDump(const TLocationResolver& resolver, uint64_t stackPosition,
                            uint64_t address);
// The registers block, then the stack and dump block.
std::string BuildCpuText(const TMishapModuleOptions& options,
                         const std::optional<platform::TRegisters>& context,
                         const TLocationResolver& resolver, uint64_t stackPosition,
                         uint64_t address);

} // namespace faultlog
