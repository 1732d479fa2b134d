#include "grid/controls/edit/clipboard.h"

#include "classlib/canvas/font_engine.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace grid {

namespace {

// Set when the platform's clipboard does not keep what it is given.
struct InProcess {
    bool used = false;
    std::optional<std::u16string> text;
};

InProcess& local() {
    static InProcess store;
    return store;
}

QClipboard* platformClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

} // namespace

std::optional<std::u16string> ClipboardText() {
    if (local().used)
        return local().text;
    QClipboard* clipboard = platformClipboard();
    if (!clipboard)
        return std::nullopt;
    const QMimeData* data = clipboard->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return classlib::fromQString(data->text());
}

void SetClipboardText(const std::u16string& text) {
    QClipboard* clipboard = platformClipboard();
    if (clipboard && !local().used) {
        clipboard->setText(classlib::toQString(text));
        // Some platforms take the text and give nothing back: keep it here from then on.
        if (clipboard->text() == classlib::toQString(text))
            return;
        local().used = true;
    }
    local().used = true;
    local().text = text;
}

void ClearClipboard() {
    if (local().used) {
        local().text.reset();
        return;
    }
    if (QClipboard* clipboard = platformClipboard())
        clipboard->clear();
}

} // namespace grid
