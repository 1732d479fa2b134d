#pragma once
// A fixed facts record for the report tests: a module "demo" whose linker map names two
// routines, the captured code of those routines, the stacks of three threads (the one that
// raised, its creator's copy, the main thread, and one that shows nothing), and a string.
//
// The code, from the module's code start (offsets as the map counts them):
//   0x100 TEditor.Save: push rbp / mov rbp,rsp / mov rax,[rdi] / call [rax+0x10] /
//                       xor eax,eax / mov eax,[rax] (the fault, 0x10C) / pop rbp / ret
//   0x110 Run:          push rbp / mov rbp,rsp / push 0x55553000 / call Save / pop rbp / ret
#include "faultlog/core/call_stack.h"
#include "faultlog/core/fault_facts.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

namespace report_fixture {

constexpr uint64_t kBase = 0x0000555555550000;
constexpr uint64_t kStackAddress = 0x00007FFC00010000;
constexpr uint64_t kText = 0x55553000;
constexpr pid_t kMain = 4242, kSaver = 4243, kIdle = 4250;

inline uint64_t code(uint64_t offset) {
    return kBase + 0x1000 + offset;
}

inline const char* kDemoMap = R"(
 Start         Length     Name                   Class
 0001:00001000 000000200H .text                  CODE

Detailed map of segments

 0001:00000000 00000100 C=CODE     S=.text    G=(none)   M=System   ACBP=A9
 0001:00000100 00000100 C=CODE     S=.text    G=(none)   M=Main     ACBP=A9

  Address         Publics by Value

 0001:00000100       Main.TEditor.Save
 0001:00000110       Main.Run


Line numbers for Main(Main.cpp) segment .text

    20 0001:00000100    21 0001:00000104    22 0001:0000010A    23 0001:0000010C
    24 0001:0000010E    40 0001:00000110    41 0001:00000114    42 0001:00000119
    43 0001:0000011E
)";

inline std::vector<uint8_t> demoCode() {
    // From code(0xF0) to code(0x220): int3 around the two routines.
    std::vector<uint8_t> bytes(0x130, 0xCC);
    const uint8_t routines[] = {
        0x55, 0x48, 0x89, 0xE5, 0x48, 0x8B, 0x07, 0xFF, 0x50, 0x10, 0x31, 0xC0, 0x8B, 0x00, 0x5D,
        0xC3, // Save
        0x55, 0x48, 0x89, 0xE5, 0x68, 0x00, 0x30, 0x55, 0x55, 0xE8, 0xE2, 0xFF, 0xFF, 0xFF, 0x5D,
        0xC3, // Run
    };
    std::copy(std::begin(routines), std::end(routines), bytes.begin() + 0x10);
    return bytes;
}

inline faultlog::TMemoryBlock stackSlots(faultlog::TBlockRole role, pid_t thread, uint64_t address,
                                         std::vector<uint64_t> values, size_t count = 0) {
    values.resize(std::max(values.size(), count), 0);
    faultlog::TMemoryBlock b{role, thread, address, std::vector<uint8_t>(values.size() * 8)};
    std::memcpy(b.Bytes.data(), values.data(), b.Bytes.size());
    return b;
}

struct TFixture {
    QTemporaryDir Folder;
    std::shared_ptr<faultlog::TFaultFacts> Facts = std::make_shared<faultlog::TFaultFacts>();

    explicit TFixture(uint64_t exceptionAddress = code(0x10C)) {
        using namespace faultlog;
        std::ofstream(Folder.path().toStdString() + "/demo.map") << kDemoMap;
        TFaultFacts& f = *Facts;
        f.Kind = TFactsKind::Signal;
        f.ProcessId = kMain;
        f.ThreadId = kSaver;
        f.MainThreadId = kMain;
        f.Signal = 11;
        f.SignalCode = 1; // SEGV_MAPERR: a fault, not a signal sent
        f.ExceptionAddress = exceptionAddress;
        f.ExceptionClass = "platform::EAccessViolation";
        platform::TRegisters r;
        r.Rax = 0;
        r.Rbx = 0x00007F1234567890;
        r.Rcx = 3;
        r.Rdx = 0xFFFFFFFFFFFFFFFF;
        r.Rsi = 0x10;
        r.Rdi = 0x000055555556A2C0;
        r.Rbp = kStackAddress + 0x40;
        r.Rsp = kStackAddress;
        r.R8 = 8;
        r.R15 = 15;
        r.Rip = exceptionAddress;
        f.Registers = r;
        f.Blocks.push_back({TBlockRole::Code, kSaver, code(0xF0), demoCode()});
        f.Blocks.push_back(stackSlots(TBlockRole::Stack, kSaver, kStackAddress,
                                      {0, code(0x10A), 0x1234, code(0x11E)}, 16));
        f.Blocks.push_back(
            stackSlots(TBlockRole::CreatorStack, kSaver, 0x00007FFC00200000, {code(0x11E)}));
        f.Blocks.push_back(stackSlots(TBlockRole::Stack, kMain, 0x00007FFC00300000, {code(0x10A)}));
        f.Blocks.push_back(stackSlots(TBlockRole::Stack, kIdle, 0x00007FFC00400000, {0x12345}));
        const std::string text = "Request handler for the configuration file is missing";
        std::vector<uint8_t> textBytes(text.begin(), text.end());
        textBytes.push_back(0);
        f.Blocks.push_back({TBlockRole::Dump, kSaver, kText, textBytes});
        TThreadFacts main, saver, idle;
        main.ThreadId = kMain;
        main.Flags = tfMain | tfClassThread;
        main.Name = "demo";
        main.Priority = 0;
        saver.ThreadId = kSaver;
        saver.CreatorId = kMain;
        saver.Flags = tfClassThread | tfException;
        saver.Name = "saver";
        saver.Priority = 5;
        saver.ClassName = "TSaveThread";
        idle.ThreadId = kIdle;
        idle.Name = "demo";
        idle.Priority = -3;
        f.Threads = {main, saver, idle};
        f.Modules.push_back({kBase, 0x10000, Folder.path().toStdString() + "/demo"});
    }

    std::shared_ptr<faultlog::TLocationResolver> Resolver() const {
        return std::make_shared<faultlog::TLocationResolver>(Facts);
    }
};

// Dates in UTC while a test runs.
class TUtcZone {
public:
    TUtcZone() {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz, had_ = true;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~TUtcZone() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

} // namespace report_fixture
