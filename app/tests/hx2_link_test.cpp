// The HX2 editor in the Kanterix main window, talking over a real serial port to a simulated HX2
// panel on a pseudo-terminal: read, write, clock and a silent panel.
#include "app/entry.h"
#include "app/form2.h"
#include "app/main_form.h"
#include "app/small_forms.h"
#include "editor_link_fixture.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/register_all.h"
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
#include <gtest/gtest.h>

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

} // namespace hx2_link_test
