// The in-memory grid against Qt's table view over a model holding the same data: 1,000,000 rows
// of 20 columns (5 integer, 5 float, 10 short texts). Measured: filling (the grid in bulk with
// ReserveRows inside BeginUpdate/EndUpdate, the model's own arrays), the first paint and a
// page-down scroll on an 800 x 600 view, sorts by integer, float, date and text columns beside
// std::stable_sort of the same keys with their row numbers, and best fit of one text column and
// of all columns at 100,000 and 1,000,000 rows (the ratio shows whether any step grows faster
// than the rows).
#include "bench/grid_scroll.h"
#include "classlib/controls/control_types.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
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
// accented words ("Übergabe Straße"). Each round times, one after the other, the plain sort, the
// grid's first sort after a fresh fill, and a re-sort after the rows were ordered by another
// column; the counters give min and median of the rounds (ms) and the medians' ratios to the
// plain sort (goal: at most 1.5).
enum class SortKey { Integer, Float, Date, Text, Words, Names, Codes, Accented };
constexpr int kSortRounds = 5;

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

// The key column and, for the re-sort, a column of other integers.
std::unique_ptr<TVelaGrid> sortGrid(SortKey key) {
    auto g = std::make_unique<TVelaGrid>();
    memory_testing::prepareGrid(*g);
    const std::pair<TColumnType, TSortType> kind =
        key == SortKey::Integer ? std::pair(TColumnType::ctInteger, TSortType::stNumeric)
        : key == SortKey::Float ? std::pair(TColumnType::ctFloat, TSortType::stNumeric)
        : key == SortKey::Date  ? std::pair(TColumnType::ctDate, TSortType::stDate)
                                : std::pair(TColumnType::ctString, TSortType::stAlphabetic);
    memory_testing::addColumn(*g, u"K", kind.first, kColumnWidth)->SetSortType(kind.second);
    memory_testing::addColumn(*g, u"O", TColumnType::ctInteger, kColumnWidth)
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
        case SortKey::Float:
            cell->SetAsFloat(s.floats[0][size_t(r)]);
            break;
        case SortKey::Date:
            cell->SetAsDateTime(dateOf(size_t(r)));
            break;
        default:
            cell->SetAsString(textsOf(key)[size_t(r)]);
            break;
        }
        g->GetCell(1, r)->SetAsInteger(s.integers[2][size_t(r)]);
    }
    g->EndUpdate();
    return g;
}

template <class Key, class Value> double stableSortMs(const std::vector<Value>& values) {
    std::vector<std::pair<Key, int>> rows;
    rows.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        rows.emplace_back(static_cast<Key>(values[i]), static_cast<int>(i));
    const auto start = std::chrono::steady_clock::now();
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    benchmark::DoNotOptimize(rows.data());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double plainSortMs(SortKey key) {
    const Source& s = source();
    switch (key) {
    case SortKey::Integer:
        return stableSortMs<int>(s.integers[0]);
    case SortKey::Float:
        return stableSortMs<double>(s.floats[0]);
    case SortKey::Date: {
        std::vector<double> dates(kRows);
        for (size_t r = 0; r < dates.size(); ++r)
            dates[r] = dateOf(r);
        return stableSortMs<double>(dates);
    }
    default:
        return stableSortMs<std::u16string>(textsOf(key));
    }
}

double gridSortMs(TVelaGrid& g, int column) {
    const auto start = std::chrono::steady_clock::now();
    g.SortColumn((*g.Columns())[column], true);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void sortBench(benchmark::State& state, SortKey key) {
    std::vector<double> plain, first, again;
    for (auto _ : state) {
        for (int round = 0; round < kSortRounds; ++round) {
            plain.push_back(plainSortMs(key));
            auto g = sortGrid(key);
            first.push_back(gridSortMs(*g, 0));
            g->SortColumn((*g->Columns())[1], true);
            again.push_back(gridSortMs(*g, 0));
            if ((*g->Columns())[0]->Sorted() == false)
                state.SkipWithError("the column does not show its sort");
            if (isText(key) && round == 0)
                for (int r = 1; r < kRows; ++r)
                    if (g->Cells(0, r) < g->Cells(0, r - 1)) {
                        state.SkipWithError("the rows are not in order");
                        break;
                    }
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
    state.counters["resort_ratio"] = medianOf(again) / medianOf(plain);
}
BENCHMARK_CAPTURE(sortBench, integer, SortKey::Integer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(sortBench, float, SortKey::Float)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(sortBench, date, SortKey::Date)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(sortBench, text, SortKey::Text)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(sortBench, words, SortKey::Words)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(sortBench, names, SortKey::Names)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(sortBench, codes, SortKey::Codes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(sortBench, accented, SortKey::Accented)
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

} // namespace grid_memory_bench
