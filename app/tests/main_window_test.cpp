#include "app_fixture.h"

#include "classlib/metadata/control_metadata.h"
#include "platform/window_message.h"

#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

namespace main_window_test {

using MainWindow = AppFixture;

TEST_F(MainWindow, StartsAsTheFormDefinitionSays) {
    ASSERT_NE(MainForm, nullptr);
    EXPECT_EQ(MainForm->windowTitle(), "Kanterix");
    EXPECT_EQ(MainForm->minimumSize(), QSize(900, 590));
    EXPECT_EQ(MainForm->maximumSize(), QSize(900, 590));
    EXPECT_EQ(MainForm->StatusText(2), "Disconnected");
    EXPECT_EQ(MainForm->FileName, "1");
    EXPECT_FALSE(MainForm->RichEdit1->isVisibleTo(MainForm));
    EXPECT_FALSE(link->Connected()); // no port at start-up
    EXPECT_TRUE(AboutBox && Form2 && Form1);
    EXPECT_EQ(Form1->windowTitle(), "Progress");
    EXPECT_EQ(Form2->windowTitle(), "Settings");
    EXPECT_EQ(AboutBox->windowTitle(), "About");
    EXPECT_FALSE(MainForm->Button3->isVisibleTo(MainForm));
    EXPECT_FALSE(MainForm->Button7->isVisibleTo(MainForm));
    EXPECT_EQ(MainForm->Button5->text(), "Read [F7]");
}

TEST_F(MainWindow, StoredFileNameIsReadButNotKeptAndIsStoredOnClose) {
    app::DestroyApplicationForms();
    platform::WriteSetting("FFileName", "/x/old.tcfg");
    app::CreateApplicationForms();
    EXPECT_EQ(MainForm->FileName, "1");
    MainForm->FileName = "/x/new.tcfg";
    MainForm->close();
    EXPECT_EQ(setting("FFileName"), "/x/new.tcfg");
}

TEST_F(MainWindow, ActionsCarryShortcutsAndTwoPartHints) {
    struct Row {
        QAction* action;
        const char* shortcut;
        const char* caption;
        const char* tip;
        const char* status;
    };
    const Row rows[] = {
        {MainForm->FileOpen1, "F3", "&Open", "Open", "Open a file"},
        {MainForm->FileSave1, "F5", "&Save", "Save", "Save current file"},
        {MainForm->FileSaveAs1, "", "Save &As...", "Save As",
         "Save current file with different name"},
        {MainForm->Connect, "F2", "&Connect", "Connect Device", "Connect Device"},
        {MainForm->Disconnect, "F8", "&Disconnect", "Disconnecting Device", "Disconnecting Device"},
        {MainForm->Read, "F7", "&Read", "Read Configuration", "Read Configuration"},
        {MainForm->Write, "F6", "&Write", "Write configuration into device",
         "Write configuration into device"},
        {MainForm->StartUpdate, "Ctrl+F9", "StartUpdate", "Click To Start FW Update",
         "Click To Start FW Update"},
        {MainForm->FileNew1, "Ctrl+N", "&New", "New", "Create a new file"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        EXPECT_EQ(r.action->shortcut().toString(), r.shortcut);
        EXPECT_EQ(r.action->text(), r.caption);
        EXPECT_EQ(r.action->toolTip(), r.tip);
        EXPECT_EQ(r.action->statusTip(), r.status);
    }
    // The long hint goes to the first status panel.
    QStatusTipEvent tip(MainForm->FileOpen1->statusTip());
    QCoreApplication::sendEvent(MainForm, &tip);
    EXPECT_EQ(MainForm->StatusText(0), "Open a file");
}

TEST_F(MainWindow, WithoutAChildTheCommandsReachNoEditorButWriteAndReadOpenThePort) {
    platform::WriteSetting("COM", "/dev/ttyFAKE");
    dialogs.queueFile(folder.filePath("a.tcfg"));
    MainForm->FileOpen1Execute();
    MainForm->FileSave1Execute();
    MainForm->FileSaveAs1Execute();
    MainForm->Update1Click();
    MainForm->ToolButton14Click();
    devlink::DeviceSession::SetWaitStep([] {}); // real-clock waits stay short (150 ms)
    MainForm->ToolButton13Click();
    EXPECT_TRUE(link->Connected());
    link->Close();
    MainForm->ReadDevice1Click();
    EXPECT_TRUE(link->Connected());
    EXPECT_EQ(link->name, "/dev/ttyFAKE");
    const EditorCalls& c = calls();
    EXPECT_EQ(c.readFiles.size() + c.writeFiles.size(), 0u);
    EXPECT_EQ(c.writeDevice + c.firmwareStart + c.printReport, 0);
    EXPECT_FALSE(MainForm->Timer1->isActive());
}

TEST_F(MainWindow, OpeningHX3OverHX2ClosesHX2AndMovesTheMenuMarks) {
    MainForm->HX1v31Click();
    EXPECT_EQ(MainForm->ActiveEditorClass(), "THX13_cfg");
    EXPECT_TRUE(MainForm->HX1v31->isChecked());
    EXPECT_FALSE(MainForm->HX1v31->isEnabled());
    EXPECT_EQ(calls().init, 1);
    QPointer<QWidget> hx2 = MainForm->EditorHX2;

    MainForm->HX31Click();
    EXPECT_EQ(MainForm->ClientArea->subWindowList().size(), 1);
    EXPECT_EQ(MainForm->ActiveEditorClass(), "THX3_cfg");
    EXPECT_FALSE(MainForm->HX1v31->isChecked());
    EXPECT_TRUE(MainForm->HX1v31->isEnabled());
    EXPECT_TRUE(MainForm->HX31->isChecked());
    EXPECT_FALSE(MainForm->HX31->isEnabled());
    EXPECT_EQ(calls().init, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(hx2.isNull()); // the closed editor freed itself

    MainForm->JQ81Click(); // the JQ8 window is not initialised
    EXPECT_EQ(calls().init, 2);
    EXPECT_EQ(MainForm->ActiveEditorClass(), "TJQ8_cfg");
}

TEST_F(MainWindow, CommandsReachTheActiveEditorByItsClass) {
    devlink::DeviceSession::SetWaitStep([] {});
    MainForm->JQ81Click();
    dialogs.queueFile(folder.filePath("x.tcfg"));
    MainForm->FileOpen1Execute(); // the JQ8 window has no file
    EXPECT_EQ(dialogs.requests().size(), 1u);
    EXPECT_TRUE(calls().readFiles.empty());
    MainForm->Update1Click();
    EXPECT_EQ(calls().firmwareStart, 1);
    MainForm->ToolButton14Click();
    EXPECT_EQ(calls().printReport, 0);

    MainForm->HX1v31Click();
    dialogs.queueFile(folder.filePath("x.tcfg"));
    MainForm->FileOpen1Execute();
    ASSERT_EQ(calls().readFiles.size(), 1u);
    EXPECT_EQ(calls().readFiles[0], folder.filePath("x.tcfg"));
    EXPECT_EQ(dialogs.requests().back().initialDir, folder.path() + "/MyConfig");
    EXPECT_EQ(dialogs.requests().back().filter, "Configuration files (*.tcfg)|*.tcfg");
    MainForm->ToolButton14Click();
    EXPECT_EQ(calls().printReport, 1);
    MainForm->ToolButton13Click();
    EXPECT_EQ(calls().writeDevice, 1);
}

TEST_F(MainWindow, FirstSaveAsksSecondSaveWritesWithoutAsking) {
    MainForm->HX31Click();
    const QString target = folder.filePath("MyConfig/panel.tcfg");
    dialogs.queueFile(target);
    MainForm->FileSave1Execute();
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].kind, platform::DialogRequest::Kind::SaveFile);
    EXPECT_EQ(dialogs.requests()[0].fileName, "1");
    EXPECT_EQ(dialogs.requests()[0].defaultExt, "tcfg");
    EXPECT_EQ(MainForm->FileName, target);

    MainForm->FileSave1Execute();
    EXPECT_EQ(dialogs.requests().size(), 1u); // not asked again
    ASSERT_EQ(calls().writeFiles.size(), 2u);
    EXPECT_EQ(calls().writeFiles[1], target);
}

TEST_F(MainWindow, SavingOverAnExistingFileNeedsYes) {
    MainForm->HX31Click();
    const QString existing = folder.filePath("MyConfig/old.tcfg");
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    for (int answer : {platform::mrNo, platform::mrCancel}) {
        dialogs.queueFile(existing);
        dialogs.queueResult(answer);
        EXPECT_FALSE(MainForm->SaveConfigFile(true));
        EXPECT_EQ(dialogs.requests().back().text, "Save owerwrite?");
    }
    EXPECT_TRUE(calls().writeFiles.empty());
    EXPECT_EQ(MainForm->FileName, "1");
    dialogs.queueFile(existing);
    dialogs.queueResult(platform::mrYes);
    EXPECT_TRUE(MainForm->SaveConfigFile(true));
    EXPECT_EQ(calls().writeFiles.size(), 1u);
    // A cancelled dialog saves nothing and counts as done.
    EXPECT_TRUE(MainForm->SaveConfigFile(true));
    EXPECT_EQ(calls().writeFiles.size(), 1u);
}

TEST_F(MainWindow, TypingInTheTerminalPaneSendsTheByte) {
    MainForm->RichEdit1->show();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(MainForm->RichEdit1, &key);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(link->sent[0], 'a');
    EXPECT_EQ(link->singleSends, 1);
}

TEST_F(MainWindow, DeviceRemovalClosesThePortOnly) {
    platform::WriteSetting("COM", "/dev/ttyFAKE");
    MainForm->ToolButton10Click();
    ASSERT_TRUE(link->Connected());
    platform::SendMessage(MainForm, 0x219, 0x8004, 0); // other events change nothing
    EXPECT_TRUE(link->Connected());
    platform::SendMessage(MainForm, 0x219, 0x8003, 0);
    EXPECT_FALSE(link->Connected());
    EXPECT_EQ(MainForm->StatusText(2), "Connected");
    EXPECT_EQ(setting("COM enable"), "1");
}

TEST_F(MainWindow, ClosingTheActiveChildAndClearingThePane) {
    MainForm->HX1v31Click();
    MainForm->FileClose1->trigger();
    EXPECT_EQ(MainForm->ActiveEditor(), nullptr);
    EXPECT_TRUE(MainForm->HX1v31->isEnabled()); // the editor's close reset the menu
    MainForm->Log("line");
    MainForm->Clear1Click();
    EXPECT_EQ(MainForm->TerminalText(), "");
    EXPECT_EQ(MainForm->TermLen, 0);
}

TEST_F(MainWindow, Screenshot) {
    MainForm->show();
    MainForm->HX31Click();
    MainForm->SetStatusText(1, "/dev/ttyUSB0");
    QImage image = MainForm->grab().toImage();
    EXPECT_EQ(image.size(), QSize(900, 590));
    const QString path = QString(KX_BINARY_DIR) + "/app/main_window.png";
    EXPECT_TRUE(image.save(path));
}

TEST_F(MainWindow, LanguageFilesSeeTheDesignerNamesAndClasses) {
    QStringList keys;
    for (const auto& t : classlib::translatableTexts(MainForm))
        keys << t.key() + "=" + t.value;
    EXPECT_EQ(keys.first(), "MainForm=Kanterix");
    for (const char* k :
         {"TButton(Button5.Caption)=Read [F7]", "TMenuItem(ReadDevice1.Caption)=Read Device",
          "TMenuItem(FileOpenItem.Caption)=&Open", "TMenuItem(HX1v31.Caption)=HX2",
          "TMenuItem(Devices1.Caption)=Devices", "TMenuItem(Clear1.Caption)=Clear"})
        EXPECT_TRUE(keys.contains(k)) << k;
    for (const QString& k : keys)
        EXPECT_FALSE(k.startsWith("TAction") || k.startsWith("TToolBar")) << k.toStdString();
    QStringList settings;
    for (const auto& t : classlib::translatableTexts(Form2))
        settings << t.key();
    EXPECT_EQ(settings, QStringList({"Form2", "TLabel(Label1.Caption)", "TComboBox(ComboBox1.Text)",
                                     "TLabel(Label2.Caption)", "TComboBox(ComboBox2.Text)",
                                     "TButton(Button1.Caption)", "TCheckBox(CheckBox1.Caption)"}));
}

} // namespace main_window_test
