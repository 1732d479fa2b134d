/*
 * Sends the configuration image as two enciphered blocks, each announced by its own header,
 * blocking on fixed pauses between steps. The caller's buffer is enciphered in place, so it cannot
 * be sent again as plain data. The answer is awaited only through the timer started at the end.
 */
#include "editors/common/config_write.h"

#include "app/form2.h"
#include "app/main_form.h"
#include "app/small_forms.h"
#include "editors/common/device_codec.h"
#include "platform/dialogs.h"

#include <QProgressBar>
#include <QTimer>
#include <stdexcept>

namespace devreply {

void SendImageHX2(uint8_t* storage, size_t size, QTimer* responseTimer) {
    if (!MainForm || size < kImageSizeHX2 + 2)
        return;
    if (Form1) {
        Form1->ProgressBar1->setRange(0, kProgressMaximumHX2);
        Form1->ProgressBar1->setValue(0);
        Form1->show();
    }
    try {
        EncipherBlockHX2(storage, size, 1);
        MainForm->SendBuffer(reinterpret_cast<const uint8_t*>(kExitCommand), kExitCommandLength);
        const auto header1 = WriteHeaderHX2(1);
        MainForm->SendBuffer(header1.data(), header1.size());
        MainForm->WaitMs(50);
        MainForm->SendBuffer(storage, kBlockSize + 2);
        MainForm->WaitMs(800);
        // Block 1 was sent with two bytes beyond kBlockSize, the same bytes that begin block 2, so
        // block 2 is enciphered only once block 1 has gone out.
        EncipherBlockHX2(storage, size, 2);
        const auto header2 = WriteHeaderHX2(2);
        MainForm->SendBuffer(header2.data(), header2.size());
        MainForm->WaitMs(50);
        MainForm->SendBuffer(storage + kBlockSize, kBlockSize + 2);
        MainForm->WaitMs(200);
    } catch (const std::exception&) {
        // The port went away under the write: no answer can come.
        if (Form1)
            Form1->close();
        if (Form2)
            Form2->PortOff();
        platform::MessageDlg("Device Not Responding", platform::MsgDlgType::Error,
                             platform::mbAbort);
        return;
    }
    // Started after the last pause, so the sending time does not count against the device's time
    // to answer.
    if (responseTimer)
        responseTimer->start();
}

} // namespace devreply
