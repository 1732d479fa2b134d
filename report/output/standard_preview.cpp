/*
 * Shows the pages held by a report's printer object in a window with thumbnails, text search,
 * navigation, printing, saving and loading. The constructor builds the widgets, sets their texts
 * and then takes over the report's preview settings; from there on PageAvailable keeps grid and
 * buttons in step with the pages made. Most commands hold an Acting guard, which switches the
 * command buttons off and puts off a close until the outermost command has ended. SelectPage
 * serves buttons, keys and search results, and two flags keep it and the thumbnail grid from
 * answering each other. Closing detaches the page control and the printer object before the window
 * is deleted.
 */
#include "report/output/standard_preview.h"

#include "classlib/canvas/canvas.h"
#include "classlib/metadata/control_metadata.h"
#include "classlib/printing/printer.h"
#include "platform/app_exception.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "report/controls/printables/metafile_search.h"
#include "report/core/composite_report.h"
#include "report/core/engine_texts.h"
#include "report/core/export_filter.h"
#include "report/core/nested_loop.h"
#include "report/core/page.h"
#include "report/core/preview.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/output/form_support.h"
#include "report/output/pdf_text.h"
#include "report/output/search_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

namespace report {

namespace {

// Text numbers handed to BkText. The text for SBkSelectPageFrom carries a %d, which GotoPageClick
// replaces with the page count itself.
constexpr int SBkCancelReport = 65172;   // "Cancel the report"
constexpr int SBkCopyPage = 65173;       // "Copy page to clipboard"
constexpr int SBkThumbNails = 65184;     // "ThumbNails"
constexpr int SBkSearchText = 65185;     // "Search Text"
constexpr int SBkSearchForText = 65186;  // "Search for Text"
constexpr int SBkClosePreview = 65187;   // "Close Preview"
constexpr int SBkSelectAPage = 65188;    // "Select a Page"
constexpr int SBkEnterPage = 65189;      // "Enter page number"
constexpr int SBkPreviewTitle = 65193;   // "Report Preview : "
constexpr int SBkCloseCaption = 65194;   // "&Close"
constexpr int SBkNoMatch = 65195;        // "No matching text"
constexpr int SBkSelectPageFrom = 65213; // "Select a page from 1 to %d"
constexpr int SBkSearchResults = 65215;  // "Search Results"
constexpr int SBkFileMissing = 65330;    // "File does not exist"
constexpr int SBkPageFileName = 65332;   // "BriskReport file"
constexpr int SBkPrint = 65392;          // "Print"
constexpr int SBkOf = 65408;             // "of"
constexpr int SBkZoomToFit = 65428;      // "Zoom to fit"
constexpr int SBkZoom100 = 65429;        // "100% Size"
constexpr int SBkZoomToWidth = 65430;    // "Zoom to width"
constexpr int SBkFirstPage = 65431;      // "First page"
constexpr int SBkPreviousPage = 65432;   // "Previous page"
constexpr int SBkNextPage = 65433;       // "Next page"
constexpr int SBkLastPage = 65434;       // "Last page"
constexpr int SBkPrinterSetup = 65436;   // "Printer setup"
constexpr int SBkSaveReport = 65437;     // "Save report"
constexpr int SBkLoadReport = 65438;     // "Load report"
constexpr int SBkPage = 65439;           // "Page"

// One step of an arrow key or a wheel event, in the units of the page control's scroll position;
// scrollUp and scrollDown share it.
constexpr int scrollIncrement = 20;
// The data role under which a search result keeps its page number. The "No matching text" entry
// has none, which reads back as 0.
constexpr int thumbNumberRole = Qt::UserRole + 1;

// The toolbar's pictures, drawn in code: each a few strokes on 16 x 16.
enum class Glyph {
    Fit,
    Width,
    Full,
    First,
    Previous,
    Next,
    Last,
    Goto,
    Find,
    Copy,
    Setup,
    Print,
    Load,
    Save,
    Cancel
};

// Paints one picture on a transparent pixmap. The page helper fills its sheet white and then takes
// the brush away again, so that a shape drawn after it stays hollow unless its case sets a brush.
QIcon glyphIcon(Glyph g) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x20, 0x30, 0x60);
    p.setPen(QPen(ink, 1.2));
    p.setBrush(Qt::NoBrush);
    auto page = [&](QRectF r) {
        p.setBrush(Qt::white);
        p.drawRect(r);
        p.setBrush(Qt::NoBrush);
    };
    // x is the upright side and the sign of dir the way the triangle points: triangle(11, -1) has
    // its side at 11 and its tip at 5, while triangle(5, 1) has its side at 5 and its tip at 11.
    auto triangle = [&](double x, double dir) {
        QPainterPath path;
        path.moveTo(x, 3);
        path.lineTo(x + 6 * dir, 8);
        path.lineTo(x, 13);
        path.closeSubpath();
        p.fillPath(path, ink);
    };
    switch (g) {
    case Glyph::Fit:
        page({4, 2, 8, 12});
        p.drawLine(QPointF(1, 1), QPointF(3, 3));
        p.drawLine(QPointF(15, 15), QPointF(13, 13));
        break;
    case Glyph::Width:
        page({2, 3, 12, 12});
        p.drawLine(QPointF(1, 1), QPointF(15, 1));
        break;
    case Glyph::Full:
        page({1, 1, 14, 14});
        p.drawLine(QPointF(4, 5), QPointF(12, 5));
        p.drawLine(QPointF(4, 8), QPointF(12, 8));
        p.drawLine(QPointF(4, 11), QPointF(10, 11));
        break;
    case Glyph::First:
        p.fillRect(QRectF(3, 3, 2, 10), ink);
        triangle(12, -1);
        break;
    case Glyph::Previous:
        triangle(11, -1);
        break;
    case Glyph::Next:
        triangle(5, 1);
        break;
    case Glyph::Last:
        triangle(4, 1);
        p.fillRect(QRectF(11, 3, 2, 10), ink);
        break;
    case Glyph::Goto:
        page({2, 1, 10, 13});
        triangle(8, 1);
        break;
    case Glyph::Find:
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.setPen(QPen(ink, 2.2));
        p.drawLine(QPointF(9, 9), QPointF(14, 14));
        break;
    case Glyph::Copy:
        page({1, 1, 9, 11});
        page({6, 4, 9, 11});
        break;
    case Glyph::Setup:
        page({4, 1, 8, 6});
        p.drawRect(QRectF(1, 6, 14, 6));
        p.drawEllipse(QRectF(10, 8, 2, 2));
        break;
    case Glyph::Print:
        page({4, 1, 8, 6});
        p.setBrush(ink);
        p.drawRect(QRectF(1, 6, 14, 6));
        p.setBrush(Qt::NoBrush);
        page({4, 10, 8, 5});
        break;
    case Glyph::Load:
        p.drawRect(QRectF(1, 5, 14, 9));
        p.drawLine(QPointF(8, 1), QPointF(8, 9));
        p.drawLine(QPointF(5, 6), QPointF(8, 9));
        p.drawLine(QPointF(11, 6), QPointF(8, 9));
        break;
    case Glyph::Save:
        p.drawRect(QRectF(1, 1, 14, 14));
        p.fillRect(QRectF(4, 2, 8, 5), ink);
        p.drawRect(QRectF(4, 9, 8, 6));
        break;
    case Glyph::Cancel:
        p.setPen(QPen(QColor(0xB0, 0x20, 0x20), 2.2));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        break;
    }
    return QIcon(pm);
}

// Raises the letters a to z only and leaves every other byte alone, so the result does not depend
// on the locale and UTF-8 sequences stay whole.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// ".HTML" -> "HTM"; an extension without a leading point stays as it is.
std::string cutExtension(const std::string& ext) {
    if (!ext.empty() && ext.front() == '.')
        return ext.substr(1, 3);
    return ext;
}

// The format an ending names, in capitals without its point: three letters as they are, a
// longer ending only where it is a format's own long name (".html"). Any other is no format's:
// ".xlsx" is another format than the XLS writer writes, not its extension.
std::string endingFormat(const std::string& ending) {
    // The ending has to start with its point, as the caller cuts it from there. A name that ends
    // in a bare point gives an empty string here, which the caller takes as no format.
    const std::string ext = upper(ending.substr(1));
    if (ext.size() <= 3)
        return ext;
    // A size above 4 means a point and more than three letters. ".html" is compared as HTML,
    // matches the table's long name whatever its case, and comes back cut to three letters, the
    // form in which the filter library is asked.
    for (std::string_view own : BkSaveExtensions)
        if (own.size() > 4 && upper(std::string(own.substr(1))) == ext)
            return cutExtension(std::string(own));
    return {};
}

} // namespace

TBkSaveTarget BkSaveTarget(const std::string& chosen, int filterIndex,
                           const std::string& defaultExtension,
                           const TBkExportFilterLibrary& library) {
    TBkSaveTarget target{chosen, {}};
    const size_t slash = chosen.find_last_of('/');
    const size_t dot = chosen.find_last_of('.');
    // Only a point after the last slash begins an ending, so the point in "/data/v1.2/list"
    // belongs to the folder.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        // An ending that names a format this preview writes chooses it; any other ending
        // ("Bericht 15.12.2026", "Stand v1.2", "Liste.csv" where no CSV is offered) is part of
        // the name.
        const std::string ext = endingFormat(chosen.substr(dot));
        if (ext == "BKP" || (!ext.empty() && library.GetFilterByExtension(ext))) {
            target.Extension = ext;
            return target;
        }
    }
    std::string line;
    if (filterIndex == 2)
        line = std::string(BkSaveExtensions[0]);
    else if (filterIndex >= 3 && filterIndex - 3 < static_cast<int>(library.Filters().size()))
        line = library.Filters()[static_cast<size_t>(filterIndex - 3)].Extension;
    else
        line = defaultExtension;
    line = cutExtension(line);
    // One closing point is dropped before the extension is added, so "Liste." becomes "Liste.BKP"
    // and not "Liste..BKP".
    if (!target.FileName.empty() && target.FileName.back() == '.')
        target.FileName.pop_back();
    target.FileName += "." + line;
    target.Extension = upper(line);
    return target;
}

// ================================================================= thumbnails

class TThumbDelegate : public QStyledItemDelegate {
public:
    // The preview is the parent as well as the target. setItemDelegate takes no ownership, so it
    // is the parent that deletes the delegate, and preview_ stays valid for as long as the
    // delegate lives.
    explicit TThumbDelegate(TBkStandardPreview* preview)
        : QStyledItemDelegate(preview), preview_(preview) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // paintThumb changes the pen, and the view goes on using the same painter for other cells,
        // so its state is saved and restored around each cell.
        painter->save();
        painter->fillRect(option.rect, (option.state & QStyle::State_Selected)
                                           ? option.palette.highlight()
                                           : option.palette.button());
        preview_->paintThumb(painter, option.rect, index.row());
        painter->restore();
    }

private:
    TBkStandardPreview* preview_;
};

// ================================================================= window

TBkStandardPreview::TBkStandardPreview(QWidget* owner, TBkPrinter* printer)
    : QWidget(owner, Qt::Window), printer_(printer) {
    // closeEvent deletes the window itself with deleteLater once it has let go of the printer
    // object, so Qt is not to do it on close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The order matters: applyTexts and setUp use the widgets without testing them, and setUp may
    // replace the position that applyTexts stores.
    buildForm();
    applyTexts();
    setUp();
}

TBkStandardPreview::~TBkStandardPreview() {
    // The page control lets go of the printer object before it goes.
    if (BkPreview)
        BkPreview->SetBkPrinter(nullptr);
}

void TBkStandardPreview::buildForm() {
    BkSetUpForm(this, "BkStandardPreview", "TBkStandardPreview",
                QCoreApplication::translate("TBkStandardPreview", "Print Preview"));
    resize(784, 563);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    classlib::addComponent(this, ToolBar1, QStringLiteral("TToolBar"));
    ToolBar1->setIconSize(QSize(16, 16));
    // The pointer member is passed by reference, so one call creates, names and stores a button;
    // the order of the calls is the order on the toolbar. Only the zoom buttons are checkable, and
    // no button group ties them together, so the zoom handlers set all three states.
    auto button = [this](QToolButton*& b, const char* name, Glyph g, bool checkable = false) {
        b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(glyphIcon(g));
        b->setCheckable(checkable);
        b->setAutoRaise(true);
        classlib::addComponent(this, b, QStringLiteral("TToolButton"));
        ToolBar1->addWidget(b);
    };
    button(ZoomFit, "ZoomFit", Glyph::Fit, true);
    button(ZoomToWidth, "ZoomToWidth", Glyph::Width, true);
    button(Zoom100, "Zoom100", Glyph::Full, true);
    ToolBar1->addSeparator();
    button(FirstPage, "FirstPage", Glyph::First);
    button(PreviousPage, "PreviousPage", Glyph::Previous);
    button(nextPage, "nextPage", Glyph::Next);
    button(LastPage, "LastPage", Glyph::Last);
    ToolBar1->addSeparator();
    button(GotoPageButton, "GotoPageButton", Glyph::Goto);
    button(FindButton, "FindButton", Glyph::Find);
    ToolBar1->addSeparator();
    button(copybutton, "copybutton", Glyph::Copy);
    button(PrintSetup, "PrintSetup", Glyph::Setup);
    button(Print, "Print", Glyph::Print);
    button(LoadReport, "LoadReport", Glyph::Load);
    button(SaveReport, "SaveReport", Glyph::Save);
    ToolBar1->addSeparator();
    button(CancelButton, "CancelButton", Glyph::Cancel);
    ExitButton = new QToolButton(ToolBar1);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    ExitButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    classlib::addComponent(this, ExitButton, QStringLiteral("TSpeedButton"));
    ToolBar1->addWidget(ExitButton);
    layout->addWidget(ToolBar1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Tabs = new QTabWidget(Splitter1);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    classlib::addComponent(this, Tabs, QStringLiteral("TPageControl"));
    // Made without a parent: addTab hands the page over to the tab widget, which owns it from then
    // on. The same goes for the search page below.
    TabThumbs = new QWidget;
    TabThumbs->setObjectName(QStringLiteral("TabThumbs"));
    auto* thumbLayout = new QVBoxLayout(TabThumbs);
    thumbLayout->setContentsMargins(0, 0, 0, 0);
    // The cells hold no items. The delegate draws a cell from its row number alone, so the row
    // count is all that setUp and PageAvailable have to keep up to date.
    ThumbGrid = new QTableWidget(1, 1, TabThumbs);
    ThumbGrid->setObjectName(QStringLiteral("ThumbGrid"));
    ThumbGrid->horizontalHeader()->hide();
    ThumbGrid->verticalHeader()->hide();
    ThumbGrid->setShowGrid(false);
    ThumbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ThumbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ThumbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ThumbGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar always there, the viewport keeps its width as rows are added, and resizeThumbs
    // derives the size of the thumbnails from that width.
    ThumbGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ThumbGrid->setItemDelegate(new TThumbDelegate(this));
    ThumbGrid->setBackgroundRole(QPalette::Button);
    thumbLayout->addWidget(ThumbGrid);
    classlib::addComponent(this, ThumbGrid, QStringLiteral("TDrawGrid"));
    Tabs->addTab(TabThumbs, QString());
    classlib::addComponent(this, TabThumbs, QStringLiteral("TTabSheet"));

    TabSearchResult = new QWidget;
    TabSearchResult->setObjectName(QStringLiteral("TabSearchResult"));
    auto* searchLayout = new QVBoxLayout(TabSearchResult);
    searchLayout->setContentsMargins(2, 2, 2, 2);
    GroupBox1 = new QGroupBox(TabSearchResult);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    SearchTextLabel = new QLabel(GroupBox1);
    SearchTextLabel->setObjectName(QStringLiteral("SearchTextLabel"));
    SearchTextLabel->setWordWrap(true);
    groupLayout->addWidget(SearchTextLabel);
    searchLayout->addWidget(GroupBox1);
    SearchResultBox = new QListWidget(TabSearchResult);
    SearchResultBox->setObjectName(QStringLiteral("SearchResultBox"));
    // Stays off until a search has filled it; FindClick switches it on.
    SearchResultBox->setEnabled(false);
    searchLayout->addWidget(SearchResultBox, 1);
    Tabs->addTab(TabSearchResult, QString());
    classlib::addComponent(this, TabSearchResult, QStringLiteral("TTabSheet"));
    classlib::addComponent(this, GroupBox1, QStringLiteral("TGroupBox"));
    classlib::addComponent(this, SearchTextLabel, QStringLiteral("TLabel"));
    classlib::addComponent(this, SearchResultBox, QStringLiteral("TListBox"));

    // The page control starts without a printer object. setUp hands it over once the report's
    // settings have been read.
    BkPreview = new TBkPreview(nullptr, Splitter1);
    BkPreview->setObjectName(QStringLiteral("BkPreview"));
    Splitter1->addWidget(Tabs);
    Splitter1->addWidget(BkPreview);
    // All extra width goes to the pages and the lists keep theirs. The starting sizes of 185 and
    // 599 add up to the window's width of 784.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({185, 599});
    layout->addWidget(Splitter1, 1);

    StatusBar = new QWidget(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    auto* statusLayout = new QHBoxLayout(StatusBar);
    statusLayout->setContentsMargins(2, 1, 2, 1);
    statusLayout->setSpacing(2);
    // A positive width becomes the label's minimum, with no stretch. A width of 0 means stretch 1,
    // so the title takes whatever the progress and page labels leave.
    auto panel = [&](QLabel*& label, const char* name, int width, Qt::Alignment align) {
        label = new QLabel(StatusBar);
        label->setObjectName(QString::fromLatin1(name));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(align | Qt::AlignVCenter);
        if (width > 0)
            label->setMinimumWidth(width);
        statusLayout->addWidget(label, width > 0 ? 0 : 1);
    };
    panel(StatusProgress, "StatusProgress", 40, Qt::AlignRight);
    panel(StatusPageInfo, "StatusPageInfo", 120, Qt::AlignLeft);
    panel(StatusTitle, "StatusTitle", 0, Qt::AlignLeft);
    StatusProgress->setText(QStringLiteral("0%"));
    layout->addWidget(StatusBar);

    connect(ZoomFit, &QToolButton::clicked, this, [this] { ZoomFitClick(); });
    connect(ZoomToWidth, &QToolButton::clicked, this, [this] { ZoomToWidthClick(); });
    connect(Zoom100, &QToolButton::clicked, this, [this] { Zoom100Click(); });
    connect(FirstPage, &QToolButton::clicked, this, [this] { FirstPageClick(); });
    connect(PreviousPage, &QToolButton::clicked, this, [this] { PreviousPageClick(); });
    connect(nextPage, &QToolButton::clicked, this, [this] { NextPageClick(); });
    connect(LastPage, &QToolButton::clicked, this, [this] { LastPageClick(); });
    connect(GotoPageButton, &QToolButton::clicked, this, [this] { GotoPageClick(); });
    connect(FindButton, &QToolButton::clicked, this, [this] { FindClick(); });
    connect(copybutton, &QToolButton::clicked, this, [this] { CopyClick(); });
    connect(PrintSetup, &QToolButton::clicked, this, [this] { PrintSetupClick(); });
    connect(Print, &QToolButton::clicked, this, [this] { PrintClick(); });
    connect(LoadReport, &QToolButton::clicked, this, [this] { LoadClick(); });
    connect(SaveReport, &QToolButton::clicked, this, [this] { SaveClick(); });
    connect(CancelButton, &QToolButton::clicked, this, [this] { CancelClick(); });
    connect(ExitButton, &QToolButton::clicked, this, [this] { close(); });
    connect(SearchResultBox, &QListWidget::itemClicked, this, [this] { SearchResultClick(); });
    // Runs when the user picks a thumbnail, but also when SelectPage moves the current cell, which
    // selectingFromPage_ tells apart. The row is -1 when no cell is current, as after the last row
    // has gone. Rows count from 0 and pages from 1, hence the + 1 in both places.
    connect(ThumbGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (selectingFromPage_ || selectingFromGrid_ || row < 0)
            return;
        selectingFromGrid_ = true;
        if (row + 1 != CurrentPage())
            BkPreview->SetPageNumber(row + 1);
        updatePageInfo();
        selectingFromGrid_ = false;
    });
    BkPreview->OnPageAvailable = [this](QObject*, int page) { PageAvailable(page); };
    BkPreview->OnProgressUpdate = [this](QObject*, int percent) { ProgressUpdate(percent); };

    // The window sees keys and the wheel first.
    installEventFilter(this);
    // findChildren returns only the widgets that exist at this point, so a widget added to the
    // form has to be created above it to have its keys and wheel seen. The window is not among its
    // own children and gets the filter separately.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void TBkStandardPreview::applyTexts() {
    Tabs->setTabText(0, BkText(SBkThumbNails));
    Tabs->setTabText(1, BkText(SBkSearchResults));
    GroupBox1->setTitle(BkText(SBkSearchText));
    ZoomFit->setToolTip(BkText(SBkZoomToFit));
    ZoomToWidth->setToolTip(BkText(SBkZoomToWidth));
    Zoom100->setToolTip(BkText(SBkZoom100));
    FirstPage->setToolTip(BkText(SBkFirstPage));
    nextPage->setToolTip(BkText(SBkNextPage));
    PreviousPage->setToolTip(BkText(SBkPreviousPage));
    LastPage->setToolTip(BkText(SBkLastPage));
    GotoPageButton->setToolTip(BkText(SBkSelectAPage));
    FindButton->setToolTip(BkText(SBkSearchForText));
    PrintSetup->setToolTip(BkText(SBkPrinterSetup));
    Print->setToolTip(BkText(SBkPrint));
    SaveReport->setToolTip(BkText(SBkSaveReport));
    LoadReport->setToolTip(BkText(SBkLoadReport));
    ExitButton->setToolTip(BkText(SBkClosePreview));
    ExitButton->setText(BkText(SBkCloseCaption));
    CancelButton->setToolTip(BkText(SBkCancelReport));
    // Cancel is of use only while a report is being made; PageAvailable switches it on with the
    // pages that arrive and off again at the end.
    CancelButton->setEnabled(false);
    copybutton->setToolTip(BkText(SBkCopyPage));
    savedPosition_ = pos();
}

// Takes the preview settings from the report, or shows both lists at 100 percent when the printer
// object has no report or there is no printer object at all. The settings are read first, then the
// window is placed, the page control gets its printer object, and last come the zoom and the state
// of the buttons.
void TBkStandardPreview::setUp() {
    TCustomBriskRep* report = printer_ ? printer_->ParentReport() : nullptr;
    bool maximised = true;
    if (report) {
        report_ = report;
        // Changing a window flag hides a widget that is already visible, so this belongs here,
        // before Show.
        if (report->PrevFormStyle() == TFormStyle::fsStayOnTop)
            setWindowFlag(Qt::WindowStaysOnTopHint, true);
        resize(report->GetPreviewWidth(), report->GetPreviewHeight());
        showThumbs_ = report->PrevShowThumbs();
        showSearch_ = report->PrevShowSearch();
        initialZoom_ = report->PrevInitialZoom();
        zoomPercent_ = report->Zoom();
        title_ = report->ReportTitle();
        documentName_ = platform::fromAnsi(title_);
        printer_->Title = title_;
        orientation_ = report->Page() ? report->Page()->Orientation() : printer_->Orientation();
        maximised = report->PreviewInitialState() == TWindowState::wsMaximized;
        if (!maximised) {
            savedPosition_ = QPoint(report->PreviewLeft(), report->PreviewTop());
            positionSaved_ = true;
        }
        // The report's handler hears of the opening after the settings are read but before the
        // page control has the printer object. Its answer is not used: an opening cannot be taken
        // over as a command can.
        previewEvent(spOpen, "");
    } else {
        showThumbs_ = showSearch_ = true;
        zoomPercent_ = 100;
        if (printer_)
            orientation_ = printer_->Orientation();
    }
    if (maximised)
        setWindowState(Qt::WindowMaximized);
    else if (positionSaved_)
        move(savedPosition_);
    if (printer_)
        BkPreview->SetBkPrinter(printer_);
    QString caption = BkText(SBkPreviewTitle);
    if (!title_.empty())
        caption += platform::fromAnsi(title_);
    classlib::setFormCaption(this, caption);
    StatusTitle->setText(platform::fromAnsi(title_));

    ThumbGrid->setRowCount(1);
    Tabs->setVisible(showThumbs_ || showSearch_);
    try {
        ThumbGrid->setRowCount(printer_ ? printer_->PageCount() : 0);
        Tabs->setTabVisible(0, showThumbs_);
        if (!showSearch_) {
            FindButton->setVisible(false);
            Tabs->setTabVisible(1, false);
        }
    } catch (...) {
    }
    // Each initial zoom leaves one button pressed. Every value other than fit and width counts as
    // a percentage, which is taken from the report.
    ZoomFit->setChecked(initialZoom_ == bkZoomToFit);
    ZoomToWidth->setChecked(initialZoom_ == bkZoomToWidth);
    Zoom100->setChecked(initialZoom_ != bkZoomToFit && initialZoom_ != bkZoomToWidth);
    if (initialZoom_ == bkZoomToFit)
        BkPreview->ZoomToFit();
    else if (initialZoom_ == bkZoomToWidth)
        BkPreview->ZoomToWidth();
    else
        BkPreview->SetZoom(zoomPercent_);
    // A report may have been finished before this window existed. PageAvailable is then called by
    // hand, so that the grid and the buttons do not wait for a page event.
    const bool done = finished();
    Print->setEnabled(done);
    setBusyButtons(done);
    if (done)
        PageAvailable(printer_->PageCount());
    updatePageInfo();
}

void TBkStandardPreview::Show() {
    show();
    updatePageInfo();
}

// Shows the window and runs events until it has closed. closeEvent deletes the window through the
// event loop, which is the loop running here, so the condition asks the QPointer first and reads
// closed_ only while the window exists. No member may be touched after the loop.
void TBkStandardPreview::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    Show();
    QPointer<TBkStandardPreview> self(this);
    BkRunUntil([&] { return !self || self->closed_; });
}

// Not the opposite of finished(): both are false without a printer object and in a status that is
// neither busy nor finished.
bool TBkStandardPreview::busy() const {
    return printer_ && printer_->Status() == TBkPrinterStatus::mpBusy;
}

bool TBkStandardPreview::finished() const {
    return printer_ && printer_->Status() == TBkPrinterStatus::mpFinished;
}

int TBkStandardPreview::CurrentPage() const {
    return BkPreview->PageNumber();
}

int TBkStandardPreview::ThumbRows() const {
    return ThumbGrid->rowCount();
}

void TBkStandardPreview::updatePageInfo() {
    const int count = printer_ ? printer_->PageCount() : 0;
    StatusPageInfo->setText(BkText(SBkPage) + QLatin1Char(' ') + QString::number(CurrentPage()) +
                            QLatin1Char(' ') + BkText(SBkOf) + QLatin1Char(' ') +
                            QString::number(count));
}

// The page buttons follow the argument alone, while the command buttons also need acting_ to be 0.
// A page event that arrives while a command's dialog is open therefore cannot switch the commands
// back on beneath it.
void TBkStandardPreview::setBusyButtons(bool enabled) {
    for (QToolButton* b : {FirstPage, PreviousPage, nextPage, LastPage})
        b->setEnabled(enabled);
    for (QToolButton* b : commandButtons())
        b->setEnabled(enabled && acting_ == 0);
}

// The buttons that an Acting guard switches off. Copy and Cancel are not among them and keep their
// state while a command runs.
std::array<QToolButton*, 6> TBkStandardPreview::commandButtons() const {
    return {PrintSetup, Print, SaveReport, LoadReport, FindButton, GotoPageButton};
}

// Called by the outermost Acting guard only. When it switches on again, acting_ has already gone
// back to 0, which setBusyButtons needs to enable the commands.
void TBkStandardPreview::setCommandsEnabled(bool enabled) {
    if (!enabled) {
        for (QToolButton* b : commandButtons())
            b->setEnabled(false);
        return;
    }
    // What the pages allow once the command is over (loading a file may have changed it).
    setBusyButtons(finished());
    Print->setEnabled(finished());
}

// Offers a command to the report's event handler and returns true when the handler has dealt with
// it, in which case the caller leaves out its own action. Without a handler, or when the named
// method cannot be called, handled stays false and the normal action runs.
bool TBkStandardPreview::previewEvent(TStandPrevEventType type, const char* name) {
    bool handled = false;
    if (!report_ || !report_->OnStandPrevEvent().Assigned())
        return false;
    const classlib::TMethod event = report_->OnStandPrevEvent();
    // The call has to be direct: the handler writes its answer through a pointer to a local
    // variable, which would be gone by the time a queued call ran.
    QMetaObject::invokeMethod(event.Data, event.Code.c_str(), Qt::DirectConnection,
                              Q_ARG(QObject*, this), Q_ARG(int, static_cast<int>(type)),
                              Q_ARG(QString, QString::fromLatin1(name)), Q_ARG(bool*, &handled));
    return handled;
}

// ---------------------------------------------------------------- pages and progress

void TBkStandardPreview::PageAvailable(int) {
    // The page number that comes with the event is not used; the printer object's own count is.
    // While the report is still being made, 5 pages give 4 thumbnail rows, and the fifth row
    // appears when it is finished. setUp and loadFile call this by hand for pages that are already
    // there.
    if (!printer_)
        return;
    CancelButton->setEnabled(true);
    updatePageInfo();
    const int count = printer_->PageCount();
    if (finished()) {
        ThumbGrid->setRowCount(count);
        setBusyButtons(true);
        CancelButton->setEnabled(false);
        // While a close is waiting, the status line says so, and the title must not overwrite
        // that.
        if (!closeAsked_)
            StatusTitle->setText(platform::fromAnsi(title_));
    } else {
        // The last page may still grow: it is neither shown as a thumbnail nor offered.
        ThumbGrid->setRowCount(std::max(0, count - 1));
        setBusyButtons(false);
    }
    ThumbGrid->viewport()->update();
}

// Shows the progress in steps of at least 5: after 10, a 14 is passed over and a 15 is shown. Both
// ends clear the text. A 100 leaves lastProgress_ at 100, so nothing is shown again until a 0
// starts the next run.
void TBkStandardPreview::ProgressUpdate(int percent) {
    if (percent == 0 || percent >= 100) {
        StatusProgress->clear();
        lastProgress_ = percent;
        return;
    }
    if (percent >= lastProgress_ + 5) {
        StatusProgress->setText(QString::number(percent) + QLatin1Char('%'));
        lastProgress_ = percent;
    }
}

// ---------------------------------------------------------------- navigation

void TBkStandardPreview::SelectPage(int n) {
    // The number goes to the page control unchecked: Previous on page 1 passes 0, and Next on the
    // last page passes one more than there are. Only the selection in the grid is limited here.
    BkPreview->SetPageNumber(n);
    updatePageInfo();
    const int count = printer_ ? printer_->PageCount() : 0;
    // While the report is being made the grid has a row less than there are pages, so the newest
    // page may have no row to select. When the call comes from the grid's own handler, its
    // selection is already right and is left alone.
    if (n >= 1 && n <= count && n <= ThumbGrid->rowCount() && !selectingFromGrid_) {
        selectingFromPage_ = true;
        ThumbGrid->setCurrentCell(n - 1, 0);
        selectingFromPage_ = false;
    }
}

void TBkStandardPreview::FirstPageClick() {
    SelectPage(1);
}
void TBkStandardPreview::PreviousPageClick() {
    SelectPage(CurrentPage() - 1);
}
void TBkStandardPreview::NextPageClick() {
    SelectPage(CurrentPage() + 1);
}
void TBkStandardPreview::LastPageClick() {
    if (!printer_)
        return;
    // The toolbar button is off until the report is finished, but the End key gets here at any
    // time. Of 5 pages made so far it goes to page 4.
    SelectPage(finished() ? printer_->PageCount() : printer_->PageCount() - 1);
}

// A click on a checkable button toggles it, so a second click on the pressed one would release it.
// Each zoom handler therefore sets all three buttons after the zoom is applied.
void TBkStandardPreview::ZoomFitClick() {
    BkPreview->ZoomToFit();
    ZoomFit->setChecked(true);
    ZoomToWidth->setChecked(false);
    Zoom100->setChecked(false);
}
void TBkStandardPreview::ZoomToWidthClick() {
    BkPreview->ZoomToWidth();
    ZoomFit->setChecked(false);
    ZoomToWidth->setChecked(true);
    Zoom100->setChecked(false);
}
void TBkStandardPreview::Zoom100Click() {
    BkPreview->SetZoom(100);
    ZoomFit->setChecked(false);
    ZoomToWidth->setChecked(false);
    Zoom100->setChecked(true);
}

void TBkStandardPreview::GotoPageClick() {
    if (!printer_)
        return;
    const Acting acting(*this);
    const int count = printer_->PageCount();
    const auto answer = platform::InputBox(
        BkText(SBkEnterPage),
        BkText(SBkSelectPageFrom).replace(QStringLiteral("%d"), QString::number(count)),
        QString::number(CurrentPage()));
    // printer_ is tested once more because other events run while the dialog is open.
    if (!answer || !printer_)
        return;
    bool ok = false;
    const int n = answer->trimmed().toInt(&ok);
    // Spaces around the number are allowed, so " 7 " goes to page 7. Anything that is not a number
    // from 1 to the count, such as "abc" or 0, goes to page 1.
    SelectPage(ok && n >= 1 && n <= count ? n : 1);
}

void TBkStandardPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    BkPreview->Fixvalues();
    resizeThumbs();
}

void TBkStandardPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (positionSaved_ && !isMaximized())
        move(savedPosition_);
    resizeThumbs();
}

// Sees the keys and the wheel of the window and its widgets before they do; returning true keeps
// the event from them. Exceptions are caught here because they must not pass through Qt's event
// dispatch, and a key whose handling threw counts as used.
bool TBkStandardPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        try {
            if (handleKey(key->key(), key->modifiers()))
                return true;
        } catch (...) {
            return true;
        }
    } else if (event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The page control and the window turn the wheel into Up and Down; the lists scroll.
        if (widget && (widget == this || widget == BkPreview || BkPreview->isAncestorOf(widget))) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            try {
                handleKey(wheel->angleDelta().y() > 0 ? Qt::Key_Up : Qt::Key_Down, {});
            } catch (...) {
            }
            return true;
        }
    } else if (watched == ThumbGrid && event->type() == QEvent::Resize) {
        // Dragging the splitter changes the grid without resizing the window, so the thumbnails
        // are measured here as well as in resizeEvent.
        resizeThumbs();
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true for the keys it acts on, which the event filter then withholds from the widget that
// has the focus. Up and Down thus scroll the page even when the focus is in one of the lists. A
// wheel event comes through here too, as one of those two keys without modifiers.
bool TBkStandardPreview::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_PageUp:
        ctrl ? FirstPageClick() : PreviousPageClick();
        return true;
    case Qt::Key_PageDown:
        ctrl ? LastPageClick() : NextPageClick();
        return true;
    case Qt::Key_End:
        LastPageClick();
        return true;
    case Qt::Key_Home:
        FirstPageClick();
        return true;
    case Qt::Key_Up:
        scrollUp();
        return true;
    case Qt::Key_Down:
        scrollDown();
        return true;
    default:
        return false;
    }
}

// Moves up one step, stopping at 0. From the top it goes to the previous page and shows that page
// near its lower end, so that scrolling reads on across pages. On page 1 it does nothing.
void TBkStandardPreview::scrollUp() {
    const int pos = BkPreview->GetScrollPos(classlib::SB_VERT);
    if (pos > 0) {
        BkPreview->SetScrollPos(classlib::SB_VERT, std::max(0, pos - scrollIncrement));
        BkPreview->Perform(classlib::WM_VSCROLL, classlib::SB_ENDSCROLL);
        return;
    }
    if (CurrentPage() <= 1)
        return;
    PreviousPageClick();
    classlib::TScrollInfo info;
    info.fMask = classlib::SIF_ALL;
    BkPreview->GetScrollInfo(classlib::SB_VERT, info);
    // With an nMax of 1000 and a client height of 600 this gives 380, one step short of the lowest
    // position. A page that fits the window gives 0.
    const int bottom = std::max(0, info.nMax - BkPreview->ClientHeight() - scrollIncrement);
    BkPreview->SetScrollPos(classlib::SB_VERT, bottom);
    BkPreview->Perform(classlib::WM_VSCROLL, classlib::SB_ENDSCROLL);
}

// Moves down one step, or turns the page when the step would go past the end. With an nMax of 1000
// and a client height of 600, a position of 380 still moves to 400, while from 390 the next page
// is asked for.
void TBkStandardPreview::scrollDown() {
    classlib::TScrollInfo info;
    info.fMask = classlib::SIF_ALL;
    BkPreview->GetScrollInfo(classlib::SB_VERT, info);
    const int pos = BkPreview->GetScrollPos(classlib::SB_VERT);
    if (pos + scrollIncrement > info.nMax - BkPreview->ClientHeight()) {
        const int before = CurrentPage();
        NextPageClick();
        // If the page has not changed, as when there is no next one, the step is made on the
        // current page after all.
        if (CurrentPage() != before)
            return;
    }
    BkPreview->SetScrollPos(classlib::SB_VERT, pos + scrollIncrement);
    BkPreview->Perform(classlib::WM_VSCROLL, classlib::SB_ENDSCROLL);
}

// ---------------------------------------------------------------- thumbnails

void TBkStandardPreview::resizeThumbs() {
    // Derives the row height and the thumbnail's margins from the grid's width and the paper. With
    // a viewport of 164 the column is 160 and the thumbnail 140 wide; portrait paper of 1000 by
    // 1500 makes that 210 high, and a text height of 15 leaves rows of 195. It has to run again
    // whenever the grid's width, the orientation or the paper changes.
    if (!ThumbGrid || !printer_)
        return;
    const int columnWidth = std::max(1, ThumbGrid->viewport()->width() - 4);
    ThumbGrid->setColumnWidth(0, columnWidth);
    textHeight_ = QFontMetrics(ThumbGrid->font()).height();
    thumbWidth_ = std::max(1, columnWidth - 20);
    // The lower limit of 1 keeps the ratio from dividing by zero when a paper size is missing.
    const long double w = std::max(1, printer_->Settings().PaperWidthValue());
    const long double l = std::max(1, printer_->Settings().PaperLengthValue());
    const long double ratio = orientation_ == TPrinterOrientation::poLandscape ? w / l : l / w;
    thumbHeight_ = std::max(1, static_cast<int>(thumbWidth_ * ratio) - textHeight_);
    ThumbGrid->verticalHeader()->setDefaultSectionSize(thumbHeight_);
    offsetX_ = std::max(0, (columnWidth - thumbWidth_) / 2);
    offsetY_ = 0;
}

// Draws the page of a grid row into an image and puts the page number over the cell's top left
// corner. The page is fetched and drawn anew at each painting; nothing is kept between calls. When
// the printer object returns no page, only the number appears.
void TBkStandardPreview::paintThumb(QPainter* painter, const QRect& cell, int row) const {
    if (!printer_)
        return;
    std::unique_ptr<classlib::TMetafile> page = printer_->GetPage(row + 1);
    // The margins are 10 above and below, 30 on the right and offsetX_ on the left: a cell of 160
    // by 195 with an offset of 10 leaves 120 by 175 for the page.
    const QRect target = cell.adjusted(offsetX_, 10, -30, -10);
    if (page && target.width() > 2 && target.height() > 2) {
        QImage image(target.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the canvas, and with it the painting on the image, before the
            // image itself is drawn.
            classlib::TPainterCanvas canvas(&image, classlib::TPainterCanvas::imageCaps(image));
            PaintPageToCanvas(page.get(), canvas,
                              classlib::TRect(0, 0, target.width(), target.height()), true);
        }
        painter->drawImage(target.topLeft(), image);
    }
    painter->setPen(Qt::black);
    painter->drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                      QString::number(row + 1));
}

// ---------------------------------------------------------------- search

void TBkStandardPreview::FindClick() {
    // Searches every page for the text and lists the ones that contain it. Nothing happens while
    // the report is still being made, as its pages are not complete then. Each page is fetched,
    // searched and let go before the next, so one page at a time is held here.
    if (!printer_ || busy())
        return;
    const Acting acting(*this);
    const TSearchAnswer answer = RunSearchDialog();
    if (!answer.Accepted || !printer_)
        return;
    // An earlier search without a match may have switched the list off.
    SearchResultBox->setEnabled(true);
    SearchResultBox->clear();
    SearchTextLabel->setText(platform::fromAnsi(answer.Text));
    const int count = printer_->PageCount();
    for (int n = 1; n <= count; ++n) {
        std::unique_ptr<classlib::TMetafile> page = printer_->GetPage(n);
        if (page && StrInMetafile(answer.Text, *page, answer.MatchCase)) {
            auto* item =
                new QListWidgetItem(BkText(SBkPage) + QLatin1Char(' ') + QString::number(n));
            // The item's text is for the reader; SearchResultClick takes the page number from this
            // role and not from the translated text.
            item->setData(thumbNumberRole, n);
            SearchResultBox->addItem(item);
        }
    }
    if (SearchResultBox->count() == 0) {
        SearchResultBox->addItem(BkText(SBkNoMatch));
        // With the list switched off, the "No matching text" line cannot be clicked as if it were
        // a page.
        SearchResultBox->setEnabled(false);
    }
    if (showSearch_)
        Tabs->setCurrentWidget(TabSearchResult);
}

// Goes to the page stored with the clicked item. Without an item, or with one that carries no
// number, the value is 0 and page 1 is shown.
void TBkStandardPreview::SearchResultClick() {
    const QListWidgetItem* item = SearchResultBox->currentItem();
    const int page = item ? item->data(thumbNumberRole).toInt() : 0;
    SelectPage(page >= 1 ? page : 1);
}

// ---------------------------------------------------------------- copy, print, setup

void TBkStandardPreview::CopyClick() {
    // Puts the current page on the clipboard in two forms, as a picture for other programs and as
    // the metafile's own bytes under its MIME type. The report's handler is asked first and can
    // take the copy over.
    if (previewEvent(spCopy, "Copy") || !printer_)
        return;
    std::unique_ptr<classlib::TMetafile> page = printer_->GetPage(CurrentPage());
    if (!page)
        return;
    // Width and height are at least 1, because an image of size 0 is a null image that cannot be
    // painted on.
    const classlib::TRect r(0, 0, std::max(1, page->Width()), std::max(1, page->Height()));
    QImage image(r.Right, r.Bottom, QImage::Format_RGB32);
    // A new QImage has undefined content, and RGB32 has no transparency, so the parts the page
    // does not draw need a background.
    image.fill(Qt::white);
    {
        classlib::TPainterCanvas canvas(&image, classlib::TPainterCanvas::imageCaps(image));
        page->Draw(canvas, r);
    }
    auto* data = new QMimeData;
    data->setImageData(image);
    const std::vector<uint8_t> bytes = page->SaveToBytes();
    data->setData(QString::fromLatin1(BkMetafileMimeType),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size())));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

// Counts the commands under way, as one may start while another still runs. Only the first
// switches the buttons off: with two of them the count goes 1, 2, 1, 0, and the buttons return at
// 0.
TBkStandardPreview::Acting::Acting(TBkStandardPreview& preview) : preview_(&preview) {
    if (preview.acting_++ == 0)
        preview.setCommandsEnabled(false);
}

// Does nothing when preview_ is null or an outer command still runs. The last guard to go gives
// the buttons back and then carries out a close that was refused meanwhile.
TBkStandardPreview::Acting::~Acting() {
    if (!preview_ || --preview_->acting_ > 0)
        return;
    preview_->setCommandsEnabled(true);
    if (preview_->closeAsked_) {
        // The request is cleared before close() is called, so a close that is refused again starts
        // from a clear flag. RunGuarded keeps an exception inside: one that left a destructor
        // would end the program.
        preview_->closeAsked_ = false;
        platform::RunGuarded([this] { preview_->close(); });
    }
}

// A print or setup that fails is shown to the user by the default handler; the preview stays.
void TBkStandardPreview::PrintClick() {
    const Acting acting(*this);
    platform::RunGuarded([this] { print(); });
}

// Prints what is shown unless the report's handler has done it. Every failure but a missing
// default printer passes up to RunGuarded in PrintClick.
void TBkStandardPreview::print() {
    if (previewEvent(spPrint, "Print") || !printer_)
        return;
    try {
        printShown();
    } catch (const classlib::ENoDefaultPrinter& e) {
        // Without a default the user chooses where the print goes, and it goes there.
        platform::MessageBox(QString::fromStdString(e.what()),
                             QCoreApplication::translate("TBkStandardPreview", "Print"),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
        // Prints only if the setup was confirmed. This attempt lies outside the try block, so a
        // second failure goes to PrintClick and does not lead to another setup dialog.
        if (printSetup() && printer_)
            printShown();
    }
}

void TBkStandardPreview::printShown() {
    // The report prints by running again only if it is a TBriskRep, no page file has been loaded
    // and its data is still there. Other kinds of report give a null pointer in the cast, and
    // their stored pages print.
    auto* report = qobject_cast<TBriskRep*>(report_.data());
    // Without the data the preview was made from, a run again would print another document:
    // the shown pages print.
    if (report && !PrintMetafileFromPreview && !printer_->SourceDataGone())
        report->Print();
    else
        printer_->Print();
}

void TBkStandardPreview::PrintSetupClick() {
    const Acting acting(*this);
    platform::RunGuarded([this] { printSetup(); });
}

// Runs the setup that fits the preview's source: the composite's own, the plain print dialog when
// there is no report, or the report's. Returns true only when a choice was made and taken over,
// which print() relies on to go ahead.
bool TBkStandardPreview::printSetup() {
    if (previewEvent(spPrintSetup, "PrintSetup") || !printer_)
        return false;
    TCustomBriskRep* report = report_;
    if (report && report->CompositeReport())
        if (auto* composite = dynamic_cast<TBkCompositeReport*>(report->CompositeReport())) {
            return compositeSetup(*composite);
        }
    if (!report) {
        // A loaded page file: the printer object's own printer only.
        std::unique_ptr<TBkPrintDialogBase> dialog = BkCreatePrintDialog();
        if (!dialog)
            return false;
        // The dialog starts from what the printer object has now. When the printer chosen earlier
        // is not there, its name is still handed over, so the dialog knows which one was meant.
        dialog->PrinterIndex = printer_->PrinterIndex();
        if (classlib::TPrinter* own = printer_->VclPrinter(); own && own->Chosen())
            dialog->PrinterName = own->Device().Name().toStdString();
        else if (own && !own->Missing().isEmpty())
            dialog->PrinterName = own->Missing().toStdString();
        dialog->Copies = printer_->Copies();
        dialog->Orientation = printer_->Orientation();
        if (!dialog->Execute())
            return false;
        printer_->TakeSetupChoice(dialog->PrinterName, dialog->PrinterIndex);
        printer_->SetCopies(dialog->Copies);
        printer_->SetDuplex(dialog->Duplex);
        // Any choice but a page range sets both limits to 0, so a range from an earlier setup does
        // not linger.
        printer_->FirstPage = dialog->PrintRange == TBkPrintRange::PageNums ? dialog->FromPage : 0;
        printer_->LastPage = dialog->PrintRange == TBkPrintRange::PageNums ? dialog->ToPage : 0;
        return true;
    }
    report->PrinterSetup();
    // A Tag other than 0 after PrinterSetup counts as no choice: the printer object keeps its
    // settings and print() stops.
    if (report->Tag() != 0)
        return false;
    const TBriskRepPrinterSettings& d = *report->DialogPrinterSettings();
    takeSettings(d);
    TBkPrinterSettings& s = printer_->Settings();
    // Duplex mode, collation, quality and colour are not copied by takeSettings and are set here.
    printer_->SetDuplex(d.Duplex());
    s.Collate = d.Collate();
    s.PrintQuality = d.PrintQuality();
    s.ColorOption = d.ColorOption();
    // Unless a page file was loaded, printShown may run the report again, and such a run works
    // with the report's own settings. Copies, duplex mode and bin are therefore written back to it
    // from the printer object.
    if (!PrintMetafileFromPreview) {
        TBriskRepPrinterSettings& own = *report->PrinterSettings();
        own.SetCopies(printer_->Copies());
        own.SetDuplex(printer_->Duplex());
        own.SetOutputBin(printer_->Bin());
    }
    return true;
}

// The composite's printer setup: its settings go to every report it runs, and the stored pages
// print with them.
bool TBkStandardPreview::compositeSetup(TBkCompositeReport& composite) {
    composite.PrinterSetup();
    // As with a single report, a Tag other than 0 means that no choice was made. The printer
    // object is tested after the setup, since other events may have run meanwhile.
    if (composite.Tag() != 0 || !printer_)
        return false;
    takeSettings(*composite.PrinterSettings());
    return true;
}

// The printer, bin, copies, duplex mode and page range of report settings go to the printer.
void TBkStandardPreview::takeSettings(const TBriskRepPrinterSettings& d) {
    TBkPrinterSettings& s = printer_->Settings();
    printer_->TakeSetupChoice(d.PrinterName(), d.PrinterIndex());
    // A bin code from 13 on goes to the printer as it is; below that the named bin is set. So 12
    // uses OutputBin and 13 the code itself.
    if (d.CustomBinCode() >= 13) {
        s.UseCustomBinCode = true;
        s.CustomBinCode = d.CustomBinCode();
    } else {
        printer_->SetBin(d.OutputBin());
    }
    printer_->SetCopies(d.Copies());
    s.ExtendedDuplex = d.ExtendedDuplex();
    printer_->FirstPage = d.FirstPage();
    printer_->LastPage = d.LastPage();
}

// ---------------------------------------------------------------- save and load

void TBkStandardPreview::SaveClick() {
    const Acting acting(*this);
    if (previewEvent(spSave, "Save") || !printer_)
        return;
    const int type = report_ ? static_cast<int>(report_->PreviewDefaultSaveType()) : 0;
    // The save type is used as an index into the extensions, so a value outside 0 to 7 is moved to
    // the nearer end. Without a report it is 0, the first extension.
    const std::string defaultExt =
        std::string(BkSaveExtensions[static_cast<size_t>(std::clamp(type, 0, 7))]);
    const TBkExportFilterLibrary& library = BkExportFilterLibrary();
    const QString ext = QString::fromLatin1(defaultExt.c_str());
    // The default extension becomes the first line of the dialog, ".BKP|*.BKP|" for example, and
    // the library's lines follow. BkSaveTarget counts the lines in this order.
    const QString filter = ext + QStringLiteral("|*") + ext + QLatin1Char('|') +
                           platform::fromAnsi(library.GetSaveDialogFilter());
    int filterIndex = 1;
    // The extension of the chosen format is added below: the question about files that exist is
    // asked then, about the names that are written.
    const auto chosen = platform::SaveFileDialogFiltered(
        BkText(SBkSaveReport), filter,
        platform::ProposedFileName(documentName_, ext,
                                   QCoreApplication::translate("TBkStandardPreview", "Report")),
        filterIndex, false);
    if (!chosen || chosen->isEmpty())
        return;
    saveAs(BkSaveTarget(chosen->toStdString(), filterIndex, defaultExt, library));
}

// One question naming the files of `files` that exist; true when there are none or the user
// agreed to replace them.
bool TBkStandardPreview::replaceAsked(const std::vector<std::string>& files) {
    QStringList existing;
    for (const std::string& f : files) {
        const QFileInfo file(QString::fromStdString(f));
        // exists() follows a link, so it is false for one whose target is gone; isSymLink() still
        // reports that the name is taken.
        if (file.exists() || file.isSymLink())
            existing << file.fileName();
    }
    if (existing.isEmpty())
        return true;
    QString text;
    if (existing.size() == 1) {
        text = QCoreApplication::translate("TBkStandardPreview",
                                           "\"%1\" exists already. Do you want to replace it?")
                   .arg(existing.front());
    } else {
        // A long run of page files is named by its first ones and counted.
        constexpr int named = 8;
        // Of 11 files the first 8 are named, one to a line, and "and 3 more" follows.
        QString list = QLatin1Char('"') + existing.mid(0, named).join(QStringLiteral("\"\n\"")) +
                       QLatin1Char('"');
        if (existing.size() > named)
            list += QLatin1Char('\n') + QCoreApplication::translate("TBkStandardPreview",
                                                                    "and %n more", nullptr,
                                                                    int(existing.size()) - named);
        // The count goes in first and the list last, so a %1 in a file name is not taken for a
        // place to fill in.
        text = QCoreApplication::translate(
                   "TBkStandardPreview",
                   "These %1 files exist already:\n%2\nDo you want to replace them?")
                   .arg(existing.size())
                   .arg(list);
    }
    return platform::MessageBox(text, BkText(SBkSaveReport),
                                platform::MB_YESNO | platform::MB_ICONWARNING) == platform::IDYES;
}

// Writes the report in the chosen format. The page format stores the pages as they are, while any
// other goes through an export filter that runs the report or, without one, takes the stored
// pages. Questions and warnings come before the run, and an exception ends in a message, so
// nothing is thrown at the caller.
void TBkStandardPreview::saveAs(const TBkSaveTarget& target) {
    const QString fileName = QString::fromStdString(target.FileName);
    const QString caption = BkText(SBkSaveReport);
    try {
        if (target.Extension == "BKP") {
            if (replaceAsked({target.FileName}))
                printer_->Save(fileName);
            return;
        }
        const TBkExportFilterLibraryEntry* entry =
            BkExportFilterLibrary().GetFilterByExtension(target.Extension);
        if (!entry) {
            platform::MessageBox(
                QCoreApplication::translate(
                    "TBkStandardPreview",
                    "This preview cannot save the report as %1. Nothing was written.")
                    .arg(QString::fromStdString(target.Extension)),
                caption, platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        // A filter runs the report again: without the data the preview was made of it would
        // write another document than the one shown.
        if (report_ && printer_->SourceDataGone()) {
            platform::MessageBox(
                QCoreApplication::translate(
                    "TBkStandardPreview",
                    "The data this preview was made from is no longer open, so the report "
                    "cannot be run again to save it in this format. Save it as a page file, or "
                    "preview the report again and save it then."),
                caption, platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        std::unique_ptr<TBkExportFilter> writer = entry->FilterClass.Create(target.FileName);
        TCustomBriskRep* report = report_;
        auto* composite =
            report ? dynamic_cast<TBkCompositeReport*>(report->CompositeReport()) : nullptr;
        // What the writer will write is known from the report it runs (its pictures) and the
        // pages shown; the question names every one of those files that exists.
        writer->SetOwner(composite ? static_cast<classlib::TComponent*>(composite) : report);
        const std::vector<std::string> files = writer->FilesToWrite(printer_->PageCount());
        if (!replaceAsked(files))
            return;
        // The writer gets the very list the user has just agreed to, so the permission to replace
        // covers those files and no others.
        writer->SetReplaceable(files);
        // A report that belongs to a composite is exported by the composite. Without any report,
        // as with a page file, only the printer object's pages are left to export.
        if (composite)
            composite->ExportToFilter(writer.get());
        else if (report)
            report->ExportToFilter(writer.get());
        else
            printer_->ExportToFilter(writer.get());
        // The cancelled run is looked at first: it leaves no document whose letters could be
        // missing.
        if (writer->Abandoned())
            saveCancelled(files);
        else if (const std::u32string missing = writer->LettersWithoutFace(); !missing.empty())
            lettersWithoutFace(fileName, missing);
    } catch (const std::exception& e) {
        platform::MessageBox(platform::messageText(e.what()), caption,
                             platform::MB_OK | platform::MB_ICONERROR);
    }
}

// A saved document that draws some letters as boxes, as the screen does, because no installed
// face holds them: the user hears which, and which package draws them.
void TBkStandardPreview::lettersWithoutFace(const QString& fileName,
                                            const std::u32string& letters) {
    constexpr int shown = 20;
    QStringList named;
    QStringList packages;
    for (const char32_t c : letters) {
        // Only 20 letters are named, so 23 end in "and 3 more". The packages are collected from
        // all the letters, each once, since a letter that is not named may need another package.
        if (named.size() < shown)
            named << QString::fromUcs4(&c, 1);
        const QString package = QString::fromStdString(BkPDFPackageForLetter(c));
        if (!packages.contains(package))
            packages << package;
    }
    QString list = named.join(QLatin1Char(' '));
    if (letters.size() > size_t(shown))
        list += QLatin1Char(' ') + QCoreApplication::translate("TBkStandardPreview",
                                                               "and %n more", nullptr,
                                                               int(letters.size()) - shown);
    // All three values go in with one call to arg, so a %2 in the file name is left as it stands.
    const QString text =
        QCoreApplication::translate(
            "TBkStandardPreview",
            "The report was saved as \"%1\", but no font on this computer holds these letters, "
            "so it shows each of them as a box, as the preview does:\n%2\n\nInstall the "
            "package %3 to have them drawn.")
            .arg(QFileInfo(fileName).fileName(), list, packages.join(QStringLiteral(", ")));
    platform::MessageBox(text, BkText(SBkSaveReport),
                         platform::MB_OK | platform::MB_ICONWARNING);
}

// A save whose run was cancelled wrote nothing: the user hears so, and that the files it would
// have replaced are as they were.
void TBkStandardPreview::saveCancelled(const std::vector<std::string>& files) {
    QStringList existing;
    for (const std::string& f : files)
        if (const QFileInfo file(QString::fromStdString(f)); file.exists())
            existing << file.fileName();
    QString text;
    // The message names the file when just one of them exists and gives only the number when there
    // are more.
    if (existing.isEmpty())
        text = QCoreApplication::translate("TBkStandardPreview",
                                           "The save was cancelled. Nothing was written.");
    else if (existing.size() == 1)
        text = QCoreApplication::translate(
                   "TBkStandardPreview",
                   "The save was cancelled. Nothing was written; \"%1\" is as it was.")
                   .arg(existing.front());
    else
        text = QCoreApplication::translate("TBkStandardPreview",
                                           "The save was cancelled. Nothing was written; the %1 "
                                           "files that were there are as they were.")
                   .arg(existing.size());
    platform::MessageBox(text, BkText(SBkSaveReport),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TBkStandardPreview::LoadClick() {
    const Acting acting(*this);
    if (previewEvent(spLoad, "Load") || !printer_)
        return;
    const QString filter = BkText(SBkPageFileName) + QStringLiteral("|*.BKP");
    const auto chosen = platform::OpenFileDialog(BkText(SBkLoadReport), QString(), filter);
    if (!chosen || chosen->isEmpty())
        return;
    loadFile(*chosen);
}

// Replaces the shown pages with those of a page file. The load comes before any change to the
// window, so a missing or unreadable file leaves title, name and settings as they were.
void TBkStandardPreview::loadFile(const QString& fileName) {
    if (!QFileInfo::exists(fileName)) {
        platform::ShowMessage(BkText(SBkFileMissing));
        return;
    }
    try {
        printer_->Load(fileName);
    } catch (const std::exception& e) {
        platform::MessageBox(platform::messageText(e.what()), BkText(SBkLoadReport),
                             platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    title_ = QFileInfo(fileName).fileName().toStdString();
    // The name proposed at the next save loses only the last ending: "Stand v1.2.BKP" gives "Stand
    // v1.2".
    documentName_ = QFileInfo(fileName).completeBaseName();
    StatusTitle->setText(QFileInfo(fileName).fileName());
    classlib::setFormCaption(this, BkText(SBkPreviewTitle) + QFileInfo(fileName).fileName());
    BkPreview->SetBkPrinter(printer_);
    orientation_ = printer_->Orientation();
    if (report_ && report_->Page())
        report_->Page()->SetOrientation(orientation_);
    BkPreview->Fixvalues();
    resizeThumbs();
    // The grid gets its rows first, because SelectPage can mark only a row that exists.
    PageAvailable(1);
    SelectPage(1);
    // From here on printShown prints the stored pages, and printSetup no longer writes its choices
    // back to the report.
    PrintMetafileFromPreview = true;
    Print->setEnabled(true);
    SaveReport->setEnabled(true);
    SaveReport->setVisible(true);
}

// ---------------------------------------------------------------- cancel and close

void TBkStandardPreview::CancelClick() {
    if (previewEvent(spCancel, "Cancel") || !printer_)
        return;
    // An exception from Cancel is dropped without a message and does not pass into Qt's event
    // loop.
    try {
        printer_->Cancel();
    } catch (...) {
    }
}

// Lets the window close only when no report is being made and no command is running. During a run
// the request is dropped and the user has to cancel first; during a command it is remembered, and
// the last Acting guard closes the window.
void TBkStandardPreview::closeEvent(QCloseEvent* event) {
    if (busy()) {
        event->ignore();
        StatusTitle->setText(QCoreApplication::translate(
            "TBkStandardPreview", "The report is still being made: Cancel stops it."));
        return;
    }
    // A command still runs below (a print waiting for the server, a dialog's answer being
    // taken): the window and its printer object stay until it has ended, then it closes.
    if (acting_ > 0) {
        event->ignore();
        closeAsked_ = true;
        StatusTitle->setText(QCoreApplication::translate(
            "TBkStandardPreview", "The preview closes when the command has ended."));
        return;
    }
    event->accept();
    // Another close event can arrive before the deferred deletion. It must not report the closing
    // or ask for the deletion a second time.
    if (closed_)
        return;
    closed_ = true;
    QPointer<TBkPrinter> printer = printer_;
    // The page control lets go of the printer object before that object is told of the closing.
    // The window is deleted later because its own event handler is still running.
    BkPreview->SetBkPrinter(nullptr);
    if (printer)
        printer->ClosePreview(this);
    printer_ = nullptr;
    deleteLater();
}

// ================================================================= preview interface

QObject* TBkStandardPreviewInterface::Show(TBkPrinter* printer) {
    // The window has no owner widget and deletes itself after closing, so the caller must neither
    // delete it nor use the returned pointer beyond that.
    auto* window = new TBkStandardPreview(nullptr, printer);
    window->Show();
    return window;
}

void TBkStandardPreviewInterface::ShowModal(TBkPrinter* printer) {
    // By the time ShowModal returns, the window may already be deleted, so the pointer is not used
    // again.
    auto* window = new TBkStandardPreview(nullptr, printer);
    window->ShowModal();
}

} // namespace report
