#pragma once
// A user who leaves each box up for a while before dismissing it, and what the main window showed
// meanwhile: whether the port closed and the status bar said so.
#include "app/main_form.h"
#include "platform/dialogs.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <vector>

class BoxLeftUp {
public:
    struct Seen {
        QString text;
        bool disconnected = false; // within the time the box stayed up
    };

    explicit BoxLeftUp(int upMs = 2000) {
        previous_ = platform::setDialogHandler([this, upMs](const platform::DialogRequest& r) {
            auto disconnected = [] {
                return MainForm && !MainForm->Port().Connected() &&
                       MainForm->StatusText(2) == "Disconnected";
            };
            // The box's own event loop runs until the user dismisses it. A box on the screen posts
            // events of its own (paints, input), which also lets a nested loop take the events
            // posted before it: so does this one.
            QEventLoop box;
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, &box, [&] {
                if (disconnected())
                    box.quit();
                QMetaObject::invokeMethod(
                    &box, [] {}, Qt::QueuedConnection);
            });
            look.start(5);
            QTimer::singleShot(upMs, &box, &QEventLoop::quit);
            box.exec();
            seen.push_back({r.text, disconnected()});
            return platform::DialogAnswer{};
        });
    }
    ~BoxLeftUp() { platform::setDialogHandler(previous_); }
    BoxLeftUp(const BoxLeftUp&) = delete;
    BoxLeftUp& operator=(const BoxLeftUp&) = delete;

    std::vector<Seen> seen;

private:
    platform::DialogHandler previous_;
};
