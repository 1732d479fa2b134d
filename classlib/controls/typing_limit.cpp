#include "classlib/controls/typing_limit.h"

#include "classlib/controls/password_char.h"
#include "classlib/controls/popup.h"
#include "classlib/metadata/control_metadata.h"
#include "platform/ansi_letters.h"
#include "platform/text_codec.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QValidator>
#include <algorithm>

namespace classlib {

namespace {

const char* const kTypingLimit = "kxTypingLimit";
constexpr int kNoLimit = 32767; // QLineEdit's own

// A form's translation of a text: a hidden label of that name on the edit's form or a form
// around it.
QString formText(const QWidget* w, const char* name) {
    for (; w; w = w->parentWidget())
        for (const QObject* child : w->children())
            if (!child->isWidgetType() && child->objectName() == QLatin1String(name) &&
                className(child) == QLatin1String("TLabel"))
                return child->property("text").toString();
    return {};
}

// %1, %2 and %3 replaced in one pass: the text left out may hold a "%2" of its own.
QString filledIn(const QString& text, const QString (&values)[3]) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'3') {
            out += values[text[i + 1].unicode() - u'1'];
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// The limit itself. The text accepted last (the program's or the user's) gives the room: a
// change may make the text longer only while it stays within the limit.
class TypingLimiter : public QValidator {
public:
    explicit TypingLimiter(QLineEdit* edit)
        : QValidator(edit), edit_(edit), accepted_(edit->text()) {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { accepted_ = t; });
        hideTimer_.setSingleShot(true);
        connect(&hideTimer_, &QTimer::timeout, this, [this] {
            if (hint_)
                hint_->hide();
        });
    }
    ~TypingLimiter() override { delete hint_.data(); }

    int limit = 0;
    // The limit counts digits, not bytes.
    bool digits = false;
    // Set while the program shows a text: it is taken whole.
    bool showing = false;
    // The text the program showed last: taken again whole (an undo back to it).
    QString shown;

    State validate(QString& input, int& pos) const override {
        if (showing || input == shown)
            return Acceptable;
        const size_t room = std::max(size_t(limit), lengthOf(accepted_));
        if (lengthOf(input) <= room)
            return Acceptable;
        // What the change put in: the text before it and after it are the accepted text's.
        qsizetype tail = input.size() - pos;
        if (tail < 0 || tail > accepted_.size() || input.right(tail) != accepted_.right(tail)) {
            tail = 0;
            while (tail < input.size() && tail < accepted_.size() &&
                   input[input.size() - 1 - tail] == accepted_[accepted_.size() - 1 - tail])
                ++tail;
        }
        qsizetype head = 0;
        const qsizetype headRoom = std::min(input.size(), accepted_.size()) - tail;
        while (head < headRoom && input[head] == accepted_[head])
            ++head;
        const QString put = input.mid(head, input.size() - head - tail);
        const size_t kept = lengthOf(input.left(head) + input.right(tail));
        // Whole letters from the start of what was put in, as long as they fit.
        qsizetype taken = 0;
        size_t length = kept;
        while (taken < put.size()) {
            const qsizetype units = put[taken].isHighSurrogate() && taken + 1 < put.size() ? 2 : 1;
            const size_t letter = lengthOf(put.mid(taken, units));
            if (length + letter > room)
                break;
            length += letter;
            taken += units;
        }
        refuse(put.mid(taken));
        if (taken == 0)
            return Invalid;
        input = input.left(head) + put.left(taken) + input.right(tail);
        pos = int(head + taken);
        return Acceptable;
    }

private:
    size_t lengthOf(const QString& text) const {
        if (!digits)
            return platform::ansiLength(text);
        return size_t(std::count_if(text.begin(), text.end(), [](QChar c) {
            return c.category() == QChar::Number_DecimalDigit;
        }));
    }

    void refuse(const QString& leftOut) const {
        const bool multiByte = platform::isMultiByte() && !digits;
        const bool hidden = HidesText(edit_);
        QString text = formText(edit_, hidden      ? kTypingLimitHiddenText
                                       : digits    ? kTypingLimitDigitsText
                                       : multiByte ? kTypingLimitBytesText
                                                   : kTypingLimitText);
        if (text.isEmpty())
            text = hidden   ? TypingLimitHiddenRefusal()
                   : digits ? TypingLimitDigitsRefusal()
                            : TypingLimitRefusal(multiByte);
        // A translation of the hidden text may still name the code page or what was left out.
        const QString why =
            hidden ? filledIn(text, {QString::number(limit), QString(), QString()})
                   : filledIn(text, {QString::number(limit),
                                     QString::fromStdString(platform::charsetName()), leftOut});
        if (!hint_) {
            hint_ = HintWindowClass().Create(nullptr);
            hint_->SetColor(ApplicationHints().HintColor);
        }
        const std::u16string said = why.toStdU16String();
        const TRect size = hint_->CalcHintRect(320, said);
        const QPoint at = edit_ ? edit_->mapToGlobal(QPoint(0, edit_->height())) : QPoint();
        hint_->ActivateHint(TRect(at.x(), at.y(), at.x() + size.Width(), at.y() + size.Height()),
                            said);
        hideTimer_.start(std::max(3000, ApplicationHints().HintHidePause));
    }

    QPointer<QLineEdit> edit_;
    QString accepted_;
    mutable QPointer<THintWindow> hint_;
    mutable QTimer hideTimer_;
};

TypingLimiter* limiterOf(const QLineEdit* edit) {
    return dynamic_cast<TypingLimiter*>(const_cast<QValidator*>(edit->validator()));
}

} // namespace

QString TypingLimitRefusal(bool multiByte) {
    return multiByte
               ? QCoreApplication::translate(
                     "TypingLimit", "This text takes at most %1 bytes in code page %2 of this "
                                    "desktop, where a letter may take two: \"%3\" is left "
                                    "out.")
               : QCoreApplication::translate(
                     "TypingLimit", "This text takes at most %1 letters: \"%3\" is left out.");
}

QString TypingLimitDigitsRefusal() {
    return QCoreApplication::translate("TypingLimit",
                                       "This number takes at most %1 digits: \"%3\" is left out.");
}

QString TypingLimitHiddenRefusal() {
    return QCoreApplication::translate("TypingLimit",
                                       "This text is full: what was typed beyond it is left out.");
}

void SetTypingLimit(QLineEdit* edit, int limit, bool digits) {
    limit = limit > 0 && limit < kNoLimit ? limit : 0;
    edit->setProperty(kTypingLimit, limit);
    TypingLimiter* limiter = limiterOf(edit);
    if (limit == 0) {
        if (limiter) {
            edit->setValidator(nullptr);
            delete limiter;
        }
        return;
    }
    if (!limiter) {
        limiter = new TypingLimiter(edit);
        limiter->shown = edit->text();
        edit->setValidator(limiter);
    }
    limiter->limit = limit;
    limiter->digits = digits;
    // The limiter counts bytes, Qt's own maximum characters: that one never cuts.
    edit->setMaxLength(kNoLimit);
}

int TypingLimit(const QLineEdit* edit) {
    return edit->property(kTypingLimit).toInt();
}

void ShowWhole(QLineEdit* edit, const QString& text) {
    // Qt cuts a text set beyond its maximum length.
    if (text.size() > edit->maxLength())
        edit->setMaxLength(int(text.size()));
    TypingLimiter* limiter = limiterOf(edit);
    if (!limiter) {
        edit->setText(text);
        return;
    }
    limiter->shown = text;
    limiter->showing = true;
    edit->setText(text);
    limiter->showing = false;
}

} // namespace classlib
