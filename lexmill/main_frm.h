#pragma once
// Lexmill's one window: a grid of keys (column 0) and one text column per language, with the
// menu, search bar and pop-up menu of the language-file editor.
#include "i18n/lng_file.h"
#include "lexmill/string_grid.h"
#include "platform/file_identity.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// A file dialog's settings as the form keeps them.
struct TFileDialogSpec {
    QString Filter;
    QString DefaultExt;
};

class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget* parent = nullptr);

    // Controls, by their form names.
    QMenu* Menu;
    QAction* Naujas1;
    QAction* Uzkrautikalbosfaila1;
    QAction* Issaugotikalbosfaila1;
    QAction* Papildytiiskitofailo1;
    QAction* Iseiti1;
    QLineEdit* SearchKeyEdt;
    QRadioButton* KeyRadio;   // RadioGroup1 item 0
    QRadioButton* ValueRadio; // RadioGroup1 item 1
    QPushButton* NextBtn;
    QPushButton* FirstUnknownBtn;
    QPushButton* NextUnknownBtn;
    TStringGrid* ValuesGrid;
    QMenu* PopupMenu1;
    QAction* Delete1;
    QAction* dtinauj1;
    QMenu* Languagefunctions1;
    QAction* dtinaujkalb1;
    QAction* Clonelanguage1;
    QAction* Keistipavadinim1;
    QAction* Itrintikalb1;
    TFileDialogSpec OpenDialog{"Kalbos failai|*.lng", "lng"};
    TFileDialogSpec SaveDialog{"Kalbos failai|*.lng", "lng"};
    TFileDialogSpec OpenExpDialog{"Programos eksportuoti failai|*.exp", "exp"};

    bool Modified = false;
    // The largest language file or key list opened or written (Kanterix's files take kilobytes).
    static constexpr int64_t kLargestFile = i18n::kLargestLngFile;

    void ClearTable();
    // Both report a failure in a message box and return false; a failed open keeps the table.
    bool OpenLanguageFile(const QString& fileName);
    bool SaveLanguageFile(const QString& fileName);
    int FindKey(const QString& text, int startRow) const;
    int FindValue(const QString& text, int startRow, int col) const;
    int FindNotDefined(int startRow, int col) const;
    // Appends the keys of an .exp key list; the number appended, or -1 when the file is unreadable.
    int AppendKeys(const QString& fileName);
    int SearchMode() const { return ValueRadio->isChecked() ? 1 : 0; }

    // Handlers.
    void FormActivate();
    bool FormCloseQuery();
    void Naujas1Click();
    void Uzkrautikalbosfaila1Click();
    void Issaugotikalbosfaila1Click();
    void Papildytiiskitofailo1Click();
    void Iseiti1Click();
    void Delete1Click();
    void dtinauj1Click();
    void dtinaujkalb1Click();
    void Clonelanguage1Click();
    void Keistipavadinim1Click();
    void Itrintikalb1Click();
    void PopupMenu1Popup();
    void SearchKeyEdtChange();
    void RadioGroup1Click();
    void NextBtnClick();
    void FirstUnknownBtnClick();
    void NextUnknownBtnClick();
    void ValuesGridDblClick(int col, int row);
    void ValuesGridKeyDown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The grid always shows one row below the header; a table without entries has it empty.
    bool hasNoEntries() const;
    // The texts whose letters the language file cannot hold, said as the user reads them; empty
    // when every text fits.
    QString textsTheFileCannotHold() const;
    // A cell of the table as its user knows it: by its key and language.
    QString textName(int col, int row) const;
    bool confirmDiscard();
    void search(int startRow, bool keepColumn);
    void notDefined(int startRow);
    void appendRow(const QString& key);
    // Adds a language column named by the user; its index.
    int addLanguageColumn(bool reuseEmpty);
    // The folder a file dialog opens in: that of the last file used, also in an earlier run.
    QString startFolder();
    // Keeps the folder of a file that was opened, saved or appended from, for this run and the
    // next; a file refused leaves it as it was.
    void chosen(const QString& fileName);

    bool activated_ = false;
    // The file the table was last opened from or saved to (the save dialog starts there), and the
    // folder of the last file used (the other dialogs start there).
    QString fileName_;
    QString folder_;
    // fileName_'s file as this window last read or wrote it: a save over it asks first when
    // another window or program has written it since.
    platform::TFileIdentity fileOnDisk_;
};

// The keys of an .exp key list (ANSI bytes); ELngError when the file is unreadable or damaged.
std::vector<std::string> readExpKeys(const std::string& path);
