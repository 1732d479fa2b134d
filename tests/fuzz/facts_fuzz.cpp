// Facts files as the reporter process reads them: the facts, then the report built from them
// (call stack from the captured stacks, modules, assembler listing and registers).
#include "fuzz_target.h"

#include "faultlog/core/call_stack.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/options.h"
#include "faultlog/core/report_builder.h"
#include "faultlog/core/report_text.h"


namespace facts_fuzz {
namespace {
using namespace faultlog;

void run(kxfuzz::Input input) {
    const TFaultFacts facts = ParseFaultFacts(std::vector<uint8_t>(input.begin(), input.end()));
    TMishapModuleOptions options("");
    // The resolver shares ownership of its own copy of the facts; the local one still serves
    // ModuleRowsOf() below.
    auto resolver = std::make_shared<TLocationResolver>(std::make_shared<TFaultFacts>(facts));
    // The OR sets these two bits whatever the default options hold.
    auto stack = BuildReportCallStack(resolver, options.CallStackFlags | 0x0C);
    BuildReportText(options, TGeneralFacts{}, *resolver, *stack, ModuleRowsOf(facts), {});
}

// Describes one consistent crash, so that mutations start from facts whose addresses fit together:
// the exception address is the module's base plus 0x1234, inside its 0x10000 bytes, and Rip
// repeats it.
kxfuzz::Seeds seeds() {
    TFaultFacts f;
    f.Kind = TFactsKind::Signal;
    f.ProcessId = 4242;
    f.ThreadId = 4243;
    // Equal to the process ID, as Linux numbers a main thread; the fault is on another thread,
    // 4243.
    f.MainThreadId = 4242;
    f.ModuleHandle = 0x555500000000;
    f.ExceptionTime = 46000.5;
    f.Signal = 11;
    f.FaultAddress = 0x10;
    f.ExceptionAddress = 0x555500001234;
    f.ExceptionClass = "EAccessViolation";
    // The single byte 0xFC is not valid UTF-8, so the seed also carries text in an 8-bit code
    // page.
    f.ExceptionMessage = "Zugriffsverletzung in Z\xFCrich-Ost";
    platform::TRegisters r;
    r.Rip = 0x555500001234;
    r.Rsp = 0x7ffc00001000;
    r.Rbp = 0x7ffc00001010;
    f.Registers = r;
    std::vector<uint8_t> stack(64, 0);
    // Writes 0x555500001240, low byte first, at offset 24. Rbp is 0x10 above the block's start, so
    // this is Rbp + 8, where a frame keeps its return address, and it lies inside the module.
    stack[24] = 0x40, stack[25] = 0x12, stack[26] = 0x00, stack[27] = 0x00;
    stack[28] = 0x55, stack[29] = 0x55;
    f.Blocks.push_back({TBlockRole::Stack, 4243, 0x7ffc00001000, stack});
    f.Blocks.push_back({TBlockRole::Code, 4243, 0x555500001200,
                        {0x55, 0x48, 0x89, 0xE5, 0x8B, 0x00, 0x5D, 0xC3, 0x90, 0x90}});
    TThreadFacts main;
    main.ThreadId = 4242;
    main.Flags = tfMain | tfClassThread;
    main.Name = "demo";
    f.Threads.push_back(main);
    f.Modules.push_back({0x555500000000, 0x10000, "/usr/bin/demo"});
    f.Windows.FormText = "Main window";
    f.Parameters = "--open Z\xFCrich.tcfg";
    // Saved and read back, so the seed has the very format that SaveFaultFacts() writes.
    const std::string file = kxfuzz::WorkFolder() + "/seed.facts";
    SaveFaultFacts(file, f);
    return {{"signal.facts", kxfuzz::ReadFile(file)}};
}

const kxfuzz::Registration registration("facts", run, seeds);
} // namespace
} // namespace facts_fuzz
