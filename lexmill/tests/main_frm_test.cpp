#include "i18n/lng_file.h"
#include "lexmill/main_frm.h"
#include "lexmill/string_grid.h"
#include "platform/file_writer.h"
#include "platform/testing/test_support.h"
#include "platform/text_codec.h"
#include "platform/widgets/qt_dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace main_frm_test {

using testing_support::DialogRecorder;

namespace {

std::string expBytes(const std::vector<std::string>& keys) {
    i18n::LngWriter w;
    w.writeInt32(int32_t(keys.size()));
    for (const auto& k : keys) {
        w.writeString(k);
        w.writeString("text of " + k);
    }
    return w.bytes();
}

class Lexmill : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DialogRecorder dialogs;
    TMainFrm frm;

    QString path(const char* name) const { return dir.path() + "/" + name; }
    // Every cell, header row first.
    std::vector<QStringList> table() const {
        std::vector<QStringList> out;
        for (int r = 0; r < frm.ValuesGrid->RowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < frm.ValuesGrid->ColCount(); ++c)
                row << frm.ValuesGrid->Cells(c, r);
            out.push_back(row);
        }
        return out;
    }
    void input(const QString& text) { dialogs.queue({platform::IDOK, text}); }
    void cancelInput() { dialogs.queue({platform::IDCANCEL, std::nullopt}); }
    void writeFile(const char* name, const i18n::LngFile& f) {
        i18n::writeLngFile(path(name).toStdString(), f);
    }
    i18n::LngFile sample() {
        return {{"English", "Lietuvi\xF8"},
                {{"MainForm", {"Kanterix", "Kanterix"}},
                 {"TButton(Button5.Caption)", {"Read", "?TButton(Button5.Caption)?"}},
                 {"TMenuItem(Main1.Caption)", {"Main", "Pagrindinis"}},
                 {"TLabel(Label1.Caption)", {"?", "?x"}},
                 {"TLabel(Label2.Caption)", {"y?", "?Label2?"}}}};
    }
};

// The program's real Qt file dialogs, used as a user does: each one is looked at once its file
// list is shown, then given a name (or left with the one it proposes) and accepted. A question
// box is noted and answered No.
class QtFileDialogUser : public QObject {
public:
    struct Seen {
        QString folder;
        QString proposed;
        bool columnsWhole = false; // every column's title and values inside the list
    };

    QtFileDialogUser() {
        handler_ = platform::setDialogHandler({});
        presenter_ = platform::setDialogPresenter(platform::widgets::ShowQtDialog);
        connect(&poll_, &QTimer::timeout, this, [this] { look(); });
        poll_.start(10);
    }
    ~QtFileDialogUser() override {
        platform::setDialogPresenter(presenter_);
        platform::setDialogHandler(handler_);
    }

    std::deque<QString> answers; // typed into the name box; empty: the proposed name
    std::vector<Seen> seen;
    QStringList questions;

private:
    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            questions << box->text();
            box->done(QMessageBox::No);
            return;
        }
        auto* d = qobject_cast<QFileDialog*>(modal);
        if (!d)
            return;
        if (d == answered_) {
            // Still up after its answer (a question refused): the user gives up.
            if (answeredAt_.elapsed() > 3000)
                d->reject();
            return;
        }
        auto* list = d->findChild<QTreeView*>("treeView");
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(list && name);
        if (!shownSince_.isValid())
            shownSince_.start();
        if (list->model()->rowCount(list->rootIndex()) == 0 && shownSince_.elapsed() < 3000)
            return; // the list is still being read
        shownSince_.invalidate();
        Seen s{d->directory().absolutePath(), name->text(), true};
        const QHeaderView* header = list->header();
        for (int c = 0; c < header->count(); ++c) {
            const int values = static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(c);
            const int needed = std::max(header->sectionSizeHint(c), values);
            if (!header->isSectionHidden(c) &&
                header->sectionViewportPosition(c) + needed > list->viewport()->width())
                s.columnsWhole = false;
        }
        seen.push_back(s);
        if (!answers.empty()) {
            if (!answers.front().isEmpty())
                name->setText(answers.front());
            answers.pop_front();
        }
        answered_ = d;
        answeredAt_.start();
        QMetaObject::invokeMethod(d, &QDialog::accept, Qt::QueuedConnection);
    }

    QTimer poll_;
    QElapsedTimer shownSince_, answeredAt_;
    QPointer<QFileDialog> answered_;
    platform::DialogHandler handler_, presenter_;
};

} // namespace

TEST_F(Lexmill, FileDialogsStartAtTheFileAndSavingReplacesItWithoutAQuestion) {
    writeFile("Main.lng", sample());
    writeFile("Other.lng", sample());
    // The working folder is elsewhere, as a program started from a menu has it.
    QTemporaryDir elsewhere;
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(working); });
    QtFileDialogUser user;
    user.answers = {path("Main.lng")};
    frm.Uzkrautikalbosfaila1Click();
    ASSERT_EQ(user.seen.size(), 1u);
    ASSERT_EQ(frm.ValuesGrid->ColCount(), 3);

    frm.ValuesGrid->SetCells(2, 2, "Skaityti");
    user.answers = {"Main.lng"};
    frm.Issaugotikalbosfaila1Click();
    ASSERT_EQ(user.seen.size(), 2u);
    EXPECT_EQ(user.seen[1].folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(user.seen[1].proposed, "Main.lng");
    EXPECT_TRUE(user.questions.isEmpty()) << user.questions.join(", ").toStdString();
    EXPECT_EQ(i18n::readLngFile(path("Main.lng").toStdString()).entries[1].texts[1], "Skaityti");

    user.answers = {"Other.lng"};
    frm.Uzkrautikalbosfaila1Click();
    ASSERT_EQ(user.seen.size(), 3u);
    EXPECT_EQ(user.seen[2].folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(frm.ValuesGrid->Cells(2, 2), "?TButton(Button5.Caption)?");
    for (const QtFileDialogUser::Seen& s : user.seen)
        EXPECT_TRUE(s.columnsWhole) << s.folder.toStdString();
}

TEST_F(Lexmill, StartsEmptyAndRefusesToSaveAnUnnamedLanguage) {
    EXPECT_EQ(table(), (std::vector<QStringList>{{"Key", ""}, {"", ""}}));
    EXPECT_FALSE(frm.Modified);
    EXPECT_FALSE(frm.SaveLanguageFile(path("x.lng")));
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Enter language name. Column: 1"});
    EXPECT_FALSE(QFile::exists(path("x.lng")));
}

TEST_F(Lexmill, KeyColumnShowsTheWidestKey) {
    QHeaderView* header = frm.ValuesGrid->horizontalHeader();
    EXPECT_EQ(header->sectionSize(0), TStringGrid::kDefaultColumnWidth);
    i18n::LngFile f = sample();
    const std::string longKey = "TDBGrid(DBGrid6.Title[12].Caption)";
    f.entries.push_back({longKey, {"P8", "P8"}});
    writeFile("HX3.lng", f);
    ASSERT_TRUE(frm.OpenLanguageFile(path("HX3.lng")));
    const QFontMetrics metrics(frm.ValuesGrid->font());
    EXPECT_GT(header->sectionSize(0), metrics.horizontalAdvance(QString::fromStdString(longKey)));
    EXPECT_EQ(header->sectionSize(1), TStringGrid::kDefaultColumnWidth);
    // A longer key added later widens it; a width the user chose is kept otherwise.
    const int before = header->sectionSize(0);
    input("TTreeView(TreeView1.Item[7]) with a long explanation added");
    frm.dtinauj1Click();
    EXPECT_GT(header->sectionSize(0), before);
    header->resizeSection(0, 900);
    input("short");
    frm.dtinauj1Click();
    EXPECT_EQ(header->sectionSize(0), 900);
}

TEST_F(Lexmill, LanguageColumnsTakeTheRoomBesideTheKeys) {
    frm.show();
    QHeaderView* header = frm.ValuesGrid->horizontalHeader();
    const QString text = "Press Reset Button before and after Firmware Update";
    i18n::LngFile one{{"English"}, {{"TLabel(Label47.Caption)", {text.toStdString()}}}};
    writeFile("One.lng", one);
    writeFile("Two.lng", sample());
    for (const char* name : {"One.lng", "Two.lng"}) {
        ASSERT_TRUE(frm.OpenLanguageFile(path(name)));
        QApplication::processEvents();
        const int languages = frm.ValuesGrid->ColCount() - 1;
        const int room = frm.ValuesGrid->viewport()->width() - header->sectionSize(0);
        int taken = 0;
        for (int c = 1; c <= languages; ++c) {
            EXPECT_GE(header->sectionSize(c), room / languages - 1) << name;
            taken += header->sectionSize(c);
        }
        EXPECT_EQ(taken, room) << name;
    }
    // The one language of a file has the room for a long text.
    ASSERT_TRUE(frm.OpenLanguageFile(path("One.lng")));
    QApplication::processEvents();
    EXPECT_GT(header->sectionSize(1),
              QFontMetrics(frm.ValuesGrid->font()).horizontalAdvance(text) + 8);
    // A width the user gives a language column stays, also when the window grows.
    header->resizeSection(1, 200);
    frm.resize(frm.width() + 100, frm.height());
    QApplication::processEvents();
    EXPECT_EQ(header->sectionSize(1), 200);
}

TEST_F(Lexmill, OpenEditSaveRoundTrip) {
    writeFile("Main.lng", sample());
    const std::string before = i18n::readFileBytes(path("Main.lng").toStdString());
    ASSERT_TRUE(frm.OpenLanguageFile(path("Main.lng")));
    EXPECT_EQ(frm.ValuesGrid->ColCount(), 3);
    EXPECT_EQ(frm.ValuesGrid->RowCount(), 6);
    EXPECT_EQ(frm.ValuesGrid->Cells(2, 0), QString::fromLatin1("Lietuvi\xF8"));
    ASSERT_TRUE(frm.SaveLanguageFile(path("Copy.lng")));
    EXPECT_EQ(i18n::readFileBytes(path("Copy.lng").toStdString()), before);

    // An edit through the grid's model marks the table and lands in the file.
    QAbstractItemModel* m = frm.ValuesGrid->model();
    m->setData(m->index(2, 2), "Skaityti", Qt::EditRole);
    EXPECT_TRUE(frm.Modified);
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    ASSERT_TRUE(frm.SaveLanguageFile(path("Main.lng")));
    EXPECT_FALSE(frm.Modified);
    EXPECT_EQ(i18n::readLngFile(path("Main.lng").toStdString()).entries[2].texts[1], "Skaityti");
}

// A language file written on another desktop, opened and saved without an edit, keeps every
// byte on each desktop the program may stand on: its names, keys and texts hold every byte from
// 0x20 to 0xFF and each lead byte of the double-byte code pages before trail bytes, at a text's
// end too.
TEST_F(Lexmill, AFileOpenedAndSavedKeepsItsBytesOnEveryDesktop) {
    const auto back = qScopeGuard([] { platform::setActiveCodePage(platform::CP_WINDOWS_1252); });
    std::string every;
    for (int b = 0x20; b <= 0xFF; ++b)
        every += char(b);
    i18n::LngFile file{{"English", "\xD6\xD0\xCE\xC4", every.substr(0, 80)}, {}};
    for (int n = 0; n < 3; ++n)
        file.entries.push_back({"Key " + every.substr(size_t(n) * 70, 70),
                                {every.substr(size_t(n) * 70 + 20), "T\xF9\xEC\xE5\xED", "x"}});
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        std::string pairs;
        for (int trail = 0x40; trail <= 0xFE; trail += 3)
            pairs += {char(lead), char(trail + lead % 3)};
        file.entries.push_back(
            {"Lead " + std::to_string(lead), {pairs, pairs + char(lead), "\x81"}});
    }
    writeFile("Main.lng", file);
    const std::string stored = i18n::readFileBytes(path("Main.lng").toStdString());
    for (int cp : {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258,
                   int(platform::CP_UTF8)}) {
        SCOPED_TRACE(cp);
        platform::setActiveCodePage(cp);
        ASSERT_TRUE(frm.OpenLanguageFile(path("Main.lng")));
        if (cp == 936) {
            EXPECT_EQ(frm.ValuesGrid->Cells(2, 0), QString::fromUtf8("中文"));
        }
        if (cp == 1255) {
            EXPECT_EQ(frm.ValuesGrid->Cells(2, 1), QString::fromUtf8("Tשלום"));
        }
        ASSERT_TRUE(frm.SaveLanguageFile(path("Main.lng")));
        EXPECT_EQ(i18n::readFileBytes(path("Main.lng").toStdString()), stored);
    }
    EXPECT_TRUE(dialogs.texts().empty());
}

// Language files keep 8-bit texts of the desktop's code page. On a Polish desktop (1250) Polish
// and Czech texts are saved as typed; a Russian text there would become "?" and is said before
// anything is written, text by text with its letters; on a Russian desktop (1251) it is saved.
TEST_F(Lexmill, TextsTheCodePageCannotHoldAreSaidAndNothingIsWritten) {
    const auto back = qScopeGuard([] { platform::setActiveCodePage(platform::CP_WINDOWS_1252); });
    const QString polish = QString::fromUtf8("Zapisz łaska");
    const QString czech = QString::fromUtf8("Uložit řada");
    const QString russian = QString::fromUtf8("Да");
    frm.ValuesGrid->Model()->Assign(4, {{"Key", "Polski", QString::fromUtf8("Čeština"), "Russkij"},
                                        {"TButton(Button1.Caption)", polish, czech, russian},
                                        {"MainForm", "Kanterix", "Kanterix", "Kanterix"}});
    writeFile("Main.lng", sample());
    const std::string kept = i18n::readFileBytes(path("Main.lng").toStdString());

    platform::setActiveCodePage(1250);
    EXPECT_FALSE(frm.SaveLanguageFile(path("Main.lng")));
    EXPECT_EQ(i18n::readFileBytes(path("Main.lng").toStdString()), kept);
    ASSERT_EQ(dialogs.texts().size(), 1u);
    EXPECT_EQ(dialogs.texts()[0].toStdString(),
              "The language file keeps its texts in code page windows-1250 of this desktop, which "
              "has no place for these letters:\n"
              "\"TButton(Button1.Caption)\" in Russkij: Д а\n"
              "Nothing was saved. Texts of another alphabet are saved on a desktop in a language "
              "of that alphabet.");
    frm.ValuesGrid->SetCells(3, 1, "Tak");
    ASSERT_TRUE(frm.SaveLanguageFile(path("Main.lng")));
    i18n::LngFile saved = i18n::readLngFile(path("Main.lng").toStdString());
    EXPECT_EQ(saved.languages[1], "\xC8\x65\x9Atina");
    EXPECT_EQ(saved.entries[0].texts[0], "Zapisz \xB3\x61ska");
    EXPECT_EQ(saved.entries[0].texts[1], "Ulo\x9Eit \xF8\x61\x64\x61");
    ASSERT_TRUE(frm.OpenLanguageFile(path("Main.lng")));
    EXPECT_EQ(frm.ValuesGrid->Cells(1, 1), polish);
    EXPECT_EQ(frm.ValuesGrid->Cells(2, 1), czech);

    platform::setActiveCodePage(1251);
    frm.ValuesGrid->SetCells(3, 1, russian);
    frm.ValuesGrid->SetCells(1, 1, "Save"); // the Polish text holds no letter 1251 lacks now
    frm.ValuesGrid->SetCells(2, 1, "Save");
    frm.ValuesGrid->SetCells(2, 0, "Cestina");
    ASSERT_TRUE(frm.SaveLanguageFile(path("Main.lng")));
    EXPECT_EQ(i18n::readLngFile(path("Main.lng").toStdString()).entries[0].texts[2], "\xC4\xE0");
    // Every text is named, the key and the language names too, up to a dozen.
    dialogs.clear();
    platform::setActiveCodePage(platform::CP_WINDOWS_1252);
    EXPECT_FALSE(frm.SaveLanguageFile(path("Main.lng")));
    ASSERT_EQ(dialogs.texts().size(), 1u);
    EXPECT_TRUE(dialogs.texts()[0].contains(
        QString::fromUtf8("\"TButton(Button1.Caption)\" in Russkij: Д а\n")))
        << dialogs.texts()[0].toStdString();
    for (int r = 0; r < 20; ++r) {
        input(QString::fromUtf8("Ключ %1").arg(r));
        frm.dtinauj1Click();
    }
    dialogs.clear();
    EXPECT_FALSE(frm.SaveLanguageFile(path("Main.lng")));
    const QStringList lines = dialogs.texts().at(0).split('\n');
    EXPECT_EQ(lines[1].toStdString(), "\"TButton(Button1.Caption)\" in Russkij: Д а");
    EXPECT_EQ(lines[2].toStdString(), "the key \"Ключ 0\": К л ю ч");
    EXPECT_EQ(lines[13].toStdString(), "and 69 texts more");
}

// A text over the format's 255 bytes is named by its key and language, with what it takes in the
// desktop's code page: on a Chinese desktop 128 letters are 256 bytes. Nothing is written.
TEST_F(Lexmill, ATextOverTheFormatsLimitIsNamedByItsKeyAndBytes) {
    const auto back = qScopeGuard([] { platform::setActiveCodePage(platform::CP_WINDOWS_1252); });
    platform::setActiveCodePage(936);
    writeFile("Main.lng", sample());
    const std::string kept = i18n::readFileBytes(path("Main.lng").toStdString());
    const QString long127(127, QChar(0x4E2D));
    frm.ValuesGrid->Model()->Assign(3, {{"Key", "English", QString::fromUtf8("中文")},
                                        {"TLabel(Label1.Caption)", "Zone", long127},
                                        {"MainForm", "Kanterix", long127 + "ab"}});
    EXPECT_FALSE(frm.SaveLanguageFile(path("Main.lng")));
    EXPECT_EQ(i18n::readFileBytes(path("Main.lng").toStdString()), kept);
    ASSERT_EQ(dialogs.texts().size(), 1u);
    EXPECT_EQ(dialogs.texts()[0].toStdString(),
              "The text of \"MainForm\" in 中文 takes 256 bytes in code page windows-936 of this "
              "desktop; a language file holds at most 255 bytes of a text. Nothing was saved.");
    frm.ValuesGrid->SetCells(2, 2, long127 + "a");
    EXPECT_TRUE(frm.SaveLanguageFile(path("Main.lng")));
    EXPECT_EQ(i18n::readLngFile(path("Main.lng").toStdString()).entries[1].texts[1].size(), 255u);
}

TEST_F(Lexmill, NewTableAddLanguageAndEntryThenSave) {
    // The empty table's unnamed column takes the first language.
    input("English");
    frm.dtinaujkalb1Click();
    EXPECT_EQ(table(), (std::vector<QStringList>{{"Key", "English"}, {"", ""}}));
    frm.ValuesGrid->SetCurrent(1, 1);
    frm.Itrintikalb1Click();
    EXPECT_EQ(dialogs.texts().back(), "Can't delete last language");
    input("Main");
    frm.dtinauj1Click();
    EXPECT_EQ(table(), (std::vector<QStringList>{{"Key", "English"}, {"Main", "?Main?"}}));
    ASSERT_TRUE(frm.SaveLanguageFile(path("New.lng")));
    i18n::LngWriter w;
    w.writeInt32(1);
    w.writeString("English");
    w.writeInt32(1);
    w.writeString("Main");
    w.writeString("?Main?");
    EXPECT_EQ(i18n::readFileBytes(path("New.lng").toStdString()), w.bytes());

    // A second entry goes below; a cancelled one adds nothing but still marks the table.
    input("Other");
    frm.dtinauj1Click();
    EXPECT_EQ(frm.ValuesGrid->RowCount(), 3);
    frm.Modified = false;
    cancelInput();
    frm.dtinauj1Click();
    EXPECT_EQ(frm.ValuesGrid->RowCount(), 3);
    EXPECT_TRUE(frm.Modified);
}

TEST_F(Lexmill, AppendKeyLists) {
    input("English");
    frm.dtinaujkalb1Click();
    input("Main");
    frm.dtinauj1Click();
    i18n::writeFileBytes(path("a.exp").toStdString(),
                         expBytes({"MAIN", "key", "Button1", "button1", "New"}));
    frm.Modified = false;
    dialogs.queueFile(path("a.exp"));
    frm.Papildytiiskitofailo1Click();
    EXPECT_EQ(dialogs.texts().back(), "Words appended: 2");
    EXPECT_EQ(
        table(),
        (std::vector<QStringList>{
            {"Key", "English"}, {"Main", "?Main?"}, {"Button1", "?Button1?"}, {"New", "?New?"}}));
    EXPECT_TRUE(frm.Modified);

    dialogs.queueFile(path("a.exp"));
    frm.Papildytiiskitofailo1Click();
    EXPECT_EQ(dialogs.texts().back(), "Words appended: 0");

    // A damaged list appends nothing.
    const std::string good = expBytes({"Zone1", "Zone2"});
    i18n::writeFileBytes(path("bad.exp").toStdString(), good.substr(0, good.size() - 2));
    dialogs.queueFile(path("bad.exp"));
    frm.Papildytiiskitofailo1Click();
    EXPECT_TRUE(dialogs.texts().back().contains("damaged"));
    EXPECT_EQ(frm.ValuesGrid->RowCount(), 4);
}

TEST_F(Lexmill, LanguageColumns) {
    writeFile("Main.lng", sample());
    frm.OpenLanguageFile(path("Main.lng"));
    // Clone needs a language column; from the key column it does nothing.
    frm.ValuesGrid->SetCurrent(0, 1);
    frm.PopupMenu1Popup();
    EXPECT_FALSE(frm.Clonelanguage1->isEnabled());
    frm.Clonelanguage1Click();
    EXPECT_EQ(frm.ValuesGrid->ColCount(), 3);

    frm.ValuesGrid->SetCurrent(1, 1);
    frm.PopupMenu1Popup();
    EXPECT_TRUE(frm.Clonelanguage1->isEnabled());
    input("Deutsch");
    frm.Clonelanguage1Click();
    ASSERT_EQ(frm.ValuesGrid->ColCount(), 4);
    EXPECT_EQ(frm.ValuesGrid->Cells(3, 0), "Deutsch");
    for (int r = 1; r < frm.ValuesGrid->RowCount(); ++r)
        EXPECT_EQ(frm.ValuesGrid->Cells(3, r), frm.ValuesGrid->Cells(1, r));

    // Rename: through the menu (empty when cancelled) and by double click (kept when cancelled).
    frm.ValuesGrid->SetCurrent(3, 2);
    input("German");
    frm.Keistipavadinim1Click();
    EXPECT_EQ(frm.ValuesGrid->Cells(3, 0), "German");
    cancelInput();
    frm.ValuesGridDblClick(3, 0);
    EXPECT_EQ(dialogs.requests().back().fileName, "German");
    EXPECT_EQ(frm.ValuesGrid->Cells(3, 0), "German");

    // Delete the middle language: the ones to its right move left.
    frm.ValuesGrid->SetCurrent(2, 1);
    dialogs.queueResult(platform::IDNO);
    frm.Itrintikalb1Click();
    EXPECT_EQ(dialogs.texts().back(), "Are you sure you want to delete \"" +
                                          QString::fromLatin1("Lietuvi\xF8") + "\" language?");
    EXPECT_EQ(frm.ValuesGrid->ColCount(), 4);
    dialogs.queueResult(platform::IDYES);
    frm.Itrintikalb1Click();
    EXPECT_EQ(table()[0], (QStringList{"Key", "English", "German"}));

    // A language with no name is not saved.
    frm.ValuesGrid->SetCurrent(2, 1);
    cancelInput();
    frm.Keistipavadinim1Click();
    EXPECT_FALSE(frm.SaveLanguageFile(path("Out.lng")));
    EXPECT_EQ(dialogs.texts().back(), "Enter language name. Column: 2");
}

TEST_F(Lexmill, DeleteEntries) {
    writeFile("Main.lng", sample());
    frm.OpenLanguageFile(path("Main.lng"));
    frm.ValuesGrid->SetCurrent(1, 2);
    dialogs.queueResult(platform::IDYES);
    frm.Delete1Click();
    EXPECT_EQ(dialogs.texts().back(), "Are you sure you want to delete?");
    EXPECT_EQ(frm.ValuesGrid->RowCount(), 5);
    EXPECT_EQ(frm.ValuesGrid->Cells(0, 2), "TMenuItem(Main1.Caption)");

    // The only entry row is emptied, not removed.
    writeFile("One.lng", {{"English"}, {{"A", {"a"}}}});
    frm.OpenLanguageFile(path("One.lng"));
    dialogs.queueResult(platform::IDYES);
    frm.Delete1Click();
    EXPECT_EQ(table(), (std::vector<QStringList>{{"Key", "English"}, {"", ""}}));
}

TEST_F(Lexmill, SearchAndNotDefined) {
    writeFile("Main.lng", sample());
    frm.OpenLanguageFile(path("Main.lng"));
    EXPECT_EQ(frm.FindKey("tbut", 1), 2);
    EXPECT_EQ(frm.FindKey("", 3), 3);
    EXPECT_EQ(frm.FindKey("zzz", 1), 0);
    EXPECT_EQ(frm.FindValue("pagr", 1, 2), 3);

    // Typing in Key mode moves to the first key beginning with the text, in any letter case.
    frm.SearchKeyEdt->setText("tl");
    EXPECT_EQ(frm.ValuesGrid->Row(), 4);
    frm.NextBtnClick();
    EXPECT_EQ(frm.ValuesGrid->Row(), 5);
    frm.NextBtnClick(); // no further match: stays
    EXPECT_EQ(frm.ValuesGrid->Row(), 5);

    // Value mode from the key column searches the first language.
    frm.ValuesGrid->SetCurrent(0, 1);
    frm.SearchKeyEdt->setText("rea");
    frm.ValueRadio->setChecked(true);
    frm.RadioGroup1Click();
    EXPECT_EQ(frm.ValuesGrid->Col(), 1);
    EXPECT_EQ(frm.ValuesGrid->Row(), 2);

    // "?" and "?Main?" are not defined; "?x" and "y?" are.
    frm.ValuesGrid->SetCurrent(0, 1);
    frm.FirstUnknownBtnClick();
    EXPECT_EQ(frm.ValuesGrid->Col(), 1);
    EXPECT_EQ(frm.ValuesGrid->Row(), 4);
    frm.NextUnknownBtnClick();
    EXPECT_EQ(frm.ValuesGrid->Row(), 4); // none after it in English
    frm.ValuesGrid->SetCurrent(2, 1);
    frm.FirstUnknownBtnClick();
    EXPECT_EQ(frm.ValuesGrid->Row(), 2);
    frm.NextUnknownBtnClick();
    EXPECT_EQ(frm.ValuesGrid->Row(), 5);
}

TEST_F(Lexmill, DamagedFilesChangeNothing) {
    writeFile("Main.lng", sample());
    frm.OpenLanguageFile(path("Main.lng"));
    const auto before = table();
    const std::string good = i18n::readFileBytes(path("Main.lng").toStdString());
    i18n::LngWriter longString;
    longString.writeInt32(1);
    longString.writeInt32(300);
    longString.bytes() += std::string(300, 'x');
    longString.writeInt32(0);
    const std::string cases[] = {good.substr(0, good.size() / 2), longString.bytes(),
                                 std::string("\xFF\xFF\xFF\xFF", 4)};
    for (const std::string& bytes : cases) {
        i18n::writeFileBytes(path("Bad.lng").toStdString(), bytes);
        dialogs.clear();
        EXPECT_FALSE(frm.OpenLanguageFile(path("Bad.lng")));
        ASSERT_EQ(dialogs.texts().size(), 1u);
        EXPECT_TRUE(dialogs.texts()[0].contains("damaged"));
        EXPECT_EQ(table(), before);
    }
    EXPECT_FALSE(frm.OpenLanguageFile(path("missing.lng")));
    EXPECT_EQ(table(), before);

    // A file without entries leaves no stale row behind.
    writeFile("Empty.lng", {{"English"}, {}});
    ASSERT_TRUE(frm.OpenLanguageFile(path("Empty.lng")));
    EXPECT_EQ(table(), (std::vector<QStringList>{{"Key", "English"}, {"", ""}}));
}

TEST_F(Lexmill, EveryFileThatCannotBeOpenedIsToldAndChangesNothing) {
    writeFile("Main.lng", sample());
    ASSERT_TRUE(frm.OpenLanguageFile(path("Main.lng")));
    const auto before = table();
    // A file larger than any language file (sparse: it takes no room), a folder, and a pipe that
    // no one writes to, which a reader would wait on for ever.
    QFile large(path("Large.lng"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(TMainFrm::kLargestFile + 1));
    large.close();
    QDir(dir.path()).mkdir("Folder.lng");
    ASSERT_EQ(::mkfifo(path("Pipe.lng").toLocal8Bit().constData(), 0600), 0);
    const struct {
        const char* name;
        const char* says;
    } cases[] = {{"Large.lng", "is too large (64 MB) to be a language file"},
                 {"Folder.lng", "is not a language file"},
                 {"Pipe.lng", "is not a language file"},
                 {"Missing.lng", "Cannot open file"}};
    for (const auto& c : cases) {
        for (bool keyList : {false, true}) {
            dialogs.clear();
            if (keyList)
                EXPECT_EQ(frm.AppendKeys(path(c.name)), -1);
            else
                EXPECT_FALSE(frm.OpenLanguageFile(path(c.name)));
            ASSERT_EQ(dialogs.texts().size(), 1u) << c.name;
            EXPECT_TRUE(dialogs.texts()[0].contains(c.says)) << dialogs.texts()[0].toStdString();
            EXPECT_TRUE(dialogs.texts()[0].contains(c.name)) << dialogs.texts()[0].toStdString();
            EXPECT_EQ(table(), before);
        }
    }
}

TEST_F(Lexmill, SavingOverAnotherFileAsksAndTheFolderIsKeptForTheNextRun) {
    writeFile("Main.lng", sample());
    writeFile("Other.lng", {{"English"}, {{"Key", {"Text"}}}});
    const std::string other = i18n::readFileBytes(path("Other.lng").toStdString());
    dialogs.queueFile(path("Main.lng"));
    frm.Uzkrautikalbosfaila1Click();
    ASSERT_EQ(frm.ValuesGrid->ColCount(), 3);

    // Another existing file: replaced only on Yes.
    for (int answer : {platform::IDNO, platform::IDYES}) {
        dialogs.clear();
        dialogs.queueFile(path("Other.lng"));
        dialogs.queueResult(answer);
        frm.Issaugotikalbosfaila1Click();
        ASSERT_EQ(dialogs.requests().size(), 2u);
        EXPECT_EQ(dialogs.requests()[1].text, "\"" + QDir::toNativeSeparators(path("Other.lng")) +
                                                  "\" exists already. Do you want to replace it?");
        EXPECT_EQ(i18n::readFileBytes(path("Other.lng").toStdString()) == other,
                  answer == platform::IDNO);
    }
    // The file open now is Other.lng: saving it again, or a new file, asks nothing.
    for (const char* name : {"Other.lng", "New.lng"}) {
        dialogs.clear();
        dialogs.queueFile(path(name));
        frm.Issaugotikalbosfaila1Click();
        EXPECT_EQ(dialogs.requests().size(), 1u) << name;
        EXPECT_TRUE(QFile::exists(path(name)));
    }

    // The next run's dialogs open where this one's last file was chosen.
    QTemporaryDir elsewhere;
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(working); });
    TMainFrm next;
    dialogs.clear();
    next.Uzkrautikalbosfaila1Click(); // cancelled
    next.Papildytiiskitofailo1Click();
    ASSERT_EQ(dialogs.requests().size(), 2u);
    for (const platform::DialogRequest& r : dialogs.requests())
        EXPECT_EQ(r.initialDir, QFileInfo(path("New.lng")).absolutePath());
}

// Two Lexmill windows on one file, each editing a text and saving it: the second save asks
// first, naming the file, and No saves nothing; Yes writes its table. The first window is asked
// in turn. A file written again with the bytes the window knows, or gone since, is saved without
// asking.
TEST_F(Lexmill, ASaveOverAFileChangedOnDiskAsksFirst) {
    writeFile("Büro Süd – Nord.lng", sample());
    const QString file = path("Büro Süd – Nord.lng");
    TMainFrm second;
    for (TMainFrm* window : {&frm, &second}) {
        dialogs.queueFile(file);
        window->Uzkrautikalbosfaila1Click();
        ASSERT_EQ(window->ValuesGrid->ColCount(), 3);
    }
    const QString question = "\"" + QDir::toNativeSeparators(file) +
                             "\" was changed on disk after this window opened or last saved it, by "
                             "another window or program. Save this table over it? Yes overwrites "
                             "those changes; No saves nothing.";
    const auto asked = [&] {
        QStringList texts;
        for (const platform::DialogRequest& r : dialogs.requests())
            if (r.kind == platform::DialogRequest::Kind::MessageBox)
                texts << r.text;
        dialogs.clear();
        return texts;
    };
    const auto saved = [&](TMainFrm& window, std::optional<int> answer = std::nullopt) {
        dialogs.clear();
        dialogs.queueFile(file); // the dialog proposes the file: Enter
        if (answer)
            dialogs.queueResult(*answer);
        window.Issaugotikalbosfaila1Click();
    };
    const auto texts = [&] {
        const i18n::LngFile f = i18n::readLngFile(file.toStdString());
        return std::pair{f.entries[1].texts[1], f.entries[2].texts[1]};
    };
    frm.ValuesGrid->SetCells(2, 2, "Skaityti");
    second.ValuesGrid->SetCells(2, 3, "Meniu");
    saved(frm);
    EXPECT_EQ(asked(), QStringList{});
    EXPECT_EQ(texts(), (std::pair<std::string, std::string>{"Skaityti", "Pagrindinis"}));
    saved(second, platform::IDNO);
    EXPECT_EQ(asked(), QStringList{question});
    EXPECT_EQ(texts(), (std::pair<std::string, std::string>{"Skaityti", "Pagrindinis"}));
    saved(second, platform::IDYES);
    EXPECT_EQ(asked(), QStringList{question});
    EXPECT_EQ(texts(),
              (std::pair<std::string, std::string>{"?TButton(Button5.Caption)?", "Meniu"}));
    saved(second); // its own save since
    EXPECT_EQ(asked(), QStringList{});
    saved(frm, platform::IDNO);
    EXPECT_EQ(asked(), QStringList{question});
    EXPECT_EQ(texts().second, "Meniu");

    // The same bytes written again, or the file gone: nothing to lose, nothing asked.
    const std::string bytes = i18n::readFileBytes(file.toStdString());
    platform::writeFileAtomically(file.toStdString(), bytes);
    saved(second);
    EXPECT_EQ(asked(), QStringList{});
    ASSERT_TRUE(QFile::remove(file));
    saved(second);
    EXPECT_EQ(asked(), QStringList{});
    EXPECT_EQ(texts().second, "Meniu");
}

TEST_F(Lexmill, AFileRefusedLeavesTheDialogsInTheFolderOfTheLastFileUsed) {
    writeFile("Main.lng", sample());
    dialogs.queueFile(path("Main.lng"));
    frm.Uzkrautikalbosfaila1Click();
    ASSERT_EQ(frm.ValuesGrid->ColCount(), 3);
    const QString used = QFileInfo(path("Main.lng")).absolutePath();

    // Each command given a file it refuses, in another folder: a device, a key list that is not
    // there, and a save the table cannot make (a language without a name).
    QTemporaryDir other;
    i18n::LngFile unnamed = sample();
    unnamed.languages[1].clear();
    writeFile("Unnamed.lng", unnamed);
    const struct {
        const char* what;
        QString file;
        void (TMainFrm::*command)();
    } refusals[] = {
        {"open", "/dev/zero", &TMainFrm::Uzkrautikalbosfaila1Click},
        {"append", other.filePath("Missing.exp"), &TMainFrm::Papildytiiskitofailo1Click},
        {"save", other.filePath("Saved.lng"), &TMainFrm::Issaugotikalbosfaila1Click}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        if (r.command == &TMainFrm::Issaugotikalbosfaila1Click) {
            ASSERT_TRUE(frm.OpenLanguageFile(path("Unnamed.lng")));
        }
        dialogs.clear();
        dialogs.queueFile(r.file);
        (frm.*r.command)();
        ASSERT_EQ(dialogs.requests().size(), 2u); // the file dialog and the refusal
        dialogs.clear();
        frm.Uzkrautikalbosfaila1Click(); // cancelled
        ASSERT_EQ(dialogs.requests().size(), 1u);
        EXPECT_EQ(dialogs.requests()[0].initialDir.toStdString(), used.toStdString());
    }
    // Nor is the refused folder kept for the next run.
    TMainFrm next;
    dialogs.clear();
    next.Uzkrautikalbosfaila1Click(); // cancelled
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].initialDir.toStdString(), used.toStdString());
}

TEST_F(Lexmill, FileWithBytesAfterItsLastEntryIsRefused) {
    // The entry count says 4, the file holds 12: showing 4 would let Save drop the other 8.
    writeFile("Main.lng", sample());
    frm.OpenLanguageFile(path("Main.lng"));
    const auto before = table();
    const QString damaged = QString(KX_SOURCE_DIR) + "/lexmill/tests/fixtures/lng-entry-count-12-to-4.lng";
    EXPECT_FALSE(frm.OpenLanguageFile(damaged));
    ASSERT_EQ(dialogs.texts().size(), 1u);
    EXPECT_TRUE(dialogs.texts()[0].contains("lng-entry-count-12-to-4.lng"));
    EXPECT_TRUE(dialogs.texts()[0].contains("500 bytes follow the last of its 4 entries"));
    EXPECT_EQ(table(), before);
    EXPECT_FALSE(frm.Modified);
}

TEST_F(Lexmill, FileWithoutEntriesIsSavedWithoutEntries) {
    const QString empty = QString(KX_SOURCE_DIR) + "/lexmill/tests/fixtures/lng-zero-entries.lng";
    const std::string bytes = i18n::readFileBytes(empty.toStdString());
    ASSERT_TRUE(frm.OpenLanguageFile(empty));
    EXPECT_EQ(table(), (std::vector<QStringList>{{"Key", "English"}, {"", ""}}));
    ASSERT_TRUE(frm.SaveLanguageFile(path("Empty.lng")));
    EXPECT_EQ(i18n::readFileBytes(path("Empty.lng").toStdString()), bytes);

    // A language added to it gets no placeholder row; deleting the only entry leaves none.
    input("Deutsch");
    frm.dtinaujkalb1Click();
    EXPECT_EQ(table(), (std::vector<QStringList>{{"Key", "English", "Deutsch"}, {"", "", ""}}));
    ASSERT_TRUE(frm.SaveLanguageFile(path("Two.lng")));
    EXPECT_TRUE(i18n::readLngFile(path("Two.lng").toStdString()).entries.empty());
    input("Main");
    frm.dtinauj1Click();
    frm.ValuesGrid->SetCurrent(0, 1);
    dialogs.queueResult(platform::IDYES);
    frm.Delete1Click();
    ASSERT_TRUE(frm.SaveLanguageFile(path("Two.lng")));
    EXPECT_TRUE(i18n::readLngFile(path("Two.lng").toStdString()).entries.empty());

    // A lone row holding any text is an entry.
    frm.ValuesGrid->SetCells(2, 1, "Text");
    ASSERT_TRUE(frm.SaveLanguageFile(path("Two.lng")));
    const i18n::LngFile one = i18n::readLngFile(path("Two.lng").toStdString());
    ASSERT_EQ(one.entries.size(), 1u);
    EXPECT_EQ(one.entries[0].texts, (std::vector<std::string>{"", "Text"}));
}

TEST_F(Lexmill, CloseAndOpenAskBeforeDiscardingChanges) {
    writeFile("Main.lng", sample());
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(frm.ValuesGrid, &down);
    EXPECT_TRUE(frm.Modified); // any key in the grid counts

    dialogs.queueResult(platform::IDNO);
    QCloseEvent close;
    QCoreApplication::sendEvent(&frm, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(dialogs.texts().back(), "Close without saving changes?");
    EXPECT_EQ(dialogs.requests().back().caption, "Confirm");

    dialogs.queueResult(platform::IDNO);
    frm.Uzkrautikalbosfaila1Click();
    EXPECT_EQ(frm.ValuesGrid->ColCount(), 2); // not opened

    dialogs.queueResult(platform::IDYES);
    dialogs.queueFile(path("Main.lng"));
    frm.Uzkrautikalbosfaila1Click();
    EXPECT_EQ(frm.ValuesGrid->ColCount(), 3);
    EXPECT_FALSE(frm.Modified);
    QCloseEvent again;
    QCoreApplication::sendEvent(&frm, &again);
    EXPECT_TRUE(again.isAccepted());
}

TEST_F(Lexmill, DraggedColumnIsSavedInItsNewPlace) {
    writeFile("Main.lng", sample());
    frm.OpenLanguageFile(path("Main.lng"));
    input("Deutsch");
    frm.dtinaujkalb1Click();
    frm.Modified = false;
    QHeaderView* header = frm.ValuesGrid->horizontalHeader();
    header->moveSection(3, 1);
    EXPECT_EQ(header->logicalIndex(1), 1); // the view shows the data's order
    EXPECT_EQ(table()[0],
              (QStringList{"Key", "Deutsch", "English", QString::fromLatin1("Lietuvi\xF8")}));
    EXPECT_TRUE(frm.Modified);
    header->moveSection(2, 0); // the key column stays first
    EXPECT_EQ(table()[0][0], "Key");
}

} // namespace main_frm_test
