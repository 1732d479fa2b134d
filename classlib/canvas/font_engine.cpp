#include "classlib/canvas/font_engine.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unicode/uchar.h>

namespace classlib {

namespace {

QString lower(const std::u16string& s) {
    return toQString(s).trimmed().toLower();
}

bool familyInstalled(const QString& family) {
    static std::mutex m;
    static std::map<QString, bool> known;
    std::lock_guard<std::mutex> lock(m);
    auto it = known.find(family);
    if (it != known.end())
        return it->second;
    bool found = QFontDatabase::families().contains(family, Qt::CaseInsensitive);
    known.emplace(family, found);
    return found;
}

// Cell height (ascent + descent) per pixel of em size, per family and style.
double cellPerEm(const QFont& base) {
    QFont probe(base);
    probe.setPixelSize(1000);
    QFontMetricsF fm(probe);
    double cell = fm.ascent() + fm.descent();
    return cell > 0 ? cell / 1000.0 : 1.15;
}

using Key = std::tuple<int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t,
                       std::u16string, double>;

Key keyOf(const TLogFont& lf, double em) {
    return Key(lf.lfHeight, lf.lfWidth, lf.lfWeight, lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut,
               lf.lfCharSet, lf.lfPitchAndFamily, lf.lfFaceName, em);
}

} // namespace

QString toQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

std::u16string fromQString(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

QString resolveFontFamily(const std::u16string& faceName, uint8_t pitchAndFamily) {
    const QString name = lower(faceName);
    static const std::map<QString, QString> aliases = {
        {"arial", "Liberation Sans"},         {"helvetica", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"}, {"microsoft sans serif", "Liberation Sans"},
        {"ms shell dlg", "Liberation Sans"},  {"ms shell dlg 2", "Liberation Sans"},
        {"tahoma", "Liberation Sans"},        {"verdana", "Liberation Sans"},
        {"segoe ui", "Liberation Sans"},      {"system", "Liberation Sans"},
        {"default", "Liberation Sans"},       {"courier new", "Liberation Mono"},
        {"courier", "Liberation Mono"},       {"fixedsys", "Liberation Mono"},
        {"terminal", "Liberation Mono"},      {"lucida console", "Liberation Mono"},
        {"consolas", "Liberation Mono"},      {"times new roman", "Liberation Serif"},
        {"times", "Liberation Serif"},        {"ms serif", "Liberation Serif"},
    };
    auto it = aliases.find(name);
    if (it != aliases.end())
        return it->second;
    if (!name.isEmpty() && familyInstalled(toQString(faceName).trimmed()))
        return toQString(faceName).trimmed();
    return (pitchAndFamily & 3) == FIXED_PITCH ? QStringLiteral("Liberation Mono")
                                               : QStringLiteral("Liberation Sans");
}

ResolvedFont::ResolvedFont(const TLogFont& lf, double measured)
    : metrics_(QFont()), metricsF_(QFont()), uprightMetrics_(QFont()), uprightMetricsF_(QFont()) {
    QFont f(resolveFontFamily(lf.lfFaceName, lf.lfPitchAndFamily));
    f.setWeight(static_cast<QFont::Weight>(
        std::clamp(lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight, 1, 1000)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    // Windows does not kern text output; neither do we, so widths add up character by character.
    f.setKerning(false);
    f.setStyleStrategy(QFont::PreferAntialias);
    // A page's text takes the design's own widths at every size: hinting fits each glyph to
    // whole screen pixels and makes a line narrower on the screen than on paper, so that a
    // value whole in a preview would be cut on the page. The program's windows keep their
    // crisp, hinted text.
    page_ = measured != 0;
    f.setHintingPreference(page_ ? QFont::PreferNoHinting : QFont::PreferFullHinting);
    // Heights and widths come from metafiles too: any int32 is possible.
    int64_t em;
    if (lf.lfHeight < 0)
        em = -static_cast<int64_t>(lf.lfHeight);
    else if (lf.lfHeight > 0)
        em = std::max<int64_t>(1, std::llround(lf.lfHeight / cellPerEm(f)));
    else
        em = 12;
    f.setPixelSize(static_cast<int>(std::clamp<int64_t>(em, 1, 4000)));
    if (lf.lfWidth > 0) {
        QFontMetrics natural(f);
        const int64_t avg = natural.averageCharWidth();
        if (avg > 0)
            f.setStretch(
                static_cast<int>(std::clamp<int64_t>(int64_t(lf.lfWidth) * 100 / avg, 1, 4000)));
    }
    font_ = f;
    metrics_ = QFontMetrics(font_);
    metricsF_ = QFontMetricsF(font_);
    italic_ = lf.lfItalic != 0;
    upright_ = f;
    upright_.setItalic(false);
    uprightMetrics_ = QFontMetrics(upright_);
    uprightMetricsF_ = QFontMetricsF(upright_);
    // Design widths grow with the size: measured at the exact size, drawn at the nearest whole.
    if (measured > 0 && lf.lfWidth == 0 && std::abs(measured - f.pixelSize()) < 1)
        measure_ = measured / f.pixelSize();
    latin_.assign(0x250, -1);

    tm_.tmAscent = metrics_.ascent();
    tm_.tmDescent = metrics_.descent();
    tm_.tmHeight = tm_.tmAscent + tm_.tmDescent;
    tm_.tmInternalLeading = std::max(0, tm_.tmHeight - font_.pixelSize());
    tm_.tmExternalLeading = std::max(0, metrics_.leading());
    tm_.tmAveCharWidth = metrics_.averageCharWidth();
    tm_.tmMaxCharWidth = metrics_.maxWidth();
    tm_.tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    tm_.tmItalic = lf.lfItalic ? 1 : 0;
    tm_.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm_.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    tm_.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
    const bool fixed = QFontInfo(font_).fixedPitch();
    tm_.tmPitchAndFamily =
        static_cast<uint8_t>(TMPF_TRUETYPE | TMPF_VECTOR | (fixed ? 0 : TMPF_FIXED_PITCH));
}

namespace {

// Whether the face's own design slants: its OS/2 selection, else its header, says italic or
// oblique.
bool slantedFace(const QRawFont& face) {
    // fsSelection: bit 0 italic, bit 9 oblique; macStyle: bit 1 italic (big-endian words).
    const QByteArray os2 = face.fontTable("OS/2");
    if (os2.size() >= 64)
        return (uint8_t(os2[63]) & 0x01) != 0 || (uint8_t(os2[62]) & 0x02) != 0;
    const QByteArray head = face.fontTable("head");
    return head.size() >= 46 && (uint8_t(head[45]) & 0x02) != 0;
}

// The face Qt draws the letter with (the font's, or one it falls back to): none when no face
// shows it; whether that face slants when one does.
std::optional<bool> drawingFace(const QFont& font, char16_t c) {
    QTextLayout layout(QString(QChar(c)), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
        if (run.rawFont().supportsCharacter(QChar(c)))
            return slantedFace(run.rawFont());
    return std::nullopt;
}

} // namespace

bool ResolvedFont::Upright(char16_t c) const {
    // Letters, marks and signs of the scripts past Latin, Greek and Cyrillic only: a face's own
    // italic holds those.
    if (!italic_ || c < 0x0590 || QChar::isSurrogate(c))
        return false;
    const auto it = upright_cache_.find(c);
    if (it != upright_cache_.end())
        return it->second;
    // Not drawn by a face of its own italic: no italic face holds it, or Qt falls back to an
    // upright face and slants it in its own ways (a printer's otherwise than the screen's). A
    // letter no face holds is the upright face's box, slanted: an italic face's may be blank.
    const std::optional<bool> italic = drawingFace(font_, c);
    const bool upright = !(italic && *italic);
    upright_cache_.emplace(c, upright);
    return upright;
}

bool ResolvedFont::AnyUpright(std::u16string_view text) const {
    if (!italic_)
        return false;
    return std::any_of(text.begin(), text.end(), [this](char16_t c) { return Upright(c); });
}

// A page's font: the design advance at the measured size; a window's: whole hinted pixels.
double ResolvedFont::advance(const QString& text, bool upright) const {
    const QFontMetrics& m = upright ? uprightMetrics_ : metrics_;
    const QFontMetricsF& mf = upright ? uprightMetricsF_ : metricsF_;
    return page_ ? mf.horizontalAdvance(text) * measure_ : m.horizontalAdvance(text);
}

double ResolvedFont::advance(char16_t c) const {
    // A tab inside a text is a blank, drawn as one: only a layout with tab stops spreads it.
    if (c == u'\t')
        return latin_[c] = advance(u' ');
    if (c < latin_.size()) {
        double& a = latin_[c];
        if (a < 0)
            a = advance(QString(QChar(c)));
        return a;
    }
    // Asking Qt costs a string and a shaping per character: texts of other scripts are measured
    // by the million as well.
    if (QChar::isSurrogate(c))
        return advance(QString(QChar(c)));
    if (blocks_.empty())
        blocks_.resize(256);
    std::unique_ptr<double[]>& block = blocks_[c >> 8];
    if (!block) {
        block = std::make_unique<double[]>(256);
        std::fill(block.get(), block.get() + 256, -1.0);
    }
    double& a = block[c & 0xFF];
    if (a < 0)
        a = advance(QString(QChar(c)), Upright(c));
    return a;
}

double ResolvedFont::measureAt(std::u16string_view text, size_t i, size_t& units) const {
    units = UnitsAt(text, i);
    return units == 2 ? advance(toQString(text.substr(i, 2))) : advance(text[i]);
}

namespace {

// How a character takes part in shaping, as bits.
constexpr uint8_t kJoinsForward = 1;  // joins the character after it (dual, left, causing)
constexpr uint8_t kJoinsBackward = 2; // joins the character before it (dual, right, causing)
constexpr uint8_t kTransparent = 4;   // joining passes over it (a mark between letters)
constexpr uint8_t kMark = 8;          // goes with the character before it
constexpr uint8_t kCluster = 16;      // a letter of a script whose letters form clusters
constexpr uint8_t kJoiner = 32;       // the zero-width joiner and non-joiner

// Past this a cluster is measured in parts: a megabyte of letters that all join is no cluster
// to shape at once.
constexpr size_t kLongestCluster = 4096;

} // namespace

const uint8_t* ResolvedFont::shaping() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(0x10000);
        for (UChar32 c = 0; c < 0x10000; ++c) {
            uint8_t bits = 0;
            switch (u_getIntPropertyValue(c, UCHAR_JOINING_TYPE)) {
            case U_JT_DUAL_JOINING:
            case U_JT_JOIN_CAUSING:
                bits |= kJoinsForward | kJoinsBackward;
                break;
            case U_JT_LEFT_JOINING:
                bits |= kJoinsForward;
                break;
            case U_JT_RIGHT_JOINING:
                bits |= kJoinsBackward;
                break;
            case U_JT_TRANSPARENT:
                bits |= kTransparent;
                break;
            default:
                break;
            }
            const int8_t category = u_charType(c);
            if (category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK ||
                category == U_ENCLOSING_MARK)
                bits |= kMark;
            if (c == 0x200C || c == 0x200D)
                bits |= kJoiner;
            // Indic and South-East Asian scripts, Tibetan, Myanmar, Khmer, Hangul jamo.
            if ((c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0EFF) ||
                (c >= 0x0F00 && c <= 0x109F) || (c >= 0x1100 && c <= 0x11FF) ||
                (c >= 0x1780 && c <= 0x17FF) || (c >= 0xA960 && c <= 0xA97F) ||
                (c >= 0xD7B0 && c <= 0xD7FF))
                bits |= kCluster;
            t[static_cast<size_t>(c)] = bits;
        }
        return t;
    }();
    return table.data();
}

bool ResolvedFont::ClusterBoundary(std::u16string_view text, size_t at) {
    return boundary(shaping(), text, at);
}

inline bool ResolvedFont::boundary(const uint8_t* kinds, std::u16string_view text, size_t at) {
    if (at == 0 || at >= text.size())
        return true;
    const char16_t x = text[at - 1];
    const char16_t y = text[at];
    if (QChar::isLowSurrogate(y) && QChar::isHighSurrogate(x))
        return false;
    const uint8_t sx = kinds[x], sy = kinds[y];
    if ((sx | sy) == 0)
        return true;
    if ((sy & kMark) || ((sx | sy) & kJoiner) || ((sx & kCluster) && (sy & kCluster)))
        return false;
    if (!(sy & kJoinsBackward))
        return true;
    // The letter before, over the marks that joining passes.
    size_t b = at - 1;
    for (size_t passed = 0; (kinds[text[b]] & kTransparent) && b > 0 && passed < 32; ++passed)
        --b;
    return !(kinds[text[b]] & kJoinsForward);
}

double ResolvedFont::shapedWidth(std::u16string_view cluster) const {
    constexpr size_t kPacked = 4096;
    PackedWidth* place = nullptr;
    uint64_t units = 0;
    if (cluster.size() <= 4 && cluster.find(u'\0') == cluster.npos) {
        // The units packed (none of them 0, so that no two clusters pack alike), found at a
        // place of their own.
        for (const char16_t u : cluster)
            units = units << 16 | u;
        if (!packed_)
            packed_ = std::make_unique<PackedWidth[]>(kPacked);
        place = &packed_[(units * 0x9E3779B97F4A7C15ull) >> 52];
        if (place->units == units && units != 0)
            return place->width;
    }
    if (const auto it = clusters_.find(cluster); it != clusters_.end()) {
        if (place)
            *place = {units, it->second};
        return it->second;
    }
    if (clusters_.size() > 65536)
        clusters_.clear();
    const double w = advance(toQString(cluster), !cluster.empty() && Upright(cluster[0]));
    clusters_.emplace(std::u16string(cluster), w);
    if (place)
        *place = {units, w};
    return w;
}

double ResolvedFont::clusterAt(std::u16string_view text, size_t i, size_t& units) const {
    size_t j = i + UnitsAt(text, i);
    while (j < text.size() && j - i < kLongestCluster && !boundary(shaping_, text, j))
        j += UnitsAt(text, j);
    units = j - i;
    if (units == 1 && !shaping_[text[i]])
        return advance(text[i]);
    return shapedWidth(text.substr(i, units));
}

double ResolvedFont::advanceBefore(std::u16string_view text, size_t end, size_t& units) const {
    size_t k = end - UnitsBefore(text, end);
    while (k > 0 && end - k < kLongestCluster && !boundary(shaping_, text, k))
        k -= UnitsBefore(text, k);
    units = end - k;
    if (units == 1 && !shaping_[text[k]])
        return advance(text[k]);
    if (units == 2 && QChar::isHighSurrogate(text[k]) && !shaping_[text[k]])
        return advance(toQString(text.substr(k, 2)));
    return shapedWidth(text.substr(k, units));
}

namespace {

int roundedWidth(double sum) {
    return static_cast<int>(std::min<double>(std::round(sum), INT32_MAX));
}

} // namespace

// The design width of the whole text, rounded once: a line is as long at every size.
int ResolvedFont::width(std::u16string_view text) const {
    // The last position of advances(text) without its array: cells are measured by the million.
    double sum = 0;
    for (size_t i = 0, units = 1; i < text.size(); i += units)
        sum += advanceAt(text, i, units);
    return roundedWidth(sum);
}

int ResolvedFont::widthUpTo(std::u16string_view text, int limit) const {
    if (limit == INT32_MAX)
        return width(text);
    // Advances are never negative: once the sum rounds above the limit it stays there.
    const double past = limit + 0.5;
    double sum = 0;
    for (size_t i = 0, units = 1; i < text.size(); i += units) {
        sum += advanceAt(text, i, units);
        if (sum >= past)
            return limit + 1;
    }
    return std::min(roundedWidth(sum), limit + 1);
}

// Whole-pixel advances whose running sum is the rounded design position of each character, so
// that they add up to the text's width instead of each character's rounding. Letters that join
// and marks are measured as their cluster is shaped: its advance goes to its first unit.
std::vector<int32_t> ResolvedFont::advances(std::u16string_view text) const {
    std::vector<int32_t> out(text.size(), 0);
    double position = 0;
    int64_t placed = 0;
    for (size_t i = 0, units = 1; i < text.size(); i += units) {
        position += advanceAt(text, i, units);
        const int64_t next = std::llround(std::min<double>(position, INT32_MAX));
        out[i] = static_cast<int32_t>(next - placed);
        placed = next;
    }
    return out;
}

std::shared_ptr<const ResolvedFont> resolveFont(const TLogFont& lf, double em) {
    // Per thread: Qt's font engines belong to the thread that made them.
    thread_local std::map<Key, std::shared_ptr<const ResolvedFont>> cache;
    Key key = keyOf(lf, em);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    if (cache.size() > 512)
        cache.clear();
    return cache.emplace(key, std::make_shared<const ResolvedFont>(lf, em)).first->second;
}

double PointSizeInPixels(const TLogFont& lf, int pixelsPerInch) {
    if (lf.lfHeight >= 0 || pixelsPerInch <= 0)
        return -1;
    const int points = MulDiv(-lf.lfHeight, 72, pixelsPerInch);
    return points * pixelsPerInch / 72.0;
}

} // namespace classlib
