#pragma once
// Drives the design dialogs offscreen: steps run one after the other from the event loop, so a
// step that opens a modal dialog or a local loop has the next step run inside it; the dialog
// hook's messages are kept.
#include "platform/dialogs.h"

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace dialog_driver {

class Steps {
public:
    explicit Steps(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
        QTimer::singleShot(0, &context_, [this] { next(); });
    }
    bool Done() const { return index_ >= steps_.size(); }

private:
    void next() {
        if (index_ >= steps_.size())
            return;
        std::function<void()> step = steps_[index_++];
        QTimer::singleShot(0, &context_, [this] { next(); });
        step();
    }
    QObject context_;
    std::vector<std::function<void()>> steps_;
    size_t index_ = 0;
};

// The visible top-level window of class T (the modal dialog in front), or null.
template <class T> T* Shown() {
    T* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            found = t;
    return found;
}

// The last visible child of class T inside `parent` (an embedded dialog), or null.
template <class T> T* Embedded(QWidget* parent) {
    T* found = nullptr;
    if (parent)
        for (T* t : parent->findChildren<T*>(Qt::FindDirectChildrenOnly))
            if (t->isVisible())
                found = t;
    return found;
}

// Keeps every message the dialog hook is asked to show and answers OK.
class Messages {
public:
    Messages() {
        previous_ = platform::setDialogHandler([this](const platform::DialogRequest& r) {
            texts.push_back(r.text.toStdString());
            return platform::DialogAnswer{};
        });
    }
    ~Messages() { platform::setDialogHandler(previous_); }
    std::vector<std::string> texts;

private:
    platform::DialogHandler previous_;
};

} // namespace dialog_driver
