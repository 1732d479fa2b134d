#pragma once
// The two workers of long transfers. The boot pump alternates a drain of the receive ring and the
// active editor's firmware step, both on the main thread; the configuration-write thread runs the
// HX3 editor's block sending on itself and drains in between. Both end on a terminate request,
// swallow what a pass throws, and free themselves when they end.
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

class TWorkerThread : public QThread {
    Q_OBJECT
public:
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // The completion handler: runs on the main thread once the thread has ended, and the thread
    // frees itself right after it, so that one who sees it gone sees its handler's work done
    // (the port closed, the count of workers down). Set before the thread starts.
    std::function<void()> OnDone;

    // Tests only: how the ending thread hands its completion to the main thread (by default a
    // queued call). A test may hold a call back to force an order of the main thread's work.
    using CompletionPost = std::function<void(std::function<void()> call)>;
    static void SetCompletionPost(CompletionPost post);

protected:
    TWorkerThread();
    // Runs fn on the main thread and waits for it.
    static void Synchronize(const std::function<void()>& fn);

private:
    std::atomic<bool> terminated_{false};
};

class BootThread : public TWorkerThread {
    Q_OBJECT
public:
    BootThread() = default;

protected:
    void run() override;
};

class CfgThread : public TWorkerThread {
    Q_OBJECT
public:
    CfgThread();

protected:
    void run() override;
};
