/*
 * Builds the exception dialog for one session, lays it out by hand in a compact or a detailed
 * mode, and writes the user's answers back into the session's outcome. The constructor creates the
 * controls; applyMode() then sizes the window for the current mode, and ClientResized() places the
 * controls from the client size. Tab holders stay empty until ActivateTabPage() asks the page
 * factory for a page, and the old page is deleted first, so at most one exists. An answer goes
 * through done(), where finish() stops the timers, reads the boxes, remembers the choices and
 * saves the placement, once only.
 */
#include "faultlog/core/detailed_dialog.h"

#include "faultlog/core/core_state.h"
#include "faultlog/core/events.h"
#include "faultlog/core/options.h"
#include "faultlog/core/text_helpers.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>

namespace faultlog {
namespace {

// Bits of the options' DialogFlags that this dialog reads. The first two are also written back by
// rememberChoices(), so a later dialog starts with the boxes as they were left.
enum : uint16_t {
    dfSendTicked = 0x01,
    dfScreenshotTicked = 0x02,
    dfCopyShown = 0x04,
    dfDetailsShown = 0x08,
    dfOpenDetailed = 0x10,
    dfTopMost = 0x20,
    dfLibraryLook = 0x40,
    dfCustomButton = 0x200,
};

// The parent owns the button. Auto-default is off because QDialog would otherwise make a focused
// button the one that Enter presses; only OK is set as the default.
QPushButton* makeButton(QWidget* parent, const char* id, const QString& text, const QFont& font) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(id));
    b->setFont(font);
    b->setAutoDefault(false);
    return b;
}

QCheckBox* makeCheck(QWidget* parent, const char* id, const QString& text, const QFont& font) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(id));
    c->setFont(font);
    return c;
}

// The running options keep the user's last send and screenshot choices for the process.
void rememberChoices(TMishapModuleOptionsEx& inForce, bool send, bool screenshot) {
    auto apply = [&](TMishapModuleOptions& o) {
        // Both bits are cleared before the new ones go in, and the other flags stay: 0x0F with
        // send ticked and screenshot not becomes 0x0C, then 0x0D.
        o.DialogFlags = static_cast<uint16_t>(
            (o.DialogFlags & ~(dfSendTicked | dfScreenshotTicked)) | (send ? dfSendTicked : 0) |
            (screenshot ? dfScreenshotTicked : 0));
    };
    apply(inForce);
    // The session may hold options other than the installed ones. Those are updated too, but only
    // when they belong to the same module, so one module's choices never reach another's options.
    auto& core = Core();
    if (core.Installed && core.Options && core.Options.get() != &inForce &&
        core.Options->ModuleHandle == inForce.ModuleHandle)
        apply(*core.Options);
}

} // namespace

TDetailedDialog::TDetailedDialog(TDialogSession& session)
    : TLookDialog(kDetailedDialogName, session, (session.Options->DialogFlags & dfLibraryLook) != 0,
                  false) {
    TMishapModuleOptionsEx& o = *session.Options;
    TDialogChoices& outcome = *session.Outcome;
    QWidget* client = Client();
    const TDialogFonts& fonts = Fonts();

    // Remembered for placing and for the front-keeping timer; shown only once placed.
    sendOffered_ = SendOffered(session);
    screenshotOffered_ = ScreenshotOffered(session);
    copyOffered_ = CopyOffered(session);
    linkShown_ = SupportLinkShown(session);
    terminateShown_ = TerminateOffered(session);
    // These start as true because finish() combines them with the boxes by "and": only escape()
    // turns them false beforehand, and then a ticked box can't bring them back.
    outcome.Send = true;
    outcome.CopyToClipboard = true;
    if ((sendOffered_ && screenshotOffered_) || (copyOffered_ && linkShown_))
        bottom_ = 34;
    else if (sendOffered_ || screenshotOffered_ || copyOffered_ || linkShown_)
        bottom_ = 20;
    // A dialog already shown before opens in detailed mode whatever the flag says; ClientResized()
    // hides the Details button in that case, so the user can't switch back by it.
    detailed_ = outcome.ShownBefore || (o.DialogFlags & dfOpenDetailed);
    message_ = DialogMessage(session);

    picture101_ = new TPictureWidget(DialogPicture("MH_ERROR"), client);
    PlaceWidget(picture101_, 8, 8, 32, 32);

    text101_ = new TTextLabel(QString(), fonts.Message, Qt::AlignHCenter | Qt::AlignTop, client);
    text101_->setObjectName(QStringLiteral("101"));

    tabs_ = new QTabWidget(client);
    tabs_->setObjectName(QStringLiteral("1000"));
    tabs_->setFont(fonts.Message);
    tabs_->setUsesScrollButtons(true);

    separator2000_ = new QWidget(client);
    separator2000_->setObjectName(QStringLiteral("2000"));
    separator2000_->hide();

    // One button serves both operations; only its caption differs here, text 18 for operation 1
    // and text 19 for any other value.
    terminate103_ = makeButton(client, "103", DialogText(o, o.TerminateBtnOperation == 1 ? 18 : 19),
                               fonts.Message);
    custom105_ = makeButton(client, "105", DialogText(o, 21), fonts.Message);
    ok102_ = makeButton(client, "102", DialogText(o, 17), fonts.Message);
    ok102_->setDefault(true);
    details104_ = makeButton(client, "104", QString(), fonts.Message);
    custom105_->setVisible(o.DialogFlags & dfCustomButton);

    // Every button as wide as the widest caption of them all with an "O" more.
    buttonWidth_ = 75;
    for (int id : {17, 18, 19, 20, 21})
        buttonWidth_ =
            std::max(buttonWidth_, TextWidth(DialogText(o, id) + QLatin1Char('O'), fonts.Message));

    send3000_ = makeCheck(client, "3000", DialogText(o, 22), fonts.Message);
    screenshot4000_ = makeCheck(client, "4000", DialogText(o, 23), fonts.Message);
    copy5000_ = makeCheck(client, "5000", DialogText(o, 24), fonts.Message);
    copy5000_->setLayoutDirection(Qt::RightToLeft); // the text on the left of its box
    // The send tick comes from the flags alone, as outcome.Send was set to true above. The
    // screenshot tick also needs the incoming AttachScreenshot.
    send3000_->setChecked(outcome.Send && (o.DialogFlags & dfSendTicked));
    screenshot4000_->setChecked(outcome.AttachScreenshot && (o.DialogFlags & dfScreenshotTicked));
    // Set by hand, because the toggled handler that keeps the two boxes in step is connected only
    // further down and misses the setChecked() above.
    screenshot4000_->setEnabled(send3000_->isChecked());
    send3000_->setVisible(sendOffered_);
    screenshot4000_->setVisible(sendOffered_ && screenshotOffered_);
    copy5000_->setChecked(false);
    copy5000_->setVisible(copyOffered_);
    // Boxes taller than the layout's 16 pixels (large faces) widen the bottom area.
    for (QCheckBox* box : {send3000_, screenshot4000_, copy5000_})
        checkHeight_ = std::max(checkHeight_, box->sizeHint().height());
    // 34 stands for two rows of boxes and 20 for one, so the extra height counts once per row:
    // with boxes 20 pixels high, 34 becomes 42 and 20 becomes 24.
    if (bottom_ == 34)
        bottom_ += 2 * (checkHeight_ - 16);
    else if (bottom_ == 20)
        bottom_ += checkHeight_ - 16;

    link_ = new TLinkText(DialogText(o, 25), fonts.BoldUnderlined, QColor(0, 0, 128), client);
    link_->setVisible(linkShown_);
    link_->OnClick = [this] {
        // The dialog gives up its topmost place first; otherwise it would cover the browser that
        // opens next.
        SetTopMost(false);
        const std::string address = Trim(Session().Options->SupportPageAddress);
        // fromUserInput also accepts an address typed without its scheme.
        QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromLocal8Bit(address.c_str())));
    };

    connect(ok102_, &QPushButton::clicked, this, [this] {
        Session().Outcome->DialogKind = 0;
        done(Accepted);
    });
    connect(terminate103_, &QPushButton::clicked, this, [this] {
        Session().Outcome->DialogKind = 0;
        // The outcome must be complete before done(), which ends the dialog.
        Session().Outcome->TerminateRequested = true;
        done(Accepted);
    });
    connect(details104_, &QPushButton::clicked, this, [this] { ToggleMode(); });
    connect(custom105_, &QPushButton::clicked, this, [this] {
        // The dialog stays open after a click on the custom button unless the handler sets this
        // flag.
        bool close = false;
        FireCustomButtonClick(close);
        if (close) {
            Session().Outcome->DialogKind = 0;
            done(Accepted);
        }
    });
    connect(send3000_, &QCheckBox::toggled, this,
            [this](bool ticked) { screenshot4000_->setEnabled(ticked); });
    // A click on any of these shows that the user is present, so the auto-close countdown starts
    // anew.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             ok102_, terminate103_, details104_, custom105_, send3000_, screenshot4000_, copy5000_})
        connect(b, &QAbstractButton::clicked, this, [this] { AutoClose().Restart(); });
    if (LibraryLook())
        ApplyLookButtonStyle(client);

    SetCaption(DialogText(o, 3));
    // The tabs get empty holder widgets; the pages themselves are made on demand. The tabs stand
    // for pages 0 to 5 in this order, and a page keeps its number when others are left out: the
    // four-tab dialog has pages 0, 1, 2 and 5.
    tabs_->addTab(new QWidget, DialogText(o, 5));
    tabs_->addTab(new QWidget, DialogText(o, 7));
    const bool fourTabs = FourTabDialog();
    if (fourTabs) {
        tabs_->addTab(new QWidget, DialogText(o, 9));
        tabs_->addTab(new QWidget, DialogText(o, 15));
    } else {
        if (o.LogOptions & loSaveModulesAndProcesses) {
            tabs_->addTab(new QWidget, DialogText(o, 9));
            tabs_->addTab(new QWidget, DialogText(o, 11));
        }
        if (o.LogOptions & loSaveAssemblerAndCPU) {
            tabs_->addTab(new QWidget, DialogText(o, 13));
            tabs_->addTab(new QWidget, DialogText(o, 15));
        }
    }
    // The holders have no layout, so a page follows its holder's size only through eventFilter().
    for (int i = 0; i < tabs_->count(); ++i)
        tabs_->widget(i)->installEventFilter(this);
    // ForegroundTab is a page number, not a tab index. A number above 5, or a page whose tab was
    // not added above, falls back to page 0.
    int first = o.ForegroundTab <= 5 ? o.ForegroundTab : 0;
    if (fourTabs ? first == 3 || first == 4
                 : ((first == 2 || first == 3) && !(o.LogOptions & loSaveModulesAndProcesses)) ||
                       ((first == 4 || first == 5) && !(o.LogOptions & loSaveAssemblerAndCPU)))
        first = 0;
    ok102_->setFocus();
    tabs_->setCurrentIndex(tabOfPage(first));
    // Passes the page as a negative number: page 0 is -1 and page 2 is -3. The currentChanged
    // handler is connected only after this, so that setCurrentIndex() above doesn't build the
    // first page a second time.
    ActivateTabPage(-first - 1);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        ActivateTabPage(index);
        AutoClose().Restart();
    });

    SetTopMost(o.DialogFlags & dfTopMost);
    applyMode();
    StartDialogTimers();
}

TDetailedDialog::~TDetailedDialog() {
    finish();
}

// Turns a page number into its tab index; the page must have a tab. Without the modules and
// processes tabs, pages 4 and 5 move down to tabs 2 and 3. In the four-tab dialog page 5 is tab 3.
int TDetailedDialog::tabOfPage(int page) const {
    if (FourTabDialog())
        return page == 5 ? 3 : page;
    if (page >= 4 && !(Session().Options->LogOptions & loSaveModulesAndProcesses))
        return page - 2;
    return page;
}

// Replaces the shown page. The old one is deleted first, so whatever it held on screen is gone
// before the factory builds the next. Without a factory, or when the factory returns null, the
// holder stays empty while currentPage_ still names the page.
void TDetailedDialog::ActivateTabPage(int tabIndex) {
    destroyPage();
    // A negative index names the page itself (the first page, before any tab was chosen).
    const int page =
        tabIndex < 0 ? -tabIndex - 1 : PageOfTab(tabIndex, Session().Options->LogOptions);
    currentPage_ = page;
    const int tab = tabIndex < 0 ? tabOfPage(page) : tabIndex;
    QWidget* holder = tabs_->widget(tab);
    if (!holder)
        return;
    if (const TDetailPageFactory factory = DetailPageFactory()) {
        TDetailPageContext context{&Session(), &Fonts(), &AutoClose()};
        page_ = factory(page, holder, context);
        if (page_) {
            page_->setObjectName(QStringLiteral("page%1").arg(page));
            fitPage();
            page_->show();
        }
    }
    AutoClose().Restart();
}

void TDetailedDialog::destroyPage() {
    // page_ is a QPointer, so it is already null if Qt deleted the page along with its holder, and
    // nothing is deleted twice.
    if (page_)
        delete page_.data();
    page_ = nullptr;
}

void TDetailedDialog::fitPage() {
    if (!page_ || !page_->parentWidget())
        return;
    page_->setGeometry(page_->parentWidget()->rect());
}

bool TDetailedDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && page_ && watched == page_->parentWidget())
        fitPage();
    return TLookDialog::eventFilter(watched, event);
}

QSize TDetailedDialog::minimumOuter() const {
    return QSize(kMinClientWidth, kMinClientHeight) + FrameExtra();
}

// Brings the window in line with detailed_. While laidOut_ is false, the resize, move and state
// events caused by the layout are ignored, so half-finished bounds never get into geometry_.
// ClientResized() is then called once by hand, as the control positions depend on the mode even if
// the size did not change.
void TDetailedDialog::applyMode() {
    laidOut_ = false;
    TMishapModuleOptionsEx& o = *Session().Options;
    SetSizable(detailed_);
    SetDetailedFrame(detailed_);
    details104_->setText(detailed_ ? QStringLiteral("<< ") + DialogText(o, 20)
                                   : DialogText(o, 20) + QStringLiteral(" >>"));
    if (detailed_)
        layoutDetailed();
    else
        layoutCompact();
    laidOut_ = true;
    ClientResized(ClientSize());
    update();
}

void TDetailedDialog::layoutDetailed() {
    TMishapModuleOptionsEx& o = *Session().Options;
    text101_->setText(DialogText(o, 4));
    tabs_->show();
    const QRect area = OutcomeWorkArea(Session());
    const TDetailedPlacement placement = LoadDetailedPlacement(area, bottom_, minimumOuter());
    // With the library look the frame is drawn inside the widget, so the limit includes it.
    // Otherwise the system adds the frame outside and Qt counts the client area only.
    setMinimumSize(LibraryLook() ? minimumOuter() : QSize(kMinClientWidth, kMinClientHeight));
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QRect outer = placement.Normal;
    // The placement's height leaves out the bottom area, whose size depends on what this dialog
    // offers, so it is added here.
    outer.setHeight(outer.height() + bottom_);
    SetOuterGeometry(outer);
    // The normal bounds are set before maximizing, so that restoring the window has a size to
    // return to. A minimized placement opens as a normal window.
    if (placement.ShowState == wsMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
}

// Sizes the window around the message and fixes it there, with equal minimum and maximum size. The
// text width is capped so that the whole window is at most 640 wide: at the cap, limit plus 2 *
// frame + 58 gives 640 again.
void TDetailedDialog::layoutCompact() {
    TMishapModuleOptionsEx& o = *Session().Options;
    const TDialogFonts& fonts = Fonts();
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    text101_->setText(message_);
    tabs_->hide();
    const int frame = kFrameMetric;
    const int limit = 640 - (2 * frame + 58);
    QString normalised = message_;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = normalised.split(QLatin1Char('\n'));
    // The captions of the two boxes count as one more line, so the window is wide enough for them
    // side by side; the height below takes that line off again.
    lines.push_back(DialogText(o, 22) + QStringLiteral("    ") + DialogText(o, 24));
    const int lineHeight = LineHeight(fonts.Message);
    int widest = 0;
    int extra = 0;
    for (const QString& line : lines) {
        const int width = TextWidth(line, fonts.Message);
        widest = std::max(widest, width + 16);
        if (width + 16 > limit)
            extra += (width - limit + 16) / limit + 1;
    }
    const int textWidth = std::min(widest, limit);
    int textHeight = (static_cast<int>(lines.size()) - 1 + extra) * lineHeight;
    // The face may wrap the message into more lines than counted: it gets them.
    textHeight = std::max(textHeight, LabelHeight(message_, fonts.Message, textWidth));
    PlaceWidget(text101_, 48, 8, textWidth, textHeight);
    const int width = std::max(textWidth + 2 * frame + 58, 340);
    // The fixed part already has room for 39 pixels of text, so only the height beyond that makes
    // the window taller.
    const int height = std::max(0, textHeight - 39) + 2 * frame + CaptionMetric() + 86 + bottom_;
    const QSize outer(width, height);
    const QRect area = OutcomeWorkArea(Session());
    const QSize client = outer - FrameExtra();
    const QSize fixed = LibraryLook() ? outer : client;
    setMinimumSize(fixed);
    setMaximumSize(fixed);
    SetOuterGeometry(QRect(CenteredIn(area, outer), outer));
}

// Places the controls from the client size, as offsets from the minimum of 466 by 252. It does
// nothing until a layout is complete, since the base class may report sizes earlier.
void TDetailedDialog::ClientResized(const QSize& size) {
    if (!laidOut_ || !tabs_)
        return;
    TMishapModuleOptionsEx& o = *Session().Options;
    const int cx = size.width();
    const int cy = size.height();
    const int dx = cx - kMinClientWidth;
    const int dy = cy - kMinClientHeight;
    const int b = bottom_;
    // The tabs end 6 pixels above the button row at any height. At the minimum with a bottom area
    // of 34 they span 52 to 180, and the buttons start at 252 - 34 - 32 = 186.
    PlaceWidget(tabs_, 4, 52, 451 + dx + 7, 131 + dy - b + 31);
    if (detailed_)
        PlaceWidget(text101_, 48, 8, 410 + dx, 42);
    const int w = buttonWidth_;
    const int y = cy - b - 32;
    terminate103_->setVisible(terminateShown_);
    PlaceWidget(terminate103_, 5, y, w, 25);
    const bool customShown = o.DialogFlags & dfCustomButton;
    PlaceWidget(custom105_, terminateShown_ ? w + 13 : 5, y, w, 25);
    int okX = (cx - w) / 2;
    // OK is centred unless the custom button reaches it. With 466 wide and buttons of 100, OK
    // would start at 183, but a custom button beside terminate ends at 213, so OK moves to 221.
    if (customShown && custom105_->geometry().right() + 1 >= okX)
        okX = custom105_->geometry().right() + 1 + 8;
    PlaceWidget(ok102_, okX, y, w, 25);
    const int half = (cx - 8) / 2;
    PlaceWidget(send3000_, 4, y + 34, half, checkHeight_);
    PlaceWidget(copy5000_, cx - half - 4, y + 34, half, checkHeight_);
    PlaceWidget(screenshot4000_, 23, y + 34 + checkHeight_, cx / 2, checkHeight_);
    const int linkWidth = TextWidth(DialogText(o, 25), Fonts().BoldUnderlined);
    // The link shares the right side with the copy box and drops to the second row when that box
    // is offered.
    const int linkTop = copyOffered_ ? y + 34 + checkHeight_ : y + 34;
    PlaceWidget(link_, cx - 4 - linkWidth, linkTop, linkWidth,
                std::max(13, LineHeight(Fonts().BoldUnderlined)));
    details104_->setVisible((o.DialogFlags & dfDetailsShown) && !Session().Outcome->ShownBefore);
    PlaceWidget(details104_, cx - w - 5, y, w, 25);
    recordShowState();
    fitPage();
}

// Keeps geometry_ ready for saving. The bounds are taken only in the normal detailed state;
// maximized or minimized, just the state changes and the last normal bounds survive. Compact
// bounds are never recorded.
void TDetailedDialog::recordShowState() {
    if (isMaximized()) {
        geometry_.ShowState = wsMaximized;
    } else if (isMinimized()) {
        geometry_.ShowState = wsMinimized;
    } else if (detailed_) {
        geometry_.ShowState = wsNormal;
        const QRect outer = OuterGeometry();
        geometry_.WidthRecorded = true;
        geometry_.Width = outer.width();
        geometry_.Height = outer.height();
        geometry_.Left = outer.left();
        geometry_.Top = outer.top();
    }
}

void TDetailedDialog::moveEvent(QMoveEvent* event) {
    TLookDialog::moveEvent(event);
    if (detailed_ && !isMaximized() && !isMinimized() && laidOut_) {
        const QRect outer = OuterGeometry();
        geometry_.Left = outer.left();
        geometry_.Top = outer.top();
    }
}

void TDetailedDialog::changeEvent(QEvent* event) {
    TLookDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && laidOut_)
        recordShowState();
}

void TDetailedDialog::ToggleMode() {
    // Saved before the flip, while geometry_ still describes the detailed window being left.
    if (detailed_)
        SaveDetailedPlacement(geometry_, bottom_);
    detailed_ = !detailed_;
    applyMode();
}

void TDetailedDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        escape();
        return;
    }
    TLookDialog::keyPressEvent(event);
}

// Leaves without an answer: the outcome is marked as cancelled, and nothing is to be sent or
// copied, whatever the boxes show.
void TDetailedDialog::escape() {
    TDialogChoices& outcome = *Session().Outcome;
    outcome.Send = false;
    outcome.Cancelled = true;
    outcome.CopyToClipboard = false;
    outcome.DialogKind = 0;
    done(Rejected);
}

void TDetailedDialog::reject() {
    // The close box is no answer, as Escape; the auto-close timer ends the dialog with the boxes
    // as they are, as OK does.
    if (!AutoClose().Expired()) {
        escape();
        return;
    }
    Session().Outcome->DialogKind = 0;
    done(Rejected);
}

void TDetailedDialog::done(int result) {
    // Runs before the base class ends the dialog, while the boxes and the page still exist.
    finish();
    TLookDialog::done(result);
}

// Collects the result, from done() or, if the dialog is destroyed without an answer, from the
// destructor. There the child widgets are still alive, as QWidget deletes them only later. The
// flag keeps the destructor from repeating the work after done().
void TDetailedDialog::finish() {
    if (finished_)
        return;
    finished_ = true;
    StopDialogTimers();
    TDialogChoices& outcome = *Session().Outcome;
    TMishapModuleOptionsEx& o = *Session().Options;
    outcome.Send = outcome.Send && send3000_->isChecked();
    outcome.AttachScreenshot = screenshot4000_->isChecked();
    outcome.CopyToClipboard = outcome.CopyToClipboard && copy5000_->isChecked();
    rememberChoices(o, outcome.Send, outcome.AttachScreenshot);
    destroyPage();
    if (detailed_)
        SaveDetailedPlacement(geometry_, bottom_);
}

} // namespace faultlog
