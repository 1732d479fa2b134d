#pragma once
// The preview window: a report's recorded pages viewed while the engine still makes them, with
// a toolbar for zoom, navigation, search, copy, printer setup, printing, saving and loading, a
// panel of page thumbnails and search results, the engine's page control and a status bar.
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/report_services.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QListWidget;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QToolButton;

namespace report {

class TBkCompositeReport;
class TBkExportFilterLibrary;
class TBkPreview;
class TBkPrinter;
class TCustomBriskRep;

// The actions a report's OnStandPrevEvent may take over. The handler is a slot of the form
// (QObject* sender, int eventType, QString controlName, bool* handled).
enum TStandPrevEventType {
    spOpen,
    spClose,
    spCopy,
    spPrint,
    spPrintSetup,
    spLoad,
    spSave,
    spCancel
};

// The MIME type under which a copied page's metafile bytes go to the clipboard.
inline constexpr const char* BkMetafileMimeType = "application/x-kx-emf";

// Where a save goes: the file name (with the chosen type's extension added when its own ending
// names no format the preview writes) and the upper-case extension without its point, cut to
// three letters (".HTML" gives "HTM").
struct TBkSaveTarget {
    std::string FileName;
    std::string Extension;
};
// `chosen`: the name from the save dialog; `filterIndex`: its chosen filter line (from 1: the
// default type, the page file, then the library's filters); `defaultExtension` as ".PDF".
TBkSaveTarget BkSaveTarget(const std::string& chosen, int filterIndex,
                           const std::string& defaultExtension,
                           const TBkExportFilterLibrary& library);

class TBkStandardPreview : public QWidget {
    Q_OBJECT
public:
    TBkStandardPreview(QWidget* owner, TBkPrinter* printer);
    ~TBkStandardPreview() override;

    void Show();
    // Runs until the window closes.
    void ShowModal();

    // ---- actions (the toolbar's, the keys' and the tests') --------------------------------
    void SelectPage(int n);
    void FirstPageClick();
    void PreviousPageClick();
    void NextPageClick();
    void LastPageClick();
    void ZoomFitClick();
    void ZoomToWidthClick();
    void Zoom100Click();
    void GotoPageClick();
    void FindClick();
    void CopyClick();
    void PrintClick();
    void PrintSetupClick();
    void SaveClick();
    void LoadClick();
    void CancelClick();
    // A click on a line of the search results.
    void SearchResultClick();

    void PageAvailable(int pageNumber);
    void ProgressUpdate(int percent);

    TBkPrinter* Printer() const { return printer_; }
    TCustomBriskRep* Report() const { return report_; }
    const std::string& Title() const { return title_; }
    int CurrentPage() const;
    int ThumbRows() const;

    // ---- the form's controls, by their designer names ---------------------------------------
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ZoomFit = nullptr;
    QToolButton* ZoomToWidth = nullptr;
    QToolButton* Zoom100 = nullptr;
    QToolButton* FirstPage = nullptr;
    QToolButton* PreviousPage = nullptr;
    QToolButton* nextPage = nullptr;
    QToolButton* LastPage = nullptr;
    QToolButton* GotoPageButton = nullptr;
    QToolButton* FindButton = nullptr;
    QToolButton* copybutton = nullptr;
    QToolButton* PrintSetup = nullptr;
    QToolButton* Print = nullptr;
    QToolButton* LoadReport = nullptr;
    QToolButton* SaveReport = nullptr;
    QToolButton* CancelButton = nullptr;
    QToolButton* ExitButton = nullptr;
    QTabWidget* Tabs = nullptr;
    QWidget* TabThumbs = nullptr;
    QTableWidget* ThumbGrid = nullptr;
    QWidget* TabSearchResult = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* SearchTextLabel = nullptr;
    QListWidget* SearchResultBox = nullptr;
    QSplitter* Splitter1 = nullptr;
    TBkPreview* BkPreview = nullptr;
    QWidget* StatusBar = nullptr;
    QLabel* StatusProgress = nullptr;
    QLabel* StatusPageInfo = nullptr;
    QLabel* StatusTitle = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TThumbDelegate;
    void buildForm();
    void applyTexts();
    void setUp();
    void updatePageInfo();
    void setBusyButtons(bool enabled);
    // The commands that open a dialog or wait (print, setup, save, load, search, go to page).
    std::array<QToolButton*, 6> commandButtons() const;
    void setCommandsEnabled(bool enabled);
    // While a command runs the window stays and the other commands are greyed; a close asked
    // meanwhile happens once the command has ended.
    class Acting {
    public:
        explicit Acting(TBkStandardPreview& preview);
        ~Acting();
        Acting(const Acting&) = delete;
        Acting& operator=(const Acting&) = delete;

    private:
        QPointer<TBkStandardPreview> preview_;
    };
    bool busy() const;
    bool finished() const;
    // Clears the handled flag, asks the report's preview event; true when it took the action.
    bool previewEvent(TStandPrevEventType type, const char* name);
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    void scrollUp();
    void scrollDown();
    void resizeThumbs();
    void paintThumb(class QPainter* painter, const QRect& cell, int row) const;
    void print();
    void printShown();
    // True when the user accepted the setup.
    bool printSetup();
    void saveAs(const TBkSaveTarget& target);
    bool replaceAsked(const std::vector<std::string>& files);
    void saveCancelled(const std::vector<std::string>& files);
    void lettersWithoutFace(const QString& fileName, const std::u32string& letters);
    bool compositeSetup(TBkCompositeReport& composite);
    void takeSettings(const TBriskRepPrinterSettings& settings);
    void loadFile(const QString& fileName);

    QPointer<TBkPrinter> printer_;
    QPointer<TCustomBriskRep> report_;
    std::string title_;
    QString documentName_; // what the save dialog proposes as the file's name
    TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
    bool showThumbs_ = true;
    bool showSearch_ = true;
    TBkZoomState initialZoom_ = bkZoomToFit;
    int zoomPercent_ = 100;
    QPoint savedPosition_;
    bool positionSaved_ = false;
    int lastProgress_ = 0;
    int textHeight_ = 0;
    int thumbWidth_ = 0;
    int thumbHeight_ = 0;
    int offsetX_ = 0;
    int offsetY_ = 0;
    bool selectingFromPage_ = false;
    bool selectingFromGrid_ = false;
    bool closed_ = false;
    int acting_ = 0;
    bool closeAsked_ = false;
};

// The preview interface that opens TBkStandardPreview windows.
class TBkStandardPreviewInterface : public TBkPreviewInterface {
public:
    QObject* Show(TBkPrinter* printer) override;
    void ShowModal(TBkPrinter* printer) override;
};

} // namespace report
