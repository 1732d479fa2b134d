#pragma once
// The library's own e-mail sending: a client socket with time-outs and a conversation log, an
// SMTP client on top of it, and the sending of one report to every recipient, through the
// configured server or straight to each recipient's mail exchanger.
#include "classlib/format/errors.h"
#include "platform/dns_lookup.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace faultlog {

class EMishapWinSockError : public classlib::Exception {
public:
    using classlib::Exception::Exception;
};
class EMishapSocketError : public EMishapWinSockError {
public:
    using EMishapWinSockError::EMishapWinSockError;
};

// The waits of the mail sending. Tests shorten them; the rest keep the defaults.
struct TMailTimings {
    uint32_t ReplyTimeout = 30000; // for every SMTP reply, and to connect
    uint32_t Silence = 1000;       // after the first bytes of a reply, silence that ends it
    uint32_t MxTimeout = 30000;    // the whole MX look-up of one address
    uint16_t ServerModePort = 25;  // the port of a mail exchanger
    // The name servers asked for a mail exchanger; empty: the system's, then the fallback.
    std::vector<platform::TDnsServer> DnsServers;
};
TMailTimings& MailTimings();

// The send under way, as its waits see it. The user may cancel it from its progress window; a
// send on the GUI thread keeps that window answering meanwhile. Every wait of the sockets (and
// of the web connections) calls WatchSend at least every 50 ms.
struct TSendWatch {
    std::atomic<bool> Cancelled{false};
    // The program ends and ends the send with it (what follows it is not sent either).
    std::atomic<bool> EndedWithProgram{false};
    bool Ended() const { return Cancelled.load() || EndedWithProgram.load(); }
    // Set by the thread that sends, around its send: lets the window answer while it waits.
    std::function<void()> Pump;
};
TSendWatch& SendWatch();
// Runs the pump; raises EMishapSocketError with SendCancelledText once the send is cancelled.
void WatchSend();
// What a cancelled send says (translated): by the user, or by the program's end.
std::string SendCancelledText();
std::string SendEndedWithProgramText();
// Runs a call that waits on a name server (which nothing can interrupt) on a thread of its own
// and waits for it with WatchSend every 50 ms: the send's window answers meanwhile and Cancel
// ends the wait at once, leaving the call to end unheard. The call owns what it uses.
void WatchedLookUp(std::function<void()> lookUp);

class TMishapClientSocket;
using TSocketErrorEvent =
    std::function<void(TMishapClientSocket& sender, int errorCode, const std::string& errorMsg)>;
using TSocketSendEvent =
    std::function<void(TMishapClientSocket& sender, size_t bytesSent, size_t totalBytes)>;

// A blocking IPv4 client socket whose waits are bounded.
class TMishapClientSocket {
public:
    TMishapClientSocket(const std::string& host, uint16_t port, bool tcp, uint32_t timeout);
    virtual ~TMishapClientSocket();
    TMishapClientSocket(const TMishapClientSocket&) = delete;
    TMishapClientSocket& operator=(const TMishapClientSocket&) = delete;

    std::string Host;
    uint16_t Port;
    int SocketType;   // 1 stream, 2 datagram
    uint32_t Timeout; // milliseconds
    // The whole conversation, and what was received since the last send.
    std::string Log;
    std::string ErrorLog;
    TSocketErrorEvent OnError;
    TSocketSendEvent OnSend;

    bool Connected() const { return connected_; }
    int Handle() const { return handle_; }

    // Connects (nothing when connected already).
    virtual void Open();
    virtual void Close();

    // The first IPv4 address of the name, in network order; 0 when it is unknown. Watched as
    // WatchedLookUp watches.
    static uint32_t LookupName(const std::string& name);

    // Bytes sent (0 when not connected). Empties ErrorLog.
    size_t SendBuf(const void* buffer, size_t count);
    // Sends in chunks of 1024 bytes; OnSend hears the position after each (1-based).
    size_t SendText(const std::string& text);
    // Bytes read; with count -1 the bytes waiting.
    long ReceiveBuf(void* buffer, long count);
    // What is waiting and what follows within the silence; empty at once when nothing waits.
    std::string ReceiveText();
    // ReceiveText until it gives text or Timeout passes; empty on time-out.
    std::string WaitForText();
    // WaitForText; nothing raises "Socket timeout.".
    std::string ReceiveFullText();

    // Raises EMishapSocketError with the text, the error log, the conversation and the
    // destination, cut to 1024 characters (OnError hears the whole text first).
    [[noreturn]] void Error(const std::string& text);

protected:
    // A reply that is complete needs no silence to end it.
    virtual bool ReplyComplete(const std::string&) const { return false; }

private:
    bool connected_ = false;
    int handle_ = -1;
    uint32_t address_ = 0;
    bool peerClosed_ = false;
    void closeQuietly();
};

class TMishapClientSMTP : public TMishapClientSocket {
public:
    using TMishapClientSocket::TMishapClientSocket;
    // Connects and reads the greeting (220).
    void Open() override;
    // Reads a reply: true when its leading digits are one of the codes.
    bool GetText(std::initializer_list<uint16_t> codes);
    // Sends the command (CR LF added) and reads the reply. An empty command gives false;
    // any other gives true or raises with the conversation. `secret` keeps the command itself
    // out of the conversation log.
    bool SendCommand(const std::string& command, std::initializer_list<uint16_t> codes,
                     bool secret = false);

protected:
    bool ReplyComplete(const std::string& text) const override;
};

// What the send dispatch lends the sending: the names files are attached under and its send
// dialog. Calls that are not given do nothing, as with no send dialog.
struct TMailSendContext {
    std::function<std::string(const std::string& path)> AttachmentName;
    std::function<void(int textId)> ShowSendStatus;
    std::function<void(int number, int count)> SetMessageNumber;
    std::function<void(int position)> SetSendProgress;
    std::function<void()> PumpSendMessages;
    // After a message went out, and when the sending ends.
    std::function<void()> MessageSent;
    std::function<void()> CloseSendDialog;
    // Bound while a send dialog exists.
    TSocketSendEvent OnSend;
    // A build's form of the message: its own header lines and no Message-ID; the sender as
    // SMTPFrom alone in angle brackets; AUTH LOGIN that must be answered 334, 334 and 235.
    std::vector<std::string> ExtraHeaders;
    bool MessageId = true;
    bool BracketedSender = false;
    bool StrictAuthCodes = false;
};

// The sender's header text: SMTPFrom as it is when it holds a double quote or "<", else the
// display name in double quotes and the address in angle brackets.
std::string SmtpSenderText(const std::string& smtpFrom, const std::string& displayName);
// The address in the angle brackets of the sender text (the text itself when it has none).
std::string SmtpEnvelopeAddress(const std::string& from);
// The GECOS name of the user, else the logon name.
std::string SenderDisplayName();

// One connection for one recipient; failures are recorded as eeEmailSMTPError (never raises).
bool SendSMTPMessage(const std::string& smtpFrom, const std::string& host, uint16_t port,
                     const std::string& userId, const std::string& password,
                     const std::string& recipient, const std::string& subject,
                     const std::string& body, const std::vector<std::string>& attachments,
                     const TMailSendContext& context = {});
// To every address of `addresses` (separated by "," or ";"); in server mode through each
// recipient's mail exchanger on port 25. True when at least one recipient took the message and
// nothing ended the sending.
bool SendBySMTP(bool serverMode, const std::string& smtpFrom, const std::string& host,
                uint16_t port, const std::string& userId, const std::string& password,
                const std::string& addresses, const std::string& subject, const std::string& body,
                const std::vector<std::string>& attachments, const TMailSendContext& context = {});

} // namespace faultlog
