#include "app_fixture.h"
#include "box_left_up.h"

#include "app/worker_threads.h"

#include "platform/thread_call.h"

#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <mutex>
#include <vector>

namespace threads_test {

using Threads = AppFixture;

TEST_F(Threads, BootPumpRunsOnceSurvivesAFailingStepAndClosesThePortWhenStopped) {
    MainForm->Session().ChoosePort("/dev/ttyFAKE");
    MainForm->JQ81Click();
    Form2->PortOn();
    std::atomic<bool> threw{false};
    calls().onFirmwareTick = [&] {
        EXPECT_TRUE(platform::isMainThread());
        if (!threw.exchange(true))
            throw std::runtime_error("step failed");
    };
    MainForm->StartBootThread();
    QPointer<BootThread> first = MainForm->BootThreadRef;
    MainForm->StartBootThread(); // refused: one pump at a time
    EXPECT_EQ(MainForm->BootThreadRef, first);
    EXPECT_EQ(MainForm->ThreadCount, 1);

    MainForm->Session().Fw.Loaded = 1; // the handler leaves the bytes to the pump
    link->receive("ACK");
    ASSERT_TRUE(waitUntil([] { return calls().firmwareTicks >= 3; }));
    ASSERT_TRUE(waitUntil([] { return calls().bytes.size() == 3; }));
    EXPECT_TRUE(threw);

    first->Terminate();
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); })); // ended and freed itself
    EXPECT_EQ(MainForm->ThreadCount, 0);
    EXPECT_FALSE(link->Connected());
    EXPECT_NE(MainForm->TerminalText().find("/dev/ttyFAKE is closed"), std::string::npos);
}

TEST_F(Threads, ConfigurationWriteRunsOnTheWorkerAndGivesTheCommandsBack) {
    MainForm->Session().ChoosePort("/dev/ttyFAKE");
    MainForm->HX31Click();
    Form2->PortOn();
    for (QAction* a :
         {MainForm->Update1, MainForm->ReadDevice1, MainForm->WriteDevice1, MainForm->ToolButton9})
        a->setEnabled(false);
    MainForm->Button5->setEnabled(false);
    MainForm->Button6->setEnabled(false);
    std::atomic<bool> onWorker{false};
    calls().onSendBlocks = [&] {
        onWorker = !platform::isMainThread();
        const uint8_t block[20] = {};
        MainForm->SendBuffer(block, sizeof block); // progress is moved on the main thread
        MainForm->CfgThreadRef->Terminate();
    };
    Form1->ProgressBar1->setValue(0);
    MainForm->StartCfgThread();
    QPointer<CfgThread> t = MainForm->CfgThreadRef;
    ASSERT_TRUE(waitUntil([&] { return t.isNull(); }));
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(calls().sendBlocks, 1);
    EXPECT_EQ(Form1->ProgressBar1->value(), 20);
    EXPECT_EQ(MainForm->ThreadCount, 0);
    EXPECT_TRUE(MainForm->Update1->isEnabled() && MainForm->ReadDevice1->isEnabled() &&
                MainForm->WriteDevice1->isEnabled() && MainForm->ToolButton9->isEnabled() &&
                MainForm->Button5->isEnabled() && MainForm->Button6->isEnabled());
    EXPECT_FALSE(link->Connected());
}

TEST_F(Threads, EachWorkerIsCountedSoLaterFirmwareUpdatesStillStart) {
    MainForm->HX31Click();
    MainForm->StartBootThread();
    QPointer<BootThread> boot = MainForm->BootThreadRef;
    calls().onSendBlocks = [] { MainForm->CfgThreadRef->Terminate(); };
    MainForm->StartCfgThread();
    EXPECT_EQ(MainForm->ThreadCount, 2);
    QPointer<CfgThread> cfg = MainForm->CfgThreadRef;
    ASSERT_TRUE(waitUntil([&] { return cfg.isNull(); }));
    boot->Terminate();
    ASSERT_TRUE(waitUntil([&] { return boot.isNull(); }));
    EXPECT_EQ(MainForm->ThreadCount, 0);
    MainForm->StartBootThread();
    EXPECT_EQ(MainForm->ThreadCount, 1);
    ASSERT_FALSE(MainForm->BootThreadRef.isNull());
    // Closing the program while a pump runs ends it.
}

TEST_F(Threads, AWorkersMessageLetsThePortCloseWhileItIsUp) {
    MainForm->Session().ChoosePort("/dev/ttyFAKE");
    MainForm->HX31Click();
    Form2->PortOn();
    calls().onSendBlocks = [] {
        MainForm->ShowWorkerMessage("Device Not Responding");
        MainForm->CfgThreadRef->Terminate();
    };
    BoxLeftUp user;
    MainForm->StartCfgThread();
    QPointer<CfgThread> t = MainForm->CfgThreadRef;
    ASSERT_TRUE(waitUntil([&] { return t.isNull() && user.seen.size() == 1; }));
    EXPECT_EQ(user.seen[0].text, "Device Not Responding");
    EXPECT_TRUE(user.seen[0].disconnected);
}

// Closing waits for the workers while it serves their calls: a second close meanwhile (the user
// clicking the close button again) waits with it, and both end with every worker gone.
TEST_F(Threads, ASecondCloseWhileTheWorkersEndWaitsWithTheFirst) {
    MainForm->HX31Click();
    MainForm->StartBootThread();
    QPointer<BootThread> boot = MainForm->BootThreadRef;
    ASSERT_TRUE(boot);
    bool delivered = false;
    QTimer::singleShot(0, MainForm, [&] {
        delivered = true;
        MainForm->close();
    });
    MainForm->close();
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(boot.isNull() || boot->isFinished());
    EXPECT_FALSE(MainForm->isVisible());
}

// An ending worker hands its completion to the main thread in posted calls. The test holds every
// call after the first back until the program has gone on: a worker seen freed has run its
// completion handler (its count is out, the port closed, the commands given back), and no handler
// of an ended worker comes later to close the port of what was started next.
TEST_F(Threads, AWorkerSeenFreedHasRunItsCompletionHandler) {
    std::mutex lock;
    int posts = 0;
    std::vector<std::function<void()>> held;
    TWorkerThread::SetCompletionPost([&](std::function<void()> call) {
        std::lock_guard guard(lock);
        if (posts++ == 0)
            platform::queueOnMainThread(std::move(call));
        else
            held.push_back(std::move(call));
    });
    struct Reset {
        ~Reset() { TWorkerThread::SetCompletionPost({}); }
    } reset;
    const auto release = [&] {
        std::lock_guard guard(lock);
        for (auto& call : held)
            platform::queueOnMainThread(std::move(call));
        held.clear();
        posts = 0;
    };
    MainForm->Session().ChoosePort("/dev/ttyFAKE");
    MainForm->HX31Click();

    // A new update while one runs: the pump is asked to end and awaited, then the port opens
    // and a pump starts.
    Form2->PortOn();
    MainForm->StartBootThread();
    QPointer<BootThread> first = MainForm->BootThreadRef;
    ASSERT_TRUE(first);
    MainForm->StopFirmwarePump();
    MainForm->WaitForEndingPump();
    ASSERT_TRUE(first.isNull());
    EXPECT_EQ(MainForm->ThreadCount, 0);
    EXPECT_FALSE(link->Connected());
    Form2->PortOn();
    MainForm->StartBootThread();
    QPointer<BootThread> second = MainForm->BootThreadRef;
    release();
    QCoreApplication::processEvents(); // what was held back arrives
    EXPECT_TRUE(second);
    EXPECT_EQ(MainForm->ThreadCount, 1);
    EXPECT_TRUE(link->Connected());
    if (second)
        second->Terminate();
    ASSERT_TRUE(waitUntil([&] { return second.isNull(); }));
    release();
    QCoreApplication::processEvents();

    // A configuration write that ends itself, awaited as a test awaits it.
    for (QAction* a : {MainForm->Update1, MainForm->ReadDevice1, MainForm->WriteDevice1})
        a->setEnabled(false);
    calls().onSendBlocks = [] { MainForm->CfgThreadRef->Terminate(); };
    Form2->PortOn();
    MainForm->StartCfgThread();
    QPointer<CfgThread> write = MainForm->CfgThreadRef;
    ASSERT_TRUE(waitUntil([&] { return write.isNull(); }));
    EXPECT_EQ(MainForm->ThreadCount, 0);
    EXPECT_FALSE(link->Connected());
    EXPECT_TRUE(MainForm->WriteDevice1->isEnabled());
    release();
    QCoreApplication::processEvents();
}

} // namespace threads_test
