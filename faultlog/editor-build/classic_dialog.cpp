/*
 * Shows the report dialog as one column of texts, fields and buttons and turns the user's answer
 * into the session's outcome. The constructor creates the widgets first, then runs down the column
 * with y, placing the parts the options call for and hiding the rest, and ends by sizing the
 * window and starting the timers. The ways out write their part of the outcome, if they have one,
 * and then call Finish, which takes over the address, the reproduce text and the terminate choice.
 * Finish can refuse an address and leave the dialog open, so calling it does not always end the
 * dialog.
 */
#include "faultlog/editor-build/classic_dialog.h"

#include "faultlog/core/dialog_settings.h"
#include "faultlog/core/events.h"
#include "faultlog/core/options.h"
#include "faultlog/core/text_helpers.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

namespace faultlog {
namespace {

constexpr int kLeft = 8;
constexpr int kColumn = 397;
constexpr int kBandHeight = 51;

// The white band at the top with its black frame and the error picture.
class TClassicBand : public QWidget {
public:
    explicit TClassicBand(QWidget* parent) : QWidget(parent), picture_(DialogPicture("MH_ERROR")) {
        setObjectName(QStringLiteral("band"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        // With a one-pixel pen drawRect paints one pixel past the given width and height, so the
        // rectangle is made one smaller to keep the frame inside.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        DrawTransparentPicture(p, QPoint(372, 9), picture_);
    }

private:
    QImage picture_;
};

TTextLabel* classicLabel(QWidget* parent, const char* id, const QString& text, const QFont& font) {
    auto* label = new TTextLabel(text, font, Qt::AlignLeft | Qt::AlignTop, parent);
    label->setObjectName(QLatin1String(id));
    return label;
}

// A text placed at (x, y) with its measured height + 1; y moves below it.
int placeText(TTextLabel* label, int x, int& y, int width) {
    const int h = LabelHeight(label->text(), label->font(), width);
    PlaceWidget(label, x, y, width, h + 1);
    y += h;
    return h;
}

bool looksLikeEmail(const std::string& address) {
    // Both signs must occur, in any order and place; a text with only one of them is refused.
    return address.find('@') != std::string::npos && address.find('.') != std::string::npos;
}

} // namespace

TClassicDialog::TClassicDialog(TDialogSession& session)
    : TLookDialog(kClassicDialogName, session, false, false) {
    TMishapModuleOptionsEx& o = *session.Options;
    TDialogChoices& outcome = *session.Outcome;
    QWidget* client = Client();
    const TDialogFonts& fonts = Fonts();
    SetCaption(DialogText(o, 3));
    SetTopMost(o.DialogFlags & 0x20);
    sendOffered_ = SendOffered(session);

    band_ = new TClassicBand(client);
    header102_ = classicLabel(client, "102", DialogText(o, 26), fonts.Bold);
    message103_ = classicLabel(client, "103", DialogMessage(session), fonts.Message);
    terminate104_ = new QCheckBox(client);
    terminate104_->setObjectName(QStringLiteral("104"));
    terminate104_->setFont(fonts.Message);
    plea105_ = classicLabel(client, "105", DialogText(o, 29), fonts.Bold);
    report106_ = classicLabel(client, "106", DialogText(o, 30), fonts.Message);
    // Exactly one blank at the end keeps the text apart from the link, which is placed right
    // behind it.
    details107_ =
        classicLabel(client, "107", DialogText(o, 31).trimmed() + QLatin1Char(' '), fonts.Message);
    link_ = new TLinkText(DialogText(o, 32), fonts.Underlined, QColor(0, 0, 255), client);
    link_->OnClick = [this] { FollowLink(); };
    reproduce108_ = classicLabel(client, "108", DialogText(o, 33), fonts.Message);
    reproduce109_ = new QPlainTextEdit(client);
    reproduce109_->setObjectName(QStringLiteral("109"));
    reproduce109_->setFont(fonts.Text);
    reproduce109_->setTabChangesFocus(true);
    reproduce109_->setPlainText(platform::fromAnsi(o.ReproduceText));
    email110_ = classicLabel(client, "110", DialogText(o, 34) + QLatin1Char(' '), fonts.Message);
    email111_ = new QLineEdit(client);
    email111_->setObjectName(QStringLiteral("111"));
    email111_->setFont(fonts.Message);
    email111_->setText(platform::fromAnsi(ReadUserEmailSetting()));
    custom1002_ = new QPushButton(DialogText(o, 21), client);
    custom1002_->setObjectName(QStringLiteral("1002"));
    send1000_ = new QPushButton(DialogText(o, 35), client);
    send1000_->setObjectName(QStringLiteral("1000"));
    dontSend1001_ = new QPushButton(client);
    dontSend1001_->setObjectName(QStringLiteral("1001"));
    for (QPushButton* b : {custom1002_, send1000_, dontSend1001_}) {
        b->setFont(fonts.Message);
        // An auto-default button would take over Enter when it gets the focus; with this off,
        // Enter stays with the button made default below.
        b->setAutoDefault(false);
    }
    if (sendOffered_) {
        send1000_->setDefault(true);
    } else {
        send1000_->hide();
        send1000_->setEnabled(false);
        dontSend1001_->setDefault(true);
    }

    // The layout: a column from x 8, 397 wide; y runs down.
    const int clientWidth = kWidth - FrameExtra().width();
    PlaceWidget(band_, 0, 0, clientWidth, kBandHeight);
    const int headerHeight = LabelHeight(header102_->text(), fonts.Bold, 356);
    // The header is centred in the band: 21 high, it stands at (51 - 21) / 2 = 15, and one taller
    // than the band starts at the top. Its 356 pixels end at x 364, short of the picture at 372.
    PlaceWidget(header102_, kLeft, std::max(0, (kBandHeight - headerHeight) / 2), 356,
                headerHeight + 1);
    int y = 59;
    placeText(message103_, kLeft, y, kColumn);
    if (TerminateOffered(session)) {
        y += 10;
        terminate104_->setText(DialogText(o, o.TerminateBtnOperation == 1 ? 28 : 27));
        const int h = std::max(LabelHeight(terminate104_->text(), fonts.Message, kColumn - 20),
                               terminate104_->sizeHint().height());
        PlaceWidget(terminate104_, kLeft, y, kColumn, h);
        y += h;
    } else {
        // Finish looks at this hidden state, so a box that was not offered cannot ask for
        // termination.
        terminate104_->hide();
    }
    if (sendOffered_) {
        y += 10;
        placeText(plea105_, kLeft, y, kColumn);
        y += 2;
        placeText(report106_, kLeft, y, kColumn);
    } else {
        plea105_->hide();
        report106_->hide();
    }
    if (o.DialogFlags & 0x08) {
        y += 12;
        const int w = std::min(TextWidth(details107_->text(), fonts.Message), kColumn);
        // Measured in the column's width: the exact text width would count a second line.
        const int h = LabelHeight(details107_->text(), fonts.Message, std::max(w, 356));
        PlaceWidget(details107_, kLeft, y, w, h + 1);
        const int linkWidth = std::min(TextWidth(DialogText(o, 32), fonts.Underlined), kColumn);
        const int linkHeight = std::max(LabelHeight(DialogText(o, 32), fonts.Underlined, 356), h);
        // A text of 150 with a link of 200 takes 350 and stays on one line, the link at x 158; 250
        // with 200 exceeds 397 and sends the link below.
        if (w + linkWidth <= kColumn) {
            PlaceWidget(link_, kLeft + w, y, linkWidth, linkHeight);
        } else {
            // A long translation: the link goes under its text rather than past the edge.
            y += h;
            PlaceWidget(link_, kLeft, y, linkWidth, linkHeight);
        }
        y += h;
    } else {
        details107_->hide();
        link_->hide();
    }
    bool reproduceShown = false;
    if (o.LogOptions & loAppendReproduceText) {
        reproduceShown = true;
        y += 12;
        placeText(reproduce108_, kLeft, y, kColumn);
        y += 2;
        const int h = 8 * kBorderMetric + 4 * LineHeight(fonts.Text) + 4;
        PlaceWidget(reproduce109_, kLeft, y, kColumn, h);
        // Four pixels less than the field's height: with the 12 added by the next part, 8 are left
        // between them.
        y += h - 4;
    } else {
        reproduce108_->hide();
        reproduce109_->hide();
    }
    bool emailShown = false;
    // Where sending is offered, the address is asked for unless the mail client is the only way
    // set. A hidden field keeps the stored address, and Finish reads it all the same.
    if (sendOffered_ && (o.EMailSendOptions != esoEmailClient || o.WebUploadKind != 0)) {
        emailShown = true;
        y += 12;
        const int w = TextWidth(email110_->text(), fonts.Message);
        const int fieldHeight =
            std::max(LineHeight(fonts.Message) + 8 * kBorderMetric, email111_->sizeHint().height());
        PlaceWidget(email111_, kLeft + w, y, kColumn - w, fieldHeight);
        const int labelTop = y + (fieldHeight - LineHeight(fonts.Message)) / 2;
        PlaceWidget(email110_, kLeft, labelTop, w, LineHeight(fonts.Message) + 1);
        y += std::max(fieldHeight, 4 * kBorderMetric + LineHeight(fonts.Message));
    } else {
        email110_->hide();
        email111_->hide();
    }
    y += 12;
    const int lineHeight =
        reproduceShown && !emailShown ? LineHeight(fonts.Text) : LineHeight(fonts.Message);
    const int buttonHeight = std::max(4 * kBorderMetric + 6 + lineHeight, 23);
    const int dontWidth = ButtonWidthFor(DialogText(o, 36), fonts.Message);
    const int sendWidth = ButtonWidthFor(DialogText(o, 35), fonts.Message);
    PlaceWidget(custom1002_, kLeft, y, ButtonWidthFor(DialogText(o, 21), fonts.Message),
                buttonHeight);
    custom1002_->setVisible(o.DialogFlags & 0x200);
    dontSend1001_->setText(outcome.Send && sendOffered_ ? DialogText(o, 36) : DialogText(o, 17));
    PlaceWidget(dontSend1001_, kLeft + kColumn - dontWidth, y, dontWidth, buttonHeight);
    // With widths of 90 and 100 the right button stands at 315 and this one runs from 207 to 307,
    // which leaves 8 between them.
    PlaceWidget(send1000_, kColumn - dontWidth - sendWidth, y, sendWidth, buttonHeight);
    buttonTop_ = y;

    const QSize outer(kWidth, kFrameMetric + buttonHeight + CaptionMetric() + y + 10);
    // The fixed size is the client's, so the frame comes off; SetOuterGeometry is given the size
    // with the frame.
    setFixedSize(outer - FrameExtra());
    SetOuterGeometry(QRect(CenteredIn(ForegroundWorkArea(), outer), outer));

    connect(send1000_, &QPushButton::clicked, this, [this] {
        Session().Outcome->Send = true;
        Session().Outcome->DialogKind = 0;
        Finish();
    });
    connect(dontSend1001_, &QPushButton::clicked, this, [this] {
        // Where sending was offered, this click means no. Where it was not, the button only closes
        // the dialog, and a Send set beforehand stays true.
        Session().Outcome->Send = Session().Outcome->Send && !sendOffered_;
        Session().Outcome->DialogKind = 0;
        Finish();
    });
    connect(custom1002_, &QPushButton::clicked, this, [this] {
        bool close = false;
        FireCustomButtonClick(close);
        if (close)
            Finish();
    });
    for (QPushButton* b : {custom1002_, send1000_, dontSend1001_})
        connect(b, &QPushButton::clicked, this, [this] { AutoClose().Restart(); });
    (sendOffered_ ? send1000_ : dontSend1001_)->setFocus();
    StartDialogTimers();
}

void TClassicDialog::FollowLink() {
    // The link leaves Send as it is and is told from the other ways out by kind 3, where the send
    // buttons, Escape and the close box set 0.
    Session().Outcome->DialogKind = 3;
    Finish();
}

// Returns false with the dialog still open when the field holds something that does not look like
// an address; an empty field is accepted, and the stored setting is then not written here.
bool TClassicDialog::Finish() {
    TDialogSession& s = Session();
    const std::string email = Trim(platform::toAnsi(email111_->text()));
    SetUserEmailAddress(email);
    if (looksLikeEmail(email)) {
        s.Options->SetSMTPFrom(email);
        if (s.Record)
            SetRecordEmail(*s.Record, email);
        WriteUserEmailSetting(email);
    } else if (!email.empty()) {
        platform::MessageBox(DialogText(*s.Options, 157), DialogText(*s.Options, 2),
                             platform::MB_OK | platform::MB_ICONHAND);
        return false;
    }
    s.Options->ReproduceText = Trim(platform::toAnsi(reproduce109_->toPlainText()));
    TDialogChoices& outcome = *s.Outcome;
    // A request made earlier stands unless the user cancelled; otherwise the box must be offered
    // and ticked, again without a cancel. isHidden tells whether the box itself was hidden, so the
    // test holds even when the dialog is not on the screen.
    outcome.TerminateRequested =
        outcome.TerminateRequested
            ? !outcome.Cancelled
            : !terminate104_->isHidden() && terminate104_->isChecked() && !outcome.Cancelled;
    StopDialogTimers();
    finished_ = true;
    QDialog::done(Accepted);
    return true;
}

void TClassicDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        escape();
        return;
    }
    TLookDialog::keyPressEvent(event);
}

void TClassicDialog::escape() {
    TDialogChoices& outcome = *Session().Outcome;
    outcome.Send = false;
    outcome.Cancelled = true;
    outcome.DialogKind = 0;
    Finish();
}

// QDialog's close event calls this and ignores the close if the dialog is still visible
// afterwards, so a refusal by Finish keeps it open.
void TClassicDialog::reject() {
    // The close box is no answer, as Escape; the auto-close timer ends the dialog as it is.
    if (!AutoClose().Expired()) {
        escape();
        return;
    }
    Session().Outcome->DialogKind = 0;
    Finish();
}

void RunClassicDialog(TDialogSession& session) {
    TClassicDialog dialog(session);
    dialog.show();
    dialog.exec();
    // The event loop can end without Finish, for instance when the application quits; the outcome
    // is then handed to NoAnswer.
    if (!dialog.Finished())
        NoAnswer(*session.Outcome);
}

} // namespace faultlog
