/*
 * Checks the options record: its defaults, its stream in this build's layout and in older ones,
 * copying, shared storage and the exception filters. Streams come either from StreamBytes on a
 * filled record or from olderStream, and LoadFromStream reads them by the version it is given. A
 * good stream must be used up exactly, since a field too many or too few would shift what follows.
 * A bad one must be refused and leave the defaults in place. Comparing StreamBytes of two records
 * covers the fields that are not checked by name.
 */
#include "faultlog/config-build/options.h"

#include "classlib/format/errors.h"
#include "faultlog/config-build/tests/old_streams.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace options_test {
using namespace faultlog_config;
using faultlog::TByteReader;
using faultlog::TByteWriter;
using old_streams::olderStream;

// Sets values that differ from the defaults, so a field skipped on reading or copying shows up.
// Active and ModuleName are left out, because neither Assign nor the stream carries them over.
void fillDistinct(TMishapModuleOptions& o) {
    o.SMTPFrom = "from@x";
    o.SMTPHost = "mail.x";
    o.SMTPUserID = "user";
    o.SMTPPassword = "pw";
    o.SMTPPort = 587;
    o.TerminateBtnOperation = tbTerminate;
    o.FreezeActivate = true;
    o.FreezeTimeout = 17;
    o.FreezeMessage = "Stuck";
    o.MishapLogLook = false;
    o.ShowOptions = 0x00123456;
    // Three classes but two messages on purpose: the lists are paired by index, and the stream
    // test checks how the gap is filled.
    o.ExceptionClassName = {"EDivByZero", "EAccessViolation", "EThird"};
    o.ExceptionMessage = {"Division", "Access"};
    // The number in the text shows which slot it belongs to, so texts shifted by one place cannot
    // pass.
    for (size_t i = 0; i < kMessageTypeCount; ++i)
        o.CustomizedTexts[i] = "T" + std::to_string(i);
    o.ActivateLog = false;
    o.ActivateHandle = false;
    o.ShowExceptionDialog = false;
    o.AppendLogs = true;
    o.AttachScreenshot = true;
    o.SMTPShowDialog = false;
    o.ShowTerminateBtn = false;
    o.SaveLogFile = false;
    o.SendEntireLog = true;
    o.LogOptions = loNoDuplicateErrors | loAppendReproduceText;
    o.ForegroundTab = ftCPU;
    o.ErrorsNumberToSave = 5;
    o.ErrorsNumberToShowTerminateBtn = 9;
    o.OutputPath = "/tmp/out";
    o.EMailAddresses = "a@b";
    o.EMailSubject = "Subject";
    o.EMailMessage = "Body\r\nline";
    o.EMailSendOptions = faultlog::esoSMTPServer;
}

TEST(OldOptions, DefaultsOfTheRecord) {
    TMishapModuleOptions o("prog", false);
    EXPECT_EQ(o.ModuleName, "prog");
    EXPECT_EQ(o.SMTPPort, 25);
    EXPECT_EQ(o.TerminateBtnOperation, tbRestart);
    EXPECT_EQ(o.FreezeTimeout, 60);
    EXPECT_EQ(o.FreezeMessage, "The application seems to be frozen.");
    EXPECT_EQ(o.ShowOptions, 0xFFFFFFFFu);
    // Only checked for being filled, not for a certain text.
    EXPECT_FALSE(o.SMTPFrom.empty());
    EXPECT_EQ(o.ErrorsNumberToSave, 32);
    EXPECT_EQ(o.EMailSendOptions, faultlog::esoNoSend);
    EXPECT_EQ(o.GetCustomizedTexts(0), "Information.");
    EXPECT_EQ(o.GetCustomizedTexts(52), "Line");
    EXPECT_EQ(o.GetCustomizedTexts(70), "Memory Dump");
    // The index after the last text gives an empty string and does not throw.
    EXPECT_EQ(o.GetCustomizedTexts(71), "");
}

TEST(OldOptions, StreamOf454RoundTrips) {
    TMishapModuleOptions source("a", false);
    fillDistinct(source);
    const auto bytes = source.StreamBytes();
    TMishapModuleOptions read("b", false);
    TByteReader r(bytes);
    ASSERT_TRUE(read.LoadFromStream(r, 454));
    EXPECT_TRUE(r.AtEnd());
    // Writing the loaded record again must give the same bytes. That also holds for the filters: a
    // missing third message and the empty one put in its place are written alike.
    EXPECT_EQ(read.StreamBytes(), bytes);
    EXPECT_EQ(read.GetCustomizedTexts(70), "T70");
    EXPECT_EQ(read.FreezeTimeout, 17);
    // The shorter list is padded with empty texts.
    EXPECT_EQ(read.ExceptionClassName.size(), 3u);
    EXPECT_EQ(read.ExceptionMessage, (std::vector<std::string>{"Division", "Access", ""}));
    // A text whose first CR LF would be its end loses it; one inside stays.
    EXPECT_EQ(read.EMailMessage, "Body\r\nline");
}

TEST(OldOptions, EachOlderLayoutIsReadByItsVersion) {
    // The first five fields go into olderStream, the last four are what the reader must make of
    // them.
    struct Case {
        uint16_t version;
        uint8_t dialogByte;
        int32_t timeout;
        uint8_t sendOptions;
        std::string host;
        bool dialog;
        int32_t timeoutRead;
        uint8_t sendRead;
        uint16_t port;
    };
    // Below 450 the dialog byte is inverted, so 1 reads as false. Versions 420 and 421 hold the
    // timeout in thousandths, so 45000 becomes 45, while 422 and later hold it as read; 400 and
    // 402 have none and keep 60. Below 450 a send option other than 0 becomes the SMTP client if a
    // host is given and the e-mail client if not; from 450 on it is taken as it stands. The port
    // exists from 450 on, otherwise 25 stays.
    const Case cases[] = {
        {400, 1, 0, 3, "", false, 60, faultlog::esoEmailClient, 25},
        {402, 0, 0, 1, "", true, 60, faultlog::esoEmailClient, 25},
        {420, 0, 45000, 2, "smtp", true, 45, faultlog::esoSMTPClient, 25},
        {421, 0, 30000, 0, "smtp", true, 30, faultlog::esoNoSend, 25},
        {422, 0, 30, 1, "smtp", true, 30, faultlog::esoSMTPClient, 25},
        {449, 1, 30, 0, "", false, 30, faultlog::esoNoSend, 25},
        {450, 1, 30, 3, "", true, 30, faultlog::esoSMTPServer, 2525},
        {454, 0, 30, 2, "h", false, 30, faultlog::esoSMTPClient, 2525},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const auto bytes = olderStream(c.version, c.dialogByte, c.timeout, c.sendOptions, c.host);
        TMishapModuleOptions o("m", false);
        TByteReader r(bytes);
        ASSERT_TRUE(o.LoadFromStream(r, c.version));
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(o.ShowExceptionDialog, c.dialog);
        EXPECT_EQ(o.FreezeTimeout, c.timeoutRead);
        EXPECT_EQ(o.EMailSendOptions, c.sendRead);
        EXPECT_EQ(o.SMTPPort, c.port);
        EXPECT_EQ(o.ShowOptions, 0x7Fu);
        EXPECT_EQ(o.OutputPath, "/out");
        ASSERT_EQ(o.ExceptionClassName.size(), 1u);
        EXPECT_EQ(o.ExceptionMessage[0], "Foo!");
        EXPECT_EQ(o.EMailMessage, "Msg");
        EXPECT_EQ(o.ErrorsNumberToSave, 7);
        // olderStream writes this byte as 0 only above 402, so versions 400 and 402 keep the
        // default, true.
        EXPECT_EQ(o.MishapLogLook, c.version <= 402);
        // Texts a layout lacks keep their defaults.
        for (int id : {8, 14, 15, 23, 53, 70})
            EXPECT_EQ(o.GetCustomizedTexts(id), OldLayoutHasText(c.version, id)
                                                    ? "T" + std::to_string(id)
                                                    : kDefaultMessageTexts[size_t(id)])
                << id;
    }
}

TEST(OldOptions, CutStreamIsNotTakenAndLeavesDefaults) {
    TMishapModuleOptions source("a", false);
    fillDistinct(source);
    const auto bytes = source.StreamBytes();
    // The cuts range from nothing at all to a single missing byte at the end.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{40}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        TMishapModuleOptions o("m", false);
        TByteReader r(std::span<const uint8_t>(bytes).first(cut));
        EXPECT_FALSE(o.LoadFromStream(r, 454));
        // The source has port 587. Even when only the last byte is missing, 25 must remain, so
        // values read before the break may not reach the record.
        EXPECT_EQ(o.SMTPPort, 25);
        EXPECT_TRUE(o.ExceptionClassName.empty());
        EXPECT_EQ(o.GetCustomizedTexts(3), kDefaultMessageTexts[3]);
    }
}

TEST(OldOptions, HugeFilterCountIsRefused) {
    TMishapModuleOptions source("a", false);
    auto bytes = source.StreamBytes();
    // The count sits after OutputPath; rewrite it as a lie about the rest of the stream.
    TMishapModuleOptions probe("p", false);
    probe.OutputPath = "MARK";
    const auto marked = probe.StreamBytes();
    const std::string text(marked.begin(), marked.end());
    // Texts are stored xor 0x62, so a search for the plain letters would find nothing. M, for
    // example, is 0x4D and becomes 0x2F.
    const size_t at = text.find(std::string("\x2f\x23\x30\x29")); // "MARK" xor 0x62
    ASSERT_NE(at, std::string::npos);
    auto lying = marked;
    // The four bytes FF FF FF 7F, lowest first, give a count of 2147483647. The load has to refuse
    // it instead of making lists of that size.
    lying[at + 4] = 0xFF;
    lying[at + 5] = 0xFF;
    lying[at + 6] = 0xFF;
    lying[at + 7] = 0x7F;
    TMishapModuleOptions o("m", false);
    TByteReader r(lying);
    EXPECT_FALSE(o.LoadFromStream(r, 454));
}

TEST(OldOptions, AssignCopiesAllButActiveAndName) {
    TMishapModuleOptions source("a", false);
    fillDistinct(source);
    // Active is true by default, so it has to differ here for the test to tell whether Assign
    // copies it.
    source.Active = false;
    TMishapModuleOptions copy("b", false);
    copy.Assign(&source);
    EXPECT_EQ(copy.StreamBytes(), source.StreamBytes());
    EXPECT_TRUE(copy.Active);
    EXPECT_EQ(copy.ModuleName, "b");
    EXPECT_THROW(copy.Assign(nullptr), classlib::EConvertError);
}

// Counts the writes of the shared data instead of making them. A call from the base constructor
// does not arrive here, because the derived part does not exist yet at that point.
struct CountingOptions : TMishapModuleOptions {
    using TMishapModuleOptions::TMishapModuleOptions;
    int stores = 0;
    void StoreSharedData() override { ++stores; }
};

TEST(OldOptions, SharedDataIsWrittenOnceAfterABulkChange) {
    CountingOptions o("m", true);
    o.stores = 0;
    o.SetSMTPHost("x");
    EXPECT_EQ(o.stores, 1);
    TMishapModuleOptions source("s", false);
    o.Assign(&source);
    // One setter made one write. Assign changes many fields and adds only one more, and so does
    // loading a stream, which gives 3 in the end.
    EXPECT_EQ(o.stores, 2);
    const auto bytes = source.StreamBytes();
    TByteReader r(bytes);
    o.LoadFromStream(r, 454);
    EXPECT_EQ(o.stores, 3);
    // Built with false, the record is not shared, and a setter writes nothing.
    CountingOptions unshared("m", false);
    unshared.SetSMTPHost("x");
    EXPECT_EQ(unshared.stores, 0);
}

TEST(OldOptions, FiltersMatchByClassOrAncestorInListOrder) {
    TMishapModuleOptions o("m", false);
    o.ExceptionClassName = {"logic_error", "invalid_argument"};
    o.ExceptionMessage = {"first", "second"};
    const std::invalid_argument e("x");
    // Both filters fit, since invalid_argument derives from logic_error. The first in the list
    // wins, even though the second names the class exactly. The names are compared without std::
    // in front.
    EXPECT_EQ(o.IndexOfFilter(faultlog::TObjectRef::Of(e)), 0);
    const std::runtime_error other("y");
    // runtime_error is no descendant of logic_error, so no filter fits and the index is -1.
    EXPECT_EQ(o.IndexOfFilter(faultlog::TObjectRef::Of(other)), -1);
}

} // namespace options_test
