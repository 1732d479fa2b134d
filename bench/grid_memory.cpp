// The in-memory grid against Qt's table view over a model holding the same data: 1,000,000 rows
// of 20 columns (5 integer, 5 float, 10 short texts). Measured: filling (the grid in bulk with
// ReserveRows inside BeginUpdate/EndUpdate, the model's own arrays), the first paint and a
// page-down scroll on an 800 x 600 view, sorts by integer, float, date and text columns beside
// std::stable_sort of the same keys with their row numbers, best fit of one text column and
// of all columns at 100,000 and 1,000,000 rows (the ratio shows whether any step grows faster
// than the rows), a header click that sorts nothing, a delimited file read in cell by cell at
// 25,000 to 100,000 rows, and the first paint of a cell and its whole-text hint as its text grows
// to a megabyte (with and without spaces, Chinese and Hebrew; ellipsis, clipped, wrapped and
// right to left).
#include "bench/grid_scroll.h"
#include "classlib/controls/control_types.h"
#include "classlib/controls/popup.h"
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/export/delimited_text.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace grid_memory_bench {

using namespace grid;

constexpr int kRows = 1000000;
constexpr int kColumns = 20;
constexpr int kColumnWidth = 80;
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;

TColumnType typeOf(int c) {
    return c < 5 ? TColumnType::ctInteger : c < 10 ? TColumnType::ctFloat : TColumnType::ctString;
}

// The values, column by column, from a seeded generator: the same for every side.
struct Source {
    std::vector<std::vector<int>> integers;
    std::vector<std::vector<double>> floats;
    std::vector<std::vector<std::u16string>> texts;
    Source() {
        std::mt19937 random(20261213);
        integers.resize(5);
        floats.resize(5);
        texts.resize(10);
        for (auto& column : integers) {
            column.resize(kRows);
            for (int& v : column)
                v = static_cast<int>(random() % 1000000);
        }
        for (auto& column : floats) {
            column.resize(kRows);
            for (double& v : column)
                v = static_cast<double>(random() % 100000) / 100;
        }
        for (auto& column : texts) {
            column.resize(kRows);
            for (auto& v : column) {
                const std::string digits = std::to_string(random() % 100000);
                v = u"t";
                v.append(digits.begin(), digits.end());
            }
        }
    }
};

const Source& source() {
    static const Source s;
    return s;
}

// ---- the in-memory grid -------------------------------------------------------------------------

std::unique_ptr<TVelaGrid> makeGrid() {
    auto g = std::make_unique<TVelaGrid>();
    memory_testing::prepareGrid(*g);
    for (int c = 0; c < kColumns; ++c) {
        std::u16string caption(2, u'C');
        caption[1] = char16_t(u'A' + c);
        memory_testing::addColumn(*g, caption, typeOf(c), kColumnWidth)
            ->SetSortType(c < 10 ? TSortType::stNumeric : TSortType::stAlphabetic);
    }
    g->SetOptions(TGridOption::goHeader | TGridOption::goGrid);
    g->resize(kViewWidth, kViewHeight);
    return g;
}

void fill(TVelaGrid& g, int rows = kRows) {
    const Source& s = source();
    g.BeginUpdate();
    g.ReserveRows(rows);
    // Column by column: the store keeps each column in arrays of its own.
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < rows; ++r)
            g.GetCell(c, r)->SetAsInteger(s.integers[size_t(c)][size_t(r)]);
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < rows; ++r)
            g.GetCell(5 + c, r)->SetAsFloat(s.floats[size_t(c)][size_t(r)]);
    for (int c = 0; c < 10; ++c)
        for (int r = 0; r < rows; ++r)
            g.GetCell(10 + c, r)->SetAsString(s.texts[size_t(c)][size_t(r)]);
    g.EndUpdate();
}

TVelaGrid& filledGrid() {
    // Left for the process's end: a widget must not outlive the application in a static.
    static TVelaGrid* g = [] {
        auto made = makeGrid();
        fill(*made);
        return made.release();
    }();
    return *g;
}

// ---- the model ----------------------------------------------------------------------------------

class ValueModel : public QAbstractTableModel {
public:
    void fill() {
        const Source& s = source();
        beginResetModel();
        values_.assign(size_t(kRows) * kColumns, QVariant());
        for (int r = 0; r < kRows; ++r) {
            QVariant* row = &values_[size_t(r) * kColumns];
            for (int c = 0; c < 5; ++c)
                row[c] = s.integers[size_t(c)][size_t(r)];
            for (int c = 0; c < 5; ++c)
                row[5 + c] = s.floats[size_t(c)][size_t(r)];
            for (int c = 0; c < 10; ++c)
                row[10 + c] = QString::fromStdU16String(s.texts[size_t(c)][size_t(r)]);
        }
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(values_.size() / kColumns);
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : kColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        return values_[size_t(index.row()) * kColumns + size_t(index.column())];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        return QStringLiteral("C%1").arg(QChar(u'A' + section));
    }

private:
    std::vector<QVariant> values_;
};

ValueModel& filledModel() {
    static ValueModel* model = [] {
        auto* m = new ValueModel;
        m->fill();
        return m;
    }();
    return *model;
}

std::unique_ptr<QTableView> makeTable(ValueModel& model) {
    auto view = std::make_unique<QTableView>();
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(17); // the grid's 16 and its line
    view->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    view->setModel(&model);
    view->resize(kViewWidth, kViewHeight);
    return view;
}

using grid_bench::flush;

// ---- fill ---------------------------------------------------------------------------------------

void BM_MemoryGridFill(benchmark::State& state) {
    source();
    for (auto _ : state) {
        state.PauseTiming();
        auto g = makeGrid();
        state.ResumeTiming();
        fill(*g);
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MemoryGridFill)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ModelFill(benchmark::State& state) {
    source();
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<ValueModel>();
        state.ResumeTiming();
        model->fill();
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModelFill)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- first paint and page down ------------------------------------------------------------------

void BM_MemoryGridFirstPaint(benchmark::State& state) {
    TVelaGrid& g = filledGrid();
    for (auto _ : state) {
        g.show();
        g.repaint();
        flush();
        state.PauseTiming();
        g.hide();
        flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MemoryGridFirstPaint)->Unit(benchmark::kMillisecond);

void BM_ModelTableFirstPaint(benchmark::State& state) {
    ValueModel& model = filledModel();
    for (auto _ : state) {
        auto view = makeTable(model);
        view->show();
        view->viewport()->repaint();
        flush();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModelTableFirstPaint)->Unit(benchmark::kMillisecond);

void BM_MemoryGridPageDown(benchmark::State& state) {
    grid_bench::pageDown(state, filledGrid());
}
BENCHMARK(BM_MemoryGridPageDown)->Unit(benchmark::kMicrosecond);

void BM_ModelTablePageDown(benchmark::State& state) {
    ValueModel& model = filledModel();
    auto view = makeTable(model);
    view->show();
    flush();
    QScrollBar* bar = view->verticalScrollBar();
    for (auto _ : state) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        flush();
        if (bar->value() >= bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            flush();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ModelTablePageDown)->Unit(benchmark::kMicrosecond);

// ---- sort ---------------------------------------------------------------------------------------

// Sorting 1,000,000 rows by an integer, a float, a date and by texts of several kinds, each beside
// std::stable_sort of the same keys paired with their row numbers. The texts: "t" and digits (the
// first units tell most of them apart), a word and a number ("alpha 12345"), names ("Schmidt,
// Anna": many alike, long common beginnings), codes behind a common prefix ("Zone 012345") and
// accented words ("Übergabe Straße"). Then keys a column often holds: integers and codes already
// in order, in the reverse order, all equal; and names and words in any case sorted case-blind
// ("SCHMIDT, Anna" beside "schmidt, anna"; the plain sort gets the keys with A-Z made a-z, as the
// grid orders them), also "t" and digits and accented words in any case; numbers held as texts
// ("1234.56", the plain sort gets the numbers); Booleans; and integers with many ties (a hundred
// values), mostly equal (one in a hundred differs) and in the reverse order with ties. Each round
// times, one after the other, the plain sort, the grid's first sort after a fresh fill, and a
// re-sort after the rows were ordered by another column, beside the plain sort of the keys in that
// order (std_resort), and a re-sort after the rows were sorted by the key and then by a column of
// eight values, which leaves the key in eight sorted runs, beside the plain sort of the keys in
// those runs (std_runs), and the first sort again once the rows are back in the order filled
// (refill, beside the plain sort: the grid's arrays are made by then, and a first sort on a
// machine whose page faults are dear mostly measures those); the counters give min and median of
// the rounds (ms) and the medians' ratios to the plain sort (goal: at most 1.2). Also integers in
// order but for the last row, of fifty values, and with every tenth cell empty, and floats in
// order but for the last row; and columns in order but for a thousand rows: integers but their
// first rows, their last rows or a block in the middle, in the reverse order but their first
// rows, with ties (five thousand values) but their first rows, and floats but their first rows. Every kind is sorted in both orders: the descending sorts beside the
// plain sort with the reverse order (stable: equal keys keep their rows' order in both).
enum class SortKey {
    Integer,
    Float,
    FloatSortedButLast,
    FloatSortedButHead,
    Date,
    IntegerSorted,
    IntegerReversed,
    IntegerEqual,
    IntegerTies,
    IntegerMostlyEqual,
    IntegerReversedTies,
    IntegerSortedButLast,
    IntegerSortedButHead,
    IntegerSortedButTail,
    IntegerSortedButMiddle,
    IntegerReversedButHead,
    IntegerTiesSortedButHead,
    IntegerFifty,
    IntegerEmpties,
    Boolean,
    NumbersAsText,
    Text,
    Words,
    Names,
    Codes,
    Accented,
    CodesSorted,
    CodesReversed,
    TextEqual,
    NamesCaseBlind,
    WordsCaseBlind,
    TextCaseBlind,
    AccentedCaseBlind,
};
constexpr int kSortRounds = 5;
// The rows out of order in a column otherwise sorted.
constexpr std::ptrdiff_t kUnsorted = 1000;

// The integers of the ordered kinds.
const std::vector<int>& integersOf(SortKey key) {
    static std::map<SortKey, std::vector<int>> made;
    auto [it, fresh] = made.try_emplace(key);
    std::vector<int>& values = it->second;
    if (!fresh)
        return values;
    if (key == SortKey::IntegerEqual) {
        values.assign(kRows, 4711);
        return values;
    }
    values = source().integers[0];
    if (key == SortKey::IntegerSorted)
        std::sort(values.begin(), values.end());
    else if (key == SortKey::IntegerReversed)
        std::sort(values.begin(), values.end(), std::greater<>());
    else if (key == SortKey::IntegerTies)
        for (int& v : values)
            v %= 100;
    else if (key == SortKey::IntegerMostlyEqual)
        for (int& v : values)
            v = v % 100 == 0 ? v : 4711; // one in a hundred differs
    else if (key == SortKey::IntegerReversedTies) {
        for (int& v : values)
            v %= 1000;
        std::sort(values.begin(), values.end(), std::greater<>());
    } else if (key == SortKey::IntegerSortedButLast) {
        // In order but for the last row, as after a row was added to a sorted column.
        std::sort(values.begin(), values.end() - 1);
    } else if (key == SortKey::IntegerSortedButHead) {
        // In order but for its first thousand rows (rows added at the top of a sorted column).
        std::sort(values.begin() + kUnsorted, values.end());
    } else if (key == SortKey::IntegerSortedButTail) {
        std::sort(values.begin(), values.end() - kUnsorted);
    } else if (key == SortKey::IntegerSortedButMiddle) {
        // A block of a thousand rows in the middle changed after the sort.
        std::sort(values.begin(), values.end());
        const std::vector<int>& other = source().integers[1];
        std::copy(other.begin(), other.begin() + kUnsorted, values.begin() + kRows / 2);
    } else if (key == SortKey::IntegerReversedButHead) {
        std::sort(values.begin() + kUnsorted, values.end(), std::greater<>());
    } else if (key == SortKey::IntegerTiesSortedButHead) {
        // Five thousand values, each in some two hundred rows.
        for (int& v : values)
            v %= 5000;
        std::sort(values.begin() + kUnsorted, values.end());
    } else if (key == SortKey::IntegerFifty) {
        for (int& v : values)
            v %= 50;
    } else if (key == SortKey::IntegerEmpties) {
        // Every tenth cell empty: it sorts as 0.
        for (size_t i = 0; i < values.size(); i += 10)
            values[i] = 0;
    } else if (key == SortKey::Boolean)
        for (int& v : values)
            v = (v >> 3) & 1;
    return values;
}

// The floats of the ordered kinds.
const std::vector<double>& floatsOf(SortKey key) {
    static std::map<SortKey, std::vector<double>> made;
    auto [it, fresh] = made.try_emplace(key);
    std::vector<double>& values = it->second;
    if (!fresh)
        return values;
    values = source().floats[0];
    if (key == SortKey::FloatSortedButLast)
        std::sort(values.begin(), values.end() - 1);
    else if (key == SortKey::FloatSortedButHead)
        std::sort(values.begin() + kUnsorted, values.end());
    return values;
}

bool isOrderedInteger(SortKey key) {
    return key == SortKey::IntegerSorted || key == SortKey::IntegerReversed ||
           key == SortKey::IntegerEqual || key == SortKey::IntegerTies ||
           key == SortKey::IntegerMostlyEqual || key == SortKey::IntegerReversedTies ||
           key == SortKey::IntegerSortedButLast || key == SortKey::IntegerSortedButHead ||
           key == SortKey::IntegerSortedButTail || key == SortKey::IntegerSortedButMiddle ||
           key == SortKey::IntegerReversedButHead || key == SortKey::IntegerTiesSortedButHead ||
           key == SortKey::IntegerFifty || key == SortKey::IntegerEmpties;
}

// Numbers the cells hold as texts ("1234.56"), and the numbers the plain sort gets.
const std::vector<std::u16string>& numberTexts() {
    static const std::vector<std::u16string> texts = [] {
        std::vector<std::u16string> out;
        out.reserve(kRows);
        for (int v : source().integers[3]) {
            std::string digits =
                std::to_string(v / 100) + "." + std::to_string(100 + v % 100).substr(1);
            if (v % 7 == 0)
                digits = "-" + digits;
            out.emplace_back(digits.begin(), digits.end());
        }
        return out;
    }();
    return texts;
}

const std::vector<double>& textNumbers() {
    static const std::vector<double> numbers = [] {
        std::vector<double> out;
        out.reserve(kRows);
        for (const std::u16string& t : numberTexts())
            out.push_back(std::stod(std::string(t.begin(), t.end())));
        return out;
    }();
    return numbers;
}

bool isCaseBlind(SortKey key) {
    return key == SortKey::NamesCaseBlind || key == SortKey::WordsCaseBlind ||
           key == SortKey::TextCaseBlind || key == SortKey::AccentedCaseBlind;
}

// A text in one of three cases: as written, in capitals, in small letters.
std::u16string inSomeCase(std::u16string text, uint32_t pick) {
    if (pick % 3 == 0)
        return text;
    QString q = QString::fromStdU16String(text);
    q = pick % 3 == 1 ? q.toUpper() : q.toLower();
    return q.toStdU16String();
}

// The keys the grid orders case-blind texts by: A-Z made a-z, nothing else changed.
std::u16string foldedAtoZ(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

double dateOf(size_t r) {
    // Days from 1990 to 2090 with a time of day.
    return 32874.0 + static_cast<double>(source().integers[1][r] % 3652500) / 100.0;
}

std::vector<std::u16string> wideList(std::initializer_list<const char16_t*> items) {
    return std::vector<std::u16string>(items.begin(), items.end());
}

std::u16string digitsOf(uint32_t value, int width) {
    std::u16string out(static_cast<size_t>(width), u'0');
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[static_cast<size_t>(i)] = char16_t(u'0' + value % 10);
    return out;
}

// The texts of a kind, from a seeded generator: the same for every side and every round.
const std::vector<std::u16string>& textsOf(SortKey key) {
    static std::map<SortKey, std::vector<std::u16string>> made;
    auto [it, fresh] = made.try_emplace(key);
    std::vector<std::u16string>& texts = it->second;
    if (!fresh)
        return texts;
    if (key == SortKey::Text) {
        texts = source().texts[0];
        return texts;
    }
    if (key == SortKey::CodesSorted || key == SortKey::CodesReversed) {
        texts = textsOf(SortKey::Codes);
        if (key == SortKey::CodesSorted)
            std::sort(texts.begin(), texts.end());
        else
            std::sort(texts.begin(), texts.end(), std::greater<>());
        return texts;
    }
    if (key == SortKey::TextEqual) {
        texts.assign(kRows, u"Eingangstür Nord, Glasbruch");
        return texts;
    }
    if (isCaseBlind(key)) {
        std::mt19937 random(20261215 + static_cast<unsigned>(key));
        texts = textsOf(key == SortKey::NamesCaseBlind   ? SortKey::Names
                        : key == SortKey::WordsCaseBlind ? SortKey::Words
                        : key == SortKey::TextCaseBlind  ? SortKey::Text
                                                         : SortKey::Accented);
        for (std::u16string& t : texts)
            t = inSomeCase(t, static_cast<uint32_t>(random()));
        return texts;
    }
    static const std::vector<std::u16string> words =
        wideList({u"alpha",  u"bravo",   u"charlie", u"delta",  u"echo",   u"foxtrot", u"golf",
                  u"hotel",  u"india",   u"juliett", u"kilo",   u"lima",   u"mike",    u"november",
                  u"oscar",  u"papa",    u"quebec",  u"romeo",  u"sierra", u"tango",   u"uniform",
                  u"victor", u"whiskey", u"xray",    u"yankee", u"zulu"});
    static const std::vector<std::u16string> surnames =
        wideList({u"Schmidt",    u"Schneider", u"Fischer",   u"Weber",      u"Meyer",    u"Wagner",
                  u"Becker",     u"Schulz",    u"Hoffmann",  u"Schäfer",    u"Koch",     u"Bauer",
                  u"Richter",    u"Klein",     u"Wolf",      u"Schröder",   u"Neumann",  u"Schwarz",
                  u"Zimmermann", u"Braun",     u"Krüger",    u"Hofmann",    u"Hartmann", u"Lange",
                  u"Schmitt",    u"Werner",    u"Schmitz",   u"Krause",     u"Meier",    u"Lehmann",
                  u"Schmid",     u"Schulze",   u"Maier",     u"Köhler",     u"Herrmann", u"König",
                  u"Walter",     u"Mayer",     u"Huber",     u"Kaiser",     u"Fuchs",    u"Peters",
                  u"Lang",       u"Scholz",    u"Möller",    u"Weiß",       u"Jung",     u"Hahn",
                  u"Schubert",   u"Vogel",     u"Friedrich", u"Keller",     u"Günther",  u"Frank",
                  u"Berger",     u"Winkler",   u"Roth",      u"Beck",       u"Lorenz",   u"Baumann",
                  u"Franke",     u"Albrecht",  u"Schuster",  u"Simon",      u"Ludwig",   u"Böhm",
                  u"Winter",     u"Kraus",     u"Martin",    u"Schumacher", u"Krämer",   u"Vogt",
                  u"Stein",      u"Jäger",     u"Otto",      u"Sommer",     u"Groß",     u"Seidel",
                  u"Heinrich",   u"Brandt",    u"Haas",      u"Schreiber",  u"Graf",     u"Schulte",
                  u"Dietrich",   u"Ziegler",   u"Kuhn",      u"Kühn",       u"Pohl",     u"Engel",
                  u"Horn",       u"Busch",     u"Bergmann",  u"Thomas",     u"Voigt",    u"Sauer",
                  u"Arnold",     u"Wolff",     u"Pfeiffer",  u"Dubois",     u"Müller"});
    static const std::vector<std::u16string> givenNames =
        wideList({u"Anna",     u"Andreas", u"Angelika", u"Bernd",  u"Birgit", u"Christian",
                  u"Claudia",  u"Daniel",  u"Doris",    u"Elke",   u"Erik",   u"Frank",
                  u"Gabriele", u"Hans",    u"Heike",    u"Ingrid", u"Jan",    u"Jörg",
                  u"Karin",    u"Klaus",   u"Lena",     u"Lukas",  u"Maria",  u"Markus",
                  u"Monika",   u"Nicole",  u"Oliver",   u"Petra",  u"Renate", u"Sabine",
                  u"Stefan",   u"Thomas",  u"Ursula",   u"Uwe",    u"Zoë",    u"Élodie"});
    static const std::vector<std::u16string> accented =
        wideList({u"Übergabe",   u"Ölkessel",   u"Äußeres",   u"Straße",      u"Schließer",
                  u"Tür",        u"Türkontakt", u"Fenster",   u"Garagentor",  u"Bürotrakt",
                  u"Küche",      u"Flur",       u"Glasbruch", u"Wärmemelder", u"Rauchmelder",
                  u"Überfall",   u"Öffnung",    u"Ausgang",   u"Eingang",     u"Nebeneingang",
                  u"Entrée",     u"Véranda",    u"Cave",      u"Grenier",     u"Salle à manger",
                  u"Chaufferie", u"Façade",     u"Cuisine",   u"Escalier",    u"Bâtiment",
                  u"Hôtel",      u"Château"});
    std::mt19937 random(20261214 + static_cast<unsigned>(key));
    const auto pick = [&](const std::vector<std::u16string>& list) -> const std::u16string& {
        return list[random() % list.size()];
    };
    texts.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        switch (key) {
        case SortKey::Words:
            texts.push_back(pick(words) + u" " + digitsOf(random() % 100000, 5));
            break;
        case SortKey::Names:
            texts.push_back(pick(surnames) + u", " + pick(givenNames));
            break;
        case SortKey::Codes:
            texts.push_back(u"Zone " + digitsOf(random() % 1000000, 6));
            break;
        default:
            texts.push_back(pick(accented) + u" " + pick(accented));
            break;
        }
    }
    return texts;
}

bool isText(SortKey key) {
    return key >= SortKey::Text;
}

// The keys of the plain sort for a text kind: case-blind kinds get theirs folded.
const std::vector<std::u16string>& plainTextsOf(SortKey key) {
    if (!isCaseBlind(key))
        return textsOf(key);
    static std::map<SortKey, std::vector<std::u16string>> folded;
    auto [it, fresh] = folded.try_emplace(key);
    if (fresh)
        for (const std::u16string& t : textsOf(key))
            it->second.push_back(foldedAtoZ(t));
    return it->second;
}

// A column of eight values: sorted by it after the key, the key stands in eight sorted runs.
const std::vector<int>& fewValues() {
    static const std::vector<int> values = [] {
        std::vector<int> v = source().integers[3];
        for (int& x : v)
            x %= 8;
        return v;
    }();
    return values;
}

// The key column and, for the re-sorts, a column of other integers, one of eight values and the
// rows' numbers as filled.
std::unique_ptr<TVelaGrid> sortGrid(SortKey key) {
    auto g = std::make_unique<TVelaGrid>();
    memory_testing::prepareGrid(*g);
    const std::pair<TColumnType, TSortType> kind =
        key == SortKey::Integer || isOrderedInteger(key)
            ? std::pair(TColumnType::ctInteger, TSortType::stNumeric)
        : key == SortKey::Boolean       ? std::pair(TColumnType::ctBoolean, TSortType::stBoolean)
        : key == SortKey::NumbersAsText ? std::pair(TColumnType::ctString, TSortType::stNumeric)
        : key == SortKey::Float || key == SortKey::FloatSortedButLast ||
                key == SortKey::FloatSortedButHead
            ? std::pair(TColumnType::ctFloat, TSortType::stNumeric)
        : key == SortKey::Date ? std::pair(TColumnType::ctDate, TSortType::stDate)
        : isCaseBlind(key)     ? std::pair(TColumnType::ctString, TSortType::stCaseInsensitive)
                               : std::pair(TColumnType::ctString, TSortType::stAlphabetic);
    memory_testing::addColumn(*g, u"K", kind.first, kColumnWidth)->SetSortType(kind.second);
    memory_testing::addColumn(*g, u"O", TColumnType::ctInteger, kColumnWidth)
        ->SetSortType(TSortType::stNumeric);
    memory_testing::addColumn(*g, u"F", TColumnType::ctInteger, kColumnWidth)
        ->SetSortType(TSortType::stNumeric);
    memory_testing::addColumn(*g, u"N", TColumnType::ctInteger, kColumnWidth)
        ->SetSortType(TSortType::stNumeric);
    const Source& s = source();
    g->BeginUpdate();
    g->ReserveRows(kRows);
    for (int r = 0; r < kRows; ++r) {
        TCell* cell = g->GetCell(0, r);
        switch (key) {
        case SortKey::Integer:
            cell->SetAsInteger(s.integers[0][size_t(r)]);
            break;
        case SortKey::IntegerSorted:
        case SortKey::IntegerReversed:
        case SortKey::IntegerEqual:
        case SortKey::IntegerTies:
        case SortKey::IntegerMostlyEqual:
        case SortKey::IntegerReversedTies:
        case SortKey::IntegerSortedButLast:
        case SortKey::IntegerSortedButHead:
        case SortKey::IntegerSortedButTail:
        case SortKey::IntegerSortedButMiddle:
        case SortKey::IntegerReversedButHead:
        case SortKey::IntegerTiesSortedButHead:
        case SortKey::IntegerFifty:
            cell->SetAsInteger(integersOf(key)[size_t(r)]);
            break;
        case SortKey::IntegerEmpties:
            if (r % 10 != 0)
                cell->SetAsInteger(integersOf(key)[size_t(r)]);
            break;
        case SortKey::Boolean:
            cell->SetAsBoolean(integersOf(key)[size_t(r)] != 0);
            break;
        case SortKey::NumbersAsText:
            cell->SetAsString(numberTexts()[size_t(r)]);
            break;
        case SortKey::Float:
        case SortKey::FloatSortedButLast:
        case SortKey::FloatSortedButHead:
            cell->SetAsFloat(floatsOf(key)[size_t(r)]);
            break;
        case SortKey::Date:
            cell->SetAsDateTime(dateOf(size_t(r)));
            break;
        default:
            cell->SetAsString(textsOf(key)[size_t(r)]);
            break;
        }
        g->GetCell(1, r)->SetAsInteger(s.integers[2][size_t(r)]);
        g->GetCell(2, r)->SetAsInteger(fewValues()[size_t(r)]);
        g->GetCell(3, r)->SetAsInteger(r);
    }
    g->EndUpdate();
    return g;
}

// The rows' order once sorted by the other column (its integers, stably): where a re-sort starts.
const std::vector<int>& otherColumnOrder() {
    static const std::vector<int> order = [] {
        const std::vector<int>& other = source().integers[2];
        std::vector<int> rows(other.size());
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<int>(i);
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return other[static_cast<size_t>(a)] < other[static_cast<size_t>(b)];
        });
        return rows;
    }();
    return order;
}

// The rows' order once sorted by the key, then by the column of eight values (both stably):
// where a re-sort by the key starts with the key in sorted runs. `keys` by row as filled.
template <class Value> std::vector<int> runsOrder(const std::vector<Value>& keys) {
    std::vector<int> rows(keys.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<int>(i);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
    });
    const std::vector<int>& few = fewValues();
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return few[static_cast<size_t>(a)] < few[static_cast<size_t>(b)];
    });
    return rows;
}

// std::stable_sort of the keys paired with their row numbers, the keys in the order their rows
// stand (as filled, or as `order` has them).
template <class Key, class Value>
double stableSortMs(const std::vector<Value>& values, const std::vector<int>* order,
                    bool descending) {
    std::vector<std::pair<Key, int>> rows;
    rows.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        rows.emplace_back(static_cast<Key>(values[order ? static_cast<size_t>((*order)[i]) : i]),
                          static_cast<int>(i));
    const auto start = std::chrono::steady_clock::now();
    if (descending)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return b.first < a.first; });
    else
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    benchmark::DoNotOptimize(rows.data());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The plain sort of the key kind, its keys in the order given, or in the order of the runs the
// key stands in after it was sorted and the rows then sorted by the column of eight values.
double plainSortMs(SortKey key, bool descending, const std::vector<int>* order = nullptr,
                   bool runs = false) {
    const Source& s = source();
    static std::map<SortKey, std::vector<int>> runOrders;
    auto sorted = [&](const auto& values) -> double {
        using Value = typename std::decay_t<decltype(values)>::value_type;
        if (!runs)
            return stableSortMs<Value>(values, order, descending);
        auto [it, fresh] = runOrders.try_emplace(key);
        if (fresh)
            it->second = runsOrder(values);
        return stableSortMs<Value>(values, &it->second, descending);
    };
    switch (key) {
    case SortKey::Integer:
        return sorted(s.integers[0]);
    case SortKey::IntegerSorted:
    case SortKey::IntegerReversed:
    case SortKey::IntegerEqual:
    case SortKey::IntegerTies:
    case SortKey::IntegerMostlyEqual:
    case SortKey::IntegerReversedTies:
    case SortKey::IntegerSortedButLast:
    case SortKey::IntegerSortedButHead:
    case SortKey::IntegerSortedButTail:
    case SortKey::IntegerSortedButMiddle:
    case SortKey::IntegerReversedButHead:
    case SortKey::IntegerTiesSortedButHead:
    case SortKey::IntegerFifty:
    case SortKey::IntegerEmpties:
        return sorted(integersOf(key));
    case SortKey::Boolean:
        return runs ? sorted(integersOf(key))
                    : stableSortMs<bool>(integersOf(key), order, descending);
    case SortKey::NumbersAsText:
        return sorted(textNumbers());
    case SortKey::Float:
        return sorted(s.floats[0]);
    case SortKey::FloatSortedButLast:
    case SortKey::FloatSortedButHead:
        return sorted(floatsOf(key));
    case SortKey::Date: {
        std::vector<double> dates(kRows);
        for (size_t r = 0; r < dates.size(); ++r)
            dates[r] = dateOf(r);
        return sorted(dates);
    }
    default:
        return sorted(plainTextsOf(key));
    }
}

double gridSortMs(TVelaGrid& g, int column, bool ascending) {
    const auto start = std::chrono::steady_clock::now();
    g.SortColumn((*g.Columns())[column], ascending);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

std::u16string foldIf(SortKey key, std::u16string text) {
    return isCaseBlind(key) ? foldedAtoZ(std::move(text)) : text;
}

// The key column's values in row order, as the plain sort of the kind orders them.
bool inOrder(TVelaGrid& g, SortKey key, bool descending) {
    for (int r = 1; r < kRows; ++r) {
        bool wrong;
        if (isText(key)) {
            const std::u16string a = foldIf(key, g.Cells(0, r - 1)), b = foldIf(key, g.Cells(0, r));
            wrong = descending ? a < b : b < a;
        } else if (key == SortKey::Boolean) {
            const bool a = g.Cell(0, r - 1)->AsBoolean(), b = g.Cell(0, r)->AsBoolean();
            wrong = descending ? a < b : b < a;
        } else {
            const double a = g.Cell(0, r - 1)->AsFloat(), b = g.Cell(0, r)->AsFloat();
            wrong = descending ? a < b : b < a;
        }
        if (wrong)
            return false;
    }
    return true;
}

void sortBench(benchmark::State& state, SortKey key, bool descending) {
    std::vector<double> plain, plainAgain, plainRuns, first, again, runs, refill;
    for (auto _ : state) {
        for (int round = 0; round < kSortRounds; ++round) {
            plain.push_back(plainSortMs(key, descending));
            plainAgain.push_back(plainSortMs(key, descending, &otherColumnOrder()));
            plainRuns.push_back(plainSortMs(key, descending, nullptr, true));
            auto g = sortGrid(key);
            first.push_back(gridSortMs(*g, 0, !descending));
            if (round == 0 && !inOrder(*g, key, descending))
                state.SkipWithError("the rows are not in order");
            g->SortColumn((*g->Columns())[2], true);
            runs.push_back(gridSortMs(*g, 0, !descending));
            g->SortColumn((*g->Columns())[1], true);
            again.push_back(gridSortMs(*g, 0, !descending));
            // The rows back in the order filled, the grid's arrays made: the first sort again,
            // as when a sorted column is sorted anew after a row was added at its end.
            g->SortColumn((*g->Columns())[3], true);
            refill.push_back(gridSortMs(*g, 0, !descending));
            if ((*g->Columns())[0]->Sorted() == false)
                state.SkipWithError("the column does not show its sort");
            if (round == 0 && !inOrder(*g, key, descending))
                state.SkipWithError("the rows are not in order");
        }
    }
    const auto minOf = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
    const auto medianOf = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["std_min"] = minOf(plain);
    state.counters["std_median"] = medianOf(plain);
    state.counters["first_min"] = minOf(first);
    state.counters["first_median"] = medianOf(first);
    state.counters["resort_min"] = minOf(again);
    state.counters["resort_median"] = medianOf(again);
    state.counters["first_ratio"] = medianOf(first) / medianOf(plain);
    state.counters["std_resort_median"] = medianOf(plainAgain);
    state.counters["resort_ratio"] = medianOf(again) / medianOf(plainAgain);
    state.counters["runs_median"] = medianOf(runs);
    state.counters["std_runs_median"] = medianOf(plainRuns);
    state.counters["runs_ratio"] = medianOf(runs) / medianOf(plainRuns);
    state.counters["refill_median"] = medianOf(refill);
    state.counters["refill_ratio"] = medianOf(refill) / medianOf(plain);
}

void sortBenchAscending(benchmark::State& state, SortKey key) {
    sortBench(state, key, false);
}

void sortBenchDescending(benchmark::State& state, SortKey key) {
    sortBench(state, key, true);
}

BENCHMARK_CAPTURE(sortBenchAscending, integer, SortKey::Integer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_descending, SortKey::Integer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, float, SortKey::Float)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, float_descending, SortKey::Float)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, date, SortKey::Date)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, date_descending, SortKey::Date)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, text, SortKey::Text)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, text_descending, SortKey::Text)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, words, SortKey::Words)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, words_descending, SortKey::Words)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, names, SortKey::Names)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, names_descending, SortKey::Names)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, codes, SortKey::Codes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, codes_descending, SortKey::Codes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, accented, SortKey::Accented)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, accented_descending, SortKey::Accented)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_sorted, SortKey::IntegerSorted)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_sorted_descending, SortKey::IntegerSorted)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_reversed, SortKey::IntegerReversed)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_reversed_descending, SortKey::IntegerReversed)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_equal, SortKey::IntegerEqual)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_equal_descending, SortKey::IntegerEqual)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, codes_sorted, SortKey::CodesSorted)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, codes_sorted_descending, SortKey::CodesSorted)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, codes_reversed, SortKey::CodesReversed)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, codes_reversed_descending, SortKey::CodesReversed)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, text_equal, SortKey::TextEqual)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, text_equal_descending, SortKey::TextEqual)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, names_case_blind, SortKey::NamesCaseBlind)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, names_case_blind_descending, SortKey::NamesCaseBlind)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, words_case_blind, SortKey::WordsCaseBlind)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, words_case_blind_descending, SortKey::WordsCaseBlind)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, text_case_blind, SortKey::TextCaseBlind)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, text_case_blind_descending, SortKey::TextCaseBlind)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, accented_case_blind, SortKey::AccentedCaseBlind)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, accented_case_blind_descending, SortKey::AccentedCaseBlind)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, numbers_as_text, SortKey::NumbersAsText)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, numbers_as_text_descending, SortKey::NumbersAsText)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, boolean, SortKey::Boolean)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, boolean_descending, SortKey::Boolean)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_ties, SortKey::IntegerTies)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_ties_descending, SortKey::IntegerTies)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_mostly_equal, SortKey::IntegerMostlyEqual)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_mostly_equal_descending, SortKey::IntegerMostlyEqual)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_sorted_but_last, SortKey::IntegerSortedButLast)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_sorted_but_last_descending,
                  SortKey::IntegerSortedButLast)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, float_sorted_but_last, SortKey::FloatSortedButLast)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, float_sorted_but_last_descending,
                  SortKey::FloatSortedButLast)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_sorted_but_head, SortKey::IntegerSortedButHead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_sorted_but_head_descending,
                  SortKey::IntegerSortedButHead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_sorted_but_tail, SortKey::IntegerSortedButTail)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_sorted_but_tail_descending,
                  SortKey::IntegerSortedButTail)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_sorted_but_middle, SortKey::IntegerSortedButMiddle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_sorted_but_middle_descending,
                  SortKey::IntegerSortedButMiddle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_reversed_but_head, SortKey::IntegerReversedButHead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_reversed_but_head_descending,
                  SortKey::IntegerReversedButHead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_ties_sorted_but_head,
                  SortKey::IntegerTiesSortedButHead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_ties_sorted_but_head_descending,
                  SortKey::IntegerTiesSortedButHead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, float_sorted_but_head, SortKey::FloatSortedButHead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, float_sorted_but_head_descending,
                  SortKey::FloatSortedButHead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_fifty_values, SortKey::IntegerFifty)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_fifty_values_descending, SortKey::IntegerFifty)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_empties, SortKey::IntegerEmpties)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_empties_descending, SortKey::IntegerEmpties)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchAscending, integer_reversed_ties, SortKey::IntegerReversedTies)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBenchDescending, integer_reversed_ties_descending,
                  SortKey::IntegerReversedTies)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---- best fit -----------------------------------------------------------------------------------

constexpr int kSmallRows = kRows / 10;

TVelaGrid& gridOf(int rows) {
    if (rows == kRows)
        return filledGrid();
    static TVelaGrid* small = [] {
        auto made = makeGrid();
        fill(*made, kSmallRows);
        return made.release();
    }();
    return *small;
}

// Seconds per fit at 100,000 rows, by leg, for the ratio the 1,000,000-row run shows.
double& smallSeconds(int leg) {
    static double seconds[2] = {0, 0};
    return seconds[leg];
}

// Leg 0 fits one text column, leg 1 all of them; each run starts from the bench's widths. Both
// grids are sorted by a number column first, as a user's grid often is: the rows no longer come
// in the order they were stored.
void bestFit(benchmark::State& state, int leg) {
    const int rows = static_cast<int>(state.range(0));
    TVelaGrid& g = gridOf(rows);
    g.SortColumn((*g.Columns())[2], true);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int c = 0; c < kColumns; ++c)
            (*g.Columns())[c]->SetWidth(kColumnWidth);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (leg == 0)
            g.BestFitColumn(10, TBestFitMode::bfBoth, true);
        else
            g.BestFitColumns(TBestFitMode::bfBoth);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double each = total / static_cast<double>(state.iterations());
    if (rows == kSmallRows)
        smallSeconds(leg) = each;
    else if (smallSeconds(leg) > 0)
        state.counters["vs_100k"] = each / smallSeconds(leg);
    state.counters["width"] = (*g.Columns())[10]->Width();
}

void BM_MemoryGridBestFitOneColumn(benchmark::State& state) {
    bestFit(state, 0);
}
BENCHMARK(BM_MemoryGridBestFitOneColumn)
    ->Arg(kSmallRows)
    ->Arg(kRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_MemoryGridBestFitAllColumns(benchmark::State& state) {
    bestFit(state, 1);
}
BENCHMARK(BM_MemoryGridBestFitAllColumns)
    ->Arg(kSmallRows)
    ->Arg(kRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---- a header click -----------------------------------------------------------------------------

// A click on the header of the grid of 1,000,000 rows, the last row selected (the selected row
// travels with the sort): on a column that does not sort, on the sorted column (the rows are
// reversed), and on another column (sorted afresh; beside it the store's own sort of the same
// rows, so that beyond_sort_ms is what the click adds). Goal: at most 50 ms beyond the sort.
enum class Click { NoSort, Reverse, Sort };

void headerClick(benchmark::State& state, Click kind) {
    TVelaGrid& g = filledGrid();
    g.show();
    flush();
    TVlCustomColumn* column = (*g.Columns())[2];
    TVlCustomColumn* other = (*g.Columns())[4];
    const TColumnOptions kept = column->Options();
    if (kind == Click::NoSort)
        column->SetOptions(kept & ~TColumnOptions(TColumnOption::coCanSort));
    const classlib::TPoint at(column->Left() + kColumnWidth / 2, g.HeaderSize() / 2);
    if (kind == Click::Reverse)
        g.SortColumn(column, true);
    g.SetSelectedCell(0, kRows - 1);
    g.ScrollToRow(kRows - 1);
    flush();
    double clickMs = 0, storeMs = 0;
    for (auto _ : state) {
        if (kind == Click::Sort) {
            state.PauseTiming();
            g.Store().SortColumn(column->GetIndex(), column->SortType(), TSortKind::skAscending,
                                 true);
            const auto start = std::chrono::steady_clock::now();
            g.Store().SortColumn(other->GetIndex(), other->SortType(), TSortKind::skAscending,
                                 true);
            g.Store().SortColumn(column->GetIndex(), column->SortType(), TSortKind::skAscending,
                                 true);
            storeMs +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            g.SortColumn(other, true);
            flush();
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        memory_testing::click(g, at);
        clickMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    column->SetOptions(kept);
    if (kind == Click::Sort) {
        // The store's time holds two sorts of the rows as they stood before the click.
        const double n = static_cast<double>(state.iterations());
        state.counters["store_sort_ms"] = storeMs / n / 2;
        state.counters["beyond_sort_ms"] = clickMs / n - storeMs / n / 2;
    }
    g.hide();
    flush();
}

void BM_MemoryGridHeaderClickNoSort(benchmark::State& state) {
    headerClick(state, Click::NoSort);
}
BENCHMARK(BM_MemoryGridHeaderClickNoSort)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MemoryGridHeaderClickReverse(benchmark::State& state) {
    headerClick(state, Click::Reverse);
}
BENCHMARK(BM_MemoryGridHeaderClickReverse)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MemoryGridHeaderClickSort(benchmark::State& state) {
    headerClick(state, Click::Sort);
}
BENCHMARK(BM_MemoryGridHeaderClickSort)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- a delimited file read in cell by cell ------------------------------------------------------

// LoadFromTextFile puts each field into its cell with SetCells, as a program's import does:
// 25,000 to 100,000 rows of 4 fields into a shown grid. Each doubling of the rows should double
// the time (vs_25k: 4 at 100,000 rows when the cost grows as the rows do).
double& importSeconds25k() {
    static double seconds = 0;
    return seconds;
}

void BM_MemoryGridImport(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zonen Übersicht.csv"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        std::string lines;
        for (int r = 0; r < rows; ++r)
            lines += std::to_string(r + 1) + ",Zone " + std::to_string(r % 997) +
                     ",Eingang Nord,\"Melder " + std::to_string(r * 7 % 1000) + ", Glasbruch\"\r\n";
        file.write(lines.data(), static_cast<qint64>(lines.size()));
    }
    TVelaGrid g;
    memory_testing::prepareGrid(g);
    for (const char16_t* caption : {u"Nr", u"Zone", u"Ort", u"Melder"})
        memory_testing::addColumn(g, caption, TColumnType::ctString);
    g.resize(kViewWidth, kViewHeight);
    g.show();
    flush();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        LoadFromTextFile(g, path.toStdU16String(), u',', u'|');
        flush();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (g.GetRowCount() != rows)
        state.SkipWithError("the rows did not all arrive");
    const double each = total / static_cast<double>(state.iterations());
    state.counters["us_per_row"] = each * 1e6 / rows;
    if (rows == 25000)
        importSeconds25k() = each;
    else if (importSeconds25k() > 0)
        state.counters["vs_25k"] = each / importSeconds25k();
}
BENCHMARK(BM_MemoryGridImport)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---- one long cell text -------------------------------------------------------------------------

// A text column of the grid's own kind with a cell whose text grows from 16,000 characters to a
// megabyte: the grid's first paint as the cell shows it (shortened with an ellipsis, as a cell
// does by default; clipped; wrapped onto its lines from the top or centred; clipped in a
// right-aligned column; in a right-to-left column: shortened, clipped, clipped and centred or
// wrapped) and the whole-text hint the resting pointer brings (the fit check, then the hint
// sized and painted). The texts: words with spaces, a run without any (a base64 block), Chinese,
// Hebrew and Arabic (its letters joined). Each should cost about the same at any length: only what
// shows is laid out.
enum class LongText { Spaced, Unspaced, Chinese, Hebrew, Arabic };
enum class CellShow {
    Ellipsis,
    Clipped,
    WrapTop,
    WrapCentred,
    RightAligned,
    RightToLeft,
    RightToLeftClipped,
    RightToLeftCentred,
    RightToLeftWrap
};

std::u16string longText(LongText kind, size_t size) {
    std::u16string text;
    text.reserve(size + 64);
    if (kind == LongText::Unspaced) {
        static constexpr char16_t digits[] =
            u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::mt19937 random(20261216);
        while (text.size() < size)
            text.push_back(digits[random() % 64]);
    }
    const char16_t* piece =
        kind == LongText::Spaced
            ? u"Wintergarten Ost, Schiebetür mit Glasbruchmelder und Öffnungskontakt. "
        : kind == LongText::Chinese ? u"北侧冬季花园推拉门装有玻璃破碎探测器和开门触点。"
        : kind == LongText::Arabic
            ? u"الحديقة الشتوية الشرقية، باب منزلق مع كاشف كسر الزجاج وملامس الفتح. "
            : u"חממה מזרחית, דלת הזזה עם גלאי שבירת זכוכית ומגע פתיחה. ";
    while (text.size() < size)
        text += piece;
    text.resize(size);
    return text;
}

std::unique_ptr<TVelaGrid> longCellGrid(LongText kind, CellShow show, size_t size) {
    auto g = std::make_unique<TVelaGrid>();
    memory_testing::prepareGrid(*g);
    auto* column = g->Columns()->Add<TVlTextColumn>(u"Alarm text");
    column->SetWidth(180);
    switch (show) {
    case CellShow::Ellipsis:
        break;
    case CellShow::Clipped:
        column->SetWrapKind(TWrapKind::wkNone);
        break;
    case CellShow::WrapTop:
    case CellShow::WrapCentred:
        column->SetWrapKind(TWrapKind::wkWordWrap);
        column->SetVerticalAlignment(show == CellShow::WrapTop
                                         ? TVerticalAlignment::taAlignTop
                                         : TVerticalAlignment::taVerticalCenter);
        g->SetRowSize(60);
        break;
    case CellShow::RightAligned:
        column->SetAlignment(classlib::TAlignment::taRightJustify);
        column->SetWrapKind(TWrapKind::wkNone);
        break;
    case CellShow::RightToLeft:
        column->SetBiDiMode(classlib::TBiDiMode::bdRightToLeft);
        break;
    case CellShow::RightToLeftClipped:
    case CellShow::RightToLeftCentred:
        column->SetBiDiMode(classlib::TBiDiMode::bdRightToLeft);
        column->SetWrapKind(TWrapKind::wkNone);
        if (show == CellShow::RightToLeftCentred)
            column->SetAlignment(classlib::TAlignment::taCenter);
        break;
    case CellShow::RightToLeftWrap:
        column->SetBiDiMode(classlib::TBiDiMode::bdRightToLeft);
        column->SetWrapKind(TWrapKind::wkWordWrap);
        g->SetRowSize(60);
        break;
    }
    g->SetOptions(TGridOption::goHeader | TGridOption::goGrid);
    g->AddCells({longText(kind, size)});
    for (int r = 1; r < 20; ++r)
        g->AddCells({u"Keller"});
    g->resize(400, 300);
    return g;
}

void longCellPaint(benchmark::State& state, LongText kind, CellShow show) {
    auto g = longCellGrid(kind, show, static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        g->show();
        g->repaint();
        flush();
        state.PauseTiming();
        g->hide();
        flush();
        state.ResumeTiming();
    }
}

void longCellHint(benchmark::State& state, LongText kind) {
    auto g = longCellGrid(kind, CellShow::Ellipsis, static_cast<size_t>(state.range(0)));
    // As the resting pointer brings it: the fit check, then the grid reads the cell's hint text
    // and shows it in its hint window, sized to the text and painted.
    g->show();
    QApplication::setActiveWindow(g.get());
    flush();
    int height = 0;
    for (auto _ : state) {
        if (g->IsTextFit(0, 0))
            state.SkipWithError("the long text fits its cell");
        g->ShowCellTextFitHint(0, 0);
        classlib::THintWindow* hint = g->HintWindow();
        if (!hint || !hint->isVisible()) {
            state.SkipWithError("no hint shows");
            break;
        }
        hint->repaint();
        flush();
        height = hint->height();
        state.PauseTiming();
        g->HideHint();
        flush();
        state.ResumeTiming();
    }
    state.counters["height"] = height;
}

const bool longCellsRegistered = [] {
    const std::pair<LongText, const char*> kinds[] = {{LongText::Spaced, "spaced"},
                                                      {LongText::Unspaced, "unspaced"},
                                                      {LongText::Chinese, "chinese"},
                                                      {LongText::Hebrew, "hebrew"},
                                                      {LongText::Arabic, "arabic"}};
    const std::pair<CellShow, const char*> shows[] = {{CellShow::Ellipsis, "ellipsis"},
                                                      {CellShow::Clipped, "clipped"},
                                                      {CellShow::WrapTop, "wrap_top"},
                                                      {CellShow::WrapCentred, "wrap_centred"},
                                                      {CellShow::RightAligned, "right_clipped"},
                                                      {CellShow::RightToLeft, "right_to_left"},
                                                      {CellShow::RightToLeftClipped, "rtl_clipped"},
                                                      {CellShow::RightToLeftCentred, "rtl_centred"},
                                                      {CellShow::RightToLeftWrap, "rtl_wrap"}};
    auto sizes = [](benchmark::internal::Benchmark* b) {
        b->Arg(16000)->Arg(64000)->Arg(256000)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
    };
    for (const auto& [show, showName] : shows)
        for (const auto& [kind, kindName] : kinds)
            sizes(benchmark::RegisterBenchmark(
                (std::string("BM_LongCellPaint/") + showName + "/" + kindName).c_str(),
                [kind = kind, show = show](benchmark::State& st) {
                    longCellPaint(st, kind, show);
                }));
    for (const auto& [kind, kindName] : kinds)
        sizes(benchmark::RegisterBenchmark(
            (std::string("BM_LongCellHint/") + kindName).c_str(),
            [kind = kind](benchmark::State& st) { longCellHint(st, kind); }));
    return true;
}();

} // namespace grid_memory_bench
