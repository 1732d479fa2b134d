// SMTP replies as the exception library's mail sending meets them: a peer on loopback answers
// the greeting and every command with the next reply of the input (replies separated by a zero
// byte) and hangs up when they run out. The first byte picks the sign-in and its reply codes.
#include "fuzz_target.h"

#include "faultlog/core/smtp_client.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace smtp_fuzz {
namespace {

// Starts with one empty reply, and each zero byte opens another, so "A", 0, 0, "B" gives "A", ""
// and "B", and empty input gives a single empty reply.
std::vector<std::string> replies(kxfuzz::Input input) {
    std::vector<std::string> out(1);
    for (uint8_t b : input) {
        if (b == 0)
            out.emplace_back();
        else
            out.back().push_back(static_cast<char>(b));
    }
    return out;
}

void serve(int listener, std::vector<std::string> answers) {
    pollfd p{listener, POLLIN, 0};
    // accept alone could block for good if the client never connects, and run would then hang in
    // join; after 3 seconds the thread gives up.
    if (poll(&p, 1, 3000) != 1)
        return;
    const int peer = accept(listener, nullptr, nullptr);
    if (peer < 0)
        return;
    for (const std::string& answer : answers) {
        // An empty reply sends nothing but still waits for the client below. MSG_NOSIGNAL turns a
        // write to a closed connection into an error instead of a SIGPIPE that would end the
        // process.
        if (!answer.empty() && send(peer, answer.data(), answer.size(), MSG_NOSIGNAL) < 0)
            break;
        // The next command, or the end of the client's side.
        pollfd q{peer, POLLIN, 0};
        char buffer[4096];
        // One successful recv moves on to the next reply, whatever it holds: a command that
        // arrives in two pieces uses up two replies.
        if (poll(&q, 1, 3000) != 1 || recv(peer, buffer, sizeof buffer, 0) <= 0)
            break;
    }
    close(peer);
}

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const uint8_t mode = s.Byte();
    faultlog::MailTimings().ReplyTimeout = 2000;
    faultlog::MailTimings().Silence = 20;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at zero, so bind picks a free one and getsockname reads it back for the
    // client. Listening before the thread starts lets the client connect even if accept has not
    // been reached.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return;
    }
    std::thread peer(serve, listener, replies(s.Rest()));
    faultlog::TMailSendContext context;
    // Bit 1 signs in, bit 2 sets the strict codes, bit 4 the bracketed sender: a mode of 5 signs
    // in with a bracketed sender and without strict codes.
    context.StrictAuthCodes = mode & 2;
    context.BracketedSender = mode & 4;
    const bool signIn = mode & 1;
    faultlog::SendSMTPMessage("Z\xFCrich-Ost <alarm@example.test>", "127.0.0.1",
                              ntohs(address.sin_port), signIn ? "user" : "",
                              signIn ? "secret" : "", "service@example.test", "Bug report",
                              "A report.", {}, context);
    // The thread still uses the listener until it ends, so join comes before close.
    peer.join();
    close(listener);
}

kxfuzz::Seeds seeds() {
    const auto conversation = [](uint8_t mode, std::initializer_list<const char*> lines) {
        kxfuzz::Bytes b{mode};
        for (const char* line : lines) {
            b.insert(b.end(), line, line + std::strlen(line));
            // The zero after the last line makes replies() add an empty one: the seven lines of
            // "plain" become eight replies, and the peer waits for one more message before hanging
            // up.
            b.push_back(0);
        }
        return b;
    };
    return {{"plain", conversation(0, {"220 mail.example.test ESMTP\r\n", "250 hello\r\n",
                                       "250 reset\r\n", "250 sender ok\r\n",
                                       "250 recipient ok\r\n", "354 go ahead\r\n",
                                       "250 queued\r\n"})},
            {"sign-in", conversation(1, {"220-first\r\n220 mail\r\n", "250-EHLO\r\n250 AUTH LOGIN\r\n",
                                         "250 ok\r\n", "334 VXNlcm5hbWU6\r\n",
                                         "334 UGFzc3dvcmQ6\r\n", "235 ok\r\n", "250 ok\r\n",
                                         "251 forwarded\r\n", "354 go\r\n", "250 ok\r\n"})}};
}

const kxfuzz::Registration registration("smtp", run, seeds);
} // namespace
} // namespace smtp_fuzz
