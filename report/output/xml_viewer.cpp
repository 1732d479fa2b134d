#include "report/output/xml_viewer.h"

#include "classlib/graphics/bitmap.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "report/core/composite_report.h"
#include "report/core/nested_loop.h"
#include "report/core/report.h"
#include "report/output/xml_document_filter.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QCache>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <atomic>
#include <deque>
#include <thread>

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

// ================================================================= lists

// How long the window draws at once, the page shown and the thumbnails, before it looks at its
// input again (ms, on the clock), and how many items at most: a page may hold hundreds of
// thousands. A part is bounded in time as well: an item takes from microseconds to, framed as
// a hit of a search, a hundred times as long, and longer on a busy machine (a part of 10,000
// items held the window for seconds once a search had framed its hits, and a Find or Go to
// clicked meanwhile opened only then). The clock is looked at every few items.
constexpr qint64 kPartMs = 20;
constexpr size_t kItemsAtOnce = 10000;
constexpr size_t kItemsBetweenLooks = 16;
constexpr qint64 kSlowStepNs = 1000000;
// How often the page being drawn is shown as it stands (ms).
constexpr qint64 kShownEveryMs = 100;
// How often a drawing held by a window over the viewer looks whether it has gone (ms).
constexpr int kWaitForWindow = 50;

// The page shown, painted from its drawing as that grows.
class TBkXPageImage : public QLabel {
public:
    using QLabel::QLabel;
    void Show(const QImage* image) {
        image_ = image;
        if (image_)
            resize(image_->size());
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!image_) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.drawImage(event->rect(), *image_, event->rect());
    }

private:
    const QImage* image_ = nullptr;
};

// The pages, each drawn as a thumbnail when it comes into view (a few are kept): drawing every
// page's at the start took a minute and gigabytes for a large document. A thumbnail is drawn
// when the window has a moment, a part at a time, as drawn so far until then.
class TBkXThumbModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Asks for DrawOn to be called.
    std::function<void()> Wake;
    void SetDocument(TBkXDocument* document) {
        beginResetModel();
        document_ = document;
        cache_.clear();
        drawings_.clear();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() || !document_ || !document_->DocumentLoaded()
                   ? 0
                   : document_->GetPageCount();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount({}))
            return {};
        if (role == Qt::DisplayRole)
            return TBkXStandardViewer::tr("Page %1").arg(index.row() + 1);
        if (role != Qt::DecorationRole)
            return {};
        const int row = index.row();
        if (const QPixmap* kept = cache_.object(row))
            return *kept;
        for (const auto& [r, drawing] : drawings_)
            if (r == row)
                return QPixmap::fromImage(drawing->Bitmap().image());
        ++drawn_;
        std::unique_ptr<TBkXPageDrawing> drawing =
            document_->StartThumbnail(row, classlib::TRect(0, 0, 150, 200));
        if (!drawing) {
            cache_.insert(row, new QPixmap);
            return QPixmap();
        }
        const QPixmap blank = QPixmap::fromImage(drawing->Bitmap().image());
        // Those asked for long ago have left the view.
        if (drawings_.size() == static_cast<size_t>(cache_.maxCost()))
            drawings_.pop_front();
        drawings_.emplace_back(row, std::move(drawing));
        if (Wake)
            Wake();
        return blank;
    }
    int Drawn() const { return drawn_; }
    bool Drawing() const { return !drawings_.empty(); }
    // Draws on, the thumbnails in the order they were asked for, up to `items` items (less what
    // it drew).
    void DrawOn(size_t& items) {
        while (!drawings_.empty() && items > 0) {
            const int row = drawings_.front().first;
            TBkXPageDrawing& drawing = *drawings_.front().second;
            if (!document_ || !document_->DrawOn(drawing, items))
                break;
            cache_.insert(row, new QPixmap(QPixmap::fromImage(drawing.Bitmap().image())));
            drawings_.pop_front();
            emit dataChanged(index(row), index(row), {Qt::DecorationRole});
        }
        if (!document_)
            drawings_.clear();
    }

private:
    QPointer<TBkXDocument> document_;
    mutable QCache<int, QPixmap> cache_{64};
    mutable std::deque<std::pair<int, std::unique_ptr<TBkXPageDrawing>>> drawings_;
    mutable int drawn_ = 0;
};

// The hits of a search, each shown as a line around it when it comes into view: an item may hold
// megabytes of text, and a search may hit hundreds of thousands of items.
class TBkXResultModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void SetHits(std::vector<const TBkXTextEntry*> hits, std::string wanted, bool matchCase) {
        beginResetModel();
        hits_ = std::move(hits);
        wanted_ = std::move(wanted);
        matchCase_ = matchCase;
        message_.clear();
        lines_.clear();
        endResetModel();
    }
    void SetMessage(const QString& message) {
        beginResetModel();
        hits_.clear();
        lines_.clear();
        message_ = message;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        if (parent.isValid())
            return 0;
        return message_.isEmpty() ? static_cast<int>(hits_.size()) : 1;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount({}))
            return {};
        if (!message_.isEmpty())
            return role == Qt::DisplayRole ? QVariant(message_) : QVariant();
        const TBkXTextEntry* hit = hits_[static_cast<size_t>(index.row())];
        if (role == Qt::UserRole)
            return hit->Page;
        if (role != Qt::DisplayRole)
            return {};
        if (const QString* kept = lines_.object(index.row()))
            return *kept;
        auto* line = new QString(BkXExcerpt(hit->Text, wanted_, matchCase_));
        lines_.insert(index.row(), line);
        return *line;
    }
    void Clear() { SetHits({}, {}, false); }

private:
    std::vector<const TBkXTextEntry*> hits_;
    std::string wanted_;
    bool matchCase_ = false;
    QString message_;
    mutable QCache<int, QString> lines_{512};
};

// ================================================================= reading

namespace {

// While a document is read, the user's input goes to the read's progress window alone (the
// viewer's own close, which is no input, goes on to the viewer: it stops the read). Escape
// stops the read wherever it is typed: the instant the progress window shows, the window
// system may still give it to the viewer. Other input is dropped, never held back to be handled
// after the read; before the progress window shows, it brings the window up at once.
class ReadInput : public QObject {
public:
    explicit ReadInput(TBkXLoadProgress& progress) : progress_(progress) {
        qApp->installEventFilter(this);
    }
    ~ReadInput() override { qApp->removeEventFilter(this); }
    QPointer<QWidget> window;
    bool wanted = false; // input was dropped before the progress window showed

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
        if (window && (target == static_cast<QObject*>(window->windowHandle()) ||
                       (target->isWidgetType() &&
                        (target == window || window->isAncestorOf(static_cast<QWidget*>(target))))))
            return false;
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            progress_.Cancel = true;
        else if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
            wanted = true;
        return true;
    }

private:
    TBkXLoadProgress& progress_;
};

} // namespace

bool BkXLoadShowingProgress(TBkXDocument& into, const std::string& fileName, QWidget* parent,
                            TBkXLoadProgress* progress) {
    TBkXLoadProgress own;
    TBkXLoadProgress& shared = progress ? *progress : own;
    std::atomic<bool> done{false};
    bool loaded = false;
    std::thread reader([&] {
        loaded = into.LoadFromFile(fileName, &shared);
        done = true;
    });
    ReadInput input(shared);
    // A moment without a window first (the loop sleeps between its looks at the read: the
    // readers need every core); then the progress window with Cancel.
    {
        QEventLoop moment;
        QTimer look;
        look.setInterval(20);
        QDeadlineTimer until(300);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (done || shared.Cancel || input.wanted || until.hasExpired())
                moment.quit();
        });
        look.start();
        moment.exec();
    }
    // Owned by no window: the viewer it reads for may go meanwhile. Not shown for a read that
    // ends, or was stopped, within the moment.
    std::unique_ptr<QProgressDialog> dialog;
    if (!done && !shared.Cancel) {
        dialog = std::make_unique<QProgressDialog>(
            TBkXStandardViewer::tr("Opening %1...")
                .arg(QFileInfo(QString::fromStdString(fileName)).fileName()),
            TBkXStandardViewer::tr("Cancel"), 0, 1000);
        dialog->setWindowTitle(TBkXStandardViewer::tr("Open"));
        dialog->setMinimumDuration(0);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        // Cancel, Escape (which rejects the dialog without its cancel) and a close alike.
        QObject::connect(dialog.get(), &QProgressDialog::canceled, [&] { shared.Cancel = true; });
        QObject::connect(dialog.get(), &QDialog::rejected, [&] { shared.Cancel = true; });
        if (parent && parent->isVisible()) {
            dialog->adjustSize();
            dialog->move(parent->frameGeometry().center() - dialog->rect().center());
        }
        dialog->setValue(shared.Permille);
        input.window = dialog.get();
        dialog->show();
        dialog->activateWindow();
    }
    if (!done) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done)
                loop.quit();
            else if (dialog && !shared.Cancel)
                dialog->setValue(std::min(999, shared.Permille.load()));
        });
        poll.start();
        loop.exec();
    }
    input.window = nullptr;
    dialog.reset();
    reader.join();
    return loaded;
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
    thumbs_ = new QListView(tabs_);
    thumbs_->setViewMode(QListView::ListMode);
    thumbs_->setIconSize(QSize(130, 184));
    // Every row as high as the first: the list asks for the thumbnails it shows only.
    thumbs_->setUniformItemSizes(true);
    thumbs_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    thumbModel_ = new TBkXThumbModel(thumbs_);
    thumbs_->setModel(thumbModel_);
    drawTimer_ = new QTimer(this);
    drawTimer_->setSingleShot(true);
    drawTimer_->setInterval(0);
    connect(drawTimer_, &QTimer::timeout, this, [this] { drawOn(); });
    thumbModel_->Wake = [this] { drawTimer_->start(0); };
    tabs_->addTab(thumbs_, tr("Thumbnails"));
    auto* searchTab = new QGroupBox(tabs_);
    auto* searchLayout = new QVBoxLayout(searchTab);
    searchLabel_ = new QLabel(searchTab);
    searchLabel_->setWordWrap(true);
    results_ = new QListView(searchTab);
    results_->setUniformItemSizes(true);
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultModel_ = new TBkXResultModel(results_);
    results_->setModel(resultModel_);
    searchLayout->addWidget(searchLabel_);
    searchLayout->addWidget(results_);
    tabs_->addTab(searchTab, tr("Search results"));
    middle->addWidget(tabs_);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    image_ = new TBkXPageImage;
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

    connect(thumbs_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!guard_ && current.isValid())
                    SelectPage(current.row() + 1);
            });
    connect(results_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                const QVariant page = current.data(Qt::UserRole);
                if (page.isValid())
                    SelectPage(page.toInt() + 1);
            });
}

TBkXStandardViewer::~TBkXStandardViewer() = default;

void TBkXStandardViewer::SetDocument(std::shared_ptr<TBkXDocument> document,
                                     const TBkXViewerOptions& options) {
    image_->Show(nullptr);
    drawing_.reset();
    document_ = std::move(document);
    options_ = options;
    const bool loaded = document_ && document_->DocumentLoaded();
    tabs_->setVisible(options.ShowThumbs || options.ShowSearch);
    tabs_->setTabVisible(0, options.ShowThumbs);
    tabs_->setTabVisible(1, options.ShowSearch);
    find_->setVisible(options.ShowSearch);
    // The text index is made at the first search: a large document opens without waiting for
    // it.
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
    thumbModel_->SetDocument(options_.ShowThumbs ? document_.get() : nullptr);
    resultModel_->Clear();
    guard_ = false;
}

int TBkXStandardViewer::ThumbnailsDrawn() const {
    return thumbModel_->Drawn();
}

void TBkXStandardViewer::render() {
    if (!document_ || !document_->DocumentLoaded())
        return;
    // The page drawn or being drawn as it would be drawn now stays.
    if (drawing_ && document_->Draws(*drawing_, page_ - 1))
        return;
    std::unique_ptr<TBkXPageDrawing> drawing = document_->StartPage(page_ - 1);
    if (!drawing)
        return;
    drawing_ = std::move(drawing);
    image_->Show(&drawing_->Bitmap().image());
    if (drawPart())
        drawTimer_->start(0);
}

bool TBkXStandardViewer::drawPart() {
    QElapsedTimer part;
    part.start();
    const bool page = drawing_ && !drawing_->Done() && document_;
    for (size_t drawn = 0, step = kItemsBetweenLooks;;) {
        const qint64 before = part.nsecsElapsed();
        size_t items = step;
        if (drawing_ && !drawing_->Done() && document_)
            document_->DrawOn(*drawing_, items);
        thumbModel_->DrawOn(items);
        drawn += step - items;
        // Items slow to draw are drawn one at a time between looks at the clock, so that the
        // part ends near its time; quick ones a few at a time (a look after every second item
        // took a fifth more processor time).
        step = part.nsecsElapsed() - before > kSlowStepNs ? 1 : kItemsBetweenLooks;
        const bool more = (drawing_ && !drawing_->Done()) || thumbModel_->Drawing();
        if (!more || drawn >= kItemsAtOnce || part.elapsed() >= kPartMs) {
            // The page shown as it grows, a few times a second (each paint of a large page
            // takes its while).
            if (page && (!drawing_ || drawing_->Done() || !shown_.isValid() ||
                         shown_.elapsed() >= kShownEveryMs)) {
                image_->update();
                shown_.start();
            }
            return more;
        }
    }
}

void TBkXStandardViewer::drawOn() {
    // A window opened over the viewer (its Find or Go to, a box, a file dialog) has the event
    // loop to itself while it is up: each part drawn between the steps of its showing held it
    // up by a part. The drawing waits until it has gone.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window()) {
        drawTimer_->start(kWaitForWindow);
        return;
    }
    if (drawPart())
        drawTimer_->start(0);
}

QLabel* TBkXStandardViewer::GetImage() const {
    return image_;
}

bool TBkXStandardViewer::PageDrawn() const {
    return !drawing_ || drawing_->Done();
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
    if (document_ && n >= 1 && n <= document_->GetPageCount() && thumbModel_->rowCount({}) >= n) {
        guard_ = true;
        thumbs_->setCurrentIndex(thumbModel_->index(n - 1));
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
    searchLabel_->setText(platform::fromAnsi(text));
    document_->SetSearchText(text);
    if (document_->TextIndex().empty())
        document_->MakeTextIndex();
    std::vector<const TBkXTextEntry*> hits = document_->FindText(text, matchCase);
    tabs_->setCurrentIndex(1);
    if (hits.empty()) {
        resultModel_->SetMessage(tr("No matching text"));
        results_->setEnabled(false);
        render();
    } else {
        resultModel_->SetHits(std::move(hits), text, matchCase);
        results_->setCurrentIndex(resultModel_->index(0));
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
    QPointer<TBkXStandardViewer> self(this);
    if (!LoadFile(name->toStdString(), &why) && self && !why.empty())
        platform::MessageBox(
            tr("%1 cannot be shown: %2.").arg(QFileInfo(*name).fileName(), platform::fromAnsi(why)),
            tr("Open"), platform::MB_OK | platform::MB_ICONERROR);
}

bool TBkXStandardViewer::LoadFile(const std::string& fileName, std::string* why) {
    if (loading_)
        return false; // the Open of a read under way: its window has the keyboard
    // Read aside first: a file that is no document leaves the one shown alone.
    TBkXDocument read;
    TBkXLoadProgress progress;
    loading_ = &progress;
    QPointer<TBkXStandardViewer> self(this);
    const bool loaded = BkXLoadShowingProgress(read, fileName, this, &progress);
    if (!self)
        return false;
    loading_ = nullptr;
    if (closeWhenLoaded_) {
        closeWhenLoaded_ = false;
        close();
        return false;
    }
    if (!loaded) {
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
    // A close while a document is read stops the read, and closes once it has stopped.
    if (loading_) {
        loading_->Cancel = true;
        closeWhenLoaded_ = true;
        event->ignore();
        return;
    }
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

namespace {
// A report the viewer cannot take whole is said, not shown in part.
void sayNotShown(const EBkError& e) {
    platform::MessageBox(platform::messageText(e.what()), TBkXStandardViewer::tr("Report Preview"),
                         platform::MB_OK | platform::MB_ICONERROR);
}
} // namespace

void TBkXReportDocument::ViewReport(TCustomBriskRep* report) {
    if (!report)
        return;
    document_ = std::make_shared<TBkXDocument>();
    document_->ReportTitle = report->ReportTitle();
    try {
        if (document_->RunReport(report))
            show(true);
    } catch (const EBkError& e) {
        sayNotShown(e);
    }
}

void TBkXReportDocument::ViewCompositeReport(TBkCompositeReport* composite) {
    if (!composite)
        return;
    document_ = std::make_shared<TBkXDocument>();
    try {
        if (document_->RunCompositeReport(composite))
            show(false);
    } catch (const EBkError& e) {
        sayNotShown(e);
    }
}

bool TBkXReportDocument::ViewDocument(std::shared_ptr<TBkXDocument> document, bool modal) {
    document_ = std::move(document);
    return document_ && show(modal);
}

bool TBkXReportDocument::LoadAndViewXML(const std::string& fileName, bool modal) {
    auto document = std::make_shared<TBkXDocument>();
    return BkXLoadShowingProgress(*document, fileName, QApplication::activeWindow()) &&
           ViewDocument(std::move(document), modal);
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
