/*
 * Drives the main window through its command handlers, and in a few tests through key, menu and
 * window messages, and checks what comes out the other side: the dialogs requested, the calls that
 * reached the editor, the state of the port, the stored settings and the widgets themselves. The
 * fixture's dialogs object answers the window's questions from a queue, so a test queues files and
 * button results before it runs the command that asks, in the order they will be asked for.
 * calls() holds what the editors were told to do, and link shows whether the port is open and what
 * was sent. The handlers return only once the command has run its course, so the expectations
 * follow directly, with the event queue pumped just where layout, focus or deferred deletion needs
 * it.
 */
#include "app_fixture.h"

#include "classlib/metadata/control_metadata.h"
#include "platform/app_exception.h"
#include "platform/file_writer.h"
#include "platform/window_message.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace main_window_test {

using MainWindow = AppFixture;

TEST_F(MainWindow, StartsAsTheFormDefinitionSays) {
    ASSERT_NE(MainForm, nullptr);
    EXPECT_EQ(MainForm->windowTitle(), "Kanterix");
    EXPECT_EQ(MainForm->minimumSize(), QSize(900, 590));
    EXPECT_EQ(MainForm->maximumSize(), QSize(900, 590));
    EXPECT_EQ(MainForm->StatusText(2), "Disconnected");
    // "1" is the name that stands for no file chosen yet; a new editor goes back to it, and the
    // first Save proposes it.
    EXPECT_EQ(MainForm->FileName, "1");
    // isVisibleTo asks whether the pane would show if the window did, so the check means something
    // even while the window itself is not shown.
    EXPECT_FALSE(MainForm->RichEdit1->isVisibleTo(MainForm));
    EXPECT_FALSE(link->Connected()); // no port at start-up
    EXPECT_TRUE(AboutBox && Form2 && Form1);
    EXPECT_EQ(Form1->windowTitle(), "Progress");
    EXPECT_EQ(Form2->windowTitle(), "Settings");
    EXPECT_EQ(AboutBox->windowTitle(), "About");
    // The program's windows share the main window's face, Arial 8 pt.
    EXPECT_EQ(MainForm->font().family(), "Arial");
    EXPECT_EQ(MainForm->font().pointSize(), 8);
    // toString covers the whole font description, so a window that differs only in weight or style
    // fails as well, not just one with another family or size.
    for (QWidget* w : std::initializer_list<QWidget*>{AboutBox, Form2, Form1})
        EXPECT_EQ(w->font().toString(), MainForm->font().toString())
            << w->objectName().toStdString();
    EXPECT_FALSE(MainForm->Button3->isVisibleTo(MainForm));
    EXPECT_FALSE(MainForm->Button7->isVisibleTo(MainForm));
    EXPECT_EQ(MainForm->Button5->text(), "Read [F7]");
}

// The setting is written between destroying and creating the forms, so it is in place when the new
// window starts. FileName must still be "1" afterwards: the stored name is not taken as the file
// that Save writes.
TEST_F(MainWindow, StoredFileNameIsReadButNotKeptAndIsStoredOnClose) {
    app::DestroyApplicationForms();
    platform::WriteSetting("FFileName", "/x/old.tcfg");
    app::CreateApplicationForms();
    EXPECT_EQ(MainForm->FileName, "1");
    // A name other than the stored one, so that finding it in the settings after close() proves
    // the close wrote it.
    MainForm->FileName = "/x/new.tcfg";
    MainForm->close();
    EXPECT_EQ(setting("FFileName"), "/x/new.tcfg");
}

// What a command raises that is no exception of the library's reads as the application's
// handler words it, whether a command's own guard or the event loop's handler meets it.
TEST_F(MainWindow, AnythingRaisedReadsTheSameWordAtEveryHandler) {
    // An int matches no handler for std::exception. The first request comes from the guard around
    // a command, the second from calling the application's handler directly, and both must word it
    // alike.
    app::RunGuarded([] { throw 42; });
    platform::HandleApplicationException(std::make_exception_ptr(42));
    ASSERT_EQ(dialogs.requests().size(), 2u);
    EXPECT_EQ(dialogs.requests()[0].text.toStdString(), "Unknown exception");
    EXPECT_EQ(dialogs.requests()[1].text.toStdString(), "Unknown exception");
}

// The settings are read before the event loop runs: a fault from deep inside that read (their
// file's flush raises) is shown once, and the program starts with its defaults.
class StartFault : public AppFixture {
protected:
    // The throwing call has to be installed before the forms exist, since the test expects its
    // dialog to be there already when its body begins. The set it replaces is kept for TearDown.
    void setUpHooks() override {
        previous = platform::setFileWriteCallsForTesting(
            {nullptr, [](int) -> int { throw std::runtime_error("The disk's driver gave up."); }});
    }
    // The earlier calls go back in before the base class tears down, so whatever that writes no
    // longer meets the throwing one. The settings left unkept by the fault are forgotten too, or
    // they would carry over into the next test in the same process.
    void TearDown() override {
        platform::setFileWriteCallsForTesting(previous);
        platform::forgetUnkeptSettingsForTesting();
        AppFixture::TearDown();
    }
    // The file write calls in force before the test, process-wide state that outlives the fixture
    // unless it is put back.
    platform::TFileWriteCalls previous;
};

TEST_F(StartFault, AFaultWhileTheSettingsAreReadAtStartIsShownAndTheProgramGoesOn) {
    ASSERT_NE(MainForm, nullptr);
    ASSERT_NE(Form2, nullptr);
    // Exactly one request: the fault is reported once, however many settings are read after it.
    ASSERT_EQ(dialogs.requests().size(), 1u);
    // The message is the exception's own text followed by what it means for the user.
    EXPECT_EQ(dialogs.requests()[0].text,
              "The disk's driver gave up. The settings made now hold until the program ends.");
    EXPECT_EQ(MainForm->FileName, "1");
    EXPECT_FALSE(Form2->CheckBox1->isChecked());
}

TEST_F(MainWindow, ActionsCarryShortcutsAndTwoPartHints) {
    struct Row {
        QAction* action;
        const char* shortcut;
        const char* caption;
        const char* tip;
        const char* status;
    };
    // Where a command has a short and a long hint they go to different places: for Open, "Open" is
    // the tooltip and "Open a file" the status text. A command with a single hint shows it in
    // both. The empty shortcut of Save As means that no key is bound.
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
    // Qt sends this event when the pointer rests on an action; sending it by hand tests the path
    // to panel 0 without a mouse.
    QCoreApplication::sendEvent(MainForm, &tip);
    EXPECT_EQ(MainForm->StatusText(0), "Open a file");
}

TEST_F(MainWindow, WithoutAChildTheCommandsReachNoEditorButWriteAndReadOpenThePort) {
    MainForm->Session().ChoosePort("/dev/ttyFAKE");
    // The queued file is bait: if Open did ask for a file despite the missing editor, it would get
    // one, and a read would show up in the counts below.
    dialogs.queueFile(folder.filePath("a.tcfg"));
    MainForm->FileOpen1Execute();
    MainForm->FileSave1Execute();
    MainForm->FileSaveAs1Execute();
    MainForm->Update1Click();
    MainForm->ToolButton14Click();
    devlink::DeviceSession::SetWaitStep([] {}); // real-clock waits stay short (150 ms)
    MainForm->ToolButton13Click();
    EXPECT_TRUE(link->Connected());
    // Closed by hand in between, so that the next check shows Read opening the port itself and not
    // finding it open from Write.
    link->Close();
    MainForm->ReadDevice1Click();
    EXPECT_TRUE(link->Connected());
    EXPECT_EQ(link->name, "/dev/ttyFAKE");
    const EditorCalls& c = calls();
    // One check covers both lists, as sizes cannot be negative and cancel each other out.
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
    // A QPointer turns null when its object is destroyed, which lets the test see the old editor
    // go without touching freed memory.
    QPointer<QWidget> hx2 = MainForm->EditorHX2;

    MainForm->HX31Click();
    // One subwindow, not two: opening an editor closes the one before it at once, although its
    // object is deleted later.
    EXPECT_EQ(MainForm->ClientArea->subWindowList().size(), 1);
    EXPECT_EQ(MainForm->ActiveEditorClass(), "THX3_cfg");
    EXPECT_FALSE(MainForm->HX1v31->isChecked());
    EXPECT_TRUE(MainForm->HX1v31->isEnabled());
    EXPECT_TRUE(MainForm->HX31->isChecked());
    EXPECT_FALSE(MainForm->HX31->isEnabled());
    EXPECT_EQ(calls().init, 2);
    // Deferred deletions wait for an event loop, and none runs here, so they are delivered
    // explicitly; a null receiver means those of every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(hx2.isNull()); // the closed editor freed itself

    MainForm->JQ81Click(); // the JQ8 window is not initialised
    EXPECT_EQ(calls().init, 2);
    EXPECT_EQ(MainForm->ActiveEditorClass(), "TJQ8_cfg");
}

TEST_F(MainWindow, CommandsReachTheActiveEditorByItsClass) {
    devlink::DeviceSession::SetWaitStep([] {});
    MainForm->Session().ChoosePort("/dev/ttyFAKE"); // Write opens it
    MainForm->JQ81Click();
    MainForm->FileOpen1Execute(); // the JQ8 window has no file: the user is told so
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, MainForm->MessageText("NoEditorText"));
    EXPECT_TRUE(calls().readFiles.empty());
    // The JQ8 window takes the firmware command but not the report: firmwareStart goes to 1 while
    // printReport stays 0. The HX2 window opened below does take the report.
    MainForm->Update1Click();
    EXPECT_EQ(calls().firmwareStart, 1);
    MainForm->ToolButton14Click();
    EXPECT_EQ(calls().printReport, 0);

    MainForm->HX1v31Click();
    dialogs.queueFile(folder.filePath("x.tcfg"));
    MainForm->FileOpen1Execute();
    ASSERT_EQ(calls().readFiles.size(), 1u);
    EXPECT_EQ(calls().readFiles[0], folder.filePath("x.tcfg"));
    // With no file shown yet, the dialog starts in MyConfig under the program's folder.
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
    // The dialog is offered the placeholder name, as nothing has been opened or saved before.
    EXPECT_EQ(dialogs.requests()[0].fileName, "1");
    EXPECT_EQ(dialogs.requests()[0].defaultExt, "tcfg");
    EXPECT_EQ(MainForm->FileName, target);

    MainForm->FileSave1Execute();
    EXPECT_EQ(dialogs.requests().size(), 1u); // not asked again
    // Two writes against one dialog: the second Save reuses the name the first one obtained.
    ASSERT_EQ(calls().writeFiles.size(), 2u);
    EXPECT_EQ(calls().writeFiles[1], target);
}

TEST_F(MainWindow, SavingOverAnExistingFileNeedsYes) {
    MainForm->HX31Click();
    const QString existing = folder.filePath("MyConfig/old.tcfg");
    // An empty file is enough, since the question depends only on the file being there.
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // No and Cancel must both stop the save. Each round queues the file for the save dialog and
    // then the answer for the question that follows; SaveConfigFile returns false and FileName
    // keeps its "1".
    for (int answer : {platform::mrNo, platform::mrCancel}) {
        dialogs.queueFile(existing);
        dialogs.queueResult(answer);
        EXPECT_FALSE(MainForm->SaveConfigFile(true));
        EXPECT_EQ(dialogs.requests().back().text, "Save and overwrite \"" + existing + "\"?");
    }
    EXPECT_TRUE(calls().writeFiles.empty());
    EXPECT_EQ(MainForm->FileName, "1");
    dialogs.queueFile(existing);
    dialogs.queueResult(platform::mrYes);
    EXPECT_TRUE(MainForm->SaveConfigFile(true));
    EXPECT_EQ(calls().writeFiles.size(), 1u);
    // A cancelled dialog saves nothing and counts as done.
    EXPECT_TRUE(MainForm->SaveConfigFile(true));
    // Nothing was queued for this last dialog, so it counts as cancelled: the result is true, yet
    // the number of writes stays at 1.
    EXPECT_EQ(calls().writeFiles.size(), 1u);
}

TEST_F(MainWindow, SaveNeverWritesAFileTheUserDeclinedToOverwrite) {
    MainForm->HX31Click();
    const QString a = folder.filePath("MyConfig/a.tcfg");
    const QString b = folder.filePath("MyConfig/b.tcfg");
    QFile existing(b);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    dialogs.queueFile(a);
    MainForm->FileSaveAs1Execute();
    EXPECT_EQ(MainForm->FileName, a);
    // The program asks its own question only: the dialog is told not to ask.
    EXPECT_FALSE(dialogs.requests().back().overwritePrompt);
    dialogs.queueFile(b);
    dialogs.queueResult(platform::mrNo);
    MainForm->FileSaveAs1Execute();
    // The three requests are the save dialog for a, the save dialog for b and the question about
    // b. The new file a raises no question.
    ASSERT_EQ(dialogs.requests().size(), 3u);
    EXPECT_EQ(dialogs.requests()[2].text, "Save and overwrite \"" + b + "\"?");
    EXPECT_EQ(MainForm->FileName, a);
    MainForm->FileSave1Execute(); // F5 writes the file FileName names
    // Had the declined name been kept, the second entry would be b.
    EXPECT_EQ(calls().writeFiles, (std::vector<QString>{a, a}));
    EXPECT_EQ(dialogs.requests().size(), 3u);
}

// A file this window opened or saved, written meanwhile by someone else (another Kanterix, another
// program): F5 and a Save As over it ask first, naming the file, and No saves nothing. A file
// nobody else wrote, written again with the same bytes, or gone since, is saved without asking;
// after this window's own save, the file is its own again.
TEST_F(MainWindow, ASaveOverAFileChangedOnDiskAsksFirst) {
    MainForm->HX31Click();
    // The name has an umlaut and an en dash, so it also shows that the path survives the
    // conversion to UTF-8 and back into the question's text.
    const QString file = folder.filePath("MyConfig/Anlage Süd – Nord.tcfg");
    const QString other = folder.filePath("MyConfig/Zentrale Ost.tcfg");
    platform::writeFileAtomically(file.toStdString(), "opened");
    platform::writeFileAtomically(other.toStdString(), "other");
    // What the test's editor puts into a file when told to save, so the contents on disk tell who
    // wrote last.
    calls().savedBytes = "this window's";
    dialogs.queueFile(file);
    MainForm->FileOpen1Execute();
    ASSERT_EQ(MainForm->FileName, file);
    // Returns the texts of the message boxes only, leaving out file dialogs, and then empties the
    // record. Each call therefore covers just what happened since the one before it.
    const auto asked = [&] {
        std::vector<QString> texts;
        for (const platform::DialogRequest& r : dialogs.requests())
            if (r.kind == platform::DialogRequest::Kind::MessageBox ||
                r.kind == platform::DialogRequest::Kind::MessageDlg)
                texts.push_back(r.text);
        dialogs.clear();
        return texts;
    };
    const QString question = MainForm->MessageText("FileChangedText").arg(file);
    ASSERT_TRUE(question.contains("changed on disk")) << question.toStdString();
    // An unreadable file gives "<gone>" rather than an empty string, so that a missing file and an
    // empty one are told apart.
    const auto contents = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<gone>");
    };
    const auto bytes = [&] { return contents(file); };
    // Writes past the window, straight through the file writer, which to the window looks like
    // another program's save.
    const auto elsewhere = [&](const std::string& bytes) {
        platform::writeFileAtomically(file.toStdString(), bytes);
    };
    dialogs.clear();
    MainForm->FileSave1Execute(); // nobody else wrote it
    EXPECT_EQ(asked(), std::vector<QString>{});
    EXPECT_EQ(bytes(), "this window's");

    // The cases run in order on one file, each starting from what the last one left. After No the
    // file still holds "another window's", so the second case asks again with nothing new written;
    // Yes then makes the file the window's own, which is why the third case is silent. Reordering
    // them changes what is expected.
    const struct {
        const char* what;
        std::function<void()> meanwhile;
        std::vector<int> answers; // to the questions asked, in turn
        bool askedAbout;
        std::string after;
    } cases[] = {
        {"written elsewhere, No",
         [&] { elsewhere("another window's"); },
         {platform::IDNO},
         true,
         "another window's"},
        {"still changed, Yes", [] {}, {platform::IDYES}, true, "this window's"},
        {"own save since", [] {}, {}, false, "this window's"},
        {"the same bytes written again",
         [&] { elsewhere("this window's"); },
         {},
         false,
         "this window's"},
        {"written in place",
         [&] {
             // ReadWrite opens without truncating, so the four bytes replace just the start: "this
             // window's" becomes "THIS window's", the same length with different contents. The
             // QFile closes as the lambda ends, which puts the bytes on disk before Save looks.
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write("THIS");
         },
         {platform::IDNO},
         true,
         "THIS window's"},
        {"gone", [&] { QFile::remove(file); }, {}, false, "this window's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.meanwhile();
        for (int answer : c.answers)
            dialogs.queueResult(answer);
        MainForm->FileSave1Execute();
        // An unchanged file must give an empty list, and a changed one exactly one question.
        EXPECT_EQ(asked(), c.askedAbout ? std::vector<QString>{question} : std::vector<QString>{});
        EXPECT_EQ(bytes(), c.after);
    }

    // Save As over the file shown, changed meanwhile: the one question is that one; over
    // another file, the question about replacing it.
    elsewhere("another window's");
    dialogs.queueFile(file);
    dialogs.queueResult(platform::IDNO);
    MainForm->FileSaveAs1Execute();
    EXPECT_EQ(asked(), std::vector<QString>{question});
    EXPECT_EQ(bytes(), "another window's");
    dialogs.queueFile(other);
    dialogs.queueResult(platform::mrYes);
    // The file shown is still changed on disk at this point, but the save goes elsewhere, so only
    // the question about replacing the other file may appear.
    MainForm->FileSaveAs1Execute();
    EXPECT_EQ(asked(), std::vector<QString>{"Save and overwrite \"" + other + "\"?"});
    EXPECT_EQ(MainForm->FileName, other);
    EXPECT_EQ(contents(other), "this window's");
    MainForm->FileSave1Execute();
    EXPECT_EQ(asked(), std::vector<QString>{});
}

TEST_F(MainWindow, OpenChoosesTheFileThatSaveWritesAndTheTitleNamesIt) {
    MainForm->HX31Click();
    QWidget* editor = MainForm->ActiveEditor();
    ASSERT_NE(editor, nullptr);
    // Taken before a file is chosen, so the titles below can be checked as this caption plus the
    // file's name without its folder.
    const QString caption = editor->windowTitle();
    const QString a = folder.filePath("MyConfig/a.tcfg");
    const QString b = folder.filePath("elsewhere/b.tcfg");
    const QString c = folder.filePath("elsewhere/c.tcfg");
    QDir(folder.path()).mkpath("elsewhere");
    dialogs.queueFile(a);
    MainForm->FileSaveAs1Execute();
    EXPECT_EQ(editor->windowTitle(), caption + " - a.tcfg");

    dialogs.queueFile(b);
    MainForm->FileOpen1Execute();
    EXPECT_EQ(dialogs.requests().back().initialDir, folder.path() + "/MyConfig");
    EXPECT_EQ(MainForm->FileName, b);
    EXPECT_EQ(editor->windowTitle(), caption + " - b.tcfg");
    // Remembered so that the check after Save proves no dialog was added, whatever the count is by
    // now.
    const size_t asked = dialogs.requests().size();
    MainForm->FileSave1Execute(); // F5 writes the file shown, not the one saved before
    EXPECT_EQ(calls().writeFiles, (std::vector<QString>{a, b}));
    EXPECT_EQ(dialogs.requests().size(), asked);

    // A file the editor refuses changes neither the file nor the title; the dialogs open where
    // the file shown lies, and Save As proposes its name.
    calls().refuseFiles = true;
    dialogs.queueFile(c);
    MainForm->FileOpen1Execute();
    EXPECT_EQ(dialogs.requests().back().initialDir, folder.path() + "/elsewhere");
    EXPECT_EQ(MainForm->FileName, b);
    EXPECT_EQ(editor->windowTitle(), caption + " - b.tcfg");
    // No file is queued, so this only brings up the dialog in order to look at the folder and name
    // it proposes.
    MainForm->FileSaveAs1Execute(); // cancelled
    EXPECT_EQ(dialogs.requests().back().initialDir, folder.path() + "/elsewhere");
    EXPECT_EQ(dialogs.requests().back().fileName, "b.tcfg");

    // A file that could not be written does not become the file Save writes.
    calls().failWrites = true;
    dialogs.queueFile(c);
    MainForm->FileSaveAs1Execute();
    EXPECT_EQ(MainForm->FileName, b);
    // The write to c was attempted and recorded, yet FileName stayed at b: the name changes only
    // after a write that succeeds.
    EXPECT_EQ(calls().writeFiles.back(), c);

    // A new editor shows no file.
    MainForm->HX1v31Click();
    EXPECT_EQ(MainForm->FileName, "1");
    EXPECT_FALSE(MainForm->ActiveEditor()->windowTitle().contains(".tcfg"));
}

TEST_F(MainWindow, FileCommandsWithoutAnEditorSayWhy) {
    // The null entry is the round with no editor window, the other the round with the JQ8 window,
    // which has no file; both must give the same message. The cast is needed because the list's
    // element type can't be deduced from a bare nullptr beside a member pointer.
    for (auto open : {static_cast<void (TMainForm::*)()>(nullptr), &TMainForm::JQ81Click}) {
        if (open)
            (MainForm->*open)();
        for (auto command : {&TMainForm::FileOpen1Execute, &TMainForm::FileSave1Execute,
                             &TMainForm::FileSaveAs1Execute}) {
            dialogs.clear();
            (MainForm->*command)();
            ASSERT_EQ(dialogs.requests().size(), 1u);
            EXPECT_EQ(dialogs.requests()[0].kind, platform::DialogRequest::Kind::MessageDlg);
            EXPECT_TRUE(dialogs.requests()[0].text.startsWith("Open the HX2 or HX3 editor"))
                << dialogs.requests()[0].text.toStdString();
        }
    }
    EXPECT_TRUE(calls().readFiles.empty());
    EXPECT_TRUE(calls().writeFiles.empty());
}

TEST_F(MainWindow, MissingMyConfigFolderIsMadeForTheFileDialogs) {
    ASSERT_TRUE(QDir(folder.filePath("MyConfig")).removeRecursively());
    MainForm->HX31Click();
    MainForm->FileOpen1Execute(); // cancelled
    EXPECT_TRUE(QFileInfo(folder.filePath("MyConfig")).isDir());
    EXPECT_EQ(dialogs.requests().back().initialDir, folder.path() + "/MyConfig");
    // Removed a second time so that Save As has to make the folder itself and does not profit from
    // Open having done so.
    ASSERT_TRUE(QDir(folder.filePath("MyConfig")).removeRecursively());
    MainForm->FileSaveAs1Execute();
    EXPECT_TRUE(QFileInfo(folder.filePath("MyConfig")).isDir());
    EXPECT_EQ(dialogs.requests().back().initialDir, folder.path() + "/MyConfig");
}

TEST_F(MainWindow, PortPanelShowsTheDevicePath) {
    auto* panel = MainForm->StatusBar->findChild<QLabel*>("Panel1");
    ASSERT_NE(panel, nullptr);
    // The panel's width is only meaningful once the window is shown and its layout has run, hence
    // the show and the event processing before each measurement.
    MainForm->show();
    for (const QString& path : {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/pts/12")}) {
        MainForm->SetStatusText(1, path);
        QApplication::processEvents();
        EXPECT_EQ(panel->text(), path);
        // The label's inner width must hold the full text, otherwise the path would be cut off on
        // screen although text() returns it whole.
        EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(path));
    }
    // A path too long for the bar is shortened in its middle and named whole in the tooltip.
    const QString long_ =
        "/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0";
    MainForm->SetStatusText(1, long_);
    QApplication::processEvents();
    // StatusText gives back what was set, not the shortened text the label displays.
    EXPECT_EQ(MainForm->StatusText(1), long_);
    EXPECT_EQ(panel->toolTip(), long_);
    // The panel grows with its text up to this width in pixels; past it the text is shortened,
    // with both ends kept so that the device can still be recognised.
    EXPECT_LE(panel->width(), 260);
    EXPECT_TRUE(panel->text().startsWith("/dev/")) << panel->text().toStdString();
    EXPECT_TRUE(panel->text().endsWith("port0")) << panel->text().toStdString();
    EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()));
}

TEST_F(MainWindow, EachCommandHasOneActionAndEscapeFromAMenuGivesTheFocusBack) {
    // The menu items bound to actions are those actions: no key is claimed twice.
    EXPECT_EQ(MainForm->FileOpenItem, MainForm->FileOpen1);
    EXPECT_EQ(MainForm->FileSaveItem, MainForm->FileSave1);
    // Counts the actions for each shortcut. Two actions with one key would make it ambiguous, and
    // Qt then triggers neither of them.
    QMap<QString, int> keys;
    for (QAction* a : MainForm->findChildren<QAction*>())
        if (!a->shortcut().isEmpty())
            ++keys[a->shortcut().toString()];
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();

    MainForm->HX31Click();
    MainForm->show();
    QApplication::setActiveWindow(MainForm);
    // An edit of the editor has the focus when the user opens the File menu.
    auto* edit = new QLineEdit(MainForm->ActiveEditor());
    edit->show();
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    // Opens the menu the way the keyboard does, which gives the menu bar the chance to take the
    // focus from the edit.
    MainForm->menuBar()->setActiveAction(MainForm->File1->menuAction());
    ASSERT_TRUE(MainForm->File1->isVisible());
    QTest::keyClick(MainForm->File1, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(MainForm->File1->isVisible());
    // The window's own focusWidget names the child that gets the keys when the window is active,
    // so it can be checked before the window is activated again.
    EXPECT_EQ(MainForm->focusWidget(), edit); // the window's focus, not the menu bar's
    QApplication::setActiveWindow(MainForm);  // as the window system does when a popup closes
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // Stray letters go into the edit, not to menu items ("f", "x" would be File, Exit).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::NoModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::NoModifier);
    QApplication::processEvents();
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_FALSE(MainForm->File1->isVisible());
    // Both letters arrived in the edit in order, so neither the menu bar nor a menu took one.
    EXPECT_EQ(edit->text(), "fx");
    // And the function keys still work.
    QTest::keyClick(MainForm, Qt::Key_F3);
    ASSERT_FALSE(dialogs.requests().empty());
    EXPECT_EQ(dialogs.requests().back().kind, platform::DialogRequest::Kind::OpenFile);
}

TEST_F(MainWindow, TypingInTheTerminalPaneSendsTheByte) {
    MainForm->RichEdit1->show();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // Sent straight to the pane, so the test does not depend on which widget has the focus. The
    // one key must give one byte, passed on by a single-byte send.
    QCoreApplication::sendEvent(MainForm->RichEdit1, &key);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(link->sent[0], 'a');
    EXPECT_EQ(link->singleSends, 1);
}

TEST_F(MainWindow, TheTerminalPaneShowsInItsFixedFace) {
    MainForm->show();
    MainForm->RichEdit1->setFixedHeight(80);
    MainForm->RichEdit1->show();
    EXPECT_EQ(MainForm->RichEdit1->font().family(), "Courier");
    EXPECT_EQ(MainForm->RichEdit1->font().pointSize(), 8);
    // A font set on the pane must not spread to its parent.
    EXPECT_EQ(MainForm->font().family(), "Arial"); // the window keeps its own
}

TEST_F(MainWindow, DeviceRemovalClosesThePortOnly) {
    MainForm->Session().ChoosePort("/dev/ttyFAKE");
    MainForm->ToolButton10Click();
    ASSERT_TRUE(link->Connected());
    // The same message with a different first parameter: 0x8004 leaves the port open, while 0x8003
    // below closes it.
    platform::SendMessage(MainForm, 0x219, 0x8004, 0); // other events change nothing
    EXPECT_TRUE(link->Connected());
    platform::SendMessage(MainForm, 0x219, 0x8003, 0);
    EXPECT_FALSE(link->Connected());
    // The status panel and the stored "COM enable" setting stay as they were when the port was
    // opened: this path closes the port and touches neither.
    EXPECT_EQ(MainForm->StatusText(2), "Connected");
    EXPECT_EQ(setting("COM enable"), "1");
}

TEST_F(MainWindow, ClosingTheActiveChildAndClearingThePane) {
    MainForm->HX1v31Click();
    // trigger() runs the action as a click on its menu item would, with its signal connections
    // included.
    MainForm->FileClose1->trigger();
    EXPECT_EQ(MainForm->ActiveEditor(), nullptr);
    EXPECT_TRUE(MainForm->HX1v31->isEnabled()); // the editor's close reset the menu
    // Puts something in the pane first, so that the empty text afterwards is the work of Clear.
    // TermLen has to return to 0 together with the text.
    MainForm->Log("line");
    MainForm->Clear1Click();
    EXPECT_EQ(MainForm->TerminalText(), "");
    EXPECT_EQ(MainForm->TermLen, 0);
}

TEST_F(MainWindow, Screenshot) {
    MainForm->show();
    MainForm->HX31Click();
    MainForm->SetStatusText(1, "/dev/ttyUSB0");
    QApplication::processEvents(); // the status bar lays out the wider port panel
    QImage image = MainForm->grab().toImage();
    // The grabbed size equals the window's fixed size at a device pixel ratio of 1. The picture is
    // saved in the build folder for viewing and is not compared with a reference.
    EXPECT_EQ(image.size(), QSize(900, 590));
    const QString path = QString(KX_BINARY_DIR) + "/app/main_window.png";
    EXPECT_TRUE(image.save(path));
}

TEST_F(MainWindow, LanguageFilesSeeTheDesignerNamesAndClasses) {
    QStringList keys;
    for (const auto& t : classlib::translatableTexts(MainForm))
        keys << t.key() + "=" + t.value;
    // The form's own caption comes first, under the form's name alone; the controls follow as
    // class, name and property.
    EXPECT_EQ(keys.first(), "MainForm=Kanterix");
    for (const char* k :
         {"TButton(Button5.Caption)=Read [F7]", "TMenuItem(ReadDevice1.Caption)=Read Device",
          "TMenuItem(FileOpenItem.Caption)=&Open", "TMenuItem(HX1v31.Caption)=HX2",
          "TMenuItem(Devices1.Caption)=Devices", "TMenuItem(Clear1.Caption)=Clear"})
        EXPECT_TRUE(keys.contains(k)) << k;
    // Although FileOpenItem and FileOpen1 are one object, its text is listed once as a menu item
    // under the item's name. Actions and toolbars get no entries of their own.
    for (const QString& k : keys)
        EXPECT_FALSE(k.startsWith("TAction") || k.startsWith("TToolBar")) << k.toStdString();
    // Only the keys are collected, and they are compared as an ordered list, so an added, missing
    // or moved entry fails the test.
    QStringList settings;
    for (const auto& t : classlib::translatableTexts(Form2))
        settings << t.key();
    // The port box holds the user's port, which no language file may replace.
    EXPECT_EQ(settings, QStringList({"Form2", "TLabel(Label1.Caption)", "TLabel(Label2.Caption)",
                                     "TComboBox(ComboBox2.Text)", "TButton(Button1.Caption)",
                                     "TCheckBox(CheckBox1.Caption)"}));
}

} // namespace main_window_test
