/*
 * Delivers a mail over SMTP, in one conversation per recipient. SendBySMTP picks the server for
 * each address and calls SendSMTPMessage, which opens a TMishapClientSMTP and sends its commands
 * one by one. SendCommand passes a line down through SendText to SendBuf, and the reply comes up
 * from ReceiveBuf through ReceiveText, WaitForText and GetText. The socket does not block: waits
 * go through waitForSocket, which calls WatchSend so that a cancelled send leaves by an exception.
 * Error attaches the conversation's logs to what it throws, and SendSMTPMessage turns exceptions
 * into a recorded warning and false.
 */
#include "faultlog/core/smtp_client.h"

#include "faultlog/core/base64.h"
#include "faultlog/core/date_time.h"
#include "faultlog/core/leak_procedures.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/mime_message.h"
#include "faultlog/core/mx_lookup.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/text_helpers.h"
#include "platform/clock.h"
#include "platform/text_codec.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace faultlog {
namespace {

constexpr char kSmtpCrLf[] = "\r\n";
// A reply longer than this is not read further: a server cannot fill the memory.
constexpr size_t kMaxReply = size_t{1} << 20;

int64_t socketNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string socketErrorText(int error) {
    return std::strerror(error);
}

// Waits until the socket can be read (or written); false when the time passed first. The wait
// goes in slices, so that the user can cancel the send and its window answers meanwhile.
bool waitForSocket(int handle, short events, int64_t milliseconds) {
    // A wait of 120 ms polls for 50, 50 and 20; one of 0 ms still polls once. An error on the
    // socket also counts as ready, and the caller's next call on the socket reports it.
    constexpr int64_t kSlice = 50;
    const int64_t end = socketNowMs() + std::max<int64_t>(milliseconds, 0);
    for (;;) {
        WatchSend();
        pollfd p{handle, events, 0};
        const int64_t left = std::max<int64_t>(end - socketNowMs(), 0);
        const int n = ::poll(&p, 1, static_cast<int>(std::min(left, kSlice)));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
        if (n == 0 && left <= kSlice)
            return false;
    }
}

template <class F, class... A> void callIfGiven(const F& f, A... args) {
    if (f)
        f(args...);
}

void recordSmtpError(std::exception_ptr error) {
    if (IsValidObject(ExceptionObjectRef(error)))
        WarningFromException(eeEmailSMTPError, "SMTP", error);
    else
        GeneralWarning(eeEmailSMTPError, "SMTP");
}

std::string localHostName() {
    char name[251] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

} // namespace

TMailTimings& MailTimings() {
    static TMailTimings timings;
    return timings;
}

TSendWatch& SendWatch() {
    static TSendWatch watch;
    return watch;
}

// Called at each slice of a wait. It may throw, so what a caller holds must be released by
// destructors. The program's end is tested before the cancel and wins when both are set.
void WatchSend() {
    TSendWatch& watch = SendWatch();
    if (watch.Pump)
        watch.Pump();
    if (watch.EndedWithProgram.load())
        throw EMishapSocketError(SendEndedWithProgramText());
    if (watch.Cancelled.load())
        throw EMishapSocketError(SendCancelledText());
}

// Runs a blocking look-up on a thread of its own while this one calls WatchSend about every 50 ms.
// When WatchSend throws, the detached thread runs on alone, so lookUp must own all it touches. It
// must not throw either, as an exception leaving a thread ends the program.
void WatchedLookUp(std::function<void()> lookUp) {
    struct TLookUp {
        std::mutex Lock;
        std::condition_variable Ended;
        bool Done = false;
    };
    std::shared_ptr<TLookUp> state;
    try {
        const TUntrackedBlocks untracked;
        state = std::make_shared<TLookUp>();
        std::thread([state, lookUp = std::move(lookUp)] {
            const TUntrackedBlocks untrackedHere;
            lookUp();
            {
                std::lock_guard guard(state->Lock);
                state->Done = true;
            }
            state->Ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the look-up waits here, unwatched.
        lookUp();
        return;
    }
    for (;;) {
        WatchSend();
        // Taken anew on each round, so WatchSend runs without the lock. Testing the predicate
        // catches a look-up that ended before the wait began.
        std::unique_lock guard(state->Lock);
        if (state->Ended.wait_for(guard, std::chrono::milliseconds(50),
                                  [&state] { return state->Done; }))
            return;
    }
}

std::string SendCancelledText() {
    return platform::toAnsi(
        QCoreApplication::translate("MishapLog", "The send was cancelled."));
}

std::string SendEndedWithProgramText() {
    return platform::toAnsi(QCoreApplication::translate(
        "MishapLog", "The program ended before the report was sent."));
}

// ---- TMishapClientSocket

TMishapClientSocket::TMishapClientSocket(const std::string& host, uint16_t port, bool tcp,
                                         uint32_t timeout)
    : Host(host), Port(port), SocketType(tcp ? 1 : 2), Timeout(timeout) {}

TMishapClientSocket::~TMishapClientSocket() {
    closeQuietly();
}

// Unlike Close it keeps Log and ErrorLog, which Error needs when it is called right after.
void TMishapClientSocket::closeQuietly() {
    if (handle_ >= 0)
        ::close(handle_);
    handle_ = -1;
    connected_ = false;
}

// Gives the first IPv4 address in network byte order, or 0 when there is none. The result goes
// through a shared atomic because the look-up may outlive this call.
uint32_t TMishapClientSocket::LookupName(const std::string& name) {
    if (name.empty())
        return 0;
    std::shared_ptr<std::atomic<uint32_t>> found;
    std::function<void()> lookUp;
    {
        // A look-up the send gives up holds these past the program's end.
        const TUntrackedBlocks untracked;
        found = std::make_shared<std::atomic<uint32_t>>(0);
        lookUp = [found, name] {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            addrinfo* list = nullptr;
            if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list)
                return;
            for (const addrinfo* a = list; a && !*found; a = a->ai_next)
                if (a->ai_family == AF_INET)
                    *found = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            ::freeaddrinfo(list);
        };
    }
    WatchedLookUp(std::move(lookUp));
    return *found;
}

// Makes the socket, finds the address, then connects within Timeout; does nothing when already
// connected. If the look-up throws, handle_ stays set and the destructor closes it.
void TMishapClientSocket::Open() {
    if (connected_)
        return;
    peerClosed_ = false;
    const int type = SocketType == 1 ? SOCK_STREAM : SOCK_DGRAM;
    handle_ = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (handle_ < 0)
        Error("Invalid socket: \"" + socketErrorText(errno) + "\".");
    address_ = LookupName(Host);
    if (address_ == 0) {
        closeQuietly();
        throw EMishapSocketError("Unable to resolve host \"" + Host + "\".");
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(Port);
    to.sin_addr.s_addr = address_;
    int error = 0;
    if (::connect(handle_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            // A connect under way counts as timed out until the socket turns writable; then
            // SO_ERROR gives its real outcome, 0 for connected.
            error = ETIMEDOUT;
            if (waitForSocket(handle_, POLLOUT, Timeout)) {
                socklen_t size = sizeof error;
                if (::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            }
        }
    }
    if (error != 0) {
        closeQuietly();
        Error("Connection error: \"" + socketErrorText(error) + "\"");
    }
    connected_ = true;
    const auto* b = reinterpret_cast<const uint8_t*>(&address_);
    Log = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
          std::to_string(b[3]) + " port " + std::to_string(Port);
    Log = "Connected to " + Log + kSmtpCrLf;
    ErrorLog.clear();
}

void TMishapClientSocket::Close() {
    if (handle_ >= 0 && ::close(handle_) != 0) {
        const int error = errno;
        // Given up before Error throws, so that the destructor does not close the same number
        // again.
        handle_ = -1;
        connected_ = false;
        Error("Cannot close the socket: \"" + socketErrorText(error) + "\"");
    }
    handle_ = -1;
    address_ = 0;
    connected_ = false;
    Log.clear();
    ErrorLog.clear();
}

// Returns count once all is sent, 0 when not connected, and otherwise throws. One Timeout covers
// the whole call, however many pieces the system takes.
size_t TMishapClientSocket::SendBuf(const void* buffer, size_t count) {
    if (!connected_)
        return 0;
    const auto* bytes = static_cast<const char*>(buffer);
    size_t sent = 0;
    const int64_t end = socketNowMs() + Timeout;
    while (sent < count) {
        // MSG_NOSIGNAL makes a connection closed by the server an EPIPE error here instead of a
        // SIGPIPE, which by default ends the program.
        const ssize_t n = ::send(handle_, bytes + sent, count - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        const int error = n < 0 ? errno : EPIPE;
        if (error == EINTR)
            continue;
        if ((error == EAGAIN || error == EWOULDBLOCK) &&
            waitForSocket(handle_, POLLOUT, end - socketNowMs()))
            continue;
        // The conversation stays in the error text.
        closeQuietly();
        Error("Error into \"send\": \"" +
              socketErrorText(error == EAGAIN || error == EWOULDBLOCK ? ETIMEDOUT : error) + "\"");
    }
    ErrorLog.clear();
    return sent;
}

// Each piece of up to 1024 bytes has a Timeout of its own in SendBuf, so a long message on a slow
// line is not held to one limit: 2500 bytes go as 1024, 1024 and 452.
size_t TMishapClientSocket::SendText(const std::string& text) {
    size_t total = 0;
    for (size_t at = 0; at < text.size(); at += 1024) {
        const size_t n = std::min<size_t>(1024, text.size() - at);
        total += SendBuf(text.data() + at, n);
        if (OnSend)
            OnSend(*this, at + n + 1, text.size());
    }
    return total;
}

// Reads what has arrived, without waiting. A count of -1 reads nothing and tells how many bytes
// are waiting. While connected, 0 can mean nothing yet or the end of the connection, which
// peerClosed_ tells apart.
long TMishapClientSocket::ReceiveBuf(void* buffer, long count) {
    if (!connected_)
        return 0;
    if (count == -1) {
        int waiting = 0;
        return ::ioctl(handle_, FIONREAD, &waiting) == 0 ? waiting : 0;
    }
    if (count <= 0)
        return 0;
    for (;;) {
        const ssize_t n = ::recv(handle_, buffer, static_cast<size_t>(count), 0);
        if (n > 0)
            return static_cast<long>(n);
        if (n == 0) {
            peerClosed_ = true;
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        const int error = errno;
        closeQuietly();
        Error("Error into \"recv\": \"" + socketErrorText(error) + "\"");
    }
}

// Collects a reply that may arrive in pieces. Testing ReplyComplete after each piece spares a
// finished reply the Silence wait. An empty result means that nothing had arrived.
std::string TMishapClientSocket::ReceiveText() {
    std::string result;
    char buffer[4096];
    while (connected_) {
        const long n = ReceiveBuf(buffer, sizeof buffer);
        if (n > 0) {
            const std::string_view piece(buffer, static_cast<size_t>(n));
            result += piece;
            Log += piece;
            ErrorLog += piece;
            if (ReplyComplete(result) || result.size() >= kMaxReply)
                break;
            continue;
        }
        // Nothing waiting at first: nothing to read. After the first bytes, silence ends it.
        if (result.empty() || peerClosed_ || !waitForSocket(handle_, POLLIN, MailTimings().Silence))
            break;
    }
    return result;
}

// Reads first and waits after, so a reply already there returns at once. A server that closes also
// makes the socket readable; the next read then sets peerClosed_, which ends the loop before
// Timeout.
std::string TMishapClientSocket::WaitForText() {
    const int64_t end = socketNowMs() + Timeout;
    for (;;) {
        std::string text = ReceiveText();
        if (!text.empty())
            return text;
        if (!connected_ || peerClosed_ || socketNowMs() >= end)
            return {};
        waitForSocket(handle_, POLLIN, end - socketNowMs());
    }
}

std::string TMishapClientSocket::ReceiveFullText() {
    std::string text = WaitForText();
    if (text.empty())
        Error(peerClosed_ ? "Connection closed by the server." : "Socket timeout.");
    return text;
}

// Always throws. The logs are added only where the message lacks them: after Error(Log) the text
// starts with Log, at is 0, and ErrorLog is put before it; a message without Log gets both. An
// empty Log counts as not found, since find would give 0 for it.
void TMishapClientSocket::Error(const std::string& message) {
    std::string text = message;
    const size_t at = Log.empty() ? std::string::npos : text.find(Log);
    if (at == std::string::npos)
        text += "\r\n\r\nError log:\r\n" + ErrorLog + "\r\n\r\nSocket log:\r\n" + Log;
    else if (at == 0)
        text = "Error log:\r\n" + ErrorLog + "\r\n\r\nSocket log:\r\n" + text;
    else
        text += "\r\n\r\nError log:\r\n" + ErrorLog;
    text += "\r\n\r\nDestination: " + Host + ":" + std::to_string(Port);
    if (OnError)
        OnError(*this, -1, text);
    if (text.size() > 1024)
        text = text.substr(0, 1024) + "...";
    throw EMishapSocketError(text);
}

// ---- TMishapClientSMTP

void TMishapClientSMTP::Open() {
    TMishapClientSocket::Open();
    // The server speaks first; no command may go out before its 220.
    if (!GetText({220}))
        Error(Log);
}

// In a reply of several lines all but the last have a hyphen after the code. For 250-SIZE and 250
// OK, each with CR LF, the text has 18 bytes, end is 16, previous 9 and start 10, so line is 250
// OK and the blank at index 3 completes it.
bool TMishapClientSMTP::ReplyComplete(const std::string& text) const {
    if (text.size() < 2 || text.back() != '\n')
        return false;
    const size_t end = text[text.size() - 2] == '\r' ? text.size() - 2 : text.size() - 1;
    const size_t previous = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
    const size_t start = previous == std::string::npos ? 0 : previous + 1;
    const std::string_view line(text.data() + start, end - start);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return line.size() >= 3 && digit(line[0]) && digit(line[1]) && digit(line[2]) &&
           (line.size() == 3 || line[3] == ' ');
}

bool TMishapClientSMTP::GetText(std::initializer_list<uint16_t> codes) {
    const std::string text = ReceiveFullText();
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    // The limit of five digits also keeps stoul from going out of range.
    if (digits == 0 || digits > 5)
        return false;
    const unsigned long code = std::stoul(text.substr(0, digits));
    for (uint16_t c : codes)
        if (code == c)
            return true;
    return false;
}

// Returns true when the reply has one of the codes and throws on any other; false comes only from
// an empty command, for which nothing is sent. SendSMTPMessage relies on this to notice a missing
// user name or password.
bool TMishapClientSMTP::SendCommand(const std::string& command,
                                    std::initializer_list<uint16_t> codes, bool secret) {
    if (command.empty())
        return false;
    std::string line = command;
    if (line.size() < 2 || line.compare(line.size() - 2, 2, kSmtpCrLf) != 0)
        line += kSmtpCrLf;
    if (SendText(line) == line.size()) {
        Log += secret ? std::string("***") + kSmtpCrLf : line;
        ErrorLog.clear();
        if (GetText(codes))
            return true;
    }
    Error(Log);
}

// ---- Sending

std::string SmtpSenderText(const std::string& smtpFrom, const std::string& displayName) {
    const std::string flat = FlattenHeaderValue(smtpFrom);
    // A quote or an opening bracket marks a sender that is already complete; a bare address gets
    // the display name in front and brackets around it.
    if (flat.find('"') != std::string::npos || flat.find('<') != std::string::npos)
        return flat;
    return "\"" + FlattenHeaderValue(displayName) + "\" <" + flat + ">";
}

std::string SmtpEnvelopeAddress(const std::string& from) {
    // The last opening bracket, as the name before it may hold one too. With it at 3 and the
    // closing one at 7, the address has 7 - 3 - 1 = 3 characters; without a closing one the rest
    // is taken.
    const size_t open = from.rfind('<');
    if (open == std::string::npos)
        return Trim(from);
    const size_t close = from.find('>', open);
    return Trim(from.substr(open + 1, close == std::string::npos ? close : close - open - 1));
}

std::string SenderDisplayName() {
    const std::string name = GetRegisteredOwner();
    return name.empty() ? UserName() : name;
}

// Holds one conversation for one recipient and returns true only once the server has accepted the
// message text. The client lives inside the try, so its socket is closed on each way out.
bool SendSMTPMessage(const std::string& smtpFrom, const std::string& host, uint16_t port,
                     const std::string& userId, const std::string& password,
                     const std::string& recipient, const std::string& subject,
                     const std::string& body, const std::vector<std::string>& attachments,
                     const TMailSendContext& context) {
    try {
        callIfGiven(context.ShowSendStatus, 114);
        TMishapClientSMTP client(host, port, true, MailTimings().ReplyTimeout);
        client.Open();
        const std::string from = context.BracketedSender
                                     ? "<" + FlattenHeaderValue(smtpFrom) + ">"
                                     : SmtpSenderText(smtpFrom, SenderDisplayName());
        const std::string envelope = FlattenHeaderValue(SmtpEnvelopeAddress(from));
        auto command = [&](const std::string& text, std::initializer_list<uint16_t> codes,
                           bool secret = false) {
            callIfGiven(context.PumpSendMessages);
            const bool result = client.SendCommand(text, codes, secret);
            callIfGiven(context.PumpSendMessages);
            return result;
        };

        callIfGiven(context.ShowSendStatus, 115);
        const std::string me = localHostName();
        bool greeting;
        // One of the two is enough to try AUTH. With a user name but no password, EncodeBase64
        // gives an empty command, SendCommand returns false and the chain stops before MAIL FROM.
        // Without StrictAuthCodes the replies 500 and 502, command unknown or not implemented,
        // also pass, so the conversation goes on with a server that has no AUTH.
        if (!userId.empty() || !password.empty())
            greeting =
                command("EHLO " + me, {250}) && command("RSET", {250}) &&
                (context.StrictAuthCodes
                     ? command("AUTH LOGIN", {334}) && command(EncodeBase64(userId), {334}) &&
                           command(EncodeBase64(password), {235}, true)
                     : command("AUTH LOGIN", {334, 500, 502}) &&
                           command(EncodeBase64(userId), {334, 500, 502}) &&
                           command(EncodeBase64(password), {235, 500, 502}, true)) &&
                command("MAIL FROM:<" + envelope + ">", {250});
        else
            greeting = command("HELO " + me, {250}) && command("RSET", {250}) &&
                       command("MAIL FROM:<" + envelope + ">", {250});

        callIfGiven(context.ShowSendStatus, 116);
        TMimeMessage message;
        message.From = from;
        message.Subject = subject;
        message.Recipient = recipient;
        message.Body = body;
        message.Attachments = attachments;
        message.DateText = MailDateText(NowLocal());
        message.Tick = platform::timeGetTime();
        message.AttachmentName = context.AttachmentName;
        message.ExtraHeaders = context.ExtraHeaders;
        message.MessageId = context.MessageId;
        const std::string text = MimeMessageText(message);

        // A refusal throws, so ready is false only when greeting was. 251 means that the server
        // will forward the mail, 354 that it waits for the text.
        const bool ready = greeting &&
                           command("RCPT TO:<" + FlattenHeaderValue(recipient) + ">", {250, 251}) &&
                           command("DATA", {354});
        // Set only now, so that the progress counts the message and not the commands before it.
        client.OnSend = context.OnSend;
        const bool sent = ready && command(SmtpDataText(text), {250});
        callIfGiven(context.MessageSent);
        client.OnSend = nullptr;
        // Reached only with an empty user name or password, as other failures have thrown by now.
        if (!greeting)
            Warning(eeEmailSMTPError,
                    "[SMTP] Authentication needs both the user name and the password.");
        return sent;
    } catch (...) {
        recordSmtpError(std::current_exception());
        return false;
    }
}

// In server mode each address gets the server that GetMXServerFromEmail finds for it, without a
// login; otherwise all go to host. Subject and body are expanded once, so each recipient gets the
// same text.
bool SendBySMTP(bool serverMode, const std::string& smtpFrom, const std::string& host,
                uint16_t port, const std::string& userId, const std::string& password,
                const std::string& addresses, const std::string& subject, const std::string& body,
                const std::vector<std::string>& attachments, const TMailSendContext& context) {
    if (serverMode)
        port = MailTimings().ServerModePort;
    const std::string expandedSubject = ExpandVariables(subject);
    const std::string expandedBody = ExpandVariables(body);
    const std::vector<std::string> entries = SplitTrimmed(addresses, ",;");
    std::string server = host, user = userId, secret = password;
    bool result = false;
    try {
        for (size_t i = 0; i < entries.size(); ++i) {
            callIfGiven(context.SetMessageNumber, static_cast<int>(i + 1),
                        static_cast<int>(entries.size()));
            callIfGiven(context.SetSendProgress, 0);
            if (serverMode) {
                callIfGiven(context.ShowSendStatus, 112);
                server = GetMXServerFromEmail(entries[i], MailTimings().MxTimeout);
                user.clear();
                secret.clear();
            }
            // The call stands left of the or: the other way round, a first success would skip
            // every later address. One success is enough for true.
            result = SendSMTPMessage(smtpFrom, server, port, user, secret, entries[i],
                                     expandedSubject, expandedBody, attachments, context) ||
                     result;
        }
    } catch (...) {
        // SendSMTPMessage handles its own exceptions; one from elsewhere in the loop stops the
        // remaining addresses and makes the result false.
        result = false;
        recordSmtpError(std::current_exception());
    }
    callIfGiven(context.CloseSendDialog);
    return result;
}

} // namespace faultlog
