#pragma once
// A simulated device bootloader on the far side of a pseudo-terminal. After a reset it greets,
// waits for 'A', answers "BOOT" and then takes the firmware record by record (length high byte
// first, then the data), comparing each with the .enc file it was given and acknowledging it.
// It can be told to answer "CRCERROR" or "UNKNOWNCOMMAND", to stay silent, or to drop the line
// when a given record has arrived.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

enum class BootModel { HX2, HX3, JQ8 };

class SimulatedBootloader {
public:
    enum class Fault { CrcError, UnknownCommand, Silent, DropLine };

    // `encFile` is the file as stored (JQ8 files keep their lengths low byte first). Raises
    // std::runtime_error when no pty is available.
    SimulatedBootloader(BootModel model, std::vector<uint8_t> encFile);
    ~SimulatedBootloader();
    SimulatedBootloader(const SimulatedBootloader&) = delete;
    SimulatedBootloader& operator=(const SimulatedBootloader&) = delete;

    const std::string& devicePath() const { return path_; }
    static std::string greeting(BootModel model);

    // The reset button: the bootloader starts over and greets.
    void reset();
    // Misbehave when the record of this index (0-based) has arrived, instead of acknowledging it.
    void failAtRecord(size_t index, Fault fault);
    void clearFaults();

    // Records received whole and equal to the file's.
    size_t recordsAccepted() const;
    size_t recordCount() const { return expected_.size(); }
    // Every record arrived and was acknowledged, and nothing more came.
    bool complete() const;
    // The first thing that differed from the file ("" when nothing did): a wrong byte or bytes
    // after the last record. A file whose last record is cut short has no last record: the
    // bootloader acknowledges the whole ones and waits for more.
    std::string error() const;
    // Every byte received since the last reset.
    std::vector<uint8_t> received() const;
    bool lineDropped() const;

    // Wait until so many records or bytes have arrived; false when the time ran out.
    bool waitForRecords(size_t count, int timeoutMs) const;
    bool waitForBytes(size_t count, int timeoutMs) const;

    // The records as the device must receive them; empty when the file is damaged.
    static std::vector<std::vector<uint8_t>>
    wireRecords(BootModel model, const std::vector<uint8_t>& encFile, bool* damaged = nullptr);

private:
    enum class State { Off, Greeted, Receiving, Halted, Done };
    void serve();
    void onBytes(const uint8_t* data, size_t n);
    void sendText(const std::string& text);
    void dropLineLocked();

    BootModel model_;
    bool fileDamaged_ = false; // set while expected_ is built: declared before it
    std::vector<std::vector<uint8_t>> expected_;
    int master_ = -1;
    int slaveKeep_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::string path_;
    std::thread thread_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    State state_ = State::Off;
    std::vector<uint8_t> received_;
    std::vector<uint8_t> current_; // the record being received
    size_t accepted_ = 0;
    std::string error_;
    bool dropped_ = false;
    std::map<size_t, Fault> faults_;
};

// `kx_sim_panel boot HX2|HX3|JQ8 <file.enc>`: serves a bootloader; each line read from the
// standard input presses its reset button.
int RunBootloaderProgram(int argc, char** argv);

} // namespace sim
