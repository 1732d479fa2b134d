/*
 * Exercises the options record: its binary stream in old and current layouts, its defaults,
 * copying, exception filters and the choice of the log file's path. Old streams come from
 * oldStream and are read with an explicit version, while loads without one are preceded by setting
 * the global LastMishapVersion. For copies, fillEverything moves the streamed fields off their
 * defaults, and comparing StreamBytes then shows a lost field as a difference. Fields outside the
 * stream, such as Active, ReproduceText and the AuxText members, are checked one by one. The path
 * tests change XDG_DATA_HOME for the whole process and put the old value back.
 */
#include "classlib/component/stream_value.h"
#include "classlib/format/errors.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/version.h"
#include "options_fixtures.h"
#include "platform/process_info.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace options_test {

using namespace faultlog;
using options_fixtures::oldStream;
using options_fixtures::textOf;

namespace {

// Gives the stored form of one string: a four-byte count, then the coded characters.
std::vector<uint8_t> coded(const std::string& text) {
    TByteWriter w;
    WriteCodedString(w, text);
    return w.Take();
}

uint32_t countOf(const std::vector<uint8_t>& bytes) {
    // The count is stored low byte first. The top byte is widened to unsigned before the shift,
    // since shifting it as an int could reach the sign bit. The vector must hold at least four
    // bytes.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
}

void load(TMishapModuleOptions& o, const std::vector<uint8_t>& bytes, uint16_t version) {
    TByteReader r(bytes);
    o.LoadFromStream(r, version);
}

// A text equals "T" plus its id only if it came from the fixture at the right place, so this
// counts the texts that were read and not shifted. Defaults left in place do not count.
int textsFromFixture(const TMishapModuleOptions& o) {
    int n = 0;
    for (size_t id = 0; id < kCustomizedTextCount; ++id)
        n += o.CustomizedTexts[id] == textOf(static_cast<int>(id)) ? 1 : 0;
    return n;
}

// Every streamed field away from its default.
void fillEverything(TMishapModuleOptions& o) {
    o.SMTPFrom = "from@example.org";
    o.SMTPHost = "smtp.example.org";
    o.SMTPUserID = "user";
    o.SMTPPassword = "pw";
    o.SMTPPort = 2525;
    o.ProxyAddress = "proxy";
    o.ProxyLogin = "pl";
    o.ProxyLoginPassword = "plp";
    o.ProxyServerPort = 3128;
    o.TrackerLogin = "tl";
    o.TrackerLoginPassword = "tlp";
    o.TrackerAssignee = "ta";
    o.TrackerProjectName = "tp";
    o.TrackerCategoryName = "tc";
    o.TrackerTrialCode = "tt";
    o.ArchivePassword = "ap";
    o.BuildFlags = 0x7;
    o.TerminateBtnOperation = 1;
    o.FreezeActivate = true;
    o.FreezeTimeout = 17;
    // Six different bytes, so that two exchanged ones would show.
    o.ShowOptions = {1, 2, 3, 4, 5, 6};
    o.DialogStyle = 3;
    // The four numbers differ from each other, so a filter read back with fields exchanged does
    // not compare equal.
    o.ExceptionFilterList.Add({false, "EConvertError", "msg", 1, 2, 3, 4});
    o.ExceptionFilterList.Add({true, "EAbort", "", 2, 0, 1, 0});
    for (size_t i = 0; i < kCustomizedTextCount; ++i)
        o.CustomizedTexts[i] = "text " + std::to_string(i);
    o.TextsLanguage = "Deutsch";
    o.ActivateLog = true;
    o.ActivateHandle = false;
    o.AppendLogs = true;
    o.SaveLogFile = false;
    o.LogOptions = 0x0F;
    o.SendFlags = 0x03FF;
    o.ForegroundTab = 4;
    // Written straight to the field, because SetErrorsNumberToSave would turn 0 into 1.
    o.ErrorsNumberToSave = 0;
    // A negative value shows that the sign survives the stream.
    o.ErrorsNumberToShowTerminateBtn = -3;
    o.OutputPath = "/var/log/x.mhf";
    o.EMailAddresses = "a@b";
    o.EMailSubject = "subject";
    o.EMailMessage = "body";
    o.EMailSendOptions = esoSMTPServer;
    o.WebUploadKind = 6;
    o.ExtraAttachments = "x;y";
    o.DialogFlags = 0x0270;
    o.DialogAutoCloseSeconds = 12;
    o.SupportPageAddress = "http://s";
    o.WebPageTemplate = "<p><%HTML_TAG%></p>";
    o.CrashLimitAction = 1;
    o.CrashLimitCount = 4;
    o.CrashLimitMinutes = 8;
    o.CallStackFlags = 0x1C;
    o.BehaviourFlags = 0x01A7;
    o.LeakFlags = 0x03;
    o.WebServerAddress = "web";
    o.WebServerPort = 81;
    o.WebLoginPassword = "wlp";
    o.WebLogin = "wl";
}

} // namespace

TEST(OptionsRecord, DefaultsHoldTheTextsAndTheErrorPage) {
    TMishapModuleOptions o("");
    EXPECT_EQ(o.ModuleHandle, 0u);
    EXPECT_EQ(o.WebPageTemplate.size(), 299u);
    // The offset is that of the line break before the tag, not of the tag itself. The page uses CR
    // LF breaks.
    EXPECT_EQ(o.WebPageTemplate.find("\r\n            <%HTML_TAG%>\r\n"), 192u);
    EXPECT_EQ(o.CustomizedTexts[4],
              "An error has occurred during program execution.\r\nPlease read the following "
              "information for further details.");
    EXPECT_EQ(o.CustomizedTexts[153], "");
    // All 48 switches are on by default.
    EXPECT_EQ(o.ShowOptions, (TShowOptions{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(o.TextsLanguage, "English");
}

TEST(OptionsRecord, StringsLoseOnlyAFinalFirstLineBreak) {
    struct Case {
        std::string text;
        // A CR LF is dropped if it is the first in the text and also ends it. "abc\r\n" keeps 3
        // characters, but "a\r\nb\r\n" keeps all 6, since its first break is in the middle. A lone
        // "\n" is no such break and stays.
        uint32_t count;
    } cases[] = {{"abc\r\n", 3}, {"a\r\nb\r\n", 6}, {"\r\n", 0},
                 {"x", 1},       {"\n", 1},         {"ab\r\ncd", 6}};
    for (const auto& c : cases) {
        const auto bytes = coded(c.text);
        EXPECT_EQ(countOf(bytes), c.count) << c.text;
        ASSERT_EQ(bytes.size(), 4 + c.count);
        // Each character is stored XORed with 0x62, so 'a' (0x61) becomes 0x03.
        for (uint32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(bytes[4 + i], static_cast<uint8_t>(c.text[i] ^ 0x62));
        TByteReader r(bytes);
        EXPECT_EQ(ReadCodedString(r), c.text.substr(0, c.count));
    }
    // A count of 0 or less is the empty string; a count beyond the end takes what is left.
    for (int32_t count : {0, -5}) {
        TByteWriter w;
        w.I32(count);
        w.U8('a' ^ 0x62);
        TByteReader r(w.Data());
        EXPECT_EQ(ReadCodedString(r), "");
    }
    TByteWriter w;
    w.I32(1000);
    w.U8('a' ^ 0x62);
    TByteReader r(w.Data());
    EXPECT_EQ(ReadCodedString(r), "a");
}

TEST(OptionsRecord, RoundTripInTheCurrentLayout) {
    TMishapModuleOptions source("");
    fillEverything(source);
    TMishapModuleOptions copy("Other.so");
    // The stream carries none of these fields, so the load has to leave them as set here.
    copy.Active = false;
    copy.ReproduceText = "kept";
    copy.AuxText1 = "aux";
    const uintptr_t handle = copy.ModuleHandle;
    // The load below is given no version, so the layout is set here first.
    LastMishapVersion = 6101;
    const auto bytes = source.StreamBytes();
    TByteReader reader(bytes);
    copy.LoadFromStream(reader);
    // Reaching the end shows that the reader takes exactly as many bytes as the writer produced.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(copy.StreamBytes(), source.StreamBytes());
    EXPECT_EQ(copy.ErrorsNumberToSave, 0); // as stored
    // Equal bytes alone would not reveal a value that writing drops, so filters and texts are also
    // compared directly.
    EXPECT_EQ(copy.ExceptionFilterList.Items(0), source.ExceptionFilterList.Items(0));
    EXPECT_EQ(copy.CustomizedTexts, source.CustomizedTexts);
    EXPECT_FALSE(copy.Active);
    EXPECT_EQ(copy.ModuleName, "Other.so");
    EXPECT_EQ(copy.ModuleHandle, handle);
    EXPECT_EQ(copy.ReproduceText, "kept");
    EXPECT_EQ(copy.AuxText1, "aux");
    EXPECT_EQ(copy.AuxText2, "");
}

TEST(OptionsRecord, TextCountsOfEveryLayout) {
    // The versions stand on both sides of each change. The number of texts grows by 1 at 420, by 1
    // at 421, by 29 at 450, by 24 at 500 and by 64 at 6000.
    const std::pair<uint16_t, int> counts[] = {{300, 39},  {419, 39},   {420, 40},  {421, 41},
                                               {449, 41},  {450, 70},   {499, 70},  {500, 94},
                                               {5999, 94}, {6000, 158}, {6101, 158}};
    for (auto [version, count] : counts) {
        EXPECT_EQ(LayoutTextCount(version), count) << version;
        TMishapModuleOptions o("");
        load(o, oldStream(version), version);
        EXPECT_EQ(textsFromFixture(o), count) << version;
        // Below 6000 the stream has an extra string, "dropped", just before the place of text 68.
        // Keeping it would shift the texts that follow. Below 450 there is no text 68, so the
        // default stays.
        EXPECT_EQ(o.CustomizedTexts[68], version >= 450 ? textOf(68) : "Total Memory") << version;
    }
}

TEST(OptionsRecord, OldLayoutsReadTheirFields) {
    // Holds the results that vary between layouts; values common to them are checked directly in
    // the loop.
    struct Case {
        uint16_t version;
        // The fixture stores 3 from version 401 on. It comes out as 5 in the rows below 6000 and
        // as 3 in 6101, while 400 stores no tab and keeps 0.
        uint8_t foregroundTab;
        // Versions 403 to 499 store a switch for 0x0040, which turns 0x018F into 0x01CF. Version
        // 5000 stores just the low byte, 0xCD, and 6101 the full word.
        uint16_t dialogFlags;
        // 0x0051 stands where the layout has no send switches. In 454 they turn 0x0004 on, 0x0010
        // off and 0x0001 on, which gives 0x0045. In 5000 the stored 0xFFFF loses 0x0200.
        uint16_t sendFlags;
        // The stored byte is 1 in each layout, but 421 reads it as the SMTP client, because that
        // layout has a host.
        uint8_t emailSendOptions;
        int32_t freezeTimeout;
        std::string smtpFrom;
        uint16_t smtpPort;
        uint8_t terminateBtn;
    } cases[] = {
        // Before 420 there is no SMTP host, so the old "send" switch means the mail client.
        {400, 0, 0x018F, 0x0051, esoEmailClient, 60, kDefaultSMTPFrom, 25, 2},
        {402, 5, 0x018F, 0x0051, esoEmailClient, 60, kDefaultSMTPFrom, 25, 2},
        {410, 5, 0x01CF, 0x0051, esoEmailClient, 60, kDefaultSMTPFrom, 25, 2},
        {421, 5, 0x01CF, 0x0051, esoSMTPClient, 60, kDefaultSMTPFrom, 25, 1}, // 60000 ms
        {454, 5, 0x01CF, 0x0045, esoEmailClient, 45, "from@example.org", 2525, 1},
        {5000, 5, 0x00CD, 0xFDFF, esoEmailClient, 45, "from@example.org", 2525, 1},
        {6101, 3, 0xABCD, 0xFFFF, esoEmailClient, 45, "from@example.org", 2525, 1},
    };
    for (const auto& c : cases) {
        TMishapModuleOptions o("");
        // The 421 layout counts the timeout in milliseconds, so its 60000 comes out as 60, while
        // the 45 of later layouts is taken as seconds.
        load(o, oldStream(c.version, true, true, "Frozen!", c.version == 421 ? 60000 : 45),
             c.version);
        SCOPED_TRACE(c.version);
        EXPECT_TRUE(o.ActivateLog);
        EXPECT_FALSE(o.ActivateHandle);
        EXPECT_TRUE(o.AppendLogs);
        // The fixture stores "off" from 401 on; version 400 has no such field and keeps the
        // default, on.
        EXPECT_EQ(o.SaveLogFile, c.version < 401);
        EXPECT_EQ(o.ForegroundTab, c.foregroundTab);
        EXPECT_EQ(o.DialogFlags, c.dialogFlags);
        EXPECT_EQ(o.SendFlags, c.sendFlags);
        EXPECT_EQ(o.EMailSendOptions, c.emailSendOptions);
        EXPECT_EQ(o.FreezeTimeout, c.freezeTimeout);
        EXPECT_EQ(o.FreezeActivate, c.version >= 420);
        EXPECT_EQ(o.SMTPFrom, c.smtpFrom);
        EXPECT_EQ(o.SMTPHost, c.version >= 420 ? "smtp.example.org" : "");
        EXPECT_EQ(o.SMTPPort, c.smtpPort);
        EXPECT_EQ(o.TerminateBtnOperation, c.terminateBtn);
        EXPECT_EQ(o.DialogStyle, c.version >= 6000 ? 3 : 2);
        // Loading takes the stored 0 as it is and does not raise it to 1 as the setter does.
        EXPECT_EQ(o.ErrorsNumberToSave, 0);
        EXPECT_EQ(o.ErrorsNumberToShowTerminateBtn, 7);
        EXPECT_EQ(o.OutputPath, "/logs");
        EXPECT_EQ(o.EMailMessage, "Body");
        // The old freeze message becomes the frozen-application text.
        EXPECT_EQ(o.CustomizedTexts[156], c.version >= 420 && c.version < 6000 ? "Frozen!"
                                          : c.version >= 6000
                                              ? textOf(156)
                                              : "The application seems to be frozen.");
        // Stops here on a wrong count, because the lines below use both filters.
        ASSERT_EQ(o.ExceptionFilterList.Count(), 2u);
        const auto& f0 = o.ExceptionFilterList.Items(0);
        const auto& f1 = o.ExceptionFilterList.Items(1);
        // Filters before 6000 store just a class and a message. The rest is filled in: active,
        // scope 2, and a dialog kind that depends on whether there is a message.
        if (c.version < 6000) {
            EXPECT_TRUE(f0.Active);
            EXPECT_EQ(f0.ScopeKind, 2);
            EXPECT_EQ(f0.DialogKind, 0); // no message
            EXPECT_EQ(f1.DialogKind, 2); // a message
            EXPECT_EQ(f1.HandlerKind, 0);
            EXPECT_EQ(o.TextsLanguage, "English");
        } else {
            EXPECT_FALSE(f0.Active);
            EXPECT_EQ(f0.DialogKind, 4);
            EXPECT_EQ(o.TextsLanguage, "Deutsch");
        }
    }
}

TEST(OptionsRecord, LayoutsFrom500Before6000EndWithTheirFlagsAdjusted) {
    for (uint16_t version : {500, 5999}) {
        TMishapModuleOptions o("");
        load(o, oldStream(version), version);
        // These layouts store one byte of dialog flags, so the high byte has to be cleared and not
        // left at its default.
        EXPECT_EQ(o.DialogFlags >> 8, 0);
        EXPECT_EQ(o.BehaviourFlags, 0x00DC);
        EXPECT_EQ(o.SendFlags & 0x0200, 0);
        // The stored value is 0x03; reading adds 0x10.
        EXPECT_EQ(o.CallStackFlags, 0x13);
        EXPECT_EQ(o.LeakFlags, 0x1E); // not in these layouts
        EXPECT_EQ(o.WebUploadKind, 4);
        EXPECT_EQ(o.ExtraAttachments, "a.txt;b.txt");
    }
}

TEST(OptionsRecord, OldSwitchesTurnOffTheDialogAndTheTerminateButton) {
    // Versions 400 and 449 store the dialog switch inverted compared with 454, yet all three must
    // end with style 0.
    for (uint16_t version : {400, 449, 454}) {
        TMishapModuleOptions o("");
        load(o, oldStream(version, false, false), version);
        EXPECT_EQ(o.DialogStyle, 0) << version;
        // From 421 on the stream also holds an operation of 1. The switch comes after it and, when
        // off, overrides it with 0.
        EXPECT_EQ(o.TerminateBtnOperation, 0) << version;
    }
    TMishapModuleOptions o("");
    // Version 5000 still has the terminate switch but no dialog switch, so only the button is
    // checked.
    load(o, oldStream(5000, true, false), 5000);
    EXPECT_EQ(o.TerminateBtnOperation, 0);
}

TEST(OptionsRecord, ShowOptionsRulesMoveOldBits) {
    // Lists the set bits in rising order, counted from the low bit of the first byte: bit 12 is
    // 0x10 in byte 1.
    auto bitsOf = [](const TShowOptions& s) {
        std::vector<int> bits;
        for (int i = 0; i < 48; ++i)
            if (s[static_cast<size_t>(i / 8)] >> (i % 8) & 1)
                bits.push_back(i);
        return bits;
    };
    auto single = [](int bit) {
        TShowOptions s{};
        s[static_cast<size_t>(bit / 8)] = static_cast<uint8_t>(1u << (bit % 8));
        return s;
    };
    // The 24 bits that rule A sets even when no old bit is on.
    const std::vector<int> setByA = {4,  5,  9,  12, 13, 14, 15, 22, 23, 24, 25, 30,
                                     31, 32, 33, 34, 35, 41, 42, 43, 44, 45, 46, 47};
    EXPECT_EQ(bitsOf(ConvertShowOptionsRuleA({})), setByA);
    // Pairs of an old bit and its new place; old bit 4, for example, moves to bit 6.
    const std::pair<int, int> movesA[] = {{0, 0},   {3, 3},   {4, 6},   {6, 8},
                                          {7, 10},  {8, 11},  {9, 16},  {14, 21},
                                          {15, 26}, {18, 29}, {19, 36}, {23, 40}};
    for (auto [from, to] : movesA) {
        auto bits = bitsOf(ConvertShowOptionsRuleA(single(from)));
        // One more bit than for empty input: an old bit turns on exactly one new bit, and its new
        // place is not among those already set.
        EXPECT_EQ(bits.size(), setByA.size() + 1) << from;
        EXPECT_NE(std::find(bits.begin(), bits.end(), to), bits.end()) << from << " -> " << to;
    }
    const std::vector<int> setByB = {5, 9, 12, 13, 14, 15, 22, 23, 24, 25, 33, 34, 35, 40, 47};
    EXPECT_EQ(bitsOf(ConvertShowOptionsRuleB({})), setByB);
    // Rule B has its own table: old bit 4 stays at 4 here, where rule A moves it to 6. Old bit 32
    // lies in a fifth byte, which the streams from 500 on have and earlier ones lack.
    const std::pair<int, int> movesB[] = {{4, 4},   {5, 6},   {7, 8},   {8, 10},  {9, 11},
                                          {10, 16}, {15, 21}, {16, 26}, {22, 32}, {23, 36},
                                          {26, 39}, {27, 41}, {32, 46}};
    for (auto [from, to] : movesB) {
        auto bits = bitsOf(ConvertShowOptionsRuleB(single(from)));
        EXPECT_EQ(bits.size(), setByB.size() + 1) << from;
        EXPECT_NE(std::find(bits.begin(), bits.end(), to), bits.end()) << from << " -> " << to;
    }
    // Read through the stream: all four old bytes set give every bit.
    TMishapModuleOptions o("");
    load(o, oldStream(454), 454);
    EXPECT_EQ(o.ShowOptions, (TShowOptions{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(OptionsRecord, ErrorsNumberToSaveSetterAndStream) {
    TMishapModuleOptions o("");
    o.SetErrorsNumberToSave(0);
    EXPECT_EQ(o.ErrorsNumberToSave, 1);
    o.SetErrorsNumberToSave(5);
    EXPECT_EQ(o.ErrorsNumberToSave, 5);
    TMishapModuleOptions source("");
    source.ErrorsNumberToSave = 0;
    // The record held 5 before, so the 0 can come only from the stream.
    load(o, source.StreamBytes(), 6101);
    EXPECT_EQ(o.ErrorsNumberToSave, 0);
}

TEST(OptionsRecord, AssignCopiesAllButTheModuleAndItsSwitch) {
    TMishapModuleOptions source("");
    fillEverything(source);
    source.ReproduceText = "steps";
    source.AuxText3 = "aux3";
    // fillEverything leaves this at 0, which Assign would turn into 1, and the streams compared
    // below would then differ.
    source.ErrorsNumberToSave = 9;
    source.Active = false;
    TMishapModuleOptions target("Target.so");
    target.Assign(&source);
    EXPECT_EQ(target.StreamBytes(), source.StreamBytes());
    EXPECT_EQ(target.ReproduceText, "steps");
    EXPECT_EQ(target.AuxText3, "aux3");
    // The source is inactive, so a target that is still active shows that the switch is not
    // copied.
    EXPECT_TRUE(target.Active);
    EXPECT_EQ(target.ModuleName, "Target.so");
    // Updates begun during the copy must all be ended again, or the count would stay above 0.
    EXPECT_EQ(target.UpdateCount, 0);

    // Copying onto itself must not empty the filters or texts before they are read.
    target.Assign(&target);
    EXPECT_EQ(target.StreamBytes(), source.StreamBytes());
    // Copied through its setter, a limit of 0 becomes 1.
    source.ErrorsNumberToSave = 0;
    target.Assign(&source);
    EXPECT_EQ(target.ErrorsNumberToSave, 1);
    try {
        // A null source raises an error with this exact text; FAIL catches the case where nothing
        // is thrown.
        target.Assign(nullptr);
        FAIL() << "no error";
    } catch (const classlib::EConvertError& e) {
        EXPECT_STREQ(e.what(), "Impossible to assign nil as TMishapModuleOptions.");
    }
}

TEST(OptionsRecord, SetToDefaultOptionsClearsFiltersAndAuxTexts) {
    TMishapModuleOptions o("");
    fillEverything(o);
    o.AuxText2 = "x";
    o.SetToDefaultOptions();
    TMishapModuleOptions fresh("");
    // Comparing with a fresh record covers all streamed defaults without listing them. AuxText2 is
    // not in the stream and needs its own check.
    EXPECT_EQ(o.StreamBytes(), fresh.StreamBytes());
    EXPECT_EQ(o.ExceptionFilterList.Count(), 0u);
    EXPECT_EQ(o.AuxText2, "");
}

TEST(OptionsRecord, TextsExpandTheirVariables) {
    TMishapModuleOptions o("");
    setenv("KX_OPTIONS_TEST", "value", 1);
    // The last percent sign has no partner, so it is kept as plain text.
    o.SetCustomizedTexts(txtFrozen, "A %KX_OPTIONS_TEST% and 100%");
    EXPECT_EQ(o.GetCustomizedTexts(txtFrozen), "A value and 100%");
    // 158 is one past the last text id. Ids outside the range give an empty string.
    EXPECT_EQ(o.GetCustomizedTexts(158), "");
    EXPECT_EQ(o.GetCustomizedTexts(-1), "");
}

TEST(OptionsRecord, FiltersMatchByClassAndScope) {
    TMishapModuleOptions o("");
    o.ExceptionFilterList.Add({false, "EConvertError", "", 0, 0, 0, 0});
    o.ExceptionFilterList.Add({true, "Exception", "", 1, 0, 0, 0});
    o.ExceptionFilterList.Add({true, " econverterror ", "", 2, 0, 0, 0});
    const classlib::EConvertError error("bad");
    const TObjectRef ref = TObjectRef::Of(error);
    // Entry 0 names the right class but is inactive. With true the search stops at entry 1, which
    // matches through an ancestor; with false it passes that one and finds entry 2. The two differ
    // in their first number, 1 and 2.
    EXPECT_EQ(o.ExceptionFilterList.IndexOfMatch(ref, true), 1);
    EXPECT_EQ(o.ExceptionFilterList.IndexOfMatch(ref, false), 2);
    const std::runtime_error other("x");
    // A std::runtime_error is neither of the named classes nor derived from them, so no filter
    // applies.
    EXPECT_EQ(o.ExceptionFilterList.IndexOfMatch(TObjectRef::Of(other), false), -1);
    o.ExceptionFilterList.Delete(2);
    EXPECT_EQ(o.ExceptionFilterList.Count(), 2u);
    o.ExceptionFilterList.Delete(7); // nothing there
    EXPECT_EQ(o.ExceptionFilterList.Count(), 2u);
}

// The program's own log lies beside it. Another module's never does, even where it could be
// written (a system library folder, to root): it goes to the library's folder of the program.
// A place the options name is taken as it is.
TEST(OptionsRecord, OutputLogFile) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // A null result means the variable was not set, which differs from set but empty and is
    // restored differently.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    // Restores the variable in its destructor, so this also happens when ASSERT_TRUE leaves the
    // test early. It refers to oldData, which is declared earlier and so outlives it.
    struct TRestore {
        const QByteArray& Old;
        ~TRestore() {
            if (Old.isNull())
                unsetenv("XDG_DATA_HOME");
            else
                setenv("XDG_DATA_HOME", Old.constData(), 1);
        }
    } restore{oldData};
    const std::string program = platform::executablePath();
    EXPECT_EQ(TMishapModuleOptions(program).OutputLogFile(""), ChangeFileExt(program, ".mhf"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/lib")));
    // This folder can be written, so the log's absence from it is a matter of choice and not of
    // failure.
    TMishapModuleOptions o(folder + "/lib/libother.so.6");
    // Only the last extension is replaced: libother.so.6 becomes libother.so.mhf.
    EXPECT_EQ(o.OutputLogFile(""),
              folder + "/data/MishapLog/" + ProgramName() + "/libother.so.mhf");
    // The folder must stay empty, so not even a trial file may be left there.
    EXPECT_EQ(QDir(QString::fromStdString(folder + "/lib"))
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{});
    // A path ending in .mhf, in any case of letters, names the file itself; otherwise, as with
    // Other below, it names a folder.
    o.OutputPath = folder + "/Logs/mine.MHF";
    EXPECT_EQ(o.OutputLogFile(""), folder + "/Logs/mine.MHF");
    o.OutputPath = folder + "/Other";
    // Just the name is taken from the argument: its folder is ignored and .exe gives way to .mhf.
    EXPECT_EQ(o.OutputLogFile("/nowhere/Report.exe"), folder + "/Other/Report.mhf");
    // This bit adds more to the name after "Report_".
    o.LogOptions |= 0x08;
    const std::string path = o.OutputLogFile("/nowhere/Report");
    EXPECT_EQ(path.rfind(folder + "/Other/Report_", 0), 0u);
    EXPECT_EQ(path.substr(path.size() - 4), ".mhf");
    // The search starts behind the temporary folder's own path, so it covers what the options and
    // the call added.
    EXPECT_EQ(path.find_first_of("\"*:<>?\\|", folder.size()), std::string::npos);
}

TEST(OptionsRecord, OutputFileMovesAnUnwritablePlaceIntoTheProgramsFolderOfTheLibrary) {
    QTemporaryDir dir;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
    const std::string own = dir.path().toStdString() + "/MishapLog/" + ProgramName() + "/";
    TMishapModuleOptions o("");
    // Even root cannot create folders under /proc, so the move happens whoever runs the test.
    o.OutputPath = "/proc/no-such-place";
    EXPECT_EQ(o.OutputFile("/x/Prog.mhf"), own + "Prog.mhf");
    // An installed program's log: its folder cannot be written, its name stays.
    TMishapModuleOptions installed("/proc/bin/Lexmill");
    EXPECT_EQ(installed.OutputLogFile(""), own + "Lexmill.mhf");
    // Asking for the path has also created the folder.
    EXPECT_TRUE(FolderExists(own));
    if (oldData.isNull())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", oldData.constData(), 1);
}

TEST(OptionsRecord, FilesRoundTripAndFailuresRaiseStreamErrors) {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/options.bin";
    TMishapModuleOptions source("");
    fillEverything(source);
    source.SaveToFile(file);
    TMishapModuleOptions copy("");
    // LoadFromFile is given only a path, and an earlier test may have left another version here.
    LastMishapVersion = kMishapVersion;
    copy.LoadFromFile(file);
    EXPECT_EQ(copy.StreamBytes(), source.StreamBytes());
    EXPECT_THROW(copy.LoadFromFile(dir.path().toStdString() + "/missing.bin"),
                 classlib::EStreamError);
    // Saving does not create missing folders; it raises the same error class as a failed load.
    EXPECT_THROW(source.SaveToFile(dir.path().toStdString() + "/no/such/folder/options.bin"),
                 classlib::EStreamError);
}

} // namespace options_test
