#pragma once
// A simulated panel on the far side of a pseudo-terminal. The program under test opens the
// device path as its serial port; the panel records every byte it receives and answers the
// commands it knows. Used in-process by tests and by the small kx_sim_panel program.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class SimulatedPanel {
public:
    // Opens the pty pair and starts serving. Raises std::runtime_error when no pty is available.
    SimulatedPanel();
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

    // The reply to the read command; by default a fixed short answer.
    void setReadReply(std::vector<uint8_t> reply);
    static std::vector<uint8_t> defaultReadReply();

    // The read command as the program sends it.
    static const std::string& readCommand();

private:
    void serve();
    void onBytes(const uint8_t* data, size_t n);

    int master_ = -1;
    int slaveKeep_ = -1; // held open so the master never sees a hang-up between openings
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::string path_;
    std::thread thread_;
    mutable std::mutex lock_;
    mutable std::condition_variable arrived_;
    std::vector<uint8_t> received_;
    std::string commandTail_; // recent bytes, to spot commands split over reads
    std::vector<uint8_t> readReply_;
};

} // namespace sim
