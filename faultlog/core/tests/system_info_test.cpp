// The printed forms of the system facts, the process list and the version texts; the live
// values are only run once as a smoke test.
#include "faultlog/core/modules_list.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/text_helpers.h"
#include "faultlog/core/version.h"
#include "platform/process_info.h"
#include "platform/testing/test_support.h"

#include <QLocale>
#include <QPrinterInfo>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

namespace system_info_test {

using namespace faultlog;

TEST(SystemFacts, ReportDateWritesTheZoneWithItsMinutes) {
    const std::string text = FormatReportDate(EncodeDateTime(2009, 3, 3, 14, 5, 9));
    EXPECT_EQ(text.rfind("Tue, 3 Mar 2009 14:05:09 ", 0), 0u) << text;
    // The zone depends on the machine that runs the test, so only its sign is checked here; the
    // digits are checked below with fixed offsets in minutes.
    const std::string zone = text.substr(text.size() - 5);
    EXPECT_TRUE(zone[0] == '+' || zone[0] == '-') << zone;
    EXPECT_EQ(UtcOffsetText(600), "+1000");
    EXPECT_EQ(UtcOffsetText(-180), "-0300");
    EXPECT_EQ(UtcOffsetText(0), "+0000");
    // 330 minutes are 5 hours and 30 minutes. Below zero the sign is written apart, so -570 gives
    // 9 hours and 30 minutes after a minus.
    EXPECT_EQ(UtcOffsetText(330), "+0530");
    EXPECT_EQ(UtcOffsetText(-570), "-0930");
}

TEST(SystemFacts, Durations) {
    EXPECT_EQ(FormatDuration(0), "0 second");
    // Durations are counted in days, so the clock part is divided by 86400. Such fractions are
    // seldom exact in binary, and merely cutting them off could lose a second. Units that are zero
    // are left out, but a duration of zero still gives a text.
    EXPECT_EQ(FormatDuration(1 + (2 * 3600 + 1 * 60 + 5) / 86400.0),
              "1 day, 2 hours, 1 minute, 5 seconds");
    EXPECT_EQ(FormatDuration(3.0 / 86400), "3 seconds");
}

TEST(SystemFacts, Formatters) {
    EXPECT_EQ(GetModuleDescriptionText("/opt/x/Lexmill", "Language files"),
              "Lexmill - (Language files)");
    EXPECT_EQ(GetModuleDescriptionText("/opt/x/Lexmill", ""), "Lexmill");
    // The quoted program and the outer blanks go, while the two blanks between the parameters
    // stay.
    EXPECT_EQ(CommandParametersOf("\"/opt/my prog/Lexmill\" a.lng  -x ", "/opt/my prog/Lexmill"),
              "a.lng  -x");
    EXPECT_EQ(CommandParametersOf("/opt/Lexmill", "/opt/Lexmill"), "");
    // Sizes are rounded to the nearest unit: 3745728 bytes are about 3.57 Mb and give 4, and 1536
    // bytes are 1.5 Kb and give 2. A file size of zero gives an empty text.
    EXPECT_EQ(MemoryText(3 * 1048576 + 600000), "4 Mb");
    EXPECT_EQ(FormatSizeKb(0), "");
    EXPECT_EQ(FormatSizeKb(1536), "2 Kb");
    // From the third part on the version is replaced by "x"; one with two parts stays as it is.
    EXPECT_EQ(ShortVersion("6.1.0.9"), "6.1.x");
    EXPECT_EQ(ShortVersion("6.1"), "6.1");
    // Single blanks stay; a run of two becomes non-breaking ones, since HTML would show it as one.
    // The line break gets a tag and is also kept.
    EXPECT_EQ(EscapeHtml("a&b \"c\" 'd' <e>  f\r\ng"),
              "a&amp;b &quot;c&quot; &#039;d&#039; &lt;e&gt;&nbsp;&nbsp;f<br>\r\ng");
    EXPECT_EQ(GetModuleFolder("/usr/lib/libz.so"), "/usr/lib");
    EXPECT_EQ(GetModuleFolder("/init"), "/");
    EXPECT_EQ(VideoCardText(" Card X ", "1.2", 256u * 1048576), "Card X (driver 1.2 - RAM 256 MB)");
    // An unknown memory size, given as 0, leaves out the RAM part instead of printing 0 MB.
    EXPECT_EQ(VideoCardText("Card X", "1.2", 0), "Card X (driver 1.2)");
    EXPECT_EQ(ThreadCountText(0), "??");
    // The result lies 0x1000 beyond the module's base plus the offset: 0x400000 + 0x1000 + 0x10 =
    // 0x401010.
    EXPECT_EQ(CodeAddress(0x400000, 0x10), 0x401010u);
    EXPECT_TRUE(IsCompatibleVersionWord(6101));
    // The upper end of the accepted range belongs to it: 6200 passes and 6201 does not.
    EXPECT_TRUE(IsCompatibleVersionWord(6200));
    EXPECT_FALSE(IsCompatibleVersionWord(6201));
    EXPECT_FALSE(IsCompatibleVersionWord(6099));
}

TEST(SystemFacts, DiskTextsFollowTheLocale) {
    // Takes a copy of the current default locale. The default holds for the whole process, so it
    // is put back at the end for the tests that follow.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The multiplication comes first, so the value is exactly 12.5 times 1073741824; 25 / 2 on its
    // own would be cut to 12.
    EXPECT_EQ(DiskText(uint64_t{1073741824} * 25 / 2), "12,5 Gb");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(DiskText(uint64_t{1073741824} * 25 / 2), "12.5 Gb");
    EXPECT_EQ(DiskText(uint64_t{1073741824} * 3), "3 Gb");
    // A German desktop, whose C library takes decimal commas too.
    {
        // With this C locale the C library's own number formatting writes a comma too. The text
        // must still follow the Qt locale, and a whole number must still lose its decimals.
        testing_support::ScopedCLocale desktop("de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(DiskText(uint64_t{1073741824} * 25 / 2), "12,5 Gb");
        EXPECT_EQ(DiskText(uint64_t{1073741824} * 3), "3 Gb");
    }
    QLocale::setDefault(saved);
}

TEST(SystemFacts, CapabilitiesAsPrivilegeLines) {
    // The first mask chooses the lines and the second tells which of them are ON. Bits 0 and 5 are
    // cap_chown and cap_kill; the second mask holds bit 0 alone, so cap_kill is OFF.
    const std::string lines = CapabilityLines(0b100001, 0b000001);
    EXPECT_EQ(lines, "cap_chown                       - ON\r\n"
                     "cap_kill                        - OFF\r\n");
    // Bits that are set in the second mask alone give no line.
    EXPECT_EQ(CapabilityLines(0, ~uint64_t{0}), "");
}

TEST(SystemFacts, ProcessorAndSystemNames) {
    EXPECT_EQ(
        ProcessorNameOf("processor\t: 0\nvendor_id\t: GenuineX\nmodel name\t: Fast CPU 3 GHz\n"),
        "Fast CPU 3 GHz");
    // Without a model name the text is put together from the vendor, family, model and stepping;
    // with the vendor alone just that is used, and an empty text gives a fixed one.
    EXPECT_EQ(
        ProcessorNameOf("vendor_id\t: GenuineX\ncpu family\t: 6\nmodel\t\t: 85\nstepping\t: 7\n"),
        "GenuineX - Family 6 Model 85 Stepping 7");
    EXPECT_EQ(ProcessorNameOf("vendor_id : V\n"), "V");
    EXPECT_EQ(ProcessorNameOf(""), "Unknown processor");
    EXPECT_EQ(
        WindowsNameOf("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", true),
        "Debian GNU/Linux 12 (bookworm) (64 bit)");
    // Without a system description the name falls back to "Linux", and the flag decides whether
    // the bits are added.
    EXPECT_EQ(WindowsNameOf("", false), "Linux");
}

TEST(SystemFacts, NetworkTexts) {
    TAdapterFacts a;
    a.Address = "192.168.1.2";
    a.Mask = "255.255.255.0";
    a.Gateway = "192.168.1.1";
    a.Dns = {"10.0.0.53"};
    TAdapterFacts b;
    b.Dhcp = true;
    b.Address = "10.1.2.3";
    b.DnsKnown = false;
    const TNetworkTexts one = FormatNetworkTexts({a});
    // Each number of an address is padded to three digits, so addresses have equal length and line
    // up when several are joined.
    EXPECT_EQ(one.IP, "192.168.001.002");
    EXPECT_EQ(one.DHCP, "OFF             ");
    EXPECT_EQ(one.DNS1, "010.000.000.053");
    // A missing server is written as zeros rather than left empty, which keeps one entry for each
    // adapter.
    EXPECT_EQ(one.DNS2, "000.000.000.000");
    // Each text lists the adapters in the order given, joined by " - ", so the same place in each
    // text belongs to the same adapter.
    const TNetworkTexts two = FormatNetworkTexts({a, b});
    EXPECT_EQ(two.IP, "192.168.001.002 - 010.001.002.003");
    EXPECT_EQ(two.DHCP, "OFF              - ON              ");
    EXPECT_EQ(two.Gateway, "192.168.001.001 - 000.000.000.000");
    EXPECT_EQ(two.DNS1, "010.000.000.053 - 000.000.000.000");
    EXPECT_EQ(FormatNetworkTexts({}).IP, "");
}

TEST(SystemFacts, PriorityClasses) {
    // A higher nice value means a lower priority, so 5 and 19 lie below normal and -5 and -20
    // above it.
    EXPECT_EQ(PriorityClassName(PriorityClassOf(0, SCHED_OTHER)), "Normal");
    EXPECT_EQ(PriorityClassName(PriorityClassOf(5, SCHED_OTHER)), "Below-Normal");
    EXPECT_EQ(PriorityClassName(PriorityClassOf(19, SCHED_OTHER)), "Low");
    EXPECT_EQ(PriorityClassName(PriorityClassOf(-5, SCHED_OTHER)), "Above-Normal");
    EXPECT_EQ(PriorityClassName(PriorityClassOf(-20, SCHED_OTHER)), "High");
    // The real-time policy decides here: the nice value is 0, as in the "Normal" case.
    EXPECT_EQ(PriorityClassName(PriorityClassOf(0, SCHED_FIFO)), "Real-Time");
    EXPECT_EQ(PriorityClassName(0), "");
}

TEST(SystemFacts, VersionNotesAndLibraryFileNames) {
    std::string d, v;
    ASSERT_TRUE(ParseVersionNote(BuildVersionNote("Language-file editor", "1.2.3.4"), d, v));
    EXPECT_EQ(d, "Language-file editor");
    EXPECT_EQ(v, "1.2.3.4");
    auto cut = BuildVersionNote("abc", "1");
    // A note that ends too early must be refused as a whole, just like the three stray bytes
    // below.
    cut.resize(cut.size() - 6);
    EXPECT_FALSE(ParseVersionNote(cut, d, v));
    EXPECT_FALSE(ParseVersionNote({1, 2, 3}, d, v));
    // Lexmill carries its note; a shared library is named after its version.
    GetFileVersionTexts(std::string(KX_BINARY_DIR) + "/lexmill/Lexmill", d, v);
    EXPECT_FALSE(d.empty());
    EXPECT_FALSE(v.empty());
    for (const auto& m : platform::loadedModules()) {
        if (m.Path.find("libQt6Core.so") == std::string::npos)
            continue;
        GetFileVersionTexts(m.Path, d, v);
        EXPECT_EQ(v.rfind("6.", 0), 0u) << v;
        // The description still held Lexmill's text from the call before, so this also shows that
        // the function clears what it cannot find.
        EXPECT_TRUE(d.empty());
    }
}

TEST(SystemFacts, ListsOfModulesAndProcesses) {
    TMishapModulesList modules;
    RefreshModulesList(modules);
    ASSERT_GT(modules.Count(), 2u);
    // Strictly ascending handles mean that the list is sorted and holds no module twice.
    for (size_t i = 1; i < modules.Count(); ++i)
        EXPECT_LT(modules.Items(i - 1).Handle, modules.Items(i).Handle);
    const size_t count = modules.Count();
    RefreshModulesList(modules);
    // Refreshing replaces the entries; if it added to them, the count would double.
    EXPECT_EQ(modules.Count(), count);

    TMishapProcessesList processes;
    RefreshProcessesList(processes);
    // The index is signed because -1 stands for a process that is not in the list.
    const int own = processes.FindProcess(static_cast<uint32_t>(getpid()));
    ASSERT_GE(own, 0);
    EXPECT_GE(processes.Items[static_cast<size_t>(own)].Threads, 1u);
    EXPECT_GT(processes.Items[static_cast<size_t>(own)].Memory, 0u);
    EXPECT_EQ(processes.FindProcess(0xFFFFFFF0u), -1);
    EXPECT_EQ(GetParentProcessID(), static_cast<uint32_t>(getppid()));
}

// These values differ between machines, so mostly their unit or their presence is checked. Calls
// without an expectation just have to return.
TEST(SystemFacts, LiveValuesSmoke) {
    std::string total, available;
    GetMemoryTexts(total, available);
    EXPECT_NE(total.find(" Mb"), std::string::npos);
    GetDiskTexts(total, available);
    // The same two strings are used again, so the new unit also shows that the memory texts were
    // replaced.
    EXPECT_NE(total.find(" Gb"), std::string::npos);
    EXPECT_FALSE(GetComputerNameText().empty());
    EXPECT_FALSE(GetWindowsName().empty());
    EXPECT_FALSE(GetWindowsBuild().empty());
    EXPECT_FALSE(GetProcessorName().empty());
    EXPECT_FALSE(GetUserLogonName().empty());
    EXPECT_GT(SystemUpTimeDays(), 0);
    GetNetworkTexts();
    GetVideoCardText();
    // The library's own answer, asked directly.
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    // The make and model come first and the printer's name is used when there are none; without a
    // default printer the expected text is empty.
    const QString model = printer.makeAndModel().isEmpty() ? printer.printerName()
                                                           : printer.makeAndModel();
    EXPECT_EQ(GetPrinterText(), printer.isNull() ? std::string() : model.toStdString());
    GetTokenPrivileges();
    EXPECT_FALSE(GetSystemLanguage().empty());
    EXPECT_FALSE(GetSystemCharset().empty());
    std::printf("computer %s, %s, %s, %s\n", GetComputerNameText().c_str(),
                GetWindowsName().c_str(), GetProcessorName().c_str(), GetDisplayModeText().c_str());
}

} // namespace system_info_test
