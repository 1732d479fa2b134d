#pragma once
// Firmware update through the device's bootloader, shared by the three editors. The update's
// state lives in the device session (one update at a time); each editor brings its firmware page,
// its progress bar and the byte order of its files' record lengths.
//
// An .enc file is a run of records: a 2-byte length n, then n opaque data bytes. The device
// always receives the length high byte first, whatever order the file stores it in.
#include <QString>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QProgressBar;
class QPushButton;

namespace editors {
class DeviceEditorHost;
}

namespace editors::common {

enum class LengthOrder { HighFirst, LowFirst };

inline const QString kFirmwareFolder = QStringLiteral("FirmwareUpdates");
inline const QString kFirmwareFilter = QStringLiteral("Firmware files (*.enc)|*.enc");
inline const QString kFileErrorText =
    QStringLiteral("Can't perform one of the following file operations: Open, Seek, Read, Close.");
inline const QString kFileErrorCaption = QStringLiteral("File Error");
inline const QString kUpdateFailure = QStringLiteral("Update failure");
inline const QString kUpdateComplete =
    QStringLiteral("The firmware update is complete: the device took the whole file.");
inline const QString kUpdatePortGone = QStringLiteral(
    "The firmware update has stopped: its port %1 is gone (the cable or adapter was pulled, or "
    "the device lost its power). Connect the device again, then start the update again.");
inline const QString kUpdatePortClosed = QStringLiteral(
    "The firmware update has stopped: its port %1 was closed. Start the update again.");

// The record starting at `at` of a loaded file.
struct Record {
    enum Status { Ok, End, Truncated } status = End;
    uint16_t length = 0; // data bytes
    size_t data = 0;     // offset of the first data byte
};
// End: `at` is the end of the file. Truncated: the length or the data run past the end.
Record ReadRecord(const uint8_t* file, size_t size, size_t at, LengthOrder order);

// The records of a whole file as the device receives them (length high byte first, then the
// data); nullopt when a record runs past the end of the file.
std::optional<std::vector<std::vector<uint8_t>>> WireRecords(const std::vector<uint8_t>& file,
                                                             LengthOrder order);

// Whether a loaded file is a run of whole records, at least one: a record that runs past the end
// (a cut or damaged file) or an empty file is no firmware to send.
bool RecordsAreWhole(const std::vector<uint8_t>& file, LengthOrder order);

// Reads a whole firmware file; nullopt when any file operation fails.
std::optional<std::vector<uint8_t>> ReadFirmwareFile(const QString& path);

// What an editor brings to an update.
struct FirmwareEditor {
    DeviceEditorHost* host = nullptr;
    const QWidget* form = nullptr; // the editor's window, whose language file has its messages
    LengthOrder order = LengthOrder::HighFirst;
    QProgressBar* progress = nullptr;
    const uint8_t* closing = nullptr; // the editor's Closing flag
    std::function<void()> showPage;   // make the firmware page visible
    std::function<void()> hidePage;   // back to the editor's usual page
    std::function<void()> stop;       // the editor's own StopFirmwareUpdate
};

// An editor of pages (HX2, HX3): lengths high byte first, the update shown on `page`, `usual`
// shown again after it.
template <class E> FirmwareEditor PagedFirmwareEditor(E& e, QWidget* page, QWidget* usual) {
    FirmwareEditor f;
    f.host = &e.Host();
    f.form = &e;
    f.order = LengthOrder::HighFirst;
    f.progress = e.ProgressBar1;
    f.closing = &e.Closing;
    f.showPage = [&e, page] {
        e.HideAllPages();
        page->show();
    };
    f.hidePage = [&e, usual] {
        e.HideAllPages();
        usual->show();
    };
    f.stop = [&e] { e.StopFirmwareUpdate(); };
    return f;
}

// What a firmware page adds to its window: the button that ends an update (`CancelUpdateButton`,
// "Cancel Update"; it runs `stop`, the editor's StopFirmwareUpdate), the message told when
// another device's bootloader answers, the one told when an update is complete and those told
// when its port goes away or is closed under it. All are texts of the window's language file.
QPushButton* AddFirmwareCancel(QWidget* form, std::function<void()> stop);
// Tells the user that the device that answered is not the one of the update (its greeting), once
// the exchange has ended.
void TellWrongBootloader(const QWidget* form, const QString& greeting);

// The Update command: pick a file, load it, open the port and start the boot pump. A file that
// cannot be read or is not whole (RecordsAreWhole) gives the "File Error" box and starts nothing.
void StartFirmwareUpdate(const FirmwareEditor& editor);
// One pump turn: sends the next record when the bootloader asked for it; after the last record's
// acknowledgement it ends the update and tells the user that it is complete. An update whose port
// is no longer open (its device gone, or closed by a command) ends, and the user is told why.
bool FirmwareTick(const FirmwareEditor& editor);
// The bootloader restarted ("RESET"): after the last record that is how the device says it took
// the whole file (the update is complete, and the user is told); before, the update only ends.
void FirmwareDeviceRestarted(const FirmwareEditor& editor);
// A firmware file is loaded: an update is armed or running.
bool UpdateArmed(DeviceEditorHost& host);
// Ends the update in every case: stops the pump (which closes the port) and frees the file.
void StopFirmwareUpdate(const FirmwareEditor& editor);

} // namespace editors::common
