// The HX2 editor in the Kanterix main window, talking over a real serial port to a simulated HX2
// panel on a pseudo-terminal: read, write, clock and a silent panel.
#include "app/entry.h"
#include "app/form2.h"
#include "app/main_form.h"
#include "app/small_forms.h"
#include "box_left_up.h"
#include "editor_link_fixture.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/hx2/hx2_tcfg.h"
#include "editors/register_all.h"
#include "link/checksum.h"
#include "link/protocol/panel_clock.h"
#include "platform/program_folder.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/testing/test_support.h"
#include "tests/sim/simulated_panel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string_view>

namespace hx2_link_test {

using editors::hx2::THX13_cfg;

namespace {

using Bytes = EditorLinkTest::Bytes;

class Hx2Link : public EditorLinkTest {
protected:
    Hx2Link() : EditorLinkTest(sim::PanelModel::HX2) {}
    void SetUp() override {
        editors::RegisterAll();
        StartMainWindow();
        MainForm->HX1v31Click();
        editor = qobject_cast<THX13_cfg*>(MainForm->EditorHX2.data());
        ASSERT_NE(editor, nullptr);
        dialogs.clear();
    }

    Bytes editorImage() {
        editor->BuildImage();
        return Bytes(editor->ConfigImage.begin(), editor->ConfigImage.begin() + 8192);
    }
    // The panel's image read with Read.
    void readFromPanel(const Bytes& img) {
        panel.setImage(img);
        MainForm->ReadDevice1Click();
        ASSERT_TRUE(dialogShown("Configuration was received"));
    }
    // What the panel holds after Write, without block 1's Crc16 that it keeps behind the check
    // word.
    Bytes writtenToPanel() {
        dialogs.clear();
        MainForm->ToolButton13Click();
        EXPECT_TRUE(dialogShown("Configuration was sent"));
        Bytes held = panel.image();
        EXPECT_EQ(held.size(), 8192u);
        held.resize(8192);
        held[4096] = held[4097] = 0;
        return held;
    }
    // A .tcfg file of a plain image.
    static Bytes fileOf(const Bytes& img) {
        editors::hx2::ConfigImageHX2 plain;
        std::copy(img.begin(), img.end(), plain.begin());
        return editors::hx2::EncodeTcfg(plain);
    }

    THX13_cfg* editor = nullptr;
};

TEST_F(Hx2Link, WriteThenReadBringsTheImageBack) {
    EXPECT_FALSE(editor->Timer2->isActive());
    editor->Edit2->setText("0A1F");
    editor->Edit6->setText("apn.example");
    const Bytes written = editorImage();

    MainForm->ToolButton13Click();
    ASSERT_TRUE(dialogShown("Configuration was sent"));
    EXPECT_EQ(panel.imagesWritten(), 1);
    // The panel keeps block 1's Crc16 in the two bytes of no setting behind the check word.
    Bytes held = panel.image();
    ASSERT_EQ(held.size(), 8192u);
    held[4096] = held[4097] = 0;
    EXPECT_EQ(held, written);
    EXPECT_FALSE(editor->Timer1->isActive());
    EXPECT_FALSE(Form1->isVisible());

    ASSERT_TRUE(waitUntil([] { return !MainForm->Port().Connected(); })); // idle timer

    // The editor forgets; a read from the panel brings the values back.
    editor->Edit2->setText("0000");
    editor->Edit6->setText("other");
    dialogs.clear();
    panel.setVersionText("HX1-v3.7");
    MainForm->ReadDevice1Click();
    EXPECT_EQ(editor->Timer1->interval(), 1000);
    ASSERT_TRUE(dialogShown("Configuration was received"))
        << (dialogs.texts().empty() ? "" : dialogs.texts()[0].toStdString());
    EXPECT_EQ(dialogs.texts().size(), 1u);
    EXPECT_EQ(editor->Edit2->text(), "0A1F");
    EXPECT_EQ(editor->Edit6->text(), "apn.example");
    EXPECT_EQ(MainForm->StatusText(3), "HX1-v3.7");
    EXPECT_EQ(editorImage(), written);
    EXPECT_TRUE(waitUntil([] { return !MainForm->Port().Connected(); })); // idle timer
}

TEST_F(Hx2Link, ADamagedReadLeavesTheEditorAlone) {
    editor->Edit2->setText("BEEF");
    panel.setFaults({.corruptReadAt = 4098 + 100}); // block 2
    MainForm->ReadDevice1Click();
    ASSERT_TRUE(dialogShown("Invalid Data"));
    EXPECT_EQ(editor->Edit2->text(), "BEEF");
}

TEST_F(Hx2Link, AWriteErrorEndsTheExchangeWhileItsBoxIsUp) {
    panel.setFaults({.writeErrorAtBlock = 2});
    BoxLeftUp user;
    MainForm->ToolButton13Click();
    ASSERT_TRUE(waitUntil([&] { return user.seen.size() == 1; }));
    EXPECT_EQ(user.seen[0].text, "Write ERROR");
    EXPECT_TRUE(user.seen[0].disconnected);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(panel.imagesWritten(), 0);
    // The next exchange opens the port again.
    panel.setFaults({});
    dialogs.clear();
    MainForm->ToolButton13Click();
    EXPECT_TRUE(waitUntil([&] { return user.seen.size() == 2; }));
    EXPECT_EQ(user.seen[1].text, "Configuration was sent");
    EXPECT_EQ(panel.imagesWritten(), 1);
}

TEST_F(Hx2Link, ASilentPanelIsNotRespondingAfterOneSecond) {
    panel.setFaults({.silent = true});
    QElapsedTimer waited;
    waited.start();
    MainForm->ReadDevice1Click();
    ASSERT_TRUE(dialogShown("Device Not Responding", 3000));
    EXPECT_GE(waited.elapsed(), 1000);
    EXPECT_FALSE(MainForm->Port().Connected());
    EXPECT_EQ(MainForm->Session().CfgRxMode, 0);
}

// What a panel or another tool may hold in the fields with an input rule, beyond what a user can
// type there: "+", "*" and "#" in telephone numbers, numbers longer than an edit's typing limit,
// an hour of three digits, accented texts (Windows-1252 bytes). The check word is made again.
Bytes storedValuesImage(Bytes img) {
    auto text = [&](size_t at, size_t slot, std::string_view t) {
        std::fill_n(img.begin() + at, slot, 0);
        std::copy(t.begin(), t.end(), img.begin() + at);
    };
    auto u16 = [&](size_t at, unsigned v) {
        img[at] = uint8_t(v);
        img[at + 1] = uint8_t(v >> 8);
    };
    for (int k = 0; k < 6; ++k)
        text(1024 + 18 * k, 18, "+37062000000" + std::to_string(k));
    text(1024 + 18 * 5, 18, "*123#+37062000001"); // 17 characters fill the slot
    u16(26, 65535);                               // Ping Interval, typed at most 4 long
    u16(344, 65535);                              // Bell Cut-off
    u16(114, 300);                                // Test Period, typed at most 2 long
    img[330] = 255;                               // Max number of dialing
    u16(116, 123); // Test time hours: "123:07" is longer than the edit's 5
    img[112] = 7;
    u16(124, 0xBEEF);
    for (size_t i = 0; i < 4; ++i)
        img[284 + i] = uint8_t(255 - i);
    u16(276, 65535);
    text(28, 5, "1a2b"); // PIN
    text(144, 50, "Z\xfcrich-Ost.apn");
    for (size_t i = 0; i < 40; i += 13) {
        uint8_t* tel = img.data() + 1792 + 19 * i + 2;
        std::fill_n(tel, 17, 0);
        std::memcpy(tel, "+370620000000", 13);
    }
    text(512, 4, "1A3");                         // zone 1's Contact ID code
    text(4098, 21, "Z\xfcrich-Ost 5\x80 Alarm"); // zone 1's alarm text, "Zürich-Ost 5€ Alarm"
    const uint32_t crc = devlink::Crc32(img.data(), 4092);
    for (int b = 0; b < 4; ++b)
        img[4092 + b] = uint8_t(crc >> (8 * b));
    return img;
}

TEST_F(Hx2Link, StoredValuesSurviveReadWriteOpenAndSave) {
    const Bytes img = storedValuesImage(editorImage());
    readFromPanel(img);
    // Shown as the panel holds them.
    EXPECT_EQ(editor->Edit15->text(), "+370620000004");
    EXPECT_EQ(editor->Edit16->text(), "*123#+37062000001");
    EXPECT_EQ(editor->Edit32->text(), "65535");
    EXPECT_EQ(editor->MaskEdit1->text(), "123:07");

    // Written back unchanged.
    EXPECT_EQ(writtenToPanel(), img);

    // A file holding them, opened and saved, is the same file.
    const Bytes file = fileOf(img);
    editor->Edit15->setText("1");
    dialogs.clear();
    EXPECT_EQ(openAndSaveAs(file), file);
    EXPECT_EQ(editor->Edit15->text(), "+370620000004");

    // A number the user edits keeps its digits only, and nothing else changes.
    editor->ShowPage(22);
    typeAtEnd(editor->Edit15, "9");
    EXPECT_EQ(editor->Edit15->text(), "3706200000049");
    Bytes edited = editorImage();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&edited[1024 + 18 * 4])), "3706200000049");
    std::copy_n(img.begin() + 1024 + 18 * 4, 18, edited.begin() + 1024 + 18 * 4);
    std::copy_n(img.begin() + 4092, 4, edited.begin() + 4092);
    EXPECT_EQ(edited, img);
}

// Values as long as their slots hold, longer than the editor lets the user type: texts and
// numbers that fill their slot without a terminator, event texts of 17 to 21 characters. The check
// word is made again.
Bytes fullSlotsImage(Bytes img) {
    auto put = [&](size_t at, size_t slot, std::string_view text) {
        EditorLinkTest::putSlot(img, at, slot, text);
    };
    auto text = [](char first, size_t length) { return EditorLinkTest::longText(first, length); };
    for (int k = 0; k < 6; ++k)
        put(1024 + 18 * k, 18, "+370620000001234" + std::to_string(10 + k)); // 18: the whole slot
    put(1024 + 18 * 4, 18, "+3706200000012345");                             // 17 characters
    put(28, 5, "12345");                                                     // PIN
    put(144, 50, text('A', 50));                                             // APN
    put(200, 30, text('L', 30));                                             // Login
    put(236, 30, text('P', 30));                                             // Password
    put(288, 20, "*99***1#+37062000012");                                    // Dial Tel
    // The data crypting password, two copies of one text as the editor writes them.
    put(133, 7, text('S', 7));
    put(308, 7, text('S', 7));
    for (size_t i = 0; i < 8; ++i) {
        put(512 + 4 * i, 4, "1A3F");
        put(4098 + 21 * i, 21, text(char('a' + i), 21));
        put(4352 + 21 * i, 21, text(char('A' + i), 21 - i % 5));
    }
    for (size_t i = 0; i < 12; ++i) {
        put(1280 + 4 * i, 4, "9876");
        put(5120 + 21 * i, 21, text(char('K' + i), 17 + i % 5)); // 17 .. 21 characters
    }
    for (size_t i = 0; i < 40; ++i) {
        put(1792 + 19 * i + 2, 17, "+3706200001234567");
        put(4864 + 5 * i, 5, "12345");
    }
    const uint32_t crc = devlink::Crc32(img.data(), 4092);
    for (int b = 0; b < 4; ++b)
        img[4092 + b] = uint8_t(crc >> (8 * b));
    return img;
}

TEST_F(Hx2Link, ValuesFillingTheirSlotsSurviveReadWriteOpenAndSave) {
    const Bytes img = fullSlotsImage(editorImage());
    readFromPanel(img);
    EXPECT_EQ(editor->Edit5->text(), "+37062000000123410");
    EXPECT_EQ(editor->Edit15->text(), "+3706200000012345");
    EXPECT_EQ(editor->Edit1->text(), "*99***1#+37062000012");
    EXPECT_EQ(writtenToPanel(), img);

    // Opened from a file after the shipped defaults, and saved: nothing is called damaged.
    const Bytes file = fileOf(img);
    editor->ReadConfigFile((QString(KX_BINARY_DIR) + "/app/DefaultConfig/HX1v3_Default.tcfg"));
    EXPECT_NE(editorImage(), img);
    dialogs.clear();
    EXPECT_EQ(openAndSaveAs(file), file);
    EXPECT_EQ(editor->Edit5->text(), "+37062000000123410");
    EXPECT_EQ(dialogs.requests().size(), 2u); // the two file dialogs: no message
}

TEST_F(Hx2Link, PanelClockIsSetAndRead) {
    devlink::SetPanelClockSource([] { return QDateTime(QDate(2031, 1, 2), QTime(7, 8, 9)); });
    editor->Button1->click();
    ASSERT_TRUE(panel.waitFor([&] { return panel.clockSets() == 1; }, 3000));
    EXPECT_EQ(panel.clock(), (std::array<uint8_t, 6>{31, 1, 2, 7, 8, 9}));

    panel.setClock({5, 3, 9, 14, 5, 0});
    ASSERT_TRUE(waitUntil([] { return !MainForm->Port().Connected(); }));
    editor->Button2->click();
    ASSERT_TRUE(waitUntil([&] { return editor->Label51->text() == "05/03/09 14:05:00"; }));
    EXPECT_FALSE(editor->Timer2->isActive());
    EXPECT_TRUE(dialogs.texts().empty());
}

} // namespace

// The progress window is let to show before the write keeps the program busy (the user's input
// waits meanwhile): the main window closed then only hides, and the write goes on whole.
TEST_F(Hx2Link, AWriteGoesOnWholeWhenTheWindowIsClosedAsItsProgressShows) {
    editor->Edit2->setText("0A1F");
    const Bytes image = editorImage();
    bool delivered = false;
    QTimer::singleShot(0, editor, [&] {
        delivered = Form1->isVisible();
        MainForm->close();
    });
    MainForm->ToolButton13Click();
    EXPECT_TRUE(delivered) << "the close came after the progress' wait";
    ASSERT_TRUE(dialogShown("Configuration was sent"));
    Bytes held = panel.image();
    ASSERT_EQ(held.size(), 8192u);
    held[4096] = held[4097] = 0;
    EXPECT_EQ(held, image);
    EXPECT_EQ(panel.imagesWritten(), 1);
}

} // namespace hx2_link_test
