/*
 * Gathers where the main window and the focused control stand and what they say while running on
 * the GUI thread, and keeps a copy for callers that cannot ask Qt. Each gathering ends in keep,
 * which stores the facts twice: as a struct under a mutex for ordinary threads, and in atomics and
 * character arrays under a sequence count for readers that must not lock. Only the GUI thread
 * reaches keep, so the count has a single writer.
 */
#include "faultlog/core/window_facts.h"

#include "faultlog/core/app_windows.h"
#include "faultlog/core/system_info.h"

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
// Odd while a rewrite is under way, even once it is done: the first one takes it from 0 to 1 and
// then to 2. A reader that saw 0 before and 2 after copying may have mixed old and new values.
std::atomic<uint32_t> rectsSequence{0};
std::atomic<int32_t> keptRects[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
// The texts for a fault handler, rewritten under the same sequence count.
TKeptWindowTexts keptTexts;

void keepText(char* out, const std::string& text) {
    // One byte is left for the zero: a text of 300 bytes is kept as its first 259.
    const size_t length = std::min(text.size(), kKeptWindowText - 1);
    for (size_t i = 0; i < length; ++i)
        reinterpret_cast<volatile char*>(out)[i] = text[i];
    reinterpret_cast<volatile char*>(out)[length] = 0;
}

void rectOf(const QWidget* w, int32_t out[4]) {
    const QRect r = w->frameGeometry();
    // A window is measured with its frame, a child from its own origin on the screen. Right and
    // bottom lie one past the last pixel: a child at 100, 50 of 80 by 20 gives 100, 50, 180, 70.
    const QPoint topLeft = w->isWindow() ? r.topLeft() : w->mapToGlobal(QPoint(0, 0));
    out[0] = topLeft.x();
    out[1] = topLeft.y();
    out[2] = topLeft.x() + (w->isWindow() ? r.width() : w->width());
    out[3] = topLeft.y() + (w->isWindow() ? r.height() : w->height());
}

bool onGuiThread() {
    // Without a QApplication the answer is false as well, and callers fall back to the kept copy.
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
    keepText(keptTexts.FocusClass, f.FocusClass);
    keepText(keptTexts.FocusText, f.FocusText);
    keepText(keptTexts.FormClass, f.FormClass);
    keepText(keptTexts.FormText, f.FormText);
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
            // Every echo mode but the normal one counts as a password, so fields that show nothing
            // are masked too.
            password = line->echoMode() != QLineEdit::Normal;
        } else if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) {
            multiLine = true;
        } else {
            text = focus->windowTitle();
        }
        f.FocusText = ControlTextForReport(text.toStdString(), multiLine, password);
    }
    f.FormClass = GetForegroundClass();
    f.FormText = GetForegroundText();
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

void ReadKeptWindowTexts(TKeptWindowTexts& out) {
    // The tries are bounded because a fault may have stopped the GUI thread in the middle of keep:
    // the count then stays odd, and waiting for it would never end.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const uint32_t before = rectsSequence.load();
        std::atomic_thread_fence(std::memory_order_acquire);
        for (size_t i = 0; i < kKeptWindowText; ++i) {
            out.FocusClass[i] = reinterpret_cast<volatile const char*>(keptTexts.FocusClass)[i];
            out.FocusText[i] = reinterpret_cast<volatile const char*>(keptTexts.FocusText)[i];
            out.FormClass[i] = reinterpret_cast<volatile const char*>(keptTexts.FormClass)[i];
            out.FormText[i] = reinterpret_cast<volatile const char*>(keptTexts.FormText)[i];
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!(before & 1) && rectsSequence.load() == before)
            return;
    }
    out.FocusClass[0] = out.FocusText[0] = out.FormClass[0] = out.FormText[0] = 0;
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
