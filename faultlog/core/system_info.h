#pragma once
// Facts about the program, the user, the computer, the operating system and the network, in the
// printed forms of the report's General section, and the lists of the process's modules and of
// the running processes. Everything is read when asked; a fact that cannot be read is empty.
// The pure formatters beside each reader take the raw facts, so that their forms can be tested.
#include "faultlog/core/date_time.h"

#include <cstdint>
#include <string>
#include <vector>

namespace faultlog {

class TMishapModulesList;

// ---- Application
// "Tue, 3 Mar 2009 14:05:09 +0200" (the zone with its minutes).
std::string FormatReportDate(TDateTime local);
// "1 day, 2 hours, 3 minutes, 4 seconds".
std::string FormatDuration(TDateTime days);
// The file name without folder, then " - (" + description + ")" when there is one.
std::string GetModuleDescriptionText(const std::string& fileName, const std::string& description);

// The description and version of a module's file: our programs carry them in an ELF note
// written by the build; a shared library's version is the one in its real file name
// ("libz.so.1.2.13" gives "1.2.13"). Empty when unknown; "0.0.0.0" counts as unknown.
void GetFileVersionTexts(const std::string& fileName, std::string& description,
                         std::string& version);
// The note's section, owner and type, and its bytes for a description and a version.
inline constexpr char kVersionNoteSection[] = ".note.kx.version";
std::vector<uint8_t> BuildVersionNote(const std::string& description, const std::string& version);
bool ParseVersionNote(const std::vector<uint8_t>& note, std::string& description,
                      std::string& version);

// The command line after the program's path.
std::string GetCommandParameters();
// The same rule on a given command line and main module file name.
std::string CommandParametersOf(const std::string& commandLine, const std::string& mainModule);
// The process's arguments as one command line, arguments with blanks in double quotes.
std::string CommandLineText();

// ---- User
std::string GetUserLogonName();
// The full name of the account (its GECOS field); no company is known.
std::string GetRegisteredOwner();
std::string GetRegisteredCompany();
// One line per capability the process holds: its name padded to 31 characters, then " - ON"
// when it is in effect, else " - OFF"; each line ends with CR LF.
std::string GetTokenPrivileges();
std::string CapabilityLines(uint64_t permitted, uint64_t effective);

// ---- Active controls (the application's active window)
std::string GetForegroundClass();
std::string GetForegroundText();

// ---- Computer
// The whole host name, however long.
std::string GetComputerNameText();
void GetMemoryTexts(std::string& total, std::string& available);
std::string MemoryText(uint64_t bytes); // "512 Mb"
void GetDiskTexts(std::string& total, std::string& available);
// Size and free space of the program's file system; false when unknown.
bool GetDiskSizes(uint64_t& total, uint64_t& available);
std::string DiskText(uint64_t bytes); // "12.5 Gb" in the locale's decimal separator
TDateTime SystemUpTimeDays();
std::string GetProcessorName();
std::string ProcessorNameOf(const std::string& cpuinfo);
std::string GetDisplayModeText();
std::string GetDisplayDpiText();
std::string GetVideoCardText();
// adapter (trimmed) + " (driver " + version + " - RAM " + MB + " MB)", or without the RAM part.
std::string VideoCardText(const std::string& adapter, const std::string& driverVersion,
                          uint64_t memoryBytes);
std::string GetPrinterText();

// ---- Operating system
// PRETTY_NAME of os-release and " (64 bit)".
std::string GetWindowsName();
std::string WindowsNameOf(const std::string& osRelease, bool bits64);
std::string GetWindowsBuild();  // the kernel release
std::string GetWindowsUpdate(); // the kernel's build text
std::string GetSystemLanguage();
std::string GetSystemCharset();

// ---- Network
struct TNetworkTexts {
    std::string IP, Mask, Gateway, DNS1, DNS2, DHCP;
};
struct TAdapterFacts {
    bool Dhcp = false;
    std::string Address, Mask, Gateway;
    std::vector<std::string> Dns;
    bool DnsKnown = true;
};
TNetworkTexts FormatNetworkTexts(const std::vector<TAdapterFacts>& adapters);
TNetworkTexts GetNetworkTexts();
// "192.168.1.2" becomes "192.168.001.002"; empty is "000.000.000.000".
std::string FormatIpAddress(const std::string& address);

// ---- Modules and processes
// Drops records of modules no longer loaded, adds one (not examined) for every loaded module
// without one, and sorts the list by handle.
void RefreshModulesList(TMishapModulesList& list);

enum : uint32_t {
    kPriorityNormal = 32,
    kPriorityIdle = 64,
    kPriorityHigh = 128,
    kPriorityRealTime = 256,
    kPriorityBelowNormal = 0x4000,
    kPriorityAboveNormal = 0x8000,
};

struct TMishapProcessInfo {
    uint32_t ProcessID = 0;
    std::string FileName;
    std::string Description;
    std::string Version;
    uint32_t PriorityClass = 0;
    uint64_t Memory = 0;
    uint32_t Threads = 0;
};

class TMishapProcessesList {
public:
    std::vector<TMishapProcessInfo> Items; // sorted by ProcessID
    // Binary search; -1 when absent.
    int FindProcess(uint32_t processId) const;
};
void RefreshProcessesList(TMishapProcessesList& list);
uint32_t GetParentProcessID();
// The priority class of a nice value and scheduling policy.
uint32_t PriorityClassOf(int nice, int policy);
std::string PriorityClassName(uint32_t priorityClass);
// "??" for 0.
std::string ThreadCountText(uint32_t threads);

// ---- Helpers
bool IsWow64();
bool IsDebuggerAttached();
// The module data version word lies in this build's hundred (rounded down) to 100 above it.
bool IsCompatibleVersionWord(uint16_t version);
bool IsDllModule(uintptr_t handle);
// 1 program, 3 shared library, 0 when its file cannot be read (no packages on this system).
uint8_t GetModuleType(uintptr_t handle);
// The folder without its final "/" ("/" itself stays).
std::string GetModuleFolder(const std::string& fileName);
std::string FormatSizeKb(uint64_t bytes);
// "6.1.0.9" gives "6.1.x".
std::string ShortVersion(const std::string& version);
std::string EscapeHtml(const std::string& text);
uint32_t GetFileSize(const std::string& fileName);
bool ForceDeleteFile(const std::string& fileName);
// The program runs without a graphical application object.
bool IsConsole();
// The address of an offset into a module's code, as the debug data counts it.
uintptr_t CodeAddress(uintptr_t module, uint64_t offset);

} // namespace faultlog
