// The report engine's XML document viewer showing one page of some 430,000 short texts (as a
// report of that many rows makes), shown as a report's preview shows it (modal), for the journey
// of its windows:
//   kx_journey_xml_viewer <folder to write the document in>
// Once the viewer is up it prints where the tool bar's buttons lie on the screen, one a line:
//   button <text without blanks> <left> <top> <width> <height>
// then, each as it comes, with the moment on the system's monotonic clock (ns):
//   drawing <ns>               a drawing of the page shown began afresh (a zoom, a page change,
//                              a search whose hits it frames)
//   drawn <ns> longest <ms>    the page shown is drawn whole; the longest the window's thread
//                              worked without looking at its input meanwhile, while no window of
//                              the viewer was up (ms of processor time: a busy machine does not
//                              stretch it)
// The viewer's state is looked at every 10 ms, between the parts the page is drawn in.
#include "classlib/canvas/graphics_objects.h"
#include "report/core/units.h"
#include "report/output/xml_document.h"
#include "report/output/xml_document_filter.h"
#include "report/output/xml_viewer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace {

long long clockNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// One page of `items` short texts all over it, written as the report engine writes documents,
// and a second page of one.
void writeLargePage(const std::string& path, int items) {
    classlib::TFont font;
    font.SetName("Arial");
    font.SetSize(8);
    report::TBkXDocumentFilter writer(path);
    writer.Start(2100, 2970, &font);
    writer.NewPage();
    for (int i = 0; i < items; ++i)
        writer.TextOut(50 + (i % 19) * 105, 50 + (i / 19 % 280) * 102, &font, classlib::clWhite,
                       report::TAlignment::taLeftJustify, "Zone " + std::to_string(100000 + i));
    writer.NewPage();
    writer.TextOut(50, 50, &font, classlib::clWhite, report::TAlignment::taLeftJustify, "Ende");
    writer.Finish();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kx_journey_xml_viewer <folder>\n");
        return 2;
    }
    report::SetBkMeasurementSystem(false);
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath("large.bkx");
    writeLargePage(path.toStdString(), 430000);
    report::TBkXStandardViewer* viewer = nullptr;
    report::GlobalXMLPreviewInterface() = [&] {
        auto made = std::make_unique<report::TBkXMLStandardPreviewInterface>();
        viewer = made->Viewer();
        return made;
    };
    bool shown = false, drawn = true, alone = false;
    long long lastWork = 0, longest = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!viewer || !viewer->windowHandle() || !viewer->windowHandle()->isExposed())
            return;
        if (!shown) {
            shown = true;
            for (QToolBar* bar : viewer->findChildren<QToolBar*>())
                for (QAction* a : bar->actions())
                    if (QWidget* button = bar->widgetForAction(a); button && button->isVisible()) {
                        const QPoint at = button->mapToGlobal(QPoint(0, 0));
                        std::printf("button %s %d %d %d %d\n",
                                    a->text().remove(' ').toUtf8().constData(), at.x(), at.y(),
                                    button->width(), button->height());
                    }
        }
        const long long work = clockNs(CLOCK_THREAD_CPUTIME_ID);
        // The stretch since the last look counts when the page was drawn all along and no
        // window of the viewer's own had the loop (what it did then is that window's).
        const bool nowAlone = QApplication::activeModalWidget() == viewer && !viewer->PageDrawn();
        if (alone && nowAlone && !drawn)
            longest = std::max(longest, work - lastWork);
        alone = nowAlone;
        lastWork = work;
        if (!drawn && viewer->PageDrawn())
            std::printf("drawn %lld longest %lld\n", clockNs(CLOCK_MONOTONIC), longest / 1000000);
        else if (drawn && !viewer->PageDrawn())
            std::printf("drawing %lld\n", clockNs(CLOCK_MONOTONIC));
        if (drawn != viewer->PageDrawn())
            longest = 0;
        drawn = viewer->PageDrawn();
        std::fflush(stdout);
    });
    watch.start(10);
    report::TBkXReportDocument viewing;
    viewing.Options.Width = 900;
    viewing.Options.Height = 700;
    return viewing.LoadAndViewXML(path.toStdString(), true) ? 0 : 1;
}
