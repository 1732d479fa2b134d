/*
 * Checks how module data is built, parsed and found in files, and how the list of loaded modules
 * keeps its records. The builders produce a block of magic, version, header bytes, options and
 * debug data, which the tests parse directly or append to a file for LoadDebugInformation to find.
 * Damaged, foreign or missing data must give false and leave no debug data in the record. Parsing
 * also sets the process-wide LastMishapVersion, and the file tests switch on the shared trace log,
 * so their fixture resets it.
 */
#include "faultlog/config-build/module_data.h"
#include "faultlog/config-build/tests/old_streams.h"
#include "faultlog/config-build/trace_log.h"
#include "faultlog/core/module_data.h"
#include "faultlog/core/tests/file_bytes.h"

#include "platform/process_info.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace module_data_test {
using namespace faultlog_config;

// Eight different bytes, so reading them one place off or in another order would show in the
// comparison.
const std::array<uint8_t, 8> kHeader = {1, 2, 3, 4, 5, 6, 7, 8};

std::vector<uint8_t> optionsWithHost(const std::string& host) {
    TMishapModuleOptions o("m", false);
    o.SMTPHost = host;
    o.ExceptionClassName = {"EFoo"};
    o.ExceptionMessage = {"Foo!"};
    return o.StreamBytes();
}

TEST(OldModuleData, SectionBytesOfEachVersionAreRead) {
    const std::vector<uint8_t> debug = {9, 8, 7};
    // The options are written in this build's layout for each of these numbers. 460 and 600 lie
    // above 454 and are still read.
    for (uint16_t version : {uint16_t{454}, uint16_t{450}, uint16_t{460}, uint16_t{600}}) {
        SCOPED_TRACE(version);
        const auto data = BuildOldModuleData(version, kHeader, optionsWithHost("mx"), debug);
        // From 450 on the rest is one zlib block.
        EXPECT_EQ(data[14], 0x78);
        TMishapModuleInfo r;
        ASSERT_TRUE(ParseOldModuleData(data, false, r));
        EXPECT_EQ(r.DataVersion, version);
        EXPECT_EQ(LastMishapVersion.load(), version);
        EXPECT_EQ(r.HeaderBytes, kHeader);
        EXPECT_EQ(r.Options->SMTPHost, "mx");
        EXPECT_EQ(r.Options->ExceptionMessage, std::vector<std::string>{"Foo!"});
        ASSERT_TRUE(r.DebugData);
        EXPECT_EQ(*r.DebugData, debug);
    }
}

TEST(OldModuleData, UncompressedBefore450) {
    const auto stream = old_streams::olderStream(440, 1, 30, 1, "smtp");
    const auto data = BuildOldModuleData(440, kHeader, stream, std::vector<uint8_t>{6});
    // Fourteen bytes stand before the options. After them come four bytes of debug length and the
    // one debug byte, which makes five.
    EXPECT_EQ(data.size(), 14u + stream.size() + 5u);
    TMishapModuleInfo r;
    ASSERT_TRUE(ParseOldModuleData(data, false, r));
    // The stream holds send option 1, which in this older layout means the SMTP client because a
    // host is named as well. With an empty host it would be read as the e-mail client.
    EXPECT_EQ(r.Options->EMailSendOptions, faultlog::esoSMTPClient);
    EXPECT_EQ(r.Options->EMailMessage, "Msg");
    EXPECT_EQ(*r.DebugData, std::vector<uint8_t>{6});
}

TEST(OldModuleData, WhatIsNotThisBuildsIsNotRead) {
    auto good = BuildOldModuleData(454, kHeader, optionsWithHost("mx"), std::vector<uint8_t>{1});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto newerMagic = good;
    // The magic is stored with its lowest byte first, so index 3 is its top byte.
    newerMagic[3] = 0x10; // 0x100FAB10
    auto badZlib = good;
    // Six bytes into the zlib data, which starts at 14, so the magic, the version and the header
    // stay intact and only unpacking can fail.
    badZlib[20] ^= 0xFF;
    auto cut = good;
    // Zlib data closes with a four-byte checksum; three of those bytes are missing here.
    cut.resize(good.size() - 3);
    const Case cases[] = {
        {"newer magic", newerMagic},
        {"bad zlib", badZlib},
        {"cut zlib", cut},
        {"cut header", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMishapModuleInfo r;
        EXPECT_FALSE(ParseOldModuleData(c.bytes, false, r));
        EXPECT_FALSE(r.DebugData);
    }
}

TEST(OldModuleData, DebugLengthBeyondTheDataIsNotRead) {
    auto stream = optionsWithHost("mx");
    faultlog::TByteWriter w;
    w.U32(0x000FAB10);
    w.U16(440);
    w.Bytes(kHeader.data(), kHeader.size());
    w.Bytes(stream);
    w.U32(100);
    w.U8(1);
    TMishapModuleInfo r;
    EXPECT_FALSE(ParseOldModuleData(w.Data(), false, r));
    EXPECT_EQ(r.Options->SMTPHost, "");
}

// Activates the trace log by hand, so that the calls made while loading a file are recorded
// without a debugger.
struct OldModuleFiles : ::testing::Test {
    QTemporaryDir dir;
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    void SetUp() override {
        ResetTraceLogForTesting();
        ActivateInterlanLog();
    }
    void TearDown() override { ResetTraceLogForTesting(); }
};

TEST_F(OldModuleFiles, FileEndPlacementIsReadAndLogged) {
    const std::string file = path("module.so");
    const auto block =
        BuildOldFileEndData(454, kHeader, optionsWithHost("end"), std::vector<uint8_t>{4, 5});
    // The block must be the last thing in the file, with any bytes in front of it.
    file_bytes::writeAll(file,
                         std::string("ELF-ish body") + std::string(block.begin(), block.end()));
    // Data at the end of a file is found by the second check alone, which is why loading has to
    // try both.
    EXPECT_FALSE(IsMishapLogModule(file));
    EXPECT_TRUE(IsMishapLogModule_Old(file));
    TMishapModuleInfo r;
    // The file is taken from the record, so the name has to be set before loading.
    r.FileName = file;
    r.Options = std::make_unique<TMishapModuleOptions>(file, false);
    ASSERT_TRUE(LoadDebugInformation(r));
    EXPECT_EQ(r.Options->SMTPHost, "end");
    EXPECT_EQ(*r.DebugData, (std::vector<uint8_t>{4, 5}));
    bool entry = false, exit = false;
    for (const std::string& line : TraceLogLines()) {
        entry = entry || line.find("  LoadDebugInformation('" + file + "')") != std::string::npos;
        exit = exit || line.find("  LoadDebugInformation=(True)") != std::string::npos;
    }
    EXPECT_TRUE(entry);
    EXPECT_TRUE(exit);
}

TEST_F(OldModuleFiles, UnreadableOrForeignFilesCarryNoData) {
    const std::string newer = path("newer.so");
    faultlog::TModuleDataContent content;
    content.Version = 454;
    auto block = faultlog::BuildFileEndData(content); // the newer builds' magic
    file_bytes::writeAll(newer, std::string(block.begin(), block.end()));
    const std::string damaged = path("damaged.so");
    block = BuildOldFileEndData(454, kHeader, optionsWithHost("x"), {});
    block[4] ^= 0xFF; // a header byte: fine; now break the length word
    // Sets the lowest and the highest byte of the length, which makes it at least 0x7F0000FF, far
    // more than the file holds.
    block[block.size() - 8] = 0xFF;
    block[block.size() - 5] = 0x7F;
    file_bytes::writeAll(damaged, std::string(block.begin(), block.end()));
    // Two files with unusable blocks, a path that does not exist and a folder: all four end in
    // false, without an exception.
    for (const std::string& file : {newer, damaged, path("missing.so"), dir.path().toStdString()}) {
        SCOPED_TRACE(file);
        TMishapModuleInfo r;
        r.FileName = file;
        r.Options = std::make_unique<TMishapModuleOptions>(file, false);
        EXPECT_FALSE(LoadDebugInformation(r));
        // A failed load leaves the version the record started with, not one taken from the
        // rejected block.
        EXPECT_EQ(r.DataVersion, MishapLogCurrentVersion);
        EXPECT_FALSE(r.DebugData);
    }
}

TEST(OldModulesList, LightRecordsAreMadeAgainInFull) {
    const auto modules = platform::loadedModules();
    ASSERT_FALSE(modules.empty());
    const uintptr_t handle = modules[0].Base;
    TMishapModulesList list;
    TMishapModuleInfo* light = list.RegisterModule(handle, true);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->ModuleKind, mtUnknown);
    EXPECT_TRUE(light->Functions.empty());
    EXPECT_EQ(light->DataVersion, MishapLogCurrentVersion);
    EXPECT_EQ(light->FileName, modules[0].Path);
    // Asking by handle replaces the light record with a full one, so the test goes on with the new
    // pointer and no longer reads the old one. The count stays at 1, and a second request gives
    // the same record.
    TMishapModuleInfo* full = list.ModuleByHandle(handle);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->ModuleKind, mtProgram);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.ModuleByHandle(handle), full);
    // The handle is already in the list, so nothing is added and null comes back.
    EXPECT_EQ(list.RegisterModule(handle, "", false), nullptr);
}

} // namespace module_data_test
