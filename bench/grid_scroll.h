#pragma once
// The grid benchmarks' page scroll: one page down per iteration, back to the top (untimed) at the
// last page, so that every iteration scrolls a whole page.
#include "classlib/controls/control_types.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace grid_bench {

inline void flush() {
    QApplication::processEvents();
}

template <class G> void pageDown(benchmark::State& state, G& g) {
    g.show();
    flush();
    for (auto _ : state) {
        g.Perform(classlib::WM_VSCROLL, classlib::SB_PAGEDOWN, 0);
        flush();
        if (g.VertScrollBar()->IsLast()) {
            state.PauseTiming();
            g.Perform(classlib::WM_VSCROLL, classlib::SB_TOP, 0);
            flush();
            state.ResumeTiming();
        }
    }
    g.Perform(classlib::WM_VSCROLL, classlib::SB_TOP, 0);
    g.hide();
    flush();
}

} // namespace grid_bench
