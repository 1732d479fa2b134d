#include "editors/common/panel_clock.h"

#include "app/form2.h"
#include "app/main_form.h"

#include <QTimer>
#include <mutex>

namespace devreply {

namespace {
std::mutex sourceLock;
std::function<QDateTime()> clockSource;
} // namespace

std::array<uint8_t, 6> ClockPayload(const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    return {static_cast<uint8_t>((d.year() - 2000) & 0xFF),
            static_cast<uint8_t>(d.month()),
            static_cast<uint8_t>(d.day()),
            static_cast<uint8_t>(t.hour()),
            static_cast<uint8_t>(t.minute()),
            static_cast<uint8_t>(t.second())};
}

QDateTime PanelClockNow() {
    std::lock_guard guard(sourceLock);
    return clockSource ? clockSource() : QDateTime::currentDateTime();
}

void SetPanelClockSource(std::function<QDateTime()> source) {
    std::lock_guard guard(sourceLock);
    clockSource = std::move(source);
}

void SetPanelClock() {
    static const uint8_t kCommand[] = "\rSetTimer";
    const std::array<uint8_t, 6> payload = ClockPayload(PanelClockNow());
    if (!MainForm || !Form2)
        return;
    Form2->PortOn();
    MainForm->WaitMs(100);
    if (!MainForm->Port().Connected())
        return; // the main window has said why
    MainForm->SendBuffer(kCommand, sizeof kCommand - 1);
    MainForm->SendBuffer(payload.data(), payload.size());
    MainForm->StartIdleTimer();
}

void RequestPanelClock(QTimer* clockTimer) {
    static const uint8_t kCommand[] = "\rGetTimer";
    if (!MainForm || !Form2)
        return;
    Form2->PortOn();
    MainForm->WaitMs(100);
    if (!MainForm->Port().Connected())
        return;
    MainForm->SendBuffer(kCommand, sizeof kCommand - 1);
    clockTimer->start();
}

void PanelClockTimeout(QTimer* clockTimer) {
    clockTimer->stop();
    if (Form2)
        Form2->PortOff();
}

} // namespace devreply
