/*
 * Supplies what the library's dialogs share: fonts, text measuring and drawing, the painted window
 * frame, pictures, screen areas and two timers. Font families go through fontconfig, either its
 * current configuration or one pinned by SetDialogFontConfigFile(); a lock guards that pointer.
 * Measuring and drawing run through the same layout code, so a height computed for a text fits
 * what is painted later. The timers are children of their dialog and act on it from the event
 * loop: one closes it after a countdown, the other brings it back to the front.
 */
#include "faultlog/core/dialog_look.h"

#include "faultlog/core/app_windows.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/options.h"
#include "faultlog/core/system_info.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <mutex>

// Stands outside the namespace because Q_INIT_RESOURCE can't be used inside one.
static void initDialogPictures() {
    Q_INIT_RESOURCE(dialog_pictures);
}

namespace faultlog {
namespace {

std::mutex fontConfigLock;
// Null means that fontconfig uses its own current configuration. Read and replaced only under
// fontConfigLock.
FcConfig* pinnedFontConfig = nullptr;

// Asks fontconfig which installed family stands in for the face, and returns the face itself when
// there is no answer. The caller holds fontConfigLock, so the configuration can't be destroyed
// during the match.
QString matchThrough(FcConfig* config, const QString& face, bool fixedPitch) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return face;
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(face.toUtf8().constData()));
    if (fixedPitch)
        FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    // Both substitutions must come before FcFontMatch: the first applies the configuration's
    // rules, the second fills in what the pattern still leaves open.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    QString family = face;
    FcChar8* name = nullptr;
    // The name points into the match pattern, so it is copied into a QString before that pattern
    // is destroyed.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
        family = QString::fromUtf8(reinterpret_cast<const char*>(name));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

QFont makeFont(const QString& face, int pixels, int weight, bool fixedPitch) {
    QFont font(MatchFontFamily(face, fixedPitch));
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setFixedPitch(fixedPitch);
    font.setStyleHint(fixedPitch ? QFont::TypeWriter : QFont::SansSerif);
    // The layouts count every character's own width, as the dialogs of the platform did.
    font.setKerning(false);
    return font;
}

// Tells where WrappedTextHeight() may end a word. The delimiter counts as the last character of
// the word before it.
bool isWordDelimiter(QChar c) {
    switch (c.unicode()) {
    case ' ':
    case '!':
    case '%':
    case '(':
    case ')':
    case '-':
    case '?':
    case '[':
    case ']':
    case '{':
    case '}':
    case 0xA7: // the section sign
    case 0xB0: // the degree sign
        return true;
    default:
        return false;
    }
}

// A half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(double value) {
    return static_cast<int>(std::nearbyint(value)); // the default rounding mode: to even
}

} // namespace

// ---- Fonts

int UserCharSet() {
    const std::string text = GetSystemCharset();
    try {
        // stoi throws on text that doesn't start with a number, or on one too large for an int;
        // both end as 0, which selects the first set in DialogFaces().
        return std::stoi(text);
    } catch (...) {
        return 0;
    }
}

TDialogFaces DialogFaces(int charSet) {
    if (charSet == 0)
        return {8, "Verdana", "Lucida Console", "Tahoma"};
    return {10, "MS Sans Serif", "Courier New", "Courier New"};
}

// Pins the configuration read from the file, or goes back to fontconfig's own when the name is
// empty. The old one is released first, so a file that fails to load also leaves none pinned.
// Fonts created earlier keep the family they were given.
void SetDialogFontConfigFile(const std::string& fileName) {
    std::lock_guard lock(fontConfigLock);
    if (pinnedFontConfig) {
        FcConfigDestroy(pinnedFontConfig);
        pinnedFontConfig = nullptr;
    }
    if (fileName.empty())
        return;
    FcConfig* config = FcConfigCreate();
    if (!config)
        return;
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(fileName.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        // Not yet stored anywhere, so it must be released here; after success pinnedFontConfig
        // owns it.
        FcConfigDestroy(config);
        return;
    }
    pinnedFontConfig = config;
}

QString MatchFontFamily(const QString& face, bool fixedPitch) {
    std::lock_guard lock(fontConfigLock);
    return matchThrough(pinnedFontConfig, face, fixedPitch);
}

// Converts at a fixed 96 dots per inch, whatever the screen's density, and rounds to the nearest
// pixel: 8 points give 804 / 72 = 11, and 10 points give 996 / 72 = 13.
int PointsToPixels(int points) {
    return (points * 96 + 36) / 72;
}

// Creates the set of fonts a dialog uses. The bold and underlined ones are copies of the message
// font, so they share its family and pixel size. Only Text and List follow the size chosen for the
// user's character set.
TDialogFonts CreateDialogFonts() {
    const TDialogFaces faces = DialogFaces(UserCharSet());
    const int pixels = PointsToPixels(faces.Size);
    TDialogFonts f;
    // The message font: the desktop's own face at the size the layouts count with.
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.Message = makeFont(system.family(), PointsToPixels(8), QFont::Normal, false);
    f.Caption =
        makeFont(QString::fromLatin1(faces.Proportional), PointsToPixels(8), QFont::Bold, false);
    f.Bold = f.Message;
    f.Bold.setWeight(QFont::Bold);
    f.BoldUnderlined = f.Bold;
    f.BoldUnderlined.setUnderline(true);
    f.Underlined = f.Message;
    f.Underlined.setUnderline(true);
    f.Text = makeFont(QString::fromLatin1(faces.Fixed), pixels, QFont::Normal, true);
    f.List = makeFont(QString::fromLatin1(faces.SecondFixed), pixels, QFont::Normal, false);
    return f;
}

// ---- Measuring

int TextWidth(const QString& text, const QFont& font) {
    return QFontMetrics(font).horizontalAdvance(text);
}

int LineHeight(const QFont& font) {
    return QFontMetrics(font).height();
}

// Estimates the height of the wrapped text by adding up word widths, without laying it out. With
// 100 usable pixels and words of 60 and 60, the first opens a line; the second brings the sum to
// 120, which adds a line and restarts the sum at 60.
int WrappedTextHeight(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height();
    const int usable = std::max(width - 6, 1);
    QString normalised = text;
    // The pairs go first; replacing single carriage returns before them would turn each line end
    // into two.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    int height = 0;
    for (QString line : normalised.split(QLatin1Char('\n'))) {
        // An empty line still takes one line's height, so it is measured as a space.
        if (line.isEmpty())
            line = QStringLiteral(" ");
        int accumulated = 0;
        int start = 0;
        for (int i = 0; i <= line.size(); ++i) {
            if (i < line.size() && !isWordDelimiter(line[i]))
                continue;
            const int end = std::min(i + 1, static_cast<int>(line.size()));
            // Reached at the end of a line whose last character was a delimiter: its last word is
            // already counted.
            if (end <= start)
                break;
            const int word = metrics.horizontalAdvance(line.mid(start, end - start));
            start = end;
            if (accumulated == 0)
                height += lineHeight;
            accumulated += word;
            // A sum equal to the usable width already counts as a wrap, so the estimate leans
            // towards more height.
            const int n = accumulated / usable;
            if (n > 0) {
                height += n * lineHeight;
                accumulated = word;
            }
        }
    }
    return height;
}

namespace {

// Lays the text out (and draws it when a painter is given); the height it takes.
int layOutText(QPainter* painter, const QRect& rect, const QString& text, const QFont& font,
               Qt::Alignment alignment) {
    const int lineHeight = QFontMetrics(font).height();
    const int width = std::max(rect.width(), 1);
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Only the horizontal part is used; the text starts at the top of the rectangle.
    option.setAlignment(alignment & Qt::AlignHorizontal_Mask);
    int y = 0;
    for (const QString& paragraph : normalised.split(QLatin1Char('\n'))) {
        // A blank paragraph has nothing to draw but must still move the next one down.
        if (paragraph.isEmpty()) {
            y += lineHeight;
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            // Lines advance by the font's height rather than their own, so that a line with
            // characters from a taller fallback font doesn't shift the rest. Nothing is clipped to
            // the rectangle's height.
            y += lineHeight;
        }
        layout.endLayout();
        if (painter)
            layout.draw(painter, rect.topLeft());
    }
    return y;
}

} // namespace

int LaidOutTextHeight(const QString& text, const QFont& font, int width) {
    return layOutText(nullptr, QRect(0, 0, width, 0), text, font, Qt::AlignLeft);
}

void DrawLaidOutText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                     Qt::Alignment alignment) {
    layOutText(&painter, rect, text, font, alignment);
}

// Takes the larger of the word estimate and the real layout, so a label has room for its text when
// the two disagree on where lines break.
int LabelHeight(const QString& text, const QFont& font, int width) {
    return std::max(WrappedTextHeight(text, font, width), LaidOutTextHeight(text, font, width));
}

int ButtonWidthFor(const QString& caption, const QFont& font) {
    // An ampersand marks the shortcut letter and takes no room on the button, so it is left out of
    // the measuring.
    QString plain = caption;
    plain.remove(QLatin1Char('&'));
    return std::max(75, TextWidth(plain, font) + 4 * kBorderMetric + 16);
}

// ---- Texts

std::string DisplayExceptionMessage() {
    std::string message = CustomExceptionMessage();
    if (message.empty())
        message = LastExceptionMessage();
    return message;
}

void ReportMailClientFailure(const std::string& message) {
    SetLastMishapLogError(eeEmailMAPIError, message);
}

QString DialogText(const TMishapModuleOptions& options, int id) {
    return platform::fromAnsi(options.GetCustomizedTexts(id));
}

// A zero value gives an empty text. Otherwise the parts are padded so that texts sort by time, and
// the 19 characters of a four-digit year fit the buffer.
std::string DateTimeText(TDateTime value) {
    if (value == 0)
        return {};
    const TDecodedDateTime d = DecodeDateTime(value);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day,
                  d.Hour, d.Minute, d.Second);
    return text;
}

// ---- Look

TCaptionColors CaptionColors(bool active) {
    if (active)
        return {QColor(130, 155, 194), QColor(64, 64, 64),
                QColor(128, 128, 128), Qt::white,
                QColor(34, 34, 34),    true};
    // The shadow colour is left invalid; the painting code checks HasShadow before it uses it.
    return {QColor(151, 151, 151), QColor(48, 48, 48), QColor(96, 96, 96),
            QColor(224, 224, 224), QColor(),           false};
}

// Each channel goes down by 4 percent, rounded: 130, 155, 194 becomes 125, 149, 186.
QColor DarkerCaptionStep(const QColor& c) {
    auto step = [](int channel) { return std::min(255, roundHalfEven(channel * 0.96)); };
    return QColor(step(c.red()), step(c.green()), step(c.blue()));
}

QRect CaptionBand(const QSize& window, int captionMetric) {
    return QRect(kFrameMetric, kFrameMetric, window.width() - 2 * kFrameMetric, captionMetric - 1);
}

// Paints the frame and caption of a window that draws its own, from the outside measures alone.
// The order matters: the fills come first, then the frame lines over their edges, then the text.
// The painter's state is saved and restored, so pens and fonts don't leak to the caller.
void PaintLookFrame(QPainter& p, const QSize& window, int captionMetric, bool active,
                    bool detailedFrame, const QString& caption, const QFont& captionFont) {
    const TCaptionColors colors = CaptionColors(active);
    const int fx = kFrameMetric - 1;
    const int fy = kFrameMetric - 1;
    const QRect whole(QPoint(0, 0), window);
    const QRect inner = whole.adjusted(fx, fy, -fx, -fy);
    const QRect band = CaptionBand(window, captionMetric);
    QRect clientFrame = inner;
    clientFrame.setTop(band.bottom() + 1);

    p.save();
    // The gradient: steps of 2 pixels from both edges of the band towards its middle.
    QRect current = band;
    QColor colour = colors.GradientStart;
    p.fillRect(band, colour);
    // Each step fills a smaller band in a darker colour, so the middle ends up darkest. A band 25
    // high gets 5 steps, of 25, 21, 17, 13 and 9 rows.
    for (int steps = band.height() / 5; steps > 0; --steps) {
        colour = DarkerCaptionStep(colour);
        p.fillRect(current, colour);
        current.adjust(0, 2, 0, -2);
        if (current.height() <= 0)
            break;
    }
    // The border strips between the outer edge and the inner rectangle.
    const QRect outerInside = whole.adjusted(1, 1, -1, -1);
    p.fillRect(QRect(outerInside.left(), outerInside.top(), outerInside.width(),
                     inner.top() - outerInside.top()),
               colors.Border);
    p.fillRect(QRect(outerInside.left(), inner.bottom() + 1, outerInside.width(),
                     outerInside.bottom() - inner.bottom()),
               colors.Border);
    p.fillRect(
        QRect(outerInside.left(), inner.top(), inner.left() - outerInside.left(), inner.height()),
        colors.Border);
    p.fillRect(
        QRect(inner.right() + 1, inner.top(), outerInside.right() - inner.right(), inner.height()),
        colors.Border);
    // The frames.
    p.setPen(colors.Frame);
    p.setBrush(Qt::NoBrush);
    // Takes one off the right and bottom because drawRect with a one-pixel pen covers one pixel
    // more than the rectangle's size.
    p.drawRect(whole.adjusted(0, 0, -1, -1));
    if (detailedFrame) {
        p.drawRect(clientFrame.adjusted(0, 0, -1, -1));
        p.drawRect(inner.adjusted(0, 0, -1, -1));
    } else {
        p.drawRect(clientFrame.adjusted(0, -1, -1, -1));
    }
    // The caption text, vertically centred in the band.
    p.setFont(captionFont);
    const QRect textBand = band.adjusted(4, 0, -4, 0);
    const QString text =
        QFontMetrics(captionFont).elidedText(caption, Qt::ElideRight, textBand.width());
    // The shadow goes one pixel to the right and is drawn first, so the caption text covers it
    // where they overlap.
    if (colors.HasShadow) {
        p.setPen(colors.Shadow);
        p.drawText(textBand.translated(1, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    p.setPen(colors.Text);
    p.drawText(textBand, Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

void DrawTransparentPicture(QPainter& painter, const QPoint& at, const QImage& picture) {
    if (picture.isNull())
        return;
    // This format stores each pixel as one QRgb, which the row access below relies on. The
    // caller's picture stays as it is.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // The top left pixel names the background. Any pixel of exactly the same value becomes
    // transparent, also inside the picture.
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] == key)
                row[x] = 0;
    }
    painter.drawImage(at, image);
}

// Loads a picture from the built-in resources, which are registered once even if several threads
// ask. An unknown name gives a null image, which DrawTransparentPicture() skips.
QImage DialogPicture(const char* name) {
    static std::once_flag once;
    std::call_once(once, initDialogPictures);
    return QImage(QStringLiteral(":/faultlog/pictures/%1.png").arg(QLatin1String(name)));
}

// ---- Work area

QRect WorkAreaOfRect(const QRect& rect) {
    QScreen* best = nullptr;
    // Picks the screen that shows most of the rectangle: with 3000 pixels on one and 7000 on
    // another, the second wins, and equal areas keep the earlier one. A rectangle on no screen
    // goes to the primary one.
    int bestArea = -1;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect common = s->geometry().intersected(rect);
        const int area = common.isEmpty() ? 0 : common.width() * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    if (bestArea <= 0)
        best = QGuiApplication::primaryScreen();
    return best ? best->availableGeometry() : QRect(0, 0, 800, 600);
}

QRect WorkAreaOf(const QWidget* widget) {
    if (!widget)
        return WorkAreaOfRect(QRect());
    return WorkAreaOfRect(widget->frameGeometry());
}

QRect ForegroundWorkArea() {
    QWidget* active = QApplication::activeWindow();
    if (!active)
        active = MainWindowOfProcess();
    return WorkAreaOf(active);
}

// Centres by whole pixels: 640 by 240 in an area of 1920 by 1040 at the origin starts at 640, 400.
// A size larger than the area starts before its edge.
QPoint CenteredIn(const QRect& area, const QSize& size) {
    return {area.left() + (area.width() - size.width()) / 2,
            area.top() + (area.height() - size.height()) / 2};
}

// ---- Timers

TAutoCloseTimer::TAutoCloseTimer(QWidget* dialog) : QObject(dialog), dialog_(dialog) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

// Starts the countdown from zero. With zero or fewer seconds there is none: the timer isn't
// started, and Tick() ignores one still running from before.
void TAutoCloseTimer::Arm(int seconds) {
    seconds_ = seconds;
    count_ = 0;
    expired_ = false;
    if (seconds > 0)
        timer_.start();
}

void TAutoCloseTimer::Disarm() {
    timer_.stop();
}

void TAutoCloseTimer::Tick() {
    if (seconds_ <= 0)
        return;
    if (++count_ >= seconds_) {
        Disarm();
        // Must be set before close(): the detailed dialog's reject() asks Expired() to tell the
        // end of the countdown from the user's close box.
        expired_ = true;
        dialog_->close();
    }
}

TFrontKeeper::TFrontKeeper(QWidget* dialog) : QObject(dialog), dialog_(dialog) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

// Remembers the program's windows that exist now. One opened later isn't in the list, so it may
// stay in front of the dialog.
void TFrontKeeper::Start(bool topMost) {
    topMost_ = topMost;
    windows_.clear();
    for (QWidget* w : ProcessTopLevelWindows())
        if (w != dialog_)
            windows_.push_back(w);
    timer_.start();
}

void TFrontKeeper::Stop() {
    timer_.stop();
    windows_.clear();
}

void TFrontKeeper::Tick() {
    if (topMost_)
        return;
    // Null when no window of this program is active; the dialog then doesn't take the focus from
    // another program.
    QWidget* active = QApplication::activeWindow();
    if (!active || active == dialog_)
        return;
    // A window destroyed in the meantime has become null in its QPointer and matches nothing, as
    // active is not null here.
    for (const QPointer<QWidget>& w : windows_)
        if (w == active) {
            dialog_->raise();
            dialog_->activateWindow();
            return;
        }
}

} // namespace faultlog
