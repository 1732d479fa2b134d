#pragma once
// A simulated panel on the far side of a pseudo-terminal. The program under test opens the
// device path as its serial port; the panel records every byte it receives and answers the
// commands it knows. Used in-process by tests and by the small kx_sim_panel program.
//
// Built without a model it only answers the read command with a fixed reply. Built as an HX2 or
// HX3 panel it holds a plain configuration image and speaks the whole exchange:
//   "\n\rReadDevice\n\r"        -> "\r\nVerID:<version>\r\nCFGDATASEND" and the read transfer
//   "\n\rCFGDATA" + block id     -> 4096 enciphered bytes and their Crc16 are taken in; HX3 answers
//                                  "\r\nCfgOK\r\n" after each block, HX2 once after block 2, and
//                                  a block whose check word is wrong gets "\r\nWRITEERROR\r\n"
//   "\rSetTimer" + 6 bytes       -> the clock is set
//   "\rGetTimer"                 -> "\r\nSystemTime" and the 6 clock bytes
// A completely written image replaces the held one.
#include "tests/sim/panel_wire.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// Ways a panel can be told to misbehave.
struct PanelFaults {
    bool silent = false;                    // answers nothing at all
    std::optional<size_t> corruptReadAt{};  // flips a bit of this transfer byte in a read
    std::optional<int> writeErrorAtBlock{}; // answers "WRITEERROR" for this block (1-based)
    std::optional<int> answerBlocksUpTo{};  // "CfgOK" only for blocks up to this one, then silence
    // Drops the line: for a read after this many transfer bytes, for a write after this many
    // bytes of block `dropBlock`; everything after that is lost and nothing is answered.
    std::optional<size_t> dropAfterBytes{};
    int dropBlock = 1;
    // At the drop the panel's side of the line closes, as when its USB adapter is pulled: the
    // program's port hangs up. The line does not come back.
    bool hangUp = false;
};

class SimulatedPanel {
public:
    // Opens the pty pair and starts serving. Raises std::runtime_error when no pty is available.
    SimulatedPanel();
    explicit SimulatedPanel(PanelModel model);
    ~SimulatedPanel();
    SimulatedPanel(const SimulatedPanel&) = delete;
    SimulatedPanel& operator=(const SimulatedPanel&) = delete;

    // The device path the program opens (the pty's slave side).
    const std::string& devicePath() const { return path_; }

    // Every byte received so far.
    std::vector<uint8_t> received() const;
    void clearReceived();
    // Waits until at least `count` bytes have arrived or `timeoutMs` passed; true when they did.
    bool waitForBytes(size_t count, int timeoutMs) const;

    // Sends bytes to the program as the panel would.
    void send(const std::vector<uint8_t>& bytes);
    void send(const std::string& text);

    // The reply to the read command of a panel without a model; by default a fixed short answer.
    void setReadReply(std::vector<uint8_t> reply);
    static std::vector<uint8_t> defaultReadReply();

    // The read command as the program sends it.
    static const std::string& readCommand();

    // ---- a panel with a model ----
    // The held plain image (8192 / 12288 bytes). By default: zero bytes, HX2 with its Crc32,
    // HX3 with the version text "130517" at 12280.
    void setImage(std::vector<uint8_t> image);
    std::vector<uint8_t> image() const;
    static std::vector<uint8_t> defaultImage(PanelModel model);
    void setVersionText(const std::string& text); // sent after "VerID:"
    void setFaults(const PanelFaults& faults);
    // Paces both directions at 115200 baud (10 bits per byte) instead of pty speed.
    void setPaced(bool paced);

    void setClock(const std::array<uint8_t, 6>& clock);
    std::array<uint8_t, 6> clock() const;
    int clockSets() const;

    // Blocks taken in with a correct check word, and write-error answers given.
    int blocksWritten() const;
    int writeErrors() const;
    // Complete images written (the held image was replaced).
    int imagesWritten() const;
    // Waits until `pred` holds or `timeoutMs` passed; `pred` may call the panel's getters.
    bool waitFor(const std::function<bool()>& pred, int timeoutMs) const;

    static constexpr double kByteSeconds = 10.0 / 115200.0;

private:
    enum class State { Command, HeaderId, Block, ClockPayload, Dropped };

    void start();
    void serve();
    void onBytes(const uint8_t* data, size_t n);
    void onPanelByte(uint8_t b, std::vector<uint8_t>& reply);
    void finishBlock(std::vector<uint8_t>& reply);
    std::vector<uint8_t> readReply();
    void pace(std::chrono::steady_clock::time_point& due, size_t bytes);
    void closeLine();

    std::optional<PanelModel> model_;
    std::atomic<int> master_{-1};
    int slaveKeep_ = -1; // held open so the master never sees a hang-up between openings
    bool hangUpDue_ = false; // under lock_: the line closes once the reply under way is out
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::atomic<bool> stopping_{false};
    std::string path_;
    std::thread thread_;
    mutable std::mutex lock_;
    std::mutex sendLock_; // one sender at a time keeps the pacing schedule
    mutable std::condition_variable arrived_;
    std::vector<uint8_t> received_;
    std::string commandTail_; // recent bytes, to spot commands split over reads
    std::vector<uint8_t> readReply_;

    // model panel state, under lock_
    std::vector<uint8_t> image_, pending_;
    std::string version_ = "130517";
    PanelFaults faults_;
    bool paced_ = false;
    std::chrono::steady_clock::time_point inDue_{}, outDue_{};
    State state_ = State::Command;
    int block_ = 0;
    bool blockBad_ = false;
    std::vector<uint8_t> blockBuf_, clockBuf_;
    std::array<uint8_t, 6> clock_{26, 1, 1, 12, 0, 0};
    int clockSets_ = 0, blocksWritten_ = 0, writeErrors_ = 0, imagesWritten_ = 0;
};

} // namespace sim
