#include "editors/common/firmware.h"

#include "classlib/metadata/control_metadata.h"
#include "editors/common/device_editor_host.h"
#include "editors/common/form_parts.h"
#include "link/session/device_session.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <limits>

namespace editors::common {

Record ReadRecord(const uint8_t* file, size_t size, size_t at, LengthOrder order) {
    if (at >= size)
        return {Record::End, 0, at};
    if (size - at < 2)
        return {Record::Truncated, 0, at};
    const uint8_t first = file[at], second = file[at + 1];
    const auto length = static_cast<uint16_t>(
        order == LengthOrder::HighFirst ? (first << 8) | second : (second << 8) | first);
    const size_t data = at + 2;
    if (size - data < length)
        return {Record::Truncated, length, data};
    return {Record::Ok, length, data};
}

std::optional<std::vector<std::vector<uint8_t>>> WireRecords(const std::vector<uint8_t>& file,
                                                             LengthOrder order) {
    std::vector<std::vector<uint8_t>> records;
    size_t at = 0;
    for (;;) {
        const Record r = ReadRecord(file.data(), file.size(), at, order);
        if (r.status == Record::End)
            return records;
        if (r.status == Record::Truncated)
            return std::nullopt;
        std::vector<uint8_t> wire{static_cast<uint8_t>(r.length >> 8),
                                  static_cast<uint8_t>(r.length & 0xFF)};
        wire.insert(wire.end(), file.begin() + static_cast<std::ptrdiff_t>(r.data),
                    file.begin() + static_cast<std::ptrdiff_t>(r.data + r.length));
        records.push_back(std::move(wire));
        at = r.data + r.length;
    }
}

bool RecordsAreWhole(const std::vector<uint8_t>& file, LengthOrder order) {
    if (file.empty())
        return false;
    size_t at = 0;
    for (;;) {
        const Record r = ReadRecord(file.data(), file.size(), at, order);
        if (r.status == Record::End)
            return true;
        if (r.status == Record::Truncated)
            return false;
        at = r.data + r.length;
    }
}

std::optional<std::vector<uint8_t>> ReadFirmwareFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    // The progress bar counts in int and keeps 10 above the file's size.
    if (size < 0 || size > std::numeric_limits<int32_t>::max() - 10)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(reinterpret_cast<char*>(bytes.data()) + got, size - got);
        if (n <= 0)
            return std::nullopt;
        got += n;
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

namespace {

void updateFailure(DeviceEditorHost& host) {
    host.Log(kUpdateFailure);
    ShowAfterExchange([] {
        platform::MessageDlg(kUpdateFailure, platform::MsgDlgType::Error, platform::mbAbort);
    });
}

// The device took every record: the update ends, and the user is told so as a failure is told.
void updateComplete(const FirmwareEditor& editor) {
    DeviceEditorHost& host = *editor.host;
    QString text = editor.form ? messageText(editor.form, "UpdateCompleteText") : QString();
    if (text.isEmpty())
        text = kUpdateComplete;
    if (editor.stop)
        editor.stop();
    host.Log(text);
    ShowAfterExchange([text] {
        platform::MessageDlg(text, platform::MsgDlgType::Information, platform::mbOK);
    });
}

// The update's port closed under it: its device went away (an adapter pulled), or a command
// closed it. Nothing the device sends can arrive any more: the update ends, and says why.
void portLost(const FirmwareEditor& editor) {
    devlink::DeviceSession& session = editor.host->Session();
    const bool gone = !session.LostPort().isEmpty();
    const char* key = gone ? "PortGoneText" : "PortClosedText";
    QString text = editor.form ? messageText(editor.form, key) : QString();
    if (text.isEmpty())
        text = gone ? kUpdatePortGone : kUpdatePortClosed;
    if (text.contains(QLatin1String("%1")))
        text = text.arg(gone ? session.LostPort() : session.ChosenPort());
    if (editor.stop)
        editor.stop();
    editor.host->Log(text);
    ShowAfterExchange(
        [text] { platform::MessageDlg(text, platform::MsgDlgType::Error, platform::mbOK); });
}

} // namespace

QPushButton* AddFirmwareCancel(QWidget* form, std::function<void()> stop) {
    QPushButton* cancel = makeButton(form, "CancelUpdateButton", "Cancel Update");
    classlib::markAddedComponent(cancel);
    // A device that never greets, or greets as another, would keep the update waiting.
    QObject::connect(cancel, &QPushButton::clicked, form, [stop = std::move(stop)] {
        if (stop)
            stop();
    });
    addMessageText(form, "WrongBootloaderText",
                   "The device that answered is not the one this update is for: its bootloader "
                   "greets as \"%1\". Connect the right device, press its reset button and start "
                   "the update again.");
    addMessageText(form, "UpdateCompleteText", kUpdateComplete);
    addMessageText(form, "PortGoneText", kUpdatePortGone);
    addMessageText(form, "PortClosedText", kUpdatePortClosed);
    return cancel;
}

void TellWrongBootloader(const QWidget* form, const QString& greeting) {
    const QString text = messageText(form, "WrongBootloaderText").arg(greeting);
    ShowAfterExchange([text] { platform::MessageBox(text, kUpdateFailure, platform::MB_OK); });
}

void StartFirmwareUpdate(const FirmwareEditor& editor) {
    if (!editor.host)
        return;
    DeviceEditorHost& host = *editor.host;
    devlink::FirmwareState& fw = host.Session().Fw;
    if (fw.Loaded && editor.stop)
        editor.stop();
    // The waits below serve events: the editor may be closed and freed meanwhile (a window
    // closed, the program ended), and then nothing of it may be used.
    const QPointer<QProgressBar> alive = editor.progress;
    const auto gone = [&] { return !alive || QCoreApplication::closingDown(); };
    // A pump asked to end still holds the port until its completion handler has run; a new
    // update must not open the port only to have that handler close it.
    host.WaitForEndingPump();
    if (gone())
        return;

    const QString folder =
        QString::fromStdString(platform::programFile(kFirmwareFolder.toStdString()));
    const std::optional<QString> chosen =
        platform::OpenFileDialog({}, folder, kFirmwareFilter, QString());
    if (!chosen || gone())
        return;
    std::optional<std::vector<uint8_t>> file = ReadFirmwareFile(*chosen);
    // The whole file is checked before anything is armed: a damaged one would reach the
    // bootloader record by record before the device could refuse it.
    if (!file || !RecordsAreWhole(*file, editor.order)) {
        platform::MessageBox(kFileErrorText, kFileErrorCaption, platform::MB_OKCANCEL);
        return;
    }
    fw.Data = std::move(*file);
    fw.Remaining = static_cast<int32_t>(fw.Data.size());
    fw.Cursor = 0;
    fw.Sent = 0;
    fw.Updating = 0;
    fw.MaySend = 0;
    host.Log("Firmware file has been loaded");
    host.Log("Please connect and reset your hardware");
    fw.Loaded = 1;

    if (editor.showPage)
        editor.showPage();
    if (editor.progress) {
        editor.progress->setValue(0);
        editor.progress->setRange(0, fw.Remaining + 10);
        editor.progress->setValue(0);
    }
    try {
        host.Session().PortOn();
    } catch (...) {
        // Without a port nothing can arrive: do not leave the update armed.
        if (editor.stop)
            editor.stop();
        throw;
    }
    host.StartFirmwarePump();
}

bool FirmwareTick(const FirmwareEditor& editor) {
    if (!editor.host)
        return true;
    DeviceEditorHost& host = *editor.host;
    devlink::DeviceSession& session = host.Session();
    devlink::FirmwareState& fw = session.Fw;
    if (fw.Loaded && !session.Port().Connected()) {
        portLost(editor);
        return true;
    }
    if (!fw.Updating || !fw.MaySend)
        return true;
    const std::vector<uint8_t>& data = fw.Data;
    const size_t at = fw.Cursor < 0 ? data.size() : static_cast<size_t>(fw.Cursor);
    const Record r = ReadRecord(data.data(), data.size(), at, editor.order);
    if (r.status == Record::End) {
        // The last record was acknowledged.
        updateComplete(editor);
        return true;
    }
    if (r.status == Record::Truncated) {
        // Only bytes of the file go out: a record the file does not hold whole is not sent.
        if (editor.stop)
            editor.stop();
        updateFailure(host);
        return true;
    }
    try {
        session.SendByte(static_cast<uint8_t>(r.length >> 8));
        session.SendByte(static_cast<uint8_t>(r.length & 0xFF));
        if (r.length > 0)
            session.SendBuffer(data.data() + r.data, r.length);
    } catch (const std::exception& e) {
        // A port that fails mid-record leaves the device with part of it: resending would
        // corrupt the transfer, so the update ends here.
        host.Log(QString::fromLocal8Bit(e.what()));
        if (editor.stop)
            editor.stop();
        updateFailure(host);
        return true;
    }
    fw.Sent += r.length;
    fw.Cursor = static_cast<int32_t>(r.data + r.length);
    fw.Remaining = static_cast<int32_t>(data.size() - (r.data + r.length));
    fw.MaySend = 0;
    if (editor.progress)
        editor.progress->setValue(fw.Sent);
    if (editor.closing && *editor.closing && editor.stop)
        editor.stop();
    return true;
}

void FirmwareDeviceRestarted(const FirmwareEditor& editor) {
    if (!editor.host)
        return;
    const devlink::FirmwareState& fw = editor.host->Session().Fw;
    // Every record went out and the device restarted instead of asking for more.
    if (fw.Loaded && fw.Updating && fw.Remaining == 0 && !fw.Data.empty())
        updateComplete(editor);
    else if (editor.stop)
        editor.stop();
}

bool UpdateArmed(DeviceEditorHost& host) {
    return host.Session().Fw.Loaded != 0;
}

void StopFirmwareUpdate(const FirmwareEditor& editor) {
    if (!editor.host)
        return;
    DeviceEditorHost& host = *editor.host;
    devlink::FirmwareState& fw = host.Session().Fw;
    fw.Updating = 0;
    fw.MaySend = 0;
    host.Log("Firmware file is closing");
    host.StopFirmwarePump();
    if (fw.Loaded) {
        fw.Data.clear();
        fw.Data.shrink_to_fit();
    }
    fw.Loaded = 0;
    fw.Cursor = 0;
    fw.Remaining = 0;
    if (editor.hidePage)
        editor.hidePage();
}

} // namespace editors::common
