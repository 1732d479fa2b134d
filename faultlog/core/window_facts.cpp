#include "faultlog/core/window_facts.h"

#include "faultlog/core/app_windows.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <mutex>

namespace faultlog {
namespace {
std::mutex windowFactsLock;
TWindowFacts& kept() {
    static TWindowFacts facts;
    return facts;
}
std::atomic<uint32_t> rectsSequence{0};
std::atomic<int32_t> keptRects[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

void rectOf(const QWidget* w, int32_t out[4]) {
    const QRect r = w->frameGeometry();
    const QPoint topLeft = w->isWindow() ? r.topLeft() : w->mapToGlobal(QPoint(0, 0));
    out[0] = topLeft.x();
    out[1] = topLeft.y();
    out[2] = topLeft.x() + (w->isWindow() ? r.width() : w->width());
    out[3] = topLeft.y() + (w->isWindow() ? r.height() : w->height());
}

bool onGuiThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

void keep(const TWindowFacts& f) {
    {
        std::lock_guard lock(windowFactsLock);
        kept() = f;
    }
    rectsSequence.fetch_add(1);
    for (int i = 0; i < 4; ++i) {
        keptRects[i].store(f.Main[i]);
        keptRects[4 + i].store(f.Focus[i]);
    }
    rectsSequence.fetch_add(1);
}
} // namespace

std::string ControlTextForReport(const std::string& text, bool multiLine, bool password) {
    if (multiLine)
        return {};
    std::string t = text.substr(0, 256);
    if (password)
        t.assign(t.size(), '*');
    return t;
}

TWindowFacts WindowFactsNow() {
    if (!onGuiThread())
        return KeptWindowFacts();
    TWindowFacts f;
    if (QWidget* main = MainWindowOfProcess())
        rectOf(main, f.Main);
    if (QWidget* focus = QApplication::focusWidget()) {
        rectOf(focus, f.Focus);
        f.FocusClass = focus->metaObject()->className();
        f.FocusClass.resize(std::min<size_t>(f.FocusClass.size(), 255));
        bool multiLine = false, password = false;
        QString text;
        if (auto* line = qobject_cast<QLineEdit*>(focus)) {
            text = line->text();
            password = line->echoMode() != QLineEdit::Normal;
        } else if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) {
            multiLine = true;
        } else {
            text = focus->windowTitle();
        }
        f.FocusText = ControlTextForReport(text.toStdString(), multiLine, password);
    }
    keep(f);
    return f;
}

void RefreshWindowFacts() {
    if (onGuiThread())
        WindowFactsNow();
}

TWindowFacts KeptWindowFacts() {
    std::lock_guard lock(windowFactsLock);
    return kept();
}

void ReadKeptWindowRects(int32_t main[4], int32_t focus[4]) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const uint32_t before = rectsSequence.load();
        for (int i = 0; i < 4; ++i) {
            main[i] = keptRects[i].load();
            focus[i] = keptRects[4 + i].load();
        }
        if (!(before & 1) && rectsSequence.load() == before)
            return;
    }
}

} // namespace faultlog
