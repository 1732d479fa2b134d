// The grid engine against Qt's table view over the same data: 1,000,000 rows of 20 columns of
// short texts in one array. Each side is measured on its first paint (a new view made, shown and
// painted whole) and on a page-down scroll with the repaint it causes, on an 800 x 600 view with
// the same column widths and row pitch.
#include "bench/grid_scroll.h"
#include "classlib/controls/control_types.h"
#include "grid/engine/core/custom_grid_control.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace grid;

constexpr int kRows = 1000000;
constexpr int kColumns = 20;
// At 80 pixels each, at most 10 of the 20 columns fit across the 800-pixel view, so a repaint on
// either side deals with about half of a row's cells.
constexpr int kColumnWidth = 80;
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;

// Row-major texts of at most six characters, so each one lives inside its string.
const std::vector<std::u16string>& cells() {
    // Built once, on the first call, and shared by both sides from then on. Filling 20,000,000
    // strings is slow, so each benchmark calls cells() before its timed loop to keep that cost out
    // of the first iteration.
    static const std::vector<std::u16string> texts = [] {
        std::vector<std::u16string> t;
        t.reserve(size_t(kRows) * kColumns);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                // The largest sum, 999999 * 7 + 19 * 13 = 7000240, fits an int, and the remainder
                // keeps the text to six digits. Row 1, column 2 gives 7 + 26 = "33".
                const std::string s = std::to_string((r * 7 + c * 13) % 1000000);
                t.emplace_back(s.begin(), s.end());
            }
        return t;
    }();
    return texts;
}

const std::u16string& cell(int c, int r) {
    return cells()[size_t(r) * kColumns + size_t(c)];
}

// ---- the engine over the array ------------------------------------------------------------------

class BenchDisplay : public TColumnDisplay {
public:
    using TColumnDisplay::TColumnDisplay;
    // Draws whatever text SetDisplayParams last put into AsString.
    void Paint() override { DrawTextRect(AsString, GetTextRect()); }
};

class BenchColumn : public TVlCustomColumn {
public:
    using TVlCustomColumn::TVlCustomColumn;
    TColumnDisplayClass GetColumnDisplayClass() const override {
        return DisplayClassOf<BenchDisplay>();
    }
};

class BenchGrid : public TVlCustomGridControl {
public:
    BenchGrid() {
        for (int c = 0; c < kColumns; ++c) {
            std::u16string caption(2, u'C');
            // Captions run from "CA" for column 0 to "CT" for column 19, matching the ones
            // ArrayModel::headerData returns.
            caption[1] = char16_t(u'A' + c);
            Columns()->Add<BenchColumn>(caption)->SetWidth(kColumnWidth);
        }
        SetOptions(TGridOption::goHeader | TGridOption::goGrid);
        // The row-count overrides answer from rows_, which is 0 until this line, so it has to be
        // set before the scroll bar is updated.
        rows_ = kRows;
        SetLastVisibleIndex(kRows - 1);
        UpdateVertScrollBar();
    }
    TCellInfo GetCellInfo(int ACol, int ARow) override {
        TCellInfo info;
        info.AsString = cell(ACol, ARow);
        return info;
    }
    std::u16string GetCells(int ACol, int ARow) override { return cell(ACol, ARow); }
    // Edits are dropped: the array is const and both sides must keep reading the same texts.
    void SetCells(int, int, const std::u16string&) override {}
    std::u16string GetDrawText(int ACol, int ARow) override { return cell(ACol, ARow); }
    std::u16string GetHintText(int, int) override { return {}; }
    int GetRowCount() override { return rows_; }
    // No row is ever hidden, so the visible count equals the row count and the visible range is 0
    // to rows_ - 1.
    int GetVisibleRows() override { return rows_; }
    int GetFirstVisibleRow() override { return 0; }
    int GetLastVisibleRow() override { return rows_ - 1; }
    bool GetSelected(int) override { return false; }
    void SetSelected(int, bool) override {}
    void SelectRange(int, int, bool) override {}
    void AddRow(int count) override { rows_ += count; }
    void CalculateFooter(bool) override {}
    void SetDisplayParams(int ACol, int ARow, TColumnDisplay* display) override {
        display->AsString = cell(ACol, ARow);
    }
    // The base class does the drawing; its own result is discarded and true is returned for every
    // cell.
    bool DrawCellData(int ACol, int ARow, TCellState state) override {
        TVlCustomGridControl::DrawCellData(ACol, ARow, state);
        return true;
    }

private:
    int rows_ = 0;
};

// ---- Qt's table over the same array -------------------------------------------------------------

class ArrayModel : public QAbstractTableModel {
public:
    // A valid parent means a cell, and cells of a flat table have no children, hence 0 here and in
    // columnCount.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kRows; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : kColumns;
    }
    // Roles other than the display text get an invalid QVariant, which leaves fonts, colours and
    // alignment to the view's defaults. Each text request builds a new QString, and that
    // conversion counts in the table view's time.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        return QString::fromStdU16String(cell(index.column(), index.row()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        return QStringLiteral("C%1").arg(QChar(u'A' + section));
    }
};

std::unique_ptr<QTableView> makeTable(ArrayModel& model) {
    auto view = std::make_unique<QTableView>();
    view->verticalHeader()->hide();
    // Fixed sections keep the row pitch at the default size set next, whatever the contents.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(17); // the grid's 16 and its line
    view->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    // The view does not take ownership of the model, so the caller's model must outlive it. Both
    // callers declare the model first, so it is destroyed last.
    view->setModel(&model);
    view->resize(kViewWidth, kViewHeight);
    return view;
}

std::unique_ptr<BenchGrid> makeGrid() {
    auto grid = std::make_unique<BenchGrid>();
    grid->resize(kViewWidth, kViewHeight);
    return grid;
}

using grid_bench::flush;

// ---- first paint --------------------------------------------------------------------------------

void BM_GridFirstPaint(benchmark::State& state) {
    cells();
    for (auto _ : state) {
        // A new grid for each iteration, so construction, showing and painting are all timed and
        // nothing carries over from an earlier view.
        auto grid = makeGrid();
        grid->show();
        grid->repaint();
        flush();
        // Destroying the grid is not part of a first paint, so the clock stops around it.
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridFirstPaint)->Unit(benchmark::kMillisecond);

void BM_TableViewFirstPaint(benchmark::State& state) {
    cells();
    ArrayModel model;
    for (auto _ : state) {
        auto view = makeTable(model);
        view->show();
        // A table view draws its cells on the viewport, a child widget, so that is the widget to
        // repaint; repaint() paints at once instead of queuing the work.
        view->viewport()->repaint();
        flush();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TableViewFirstPaint)->Unit(benchmark::kMillisecond);

// ---- page down ----------------------------------------------------------------------------------

void BM_GridPageDown(benchmark::State& state) {
    cells();
    auto grid = makeGrid();
    grid->show();
    // The first paint is done before timing starts, leaving only scrolling to be measured.
    flush();
    state.counters["rows/page"] = grid->GetVisibleCount(false);
    grid_bench::pageDown(state, *grid);
}
BENCHMARK(BM_GridPageDown)->Unit(benchmark::kMicrosecond);

void BM_TableViewPageDown(benchmark::State& state) {
    cells();
    ArrayModel model;
    auto view = makeTable(model);
    view->show();
    flush();
    QScrollBar* bar = view->verticalScrollBar();
    for (auto _ : state) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        flush();
        // At the bottom another page step would not move the bar and would cause no repaint. The
        // jump back to row 0 and its repaint are left out of the time.
        if (bar->value() >= bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            flush();
            state.ResumeTiming();
        }
    }
    // When the view scrolls per item the bar counts in rows, so its page step is the number of
    // rows per page, to set beside the grid's counter of the same name.
    state.counters["rows/page"] = bar->pageStep();
}
BENCHMARK(BM_TableViewPageDown)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. The final 0
    // keeps a value already in the environment, so a run can still be pointed at a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // QApplication has already removed the Qt options from argc and argv, so the benchmark library
    // parses what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
