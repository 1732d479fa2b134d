/*
 * Drives one serial device for a port object: it opens and configures the device, moves bytes
 * through asynchronous records and turns device events into handler calls. Open applies the stored
 * settings and starts an event thread if some event is selected; Close stops that thread before it
 * drops the handle. An event bit enters at CallEvent, whose steps query the device where needed
 * and pass the result to registered links and the port's own handlers. The blocking reads and
 * writes are the asynchronous ones followed by WaitForAsync. Failures go through CallException,
 * which throws when OnException is unset and otherwise returns, so callers carry on with a neutral
 * result.
 */
#include "link/serial_port.h"

#include "link/serial_thread.h"
#include "platform/app_exception.h"
#include "platform/serial/port_list.h"
#include "platform/text_codec.h"
#include "platform/window_message.h"

#include <QEvent>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace devlink {

namespace ps = platform::serial;

namespace {
// The window and WindowMethod both test for this number; the event bit travels in the message's
// WParam.
constexpr uint32_t kSerialMessage = 0x401;

// The hidden window of the window synchronisation method.
class SerialPortWindow : public QObject {
public:
    explicit SerialPortWindow(TCustomSerialPort* port) : port_(port) {}
    bool event(QEvent* e) override {
        if (auto* m = platform::asWindowMessage(e)) {
            if (m->Msg == kSerialMessage) {
                // Qt does not support exceptions passing through its event dispatch, so a
                // handler's failure is reported to the application here and the message still
                // counts as handled.
                try {
                    port_->WindowMethod(m->Msg, m->WParam);
                } catch (...) {
                    platform::HandleApplicationException(std::current_exception());
                }
                return true;
            }
        }
        return QObject::event(e);
    }

private:
    TCustomSerialPort* port_;
};

// Guards the hook returned by editHook(); hold it for each access.
std::mutex hookMutex;
// The hook is built on the first call, so it can already be set from another file's static
// initialisation.
TEditSerialPortHook& editHook() {
    static TEditSerialPortHook hook;
    return hook;
}

// Read in both directions, from set to mask and from mask to set. An event without a row here is
// silently dropped by both conversions.
constexpr struct {
    TSerialEvent event;
    uint32_t bit;
} kEventBits[] = {
    {evRxChar, ps::EV_RXCHAR},     {evTxEmpty, ps::EV_TXEMPTY}, {evRxFlag, ps::EV_RXFLAG},
    {evRing, ps::EV_RING},         {evBreak, ps::EV_BREAK},     {evCTS, ps::EV_CTS},
    {evDSR, ps::EV_DSR},           {evError, ps::EV_ERR},       {evRLSD, ps::EV_RLSD},
    {evRx80Full, ps::EV_RX80FULL},
};
} // namespace

// --- Async records and event masks ----------------------------------------------------------

void InitAsync(PAsync& AsyncPtr) {
    // The caller owns the record and must release it with DoneAsync once the operation is over.
    AsyncPtr = new TAsync();
}

// Clearing the pointer makes a second call on the same variable harmless, since deleting null does
// nothing.
void DoneAsync(PAsync& AsyncPtr) {
    delete AsyncPtr;
    AsyncPtr = nullptr;
}

uint32_t SerialEventsToMask(TSerialEvents events) {
    uint32_t mask = 0;
    for (const auto& e : kEventBits)
        if (events.Contains(e.event))
            mask |= e.bit;
    return mask;
}

TSerialEvents MaskToSerialEvents(uint32_t mask) {
    TSerialEvents events;
    for (const auto& e : kEventBits)
        if (mask & e.bit)
            events.Include(e.event);
    return events;
}

// Hands back the previous hook, so a caller can restore it later.
TEditSerialPortHook SetEditSerialPortHook(TEditSerialPortHook hook) {
    std::lock_guard lock(hookMutex);
    return std::exchange(editHook(), std::move(hook));
}

void EditSerialPort(TCustomSerialPort* Port) {
    TEditSerialPortHook hook;
    {
        // The hook is copied under the lock and run outside it. A hook that calls
        // SetEditSerialPortHook would otherwise deadlock on the mutex.
        std::lock_guard lock(hookMutex);
        hook = editHook();
    }
    if (hook)
        hook(Port);
}

// --- Lifetime -------------------------------------------------------------------------------

TCustomSerialPort::TCustomSerialPort(QObject* Owner) : QObject(Owner) {
    buffer_.SetSerialPort(this);
    parity_.SetSerialPort(this);
    timeouts_.SetSerialPort(this);
    flowControl_.SetSerialPort(this);
}

TCustomSerialPort::~TCustomSerialPort() {
    // Followers are told first, while the port is still whole and they can still unregister their
    // links. The list is emptied beforehand, so a callback that calls RemoveFreeNotification does
    // not change the vector being walked.
    const auto notifies = std::exchange(freeNotifies_, {});
    for (const auto& n : notifies)
        n.second();
    // A destructor is noexcept by default, so an exception leaving it would end the process.
    try {
        Close();
    } catch (...) {
        // A handler failing while the port goes away has nobody left to tell.
    }
    // Close may have thrown halfway, for example from a before-close handler, with the thread and
    // the handle still in place. The thread goes first because it works on this port.
    eventThread_.reset();
    DestroyHandle();
}

// --- Opening and closing --------------------------------------------------------------------

void TCustomSerialPort::Open() {
    if (connected_)
        return;
    CallBeforeOpen();
    CreateHandle();
    if (!device_.isOpen())
        return; // the error went to OnException, which returned
    // Set before the settings are applied and taken back if they throw. With OnException set, a
    // rejected setting is reported without a throw and the port stays open.
    connected_ = true;
    try {
        SetupSerialPort();
    } catch (...) {
        DestroyHandle();
        connected_ = false;
        throw;
    }
    // With no event selected there is no thread, which leaves WaitForEvent usable. The window is
    // created first so that it exists when the thread starts.
    if (!events_.Empty()) {
        if (syncMethod_ == smWindowSync)
            window_ = std::make_unique<SerialPortWindow>(this);
        eventThread_ = std::make_unique<TSerialThread>(this);
        threadCreated_ = true;
    }
    CallAfterOpen();
}

void TCustomSerialPort::Close() {
    if (!connected_ || closing_)
        return;
    // Handlers run during closing and may call Close themselves; the flag makes that inner call
    // return at once.
    closing_ = true;
    // Restores the flag even when a handler throws, so that a later Close is not blocked by it.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{closing_};
    // Runs while the device is still open, so before-close handlers can still use it. Pending
    // transfers are aborted after that and before the handle goes.
    CallBeforeClose();
    AbortAllAsync();
    if (eventThread_) {
        eventThread_.reset();
        threadCreated_ = false;
        // The window may be delivering the very event that closes the port.
        if (window_)
            window_.release()->deleteLater();
        // Windows purges both queues when the event thread ends.
        device_.purge(true, true);
    }
    DestroyHandle();
    connected_ = false;
    // Marks the end of this connection, so that a late closeAfterHangUp for it can be told from
    // one for the next connection.
    ++session_;
    // connected_ is already false here, so after-close handlers see a closed port.
    CallAfterClose();
}

// Closes just the connection in which the hang-up was seen. If it was seen in session 3 and the
// port has since been closed and reopened, session_ is 4 and the late call does nothing.
void TCustomSerialPort::closeAfterHangUp(uint64_t session) {
    if (session == session_ && connected_)
        Close();
}

void TCustomSerialPort::SetConnected(bool value) {
    // While loading, the value is just a stored wish; Loaded carries it out once the other
    // properties are in place.
    if (loading_) {
        connected_ = value;
        return;
    }
    if (value != connected_) {
        if (value)
            Open();
        else
            Close();
    }
}

void TCustomSerialPort::Loaded() {
    loading_ = false;
    // A set flag with a closed device is the wish stored by SetConnected. It must be cleared
    // before Open, which returns at once when connected_ is true. A failure goes to the
    // application's handler and not to whoever is loading.
    if (connected_ && !device_.isOpen()) {
        connected_ = false;
        try {
            Open();
        } catch (...) {
            platform::HandleApplicationException(std::current_exception());
        }
    }
}

void TCustomSerialPort::CreateHandle() {
    const std::string path = ps::resolvePortName(port_);
    if (int e = device_.open(path)) {
        // Without a handler of its own the caller learns which port failed and why.
        if (!OnException)
            throw ESerialPort(CE_OpenFailed + 1, e, path);
        CallException(CE_OpenFailed + 1, e);
    }
}

void TCustomSerialPort::DestroyHandle() {
    device_.close();
}

// Settings reach the device only when it is open, no update group is pending and loading is over.
// Otherwise a setter just stores its value, and a later Open or EndUpdate sends it.
bool TCustomSerialPort::canApply() const {
    return device_.isOpen() && updateCount_ == 0 && !loading_;
}

// Each step tests canApply itself, so calling this on a closed port does nothing.
void TCustomSerialPort::SetupSerialPort() {
    ApplyBuffer();
    ApplyDCB();
    ApplyTimeouts();
}

void TCustomSerialPort::BeginUpdate() {
    // Groups nest: two BeginUpdate calls need two EndUpdate calls before anything is sent.
    ++updateCount_;
}

void TCustomSerialPort::EndUpdate() {
    // The count drops to zero before the settings are applied, as canApply requires. Setting the
    // baud rate and the data bits inside one group thus costs one pass instead of two. An
    // EndUpdate without a matching BeginUpdate is ignored.
    if (updateCount_ > 0 && --updateCount_ == 0)
        SetupSerialPort();
}

void TCustomSerialPort::ApplyBuffer() {
    if (!canApply())
        return;
    // A size of zero or less is reported as EINVAL and the device keeps the size it had.
    if (buffer_.InputSize() <= 0 || buffer_.OutputSize() <= 0) {
        CallException(CE_SetupSerialFailed + 1, EINVAL);
        return;
    }
    // The kernel's queues have a fixed size; the input size still sets the 80 % mark.
    device_.setInputQueueSize(static_cast<uint32_t>(buffer_.InputSize()));
}

void TCustomSerialPort::ApplyDCB() {
    if (!canApply())
        return;
    // The whole line state is rebuilt from the stored properties each time, so a change to one
    // property resends all of them.
    ps::LineSettings s;
    if (baudRate_ == brCustom)
        s.baudRate = customBaudRate_ > 0 ? static_cast<uint32_t>(customBaudRate_) : 0;
    else
        s.baudRate = BaudRateValue(baudRate_);
    // The enum counts up from five data bits: value 3 gives 5 + 3 = 8.
    s.dataBits = 5 + static_cast<int>(dataBits_);
    // The parity and stop bit casts rely on both enums listing their values in the same order;
    // keep them in step.
    s.parity = static_cast<ps::Parity>(parity_.Bits());
    s.stopBits = static_cast<ps::StopBits>(stopBits_);
    s.parityCheck = parity_.Check();
    s.ctsFlow = flowControl_.OutCTSFlow();
    // Both tables are indexed by the flow control settings, so their order must follow those
    // enums. RTS has a fourth mode, Toggle, that DTR lacks.
    static const ps::LineControl dtr[] = {ps::LineControl::Off, ps::LineControl::On,
                                          ps::LineControl::Handshake};
    static const ps::LineControl rts[] = {ps::LineControl::Off, ps::LineControl::On,
                                          ps::LineControl::Handshake, ps::LineControl::Toggle};
    s.dtr = dtr[flowControl_.ControlDTR()];
    s.rts = rts[flowControl_.ControlRTS()];
    s.xonXoffOut = flowControl_.XonXoffOut();
    s.xonXoffIn = flowControl_.XonXoffIn();
    s.xonChar = static_cast<uint8_t>(flowControl_.XonChar());
    s.xoffChar = static_cast<uint8_t>(flowControl_.XoffChar());
    // What the device's receive stage does with the bytes before they reach the input queue.
    s.replaceErrors = parity_.Replace();
    s.errorChar = static_cast<uint8_t>(parity_.ReplaceChar());
    s.discardNull = discardNull_;
    s.eventChar = static_cast<uint8_t>(eventChar_);
    if (int e = device_.applyLine(s))
        CallException(CE_SetStateFailed + 1, e);
}

void TCustomSerialPort::ApplyTimeouts() {
    if (!canApply())
        return;
    // The casts wrap negative values: a stored -1 reaches the device as 4294967295.
    ps::Timeouts t;
    t.readInterval = static_cast<uint32_t>(timeouts_.ReadInterval());
    t.readTotalMultiplier = static_cast<uint32_t>(timeouts_.ReadTotalMultiplier());
    t.readTotalConstant = static_cast<uint32_t>(timeouts_.ReadTotalConstant());
    t.writeTotalMultiplier = static_cast<uint32_t>(timeouts_.WriteTotalMultiplier());
    t.writeTotalConstant = static_cast<uint32_t>(timeouts_.WriteTotalConstant());
    device_.setTimeouts(t);
}

// --- Setters --------------------------------------------------------------------------------

void TCustomSerialPort::SetBaudRate(TBaudRate value) {
    // An unchanged value returns early, here and in the setters below, so the line is not
    // reprogrammed for nothing.
    if (value == baudRate_)
        return;
    baudRate_ = value;
    ApplyDCB();
}

void TCustomSerialPort::SetCustomBaudRate(int32_t value) {
    if (value == customBaudRate_)
        return;
    // Has an effect on the line only while the baud rate is brCustom; otherwise ApplyDCB keeps
    // using the rate from the enum.
    customBaudRate_ = value;
    ApplyDCB();
}

void TCustomSerialPort::SetDataBits(TDataBits value) {
    if (value == dataBits_)
        return;
    dataBits_ = value;
    ApplyDCB();
}

void TCustomSerialPort::SetStopBits(TStopBits value) {
    if (value == stopBits_)
        return;
    stopBits_ = value;
    ApplyDCB();
}

void TCustomSerialPort::SetDiscardNull(bool value) {
    if (value == discardNull_)
        return;
    discardNull_ = value;
    ApplyDCB();
}

void TCustomSerialPort::SetEventChar(char value) {
    if (value == eventChar_)
        return;
    eventChar_ = value;
    ApplyDCB();
}

void TCustomSerialPort::SetPort(const std::string& value) {
    if (value == port_)
        return;
    // The name is stored before reopening, because CreateHandle reads it. If the new port cannot
    // be opened, the object stays closed and keeps the new name.
    port_ = value;
    if (connected_ && !loading_) {
        Close();
        Open();
    }
}

void TCustomSerialPort::SetSyncMethod(TSyncMethod value) {
    if (value == syncMethod_)
        return;
    // Open decides by this method whether to create the window, so it cannot change during a
    // connection. The old value stays in force.
    if (connected_ && !loading_) {
        CallException(CE_ConnChangeProp + 1);
        return;
    }
    syncMethod_ = value;
}

void TCustomSerialPort::SetEventThreadPriority(TThreadPriority value) {
    if (value == eventThreadPriority_)
        return;
    // Refused during any connection, even one that runs without an event thread.
    if (connected_ && !loading_) {
        CallException(CE_ConnChangeProp + 1);
        return;
    }
    eventThreadPriority_ = value;
}

void TCustomSerialPort::SetTriggersOnRxChar(bool value) {
    // A link with an OnRxBuf slot needs the bytes read for it, so the setting is locked while such
    // a link is registered.
    if (hasLink_) {
        CallException(CE_HasLink + 1);
        return;
    }
    triggersOnRxChar_ = value;
}

bool TCustomSerialPort::GetTriggersOnRxChar() const {
    // Reads as false while a link takes the bytes, though the stored choice survives and shows
    // again once that link is gone.
    return triggersOnRxChar_ && !hasLink_;
}

void TCustomSerialPort::SetParity(const TSerialParity& value) {
    value.AssignTo(parity_);
    ApplyDCB();
}

void TCustomSerialPort::SetFlowControl(const TSerialFlowControl& value) {
    value.AssignTo(flowControl_);
    ApplyDCB();
}

void TCustomSerialPort::SetTimeouts(const TSerialTimeouts& value) {
    value.AssignTo(timeouts_);
    ApplyTimeouts();
}

void TCustomSerialPort::SetBuffer(const TSerialBuffer& value) {
    value.AssignTo(buffer_);
    ApplyBuffer();
}

// --- Writing --------------------------------------------------------------------------------

int TCustomSerialPort::WriteAsync(const void* Buffer, int Count, PAsync AsyncPtr) {
    if (!AsyncPtr) {
        CallException(CE_InvalidAsync + 1);
        return 0;
    }
    if (!device_.isOpen()) {
        CallException(CEPortNotOpen + 1, -(CEPortNotOpen + 1));
        return 0;
    }
    AsyncPtr->Kind = okWrite;
    const auto* bytes = static_cast<const uint8_t*>(Buffer);
    // The bytes are copied into the record, so the caller's buffer may go as soon as this returns.
    // The record itself must live until the write ends. A negative count is treated as zero.
    AsyncPtr->Data.assign(bytes, bytes + std::max(Count, 0));
    device_.startWrite(AsyncPtr->Overlapped, AsyncPtr->Data.data(), AsyncPtr->Data.size());
    if (AsyncPtr->Overlapped.complete && AsyncPtr->Overlapped.error) {
        const int e = AsyncPtr->Overlapped.error;
        // Clearing the state makes a following WaitForAsync find nothing started and return 0, so
        // the same error is not reported twice.
        AsyncPtr->Overlapped = {};
        CallException(CE_WriteFailed + 1, e);
        return 0;
    }
    // Links see the transmit signal go on here; CallTxEmpty turns it off again.
    SendSignalToLink(leTx, true);
    // Counts the bytes already written at this point, which can be fewer than Count; WaitForAsync
    // gives the final number.
    return static_cast<int>(AsyncPtr->Overlapped.done);
}

int TCustomSerialPort::Write(const void* Buffer, int Count) {
    PAsync async = nullptr;
    InitAsync(async);
    // Frees the record on each way out, including a throw from WriteAsync or WaitForAsync.
    struct Done {
        PAsync& p;
        ~Done() { DoneAsync(p); }
    } done{async};
    WriteAsync(Buffer, Count, async);
    return WaitForAsync(async);
}

int TCustomSerialPort::WriteStrAsync(const std::string& Str, PAsync AsyncPtr) {
    // An empty string starts nothing and leaves the record untouched, so WriteStr's wait then
    // returns 0.
    if (Str.empty())
        return 0;
    return WriteAsync(Str.data(), static_cast<int>(Str.size()), AsyncPtr);
}

int TCustomSerialPort::WriteStr(const std::string& Str) {
    PAsync async = nullptr;
    InitAsync(async);
    struct Done {
        PAsync& p;
        ~Done() { DoneAsync(p); }
    } done{async};
    WriteStrAsync(Str, async);
    return WaitForAsync(async);
}

int TCustomSerialPort::WriteUnicodeString(const std::u16string& Str) {
    // The result counts encoded bytes, not UTF-16 units, so it can differ from the length of Str.
    return WriteStr(platform::wideToAnsi(Str, static_cast<int>(codePage_)));
}

// --- Reading --------------------------------------------------------------------------------

int TCustomSerialPort::ReadAsync(void* Buffer, int Count, PAsync AsyncPtr) {
    if (!AsyncPtr) {
        CallException(CE_InvalidAsync + 1);
        return 0;
    }
    AsyncPtr->Kind = okRead;
    if (!device_.isOpen()) {
        CallException(CEPortNotOpen + 1, -(CEPortNotOpen + 1));
        return 0;
    }
    // Unlike a write, a read works directly in the caller's buffer, which must stay in place until
    // the read has completed or been aborted.
    device_.startRead(AsyncPtr->Overlapped, Buffer, static_cast<size_t>(std::max(Count, 0)));
    if (AsyncPtr->Overlapped.complete && AsyncPtr->Overlapped.error) {
        const int e = AsyncPtr->Overlapped.error;
        AsyncPtr->Overlapped = {};
        CallException(CE_ReadFailed + 1, e);
        return 0;
    }
    return static_cast<int>(AsyncPtr->Overlapped.done);
}

int TCustomSerialPort::Read(void* Buffer, int Count) {
    PAsync async = nullptr;
    InitAsync(async);
    struct Done {
        PAsync& p;
        ~Done() { DoneAsync(p); }
    } done{async};
    ReadAsync(Buffer, Count, async);
    return WaitForAsync(async);
}

int TCustomSerialPort::ReadStrAsync(std::string& Str, int Count, PAsync AsyncPtr) {
    // The string gets its full size first because the read fills it in place. Until the read ends
    // the caller must not resize or destroy it, and must then cut it to the number of bytes
    // received.
    Str.assign(static_cast<size_t>(std::max(Count, 0)), '\0');
    if (Count <= 0)
        return 0;
    return ReadAsync(Str.data(), Count, AsyncPtr);
}

int TCustomSerialPort::ReadStr(std::string& Str, int Count) {
    PAsync async = nullptr;
    InitAsync(async);
    struct Done {
        PAsync& p;
        ~Done() { DoneAsync(p); }
    } done{async};
    ReadStrAsync(Str, Count, async);
    const int n = Count > 0 ? WaitForAsync(async) : 0;
    // Cuts the string to what arrived: with Count 10 and 4 bytes before the timeout, it shrinks
    // from 10 to 4 characters and 4 is returned. After a reported error it ends up empty.
    Str.resize(static_cast<size_t>(std::clamp(n, 0, std::max(Count, 0))));
    return n;
}

int TCustomSerialPort::ReadUnicodeString(std::u16string& Str, int Count) {
    std::string bytes;
    // Count is in bytes, while the result is in UTF-16 units. In a code page with two-byte
    // characters, 4 bytes may give a result of 2.
    ReadStr(bytes, Count);
    Str = platform::ansiToWide(bytes, static_cast<int>(codePage_));
    return static_cast<int>(Str.size());
}

int TCustomSerialPort::WaitForAsync(PAsync AsyncPtr) {
    if (!AsyncPtr) {
        CallException(CE_InvalidAsync + 1);
        return 0;
    }
    auto& t = AsyncPtr->Overlapped;
    if (!t.started)
        return 0; // nothing was started (an empty string, or an error already reported)
    // Passing true waits for the transfer to end; IsAsyncCompleted passes false just to look.
    device_.progress(t, true);
    if (t.error) {
        const int e = t.error;
        // The error is copied out and the record cleared before reporting, so waiting again on the
        // same record returns 0 instead of raising it again.
        t = {};
        CallException(AsyncPtr->Kind == okWrite ? CE_WriteFailed + 1 : CE_ReadFailed + 1, e);
        return 0;
    }
    const int n = static_cast<int>(t.done);
    if (AsyncPtr->Kind == okRead) {
        // Once the input queue is drained, links see the receive signal go off, the counterpart of
        // the on signal in CallRxChar. A failed count query sends nothing.
        uint32_t queued = 0;
        if (device_.isOpen() && device_.inputCount(queued) == 0 && queued == 0)
            SendSignalToLink(leRx, false);
    } else {
        // Links get the record's own copy of the data, limited to the bytes really written. This
        // happens on waiting, not when the write is started.
        TxNotifyLink(AsyncPtr->Data.data(), n);
    }
    return n;
}

bool TCustomSerialPort::IsAsyncCompleted(PAsync AsyncPtr) {
    if (!AsyncPtr) {
        CallException(CE_InvalidAsync + 1);
        return false;
    }
    auto& t = AsyncPtr->Overlapped;
    // False means still running. It is also returned after a failure went to OnException, so a
    // polling loop cannot tell the two apart by the result alone.
    if (!device_.progress(t, false))
        return false;
    // An aborted transfer counts as completed here, whereas WaitForAsync reports its ECANCELED as
    // an error.
    if (t.error && t.error != ECANCELED) {
        CallException(CE_AsyncCheck + 1, t.error);
        return false;
    }
    return true;
}

void TCustomSerialPort::AbortAllAsync() {
    if (!device_.isOpen()) {
        CallException(CE_PurgeFailed + 1, EBADF);
        return;
    }
    device_.abortAll();
}

void TCustomSerialPort::TransmitChar(char Ch) {
    if (int e = device_.transmitChar(static_cast<uint8_t>(Ch)))
        CallException(CE_TransmitFailed + 1, e);
}

// --- Status and control ---------------------------------------------------------------------

int TCustomSerialPort::InputCount() {
    uint32_t n = 0;
    if (int e = device_.inputCount(n)) {
        CallException(CE_ClearSerialFailed + 1, e);
        // With OnException set, a failed query looks like an empty queue, and CallRxChar then
        // hands out nothing.
        return 0;
    }
    return static_cast<int>(n);
}

int TCustomSerialPort::OutputCount() {
    uint32_t n = 0;
    if (int e = device_.outputCount(n)) {
        CallException(CE_ClearSerialFailed + 1, e);
        return 0;
    }
    return static_cast<int>(n);
}

uint8_t TCustomSerialPort::StateFlags() {
    uint8_t flags = 0;
    if (int e = device_.stateFlags(flags)) {
        CallException(CE_ClearSerialFailed + 1, e);
        return 0;
    }
    return flags;
}

TSerialErrors TCustomSerialPort::LastErrors() {
    uint32_t ce = 0;
    if (int e = device_.takeLineErrors(ce)) {
        CallException(CE_ClearSerialFailed + 1, e);
        return {};
    }
    TSerialErrors errors;
    if (ce & ps::CE_FRAME)
        errors.Include(ceFrame);
    // Parity errors are passed on only while parity checking is enabled; the other errors are
    // passed on regardless.
    if ((ce & ps::CE_RXPARITY) && parity_.Check())
        errors.Include(ceRxParity);
    if (ce & ps::CE_OVERRUN)
        errors.Include(ceOverrun);
    if (ce & ps::CE_BREAK)
        errors.Include(ceBreak);
    if (ce & ps::CE_IOE)
        errors.Include(ceIO);
    if (ce & ps::CE_MODE)
        errors.Include(ceMode);
    if (ce & ps::CE_RXOVER)
        errors.Include(ceRxOver);
    if (ce & ps::CE_TXFULL)
        errors.Include(ceTxFull);
    return errors;
}

TSerialSignals TCustomSerialPort::Signals() {
    uint32_t status = 0;
    if (int e = device_.modemStatus(status)) {
        CallException(CE_ModemStatFailed + 1, e);
        return {};
    }
    // The signal bits start at bit 4 of the status, while the set starts at bit 0: a status of
    // 0x30 becomes 0x03.
    return TSerialSignals::FromBits(status >> 4);
}

void TCustomSerialPort::SetBreak(bool OnOff) {
    if (int e = device_.setBreak(OnOff))
        CallException(CE_EscapeSerialFailed + 1, e);
}

void TCustomSerialPort::SetDTR(bool OnOff) {
    if (int e = device_.setDTR(OnOff))
        CallException(CE_EscapeSerialFailed + 1, e);
}

void TCustomSerialPort::SetRTS(bool OnOff) {
    if (int e = device_.setRTS(OnOff))
        CallException(CE_EscapeSerialFailed + 1, e);
}

void TCustomSerialPort::SetXonXoff(bool OnOff) {
    if (int e = device_.setXonXoff(OnOff))
        CallException(CE_EscapeSerialFailed + 1, e);
}

void TCustomSerialPort::ClearBuffer(bool Input, bool Output) {
    if (int e = device_.purge(Input, Output))
        CallException(CE_PurgeFailed + 1, e);
}

void TCustomSerialPort::WaitForEvent(TSerialEvents& Events, int StopEvent, int Timeout) {
    // The event thread already waits on the device, so a second waiter is refused and Events stays
    // as it was.
    if (threadCreated_) {
        CallException(CE_ThreadCreated + 1);
        return;
    }
    // Events is both input and output: it names the events to wait for and comes back with those
    // that occurred. A StopEvent of 0 means none and is passed on as -1.
    const auto r =
        device_.waitEvents(SerialEventsToMask(Events), StopEvent == 0 ? -1 : StopEvent, Timeout);
    if (r.error) {
        // Emptied before reporting, so a caller whose handler returns does not take its own
        // selection for events that happened.
        Events = {};
        CallException(CE_WaitFailed + 1, r.error);
        return;
    }
    Events = MaskToSerialEvents(r.events);
}

void TCustomSerialPort::ShowSetupDialog() {
    EditSerialPort(this);
}

// --- Errors ---------------------------------------------------------------------------------

void TCustomSerialPort::CallException(int AnException, int64_t WinError) {
    // AnException is the CE_ value plus one. The exception class and the message lookup take it as
    // it is, while OnException receives the enum value, hence the minus one below.
    if (!OnException) {
        if (WinError > 0)
            throw ESerialPort(AnException, static_cast<int>(WinError));
        throw ESerialPort(AnException);
    }
    std::string winMessage;
    // Only a positive WinError is a system error with a text. The port-not-open case passes a
    // negative number, which reaches the handler without one.
    if (WinError > 0)
        winMessage = std::strerror(static_cast<int>(WinError));
    OnException(this, static_cast<TSerialExceptions>(AnException - 1),
                SerialErrorMessage(AnException), WinError, winMessage);
}

// --- Event steps ----------------------------------------------------------------------------

void TCustomSerialPort::CallEvent(uint32_t evBit) {
    // Expects exactly one bit. The whole value is compared, so a combination such as EV_CTS |
    // EV_DSR would match no case and be ignored.
    switch (evBit) {
    case ps::EV_RXCHAR:
        CallRxChar();
        break;
    case ps::EV_RXFLAG:
        CallRxFlag();
        break;
    case ps::EV_TXEMPTY:
        CallTxEmpty();
        break;
    case ps::EV_CTS:
        CallCTSChange();
        break;
    case ps::EV_DSR:
        CallDSRChange();
        break;
    case ps::EV_RLSD:
        CallRLSDChange();
        break;
    case ps::EV_BREAK:
        CallBreak();
        break;
    case ps::EV_ERR:
        CallError();
        break;
    case ps::EV_RING:
        CallRing();
        break;
    case ps::EV_RX80FULL:
        CallRx80Full();
        break;
    default:
        break;
    }
}

void TCustomSerialPort::WindowMethod(uint32_t Msg, uintptr_t WParam) {
    // A posted message can be delivered after the port has closed; the connected_ test drops it.
    if (Msg == kSerialMessage && connected_)
        CallEvent(static_cast<uint32_t>(WParam));
}

void TCustomSerialPort::CallRxChar() {
    // Either the bytes are read here and handed out, or they stay queued and DoRxChar announces
    // how many there are. With 12 bytes queued and two links that have OnRxBuf, one Read fetches
    // them, then the port's OnRxBuf and both links get the same data.
    int count = InputCount();
    if (count > 0)
        SendSignalToLink(leRx, true);
    if (count > 0 && !GetTriggersOnRxChar()) {
        std::vector<uint8_t> buffer;
        int got = 0;
        bool taken = false;
        // Run at most once per event, since the bytes leave the queue when read. It is delayed
        // until a receiver is found.
        auto take = [&] {
            buffer.resize(static_cast<size_t>(count));
            got = Read(buffer.data(), count);
            taken = true;
            // Only what was actually read is handed out.
            if (got > 0)
                DoRxBuf(buffer.data(), got);
        };
        // A copy is walked because a slot may register or unregister links, which would invalidate
        // the iterators of links_.
        const auto links = links_;
        for (TSerialLink* link : links) {
            if (!link->OnRxBuf)
                continue;
            if (!taken)
                take();
            if (got > 0)
                link->OnRxBuf(this, buffer.data(), got);
        }
        // No link wanted the bytes, so they are read for the port's own OnRxBuf, unless the port
        // is set to announce them instead.
        if (!taken && !triggersOnRxChar_)
            take();
        // The bytes have been dealt with above, so OnRxChar must not announce them as still
        // waiting.
        count = 0;
    }
    if (count > 0)
        DoRxChar(count);
}

void TCustomSerialPort::CallTxEmpty() {
    // Ends the transmit signal that WriteAsync switched on.
    SendSignalToLink(leTx, false);
    NotifyLink(leTxEmpty);
    DoTxEmpty();
}

void TCustomSerialPort::CallRing() {
    NotifyLink(leRing);
    DoRing();
}

void TCustomSerialPort::CallRxFlag() {
    NotifyLink(leRxFlag);
    DoRxFlag();
}

void TCustomSerialPort::CallBreak() {
    DoBreak();
}
void TCustomSerialPort::CallRx80Full() {
    DoRx80Full();
}

void TCustomSerialPort::CallError() {
    const TSerialErrors errors = LastErrors();
    // The set can be empty, for instance when the device noted just a parity error while checking
    // is off; the handler is then not bothered.
    if (!errors.Empty())
        DoError(errors);
}

void TCustomSerialPort::CallCTSChange() {
    // The event says that the line changed, not to what, so the present level is queried. If that
    // fails and OnException returns, the signal is reported as off. The DSR and RLSD steps work
    // alike.
    const bool on = Signals().Contains(csCTS);
    SendSignalToLink(leCTS, on);
    DoCTSChange(on);
}

void TCustomSerialPort::CallDSRChange() {
    const bool on = Signals().Contains(csDSR);
    SendSignalToLink(leDSR, on);
    DoDSRChange(on);
}

void TCustomSerialPort::CallRLSDChange() {
    const bool on = Signals().Contains(csRLSD);
    SendSignalToLink(leRLSD, on);
    DoRLSDChange(on);
}

void TCustomSerialPort::CallBeforeOpen() {
    DoBeforeOpen();
}

void TCustomSerialPort::CallAfterOpen() {
    // Links hear of the connection before the port's own handler, and the first signal levels
    // follow last.
    SendSignalToLink(leConn, true);
    DoAfterOpen();
    CheckSignals(true);
}

void TCustomSerialPort::CallBeforeClose() {
    // Signals are reported off before OnBeforeClose runs.
    CheckSignals(false);
    DoBeforeClose();
}

void TCustomSerialPort::CallAfterClose() {
    SendSignalToLink(leConn, false);
    DoAfterClose();
}

void TCustomSerialPort::CheckSignals(bool Open) {
    if (Open) {
        // After opening, the real levels are queried, so followers start from the true state
        // without waiting for a change.
        CallCTSChange();
        CallDSRChange();
        CallRLSDChange();
        return;
    }
    // On closing, all three are reported off without asking the device, so no follower goes on
    // showing a signal of a closed port.
    SendSignalToLink(leCTS, false);
    SendSignalToLink(leDSR, false);
    SendSignalToLink(leRLSD, false);
    DoCTSChange(false);
    DoDSRChange(false);
    DoRLSDChange(false);
}

// --- Event hooks ----------------------------------------------------------------------------

void TCustomSerialPort::DoAfterClose() {
    if (OnAfterClose)
        OnAfterClose(this);
}
void TCustomSerialPort::DoAfterOpen() {
    if (OnAfterOpen)
        OnAfterOpen(this);
}
void TCustomSerialPort::DoBeforeClose() {
    if (OnBeforeClose)
        OnBeforeClose(this);
}
void TCustomSerialPort::DoBeforeOpen() {
    if (OnBeforeOpen)
        OnBeforeOpen(this);
}
void TCustomSerialPort::DoRxChar(int Count) {
    // Count bytes are still queued at this point; the handler has to read them itself.
    if (OnRxChar)
        OnRxChar(this, Count);
}
void TCustomSerialPort::DoRxBuf(const void* Buffer, int Count) {
    // The buffer belongs to CallRxChar and is freed when that returns, so a handler must copy what
    // it wants to keep.
    if (OnRxBuf)
        OnRxBuf(this, Buffer, Count);
}
void TCustomSerialPort::DoTxEmpty() {
    if (OnTxEmpty)
        OnTxEmpty(this);
}
void TCustomSerialPort::DoBreak() {
    if (OnBreak)
        OnBreak(this);
}
void TCustomSerialPort::DoRing() {
    if (OnRing)
        OnRing(this);
}
void TCustomSerialPort::DoRxFlag() {
    if (OnRxFlag)
        OnRxFlag(this);
}
void TCustomSerialPort::DoCTSChange(bool OnOff) {
    if (OnCTSChange)
        OnCTSChange(this, OnOff);
}
void TCustomSerialPort::DoDSRChange(bool OnOff) {
    if (OnDSRChange)
        OnDSRChange(this, OnOff);
}
void TCustomSerialPort::DoError(TSerialErrors Errors) {
    if (OnError)
        OnError(this, Errors);
}
void TCustomSerialPort::DoRLSDChange(bool OnOff) {
    if (OnRLSDChange)
        OnRLSDChange(this, OnOff);
}
void TCustomSerialPort::DoRx80Full() {
    if (OnRx80Full)
        OnRx80Full(this);
}

// --- Links ----------------------------------------------------------------------------------

void TCustomSerialPort::RegisterLink(TSerialLink* Link) {
    // A link may be registered once; a second attempt is reported and leaves the list unchanged.
    // The port stores the bare pointer, so the link must be unregistered before it is destroyed.
    if (std::find(links_.begin(), links_.end(), Link) != links_.end()) {
        CallException(CE_RegFailed + 1);
    } else {
        links_.push_back(Link);
    }
    // hasLink_ is a snapshot taken on registering and unregistering, so a link's OnRxBuf should be
    // filled in before it is registered.
    hasLink_ = HasLink();
}

bool TCustomSerialPort::UnRegisterLink(TSerialLink* Link) {
    auto it = std::find(links_.begin(), links_.end(), Link);
    if (it == links_.end())
        CallException(CE_RegFailed + 1);
    else
        links_.erase(it);
    hasLink_ = HasLink();
    // Tells whether a remaining link still takes received bytes, not whether the removal
    // succeeded.
    return hasLink_;
}

bool TCustomSerialPort::HasLink() const {
    // Links that follow signals alone do not count, as they need no bytes read for them.
    return std::any_of(links_.begin(), links_.end(),
                       [](const TSerialLink* l) { return static_cast<bool>(l->OnRxBuf); });
}

void TCustomSerialPort::FreeNotification(QObject* Component, std::function<void()> Removed) {
    // Keeps one entry per component: registering again replaces the earlier callback.
    RemoveFreeNotification(Component);
    freeNotifies_.emplace_back(Component, std::move(Removed));
}

void TCustomSerialPort::RemoveFreeNotification(QObject* Component) {
    std::erase_if(freeNotifies_, [&](const auto& n) { return n.first == Component; });
}

void TCustomSerialPort::SendSignalToLink(TSerialLinkEvent Event, bool OnOff) {
    // Walking a copy lets a slot change the registrations. A link removed during the round is
    // still visited, so it must stay alive until the round ends.
    const auto links = links_;
    for (TSerialLink* link : links) {
        TSerialSignalEvent* slot = nullptr;
        switch (Event) {
        case leConn:
            slot = &link->OnConn;
            break;
        case leCTS:
            slot = &link->OnCTSChange;
            break;
        case leDSR:
            slot = &link->OnDSRChange;
            break;
        case leRLSD:
            slot = &link->OnRLSDChange;
            break;
        case leRx:
            slot = &link->OnRx;
            break;
        case leTx:
            slot = &link->OnTx;
            break;
        // Events without an on/off state have no slot here and are ignored; NotifyLink carries
        // those.
        default:
            break;
        }
        if (slot && *slot)
            (*slot)(this, OnOff);
    }
}

void TCustomSerialPort::NotifyLink(TSerialLinkEvent Event) {
    const auto links = links_;
    for (TSerialLink* link : links) {
        // Serves the events that carry no state. Passing one that has a state, such as leCTS,
        // leaves the slot null and does nothing.
        TNotifyEvent* slot = nullptr;
        switch (Event) {
        case leRing:
            slot = &link->OnRing;
            break;
        case leTxEmpty:
            slot = &link->OnTxEmpty;
            break;
        case leRxFlag:
            slot = &link->OnRxFlag;
            break;
        default:
            break;
        }
        if (slot && *slot)
            (*slot)(this);
    }
}

void TCustomSerialPort::TxNotifyLink(const void* Buffer, int Count) {
    // Count can be 0 when a write timed out before sending anything. The data lives in the write's
    // record, so a slot must copy what it keeps.
    const auto links = links_;
    for (TSerialLink* link : links)
        if (link->OnTxBuf)
            link->OnTxBuf(this, Buffer, Count);
}

} // namespace devlink
