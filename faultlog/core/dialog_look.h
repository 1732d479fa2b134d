#pragma once
// What every exception dialog shares: the fonts chosen by the user's character set, the
// system metrics the layouts count with, text measuring, the library look (a painted caption
// and frame), the auto-close and front-keeping timers, placement in the work area of the
// monitor where the error happened, and transparent picture drawing. All of it runs on the
// thread of the dialog that uses it (the GUI thread).
#include "faultlog/core/date_time.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <string>

class QPainter;
class QWidget;

namespace faultlog {

class TMishapModuleOptions;
struct TFaultFacts;

// ---- Metrics (pixels at 96 dpi; fixed, so that layouts come out the same everywhere)

constexpr int kCaptionMetric = 19;      // a dialog's caption
constexpr int kSmallCaptionMetric = 17; // a tool window's caption
constexpr int kFrameMetric = 4;         // the frame around a window, each side
constexpr int kBorderMetric = 1;        // a thin border

// ---- Fonts

// The character set of the active code page (0 for the ANSI/Western one).
int UserCharSet();

struct TDialogFaces {
    int Size = 8; // points
    const char* Proportional = "Verdana";
    const char* Fixed = "Lucida Console";
    const char* SecondFixed = "Tahoma";
};
TDialogFaces DialogFaces(int charSet);

// The family fontconfig gives for a face name (the name itself when nothing matches). Tests pin
// the faces with a configuration file of their own; an empty name goes back to the system's.
void SetDialogFontConfigFile(const std::string& fileName);
QString MatchFontFamily(const QString& face, bool fixedPitch);

struct TDialogFonts {
    QFont Caption;
    QFont Message;
    QFont BoldUnderlined;
    QFont Underlined;
    QFont Bold;
    QFont Text;
    QFont List;
};
// Made for each dialog when it opens.
TDialogFonts CreateDialogFonts();
// Pixels of a size in points at 96 dpi.
int PointsToPixels(int points);

// ---- Measuring

int TextWidth(const QString& text, const QFont& font);
int LineHeight(const QFont& font);
// The height a text needs wrapped at `width`: lines at their breaks (an empty one counts as a
// blank), words cut after every delimiter, and a line height added whenever the words passed
// the width less 6 pixels.
int WrappedTextHeight(const QString& text, const QFont& font, int width);
// Texts as the dialogs' labels lay them out: lines at their breaks, words wrapped at the width,
// and a word wider than the width cut anywhere, one line height a line.
int LaidOutTextHeight(const QString& text, const QFont& font, int width);
void DrawLaidOutText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                     Qt::Alignment alignment);
// The height a label needs for the text at that width: the wrapped height, or more when the
// face draws the text wider than the rule counts.
int LabelHeight(const QString& text, const QFont& font, int width);
// A button for the caption: its width without "&" in the font, 4 borders and 16 pixels, at
// least 75.
int ButtonWidthFor(const QString& caption, const QFont& font);

// ---- Texts

// The message a dialog shows: the matching filter's own message when it set one, else the
// last exception's.
std::string DisplayExceptionMessage();
// A failure of the user's mail program, as the library's last error.
void ReportMailClientFailure(const std::string& message);
// The customised text of that id for the screen.
QString DialogText(const TMishapModuleOptions& options, int id);
// "yyyy-mm-dd hh:nn:ss"; empty for 0.
std::string DateTimeText(TDateTime value);

// ---- Look

// Colours of the painted caption and frame.
struct TCaptionColors {
    QColor GradientStart, Frame, Border, Text, Shadow;
    bool HasShadow = false;
};
TCaptionColors CaptionColors(bool active);
// One step of the caption gradient: each channel times 0.96, rounded half to even.
QColor DarkerCaptionStep(const QColor& color);
// Paints the frame and caption of a window of the size given in its own coordinates.
// `detailedFrame` frames the client area and the inner rectangle (the detailed dialog in its
// detailed mode); otherwise the client frame reaches one pixel higher.
void PaintLookFrame(QPainter& painter, const QSize& window, int captionMetric, bool active,
                    bool detailedFrame, const QString& caption, const QFont& captionFont);
// The caption band of a window of that size: from the frame to the caption's end.
QRect CaptionBand(const QSize& window, int captionMetric);

// Draws the picture leaving out every pixel of its top-left pixel's colour.
void DrawTransparentPicture(QPainter& painter, const QPoint& at, const QImage& picture);
// The dialogs' pictures by resource name ("MH_ERROR", "MH_SEND", "MH_DLL", "MH_BPL", "MH_VCL",
// "MH_PAS", "MH_PLUS", "MH_MINUS").
QImage DialogPicture(const char* name);

// ---- Work area

// The work area of the monitor that shows most of the widget (the primary one without it).
QRect WorkAreaOf(const QWidget* widget);
// The work area of the active window's monitor, or of the monitor that shows the most of the
// faulting process's main window when another process reports.
QRect ForegroundWorkArea();
QRect WorkAreaOfRect(const QRect& rect);
QPoint CenteredIn(const QRect& area, const QSize& size);

// ---- Timers

// Closes the dialog after DialogAutoCloseSeconds ticks of one second without the user doing
// anything; Restart() is called on every input.
class TAutoCloseTimer : public QObject {
public:
    explicit TAutoCloseTimer(QWidget* dialog);
    void Arm(int seconds);
    void Disarm();
    void Restart() { count_ = 0; }
    // One tick (the timer's, or a test's).
    void Tick();
    bool Armed() const { return timer_.isActive(); }
    // The dialog was closed by the timer, not by the user.
    bool Expired() const { return expired_; }

private:
    QWidget* dialog_;
    QTimer timer_;
    int seconds_ = 0;
    int count_ = 0;
    bool expired_ = false;
};

// Keeps the dialog in front of the program's other windows: every 10 ms, unless top-most, when
// one of the program's windows listed at the start is active, the dialog is raised over it.
// Windows of other programs and windows opened later are left alone.
class TFrontKeeper : public QObject {
public:
    explicit TFrontKeeper(QWidget* dialog);
    void Start(bool topMost);
    void Stop();
    void SetTopMost(bool topMost) { topMost_ = topMost; }
    void Tick();

private:
    QWidget* dialog_;
    QTimer timer_;
    QList<QPointer<QWidget>> windows_;
    bool topMost_ = false;
};

} // namespace faultlog
