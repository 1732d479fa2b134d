#pragma once
// A window of the program and the input its user gives it while the library waits in a loop of
// its own: the window system's close request, Escape, and two clicks on its button, queued as
// the window system queues them (from any thread).
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <atomic>

namespace held_input {

class THeldInput {
public:
    THeldInput() : window_(new QWidget) {
        // Closing it deletes it, as many programs' windows do: the code that waited for the
        // loop may still use it.
        window_->setAttribute(Qt::WA_DeleteOnClose);
        window_->resize(240, 120);
        button_ = new QPushButton(QStringLiteral("Report"), window_);
        button_->setGeometry(20, 20, 120, 30);
        QObject::connect(button_, &QPushButton::clicked, [this] { ++clicks_; });
        window_->show();
        handle_ = window_->windowHandle();
    }
    ~THeldInput() { delete window_.data(); }

    void Queue() {
        QCoreApplication::postEvent(handle_, new QCloseEvent);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(window_.data(),
                                        new QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier));
        const QPointF at(60, 15);
        for (int click = 0; click < 2; ++click)
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(
                    button_.data(), new QMouseEvent(type, at, at, at + QPointF(20, 20),
                                                    Qt::LeftButton,
                                                    type == QEvent::MouseButtonPress
                                                        ? Qt::LeftButton
                                                        : Qt::NoButton,
                                                    Qt::NoModifier));
    }
    // The window is still there, and nothing the user did reached it.
    bool Untouched() const { return window_ && window_->isVisible() && clicks_ == 0; }
    int Clicks() const { return clicks_; }
    bool Stands() const { return window_ && window_->isVisible(); }

private:
    QPointer<QWidget> window_;
    QPointer<QPushButton> button_;
    QWindow* handle_ = nullptr;
    std::atomic<int> clicks_{0};
};

} // namespace held_input
