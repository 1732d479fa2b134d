#include "report/controls/richtext/rich_text_format.h"

#include "classlib/canvas/font_engine.h"
#include "classlib/canvas/gdi.h"
#include "platform/text_codec.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextList>
#include <algorithm>
#include <map>
#include <vector>

namespace report {

namespace {

constexpr int kTwipsPerInch = 1440;
// The rich edit keeps at most 32 tab stops a paragraph. More would be copied into every group
// and every paragraph: a few kilobytes of them, in a few thousand groups, take gigabytes.
constexpr size_t kMaxTabStops = 32;
// Groups deeper than this share their parent's state instead of keeping a copy of their own,
// which a text of nothing but opening braces would otherwise hold for each of them.
constexpr size_t kMaxGroupDepth = 256;
// A run this long without a place to break a line is no word of any language (an encoded
// block, a row of one character): Qt's layout walks to a word's end again for every line it
// cuts from it, so that such runs cost their length squared. A document that holds one is laid
// out breaking lines at any character, which takes the same lines from the run.
constexpr int kLongestWord = 1000;
// Block margins are given in the layout's 96-per-inch pixels.
constexpr double kTwipsPerPixel = 15.0;

// Windows code page 1252 where it differs from Latin-1.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t fromCp1252(int byte) {
    return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t(byte);
}

struct RtfState {
    bool bold = false, italic = false, underline = false, strike = false;
    int font = -1;      // index into the font table, -1: the document's
    int halfPoints = 0; // 0: the document's size
    int color = 0;      // 0: automatic
    Qt::Alignment align = Qt::AlignLeft;
    int li = 0, ri = 0, fi = 0; // twips
    std::vector<int> tabs;      // twips
    int ucSkip = 1;
    enum Dest { Text, FontTable, ColorTable, Skip } dest = Text;
};

bool isSkippedDestination(const std::string& w) {
    static const char* const names[] = {"info",         "stylesheet",
                                        "pict",         "header",
                                        "footer",       "headerl",
                                        "headerr",      "headerf",
                                        "footerl",      "footerr",
                                        "footerf",      "object",
                                        "listtable",    "listoverridetable",
                                        "rsidtbl",      "generator",
                                        "themedata",    "colorschememapping",
                                        "latentstyles", "datastore",
                                        "xmlnstbl",     "filetbl",
                                        "revtbl",       "fldinst",
                                        "footnote",     "annotation",
                                        "private"};
    for (const char* n : names)
        if (w == n)
            return true;
    return false;
}

class RtfReader {
public:
    RtfReader(const std::string& src, QTextDocument& doc) : src_(src), cursor_(&doc) {}

    void run() {
        size_t i = 0;
        std::vector<RtfState> stack;
        RtfState st;
        size_t sharedGroups = 0; // open groups past kMaxGroupDepth
        int skipChars = 0;
        auto takeChar = [&](char16_t c) {
            if (skipChars > 0) {
                --skipChars;
                return;
            }
            if (st.dest == RtfState::Text)
                text_ += QChar(c);
            else if (st.dest == RtfState::FontTable)
                fontName_ += QChar(c);
        };
        while (i < src_.size()) {
            const char c = src_[i];
            if (c == '{') {
                flush(st);
                if (stack.size() < kMaxGroupDepth)
                    stack.push_back(st);
                else
                    ++sharedGroups;
                ++i;
                continue;
            }
            if (c == '}') {
                flush(st);
                if (st.dest == RtfState::FontTable && !fontName_.isEmpty())
                    endFontEntry();
                if (sharedGroups > 0) {
                    --sharedGroups;
                } else {
                    if (stack.empty())
                        break;
                    st = stack.back();
                    stack.pop_back();
                    if (stack.empty())
                        break; // the document's group ends the text
                }
                skipChars = 0;
                ++i;
                continue;
            }
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c != '\\') {
                if (st.dest == RtfState::ColorTable && c == ';') {
                    colors_.push_back(pending_);
                    pending_ = QColor(0, 0, 0);
                } else if (st.dest == RtfState::FontTable && c == ';') {
                    endFontEntry();
                } else if (st.dest != RtfState::Skip) {
                    takeChar(fromCp1252(static_cast<unsigned char>(c)));
                }
                ++i;
                continue;
            }
            // A control symbol or word.
            ++i;
            if (i >= src_.size())
                break;
            const char s = src_[i];
            if (!std::isalpha(static_cast<unsigned char>(s))) {
                ++i;
                if (s == '\'') {
                    const std::string hex = src_.substr(i, 2);
                    i += std::min<size_t>(2, src_.size() - i);
                    bool ok = false;
                    const int v = QString::fromStdString(hex).toInt(&ok, 16);
                    if (ok && st.dest != RtfState::Skip)
                        takeChar(fromCp1252(v));
                } else if (s == '*') {
                    // "{\*\name ...}": a destination we need not know.
                    st.dest = RtfState::Skip;
                } else if (s == '~') {
                    takeChar(0x00A0);
                } else if (s == '_') {
                    takeChar(0x2011);
                } else if (s == '\\' || s == '{' || s == '}') {
                    takeChar(char16_t(s));
                } else if (s == '\r' || s == '\n') {
                    if (st.dest == RtfState::Text)
                        paragraph(st);
                }
                continue;
            }
            size_t j = i;
            while (j < src_.size() && std::isalpha(static_cast<unsigned char>(src_[j])))
                ++j;
            const std::string word = src_.substr(i, j - i);
            bool hasArg = false;
            long arg = 0;
            size_t k = j;
            if (k < src_.size() &&
                (src_[k] == '-' || std::isdigit(static_cast<unsigned char>(src_[k])))) {
                const bool neg = src_[k] == '-';
                if (neg)
                    ++k;
                while (k < src_.size() && std::isdigit(static_cast<unsigned char>(src_[k])) &&
                       arg < 100000000) {
                    arg = arg * 10 + (src_[k] - '0');
                    ++k;
                }
                while (k < src_.size() && std::isdigit(static_cast<unsigned char>(src_[k])))
                    ++k;
                hasArg = k > j + (neg ? 1 : 0);
                if (neg)
                    arg = -arg;
            }
            if (k < src_.size() && src_[k] == ' ')
                ++k;
            i = k;
            if (st.dest == RtfState::Skip)
                continue;
            if (skipChars > 0 && word != "u") {
                // A control word stands for one skipped character after "\u".
                --skipChars;
                continue;
            }
            controlWord(word, hasArg, arg, st, skipChars);
        }
        flush(st);
    }

private:
    void endFontEntry() {
        QString name = fontName_.trimmed();
        if (name.endsWith(';'))
            name.chop(1);
        if (currentFont_ >= 0)
            fonts_[currentFont_] = name;
        fontName_.clear();
    }

    void controlWord(const std::string& w, bool hasArg, long arg, RtfState& st, int& skipChars) {
        const bool on = !hasArg || arg != 0;
        if (st.dest == RtfState::FontTable) {
            if (w == "f")
                currentFont_ = int(arg);
            return;
        }
        if (st.dest == RtfState::ColorTable) {
            if (w == "red")
                pending_.setRed(int(std::clamp(arg, 0L, 255L)));
            else if (w == "green")
                pending_.setGreen(int(std::clamp(arg, 0L, 255L)));
            else if (w == "blue")
                pending_.setBlue(int(std::clamp(arg, 0L, 255L)));
            return;
        }
        if (w == "fonttbl") {
            flush(st);
            st.dest = RtfState::FontTable;
        } else if (w == "colortbl") {
            flush(st);
            st.dest = RtfState::ColorTable;
            colors_.clear();
        } else if (isSkippedDestination(w)) {
            flush(st);
            st.dest = RtfState::Skip;
        } else if (w == "par") {
            paragraph(st);
        } else if (w == "line") {
            text_ += QChar(QChar::LineSeparator);
        } else if (w == "tab") {
            text_ += QChar('\t');
        } else if (w == "u") {
            long v = arg;
            if (v < 0)
                v += 65536;
            if (hasArg && v >= 0 && v < 65536)
                text_ += QChar(char16_t(v));
            skipChars = st.ucSkip;
        } else if (w == "uc") {
            st.ucSkip = int(std::clamp(arg, 0L, 10L));
        } else if (w == "emdash" || w == "endash" || w == "bullet" || w == "lquote" ||
                   w == "rquote" || w == "ldblquote" || w == "rdblquote") {
            static const std::map<std::string, char16_t> sym = {
                {"emdash", 0x2014}, {"endash", 0x2013},    {"bullet", 0x2022},   {"lquote", 0x2018},
                {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}};
            text_ += QChar(sym.at(w));
        } else {
            // Formatting: flush the text so far under the old state first.
            flush(st);
            if (w == "b")
                st.bold = on;
            else if (w == "i")
                st.italic = on;
            else if (w == "ul")
                st.underline = on;
            else if (w == "ulnone")
                st.underline = false;
            else if (w == "strike")
                st.strike = on;
            else if (w == "f")
                st.font = int(arg);
            else if (w == "fs")
                st.halfPoints = int(std::clamp(arg, 0L, 3276L));
            else if (w == "cf")
                st.color = int(std::max(0L, arg));
            else if (w == "plain") {
                st.bold = st.italic = st.underline = st.strike = false;
                st.font = -1;
                st.halfPoints = 0;
                st.color = 0;
            } else if (w == "pard") {
                st.align = Qt::AlignLeft;
                st.li = st.ri = st.fi = 0;
                st.tabs.clear();
            } else if (w == "ql")
                st.align = Qt::AlignLeft;
            else if (w == "qc")
                st.align = Qt::AlignHCenter;
            else if (w == "qr")
                st.align = Qt::AlignRight;
            else if (w == "qj")
                st.align = Qt::AlignJustify;
            else if (w == "li")
                st.li = int(std::clamp(arg, -31680L, 31680L));
            else if (w == "ri")
                st.ri = int(std::clamp(arg, -31680L, 31680L));
            else if (w == "fi")
                st.fi = int(std::clamp(arg, -31680L, 31680L));
            else if (w == "tx" && st.tabs.size() < kMaxTabStops)
                st.tabs.push_back(int(std::clamp(arg, 0L, 31680L)));
        }
    }

    QTextCharFormat charFormat(const RtfState& st) const {
        QTextCharFormat f;
        if (st.bold)
            f.setFontWeight(QFont::Bold);
        if (st.italic)
            f.setFontItalic(true);
        if (st.underline)
            f.setFontUnderline(true);
        if (st.strike)
            f.setFontStrikeOut(true);
        if (auto it = fonts_.find(st.font); it != fonts_.end() && !it->second.isEmpty())
            f.setFontFamilies(QStringList{it->second});
        if (st.halfPoints > 0)
            f.setFontPointSize(st.halfPoints / 2.0);
        if (st.color > 0 && st.color < int(colors_.size()))
            f.setForeground(colors_[size_t(st.color)]);
        return f;
    }

    QTextBlockFormat blockFormat(const RtfState& st) const {
        QTextBlockFormat b;
        b.setAlignment(st.align);
        b.setLeftMargin(st.li / kTwipsPerPixel);
        b.setRightMargin(st.ri / kTwipsPerPixel);
        b.setTextIndent(st.fi / kTwipsPerPixel);
        QList<QTextOption::Tab> tabs;
        for (int t : st.tabs)
            tabs.append(QTextOption::Tab(t / kTwipsPerPixel, QTextOption::LeftTab));
        b.setTabPositions(tabs);
        return b;
    }

    void flush(const RtfState& st) {
        if (st.dest != RtfState::Text || text_.isEmpty())
            return;
        cursor_.setBlockFormat(blockFormat(st));
        cursor_.insertText(text_, charFormat(st));
        text_.clear();
    }

    void paragraph(const RtfState& st) {
        flush(st);
        cursor_.setBlockFormat(blockFormat(st));
        cursor_.insertBlock(blockFormat(st));
    }

    const std::string& src_;
    QTextCursor cursor_;
    QString text_;
    QString fontName_;
    int currentFont_ = -1;
    std::map<int, QString> fonts_;
    std::vector<QColor> colors_{QColor()};
    QColor pending_{0, 0, 0};
};

// RTF text of a string: specials escaped, everything past ASCII as "\u" with a "?" fallback.
std::string escaped(const QString& s) {
    std::string out;
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c == QChar::LineSeparator) {
            out += "\\line ";
        } else if (c == 0x00A0) {
            out += "\\~";
        } else if (c >= 0x20 && c < 0x80) {
            out += char(c);
        } else if (c >= 0x80) {
            out += "\\u" + std::to_string(int16_t(c)) + "?";
        }
    }
    return out;
}

} // namespace

bool BkIsRichText(const std::string& text) {
    const size_t at = text.find_first_not_of(" \t\r\n");
    return at != std::string::npos && text.compare(at, 5, "{\\rtf") == 0;
}

void BkReadRichText(const std::string& rtf, QTextDocument& doc) {
    doc.clear();
    if (!BkIsRichText(rtf)) {
        QString plain = platform::fromAnsi(rtf);
        plain.replace("\r\n", "\n");
        if (plain.endsWith('\n'))
            plain.chop(1);
        doc.setPlainText(plain);
        return;
    }
    RtfReader(rtf, doc).run();
}

std::string BkWriteRichText(const QTextDocument& doc) {
    // Tables first: fonts and colours the text uses.
    std::vector<QString> fonts{doc.defaultFont().family()};
    std::vector<QColor> colors;
    auto fontIndex = [&](const QString& f) {
        for (size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i] == f)
                return int(i);
        fonts.push_back(f);
        return int(fonts.size() - 1);
    };
    auto colorIndex = [&](const QColor& c) {
        for (size_t i = 0; i < colors.size(); ++i)
            if (colors[i] == c)
                return int(i) + 1;
        colors.push_back(c);
        return int(colors.size());
    };
    std::string body;
    const double defaultPoints =
        doc.defaultFont().pointSizeF() > 0 ? doc.defaultFont().pointSizeF() : 10;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat bf = block.blockFormat();
        body += "\\pard";
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            body += "\\qc";
        else if (a & Qt::AlignRight)
            body += "\\qr";
        else if (a & Qt::AlignJustify)
            body += "\\qj";
        if (const int li = qRound(bf.leftMargin() * kTwipsPerPixel))
            body += "\\li" + std::to_string(li);
        if (const int ri = qRound(bf.rightMargin() * kTwipsPerPixel))
            body += "\\ri" + std::to_string(ri);
        if (const int fi = qRound(bf.textIndent() * kTwipsPerPixel))
            body += "\\fi" + std::to_string(fi);
        for (const QTextOption::Tab& t : bf.tabPositions())
            body += "\\tx" + std::to_string(qRound(t.position * kTwipsPerPixel));
        body += ' ';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const QTextCharFormat f = frag.charFormat();
            const QFont font = f.font();
            body += "{\\plain";
            const QStringList families = f.fontFamilies().toStringList();
            body +=
                "\\f" + std::to_string(fontIndex(families.isEmpty() ? fonts[0] : families.first()));
            const double pts = f.fontPointSize() > 0 ? f.fontPointSize() : defaultPoints;
            body += "\\fs" + std::to_string(qRound(pts * 2));
            if (font.bold())
                body += "\\b";
            if (font.italic())
                body += "\\i";
            if (font.underline())
                body += "\\ul";
            if (font.strikeOut())
                body += "\\strike";
            if (f.hasProperty(QTextFormat::ForegroundBrush))
                body += "\\cf" + std::to_string(colorIndex(f.foreground().color()));
            body += ' ' + escaped(frag.text()) + '}';
        }
        if (block.next().isValid())
            body += "\\par\n";
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i)
        out += "{\\f" + std::to_string(i) + "\\fnil " + escaped(fonts[i]) + ";}";
    out += "}\n{\\colortbl ;";
    for (const QColor& c : colors)
        out += "\\red" + std::to_string(c.red()) + "\\green" + std::to_string(c.green()) +
               "\\blue" + std::to_string(c.blue()) + ";";
    out += "}\n" + body + "\n}\n";
    return out;
}

int BkRichTextLength(const QTextDocument& doc) {
    return std::max(0, doc.characterCount() - 1);
}

namespace {

// A 1-pixel device at 1440 per inch: the layout then counts in twips.
QImage& twipsDevice() {
    static QImage device = [] {
        QImage im(1, 1, QImage::Format_ARGB32);
        const int dpm = qRound(kTwipsPerInch / 0.0254);
        im.setDotsPerMeterX(dpm);
        im.setDotsPerMeterY(dpm);
        return im;
    }();
    return device;
}

constexpr int kOriginalFamily = QTextFormat::UserProperty + 1;
constexpr int kTwipsReady = QTextFormat::UserProperty + 2;

bool holdsOverlongWord(const QTextDocument& doc) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.length() <= kLongestWord)
            continue;
        const QString text = b.text();
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        qsizetype last = 0;
        for (qsizetype at = breaks.toNextBoundary(); at != -1; at = breaks.toNextBoundary()) {
            if (at - last > kLongestWord)
                return true;
            last = at;
        }
    }
    return false;
}

struct LineRef {
    QTextBlock block;
    int index;
    double top, height, ascent; // twips, from the first paragraph laid out
};

// The document's lines at one width, from a paragraph on and as far down as they have been asked
// for, each paragraph laid out on its own and its lines placed here. Qt's document layout lays
// out every paragraph before the one asked for, keeps its positions in a fixed-point type and
// loops for good once a text runs past 2^23 device pixels, which a few kilobytes of large letters
// reach in twips; a paragraph's own layout places no line below another, and a page of a long
// text costs what it holds. Any change to the document starts the lines afresh.
class TwipsLayout : public QAbstractTextDocumentLayout {
public:
    TwipsLayout(QTextDocument* doc, const QString& defaultName)
        : QAbstractTextDocumentLayout(doc), defaultName_(defaultName) {
        setPaintDevice(&twipsDevice());
    }

    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return QSizeF(width_, bottom_); }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }
    void documentChanged(int, int, int) override {
        if (!preparing_)
            restart(width_, document()->begin());
    }

    // The lines at `width` from the paragraph that holds character `first`, or from an earlier
    // one where those laid out reach it.
    void Seek(double width, int first) {
        const QTextBlock b = document()->findBlock(first);
        const bool reached = width == width_ && start_.isValid() && b.isValid() &&
                             b.blockNumber() >= start_.blockNumber() &&
                             (!next_.isValid() || b.blockNumber() <= next_.blockNumber());
        if (!reached)
            restart(width, b.isValid() ? b : document()->begin());
    }
    // The line that holds character `first` (the first line where none before it does).
    size_t LineOf(int first) {
        while (next_.isValid() && (lines_.empty() || Start(lines_.back()) <= first))
            layOut(next_);
        const auto after = std::upper_bound(lines_.begin(), lines_.end(), first,
                                            [](int f, const LineRef& l) { return f < Start(l); });
        return after == lines_.begin() ? 0 : static_cast<size_t>(after - lines_.begin() - 1);
    }
    // Line `i`, laid out when it was not yet; null past the document's last.
    const LineRef* Line(size_t i) {
        while (i >= lines_.size() && next_.isValid())
            layOut(next_);
        return i < lines_.size() ? &lines_[i] : nullptr;
    }
    static int Start(const LineRef& l) {
        return l.block.position() + l.block.layout()->lineAt(l.index).textStart();
    }

private:
    void restart(double width, const QTextBlock& from) {
        width_ = width;
        lines_.clear();
        start_ = next_ = from;
        bottom_ = 0;
        previousBottomMargin_ = 0;
    }

    QString resolved(const QString& name) {
        auto it = resolved_.find(name);
        if (it == resolved_.end())
            it = resolved_.emplace(name, classlib::resolveFontFamily(name.toStdU16String())).first;
        return it->second;
    }

    // Once for each paragraph, before it is first laid out: its margins from the editor's pixels
    // into twips, and its letters in the families the canvas resolves names to, so that the
    // layout measures what the canvas draws (the names themselves are kept for the canvas).
    void prepare(const QTextBlock& b) {
        QTextBlockFormat bf = b.blockFormat();
        if (bf.boolProperty(kTwipsReady))
            return;
        preparing_ = true;
        bf.setLeftMargin(bf.leftMargin() * kTwipsPerPixel);
        bf.setRightMargin(bf.rightMargin() * kTwipsPerPixel);
        bf.setTextIndent(bf.textIndent() * kTwipsPerPixel);
        bf.setProperty(kTwipsReady, true);
        QTextCursor(b).setBlockFormat(bf);
        struct Range {
            int from, to;
            QTextCharFormat format;
        };
        std::vector<Range> ranges;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            QTextCharFormat f = frag.charFormat();
            const QStringList families = f.fontFamilies().toStringList();
            const QString name = families.isEmpty() ? defaultName_ : families.first();
            f.setProperty(kOriginalFamily, name);
            f.setFontFamilies(QStringList{resolved(name)});
            ranges.push_back({frag.position(), frag.position() + frag.length(), f});
        }
        for (const Range& r : ranges) {
            QTextCursor c(document());
            c.setPosition(r.from);
            c.setPosition(r.to, QTextCursor::KeepAnchor);
            c.setCharFormat(r.format);
        }
        preparing_ = false;
    }

    // As Qt's document layout lays out a paragraph: margins and first-line indent in the
    // device's units, the alignment turned for right-to-left text, top and bottom margins of
    // neighbours collapsed and in 96-per-inch pixels.
    void layOut(const QTextBlock& b) {
        prepare(b);
        const QTextDocument& doc = *document();
        const QTextBlockFormat bf = b.blockFormat();
        const Qt::LayoutDirection dir = b.textDirection();
        QTextOption option = doc.defaultTextOption();
        option.setTextDirection(dir);
        option.setTabs(bf.tabPositions());
        Qt::Alignment align = bf.hasProperty(QTextFormat::BlockAlignment)
                                  ? bf.alignment()
                                  : doc.defaultTextOption().alignment();
        if (!(align & Qt::AlignHorizontal_Mask))
            align |= Qt::AlignLeft;
        if (!(align & Qt::AlignAbsolute) && (align & (Qt::AlignLeft | Qt::AlignRight))) {
            if (dir == Qt::RightToLeft)
                align ^= Qt::AlignLeft | Qt::AlignRight;
            align |= Qt::AlignAbsolute;
        }
        option.setAlignment(align);
        if (bf.nonBreakableLines())
            option.setWrapMode(QTextOption::ManualWrap);
        const double dpiScale = kTwipsPerInch / 96.0;
        double indent = bf.indent();
        if (const QTextList* list = b.textList())
            indent += list->format().indent();
        const double left = bf.leftMargin() + indent * dpiScale * doc.indentWidth();
        const double right = width_ - bf.rightMargin();
        if (b != start_)
            bottom_ += std::max(bf.topMargin(), previousBottomMargin_) * dpiScale;
        previousBottomMargin_ = bf.bottomMargin();

        QTextLayout* tl = b.layout();
        tl->setTextOption(option);
        tl->setPosition(QPointF(0, 0));
        tl->beginLayout();
        for (QTextLine line = tl->createLine(); line.isValid(); line = tl->createLine()) {
            line.setLeadingIncluded(true);
            double l = left, r = right;
            if (line.lineNumber() == 0 && dir == Qt::RightToLeft)
                r -= bf.textIndent();
            else if (line.lineNumber() == 0)
                l += bf.textIndent();
            line.setLineWidth(std::max(0.0, r - l));
            // Every line of the paragraph at the layout's top: the places are kept here.
            line.setPosition(QPointF(l, 0));
            lines_.push_back({b, line.lineNumber(), bottom_, line.height(), line.ascent()});
            bottom_ += line.height();
        }
        tl->endLayout();
        next_ = b.next();
    }

    QString defaultName_;
    std::map<QString, QString> resolved_;
    bool preparing_ = false;
    double width_ = -1;
    std::vector<LineRef> lines_;
    QTextBlock start_, next_;
    double bottom_ = 0;
    double previousBottomMargin_ = 0;
};

// Once per document: the layout above, the default font in the family the canvas resolves its
// name to, and lines broken at any character where a run has no place to break it.
TwipsLayout& prepareForTwips(QTextDocument& doc) {
    // Asked of the children: asking the document for its layout would make Qt's, which lays
    // the whole document out at once.
    for (QObject* child : doc.children())
        if (auto* ready = dynamic_cast<TwipsLayout*>(child))
            return *ready;
    QFont def = doc.defaultFont();
    auto* layout = new TwipsLayout(&doc, def.family());
    doc.setDocumentLayout(layout);
    def.setFamily(classlib::resolveFontFamily(def.family().toStdU16String()));
    doc.setDefaultFont(def);
    if (holdsOverlongWord(doc)) {
        QTextOption option = doc.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAnywhere);
        doc.setDefaultTextOption(option);
    }
    return *layout;
}

void drawRichLine(const LineRef& ref, classlib::TCanvas& canvas, const classlib::TRect& twips,
                  double y0) {
    const QTextLine line = ref.block.layout()->lineAt(ref.index);
    const QPointF blockPos = ref.block.layout()->position();
    const int lineStart = line.textStart(), lineEnd = line.textStart() + line.textLength();
    const int lx = canvas.deviceCaps().logPixelsX, ly = canvas.deviceCaps().logPixelsY;
    auto devX = [&](double tx) { return int(std::lround((twips.Left + tx) * lx / kTwipsPerInch)); };
    auto devY = [&](double ty) { return int(std::lround((twips.Top + ty) * ly / kTwipsPerInch)); };
    const double baseline = ref.top - y0 + ref.ascent;
    const bool rtl = ref.block.textDirection() == Qt::RightToLeft;
    for (auto it = ref.block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const int fs = frag.position() - ref.block.position();
        const int from = std::max(fs, lineStart), to = std::min(fs + frag.length(), lineEnd);
        if (from >= to)
            continue;
        const QTextCharFormat f = frag.charFormat();
        QFont font = f.font();
        const QFontMetricsF fm(font, &twipsDevice());
        classlib::TFont& cf = canvas.Font();
        const QString name = f.property(kOriginalFamily).toString();
        cf.SetName(platform::toAnsi(name.isEmpty() ? font.family() : name));
        cf.SetSize(std::max(1, qRound(font.pointSizeF() > 0 ? font.pointSizeF() : 10)));
        classlib::TFontStyles style = 0;
        if (font.bold())
            style |= classlib::fsBold;
        if (font.italic())
            style |= classlib::fsItalic;
        if (font.underline())
            style |= classlib::fsUnderline;
        if (font.strikeOut())
            style |= classlib::fsStrikeOut;
        cf.SetStyle(style);
        const QColor c = f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color()
                                                                     : QColor(Qt::black);
        cf.SetColor(classlib::TColor(c.red() | (c.green() << 8) | (c.blue() << 16)));
        const QString text = frag.text().mid(from - fs, to - from);
        // Pieces between tabs start where the layout put them.
        int pieceStart = 0;
        for (int k = 0; k <= text.size(); ++k) {
            if (k < text.size() && text[k] != '\t' && text[k] != QChar::LineSeparator &&
                text[k] != QChar::ParagraphSeparator)
                continue;
            if (k > pieceStart) {
                // The piece's extent on the line: both edges of each of its letters (a run of
                // the other direction at a paragraph's end has no cursor at its far edge).
                double left = std::numeric_limits<double>::max();
                double right = std::numeric_limits<double>::lowest();
                for (int at = from + pieceStart; at < from + k; ++at)
                    for (const QTextLine::Edge edge : {QTextLine::Leading, QTextLine::Trailing}) {
                        int pos = at;
                        const double x = line.cursorToX(&pos, edge);
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                // It goes out from the end its paragraph is aligned to: a piece that runs right
                // to left from its right end, so that a line the page measures a little wider
                // than the layout did still ends inside its box.
                const uint32_t align =
                    canvas.SetTextAlign(rtl ? classlib::TA_RIGHT : classlib::TA_LEFT);
                canvas.ExtTextOutW(devX(blockPos.x() + (rtl ? right : left)),
                                   devY(baseline - fm.ascent()), rtl ? classlib::ETO_RTLREADING : 0,
                                   nullptr, text.mid(pieceStart, k - pieceStart).toStdU16String());
                canvas.SetTextAlign(align);
            }
            pieceStart = k + 1;
        }
    }
}

} // namespace

int BkFormatRange(QTextDocument& doc, classlib::TCanvas* canvas, const classlib::TRect& twips,
                  int first, bool takeOne) {
    const int length = BkRichTextLength(doc);
    if (first >= length || length == 0)
        return length;
    first = std::max(0, first);
    TwipsLayout& layout = prepareForTwips(doc);
    layout.Seek(std::max(1, twips.Right - twips.Left), first);
    // The line holding `first`, and from there the lines that fit: the paragraphs below them
    // are not laid out.
    size_t at = layout.LineOf(first);
    const LineRef* start = layout.Line(at);
    const double y0 = start ? start->top : 0;
    const double height = twips.Bottom - twips.Top;
    if (canvas)
        canvas->SetBkMode(classlib::TRANSPARENT);
    for (const size_t one = at; const LineRef* l = layout.Line(at); ++at) {
        if (l->top + l->height - y0 > height + 0.5 && !(takeOne && at == one))
            return std::max(first, TwipsLayout::Start(*l));
        if (canvas)
            drawRichLine(*l, *canvas, twips, y0);
    }
    return length;
}

} // namespace report
