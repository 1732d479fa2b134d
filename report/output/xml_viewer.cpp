#include "report/output/xml_viewer.h"

#include "classlib/graphics/bitmap.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "report/core/composite_report.h"
#include "report/core/nested_loop.h"
#include "report/core/report.h"
#include "report/output/xml_document_filter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace report {

// ================================================================= search dialog

TBkXSearchDlg::TBkXSearchDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("BkX Text Search"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Search for :"), this));
    edit_ = new QLineEdit(this);
    edit_->setMinimumWidth(289);
    layout->addWidget(edit_);
    matchCase_ = new QCheckBox(tr("Match Case"), this);
    layout->addWidget(matchCase_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(tr("Cancel"), this);
    auto* search = new QPushButton(tr("Search"), this);
    search->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(search);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] {
        cancelled_ = true;
        reject();
    });
    connect(search, &QPushButton::clicked, this, [this] {
        cancelled_ = false;
        accept();
    });
}

std::string TBkXSearchDlg::GetText() const {
    return platform::toAnsi(edit_->text());
}
bool TBkXSearchDlg::GetCase() const {
    return matchCase_->isChecked();
}

// ================================================================= viewer

TBkXStandardViewer::TBkXStandardViewer(QWidget* parent) : QWidget(parent) {
    setWindowTitle(tr("BkX Viewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolBar_ = new QToolBar(this);
    auto add = [this](const QString& text, const QString& hint, auto slot) {
        QAction* a = toolBar_->addAction(text);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(tr("Fit"), tr("Zoom to fit"), [this] { ZoomFitClick(); });
    add(tr("Width"), tr("Zoom to width"), [this] { ZoomToWidthClick(); });
    add(tr("100 %"), tr("Zoom 100 %"), [this] { Zoom100Click(); });
    toolBar_->addSeparator();
    add(tr("|<"), tr("First page"), [this] { FirstPageClick(); });
    add(tr("<"), tr("Previous page"), [this] { PreviousPageClick(); });
    add(tr(">"), tr("Next page"), [this] { NextPageClick(); });
    add(tr(">|"), tr("Last page"), [this] { LastPageClick(); });
    toolBar_->addSeparator();
    add(tr("Go to"), tr("Go to page"), [this] {
        bool ok = false;
        const QString v = QInputDialog::getText(this, tr("Select Page"), tr("Go to page >>"),
                                                QLineEdit::Normal, QString::number(page_), &ok);
        if (ok)
            GotoPage(v.toStdString());
    });
    find_ = add(tr("Find"), tr("Search text"), [this] { FindClick(); });
    toolBar_->addSeparator();
    // Printing and saving are left to the viewed report's handlers.
    printSetup_ = add(tr("Setup"), tr("Printer setup"), [this] { PrintSetupClick(); });
    print_ = add(tr("Print"), tr("Print the report"), [this] { PrintClick(); });
    toolBar_->addSeparator();
    save_ = add(tr("Save"), tr("Save the report"), [this] { SaveClick(); });
    load_ = add(tr("Open"), tr("Open a document"), [this] { OpenClick(); });
    toolBar_->addSeparator();
    add(tr("Copy"), tr("Copy page to clipboard"), [this] { CopyClick(); });
    add(tr("&Close"), tr("Close"), [this] { close(); });
    layout->addWidget(toolBar_);

    auto* middle = new QHBoxLayout;
    tabs_ = new QTabWidget(this);
    tabs_->setFixedWidth(230);
    thumbs_ = new QListWidget(tabs_);
    thumbs_->setViewMode(QListView::ListMode);
    thumbs_->setIconSize(QSize(130, 184));
    tabs_->addTab(thumbs_, tr("Thumbnails"));
    auto* searchTab = new QGroupBox(tabs_);
    auto* searchLayout = new QVBoxLayout(searchTab);
    searchLabel_ = new QLabel(searchTab);
    results_ = new QListWidget(searchTab);
    searchLayout->addWidget(searchLabel_);
    searchLayout->addWidget(results_);
    tabs_->addTab(searchTab, tr("Search results"));
    middle->addWidget(tabs_);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    image_ = new QLabel;
    image_->setMouseTracking(true);
    image_->installEventFilter(this);
    scroll_->setWidget(image_);
    middle->addWidget(scroll_, 1);
    layout->addLayout(middle, 1);

    auto* status = new QHBoxLayout;
    const int widths[4] = {80, 120, 200, 200};
    for (int i = 0; i < 4; ++i) {
        status_[i] = new QLabel(this);
        status_[i]->setFrameShape(QFrame::Panel);
        status_[i]->setFrameShadow(QFrame::Sunken);
        status_[i]->setMinimumWidth(widths[i]);
        status->addWidget(status_[i], i == 3 ? 1 : 0);
    }
    status_[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(status);

    connect(thumbs_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!guard_ && row >= 0)
            SelectPage(row + 1);
    });
    connect(results_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || !results_->item(row))
            return;
        const QVariant page = results_->item(row)->data(Qt::UserRole);
        if (page.isValid())
            SelectPage(page.toInt() + 1);
    });
}

TBkXStandardViewer::~TBkXStandardViewer() = default;

void TBkXStandardViewer::SetDocument(std::shared_ptr<TBkXDocument> document,
                                     const TBkXViewerOptions& options) {
    document_ = std::move(document);
    options_ = options;
    const bool loaded = document_ && document_->DocumentLoaded();
    tabs_->setVisible(options.ShowThumbs || options.ShowSearch);
    tabs_->setTabVisible(0, options.ShowThumbs);
    tabs_->setTabVisible(1, options.ShowSearch);
    find_->setVisible(options.ShowSearch);
    if (loaded && options.ShowSearch)
        document_->MakeTextIndex();
    if (loaded && !document_->ReportTitle.empty())
        setWindowTitle(platform::fromAnsi(document_->ReportTitle));
    toolBar_->setVisible(options.ShowToolbar);
    print_->setVisible(options.ShowPrintButtons);
    printSetup_->setVisible(options.ShowPrintButtons);
    load_->setVisible(options.ShowLoadButton);
    save_->setVisible(options.ShowSaveButton);
    resize(std::max(200, options.Width), std::max(150, options.Height));
    fillThumbnails();
    page_ = 1;
    zoomMode_ = options.ZoomState == bkZoomToWidth ? 1 : options.ZoomState == bkZoom100 ? 3 : 0;
    applyZoom();
}

bool TBkXStandardViewer::LeftPanelVisible() const {
    return !tabs_->isHidden();
}

void TBkXStandardViewer::fillThumbnails() {
    guard_ = true;
    thumbs_->clear();
    if (document_ && document_->DocumentLoaded() && options_.ShowThumbs) {
        for (int p = 0; p < document_->GetPageCount(); ++p) {
            auto thumb = document_->RenderThumbnail(p, classlib::TRect(0, 0, 150, 200));
            auto* item = new QListWidgetItem(tr("Page %1").arg(p + 1), thumbs_);
            if (thumb)
                item->setIcon(QIcon(QPixmap::fromImage(thumb->image())));
        }
    }
    guard_ = false;
}

void TBkXStandardViewer::render() {
    if (!document_ || !document_->DocumentLoaded())
        return;
    auto bitmap = document_->RenderPage(page_ - 1);
    if (!bitmap)
        return;
    image_->setPixmap(QPixmap::fromImage(bitmap->image()));
    image_->resize(bitmap->Width(), bitmap->Height());
}

void TBkXStandardViewer::updateStatus() {
    const int count = document_ ? document_->GetPageCount() : 0;
    status_[0]->setText(tr("Zoom: %1 %").arg(document_ ? document_->GetZoom() : 100));
    status_[1]->setText(tr("Page: %1 of %2").arg(page_).arg(count));
    status_[2]->setText(document_ ? platform::fromAnsi(document_->ReportTitle) : QString());
}

QString TBkXStandardViewer::StatusText(int panel) const {
    return panel >= 0 && panel < 4 ? status_[panel]->text() : QString();
}

void TBkXStandardViewer::SelectPage(int n) {
    page_ = n;
    render();
    updateStatus();
    if (document_ && n >= 1 && n <= document_->GetPageCount() && thumbs_->count() >= n) {
        guard_ = true;
        thumbs_->setCurrentRow(n - 1);
        guard_ = false;
    }
}

void TBkXStandardViewer::NextPageClick() {
    const int count = document_ ? document_->GetPageCount() : 0;
    SelectPage(std::min(std::max(1, count), std::max(1, page_ + 1)));
}

void TBkXStandardViewer::LastPageClick() {
    SelectPage(std::max(1, document_ ? document_->GetPageCount() : 1));
}

void TBkXStandardViewer::applyZoom() {
    if (zoomMode_ == 1)
        ZoomToWidthClick();
    else if (zoomMode_ == 3)
        Zoom100Click();
    else
        ZoomFitClick();
}

void TBkXStandardViewer::ZoomFitClick() {
    zoomMode_ = 0;
    if (document_)
        document_->ZoomToHeight(std::max(50, scroll_->height() - 30));
    SelectPage(page_);
}

void TBkXStandardViewer::ZoomToWidthClick() {
    zoomMode_ = 1;
    if (document_)
        document_->ZoomToWidth(std::max(50, scroll_->width() - 25));
    SelectPage(page_);
}

void TBkXStandardViewer::Zoom100Click() {
    zoomMode_ = 3;
    if (document_)
        document_->SetZoomFactor(100);
    SelectPage(page_);
}

void TBkXStandardViewer::GotoPage(const std::string& value) {
    bool ok = false;
    const int n = QString::fromStdString(value).trimmed().toInt(&ok);
    const int count = document_ ? document_->GetPageCount() : 0;
    SelectPage(ok && n >= 1 && n <= count ? n : 1);
}

void TBkXStandardViewer::Find(const std::string& text, bool matchCase) {
    if (!document_ || !document_->DocumentLoaded())
        return;
    results_->setEnabled(true);
    results_->clear();
    searchLabel_->setText(platform::fromAnsi(text));
    document_->SetSearchText(text);
    const auto hits = document_->FindText(text, matchCase);
    tabs_->setCurrentIndex(1);
    for (const TBkXTextEntry* hit : hits) {
        auto* item = new QListWidgetItem(platform::fromAnsi(hit->Text), results_);
        item->setData(Qt::UserRole, hit->Page);
    }
    if (hits.empty()) {
        results_->addItem(tr("No matching text"));
        results_->setEnabled(false);
        render();
    } else {
        results_->setCurrentRow(0);
    }
}

void TBkXStandardViewer::FindClick() {
    // A child of the viewer: should the viewer go while the dialog waits, the dialog goes with
    // it and nothing after the wait touches either.
    QPointer<TBkXSearchDlg> dialog = new TBkXSearchDlg(this);
    dialog->exec();
    if (!dialog)
        return;
    const std::unique_ptr<TBkXSearchDlg> done(dialog.data());
    if (!done->Cancelled())
        Find(done->GetText(), done->GetCase());
}

void TBkXStandardViewer::CopyClick() {
    if (!document_ || !document_->DocumentLoaded())
        return;
    classlib::TBitmap bitmap;
    if (document_->RenderPageToBM(bitmap, page_ - 1))
        QApplication::clipboard()->setImage(bitmap.image());
}

void TBkXStandardViewer::OpenClick() {
    const auto name =
        platform::OpenFileDialog(tr("Open"), QString(), tr("XML and BkX files|*.xml;*.bkx"));
    if (!name || name->isEmpty())
        return;
    std::string why;
    if (!LoadFile(name->toStdString(), &why))
        platform::MessageBox(
            tr("%1 cannot be shown: %2.").arg(QFileInfo(*name).fileName(), platform::fromAnsi(why)),
            tr("Open"), platform::MB_OK | platform::MB_ICONERROR);
}

bool TBkXStandardViewer::LoadFile(const std::string& fileName, std::string* why) {
    // Read aside first: a file that is no document leaves the one shown alone.
    TBkXDocument read;
    if (!read.LoadFromFile(fileName)) {
        if (why)
            *why = read.LoadError();
        return false;
    }
    // Loaded into the same document, which keeps its viewed report, handlers and hints.
    if (!document_)
        document_ = std::make_shared<TBkXDocument>();
    document_->TakeDocument(read);
    SetDocument(document_, options_);
    return true;
}

void TBkXStandardViewer::PrintClick() {
    if (document_)
        document_->FireEvent(etPrintButton, {}, {}, 0);
}

void TBkXStandardViewer::PrintSetupClick() {
    if (document_)
        document_->FireEvent(etPrintSetup, {}, {}, 0);
}

void TBkXStandardViewer::SaveClick() {
    if (document_)
        document_->FireEvent(etSaveButton, {}, {}, 0);
}

void TBkXStandardViewer::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    show();
    QPointer<TBkXStandardViewer> self(this);
    BkRunUntil([&] { return !self || self->closed_; });
}

void TBkXStandardViewer::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_PageUp:
        ctrl ? FirstPageClick() : PreviousPageClick();
        break;
    case Qt::Key_Home:
        FirstPageClick();
        break;
    case Qt::Key_PageDown:
        ctrl ? LastPageClick() : NextPageClick();
        break;
    case Qt::Key_End:
        LastPageClick();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TBkXStandardViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (document_ && (zoomMode_ == 0 || zoomMode_ == 1))
        applyZoom();
}

void TBkXStandardViewer::closeEvent(QCloseEvent* event) {
    closed_ = true;
    QWidget::closeEvent(event);
}

bool TBkXStandardViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != image_ || !document_ || !document_->DocumentLoaded())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        std::string name;
        int record = 0;
        const std::string text = document_->GetControlFromPosition(p.x(), p.y(), name, record);
        if (!name.empty()) {
            status_[3]->setText(platform::fromAnsi(document_->GetHint(name)));
            document_->FireEvent(etMouseOver, name, text, record);
        } else {
            status_[3]->clear();
            document_->FireEvent(etMouseOut, name, text, record);
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        std::string name;
        int record = 0;
        std::string text = document_->GetControlFromPosition(p.x(), p.y(), name, record);
        if (!name.empty()) {
            document_->FireEvent(etControlClick, name, text, record + 1);
        } else {
            text = document_->GetBandFromPosition(p.x(), p.y(), name, record);
            if (!name.empty())
                document_->FireEvent(etBandClick, name, text, record);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ================================================================= interfaces

TBkXMLPreviewInterface::~TBkXMLPreviewInterface() = default;

TBkXMLStandardPreviewInterface::TBkXMLStandardPreviewInterface() : viewer_(new TBkXStandardViewer) {
    viewer_->setAttribute(Qt::WA_DeleteOnClose);
}

TBkXMLStandardPreviewInterface::~TBkXMLStandardPreviewInterface() = default;

void TBkXMLStandardPreviewInterface::Show() {
    if (viewer_)
        viewer_->show();
}

void TBkXMLStandardPreviewInterface::ShowModal() {
    if (viewer_)
        viewer_->ShowModal();
}

void TBkXMLStandardPreviewInterface::SetDocument(std::shared_ptr<TBkXDocument> document,
                                                 const TBkXViewerOptions& options) {
    if (viewer_)
        viewer_->SetDocument(std::move(document), options);
}

TBkXMLPreviewInterfaceFactory& GlobalXMLPreviewInterface() {
    static TBkXMLPreviewInterfaceFactory factory = [] {
        return std::make_unique<TBkXMLStandardPreviewInterface>();
    };
    return factory;
}

void TBkXReportDocument::ViewReport(TCustomBriskRep* report) {
    if (!report)
        return;
    document_ = std::make_shared<TBkXDocument>();
    document_->ReportTitle = report->ReportTitle();
    if (document_->RunReport(report))
        show(true);
}

void TBkXReportDocument::ViewCompositeReport(TBkCompositeReport* composite) {
    if (!composite)
        return;
    document_ = std::make_shared<TBkXDocument>();
    if (document_->RunCompositeReport(composite))
        show(false);
}

bool TBkXReportDocument::ViewDocument(std::shared_ptr<TBkXDocument> document, bool modal) {
    document_ = std::move(document);
    return document_ && show(modal);
}

bool TBkXReportDocument::LoadAndViewXML(const std::string& fileName, bool modal) {
    auto document = std::make_shared<TBkXDocument>();
    return document->LoadFromFile(fileName) && ViewDocument(std::move(document), modal);
}

bool TBkXReportDocument::show(bool modal) {
    if (!document_->DocumentLoaded() || !GlobalXMLPreviewInterface())
        return false;
    document_->SetZoomFactor(Options.Zoom);
    viewer_ = GlobalXMLPreviewInterface()();
    if (!viewer_)
        return false;
    viewer_->SetDocument(document_, Options);
    if (modal)
        viewer_->ShowModal();
    else
        viewer_->Show();
    return true;
}

} // namespace report
