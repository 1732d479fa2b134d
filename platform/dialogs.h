#pragma once
// Message boxes, confirmation boxes, input boxes and file dialogs. Every one goes through a single
// hook: a program with a screen installs the Qt dialogs of platform/widgets as the presenter, tests
// install their own handler to answer without a screen and to see what the program asked.
#include <QString>

class QObject;
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// Windows message-box flags and answers, by value.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONASTERISK = 0x40,
    MB_ICONINFORMATION = 0x40,
    MB_TASKMODAL = 0x2000,
    MB_TOPMOST = 0x40000,
    // A box of its own on the desktop: no window of the program owns it.
    MB_SERVICE_NOTIFICATION = 0x200000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The class library's message dialog: a kind and a set of buttons.
enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };
enum MsgDlgButton : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
};
// Results of MessageDlg, the class library's mr* values.
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8
};

// What the print and printer-setup dialogs show and what the user chose: the printer, its papers
// and bins (Windows DMPAPER and DMBIN codes with their names), orientation (1 portrait,
// 2 landscape), copies, the page range and the options of the print dialog.
struct PrintDialogData {
    QStringList printers;
    int printerIndex = 0;
    std::vector<std::pair<int, QString>> papers;
    std::vector<std::pair<int, QString>> bins;
    int paper = 0;
    int bin = 0;
    int orientation = 1;
    int copies = 1;
    bool collate = false;
    int duplex = 1; // DMDUP_SIMPLEX, DMDUP_VERTICAL, DMDUP_HORIZONTAL
    bool canDuplex = false;
    int minPage = 0;
    int maxPage = 0;
    int fromPage = 0;
    int toPage = 0;
    int printRange = 0; // 0 all pages, 1 selection, 2 the pages from..to
    bool pageNumsEnabled = false;
    bool selectionEnabled = false;
    // Fills papers, bins and the rest for another printer (the dialog calls it on a change).
    std::function<void(PrintDialogData&)> printerChanged;
    // Shown above the choices (the printer chosen before is gone); empty: nothing.
    QString notice;
};

struct DialogRequest {
    enum class Kind {
        MessageBox,
        MessageDlg,
        InputBox,
        OpenFile,
        SaveFile,
        SelectFolder,
        Print,
        PrinterSetup,
        Color
    };
    Kind kind = Kind::MessageBox;
    QString text;       // message or prompt
    QString caption;    // window title
    unsigned flags = 0; // MB_* for MessageBox, MsgDlgButton set for MessageDlg
    MsgDlgType dlgType = MsgDlgType::Information;
    QString filter;              // file dialogs, "Description (*.ext)|*.ext|..."
    QString initialDir;          // file dialogs; the folder dialog: the folder it starts in
    QString root;                // folder dialog: nothing above it can be chosen (empty: no limit)
    QString fileName;            // file dialogs: proposed name; InputBox: default text
    QString defaultExt;          // file dialogs
    bool overwritePrompt = true; // save dialog: asks before a chosen file that exists is replaced
    int filterIndex = 1;         // file dialogs: the filter line shown first (from 1)
    PrintDialogData print{};     // print dialogs
    uint32_t color = 0;          // colour dialog: the colour it starts with (0x00BBGGRR)
};

struct DialogAnswer {
    int result = IDOK;                    // MessageBox / MessageDlg answer (IDOK == mrOk)
    std::optional<QString> text;          // chosen file, folder or input text; empty = cancelled
    std::vector<PrintDialogData> print{}; // print dialogs: the choice; none = as asked
    std::optional<uint32_t> color{};      // colour dialog: the chosen colour; none = cancelled
    int filterIndex = 0; // file dialogs: the filter line chosen (from 1); 0 = as asked
};

using DialogHandler = std::function<DialogAnswer(const DialogRequest&)>;

// Installs a handler (tests); an empty one gives the requests back to the presenter. Returns the
// previous handler.
DialogHandler setDialogHandler(DialogHandler handler);
// Installs what shows the dialogs on the screen (a program's start, see platform/widgets). Without
// one a request is written to stderr and answered as cancelled. Returns the previous presenter.
DialogHandler setDialogPresenter(DialogHandler presenter);

// A window that the program closes and deletes on its own, while a box may be open over it (a
// send's progress window): a box or dialog of the hook never takes it, nor a window it owns, as
// its owner, which would take the box with it. The box is owned by the window above it that
// lasts (the main window), or by none. Marked once, before the window shows.
void SetPassingWindow(QObject* window);
bool IsPassingWindow(const QObject* window);

int MessageBox(const QString& text, const QString& caption, unsigned flags);
int MessageDlg(const QString& text, MsgDlgType type, unsigned buttons);
void ShowMessage(const QString& text);
std::optional<QString> InputBox(const QString& caption, const QString& prompt,
                                const QString& defaultText);
std::optional<QString> OpenFileDialog(const QString& title, const QString& initialDir,
                                      const QString& filter, const QString& fileName = {});
// Without `overwritePrompt` the dialog chooses an existing file without a question: the caller
// asks its own.
std::optional<QString> SaveFileDialog(const QString& title, const QString& initialDir,
                                      const QString& filter, const QString& fileName = {},
                                      const QString& defaultExt = {}, bool overwritePrompt = true);

// A save dialog that also answers which filter line (from 1) the user chose; `filterIndex` goes
// in as the line shown first. Without `overwritePrompt` the caller asks about an existing file
// itself, once it knows the name it will write (an extension it adds).
std::optional<QString> SaveFileDialogFiltered(const QString& title, const QString& filter,
                                              const QString& fileName, int& filterIndex,
                                              bool overwritePrompt = true);

// A folder chooser with a caption, the folder the user cannot go above ("\" or empty: the
// file-system root) and the folder it starts in. Null when cancelled.
std::optional<QString> SelectFolderDialog(const QString& caption, const QString& root,
                                          const QString& startFolder);

// The print dialog (Kind::Print) and the printer-setup dialog (Kind::PrinterSetup). Null when
// cancelled, else the choice.
std::optional<PrintDialogData> PrintDialog(const QString& caption, const PrintDialogData& data);
std::optional<PrintDialogData> PrinterSetupDialog(const QString& caption,
                                                  const PrintDialogData& data);

// The colour chooser (Kind::Color), starting at `initial` (0x00BBGGRR). Null when cancelled,
// else the chosen colour.
std::optional<uint32_t> ColorDialog(const QString& caption, uint32_t initial);

// "Text files (*.txt)|*.txt|All (*.*)|*.*" -> Qt's "Text files (*.txt);;All (*.*)".
QString qtFilter(const QString& filter);

// The name a save dialog proposes for a document of this title, with `extension` (".PDF"): a
// name a file may take, never a pattern or a path (a '/' becomes '-', the wildcards '*' and '?'
// and control characters go, so do leading points), within the 255 bytes of a file's name;
// `fallback` where nothing of the title is left.
QString ProposedFileName(const QString& title, const QString& extension, const QString& fallback);

} // namespace platform
