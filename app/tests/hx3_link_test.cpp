// The HX3 editor in the Kanterix main window, talking over a real serial port to a simulated HX3
// panel on a pseudo-terminal: read, write, clock and the failures.
#include "app/entry.h"
#include "app/form2.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "app/small_forms.h"
#include "box_left_up.h"
#include "editor_link_fixture.h"
#include "editors/hx3/hx3_cfg.h"
#include "editors/hx3/hx3_tcfg.h"
#include "editors/register_all.h"
#include "link/protocol/panel_clock.h"
#include "platform/program_folder.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/testing/test_support.h"
#include "tests/sim/simulated_panel.h"

#include <QAction>
#include <QCoreApplication>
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

namespace hx3_link_test {

using editors::hx3::THX3_cfg;

namespace {

using Bytes = EditorLinkTest::Bytes;
const QString kRefusal = "Firmware version is incompatible with configuration software. Please "
                         "update the module or software";

class Hx3Link : public EditorLinkTest {
protected:
    Hx3Link() : EditorLinkTest(sim::PanelModel::HX3) {}
    void SetUp() override {
        editors::RegisterAll();
        StartMainWindow();
        MainForm->HX31Click();
        editor = qobject_cast<THX3_cfg*>(MainForm->EditorHX3.data());
        ASSERT_NE(editor, nullptr);
        dialogs.clear();
    }

    // The image the editor's controls make now (the version word is not the controls').
    Bytes editorImage() {
        editor->BuildImage();
        return Bytes(editor->ConfigImage.begin(), editor->ConfigImage.begin() + 12288);
    }
    // A panel image that differs from the shipped defaults in a few controls.
    Bytes changedImage() {
        const Bytes defaults = editorImage();
        editor->Edit2->setText("12AB");
        editor->Edit35->setText("7");
        Bytes img = editorImage();
        EXPECT_NE(img, defaults);
        std::memcpy(img.data() + 12280, "130517", 6);
        editor->ReadConfigFile((QString(KX_BINARY_DIR) + "/app/DefaultConfig/HX3_Default.tcfg"));
        EXPECT_EQ(editorImage(), defaults);
        dialogs.clear();
        return img;
    }
    static Bytes withoutVersion(Bytes img) {
        std::fill(img.begin() + 12280, img.end(), 0);
        return img;
    }
    // The panel's image read with Read.
    void readFromPanel(const Bytes& img) {
        panel.setImage(img);
        MainForm->ReadDevice1Click();
        ASSERT_TRUE(dialogShown("Configuration was received"));
    }
    // What the panel holds once Write has ended.
    Bytes writtenToPanel() {
        dialogs.clear();
        MainForm->ToolButton13Click();
        EXPECT_TRUE(dialogShown("Configuration was sent"));
        EXPECT_TRUE(waitUntil([] { return MainForm->WriteDevice1->isEnabled(); }));
        return panel.image();
    }
    // A .tcfg file of a panel's image, as the program writes it (with its own version word).
    static Bytes fileOf(const Bytes& img) {
        editors::hx3::ConfigImageHX3 plain;
        const Bytes unversioned = withoutVersion(img);
        std::copy(unversioned.begin(), unversioned.end(), plain.begin());
        return editors::hx3::EncodeTcfg(plain);
    }

    THX3_cfg* editor = nullptr;
};

TEST_F(Hx3Link, ReadFillsTheEditorWithThePanelsImage) {
    EXPECT_FALSE(editor->Timer2->isActive()); // would cut the port a second after opening
    const Bytes img = changedImage();
    panel.setImage(img);
    panel.setVersionText("HX3-v2.1");

    MainForm->ReadDevice1Click();
    EXPECT_TRUE(editor->Timer1->isActive());
    EXPECT_EQ(editor->Timer1->interval(), 3000);
    ASSERT_TRUE(dialogShown("Configuration was received"));
    EXPECT_EQ(dialogs.texts().size(), 1u);
    EXPECT_FALSE(editor->Timer1->isActive());
    EXPECT_EQ(MainForm->StatusText(3), "HX3-v2.1");
    EXPECT_EQ(editor->Edit2->text(), "12AB");
    EXPECT_EQ(editorImage(), withoutVersion(img));
    EXPECT_TRUE(portClosed()); // by the idle timer
    EXPECT_EQ(MainForm->Session().CfgRxMode, 0);

    // Read again at once, while the idle close of the last exchange is still pending: it must
    // not close the port under the new read.
    dialogs.clear();
    MainForm->ReadDevice1Click();
    ASSERT_TRUE(dialogShown("Configuration was received"));
    MainForm->ReadDevice1Click();
    ASSERT_TRUE(waitUntil([&] { return dialogs.texts().size() == 2; }));
    EXPECT_EQ(dialogs.texts()[1], "Configuration was received");
}

TEST_F(Hx3Link, RefusedReadsLeaveTheEditorAlone) {
    struct Case {
        sim::PanelFaults faults;
        const char* version; // at 12280
        QString message;
    };
    const std::vector<Case> cases = {
        {{.corruptReadAt = 4098 + 100}, "130517", "Invalid Data"},
        {{}, "100101", kRefusal},
    };
    for (const Case& c : cases) {
        Bytes img = changedImage();
        std::memcpy(img.data() + 12280, c.version, 6);
        panel.setImage(img);
        panel.setFaults(c.faults);
        const Bytes before = editorImage();
        MainForm->ReadDevice1Click();
        ASSERT_TRUE(dialogShown(c.message)) << c.message.toStdString();
        EXPECT_EQ(editorImage(), before) << c.message.toStdString();
        EXPECT_TRUE(portClosed());
        dialogs.clear();
    }
}

TEST_F(Hx3Link, SilenceAndACutReadEndWithTheTimeout) {
    // A panel that stops half way: the response timer ends the exchange and the raw receive.
    sim::PanelFaults cut;
    cut.dropAfterBytes = 5000;
    panel.setFaults(cut);
    const Bytes before = editorImage();
    MainForm->ReadDevice1Click();
    ASSERT_TRUE(waitUntil([&] { return MainForm->Session().CfgRxCount == 5000; }));
    ASSERT_TRUE(editor->Timer1->isActive());
    editor->Timer1Timer(); // the 3000 ms are up
    ASSERT_TRUE(dialogShown("Device Not Responding"));
    EXPECT_EQ(dialogs.texts().size(), 1u);
    EXPECT_FALSE(MainForm->Port().Connected());
    EXPECT_FALSE(editor->Timer1->isActive());
    EXPECT_EQ(MainForm->Session().CfgRxMode, 0);
    EXPECT_EQ(editorImage(), before);

    // The next read starts clean and succeeds.
    dialogs.clear();
    panel.setFaults({});
    const Bytes img = changedImage();
    panel.setImage(img);
    MainForm->ReadDevice1Click();
    ASSERT_TRUE(dialogShown("Configuration was received"));
    EXPECT_EQ(editorImage(), withoutVersion(img));

    // A silent panel.
    dialogs.clear();
    panel.setFaults({.silent = true});
    MainForm->ReadDevice1Click();
    EXPECT_TRUE(editor->Timer1->isActive());
    editor->Timer1Timer();
    ASSERT_TRUE(dialogShown("Device Not Responding"));
    EXPECT_EQ(dialogs.texts().size(), 1u);
    EXPECT_FALSE(MainForm->Port().Connected());

    // A raw receive left open elsewhere (the JQ8 window has no timer to end it) does not swallow
    // the next read's replies.
    dialogs.clear();
    panel.setFaults({});
    MainForm->Session().CfgRxMode = 1;
    MainForm->Session().CfgRxCount = 12000;
    MainForm->ReadDevice1Click();
    ASSERT_TRUE(dialogShown("Configuration was received"));
    EXPECT_EQ(dialogs.texts().size(), 1u);
}

TEST_F(Hx3Link, WriteDeliversTheEditorsImage) {
    editor->Edit2->setText("BEEF");
    const Bytes img = editorImage();
    MainForm->ToolButton13Click();
    EXPECT_FALSE(MainForm->WriteDevice1->isEnabled());
    EXPECT_FALSE(MainForm->Button6->isEnabled());
    ASSERT_TRUE(dialogShown("Configuration was sent"));
    ASSERT_TRUE(waitUntil([] { return MainForm->WriteDevice1->isEnabled(); }));
    EXPECT_TRUE(portClosed());
    EXPECT_EQ(panel.imagesWritten(), 1);
    EXPECT_EQ(panel.image(), img);
    EXPECT_EQ(dialogs.texts().size(), 1u);
    EXPECT_FALSE(Form1->isVisible());

    const Bytes wire = panel.received();
    const std::string start = std::string("\n\rexit\n\r\n\rCFGDATA\x02", 18);
    ASSERT_GE(wire.size(), 8u + 3 * 4108);
    EXPECT_EQ(std::string(wire.begin(), wire.begin() + 18), start);
    EXPECT_EQ(wire.size(), 8u + 3 * 4108);

    // A second write sends the same bytes: the image is rebuilt from the controls.
    panel.clearReceived();
    dialogs.clear();
    MainForm->ToolButton13Click();
    ASSERT_TRUE(dialogShown("Configuration was sent"));
    ASSERT_TRUE(waitUntil([] { return MainForm->WriteDevice1->isEnabled(); }));
    EXPECT_EQ(panel.received(), wire);
}

TEST_F(Hx3Link, WriteFailures) {
    struct Case {
        sim::PanelFaults faults;
        std::vector<QString> messages;
        int blocksWritten;
    };
    const std::vector<Case> cases = {
        // the panel's error: one box says it
        {{.writeErrorAtBlock = 2}, {"Write ERROR"}, 2},
        // the line drops in the middle of block 2: no answer within 2000 ms
        {{.dropAfterBytes = 2000, .dropBlock = 2}, {"Device Not Responding"}, 1},
    };
    const size_t twoBlocks = 8 + 2 * (10 + 4096 + 2); // block 3 is never sent
    for (const Case& c : cases) {
        panel.setFaults(c.faults);
        dialogs.clear();
        const int blocksBefore = panel.blocksWritten();
        MainForm->ToolButton13Click();
        ASSERT_TRUE(waitUntil([&] { return dialogs.texts().size() == c.messages.size(); }));
        ASSERT_TRUE(waitUntil([] { return MainForm->WriteDevice1->isEnabled(); }));
        EXPECT_EQ(dialogs.texts(), c.messages);
        EXPECT_TRUE(portClosed());
        EXPECT_EQ(panel.imagesWritten(), 0);
        EXPECT_EQ(panel.blocksWritten() - blocksBefore, c.blocksWritten);
        EXPECT_EQ(panel.received().size(), twoBlocks);
        EXPECT_FALSE(Form1->isVisible());
        panel.clearReceived();
    }
}

// The panel's adapter pulled in the middle of a read or a write: the status shows the port
// closed at once, and the exchange ends as one with a silent panel does, with one box.
TEST_F(Hx3Link, APortPulledDuringAReadIsShownAtOnceAndTheReadSaysSo) {
    panel.setFaults({.dropAfterBytes = 5000, .hangUp = true});
    MainForm->ReadDevice1Click();
    ASSERT_TRUE(waitUntil([] { return MainForm->StatusText(2) == "Disconnected"; }));
    EXPECT_FALSE(MainForm->Port().Connected());
    EXPECT_TRUE(MainForm->TerminalText().find(panel.devicePath() + " is gone") !=
                std::string::npos);
    ASSERT_TRUE(dialogShown("Device Not Responding")); // at the response time-out
    EXPECT_EQ(dialogs.texts().size(), 1u);
    EXPECT_EQ(MainForm->Session().CfgRxMode, 0);
}

TEST_F(Hx3Link, APortPulledDuringAWriteIsShownAtOnceAndTheWriteSaysSo) {
    panel.setFaults({.dropAfterBytes = 2000, .dropBlock = 2, .hangUp = true});
    MainForm->ToolButton13Click();
    ASSERT_TRUE(dialogShown("Device Not Responding"));
    ASSERT_TRUE(waitUntil([] { return MainForm->WriteDevice1->isEnabled(); }));
    EXPECT_EQ(dialogs.texts().size(), 1u);
    EXPECT_EQ(MainForm->StatusText(2), "Disconnected");
    EXPECT_TRUE(MainForm->TerminalText().find(panel.devicePath() + " is gone") !=
                std::string::npos);
    EXPECT_EQ(panel.imagesWritten(), 0);
    EXPECT_FALSE(Form1->isVisible());
}

TEST_F(Hx3Link, TheBoxOfAFailedExchangeDoesNotHoldThePortOpen) {
    // A box shown from the receive handler, and one from the write worker.
    BoxLeftUp user;
    panel.setFaults({.corruptReadAt = 4098 + 100});
    MainForm->ReadDevice1Click();
    ASSERT_TRUE(waitUntil([&] { return user.seen.size() == 1; }));
    panel.setFaults({.dropAfterBytes = 2000, .dropBlock = 2});
    MainForm->ToolButton13Click();
    ASSERT_TRUE(waitUntil([&] { return user.seen.size() == 2; }));
    for (const BoxLeftUp::Seen& box : user.seen)
        EXPECT_TRUE(box.disconnected) << box.text.toStdString();
    EXPECT_EQ(user.seen[0].text, "Invalid Data");
    EXPECT_EQ(user.seen[1].text, "Device Not Responding");
}

TEST_F(Hx3Link, AControlWithoutANumberStopsTheWriteBeforeItStarts) {
    editor->Edit35->setText("");
    MainForm->ToolButton13Click();
    ASSERT_EQ(dialogs.texts().size(), 1u);
    EXPECT_TRUE(dialogs.texts()[0].contains("is not a valid integer value"))
        << dialogs.texts()[0].toStdString();
    EXPECT_TRUE(MainForm->WriteDevice1->isEnabled());
    EXPECT_FALSE(MainForm->Port().Connected());
    EXPECT_TRUE(panel.received().empty());
}

// What a panel or another tool may hold in the fields with an input rule, beyond what a user can
// type there: "+" and "*" in telephone numbers, numbers longer than an edit's typing limit, an
// hour of three digits, accented names (Windows-1252 bytes).
Bytes storedValuesImage(Bytes img) {
    auto text = [&](size_t at, size_t slot, std::string_view t) {
        std::fill_n(img.begin() + at, slot, 0);
        std::copy(t.begin(), t.end(), img.begin() + at);
    };
    auto u16 = [&](size_t at, unsigned v) {
        img[at] = uint8_t(v);
        img[at + 1] = uint8_t(v >> 8);
    };
    const int telSlots[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11};
    for (int k : telSlots)
        text(4098 + 18 * k, 18, "+37062000000" + std::to_string(k)); // 13 or 14 characters
    text(4098 + 18 * 8, 18, "*123#+3706200001"); // 16 characters, none a digit only
    u16(26, 65535);                              // GPRS PING Time, typed at most 4 long
    u16(7168, 40000);                            // SMS PING Time
    u16(336, 65535);                             // Return To Primary After
    img[114] = 255;                              // Test Period, typed at most 2 long
    img[330] = 255;                              // Max number of dialing
    img[116] = 123; // Test Time hours: "123:07" is longer than the edit's 5
    img[112] = 7;
    u16(124, 0xBEEF);
    for (size_t i = 0; i < 4; ++i) {
        img[280 + i] = uint8_t(255 - i);
        img[6912 + i] = uint8_t(10 + i);
    }
    text(28, 5, "1a2b"); // PIN
    text(144, 50, "Z\xfcrich-Ost.apn");
    for (size_t i = 0; i < 40; i += 13) {
        uint8_t* user = img.data() + 4608 + 50 * i;
        std::fill_n(user + 2, 17, 0);
        std::memcpy(user + 2, "Z\xfcrich-Ost 5\x80", 13); // "Zürich-Ost 5€"
        std::fill_n(user + 19, 17, 0);
        std::memcpy(user + 19, "+370620000000", 13);
    }
    text(512, 4, "1A3"); // zone 1's Contact ID code
    return img;
}

TEST_F(Hx3Link, StoredValuesSurviveReadWriteOpenAndSave) {
    const Bytes img = storedValuesImage(changedImage());
    readFromPanel(img);
    // Shown as the panel holds them.
    EXPECT_EQ(editor->Edit15->text(), "+370620000004");
    EXPECT_EQ(editor->Edit33->text(), "*123#+3706200001");
    EXPECT_EQ(editor->Edit4->text(), "65535");
    EXPECT_EQ(editor->MaskEdit1->text(), "123:07");

    // Written back unchanged.
    EXPECT_EQ(writtenToPanel(), withoutVersion(img));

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
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&edited[4098 + 18 * 4])), "3706200000049");
    std::copy_n(img.begin() + 4098 + 18 * 4, 18, edited.begin() + 4098 + 18 * 4);
    EXPECT_EQ(edited, withoutVersion(img));
}

// Values as long as their slots hold, longer than the editor lets the user type: numbers of 17
// and 18 characters, texts that fill their slot without a terminator, event texts of 17 to 21.
Bytes fullSlotsImage(Bytes img) {
    auto put = [&](size_t at, size_t slot, std::string_view text) {
        EditorLinkTest::putSlot(img, at, slot, text);
    };
    auto text = [](char first, size_t length) { return EditorLinkTest::longText(first, length); };
    const int telSlots[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11};
    for (int k : telSlots)
        put(4098 + 18 * k, 18, "+37062000000123" + std::to_string(10 + k)); // 17 characters
    put(4098 + 18 * 9, 18, "*123#+370620000012");                           // 18: the whole slot
    put(28, 5, "12345");                                                    // PIN
    put(144, 50, text('A', 50));                                            // APN
    put(200, 30, text('L', 30));                                            // Login
    put(236, 30, text('P', 30));                                            // Password
    put(6928, 50, text('D', 50));                                           // Domain 1
    put(6978, 50, text('E', 50));                                           // Domain 2
    // The data crypting password, three copies of one text as the editor writes them.
    const std::string secret = text('S', 20);
    put(308, 20, secret);
    put(37, 7, secret);
    put(133, 7, secret);
    for (size_t i = 0; i < 32; ++i) {
        put(512 + 4 * i, 4, "1A3F");
        put(1024 + 21 * i, 21, text(char('a' + i % 26), 21));
        put(1792 + 21 * i, 21, text(char('A' + i % 26), 21 - i % 5));
    }
    for (size_t i = 0; i < 19; ++i) {
        put(2816 + 4 * i, 4, "9876");
        put(3072 + 21 * i, 21, text(char('K' + i), 17 + i % 5)); // 17 .. 21 characters
    }
    for (size_t i = 0; i < 40; ++i) {
        uint8_t* user = img.data() + 4608 + 50 * i;
        std::copy_n(text(char('M' + i % 10), 17).begin(), 17, user + 2); // name
        std::copy_n("+3706200001234567", 17, user + 19);                 // telephone
        std::copy_n("12345", 5, user + 36);                              // code
    }
    for (size_t i = 0; i < 8; ++i)
        put(6656 + 31 * i + 14, 17, text(char('p' + i), 17)); // partition name
    return img;
}

TEST_F(Hx3Link, ValuesFillingTheirSlotsSurviveReadWriteOpenAndSave) {
    const Bytes img = fullSlotsImage(changedImage());
    readFromPanel(img);
    // Shown whole, not the number shown before nor one cut to the typing limit.
    EXPECT_EQ(editor->Edit5->text(), "+3706200000012310");
    EXPECT_EQ(editor->Edit3->text(), "*123#+370620000012");
    EXPECT_EQ(editor->Edit6->text().size(), 50);
    EXPECT_EQ(writtenToPanel(), withoutVersion(img));

    // Opened from a file after a configuration of short values, and saved.
    const Bytes file = fileOf(img);
    editor->ReadConfigFile((QString(KX_BINARY_DIR) + "/app/DefaultConfig/HX3_Default.tcfg"));
    EXPECT_NE(editorImage(), withoutVersion(img));
    dialogs.clear();
    EXPECT_EQ(openAndSaveAs(file), file);
    EXPECT_EQ(editor->Edit5->text(), "+3706200000012310");
    EXPECT_EQ(dialogs.requests().size(), 2u); // the two file dialogs: no message
}

TEST_F(Hx3Link, PanelClockSetAndRead) {
    devlink::SetPanelClockSource([] { return QDateTime(QDate(2031, 1, 2), QTime(7, 8, 9)); });
    editor->Button1->click();
    ASSERT_TRUE(panel.waitFor([&] { return panel.clockSets() == 1; }, 3000));
    EXPECT_EQ(panel.clock(), (std::array<uint8_t, 6>{31, 1, 2, 7, 8, 9}));
    const Bytes wire = panel.received();
    EXPECT_EQ(std::string(wire.begin(), wire.end()),
              std::string("\rSetTimer\x1f\x01\x02\x07\x08\x09", 15));
    EXPECT_TRUE(portClosed());

    editor->Button2->click();
    EXPECT_TRUE(editor->Timer2->isActive());
    ASSERT_TRUE(waitUntil([&] { return !editor->Label34->text().isEmpty(); }));
    EXPECT_EQ(editor->Label34->text(), "2031/01/02 07:08:09");
    EXPECT_FALSE(editor->Timer2->isActive());
    EXPECT_TRUE(portClosed());

    // No answer: the clock timer closes the port and the label stays.
    panel.setFaults({.silent = true});
    editor->Button2->click();
    ASSERT_TRUE(editor->Timer2->isActive());
    editor->Timer2Timer();
    EXPECT_FALSE(MainForm->Port().Connected());
    EXPECT_EQ(editor->Label34->text(), "2031/01/02 07:08:09");
    EXPECT_TRUE(dialogs.texts().empty());
}

} // namespace

} // namespace hx3_link_test
