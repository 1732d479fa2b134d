#pragma once
// The base of the exception dialogs: a QDialog whose controls live on a client widget. Sizes
// the layouts give are outer sizes, frame and caption included, as the dialogs count them.
// Without the library look the window system draws the frame; with it the window is frameless
// and paints its own caption and frame (and can be moved by its caption and, when sizable,
// resized at its edges). It marks the outcome painted on its first paint, ends itself when it
// cannot be shown, runs the auto-close and front-keeping timers, and restarts the auto-close
// count on every key, mouse button and command.
#include "faultlog/core/dialog_look.h"
#include "faultlog/core/exception_dialogs.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

class QLabel;
class QProgressBar;

namespace faultlog {

class TLookDialog : public QDialog {
public:
    // `libraryLook` paints the caption and frame; `smallCaption` counts with the tool window's
    // caption.
    TLookDialog(const char* resourceName, TDialogSession& session, bool libraryLook,
                bool smallCaption);
    ~TLookDialog() override;

    QWidget* Client() const { return client_; }
    TDialogSession& Session() const { return session_; }
    const TDialogFonts& Fonts() const { return fonts_; }
    TAutoCloseTimer& AutoClose() const { return *autoClose_; }
    TFrontKeeper& FrontKeeper() const { return *frontKeeper_; }
    bool LibraryLook() const { return libraryLook_; }
    int CaptionMetric() const { return captionMetric_; }

    // Frame and caption around the client area.
    QSize FrameExtra() const { return {2 * kFrameMetric, 2 * kFrameMetric + captionMetric_}; }
    void SetOuterGeometry(const QRect& outer);
    QRect OuterGeometry() const;
    QSize ClientSize() const;

    void SetCaption(const QString& caption);
    void SetTopMost(bool topMost);
    // Window frame: sizable with a maximise box, or fixed.
    void SetSizable(bool sizable);
    // With the library look: whether the detailed frame is painted.
    void SetDetailedFrame(bool detailed);

    // Starts timer 1 (not painted: the dialog ends itself), the auto-close timer and the
    // front-keeping timer.
    void StartDialogTimers();
    void StopDialogTimers();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    // The client area changed size (WM_SIZE).
    virtual void ClientResized(const QSize&) {}
    // The dialog could not be shown in time: ends it.
    virtual void NotPainted();
    void MarkPainted();

private:
    Qt::Edges edgesAt(const QPoint& position) const;
    void checkPainted();

    TDialogSession& session_;
    TDialogFonts fonts_;
    QWidget* client_ = nullptr;
    bool libraryLook_ = false;
    int captionMetric_ = kCaptionMetric;
    bool active_ = true;
    bool detailedFrame_ = false;
    bool sizable_ = false;
    bool painted_ = false;
    bool watched_ = false;
    QString caption_;
    QTimer paintCheck_;
    QElapsedTimer shownFor_;
    TAutoCloseTimer* autoClose_ = nullptr;
    TFrontKeeper* frontKeeper_ = nullptr;
};

// A static text: words wrap at its width, a word wider than it is cut anywhere, so that no text
// of any length is cut off.
class TTextLabel : public QWidget {
public:
    TTextLabel(const QString& text, const QFont& font, Qt::Alignment alignment, QWidget* parent);
    void setText(const QString& text);
    QString text() const { return text_; }
    Qt::Alignment alignment() const { return alignment_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Qt::Alignment alignment_;
};

// A text that acts as a link: drawn in its font and colour, the pointing hand over it.
class TLinkText : public QWidget {
public:
    TLinkText(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
    void SetText(const QString& text);
    std::function<void()> OnClick;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text_;
    QColor colour_;
};

// A picture drawn without its top-left pixel's colour (the dialogs' MH_ERROR and MH_SEND).
class TPictureWidget : public QWidget {
public:
    TPictureWidget(const QImage& picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

// The flat buttons of the library look.
void ApplyLookButtonStyle(QWidget* client);

// How long a shown dialog may take to be painted before it counts as not shown (tests shorten
// it).
void SetPaintWaitBound(int milliseconds);

// Places a widget with a rectangle in client coordinates (x, y, width, height).
void PlaceWidget(QWidget* widget, int x, int y, int width, int height);

// A one-line status: a long text ends in an ellipsis and stands whole in the tool tip.
void SetOneLineStatus(QLabel* label, const QString& text);

// The status line ("100") and progress bar ("101", 0 to 100) of a sending dialog.
void MakeSendStatus(QWidget* client, const QFont& font, QLabel*& status, QProgressBar*& bar);

} // namespace faultlog
