#include "grid/controls/edit/number_text.h"

#include "classlib/controls/popup.h"
#include "classlib/format/format_settings.h"
#include "platform/text_codec.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <vector>

namespace grid {

using namespace classlib;

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("NumberEdit", text);
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isSpace(char16_t c) {
    return c == u' ' || c == 0x00A0 || c == 0x202F;
}

char16_t wideOf(char c) {
    const std::u16string w = platform::ansiToWide(std::string(1, c));
    return w.size() == 1 ? w[0] : 0;
}

enum class Kind { Digit, Sign, Decimal, Group, Other, Junk };

Kind kindOf(char16_t c, const TNumberMarks& marks) {
    if (isDigit(c))
        return Kind::Digit;
    if (c == u'+' || c == u'-')
        return Kind::Sign;
    if (c == marks.decimal)
        return Kind::Decimal;
    if (marks.isGroup(c))
        return Kind::Group;
    if (marks.other != 0 && c == marks.other)
        return Kind::Other;
    return Kind::Junk;
}

QString quoted(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).trimmed();
}

QString mark(char16_t c) {
    return QString(QChar(c));
}

} // namespace

bool TNumberMarks::isGroup(char16_t c) const {
    return group != 0 && (c == group || (group == u' ' && isSpace(c)));
}

TNumberMarks NumberMarks() {
    const TFormatSettings& settings = FormatSettings();
    TNumberMarks marks;
    marks.decimal = wideOf(settings.DecimalSeparator);
    marks.group = wideOf(settings.ThousandSeparator);
    if (isSpace(marks.group))
        marks.group = u' ';
    if (marks.group == marks.decimal)
        marks.group = 0;
    if (marks.decimal == u'.' || marks.decimal == u',') {
        marks.other = marks.decimal == u'.' ? u',' : u'.';
        if (marks.other == marks.group)
            marks.other = 0;
    }
    return marks;
}

TNumberReading ReadNumberText(std::u16string_view text, bool allowFloat, bool allowSigns,
                              bool typing) {
    const TNumberMarks marks = NumberMarks();
    struct Char {
        Kind kind;
        char16_t c;
    };
    std::vector<Char> chars;
    bool decimalMet = false;
    for (const char16_t c : text) {
        const Kind kind = kindOf(c, marks);
        if (kind == Kind::Junk)
            continue;
        // A sign only first, a decimal mark only once (the first one counts even where it is
        // not taken).
        if (kind == Kind::Sign && (!allowSigns || !chars.empty()))
            continue;
        if (kind == Kind::Decimal) {
            const bool first = !decimalMet;
            decimalMet = true;
            if (!allowFloat || !first)
                continue;
        }
        chars.push_back({kind, c});
    }
    // A space groups only between digits (or after the last one, while typing): elsewhere it
    // belongs to the text around the number.
    if (marks.group == u' ') {
        std::vector<Char> kept;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (chars[i].kind == Kind::Group) {
                const bool digitBefore = !kept.empty() && kept.back().kind == Kind::Digit;
                const bool digitAfter = i + 1 < chars.size() && chars[i + 1].kind == Kind::Digit;
                if (!digitBefore || !(digitAfter || (typing && i + 1 == chars.size())))
                    continue;
            }
            kept.push_back(chars[i]);
        }
        chars.swap(kept);
    }
    TNumberReading reading;
    auto refuse = [&](const QString& why) {
        reading.refusal = why.toStdU16String();
        return reading;
    };
    constexpr size_t none = size_t(-1);
    size_t point = none;
    std::vector<size_t> others;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].kind == Kind::Decimal)
            point = i;
        else if (chars[i].kind == Kind::Other)
            others.push_back(i);
    }
    const QString all = quoted(text);
    if (!others.empty()) {
        const char16_t other = chars[others[0]].c;
        // Never grouping here, it may only be the decimal mark: once, where decimals are taken.
        if (others.size() > 1 || point != none || !allowFloat)
            return refuse(tr("\u201c%1\u201d is no number here: \u201c%2\u201d is neither the "
                             "decimal mark \u201c%3\u201d nor a thousands separator.")
                              .arg(all, mark(other), mark(marks.decimal)));
        const size_t at = others[0];
        size_t before = 0, after = 0;
        bool groupedBefore = false, groupedAfter = false;
        char16_t first = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (chars[i].kind == Kind::Digit) {
                if (i < at && first == 0)
                    first = chars[i].c;
                ++(i < at ? before : after);
            } else if (chars[i].kind == Kind::Group) {
                (i < at ? groupedBefore : groupedAfter) = true;
            }
        }
        // As thousands are grouped elsewhere: one to three digits (not a lone nought before
        // them), then groups of three.
        const bool mayGroup = !groupedBefore && !groupedAfter && before >= 1 && before <= 3 &&
                              first != u'0' && (typing ? after <= 3 : after == 3);
        if (mayGroup) {
            if (typing)
                return reading;
            return refuse(tr("\u201c%1\u201d can be read two ways: \u201c%2\u201d may group "
                             "thousands, and the decimal mark here is \u201c%3\u201d. Type "
                             "\u201c%3\u201d for decimals, or leave \u201c%2\u201d out.")
                              .arg(all, mark(other), mark(marks.decimal)));
        }
        chars[at].kind = Kind::Decimal;
        point = at;
        reading.note = tr("\u201c%1\u201d is read as the decimal mark \u201c%2\u201d.")
                           .arg(mark(other), mark(marks.decimal))
                           .toStdU16String();
    }
    // Grouping: between digits of the whole part, a first group of one to three digits (no
    // lone nought), every later one of three.
    size_t digits = 0;
    bool grouped = false;
    char16_t first = 0;
    auto groupEnds = [&](bool last) {
        if (!grouped)
            return digits >= 1 && digits <= 3 && first != u'0';
        return digits == 3 || (last && typing && digits < 3);
    };
    auto misplaced = [&](char16_t group) {
        return refuse(tr("\u201c%1\u201d is no number here: \u201c%2\u201d groups thousands in "
                         "threes, before the decimal mark \u201c%3\u201d.")
                          .arg(all, mark(group), mark(marks.decimal)));
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        const Char& ch = chars[i];
        if (ch.kind == Kind::Digit && (point == none || i < point)) {
            if (digits == 0 && !grouped)
                first = ch.c;
            ++digits;
        } else if (ch.kind == Kind::Group) {
            if ((point != none && i > point) || !groupEnds(false))
                return misplaced(ch.c);
            grouped = true;
            digits = 0;
        } else if (i == point && grouped && !groupEnds(false)) {
            return misplaced(marks.group);
        }
    }
    if (grouped && point == none && !groupEnds(true))
        return misplaced(marks.group);
    const char decimal = FormatSettings().DecimalSeparator;
    for (const Char& ch : chars) {
        if (ch.kind == Kind::Decimal)
            reading.number += decimal;
        else if (ch.kind != Kind::Group)
            reading.number += static_cast<char>(ch.c);
    }
    return reading;
}

std::u16string NumberKeyRefusal(char16_t key, TVlNumberEditOptions options,
                                std::u16string_view before, std::u16string_view after) {
    if (isDigit(key) || key < 0x20 || (options & eoAllowAll))
        return {};
    const TNumberMarks marks = NumberMarks();
    const QString shown = mark(key);
    QString why;
    switch (kindOf(key, marks)) {
    case Kind::Sign:
        if (options & eoAllowSigns)
            return {};
        why = tr("This number takes no sign: \u201c%1\u201d is left out.");
        break;
    case Kind::Decimal:
    case Kind::Other:
        if (!(options & eoAllowFloat)) {
            why = tr("This number takes whole numbers only: \u201c%1\u201d is left out.");
        } else if (key == marks.decimal &&
                   (before.find(marks.decimal) != std::u16string_view::npos ||
                    after.find(marks.decimal) != std::u16string_view::npos)) {
            why = tr("The number has its decimal mark already: \u201c%1\u201d is left out.");
        } else {
            return {};
        }
        break;
    case Kind::Group:
        return {};
    case Kind::Digit:
    case Kind::Junk:
        why = tr("Only digits go into this number: \u201c%1\u201d is left out.");
        break;
    }
    return why.arg(shown).toStdU16String();
}

std::u16string PastedNumber(std::u16string_view pasted, TVlNumberEditOptions options,
                            bool hasDecimal, bool atStart, std::u16string& refused) {
    const TNumberMarks marks = NumberMarks();
    const bool floats = (options & eoAllowFloat) != 0;
    const bool signs = (options & eoAllowSigns) != 0;
    std::u16string out;
    refused.clear();
    auto leaveOut = [&](char16_t c, const char* why) {
        if (refused.empty())
            refused = tr(why).arg(mark(c)).toStdU16String();
    };
    for (const char16_t c : pasted) {
        switch (kindOf(c, marks)) {
        case Kind::Digit:
            out += c;
            break;
        case Kind::Sign:
            if (signs && atStart && out.empty())
                out += c;
            else if (!signs)
                leaveOut(c, "This number takes no sign: \u201c%1\u201d is left out.");
            else
                leaveOut(c, "A sign goes only in front of the number: \u201c%1\u201d is left out.");
            break;
        case Kind::Decimal:
            if (!floats) {
                leaveOut(c, "This number takes whole numbers only: \u201c%1\u201d is left out.");
            } else if (hasDecimal) {
                leaveOut(c, "The number has its decimal mark already: \u201c%1\u201d is left out.");
            } else {
                out += c;
                hasDecimal = true;
            }
            break;
        case Kind::Other:
            // How it reads is told by the whole text, as for one typed.
            if (floats)
                out += c;
            else
                leaveOut(c, "This number takes whole numbers only: \u201c%1\u201d is left out.");
            break;
        case Kind::Group:
            // Any space of a desktop that groups with spaces goes in as the plain one.
            out += isSpace(c) ? u' ' : c;
            break;
        case Kind::Junk:
            // Spaces and line ends around a copied number are no part of it.
            if (!isSpace(c) && c >= 0x20)
                leaveOut(c, "Only digits go into this number: \u201c%1\u201d is left out.");
            break;
        }
    }
    return out;
}

// ---- TNumberHint --------------------------------------------------------------------------------

TNumberHint::TNumberHint() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { hide(); });
}

TNumberHint::~TNumberHint() {
    delete window_;
}

void TNumberHint::say(const TPoint& at, const std::u16string& text) {
    if (!window_) {
        window_ = HintWindowClass().Create(nullptr);
        window_->SetColor(ApplicationHints().HintColor);
    }
    const TRect size = window_->CalcHintRect(320, text);
    window_->ActivateHint(TRect(at.X, at.Y, at.X + size.Width(), at.Y + size.Height()), text);
    timer_.start(std::max(1000, ApplicationHints().HintHidePause));
}

void TNumberHint::hide() {
    if (window_ && window_->isVisible())
        window_->hide();
}

} // namespace grid
