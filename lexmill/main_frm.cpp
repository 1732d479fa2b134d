/*
 * Edits language files as a table: row 0 holds the heading "Key" and the language names, column 0
 * the keys, and the other cells the texts. Opening decodes the 8-bit texts of a file into the
 * grid, the menu and search handlers work on the grid, and saving checks it and encodes it into a
 * file again. Modified records unsaved changes, fileName_ the file the table belongs to, and
 * fileOnDisk_ that file's identity, by which saving notices changes made by others. Texts pass
 * through the active code page, so it must be set before a file is opened.
 */
#include "lexmill/main_frm.h"

#include "i18n/lng_file.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/registry.h"
#include "platform/text_codec.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QSet>
#include <QVBoxLayout>
#include <new>

namespace {

const QString kConfirm = QStringLiteral("Confirm");

// The class library's upper-case conversion: ASCII letters only.
QString upperAscii(const QString& s) {
    // Other letters stay as they are: a search for "abc" finds "ABC", but one for "ą" does not
    // find "Ą".
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

// Marks a text that is still to be translated: the key Open gives "?Open?". FindNotDefined
// recognises such texts by the question marks at both ends, so the two must change together.
QString placeholder(const QString& key) {
    return QLatin1Char('?') + key + QLatin1Char('?');
}

// Turns a cancelled dialog into an empty name, which the callers test for and then do nothing.
QString fileDialogResult(const std::optional<QString>& answer) {
    return answer ? *answer : QString();
}

// Where the folder of the last file chosen is kept between runs.
const char* const kSettingsKey = "\\SOFTWARE\\Velmora\\Lexmill\\1.0";
const char* const kFolderValue = "Folder";

void showError(const QString& text) {
    platform::MessageBox(text, "Lexmill", platform::MB_OK | platform::MB_ICONERROR);
}

// The whole file, read as a language file or key list is read; a message names what stands in the
// way: no such file, no regular file, one larger than any such file, memory, or the format.
template <class Read> bool readWholeFile(const QString& fileName, Read&& read) {
    // The check comes first, so read() is not started on a file it refuses. bad_alloc is caught
    // before std::exception because it derives from it and would otherwise lose its own message.
    try {
        i18n::checkLngFileToRead(fileName.toStdString());
        read();
        return true;
    } catch (const std::bad_alloc&) {
        showError("\"" + fileName + "\" is too large to be opened: the memory ran out.");
    } catch (const std::exception& e) {
        showError(QString::fromStdString(e.what()));
    }
    // The user has been told already, so a caller that gets false needs no message of its own.
    return false;
}

} // namespace

// Reads a key list: a count, then a key and a text for each entry. The keys come back as undecoded
// bytes in file order, duplicates included; AppendKeys decodes them and drops the known ones. A
// failure leaves as an exception, which readWholeFile turns into a message.
std::vector<std::string> readExpKeys(const std::string& path) {
    const std::string bytes = i18n::readFileBytes(path);
    i18n::LngReader r(bytes, path);
    const int32_t n = r.readCount(8);
    std::vector<std::string> keys;
    keys.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        keys.push_back(r.readString());
        // It must still be read, to move the reader on to the next key.
        r.readString(); // the text is not used
    }
    return keys;
}

// Builds the menu, the search panel, the grid and the context menu, then connects them. Qt parents
// own the widgets, so the members are plain pointers. ClearTable comes last because it needs the
// grid, and it leaves the new window with an empty, unmodified table.
TMainFrm::TMainFrm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainFrm");
    setWindowTitle("Lexmill");
    resize(800, 560);

    Menu = menuBar()->addMenu("Menu");
    Naujas1 = Menu->addAction("New");
    Menu->addSeparator();
    Uzkrautikalbosfaila1 = Menu->addAction("Open language file...");
    Issaugotikalbosfaila1 = Menu->addAction("Save language file...");
    Papildytiiskitofailo1 = Menu->addAction("Append from file...");
    Menu->addSeparator();
    Iseiti1 = Menu->addAction("Exit");
    Naujas1->setObjectName("Naujas1");
    Uzkrautikalbosfaila1->setObjectName("Uzkrautikalbosfaila1");
    Issaugotikalbosfaila1->setObjectName("Issaugotikalbosfaila1");
    Papildytiiskitofailo1->setObjectName("Papildytiiskitofailo1");
    Iseiti1->setObjectName("Iseiti1");

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(central);
    panel->setObjectName("Panel1");
    auto* top = new QHBoxLayout(panel);
    SearchKeyEdt = new QLineEdit(panel);
    SearchKeyEdt->setObjectName("SearchKeyEdt");
    auto* group = new QGroupBox("Search", panel);
    group->setObjectName("RadioGroup1");
    auto* groupLayout = new QGridLayout(group);
    KeyRadio = new QRadioButton("Key", group);
    ValueRadio = new QRadioButton("Value", group);
    KeyRadio->setChecked(true);
    groupLayout->addWidget(KeyRadio, 0, 0);
    groupLayout->addWidget(ValueRadio, 0, 1);
    NextBtn = new QPushButton("Next", panel);
    NextBtn->setObjectName("NextBtn");
    FirstUnknownBtn = new QPushButton("First not defined", panel);
    FirstUnknownBtn->setObjectName("FirstUnknownBtn");
    NextUnknownBtn = new QPushButton("Next not defined", panel);
    NextUnknownBtn->setObjectName("NextUnknownBtn");
    top->addWidget(SearchKeyEdt, 1);
    top->addWidget(group);
    top->addWidget(NextBtn);
    top->addWidget(FirstUnknownBtn);
    top->addWidget(NextUnknownBtn);
    ValuesGrid = new TStringGrid(central);
    ValuesGrid->setObjectName("ValuesGrid");
    layout->addWidget(panel);
    layout->addWidget(ValuesGrid, 1);
    setCentralWidget(central);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Delete1 = PopupMenu1->addAction("Delete entry");
    PopupMenu1->addSeparator();
    dtinauj1 = PopupMenu1->addAction("Add entry");
    PopupMenu1->addSeparator();
    Languagefunctions1 = PopupMenu1->addMenu("Language functions");
    dtinaujkalb1 = Languagefunctions1->addAction("Add new language");
    Clonelanguage1 = Languagefunctions1->addAction("Clone language as...");
    Keistipavadinim1 = Languagefunctions1->addAction("Change lanugage name");
    Languagefunctions1->addSeparator();
    Itrintikalb1 = Languagefunctions1->addAction("Delete language");
    // Without this policy the grid would not emit customContextMenuRequested and the menu would
    // never open.
    ValuesGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ValuesGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The menu items are enabled for the current column just before the menu shows. The
        // position arrives in coordinates of the viewport, hence the mapping through it.
        PopupMenu1Popup();
        PopupMenu1->popup(ValuesGrid->viewport()->mapToGlobal(p));
    });

    connect(Naujas1, &QAction::triggered, this, &TMainFrm::Naujas1Click);
    connect(Uzkrautikalbosfaila1, &QAction::triggered, this, &TMainFrm::Uzkrautikalbosfaila1Click);
    connect(Issaugotikalbosfaila1, &QAction::triggered, this,
            &TMainFrm::Issaugotikalbosfaila1Click);
    connect(Papildytiiskitofailo1, &QAction::triggered, this,
            &TMainFrm::Papildytiiskitofailo1Click);
    connect(Iseiti1, &QAction::triggered, this, &TMainFrm::Iseiti1Click);
    connect(Delete1, &QAction::triggered, this, &TMainFrm::Delete1Click);
    connect(dtinauj1, &QAction::triggered, this, &TMainFrm::dtinauj1Click);
    connect(dtinaujkalb1, &QAction::triggered, this, &TMainFrm::dtinaujkalb1Click);
    connect(Clonelanguage1, &QAction::triggered, this, &TMainFrm::Clonelanguage1Click);
    connect(Keistipavadinim1, &QAction::triggered, this, &TMainFrm::Keistipavadinim1Click);
    connect(Itrintikalb1, &QAction::triggered, this, &TMainFrm::Itrintikalb1Click);
    connect(SearchKeyEdt, &QLineEdit::textChanged, this, &TMainFrm::SearchKeyEdtChange);
    // clicked comes only from the button the user presses. toggled would come from both buttons at
    // each switch and search twice.
    connect(KeyRadio, &QRadioButton::clicked, this, &TMainFrm::RadioGroup1Click);
    connect(ValueRadio, &QRadioButton::clicked, this, &TMainFrm::RadioGroup1Click);
    connect(NextBtn, &QPushButton::clicked, this, &TMainFrm::NextBtnClick);
    connect(FirstUnknownBtn, &QPushButton::clicked, this, &TMainFrm::FirstUnknownBtnClick);
    connect(NextUnknownBtn, &QPushButton::clicked, this, &TMainFrm::NextUnknownBtnClick);
    ValuesGrid->onKeyDown = [this](QKeyEvent*) { ValuesGridKeyDown(); };
    ValuesGrid->onDblClick = [this](int col, int row) { ValuesGridDblClick(col, row); };
    // Edits made in the grid itself arrive here. Handlers that change cells through the model set
    // Modified on their own.
    ValuesGrid->Model()->onEdited = [this] { Modified = true; };

    ClearTable();
}

// Puts up the smallest table: a heading row with "Key" and one unnamed language, and one blank
// row. hasNoEntries and addLanguageColumn recognise this shape and fill it before they add to it,
// so it must match what they test.
void TMainFrm::ClearTable() {
    ValuesGrid->Model()->Assign(2, {{"Key", ""}, {"", ""}});
    ValuesGrid->SetCurrent(0, 1);
    // Reset after the grid has been filled, so nothing that filling triggers can leave the new
    // table marked as changed.
    Modified = false;
    fileName_.clear(); // a new table is not the file last opened
    fileOnDisk_ = {};
}

// Replaces the table by the contents of a file. The rows are built aside and handed to the grid in
// one step, so 2 languages with 3 entries become 3 columns and 4 rows. On failure it returns false
// after the message, and the table, Modified and fileName_ stay as they were.
bool TMainFrm::OpenLanguageFile(const QString& fileName) {
    i18n::LngFile file;
    platform::TFileIdentity opened;
    // The table stays as it was: nothing of a file that cannot be read whole is shown. The
    // file's identity is taken before its texts: a save coming between shows as a change.
    if (!readWholeFile(fileName, [&] {
            opened = platform::fileIdentity(fileName.toStdString());
            file = i18n::readLngFile(fileName.toStdString());
        }))
        return false;
    const size_t languages = file.languages.size();
    std::vector<std::vector<QString>> rows;
    rows.reserve(file.entries.size() + 2);
    rows.emplace_back();
    rows.back().reserve(languages + 1);
    rows.back().push_back("Key");
    for (const std::string& name : file.languages)
        rows.back().push_back(platform::fromAnsi(name));
    for (const i18n::LngEntry& e : file.entries) {
        std::vector<QString> row;
        row.reserve(languages + 1);
        row.push_back(platform::fromAnsi(e.key));
        for (const std::string& text : e.texts)
            row.push_back(platform::fromAnsi(text));
        rows.push_back(std::move(row));
    }
    // One column more than there are languages, for the keys.
    ValuesGrid->Model()->Assign(int(languages) + 1, std::move(rows));
    ValuesGrid->SetCurrent(0, 1);
    // Set only now that the new table is in place; from here on, saving regards this file as the
    // one the table came from.
    Modified = false;
    fileName_ = fileName;
    fileOnDisk_ = opened;
    return true;
}

// Writes the table to a file after four checks: each language has a name, each letter exists in
// the code page, each text fits the length limit, and the whole stays within the file limit. The
// first that fails shows a message and returns false before anything is written; Modified and
// fileName_ change only after a successful write.
bool TMainFrm::SaveLanguageFile(const QString& fileName) {
    const int cols = ValuesGrid->ColCount();
    const int rows = ValuesGrid->RowCount();
    for (int c = 1; c < cols; ++c) {
        if (ValuesGrid->Cells(c, 0).isEmpty()) {
            platform::ShowMessage("Enter language name. Column: " + QString::number(c));
            return false;
        }
    }
    if (const QString lost = textsTheFileCannotHold(); !lost.isEmpty()) {
        showError(lost);
        return false;
    }
    i18n::LngFile file;
    // Encodes one cell and measures it in bytes after the conversion, since in a multi-byte code
    // page a text may take more bytes than it has letters. Too long a text throws, so it must be
    // called inside the try below.
    auto cell = [&](int c, int r) {
        std::string s = platform::toAnsi(ValuesGrid->Cells(c, r));
        if (s.size() > size_t(i18n::kMaxLngString))
            throw i18n::ELngError(
                QString("The text of %1 takes %2 bytes in code page %3 of this desktop; a "
                        "language file holds at most %4 bytes of a text. Nothing was saved.")
                    .arg(textName(c, r))
                    .arg(s.size())
                    .arg(QString::fromStdString(platform::charsetName()))
                    .arg(i18n::kMaxLngString)
                    .toStdString());
        return s;
    };
    // An empty only row stands for no entries, so a file without entries stays without.
    const int entryRows = hasNoEntries() ? 0 : rows - 1;
    // Both the cell helper and the size check report through ELngError, so a single handler shows
    // the reason and nothing has to be undone in the grid.
    try {
        for (int c = 1; c < cols; ++c)
            file.languages.push_back(cell(c, 0));
        file.entries.reserve(size_t(entryRows));
        int64_t bytes = 8; // the two counts
        for (int r = 1; r <= entryRows; ++r) {
            i18n::LngEntry e;
            e.key = cell(0, r);
            e.texts.reserve(size_t(cols - 1));
            for (int c = 1; c < cols; ++c)
                e.texts.push_back(cell(c, r));
            // A string is counted as its bytes plus 4. An entry with a key of 5 bytes and texts of
            // 3 and 0 bytes adds 9 + 7 + 4 = 20. The sum has 64 bits, so a huge table cannot
            // overflow it.
            bytes += 4 + int64_t(e.key.size());
            for (const std::string& text : e.texts)
                bytes += 4 + int64_t(text.size());
            file.entries.push_back(std::move(e));
        }
        // A file no reader would take back is not written.
        if (bytes > kLargestFile)
            throw i18n::ELngError("The table is too large for a language file (" +
                                  std::to_string(bytes >> 20) + " MB; they hold at most " +
                                  std::to_string(kLargestFile >> 20) + " MB).");
        i18n::writeLngFile(fileName.toStdString(), file);
    } catch (const i18n::ELngError& e) {
        showError(QString::fromStdString(e.what()));
        return false;
    }
    Modified = false;
    fileName_ = fileName;
    // Taken after the write, so the program's own save does not look like a change by someone else
    // the next time.
    fileOnDisk_ = platform::fileIdentity(fileName.toStdString());
    return true;
}

// Returns the complete message for the user, or an empty string when the code page can hold each
// text. It is asked before the encoding in SaveLanguageFile, where a lost letter could no longer
// be told from a real "?".
QString TMainFrm::textsTheFileCannotHold() const {
    // Language files keep 8-bit texts of the desktop's code page: a letter it cannot hold
    // would be saved as "?". Each text is named with the letters it cannot keep.
    constexpr int kNamed = 12;
    QStringList named;
    int texts = 0;
    const int entryRows = hasNoEntries() ? 0 : ValuesGrid->RowCount() - 1;
    // Row 0 starts at column 1 because the heading "Key" is not saved; the rows below start with
    // their key.
    for (int r = 0; r <= entryRows; ++r)
        for (int c = r == 0 ? 1 : 0; c < ValuesGrid->ColCount(); ++c) {
            const QStringList letters = platform::unencodable(ValuesGrid->Cells(c, r));
            if (letters.isEmpty())
                continue;
            // Counting goes on after the list is full, so the message can give the rest as a
            // number: of 15 such texts, 12 are named and "and 3 texts more" follows.
            if (++texts > kNamed)
                continue;
            named << textName(c, r) + ": " + letters.join(' ');
        }
    if (texts == 0)
        return {};
    if (texts > kNamed)
        named << QString("and %1 texts more").arg(texts - kNamed);
    return QString("The language file keeps its texts in code page %1 of this desktop, which has "
                   "no place for these letters:\n%2\nNothing was saved. Texts of another "
                   "alphabet are saved on a desktop in a language of that alphabet.")
        .arg(QString::fromStdString(platform::charsetName()), named.join("\n"));
}

// Describes a cell for the messages about saving. The row is tested first, because a cell in row 0
// is a language name whatever its column; it is given by number, as in "the name of language 2".
// Below that, column 0 is a key and the other cells are named by key and language.
QString TMainFrm::textName(int c, int r) const {
    if (r == 0)
        return "the name of language " + QString::number(c);
    if (c == 0)
        return "the key \"" + ValuesGrid->Cells(0, r) + "\"";
    return "\"" + ValuesGrid->Cells(0, r) + "\" in " + ValuesGrid->Cells(c, 0);
}

int TMainFrm::FindKey(const QString& text, int startRow) const {
    return FindValue(text, startRow, 0);
}

// Finds the first row from startRow on whose cell begins with text, ignoring the case of ASCII
// letters. Row 0 is the heading and can never be a match, so 0 means not found, also for a column
// outside the table. An empty text matches the first row looked at. The search ends at the last
// row and does not wrap.
int TMainFrm::FindValue(const QString& text, int startRow, int col) const {
    if (col < 0 || col >= ValuesGrid->ColCount())
        return 0;
    const QString wanted = upperAscii(text);
    for (int r = std::max(startRow, 1); r < ValuesGrid->RowCount(); ++r)
        if (upperAscii(ValuesGrid->Cells(col, r)).startsWith(wanted))
            return r;
    return 0;
}

// Like FindValue, returns 0 for no match. It looks only at the question marks at both ends, not at
// the key between them, so a placeholder made from a key that has since changed is still found. A
// text that is a lone "?" counts as well, because one character is both its start and its end.
int TMainFrm::FindNotDefined(int startRow, int col) const {
    if (col < 0 || col >= ValuesGrid->ColCount())
        return 0;
    for (int r = std::max(startRow, 1); r < ValuesGrid->RowCount(); ++r) {
        const QString& s = ValuesGrid->Cells(col, r);
        if (s.startsWith(QLatin1Char('?')) && s.endsWith(QLatin1Char('?')))
            return r;
    }
    return 0;
}

// Adds a row at the end, with a placeholder for each language. The row count before growing is the
// index of the new row: a table with rows 0 to 4 gets row 5. Modified is left to the caller.
void TMainFrm::appendRow(const QString& key) {
    StringGridModel* m = ValuesGrid->Model();
    const int row = m->RowCount();
    m->SetRowCount(row + 1);
    m->SetCell(0, row, key);
    for (int c = 1; c < m->ColCount(); ++c)
        m->SetCell(c, row, placeholder(key));
}

// Adds the keys of a key list that the table does not have yet. Returns how many were added, 0
// when all were known, or -1 when the file could not be read, in which case the message has been
// shown and the table is unchanged.
int TMainFrm::AppendKeys(const QString& fileName) {
    std::vector<std::string> keys;
    if (!readWholeFile(fileName, [&] { keys = readExpKeys(fileName.toStdString()); }))
        return -1;
    QSet<QString> known; // the header cell "Key" counts as a key
    for (int r = 0; r < ValuesGrid->RowCount(); ++r)
        known.insert(ValuesGrid->Cells(0, r).toCaseFolded());
    int appended = 0;
    for (const std::string& bytes : keys) {
        const QString key = platform::fromAnsi(bytes);
        const QString folded = key.toCaseFolded();
        if (known.contains(folded))
            continue;
        // Remembered at once, so a key that occurs twice in the list is added once. With "b" in
        // the table, a list of "A", "a" and "B" adds only "A" and returns 1.
        known.insert(folded);
        appendRow(key);
        Modified = true;
        ++appended;
    }
    return appended;
}

// True when the table has at most one row under the heading and that row is blank. Such a row only
// keeps the grid from being empty and is not an entry.
bool TMainFrm::hasNoEntries() const {
    if (ValuesGrid->RowCount() > 2)
        return false;
    // Each column is looked at, not the key alone: a row with a text but no key still holds the
    // user's work.
    for (int c = 0; c < ValuesGrid->ColCount(); ++c)
        if (!ValuesGrid->Cells(c, 1).isEmpty())
            return false;
    return true;
}

// True means the caller may go on and drop the table. The question is asked only when there are
// unsaved changes, and anything but Yes keeps the table.
bool TMainFrm::confirmDiscard() {
    if (!Modified)
        return true;
    return platform::MessageBox("Close without saving changes?", kConfirm,
                                platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

void TMainFrm::FormActivate() {
    // Only the first activation at start-up empties the table.
    if (activated_)
        return;
    // Being shown again, for instance after the window was minimised, must not empty the table the
    // user is working on. A table loaded before the first showing is emptied too, so files are to
    // be opened after it.
    activated_ = true;
    ClearTable();
}

bool TMainFrm::FormCloseQuery() {
    return confirmDiscard();
}

void TMainFrm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FormActivate();
}

// Ignoring the event keeps the window open. The Exit item goes through close() and so ends up here
// with the same question.
void TMainFrm::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TMainFrm::Naujas1Click() {
    ClearTable();
}

// Gives the folder in which the file dialogs start. The registry is asked only while folder_ is
// empty, and a stored folder that no longer exists is passed over; the result may then be empty.
QString TMainFrm::startFolder() {
    // The folder of the last run, until a file is used in this one.
    if (folder_.isEmpty()) {
        const QString kept =
            QString::fromStdString(platform::RegReadString(kSettingsKey, kFolderValue));
        if (!kept.isEmpty() && QFileInfo(kept).isDir())
            folder_ = kept;
    }
    return folder_;
}

// Remembers the folder of a file that was used, for this run and the next. The early return saves
// a registry write when the folder stays the same.
void TMainFrm::chosen(const QString& fileName) {
    const QString folder = QFileInfo(fileName).absolutePath();
    if (folder == folder_)
        return;
    folder_ = folder;
    platform::RegWriteString(kSettingsKey, kFolderValue, folder.toStdString());
}

void TMainFrm::Uzkrautikalbosfaila1Click() {
    // Asked before the file dialog, so a user who wants to keep the table does not have to choose
    // a file first.
    if (!confirmDiscard())
        return;
    const QString name =
        fileDialogResult(platform::OpenFileDialog("", startFolder(), OpenDialog.Filter));
    if (name.isEmpty())
        return;
    // Only a folder that held a language file is kept: after a refused /dev/zero the next
    // dialog would start in /dev.
    if (OpenLanguageFile(name))
        chosen(name);
}

void TMainFrm::Issaugotikalbosfaila1Click() {
    // The file the table came from is proposed and replaced without a question; any other file
    // that exists is replaced only when the user says so. An installed program's shipped files
    // cannot be written: a file opened from there is offered as the user's own copy, which the
    // programs then read first.
    const QFileInfo current(fileName_.isEmpty() ? fileName_
                                                : QString::fromStdString(platform::writablePathOf(
                                                      fileName_.toStdString())));
    const QString name = fileDialogResult(platform::SaveFileDialog(
        "", fileName_.isEmpty() ? startFolder() : current.absolutePath(), SaveDialog.Filter,
        current.fileName(), SaveDialog.DefaultExt, false));
    if (name.isEmpty())
        return;
    const QFileInfo target(name);
    // Canonical paths resolve links, so the open file is recognised under another spelling too.
    // The test for existence is needed because a missing file has an empty canonical path, and two
    // missing files would compare equal.
    const bool theOpenFile = !fileName_.isEmpty() && target.exists() &&
                             target.canonicalFilePath() == QFileInfo(fileName_).canonicalFilePath();
    if (target.exists() && !theOpenFile &&
        platform::MessageBox(
            "\"" + QDir::toNativeSeparators(name) + "\" exists already. Do you want to replace it?",
            kConfirm, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // The file the table came from, written meanwhile by another window or program: its
    // changes go only when the user says so.
    if (theOpenFile && platform::changedOnDisk(fileOnDisk_, name.toStdString()) &&
        platform::MessageBox(
            QCoreApplication::translate(
                "TMainFrm", "\"%1\" was changed on disk after this window opened or last saved "
                            "it, by another window or program. Save this table over it? Yes "
                            "overwrites those changes; No saves nothing.")
                .arg(QDir::toNativeSeparators(name)),
            kConfirm, platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES)
        return;
    // A save that was refused leaves the remembered folder alone.
    if (SaveLanguageFile(name))
        chosen(name);
}

void TMainFrm::Papildytiiskitofailo1Click() {
    const QString name =
        fileDialogResult(platform::OpenFileDialog("", startFolder(), OpenExpDialog.Filter));
    if (name.isEmpty())
        return;
    // A negative result means the file was not readable and the user knows. Zero is a success: the
    // folder is kept and the message says that 0 words were appended.
    const int appended = AppendKeys(name);
    if (appended < 0)
        return;
    chosen(name);
    platform::ShowMessage("Words appended: " + QString::number(appended));
}

void TMainFrm::Iseiti1Click() {
    close();
}

void TMainFrm::Delete1Click() {
    // Row 0 holds the language names and cannot be deleted as an entry.
    const int row = ValuesGrid->Row();
    if (row < 1)
        return;
    if (platform::MessageBox("Are you sure you want to delete?", kConfirm,
                             platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    StringGridModel* m = ValuesGrid->Model();
    const int col = ValuesGrid->Col();
    // With only one row under the heading, the row is blanked instead of removed. That leaves the
    // blank row which hasNoEntries takes for a table without entries.
    if (m->RowCount() < 3) {
        for (int c = 0; c < m->ColCount(); ++c)
            m->SetCell(c, 1, QString());
    } else {
        m->DeleteRow(row);
        // The selection stays at the same row number, where the next entry has moved up. After the
        // last of rows 0 to 4 is deleted, row 4 is gone and the selection goes to row 3.
        ValuesGrid->SetCurrent(col, std::min(row, m->RowCount() - 1));
    }
    Modified = true;
}

void TMainFrm::dtinauj1Click() {
    const QString key = platform::InputBox("New entry", "Enter key", "").value_or(QString());
    Modified = true;
    if (key.isEmpty())
        return;
    StringGridModel* m = ValuesGrid->Model();
    // The empty first row of a new table is used before any row is added.
    if (!m->Cell(0, 1).isEmpty())
        m->SetRowCount(m->RowCount() + 1);
    // In a new table of 2 rows the blank row 1 is filled. Once it has a key, the count grows from
    // 2 to 3 and the new entry goes into row 2.
    const int row = m->RowCount() - 1;
    m->SetCell(0, row, key);
    for (int c = 1; c < m->ColCount(); ++c)
        m->SetCell(c, row, placeholder(key));
}

// Makes room for a language, asks for its name and returns its column; filling the rows is left to
// the caller. An empty or cancelled answer leaves the column unnamed, and SaveLanguageFile refuses
// the table until it has a name.
int TMainFrm::addLanguageColumn(bool reuseEmpty) {
    StringGridModel* m = ValuesGrid->Model();
    // A new table's one unnamed column becomes the first language, as its empty first row
    // becomes the first entry.
    int col = m->ColCount();
    // A table with two named languages has 3 columns, so the new one becomes column 3 and the
    // count 4. A new table has 2, and its unnamed column 1 is used instead.
    if (reuseEmpty && col == 2 && m->Cell(1, 0).isEmpty())
        col = 1;
    else
        m->SetColCount(col + 1);
    const QString name =
        platform::InputBox("Language name", "Enter language name", "").value_or(QString());
    m->SetCell(col, 0, name);
    Modified = true;
    return col;
}

void TMainFrm::dtinaujkalb1Click() {
    // The empty row of a table without entries is no entry and gets no placeholder.
    const bool noEntries = hasNoEntries();
    const int col = addLanguageColumn(true);
    if (noEntries)
        return;
    StringGridModel* m = ValuesGrid->Model();
    // Each row gets a placeholder from its own key, so the buttons for texts not defined stop at
    // it until it is translated.
    for (int r = 1; r < m->RowCount(); ++r)
        m->SetCell(col, r, placeholder(m->Cell(0, r)));
}

void TMainFrm::Clonelanguage1Click() {
    const int from = ValuesGrid->Col();
    if (from < 1)
        return;
    // The unnamed column is not reused here, because it could be the very column to be copied. The
    // new column goes to the end, so from still points at the source.
    const int col = addLanguageColumn(false);
    StringGridModel* m = ValuesGrid->Model();
    for (int r = 1; r < m->RowCount(); ++r)
        m->SetCell(col, r, m->Cell(from, r));
}

void TMainFrm::Keistipavadinim1Click() {
    // The key column's header is not a language name.
    const int col = ValuesGrid->Col();
    if (col < 1)
        return;
    const QString name =
        platform::InputBox("Language name", "Enter language name", "").value_or(QString());
    ValuesGrid->SetCells(col, 0, name);
    Modified = true;
}

void TMainFrm::ValuesGridDblClick(int col, int row) {
    // Only the heading of a language can be renamed this way, not "Key" or a text below.
    if (row != 0 || col < 1)
        return;
    // The present name is offered for editing, and cancelling leaves it as it is.
    if (auto name =
            platform::InputBox("Language name", "Enter language name", ValuesGrid->Cells(col, 0)))
        ValuesGrid->SetCells(col, 0, *name);
    Modified = true;
}

void TMainFrm::Itrintikalb1Click() {
    StringGridModel* m = ValuesGrid->Model();
    // Two columns are the keys and one language, and a table has to keep at least one language.
    if (m->ColCount() <= 2) {
        platform::ShowMessage("Can't delete last language");
        return;
    }
    // Deleting the key column would turn a language into keys.
    const int col = ValuesGrid->Col();
    if (col < 1)
        return;
    const QString text = "Are you sure you want to delete \"" + m->Cell(col, 0) + "\" language?";
    if (platform::MessageBox(text, kConfirm, platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES)
        return;
    const int row = ValuesGrid->Row();
    m->DeleteColumn(col);
    // After the last of columns 0 to 3 is deleted, the selection moves from 3 to 2. At least one
    // language is left, so it does not land on the key column.
    ValuesGrid->SetCurrent(std::min(col, m->ColCount() - 1), row);
    Modified = true;
}

// Cloning, renaming and deleting a language act on the current column and make no sense on the
// keys, so they are greyed out there. It has to run before the menu is shown.
void TMainFrm::PopupMenu1Popup() {
    const bool language = ValuesGrid->Col() > 0;
    Clonelanguage1->setEnabled(language);
    Keistipavadinim1->setEnabled(language);
    Itrintikalb1->setEnabled(language);
}

// Moves the selection to the next match at or after startRow. Searching by key looks in column 0
// but leaves the selected column as it is; searching by value looks in the selected column.
void TMainFrm::search(int startRow, bool keepColumn) {
    const QString text = SearchKeyEdt->text();
    int col = ValuesGrid->Col();
    int row = 0;
    if (SearchMode() == 0) {
        row = FindKey(text, startRow);
    } else {
        // A new search by value started from the key column moves to the first language. With
        // keepColumn the selection stays, and the search runs through the column where it stands.
        if (col == 0 && !keepColumn) {
            col = 1;
            ValuesGrid->SetCurrent(col, ValuesGrid->Row());
        }
        row = FindValue(text, startRow, col);
    }
    // Row 0 means no match, and the selection then stays where it is.
    if (row > 0)
        ValuesGrid->SetCurrent(ValuesGrid->Col(), row);
}

void TMainFrm::SearchKeyEdtChange() {
    // Each change of the text searches from the first entry again, so the selection follows what
    // is typed.
    search(1, false);
}
void TMainFrm::RadioGroup1Click() {
    search(1, false);
}
void TMainFrm::NextBtnClick() {
    // Starts one row below the selection; otherwise the present match would be found again. From
    // row 3 it looks at row 4 onwards, and after the last match nothing moves.
    search(ValuesGrid->Row() + 1, true);
}

void TMainFrm::notDefined(int startRow) {
    // Placeholders stand in the language columns, so a selection on the keys moves to the first
    // language. Only the selected language is searched, and without a match the row stays.
    if (ValuesGrid->Col() == 0)
        ValuesGrid->SetCurrent(1, ValuesGrid->Row());
    const int row = FindNotDefined(startRow, ValuesGrid->Col());
    if (row > 0)
        ValuesGrid->SetCurrent(ValuesGrid->Col(), row);
}

void TMainFrm::FirstUnknownBtnClick() {
    notDefined(1);
}
void TMainFrm::NextUnknownBtnClick() {
    notDefined(ValuesGrid->Row() + 1);
}

void TMainFrm::ValuesGridKeyDown() {
    Modified = true;
}
