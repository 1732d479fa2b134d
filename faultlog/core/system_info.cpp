/*
 * Gathers facts about the program, its user, the computer, the system, the network and the running
 * processes, and words them for a report. Much of it is read from /proc, /sys and /etc through
 * small helpers that give an empty text when a source is missing, so a failed fact usually ends as
 * an empty field rather than an error. Several facts are split in two: one function reads the
 * source and another turns given text or numbers into the wording, depending on its arguments
 * alone. Screen and window facts need a Qt application of the right kind and are empty without
 * one. The process list is rebuilt whole and sorted, which its binary search relies on.
 */
#include "faultlog/core/system_info.h"

#include "faultlog/core/modules_list.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/text_helpers.h"
#include "faultlog/core/version.h"
#include "platform/elf_file.h"
#include "platform/numbers.h"
#include "platform/on_demand_library.h"
#include "platform/process_info.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPrinterInfo>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <ifaddrs.h>
#include <limits.h>
#include <memory>
#include <new>
#include <net/if.h>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace faultlog {
namespace {

// Reads up to `limit` bytes instead of asking for the size first, because files under /proc report
// a size of zero. A longer file is cut without notice, and one that cannot be opened gives an
// empty text.
std::string readFile(const std::string& path, size_t limit = 1 << 20) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

std::string firstLine(const std::string& path) {
    std::string text = readFile(path, 4096);
    const auto end = text.find('\n');
    return Trim(end == std::string::npos ? text : text.substr(0, end));
}

// The value of "Key: value" (or "Key=value") lines.
std::string fieldOf(const std::string& text, const std::string& key, char separator) {
    // Splits at the first separator, so later ones stay in the value. The whole trimmed key must
    // match, which keeps "model" apart from "model name". The first matching line wins; for
    // /proc/cpuinfo that is the first processor's.
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find(separator);
        if (at == std::string::npos)
            continue;
        if (Trim(line.substr(0, at)) == key)
            return Trim(line.substr(at + 1));
    }
    return {};
}

// Strips one pair of quotes, and only when both ends carry the same one. A lone quote is left, and
// escapes within the text are not resolved.
std::string unquote(std::string text) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

std::string realPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// "0.##": at most two decimals, no trailing zeros, the locale's decimal separator (a text for
// the user: the point is made whatever the C library's locale, then replaced).
std::string twoDecimals(double value) {
    // Two decimals are there to begin with, so the loop stops at the point at the latest and
    // cannot eat zeros of the whole part: "100.00" becomes "100." and then "100", while "12.50"
    // becomes "12.5".
    std::string text = platform::fixedText(value, 2);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    const QString point = QLocale().decimalPoint();
    return ReplaceAll(text, ".", point.toStdString());
}

// The position in this table is the kernel's bit number of the capability, 0 to 40. Entries must
// keep their order, and new ones belong at the end.
const char* const kCapabilityNames[] = {"cap_chown",
                                        "cap_dac_override",
                                        "cap_dac_read_search",
                                        "cap_fowner",
                                        "cap_fsetid",
                                        "cap_kill",
                                        "cap_setgid",
                                        "cap_setuid",
                                        "cap_setpcap",
                                        "cap_linux_immutable",
                                        "cap_net_bind_service",
                                        "cap_net_broadcast",
                                        "cap_net_admin",
                                        "cap_net_raw",
                                        "cap_ipc_lock",
                                        "cap_ipc_owner",
                                        "cap_sys_module",
                                        "cap_sys_rawio",
                                        "cap_sys_chroot",
                                        "cap_sys_ptrace",
                                        "cap_sys_pacct",
                                        "cap_sys_admin",
                                        "cap_sys_boot",
                                        "cap_sys_nice",
                                        "cap_sys_resource",
                                        "cap_sys_time",
                                        "cap_sys_tty_config",
                                        "cap_mknod",
                                        "cap_lease",
                                        "cap_audit_write",
                                        "cap_audit_control",
                                        "cap_setfcap",
                                        "cap_mac_override",
                                        "cap_mac_admin",
                                        "cap_syslog",
                                        "cap_wake_alarm",
                                        "cap_block_suspend",
                                        "cap_audit_read",
                                        "cap_perfmon",
                                        "cap_bpf",
                                        "cap_checkpoint_restore"};

// The kernel writes these masks in hexadecimal without a prefix, hence the explicit base. A
// missing field counts as an empty mask.
uint64_t hexField(const std::string& text, const std::string& key) {
    const std::string value = fieldOf(text, key, ':');
    return value.empty() ? 0 : std::strtoull(value.c_str(), nullptr, 16);
}

// Widgets exist only under a QApplication. The cast also gives null when there is no application
// object at all, so this can be called in a console program.
QWidget* activeWindow() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QApplication::activeWindow();
}

} // namespace

// ---- Application

std::string FormatReportDate(TDateTime local) {
    return MailDateText(local);
}

std::string FormatDuration(TDateTime days) {
    return DurationText(days);
}

std::string GetModuleDescriptionText(const std::string& fileName, const std::string& description) {
    std::string text = ExtractFileName(fileName);
    if (!description.empty())
        text += " - (" + description + ")";
    return text;
}

// Lays out one ELF note: three 32-bit words (owner size, content size, type 1), then the owner and
// the content, each filled to a multiple of 4. The sizes leave the filling out. "App" and "1.2"
// make a content of 4 + 4 bytes, and with the 8 bytes of the owner the note has 12 + 8 + 8 = 28.
std::vector<uint8_t> BuildVersionNote(const std::string& description, const std::string& version) {
    static const char owner[] = "Velmora";
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) {
        // Written byte by byte, lowest first, so the layout does not depend on the machine;
        // ParseVersionNote reads it back the same way.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Fills by the total length so far, which works because the header is 12 bytes and each part
    // before ends on a multiple of 4.
    auto padded = [&out](const std::string& bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        while (out.size() % 4)
            out.push_back(0);
    };
    std::string desc = description;
    desc.push_back('\0');
    desc += version;
    desc.push_back('\0');
    u32(sizeof owner);
    u32(static_cast<uint32_t>(desc.size()));
    u32(1);
    padded(std::string(owner, sizeof owner));
    padded(desc);
    return out;
}

// Steps over notes of other owners or types until it meets the one BuildVersionNote writes. When
// it gives false the two texts are left as they were.
bool ParseVersionNote(const std::vector<uint8_t>& note, std::string& description,
                      std::string& version) {
    // Does not check its range: the loop condition vouches for the 12 header bytes it is used on.
    auto u32 = [&note](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t{note[at + i]} << (8 * i);
        return v;
    };
    size_t at = 0;
    while (at + 12 <= note.size()) {
        const uint64_t nameSize = u32(at), descSize = u32(at + 4), type = u32(at + 8);
        // Computed in 64 bits, so that a damaged size such as 0xFFFFFFFF cannot wrap round when
        // rounded up and slip past the check below.
        const uint64_t nameEnd = at + 12 + ((nameSize + 3) & ~uint64_t{3});
        const uint64_t descEnd = nameEnd + ((descSize + 3) & ~uint64_t{3});
        // The content is checked without its filling, so a last note whose filling was left off is
        // still accepted.
        if (nameEnd > note.size() || nameEnd + descSize > note.size())
            return false;
        const std::string name(reinterpret_cast<const char*>(note.data() + at + 12),
                               static_cast<size_t>(nameSize));
        // The owner's size includes its closing zero, so the comparison takes 8 characters, the
        // literal's own terminator among them.
        if (type == 1 && name == std::string("Velmora", 8)) {
            const std::string desc(reinterpret_cast<const char*>(note.data() + nameEnd),
                                   static_cast<size_t>(descSize));
            const auto zero = desc.find('\0');
            if (zero == std::string::npos)
                return false;
            description = desc.substr(0, zero);
            const std::string rest = desc.substr(zero + 1);
            version = rest.substr(0, rest.find('\0'));
            return true;
        }
        // Filling missing at the end would put the next position past the data; it is held at the
        // end, which finishes the loop. Otherwise each round advances by at least the 12 header
        // bytes.
        at = static_cast<size_t>(std::min<uint64_t>(descEnd, note.size()));
    }
    return false;
}

// The embedded note takes precedence; the version in the file name serves only where no readable
// note was found.
void GetFileVersionTexts(const std::string& fileName, std::string& description,
                         std::string& version) {
    description.clear();
    version.clear();
    const platform::TElfFile elf = platform::TElfFile::Open(fileName);
    if (elf.Valid()) {
        if (const auto note = elf.Section(kVersionNoteSection, 64 * 1024)) {
            if (ParseVersionNote(*note, description, version)) {
                // Placeholders count as no information: a description of at most one character and
                // a version of all zeros. The function still returns here, so a note with
                // placeholders does not fall back to the file name.
                if (description.size() <= 1)
                    description.clear();
                if (version == "0.0.0.0")
                    version.clear();
                return;
            }
        }
    }
    // A shared library: the version its real file name carries.
    const std::string name = ExtractFileName(realPath(fileName));
    // The links have been followed by now, so a name like libx.so.1 that points to libx.so.1.2.3
    // gives "1.2.3". The 4 skips ".so." itself.
    const auto so = name.find(".so.");
    if (so != std::string::npos)
        version = name.substr(so + 4);
}

// Joins the arguments for reading. Those with a space get quotes, as CommandParametersOf expects
// of the program name; quotes already inside an argument are not escaped.
std::string CommandLineText() {
    std::string line;
    for (const auto& arg : platform::commandLine()) {
        if (!line.empty())
            line += ' ';
        line += arg.find(' ') != std::string::npos ? "\"" + arg + "\"" : arg;
    }
    return line;
}

// Cuts by length and does not compare the name. With `"/opt/my app/run" -v` and the 15 characters
// of /opt/my app/run, both quotes go first, then 16 characters (the name and one space), leaving
// "-v". A line no longer than the cut gives an empty text.
std::string CommandParametersOf(const std::string& commandLine, const std::string& mainModule) {
    std::string line = Trim(commandLine);
    if (!line.empty() && line[0] == '"') {
        line.erase(0, 1);
        const auto quote = line.find('"');
        if (quote != std::string::npos)
            line.erase(quote, 1);
    }
    const size_t cut = mainModule.size() + 1;
    return cut >= line.size() ? std::string() : Trim(line.substr(cut));
}

std::string GetCommandParameters() {
    const auto args = platform::commandLine();
    // The program as it was named: the rule cuts as many characters as its name has.
    return CommandParametersOf(CommandLineText(), args.empty() ? std::string() : args.front());
}

// ---- User

std::string GetUserLogonName() {
    // Goes by the real user, not the effective one. The entry lies in storage the C library
    // reuses, so the name is copied out at once. An account without an entry falls back to
    // UserName.
    if (const passwd* pw = getpwuid(getuid()))
        return pw->pw_name;
    return UserName();
}

std::string GetRegisteredOwner() {
    const passwd* pw = getpwuid(getuid());
    if (!pw || !pw->pw_gecos)
        return {};
    // The GECOS field is a comma-separated list with the full name first: "Full Name,Room 5" gives
    // "Full Name". Without a comma the whole field is taken.
    const std::string gecos = pw->pw_gecos;
    return Trim(gecos.substr(0, gecos.find(',')));
}

std::string GetRegisteredCompany() {
    return {};
}

// The permitted mask decides which lines appear, the effective one whether they say ON. Permitted
// 0x401 with effective 0x400 lists cap_chown as OFF and cap_net_bind_service, bit 10, as ON. Bits
// beyond the table are passed over.
std::string CapabilityLines(uint64_t permitted, uint64_t effective) {
    std::string text;
    for (size_t i = 0; i < std::size(kCapabilityNames); ++i) {
        if (!(permitted >> i & 1))
            continue;
        text += PadRight(kCapabilityNames[i], 31);
        text += (effective >> i & 1) ? " - ON" : " - OFF";
        text += "\r\n";
    }
    return text;
}

std::string GetTokenPrivileges() {
    // Both masks come from a single read, so they describe the same moment.
    const std::string status = readFile("/proc/self/status");
    return CapabilityLines(hexField(status, "CapPrm"), hexField(status, "CapEff"));
}

// ---- Active controls

std::string GetForegroundClass() {
    QWidget* w = activeWindow();
    return w ? std::string(w->metaObject()->className()) : std::string();
}

std::string GetForegroundText() {
    QWidget* w = activeWindow();
    // The limit counts UTF-16 units and is applied before the conversion, so the resulting text
    // may have more than 256 bytes.
    return w ? SquashControlChars(platform::toAnsi(w->windowTitle().left(256))) : std::string();
}

// ---- Computer

std::string GetComputerNameText() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is held back because gethostname need not terminate a name it had to cut; the zero
    // from the initialisation then ends it.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// Rounds to the nearest whole unit: 1572864 bytes are 1.5 and become "2 Mb".
std::string MemoryText(uint64_t bytes) {
    return std::to_string(static_cast<uint64_t>(std::llround(bytes / 1048576.0))) + " Mb";
}

void GetMemoryTexts(std::string& total, std::string& available) {
    const std::string info = readFile("/proc/meminfo");
    // The values read like "16384 kB": the conversion stops at the blank and the factor 1024 makes
    // bytes. The optional keeps a missing line apart from a real zero, so it yields an empty text
    // and not "0 Mb".
    auto kb = [&info](const char* key) -> std::optional<uint64_t> {
        const std::string v = fieldOf(info, key, ':');
        if (v.empty())
            return std::nullopt;
        return std::strtoull(v.c_str(), nullptr, 10) * 1024;
    };
    const auto t = kb("MemTotal");
    auto a = kb("MemAvailable");
    // Kernels that do not report MemAvailable still have MemFree, a lower figure because it leaves
    // out memory that caches could give back.
    if (!a)
        a = kb("MemFree");
    total = t ? MemoryText(*t) : std::string();
    available = a ? MemoryText(*a) : std::string();
}

// 1610612736 bytes are 1.5 units, shown as "1.5 Gb" or "1,5 Gb" depending on the locale.
std::string DiskText(uint64_t bytes) {
    return twoDecimals(bytes / 1073741824.0) + " Gb";
}

// Measures the file system that holds the program's folder. On failure the two outputs are not
// touched.
bool GetDiskSizes(uint64_t& total, uint64_t& available) {
    struct statvfs st {};
    const std::string folder = GetModuleFolder(platform::executablePath());
    if (statvfs(folder.c_str(), &st) != 0)
        return false;
    // Block counts are in units of f_frsize, not f_bsize, and are widened before the
    // multiplication so that large disks do not overflow. f_bavail leaves out the blocks reserved
    // for the superuser.
    total = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    available = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    return true;
}

void GetDiskTexts(std::string& total, std::string& available) {
    total.clear();
    available.clear();
    uint64_t t = 0, a = 0;
    if (!GetDiskSizes(t, a))
        return;
    total = DiskText(t);
    available = DiskText(a);
}

// The result is in days, the unit of TDateTime, hence the division by the 86400 seconds of a day:
// 350735.47 seconds are about 4.06 days. An unreadable file gives 0.
TDateTime SystemUpTimeDays() {
    const std::string text = readFile("/proc/uptime", 256);
    // "350735.47 1396274.41": seconds up, then idle.
    return platform::readReal(text.substr(0, text.find(' '))).value_or(0) / 86400.0;
}

// Falls back step by step: the model name, then vendor and numbers together as in "vendor - Family
// 6 Model 5 Stepping 1", then the vendor alone. Numbers without a vendor are not used.
std::string ProcessorNameOf(const std::string& cpuinfo) {
    const std::string model = fieldOf(cpuinfo, "model name", ':');
    if (!model.empty())
        return model;
    const std::string vendor = fieldOf(cpuinfo, "vendor_id", ':');
    std::string identifier;
    const std::string family = fieldOf(cpuinfo, "cpu family", ':');
    if (!family.empty())
        identifier = "Family " + family + " Model " + fieldOf(cpuinfo, "model", ':') +
                     " Stepping " + fieldOf(cpuinfo, "stepping", ':');
    if (!vendor.empty() && !identifier.empty())
        return vendor + " - " + identifier;
    if (!vendor.empty())
        return vendor;
    return "Unknown processor";
}

std::string GetProcessorName() {
    // The file repeats a block for each logical processor. Only the first is needed, so cutting a
    // very long file does no harm.
    return ProcessorNameOf(readFile("/proc/cpuinfo", 256 * 1024));
}

std::string GetDisplayModeText() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // Qt gives this size in device-independent pixels, so on a scaled desktop it can be smaller
    // than the panel's resolution.
    const QSize size = screen->size();
    return std::to_string(size.width()) + " x " + std::to_string(size.height()) + ", " +
           std::to_string(screen->depth()) + " bit";
}

std::string GetDisplayDpiText() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::to_string(qRound(screen->logicalDotsPerInchY())) : std::string();
}

// A memory size of 0 stands for unknown and leaves that part out. Otherwise whole units are shown,
// rounded down: 536870912 bytes give " - RAM 512 MB".
std::string VideoCardText(const std::string& adapter, const std::string& driverVersion,
                          uint64_t memoryBytes) {
    std::string text = Trim(adapter) + " (driver " + driverVersion;
    if (memoryBytes != 0)
        text += " - RAM " + std::to_string(memoryBytes / 1048576) + " MB";
    return text + ")";
}

std::string GetVideoCardText() {
    // The first card of the direct-rendering devices.
    DIR* dir = opendir("/sys/class/drm");
    if (!dir)
        return {};
    std::vector<std::string> cards;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // The folder also lists each card's connectors, named like card0-HDMI-A-1; the hyphen
        // tells them from the cards.
        if (name.rfind("card", 0) == 0 && name.find('-') == std::string::npos)
            cards.push_back(name);
    }
    closedir(dir);
    if (cards.empty())
        return {};
    // readdir promises no order, so the names are sorted to give the same card each time. The
    // order is that of text, which puts card10 before card2.
    std::sort(cards.begin(), cards.end());
    const std::string device = "/sys/class/drm/" + cards.front() + "/device/";
    const std::string driver = ExtractFileName(realPath(device + "driver"));
    std::string adapter = driver;
    // Both files hold a hexadecimal number with a prefix, which is dropped: 0x1234 and 0x5678 add
    // " [1234:5678]" to the name.
    const std::string vendor = firstLine(device + "vendor"), id = firstLine(device + "device");
    if (!vendor.empty() && !id.empty())
        adapter += " [" + ReplaceAll(vendor, "0x", "") + ":" + ReplaceAll(id, "0x", "") + "]";
    if (adapter.empty())
        return {};
    // Many drivers built with the kernel publish no version of their own; the kernel's release
    // stands in for it.
    std::string version = firstLine("/sys/module/" + driver + "/version");
    if (version.empty()) {
        utsname u{};
        if (uname(&u) == 0)
            version = u.release;
    }
    // Only some drivers offer this file. Without it the size is passed as 0 and VideoCardText
    // leaves it out.
    const std::string vram = firstLine(device + "mem_info_vram_total");
    return VideoCardText(adapter, version,
                         vram.empty() ? 0 : std::strtoull(vram.c_str(), nullptr, 10));
}

// The print support library is opened here, for the one fact that needs it, rather than by every
// start of a program that names it. Its routines are called by their linked names, with the
// calling convention of member functions: the address of a returned object first, then the
// object's own.
std::string GetPrinterText() {
    // One object serves all calls. Being constant-initialised, it needs no code at program start
    // and no guard on first use.
    static constinit platform::TOnDemandLibrary printSupport("libQt6PrintSupport.so.6");
    using DefaultPrinter = QPrinterInfo (*)();
    using Test = bool (*)(const QPrinterInfo*);
    using Text = QString (*)(const QPrinterInfo*);
    using Destroy = void (*)(QPrinterInfo*);
    // The linked names carry no return type, so neither compiler nor loader checks these casts.
    // The pointer types above have to agree with the QPrinterInfo declarations by hand.
    const auto defaultPrinter = reinterpret_cast<DefaultPrinter>(
        printSupport.Symbol("_ZN12QPrinterInfo14defaultPrinterEv"));
    const auto isNull = reinterpret_cast<Test>(printSupport.Symbol("_ZNK12QPrinterInfo6isNullEv"));
    const auto makeAndModel =
        reinterpret_cast<Text>(printSupport.Symbol("_ZNK12QPrinterInfo12makeAndModelEv"));
    const auto printerName =
        reinterpret_cast<Text>(printSupport.Symbol("_ZNK12QPrinterInfo11printerNameEv"));
    const auto destroy = reinterpret_cast<Destroy>(printSupport.Symbol("_ZN12QPrinterInfoD1Ev"));
    // All five are checked before the first call, since a printer object made without its
    // destructor at hand could not be ended.
    if (!defaultPrinter || !isNull || !makeAndModel || !printerName || !destroy)
        return {};
    // Made in place from the returned object, and ended through the library's destructor: the
    // program names none of the library's routines.
    alignas(QPrinterInfo) unsigned char storage[sizeof(QPrinterInfo)];
    // The returned object is built directly in the storage, as C++17 guarantees, so no copy
    // constructor is called that the program would have to link.
    QPrinterInfo* printer = new (storage) QPrinterInfo(defaultPrinter());
    // Runs the destructor on both returns below. It frees no memory, which is right for an object
    // living in a local buffer.
    const std::unique_ptr<QPrinterInfo, Destroy> end(printer, destroy);
    if (isNull(printer))
        return {};
    std::string model = makeAndModel(printer).toStdString();
    // A printer without a make and model is reported under its queue name.
    if (model.empty())
        model = printerName(printer).toStdString();
    return model;
}

// ---- Operating system

std::string WindowsNameOf(const std::string& osRelease, bool bits64) {
    // Takes the full name with its version if there is one, then the short name, then the plain
    // word. `PRETTY_NAME="Some Linux 12"` gives "Some Linux 12 (64 bit)" when bits64 is set.
    std::string name = unquote(fieldOf(osRelease, "PRETTY_NAME", '='));
    if (name.empty())
        name = unquote(fieldOf(osRelease, "NAME", '='));
    if (name.empty())
        name = "Linux";
    return bits64 ? name + " (64 bit)" : name;
}

std::string GetWindowsName() {
    std::string release = readFile("/etc/os-release", 64 * 1024);
    if (release.empty())
        release = readFile("/usr/lib/os-release", 64 * 1024);
    // The width is that of this program's pointers, so a 32-bit build on a 64-bit system does not
    // add the mark.
    return WindowsNameOf(release, sizeof(void*) == 8);
}

std::string GetWindowsBuild() {
    utsname u{};
    return uname(&u) == 0 ? std::string(u.release) : std::string();
}

std::string GetWindowsUpdate() {
    utsname u{};
    // This field of uname is the kernel's build text, with number and date, not the release that
    // GetWindowsBuild gives.
    return uname(&u) == 0 ? Trim(u.version) : std::string();
}

std::string GetSystemLanguage() {
    const QLocale locale = QLocale::system();
    // The C locale names no human language, so it is reported as English.
    return locale.language() == QLocale::C
               ? std::string("English")
               : QLocale::languageToString(locale.language()).toStdString();
}

std::string GetSystemCharset() {
    // The character-set number of the active ANSI code page.
    switch (platform::activeCodePage()) {
    case 1250:
        return "238";
    case 1251:
        return "204";
    case 1253:
        return "161";
    case 1254:
        return "162";
    case 1255:
        return "177";
    case 1256:
        return "178";
    case 1257:
        return "186";
    case 1258:
        return "163";
    case 874:
        return "222";
    case 932:
        return "128";
    case 936:
        return "134";
    case 949:
        return "129";
    case 950:
        return "136";
    // The Western page 1252 and any page not listed end here, with the number of the ANSI set.
    default:
        return "0";
    }
}

// ---- Network

std::string FormatIpAddress(const std::string& address) {
    if (address.empty())
        return "000.000.000.000";
    std::string out;
    for (const auto& part : SplitText(address, ".", true, true)) {
        if (!out.empty())
            out += '.';
        // The size is tested before the subtraction because it is unsigned: a part of four
        // characters would otherwise ask for a huge number of zeros.
        out += std::string(part.size() < 3 ? 3 - part.size() : 0, '0') + part;
    }
    return out;
}

// Builds one line per fact, with an entry for each adapter in the same order, so the second entry
// of each line belongs to the second adapter. That is why a missing name server is written as
// zeros and not skipped.
TNetworkTexts FormatNetworkTexts(const std::vector<TAdapterFacts>& adapters) {
    TNetworkTexts t;
    const std::string sep = " - ";
    for (const auto& a : adapters) {
        t.DHCP += a.Dhcp ? "ON              " + sep : "OFF             " + sep;
        t.IP += FormatIpAddress(a.Address) + sep;
        t.Mask += FormatIpAddress(a.Mask) + sep;
        t.Gateway += FormatIpAddress(a.Gateway) + sep;
        if (!a.DnsKnown || a.Dns.empty()) {
            t.DNS1 += FormatIpAddress("") + sep;
            t.DNS2 += FormatIpAddress("") + sep;
        } else {
            t.DNS1 += FormatIpAddress(a.Dns[0]) + sep;
            t.DNS2 += FormatIpAddress(a.Dns.size() > 1 ? a.Dns[1] : "") + sep;
        }
    }
    // Each entry brought a separator with it, so the last one is cut off. The length test comes
    // first, as without adapters the texts are empty and the subtraction would wrap.
    for (std::string* s : {&t.IP, &t.Mask, &t.Gateway, &t.DNS1, &t.DNS2, &t.DHCP})
        if (s->size() >= sep.size() && s->compare(s->size() - sep.size(), sep.size(), sep) == 0)
            s->resize(s->size() - sep.size());
    return t;
}

namespace {
std::string ipv4Text(const sockaddr* sa) {
    // The mask of an interface can be null in the system's list, hence the test before the family
    // is read.
    if (!sa || sa->sa_family != AF_INET)
        return {};
    char buffer[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buffer, sizeof buffer);
    return buffer;
}

// The default gateway of an interface from the kernel's routing table.
std::string gatewayOf(const std::string& interface, const std::string& routes) {
    std::istringstream in(routes);
    std::string line;
    // The first line holds the column titles.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string name, destination, gateway;
        // A destination of all zeros is the default route; the first one of this interface is
        // taken.
        if (!(f >> name >> destination >> gateway) || name != interface ||
            destination != "00000000")
            continue;
        in_addr a{};
        // The kernel prints the address as one number in the machine's byte order, so storing it
        // back unconverted restores the network order. On a little-endian machine 0101A8C0 lies in
        // memory as C0 A8 01 01, which is 192.168.1.1.
        a.s_addr = static_cast<in_addr_t>(std::strtoul(gateway.c_str(), nullptr, 16));
        char buffer[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &a, buffer, sizeof buffer);
        return buffer;
    }
    return {};
}

// A lease of a DHCP client for the interface.
bool hasDhcpLease(const std::string& interface) {
    // Judges by the presence of a lease file and does not look into it, so its age plays no part.
    // systemd names the file after the interface's index; in the other folders the interface's
    // name is looked for in the file name.
    struct stat st {};
    const unsigned index = if_nametoindex(interface.c_str());
    if (index && stat(("/run/systemd/netif/leases/" + std::to_string(index)).c_str(), &st) == 0)
        return true;
    for (const char* folder : {"/var/lib/dhcp", "/var/lib/dhclient", "/var/lib/NetworkManager"}) {
        DIR* dir = opendir(folder);
        if (!dir)
            continue;
        bool found = false;
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.find(interface) != std::string::npos &&
                name.find("lease") != std::string::npos)
                found = true;
        }
        closedir(dir);
        if (found)
            return true;
    }
    return false;
}
} // namespace

TNetworkTexts GetNetworkTexts() {
    std::vector<std::string> dns;
    {
        std::istringstream in(readFile("/etc/resolv.conf", 64 * 1024));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string key, value;
            // A name server with a colon is an IPv6 address, which the dotted layout of the report
            // cannot show.
            if (f >> key >> value && key == "nameserver" && value.find(':') == std::string::npos)
                dns.push_back(value);
        }
    }
    const std::string routes = readFile("/proc/net/route", 256 * 1024);
    std::vector<TAdapterFacts> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface without an address has a null pointer here. The list has one entry per
        // address, so an interface with two IPv4 addresses appears twice in the report.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        TAdapterFacts a;
        a.Address = ipv4Text(i->ifa_addr);
        a.Mask = ipv4Text(i->ifa_netmask);
        a.Gateway = gatewayOf(i->ifa_name, routes);
        a.Dhcp = hasDhcpLease(i->ifa_name);
        // The name servers are set for the whole system, so each adapter gets the same ones.
        a.Dns = dns;
        adapters.push_back(a);
    }
    freeifaddrs(list);
    return FormatNetworkTexts(adapters);
}

// ---- Modules and processes

void RefreshModulesList(TMishapModulesList& list) {
    // Brings the list in line with what is loaded now. Modules that stayed keep their entries,
    // with whatever was already recorded in them.
    const auto loaded = platform::loadedModules();
    std::vector<uintptr_t> gone;
    for (size_t i = 0; i < list.Count(); ++i) {
        const uintptr_t h = list.Items(i).Handle;
        if (std::none_of(loaded.begin(), loaded.end(), [h](const auto& m) { return m.Base == h; }))
            gone.push_back(h);
    }
    // Deleted in a second pass, because removing entries while counting through them would shift
    // the indexes and skip some.
    for (uintptr_t h : gone)
        list.Delete(h);
    for (const auto& m : loaded)
        if (!list.Find(m.Base))
            list.RegisterModule(m.Base, LongFileName(m.Path), false);
    // Comes after both the removals and the additions, so the list is left ordered by handle.
    list.SortByHandle();
}

int TMishapProcessesList::FindProcess(uint32_t processId) const {
    // Needs Items in ascending order of ProcessID, as RefreshProcessesList leaves them. The search
    // narrows to the first ID not below the one wanted. In 1, 7, 20 a search for 7 ends at index
    // 1; one for 8 ends at index 2, where 20 does not match, and gives -1.
    size_t low = 0, high = Items.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (Items[mid].ProcessID < processId)
            low = mid + 1;
        else
            high = mid;
    }
    return low < Items.size() && Items[low].ProcessID == processId ? static_cast<int>(low) : -1;
}

uint32_t PriorityClassOf(int nice, int policy) {
    // The policy is asked first, since nice has no effect on real-time threads. For the rest, nice
    // from 10 up is idle, 1 to 9 below normal, 0 normal, -1 to -9 above normal, and -10 or lower
    // high.
    if (policy == SCHED_FIFO || policy == SCHED_RR)
        return kPriorityRealTime;
    if (policy == SCHED_IDLE || nice >= 10)
        return kPriorityIdle;
    if (nice > 0)
        return kPriorityBelowNormal;
    if (nice == 0)
        return kPriorityNormal;
    return nice > -10 ? kPriorityAboveNormal : kPriorityHigh;
}

std::string PriorityClassName(uint32_t priorityClass) {
    switch (priorityClass) {
    case kPriorityNormal:
        return "Normal";
    case kPriorityIdle:
        return "Low";
    case kPriorityHigh:
        return "High";
    case kPriorityRealTime:
        return "Real-Time";
    case kPriorityBelowNormal:
        return "Below-Normal";
    case kPriorityAboveNormal:
        return "Above-Normal";
    default:
        return {};
    }
}

std::string ThreadCountText(uint32_t threads) {
    // A living process has at least one thread, so 0 can only mean that the number was not
    // available.
    return threads == 0 ? std::string("??") : std::to_string(threads);
}

void RefreshProcessesList(TMishapProcessesList& list) {
    // The old list goes first, so if /proc cannot be opened the result is an empty list and not a
    // stale one. A process may end while its files are being read; those reads then give empty
    // texts and zeros.
    list.Items.clear();
    DIR* dir = opendir("/proc");
    if (!dir)
        return;
    while (const dirent* e = readdir(dir)) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(e->d_name, &end, 10);
        // Only folders whose whole name is a number are processes. For names such as "self" the
        // conversion stops at the first letter and they are passed over.
        if (!end || *end != '\0' || pid == 0 || pid > UINT32_MAX)
            continue;
        const std::string base = "/proc/" + std::string(e->d_name) + "/";
        TMishapProcessInfo p;
        p.ProcessID = static_cast<uint32_t>(pid);
        char target[PATH_MAX] = {};
        const ssize_t n = readlink((base + "exe").c_str(), target, sizeof target - 1);
        if (n > 0) {
            p.FileName = std::string(target, static_cast<size_t>(n));
            // The kernel adds this mark, 10 characters long, when the program's file has been
            // removed or replaced since the start. It is cut only at the very end, since a path
            // may contain the same words elsewhere.
            const auto deleted = p.FileName.rfind(" (deleted)");
            if (deleted != std::string::npos && deleted + 10 == p.FileName.size())
                p.FileName.resize(deleted);
        } else {
            // The link is unreadable for kernel threads and, without privileges, for other users'
            // processes. The short command name is used for them.
            p.FileName = firstLine(base + "comm");
        }
        if (p.FileName.empty())
            continue;
        // Only a path can be opened for its version; the short command name has no folder to find
        // it by.
        if (p.FileName.find('/') != std::string::npos)
            GetFileVersionTexts(p.FileName, p.Description, p.Version);
        const std::string status = readFile(base + "status", 64 * 1024);
        p.Threads = static_cast<uint32_t>(
            std::strtoul(fieldOf(status, "Threads", ':').c_str(), nullptr, 10));
        // The figure is in units of 1024 bytes. Kernel threads have no such line and get 0.
        p.Memory = std::strtoull(fieldOf(status, "VmRSS", ':').c_str(), nullptr, 10) * 1024;
        // Fields after the command name's closing parenthesis: nice is the 19th, policy the 41st.
        const std::string stat = readFile(base + "stat", 4096);
        // The command name may itself hold blanks and parentheses, so the last closing one marks
        // where the numbered fields can be split.
        const auto close = stat.rfind(')');
        if (close != std::string::npos) {
            std::istringstream f(stat.substr(close + 2));
            std::vector<std::string> fields;
            std::string v;
            while (f >> v)
                fields.push_back(v);
            // The first field after the name is the third of the line, so field n stands at index
            // n - 3: nice at 19 - 3 = 16 and the policy at 41 - 3 = 38. A shorter line falls back
            // to normal values.
            const int nice = fields.size() > 16 ? std::atoi(fields[16].c_str()) : 0;
            const int policy = fields.size() > 38 ? std::atoi(fields[38].c_str()) : SCHED_OTHER;
            p.PriorityClass = PriorityClassOf(nice, policy);
        }
        list.Items.push_back(std::move(p));
    }
    closedir(dir);
    // FindProcess searches by halves and depends on this order, which reading the folder does not
    // promise.
    std::sort(list.Items.begin(), list.Items.end(),
              [](const auto& a, const auto& b) { return a.ProcessID < b.ProcessID; });
}

uint32_t GetParentProcessID() {
    return static_cast<uint32_t>(getppid());
}

// ---- Helpers

bool IsWow64() {
    return false;
}

bool IsDebuggerAttached() {
    return platform::debuggerPresent();
}

bool IsCompatibleVersionWord(uint16_t version) {
    // Whole-number division drops the last two digits. For a version of 7123 the base is 7100, and
    // 7100 to 7200 are accepted, both ends included.
    const unsigned v = kMishapVersion / 100 * 100;
    return version >= v && version <= v + 100;
}

bool IsDllModule(uintptr_t handle) {
    const platform::TElfFile elf = platform::TElfFile::Open(ModuleFileName(handle));
    // A file that cannot be read as ELF also gives false, so false does not prove a program;
    // GetModuleType tells the two cases apart.
    return elf.Valid() ? !elf.IsProgram() : false;
}

uint8_t GetModuleType(uintptr_t handle) {
    const platform::TElfFile elf = platform::TElfFile::Open(ModuleFileName(handle));
    if (!elf.Valid())
        return mkUnknown;
    return elf.IsProgram() ? mkProgram : mkLibrary;
}

std::string GetModuleFolder(const std::string& fileName) {
    const std::string folder = ExtractFilePath(fileName);
    // The root folder keeps its slash, since stripping it would leave an empty text.
    if (folder.size() <= 1)
        return folder;
    return ExcludeTrailingSlash(folder);
}

std::string FormatSizeKb(uint64_t bytes) {
    // Zero stands for unknown and shows nothing. Other sizes are rounded to the nearest unit, so
    // 1536 bytes give "2 Kb" and fewer than 512 give "0 Kb".
    if (bytes == 0)
        return {};
    return std::to_string(static_cast<uint64_t>(std::llround(bytes / 1024.0))) + " Kb";
}

std::string ShortVersion(const std::string& version) {
    const auto first = version.find('.');
    if (first == std::string::npos)
        return version;
    const auto second = version.find('.', first + 1);
    if (second == std::string::npos)
        return version;
    return version.substr(0, second + 1) + "x";
}

std::string EscapeHtml(const std::string& text) {
    // The ampersand has to go first, because the replacements that follow bring in ampersands of
    // their own, which would otherwise be escaped a second time.
    std::string t = ReplaceAll(text, "&", "&amp;");
    t = ReplaceAll(t, "\"", "&quot;");
    t = ReplaceAll(t, "'", "&#039;");
    t = ReplaceAll(t, "<", "&lt;");
    t = ReplaceAll(t, ">", "&gt;");
    // Browsers fold runs of blanks into one, so pairs are made non-breaking. Single blanks stay,
    // and lines can still wrap there.
    t = ReplaceAll(t, "  ", "&nbsp;&nbsp;");
    return ReplaceAll(t, "\r\n", "<br>\r\n");
}

uint32_t GetFileSize(const std::string& fileName) {
    struct stat st {};
    if (stat(fileName.c_str(), &st) != 0)
        return 0;
    // Only the low 32 bits are returned: a file of 5368709120 bytes reports 1073741824. A result
    // of 0 may also mean that the file could not be examined.
    return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFF);
}

bool ForceDeleteFile(const std::string& fileName) {
    struct stat st {};
    // Gives the owner write permission before the removal where it is lacking. The result reflects
    // the removal alone, so a file that does not exist gives false.
    if (stat(fileName.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR))
        chmod(fileName.c_str(), st.st_mode | S_IWUSR);
    return unlink(fileName.c_str()) == 0;
}

bool IsConsole() {
    // True as well when no application object exists yet, so the answer can change once a
    // QGuiApplication has been created.
    return !qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

uintptr_t CodeAddress(uintptr_t module, uint64_t offset) {
    // Code offsets are counted from one 4096-byte page past the module's base: a module at
    // 0x400000 and an offset of 0x25 give 0x401025.
    return module + 0x1000 + static_cast<uintptr_t>(offset);
}

} // namespace faultlog
