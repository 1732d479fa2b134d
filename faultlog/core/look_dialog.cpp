/*
 * Implements the exception dialogs' base window and the small painted widgets placed in it.
 * Callers build a dialog, set its caption, frame and geometry, then start its timers; from there a
 * paint of the dialog or of its client widget marks the session's outcome as painted, while a
 * polling timer rejects a dialog that stays unpainted too long. In the library look the dialog
 * also turns mouse input on its own frame into system moves and resizes. Input inside it reaches
 * the auto-close timer through an application-wide filter. The free functions at the end are
 * layout and styling helpers.
 */
#include "faultlog/core/look_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QWindow>
#include <atomic>

namespace faultlog {
namespace {

// How long a dialog may take to be painted once shown (a window system may expose it late).
std::atomic<int> paintWaitBound{3000};

// Width in pixels of the strip along each window edge where a press resizes. In a window 300 wide,
// x from 0 to 3 is the left edge and 296 to 299 the right.
constexpr int kResizeEdge = 4;

// Plain mouse moves are left out, so a pointer drifting over the dialog does not hold it open. The
// non-client events are listed so that presses on a system-drawn caption or border count too.
bool isActivity(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// Input anywhere in the dialog restarts its auto-close count.
class TActivityFilter : public QObject {
public:
    TActivityFilter(QWidget* dialog, TAutoCloseTimer* timer)
        : QObject(dialog), dialog_(dialog), timer_(timer) {
        // Installed on the application because child widgets receive their own input events; a
        // filter on the dialog alone would miss them. The price is that it sees every widget's
        // events, hence the ancestry test in eventFilter.
        qApp->installEventFilter(this);
    }
    ~TActivityFilter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (isActivity(event->type())) {
            // The same input may pass through a window object that is no widget; the cast gives
            // null there and the event is ignored. isAncestorOf only accepts widgets in the same
            // window, so input in a separate child window does not restart the count.
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && (widget == dialog_ || dialog_->isAncestorOf(widget)))
                timer_->Restart();
        }
        // The filter only observes: returning true would swallow the input.
        return false;
    }

private:
    QWidget* dialog_;
    TAutoCloseTimer* timer_;
};

} // namespace

// Read afresh at each check in checkPainted, so a new bound also applies to a dialog already
// waiting.
void SetPaintWaitBound(int milliseconds) {
    paintWaitBound = milliseconds;
}

// Prepares the window without showing it or starting timers. The session is held by reference and
// must outlive the dialog.
TLookDialog::TLookDialog(const char* resourceName, TDialogSession& session, bool libraryLook,
                         bool smallCaption)
    : QDialog(nullptr), session_(session), fonts_(CreateDialogFonts()), libraryLook_(libraryLook) {
    setObjectName(QString::fromLatin1(resourceName));
    captionMetric_ = libraryLook || smallCaption ? kSmallCaptionMetric : kCaptionMetric;
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    // Replaces the whole flag set instead of adding to it, so that no system caption appears
    // beside the painted one.
    if (libraryLook)
        flags = Qt::Dialog | Qt::FramelessWindowHint;
    setWindowFlags(flags);
    setModal(true);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    if (libraryLook) {
        // Without tracking, moves arrive only while a button is held, and the resize cursors would
        // not show on hovering.
        setMouseTracking(true);
        QPalette face = palette();
        face.setColor(QPalette::Window, QColor(212, 208, 200));
        face.setColor(QPalette::Button, QColor(212, 208, 200));
        setPalette(face);
        client_->setPalette(face);
    }
    client_->setAutoFillBackground(true);
    // Lets the dialog see the client's paint events, which count as the dialog having been
    // painted.
    client_->installEventFilter(this);
    autoClose_ = new TAutoCloseTimer(this);
    frontKeeper_ = new TFrontKeeper(this);
    // Single shot, because checkPainted starts it again for each further wait.
    paintCheck_.setSingleShot(true);
    connect(&paintCheck_, &QTimer::timeout, this, [this] { checkPainted(); });
    // No pointer is kept: the dialog is its QObject parent and deletes it.
    new TActivityFilter(this, autoClose_);
    // Cleared for each new dialog, so that a paint recorded by an earlier one in the same session
    // does not count for this one.
    if (session_.Outcome)
        session_.Outcome->DialogPainted = false;
}

TLookDialog::~TLookDialog() = default;

// A library-look window has no system frame, so its geometry is the outer rectangle itself.
// Otherwise resize() takes the size without the frame while move() places the frame's corner, so
// only the size is reduced by FrameExtra. A rectangle smaller than the frame still gives a 1 by 1
// client.
void TLookDialog::SetOuterGeometry(const QRect& outer) {
    const QSize client = outer.size() - FrameExtra();
    if (libraryLook_) {
        setGeometry(outer);
    } else {
        resize(client.expandedTo(QSize(1, 1)));
        move(outer.topLeft());
    }
}

QRect TLookDialog::OuterGeometry() const {
    if (libraryLook_)
        return geometry();
    // pos() already includes the system frame and size() does not. The frame is added from the
    // library's metrics, not measured from the window system.
    return QRect(pos(), size() + FrameExtra());
}

QSize TLookDialog::ClientSize() const {
    return client_->size();
}

void TLookDialog::SetCaption(const QString& caption) {
    caption_ = caption;
    setWindowTitle(caption);
    // In the library look the caption is drawn by paintEvent, so a new text needs a repaint.
    update();
}

void TLookDialog::SetTopMost(bool topMost) {
    // Qt hides a window when its flags change. The visibility is therefore read first, and a
    // window that was showing is shown again.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
    frontKeeper_->SetTopMost(topMost);
    if (visible)
        show();
}

void TLookDialog::SetSizable(bool sizable) {
    sizable_ = sizable;
    // In the library look the stored value is enough, as edgesAt reads it; only a system frame
    // needs new flags, with the same hide and show as in SetTopMost.
    if (!libraryLook_) {
        const bool visible = isVisible();
        setWindowFlag(Qt::WindowMaximizeButtonHint, sizable);
        setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, !sizable);
        if (visible)
            show();
    }
}

void TLookDialog::SetDetailedFrame(bool detailed) {
    detailedFrame_ = detailed;
    update();
}

// Call when the dialog is shown: the paint wait is measured from here. Auto-close is armed only
// when the session has options, and the front keeper learns from the window flags whether the
// dialog is topmost.
void TLookDialog::StartDialogTimers() {
    shownFor_.start();
    paintCheck_.start(1);
    if (session_.Options)
        autoClose_->Arm(session_.Options->DialogAutoCloseSeconds);
    frontKeeper_->Start((windowFlags() & Qt::WindowStaysOnTopHint) != 0);
}

void TLookDialog::StopDialogTimers() {
    paintCheck_.stop();
    autoClose_->Disarm();
    frontKeeper_->Stop();
}

// Runs on every paint but notifies the watcher once. The outcome may be absent, so it is tested
// each time.
void TLookDialog::MarkPainted() {
    if (session_.Outcome)
        session_.Outcome->DialogPainted = true;
    if (!painted_) {
        painted_ = true;
        if (!watched_) {
            watched_ = true;
            // The zero timer puts the notification off until control is back in the event loop,
            // outside the paint event. With the dialog as context, it is dropped if the dialog is
            // destroyed first.
            QTimer::singleShot(0, this, [this] { NotifyDialogWatcher(this); });
        }
    }
}

void TLookDialog::checkPainted() {
    if (painted_)
        return;
    // Polls about every 20 ms until painted or out of time: with a bound of 3000 the dialog is
    // given up at the first check after three seconds. Without a screen there is nothing to wait
    // for, so it gives up at once.
    if (shownFor_.elapsed() < paintWaitBound.load() && !QGuiApplication::screens().isEmpty()) {
        paintCheck_.start(20);
        return;
    }
    NotPainted();
}

// Kind 0 in the outcome records that no dialog was shown. Timers stop before the dialog ends, and
// the qualified call runs QDialog's own done even if a derived class overrides it.
void TLookDialog::NotPainted() {
    if (session_.Outcome)
        session_.Outcome->DialogKind = 0;
    StopDialogTimers();
    QDialog::done(QDialog::Rejected);
}

void TLookDialog::paintEvent(QPaintEvent* event) {
    MarkPainted();
    if (libraryLook_) {
        QPainter painter(this);
        PaintLookFrame(painter, size(), captionMetric_, active_, detailedFrame_, caption_,
                       fonts_.Caption);
    }
    QDialog::paintEvent(event);
}

void TLookDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Mirrors FrameExtra: with a frame of 4 and a caption of 18, a 400 by 300 window would give a
    // 392 by 274 client at (4, 22). The sizes are held at 1 or more for tiny windows.
    if (libraryLook_)
        client_->setGeometry(kFrameMetric, kFrameMetric + captionMetric_,
                             std::max(width() - 2 * kFrameMetric, 1),
                             std::max(height() - 2 * kFrameMetric - captionMetric_, 1));
    else
        client_->setGeometry(rect());
    ClientResized(client_->size());
}

void TLookDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        // Kept for paintEvent, which hands it to the frame painting; hence the repaint.
        active_ = isActiveWindow();
        update();
    }
    QDialog::changeEvent(event);
}

bool TLookDialog::event(QEvent* event) {
    // Disarmed before the close is handled, so the count cannot run out while close handlers are
    // at work.
    if (event->type() == QEvent::Close)
        autoClose_->Disarm();
    return QDialog::event(event);
}

bool TLookDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Paint)
        MarkPainted();
    return QDialog::eventFilter(watched, event);
}

// A corner returns two edges, such as left and top. The result is empty for a system frame, a
// fixed size or a maximised window, which also turns off the resize cursors.
Qt::Edges TLookDialog::edgesAt(const QPoint& p) const {
    Qt::Edges edges;
    if (!libraryLook_ || !sizable_ || isMaximized())
        return edges;
    if (p.x() < kResizeEdge)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - kResizeEdge)
        edges |= Qt::RightEdge;
    if (p.y() < kResizeEdge)
        edges |= Qt::TopEdge;
    if (p.y() >= height() - kResizeEdge)
        edges |= Qt::BottomEdge;
    return edges;
}

void TLookDialog::mousePressEvent(QMouseEvent* event) {
    if (libraryLook_ && event->button() == Qt::LeftButton && windowHandle()) {
        const Qt::Edges edges = edgesAt(event->position().toPoint());
        // Edges are tested before the caption, so a point belonging to both resizes. After either
        // start the window system runs the drag, and the base class is not given the press.
        if (edges) {
            windowHandle()->startSystemResize(edges);
            return;
        }
        if (CaptionBand(size(), captionMetric_).contains(event->position().toPoint())) {
            windowHandle()->startSystemMove();
            return;
        }
    }
    QDialog::mousePressEvent(event);
}

void TLookDialog::mouseMoveEvent(QMouseEvent* event) {
    if (libraryLook_) {
        const Qt::Edges edges = edgesAt(event->position().toPoint());
        // Corners come first because they would also satisfy the single-edge tests below. Away
        // from the edges the cursor is unset, or the last resize shape would stay.
        if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) ||
            (edges & Qt::RightEdge && edges & Qt::BottomEdge))
            setCursor(Qt::SizeFDiagCursor);
        else if ((edges & Qt::RightEdge && edges & Qt::TopEdge) ||
                 (edges & Qt::LeftEdge && edges & Qt::BottomEdge))
            setCursor(Qt::SizeBDiagCursor);
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            setCursor(Qt::SizeHorCursor);
        else if (edges & (Qt::TopEdge | Qt::BottomEdge))
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
    }
    QDialog::mouseMoveEvent(event);
}

// ---- TTextLabel

TTextLabel::TTextLabel(const QString& text, const QFont& font, Qt::Alignment alignment,
                       QWidget* parent)
    : QWidget(parent), text_(text), alignment_(alignment) {
    setFont(font);
    // Painted, not a label: a screen reader reads the text by this name.
    setAccessibleName(text);
}

void TTextLabel::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    update();
}

void TTextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    DrawLaidOutText(painter, rect(), text_, font(), alignment_);
}

// ---- TLinkText

TLinkText::TLinkText(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), text_(text), colour_(colour) {
    setObjectName(QStringLiteral("link"));
    setFont(font);
    setCursor(Qt::PointingHandCursor);
}

void TLinkText::SetText(const QString& text) {
    text_ = text;
    update();
}

// The size of the text on one unwrapped line.
QSize TLinkText::sizeHint() const {
    return {TextWidth(text_, font()), LineHeight(font())};
}

void TLinkText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(colour_);
    // Uses the same measure as sizeHint, so a widget at its hinted width stays on one line; a
    // narrower one wraps.
    const bool fits = TextWidth(text_, font()) <= width();
    painter.drawText(rect(),
                     Qt::AlignLeft | Qt::AlignTop | (fits ? Qt::TextSingleLine : Qt::TextWordWrap),
                     text_);
}

// Letting go outside the widget cancels the click. An unset OnClick is skipped, since calling an
// empty std::function throws.
void TLinkText::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        OnClick();
}

TPictureWidget::TPictureWidget(const QImage& picture, QWidget* parent)
    : QWidget(parent), picture_(picture) {
    setObjectName(QStringLiteral("picture"));
    // Clicks pass through the picture to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TPictureWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawTransparentPicture(painter, QPoint(0, 0), picture_);
}

// Set on the client, the sheet reaches every push button below it; it replaces any sheet the
// client had.
void ApplyLookButtonStyle(QWidget* client) {
    client->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #808080; background: #ebe9e4; padding: 0 4px; }"
        "QPushButton:default { border: 1px solid #404040; }"
        "QPushButton:hover { background: #f6f5f2; border-color: #4d6fa8; }"
        "QPushButton:pressed { background: #c9c5bc; }"
        "QPushButton:disabled { color: #8a8780; }"));
}

void PlaceWidget(QWidget* widget, int x, int y, int width, int height) {
    // Layout arithmetic in a small window can go negative: a width of 10 - 14 is placed as 0.
    widget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
}

// The label needs its font and final width first, because the text is shortened to the width of
// this moment and not again after a resize.
void SetOneLineStatus(QLabel* label, const QString& text) {
    label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, label->width()));
    label->setToolTip(text);
}

// Both widgets belong to `client` and are returned through the references; the caller places them.
// Plain text keeps a status containing "<" from being read as markup.
void MakeSendStatus(QWidget* client, const QFont& font, QLabel*& status, QProgressBar*& bar) {
    status = new QLabel(client);
    status->setObjectName(QStringLiteral("100"));
    status->setFont(font);
    status->setTextFormat(Qt::PlainText);
    bar = new QProgressBar(client);
    bar->setObjectName(QStringLiteral("101"));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
}

} // namespace faultlog
