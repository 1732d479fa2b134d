// The Qt presenter of the dialog hook, driven with keys as a person drives it.
#include "platform/widgets/qt_dialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace qt_dialogs_test {

// Types the text key by key (QTest's own typing knows ASCII only).
void type(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        const auto key = static_cast<Qt::Key>(ch.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, widget, key, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, QString(ch), Qt::NoModifier);
    }
}

// A path typed into the open dialog's name field while Qt counts no window active (as it may for
// a moment when the list of completions closes, before the X server's focus event comes) is the
// file taken with Enter: not the first folder the path passed through, and not the name of the
// file alone.
TEST(QtFileDialog, PathTypedWhileNoWindowCountsActiveIsTheFileTaken) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QDir root(home.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("program/Language")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("Firmware Zürich")));
    const QString file = root.filePath(QStringLiteral("Firmware Zürich/HX3 Südtor.enc"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    QString typed;
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        QApplication::setActiveWindow(nullptr);
        type(field, file);
        typed = field->text();
        QTest::keyClick(field, Qt::Key_Return);
        if ((stillOpen = dialog->isVisible()))
            dialog->reject();
    });
    platform::DialogRequest request;
    request.kind = platform::DialogRequest::Kind::OpenFile;
    request.caption = QStringLiteral("Open");
    request.initialDir = root.filePath(QStringLiteral("program"));
    request.filter = QStringLiteral("Firmware files (*.enc)|*.enc");
    const platform::DialogAnswer answer = platform::widgets::ShowQtDialog(request);
    EXPECT_EQ(typed.toStdString(), file.toStdString()) << "the name field after the typing";
    EXPECT_FALSE(stillOpen) << "Enter did not take the file";
    EXPECT_EQ(answer.text.value_or(QString()).toStdString(), file.toStdString());
}

// Shows a file dialog of the request and types each name into its name field with Enter, as
// long as it stays open; returns the answer and what the dialog asked meanwhile (a question is
// answered Yes, a message OK). With `selected`, that file or folder is selected in the dialog's
// list when the name has been typed, as Qt leaves a folder of a path typed selected when its
// list does not follow the keys.
struct Typed {
    platform::DialogAnswer answer;
    QStringList questions;
};
Typed typeIntoFileDialog(const platform::DialogRequest& request, const QStringList& names,
                         const QString& selected = {}) {
    Typed out;
    QWidget owner;
    owner.show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&owner));
    int next = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            out.questions << box->text();
            (box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)
                                           : box->button(QMessageBox::Ok))
                ->click();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || dialog->property("typing").toBool())
            return;
        if (next == names.size())
            return dialog->reject();
        // Typed once the name field holds the keyboard, as a person types into it (the dialog
        // has it back once a box over it has gone, as a desktop gives it back).
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!dialog->isActiveWindow())
            dialog->activateWindow();
        field->setFocus();
        if (!dialog->isActiveWindow() || !field->hasFocus())
            return;
        dialog->setProperty("typing", true);
        field->setText(names[next++]);
        if (!selected.isEmpty()) {
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            auto* files = qobject_cast<QFileSystemModel*>(list->model());
            list->selectionModel()->select(files->index(selected),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // From a timer of its own: a question it brings is answered by this one meanwhile.
        QTimer::singleShot(0, field, [dialog, field] {
            QTest::keyClick(field, Qt::Key_Return);
            dialog->setProperty("typing", false); // still there: its exec returns after this
        });
    });
    poll.start(20);
    out.answer = platform::widgets::ShowQtDialog(request);
    return out;
}

// A name with double quotes is one name, in the folder typed: Qt would read the quoted parts as
// a list of names in the folder it shows. A save asks about the file it will write.
TEST(QtFileDialog, ANameWithDoubleQuotesIsOneNameInTheFolderTyped) {
    QTemporaryDir home;
    const QDir root(home.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("MyConfig")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("Anlagen Süd")));
    const QString folder = root.filePath(QStringLiteral("Anlagen Süd"));
    platform::DialogRequest save;
    save.kind = platform::DialogRequest::Kind::SaveFile;
    save.initialDir = root.filePath(QStringLiteral("MyConfig"));
    save.filter = QStringLiteral("Configuration files (*.tcfg)|*.tcfg");
    save.defaultExt = QStringLiteral("tcfg");
    const struct {
        QString typed;
        QString chosen;
    } cases[] = {
        {folder + "/Anlage \"Nord\".tcfg", folder + "/Anlage \"Nord\".tcfg"},
        {folder + "/\"Nord\"", folder + "/\"Nord\".tcfg"}, // the extension added
        {"\"Ost\" \"West\"", root.filePath("MyConfig/\"Ost\" \"West\".tcfg")},
        {"../Anlagen Süd/Anlage \"Nord\".tcfg", folder + "/Anlage \"Nord\".tcfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const Typed t = typeIntoFileDialog(save, {c.typed});
        EXPECT_EQ(t.answer.text.value_or("<cancelled>").toStdString(), c.chosen.toStdString());
        EXPECT_TRUE(t.questions.isEmpty());
    }
    // Over a file that is there, the question names it; Yes takes it.
    QFile existing(folder + "/Anlage \"Nord\".tcfg");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    Typed t = typeIntoFileDialog(save, {folder + "/Anlage \"Nord\".tcfg"});
    EXPECT_EQ(t.answer.text.value_or("<cancelled>").toStdString(),
              existing.fileName().toStdString());
    ASSERT_EQ(t.questions.size(), 1);
    EXPECT_TRUE(t.questions[0].contains("Anlage \"Nord\".tcfg")) << t.questions[0].toStdString();
    // A folder typed so is gone into; an open dialog takes such a file that is there.
    platform::DialogRequest open = save;
    open.kind = platform::DialogRequest::Kind::OpenFile;
    ASSERT_TRUE(root.mkpath(QStringLiteral("Ordner \"A\"")));
    t = typeIntoFileDialog(open, {root.filePath("Ordner \"A\""), existing.fileName()});
    EXPECT_EQ(t.answer.text.value_or("<cancelled>").toStdString(),
              existing.fileName().toStdString());
}

// Where the name field holds text, the text decides, whatever the list has selected beside it (a
// folder of the path typed, which Qt would open at Enter instead of taking the file): a full path,
// a relative one, on Open, on Save and where a folder is asked for. A folder typed is entered on
// Open and Save, a file that is not there is said on Open and the dialog stays, a file that is
// there is asked about on Save.
TEST(QtFileDialog, TheTypedNameDecidesOverTheListsSelection) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QDir root(home.path());
    const QString folder = root.filePath(QStringLiteral("Anlagen – Süd"));
    ASSERT_TRUE(root.mkpath(folder));
    const QString file = folder + QStringLiteral("/Büro Nord-Ost.tcfg");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    platform::DialogRequest open;
    open.kind = platform::DialogRequest::Kind::OpenFile;
    open.initialDir = root.path();
    open.filter = QStringLiteral("Configuration files (*.tcfg)|*.tcfg");
    platform::DialogRequest save = open;
    save.kind = platform::DialogRequest::Kind::SaveFile;
    save.defaultExt = QStringLiteral("tcfg");
    save.overwritePrompt = true;
    platform::DialogRequest chooseFolder;
    chooseFolder.kind = platform::DialogRequest::Kind::SelectFolder;
    chooseFolder.initialDir = root.path();
    const QString missing = folder + QStringLiteral("/Fehlt Süd.tcfg");
    // "~<user>" is that user's home in the password database, as a shell reads it (the test's
    // folder is reached from there).
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_TRUE(account && account->pw_name);
    const QString user = QString::fromLocal8Bit(account->pw_name);
    const QString accountHome = QFile::decodeName(account->pw_dir);
    const QString tildeFile = "~" + user + "/" + QDir(accountHome).relativeFilePath(file);
    const QString inner = folder + QStringLiteral("/Unter-Nord 2");
    ASSERT_TRUE(root.mkpath(inner));
    const struct {
        const char* what;
        const platform::DialogRequest& request;
        QStringList typed;
        QString chosen;
        QStringList asked; // a text each question or message holds
    } cases[] = {
        {"Open, a full path", open, {file}, file, {}},
        {"Open, a path from the folder shown",
         open,
         {"Anlagen – Süd/Büro Nord-Ost.tcfg"},
         file,
         {}},
        {"Open, the folder, then the file's name", open, {folder, "Büro Nord-Ost.tcfg"}, file, {}},
        {"Open, a file that is not there, then one that is",
         open,
         {missing, file},
         file,
         {"Fehlt Süd.tcfg\nFile not found."}},
        {"Save, a new file's full path", save, {folder + "/Neu Süd"}, folder + "/Neu Süd.tcfg", {}},
        {"Save over a file that is there",
         save,
         {file},
         file,
         {"Büro Nord-Ost.tcfg already exists."}},
        {"a folder chosen by its full path", chooseFolder, {inner}, inner, {}},
        // A name ending in a slash names a folder: one that is not there is said, never taken
        // as a file "Neuer Ordner.tcfg".
        {"Save, a folder that is not there",
         save,
         {folder + "/Neuer Ordner/", folder + "/Neu Süd"},
         folder + "/Neu Süd.tcfg",
         {"Neuer Ordner\nDirectory not found."}},
        {"Open, a folder that is not there",
         open,
         {folder + "/Neuer Ordner/", file},
         file,
         {"Neuer Ordner\nDirectory not found."}},
        {"a folder to choose that is not there",
         chooseFolder,
         {folder + "/Neuer Ordner/", inner},
         inner,
         {"Neuer Ordner\nDirectory not found."}},
        {"Save, a file's name with a slash after it",
         save,
         {file + "/", folder + "/Neu Süd"},
         folder + "/Neu Süd.tcfg",
         {"Büro Nord-Ost.tcfg\nDirectory not found."}},
        // A wildcard stands for many files: no name to write.
        {"Save, a wildcard",
         save,
         {"*.tcfg", folder + "/Neu Süd"},
         folder + "/Neu Süd.tcfg",
         {"*.tcfg\nThis is no file name"}},
        {"Save, a wildcard in a path",
         save,
         {folder + "/Büro ?.tcfg", folder + "/Neu Süd"},
         folder + "/Neu Süd.tcfg",
         {"Büro ?.tcfg\nThis is no file name"}},
        // "~name" is that user's home, as a shell reads it; an unknown user's is a name as typed.
        {"Open, a path in the user's home by the user's name", open, {tildeFile}, file, {}},
        {"Save, a path in the user's home by the user's name",
         save,
         {"~" + user + "/" + QDir(accountHome).relativeFilePath(folder) + "/Neu Süd"},
         folder + "/Neu Süd.tcfg",
         {}},
        {"Save, an unknown user's home",
         save,
         {"~kx-niemand-da/Neu Süd"},
         root.filePath("~kx-niemand-da/Neu Süd.tcfg"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Typed t = typeIntoFileDialog(c.request, c.typed, folder);
        EXPECT_EQ(t.answer.text.value_or("<cancelled>").toStdString(), c.chosen.toStdString());
        EXPECT_EQ(t.questions.size(), c.asked.size()) << t.questions.join(" | ").toStdString();
        for (int i = 0; i < std::min(c.asked.size(), t.questions.size()); ++i)
            EXPECT_TRUE(t.questions[i].contains(c.asked[i])) << t.questions[i].toStdString();
    }
}

// A box's text with the line ends the programs write reaches the screen reader without their
// carriage returns, whichever of the two boxes shows it.
TEST(QtMessageBox, TextsReachTheScreenReaderWithoutCarriageReturns) {
    for (const auto kind :
         {platform::DialogRequest::Kind::MessageBox, platform::DialogRequest::Kind::MessageDlg}) {
        QString read;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            for (QLabel* label : box->findChildren<QLabel*>())
                if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
                    a && a->text(QAccessible::Name).contains(QStringLiteral("didn't work")))
                    read = a->text(QAccessible::Name);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        platform::DialogRequest request;
        request.kind = kind;
        request.caption = QStringLiteral("Error.");
        request.text = QStringLiteral("Sending didn't work.\r\n\r\nThe send was cancelled.");
        request.flags =
            kind == platform::DialogRequest::Kind::MessageDlg ? unsigned{platform::mbOK} : 0u;
        platform::widgets::ShowQtDialog(request);
        EXPECT_EQ(read.toStdString(), "Sending didn't work.\n\nThe send was cancelled.");
    }
}

// Yes (Enter) with Escape typed right behind it, both waiting when the box takes the first: the
// answer is Yes, in both kinds of box; the Escape that came after it changes nothing.
TEST(QtMessageBox, AKeyTypedAfterTheAnswerDoesNotChangeIt) {
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    for (const bool dlg : {false, true}) {
        SCOPED_TRACE(dlg ? "MessageDlg" : "MessageBox");
        QTimer::singleShot(0, [] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            QWidget* keys = box->focusWidget() ? box->focusWidget() : box;
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
                QCoreApplication::postEvent(keys, new QKeyEvent(QEvent::KeyPress, key, {}));
                QCoreApplication::postEvent(keys, new QKeyEvent(QEvent::KeyRelease, key, {}));
            }
        });
        platform::DialogRequest request;
        request.kind = dlg ? platform::DialogRequest::Kind::MessageDlg
                           : platform::DialogRequest::Kind::MessageBox;
        request.caption = QStringLiteral("Print");
        request.text = QStringLiteral("Print all the same?");
        request.flags = dlg ? platform::mbYes | platform::mbNo : platform::MB_YESNO;
        EXPECT_EQ(platform::widgets::ShowQtDialog(request).result,
                  dlg ? int(platform::mrYes) : int(platform::IDYES));
    }
}

// A box's owner outlives it, whichever window of the hook's consumers is active when it is
// asked for: Kanterix's and Lexmill's main windows and a modal dialog of theirs own it, as does
// the report preview; the exception library's send progress window (and a progress window of
// the main window), which the program deletes on its own when its work ends, never does, nor
// does a dialog it owns. A passing window deleted while the box is open leaves the box standing
// to be answered, in both kinds of box.
TEST(QtDialogOwner, ABoxIsOwnedByAWindowThatOutlivesIt) {
    enum Expected { TheActive, TheMain, None };
    struct Row {
        const char* consumer;
        bool isMain;            // the main window itself is active
        bool activeIsPassing;   // the active window goes while the box is open
        bool ownedByMain;       // the active window belongs to the main window
        bool dialogOverPassing; // a dialog of the passing window is active instead
        Expected owner;
    };
    const Row rows[] = {
        {"Kanterix's or Lexmill's main window", true, false, false, false, TheActive},
        {"a modal dialog of the main window", false, false, true, false, TheActive},
        {"the report preview, a window of its own", false, false, false, false, TheActive},
        {"the exception library's send progress window", false, true, false, false, None},
        {"a progress window of the main window", false, true, true, false, TheMain},
        {"a dialog over the send progress window", false, true, false, true, None},
        {"a dialog over a progress window of the main window", false, true, true, true, TheMain},
    };
    for (const Row& row : rows) {
        for (const bool dlg : {false, true}) {
            SCOPED_TRACE(std::string(row.consumer) + (dlg ? ", MessageDlg" : ", MessageBox"));
            auto main = std::make_unique<QWidget>();
            main->setWindowTitle(QStringLiteral("Hauptfenster"));
            main->show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
            QPointer<QWidget> active;
            QPointer<QWidget> passing;
            if (row.isMain) {
                active = main.get();
            } else {
                auto* window = new QDialog(row.ownedByMain ? main.get() : nullptr);
                window->setWindowTitle(QString::fromUtf8(row.consumer));
                if (row.activeIsPassing) {
                    platform::SetPassingWindow(window);
                    passing = window;
                }
                window->show();
                active = window;
                if (row.dialogOverPassing) {
                    auto* over = new QDialog(window);
                    over->show();
                    active = over;
                }
            }
            active->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(active.data()));
            QPointer<QWidget> owner;
            bool stood = false;
            QTimer::singleShot(0, [&] {
                QPointer<QWidget> box = QApplication::activeModalWidget();
                ASSERT_NE(box.data(), nullptr);
                owner = box->parentWidget();
                // The work ends: its window goes, as the send's does, while the box waits; the
                // box's own loop deletes it.
                if (passing)
                    passing->deleteLater();
                QTimer::singleShot(50, [box, &stood] {
                    stood = box && box->isVisible();
                    if (box)
                        QTest::keyClick(box, Qt::Key_Return);
                });
            });
            platform::DialogRequest request;
            request.kind = dlg ? platform::DialogRequest::Kind::MessageDlg
                               : platform::DialogRequest::Kind::MessageBox;
            request.caption = QStringLiteral("Fehler");
            request.text = QStringLiteral("Zugriff verweigert in Zürich.");
            request.flags = dlg ? unsigned{platform::mbOK} : unsigned{platform::MB_OK};
            QApplication::setActiveWindow(active.data());
            ASSERT_EQ(QApplication::activeWindow(), active.data());
            const int answer = platform::widgets::ShowQtDialog(request).result;
            EXPECT_TRUE(stood) << "the box went with its owner";
            EXPECT_EQ(answer, dlg ? int(platform::mrOk) : int(platform::IDOK));
            EXPECT_EQ(passing.data(), nullptr);
            switch (row.owner) {
            case TheActive:
                EXPECT_EQ(owner.data(), active.data())
                    << (owner ? owner->windowTitle().toStdString() : "none");
                break;
            case TheMain:
                EXPECT_EQ(owner.data(), main.get());
                break;
            case None:
                EXPECT_EQ(owner.data(), nullptr);
                break;
            }
            if (!row.isMain)
                delete active.data();
        }
    }
}

} // namespace qt_dialogs_test
