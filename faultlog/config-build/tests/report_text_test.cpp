// The older report text from fixed values, against a golden file (KX_UPDATE_GOLDEN=1 writes it
// anew), and the rules that differ from the core's report.
#include "faultlog/config-build/options.h"
#include "faultlog/config-build/report_text.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace report_text_test {
using namespace faultlog_config;

// The comparison is byte for byte: both streams are binary, so the report's CR LF line ends arrive
// unchanged. A golden file that cannot be opened leaves the expected text empty, so the check
// fails for a report that has text.
void expectGolden(const std::string& name, const std::string& text) {
    const std::string path =
        std::string(KX_SOURCE_DIR) + "/faultlog/config-build/tests/golden/" + name;
    // The temporary stream closes at the end of this statement, so the new bytes are on file
    // before it is opened again for reading.
    if (std::getenv("KX_UPDATE_GOLDEN"))
        std::ofstream(path, std::ios::binary) << text;
    std::ifstream in(path, std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(text, expected.str()) << "golden file " << name;
}

TOldGeneralValues values() {
    TOldGeneralValues v;
    v[AppStartDate] = "Tue, 5 Mar 2024 14:03:07 +0100";
    v[AppName] = "Carrier";
    v[AppVersionNumber] = "4.4-kx";
    v[AppParameters] = "\"DEBUG\" \"a b\"";
    v[ExcDate] = "Tue, 5 Mar 2024 15:05:10 +0100";
    v[ExcAddress] = "00005555555551AC";
    v[ExcModule] = "carrier";
    v[ExcType] = "std::invalid_argument";
    // Gives "negative." with a full stop, the form the report prints.
    v[ExcMessage] = OldReportMessage("negative");
    v[ActCtlsFormClass] = "QDialog";
    v[ActCtlsFormText] = "Options";
    v[CmpName] = "bench-7";
    v[CmpUser] = "kim";
    v[CmpTotalMemory] = "15872 Mb";
    v[CmpFreeMemory] = "8110 Mb";
    v[OSType] = "Linux 6.1";
    v[OSLanguage] = "English";
    return v;
}

std::vector<TOldStackRow> stackRows() {
    // The first row has the address that values() gives as ExcAddress, written there with 16
    // digits.
    return {{4, 0x5555555551AC, "carrier", "carrier.cpp", "", "kx_old_target", 14},
            {1, 0x555555555300, "carrier", "", "", "", 0}, // detail 1: never listed
            {3, 0x7FFFF7A00000, "libc.so.6", "", "", "__libc_start_main", 0}};
}

std::vector<TOldModuleRow> moduleRows() {
    return {{0x555555554000, "/opt/app/carrier", "Carrier", "4.4-kx", 81920},
            {0x7FFFF7A00000, "/lib/libc.so.6", "", "", 2000000}};
}

TEST(OldReport, FullTextMatchesTheGoldenFile) {
    TMishapModuleOptions options("carrier", false);
    const std::string text = JoinOldReport(BuildOldGeneralText(options, values()),
                                           BuildOldCallStackTable(options, stackRows()) +
                                               BuildOldModulesTable(options, moduleRows()),
                                           "Registers:\r\n");
    expectGolden("old_report.txt", text);
    // rfind from position 0 can match only at the start, so this checks a prefix. It and the next
    // check still say something when the golden file was just written from the same text.
    EXPECT_EQ(text.rfind("MishapLog 4.5.4\r\n\r\nApplication:\r\n", 0), 0u);
    EXPECT_EQ(text.find("555555555300"), std::string::npos);
}

TEST(OldReport, GroupsWithoutShownItemsGoAndNumbersCountHiddenItems) {
    TMishapModuleOptions options("carrier", false);
    // With no bit set every group goes, and the version line with its empty line is all that
    // remains.
    options.ShowOptions = 0;
    EXPECT_EQ(BuildOldGeneralText(options, values()), "MishapLog 4.5.4\r\n\r\n");
    // Each item has one bit, at the position of its enum value. Type stays 2.4 and Language 5.4
    // although each is the only item shown in its group: hidden items and groups keep their
    // numbers.
    options.ShowOptions = 1u << ExcType | 1u << OSLanguage;
    EXPECT_EQ(BuildOldGeneralText(options, values()),
              "MishapLog 4.5.4\r\n\r\nException:\r\n---------------------------------\r\n"
              "  2.4 Type: std::invalid_argument\r\n\r\nOperating System:\r\n"
              "-----------------------\r\n  5.4 Language: English\r\n");
}

TEST(OldReport, ValuesOfThisBuild) {
    // A full stop is added only where the text does not end with one, and an empty message becomes
    // a fixed sentence.
    EXPECT_EQ(OldReportMessage("negative"), "negative.");
    EXPECT_EQ(OldReportMessage("done."), "done.");
    EXPECT_EQ(OldReportMessage(""), "Unknown error message.");
    const faultlog::TDateTime t = faultlog::EncodeDateTime(2026, 12, 13, 3, 46, 5);
    // The offset is in minutes and is only written behind the time, which is not shifted: -300
    // gives -0500 and the hour stays 03.
    EXPECT_EQ(OldDateText(t, 60), "Sun, 13 Dec 2026 03:46:05 +0100");
    EXPECT_EQ(OldDateText(t, -300), "Sun, 13 Dec 2026 03:46:05 -0500");
    EXPECT_EQ(OldDateText(t, 600), "Sun, 13 Dec 2026 03:46:05 +1000");
    EXPECT_EQ(OldDateText(t, 0), "Sun, 13 Dec 2026 03:46:05 +0000");
    EXPECT_EQ(OldParametersText({"DEBUG", "a b"}), "\"DEBUG\" \"a b\"");
    EXPECT_EQ(OldParametersText({}), "");
}

} // namespace report_text_test
