// Name-server replies as the mail sending's exchanger look-up reads them: a server on loopback
// answers the query with the input's answer records behind the query's own header and question.
// The first bytes give the reply's flags and answer count.
#include "fuzz_target.h"

#include "platform/dns_lookup.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace dns_fuzz {
namespace {

// Runs on its own thread with its own copy of the input. Flags and count are read once, before the
// loop, so a repeated query gets the same answer records as the first.
void serve(int server, kxfuzz::Bytes input, const std::atomic<bool>& done) {
    kxfuzz::Splitter s(input);
    // Bit 0x80 marks a reply; the mask lets only 0x04 (authoritative) and 0x01 (recursion desired)
    // through, so 0xFF becomes 0x85 and the truncation bit 0x02 stays clear.
    const uint8_t flagsHigh = static_cast<uint8_t>(0x80 | (s.Byte() & 0x05)); // a reply, never cut
    const uint8_t flagsLow = s.Byte();
    const uint16_t answers = s.Word();
    while (!done) {
        pollfd p{server, POLLIN, 0};
        // The 50 ms wait bounds how long run() can hang in join() after setting done.
        if (poll(&p, 1, 50) != 1)
            continue;
        uint8_t query[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(server, query, sizeof query, 0,
                                   reinterpret_cast<sockaddr*>(&from), &length);
        // A DNS header takes 12 bytes, and the writes below reach index 11.
        if (n < 12)
            continue;
        // Starting from the query keeps its ID and question, which a resolver matches against what
        // it asked.
        kxfuzz::Bytes reply(query, query + n);
        reply[2] = flagsHigh;
        reply[3] = flagsLow;
        reply[6] = static_cast<uint8_t>(answers >> 8);
        reply[7] = static_cast<uint8_t>(answers);
        reply[8] = reply[9] = reply[10] = reply[11] = 0;
        const size_t questionEnd = static_cast<size_t>(n);
        reply.resize(questionEnd);
        reply.insert(reply.end(), s.Rest().begin(), s.Rest().end());
        // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of
        // UDP.
        sendto(server, reply.data(), std::min<size_t>(reply.size(), 65507), 0,
               reinterpret_cast<sockaddr*>(&from), length);
    }
}

void run(kxfuzz::Input input) {
    const int server = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, so the kernel picks a free one and getsockname() reads it back for
    // the look-up.
    if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (server >= 0)
            close(server);
        return;
    }
    std::atomic<bool> done{false};
    std::thread peer(serve, server, kxfuzz::Bytes(input.begin(), input.end()), std::cref(done));
    platform::QueryMailExchanger("example.test", {"127.0.0.1", ntohs(address.sin_port)}, 1, 1);
    // The order matters: the thread uses both done and the socket until join() returns, so the
    // socket is closed last.
    done = true;
    peer.join();
    close(server);
}

// One MX record: the name pointing at the question, type, class, time to live, data.
void mx(kxfuzz::Bytes& out, uint16_t preference, const std::vector<std::string>& labels) {
    // 0xC00C points at offset 12, where the question's name starts right after the header. Then
    // come type 15 (MX), class 1 (IN) and 0x0E10, 3600 seconds.
    out.insert(out.end(), {0xC0, 0x0C, 0, 15, 0, 1, 0, 0, 0x0E, 0x10});
    kxfuzz::Bytes data{static_cast<uint8_t>(preference >> 8), static_cast<uint8_t>(preference)};
    for (const std::string& l : labels) {
        data.push_back(static_cast<uint8_t>(l.size()));
        data.insert(data.end(), l.begin(), l.end());
    }
    // The empty root label ends the name. For "backup.example.test" the data is 2 + 7 + 8 + 5 + 1
    // = 23 bytes.
    data.push_back(0);
    out.push_back(static_cast<uint8_t>(data.size() >> 8));
    out.push_back(static_cast<uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

kxfuzz::Seeds seeds() {
    // Two flag bytes, then the answer count with its low byte first, the reverse of its order in
    // the reply.
    kxfuzz::Bytes two{0x81, 0x80, 2, 0};
    mx(two, 20, {"backup", "example", "test"});
    mx(two, 5, {"mail", "example", "test"});
    kxfuzz::Bytes compressed{0x81, 0x80, 1, 0};
    // The data length 7 covers the preference (2), the label "mx" with its length (3) and a
    // pointer to the question's name (2).
    compressed.insert(compressed.end(),
                      {0xC0, 0x0C, 0, 15, 0, 1, 0, 0, 0, 60, 0, 7, 0, 1, 2, 'm', 'x', 0xC0, 0x0C});
    return {{"two-exchangers", two}, {"compressed-name", compressed}};
}

const kxfuzz::Registration registration("dns", run, seeds);
} // namespace
} // namespace dns_fuzz
