#pragma once
// The serial port component: one communications port with its line settings, blocking and
// asynchronous I/O, status and control routines, and events delivered through an event thread.
//
// On Linux `Port` is a device path ("/dev/ttyUSB0", a pseudo-terminal's slave path); a Windows
// name "COMn" stands for the n-th port of EnumSerialPorts. Error numbers that Windows would report
// are the system's errno values here.
#include "link/serial_errors.h"
#include "link/serial_settings.h"
#include "link/serial_types.h"
#include "platform/serial/serial_device.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class TIniFile;
class TRegistry;
} // namespace platform

namespace devlink {

class TSerialThread;
class TSerialLink;

enum TSerialLinkEvent { leConn, leCTS, leDSR, leRLSD, leRing, leRx, leTx, leTxEmpty, leRxFlag };

// How another component follows a port without taking its handlers. Any slot may be empty.
class TSerialLink {
public:
    TSerialSignalEvent OnConn;
    TRxBufEvent OnRxBuf;
    TRxBufEvent OnTxBuf;
    TNotifyEvent OnTxEmpty;
    TNotifyEvent OnRxFlag;
    TSerialSignalEvent OnCTSChange;
    TSerialSignalEvent OnDSRChange;
    TSerialSignalEvent OnRLSDChange;
    TNotifyEvent OnRing;
    TSerialSignalEvent OnTx;
    TSerialSignalEvent OnRx;
};

// One asynchronous read or write.
struct TAsync {
    platform::serial::Transfer Overlapped;
    TOperationKind Kind = okWrite;
    std::vector<uint8_t> Data; // copy of the data written
};
using PAsync = TAsync*;

void InitAsync(PAsync& AsyncPtr);
void DoneAsync(PAsync& AsyncPtr);

// Event bits of the driver to and from the event set; other bits are dropped.
uint32_t SerialEventsToMask(TSerialEvents events);
TSerialEvents MaskToSerialEvents(uint32_t mask);

class TCustomSerialPort : public QObject {
public:
    explicit TCustomSerialPort(QObject* Owner = nullptr);
    ~TCustomSerialPort() override;
    TCustomSerialPort(const TCustomSerialPort&) = delete;
    TCustomSerialPort& operator=(const TCustomSerialPort&) = delete;

    // --- Opening and closing
    void Open();
    void Close();
    bool Connected() const { return connected_; }
    void SetConnected(bool value);
    // While loading, settings and Connected are only stored; Loaded opens a port stored as
    // connected (an error goes to the application's exception handler).
    void SetLoading(bool loading) { loading_ = loading; }
    bool Loading() const { return loading_; }
    virtual void Loaded();
    void BeginUpdate();
    void EndUpdate();

    // --- Settings
    TBaudRate BaudRate() const { return baudRate_; }
    void SetBaudRate(TBaudRate value);
    int32_t CustomBaudRate() const { return customBaudRate_; }
    void SetCustomBaudRate(int32_t value);
    const std::string& Port() const { return port_; }
    void SetPort(const std::string& value);
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits value);
    TDataBits DataBits() const { return dataBits_; }
    void SetDataBits(TDataBits value);
    bool DiscardNull() const { return discardNull_; }
    void SetDiscardNull(bool value);
    char EventChar() const { return eventChar_; }
    void SetEventChar(char value);
    // Takes effect at the next Open.
    TSerialEvents Events() const { return events_; }
    void SetEvents(TSerialEvents value) { events_ = value; }
    TSerialBuffer* Buffer() { return &buffer_; }
    void SetBuffer(const TSerialBuffer& value);
    TSerialParity* Parity() { return &parity_; }
    void SetParity(const TSerialParity& value);
    TSerialTimeouts* Timeouts() { return &timeouts_; }
    void SetTimeouts(const TSerialTimeouts& value);
    TSerialFlowControl* FlowControl() { return &flowControl_; }
    void SetFlowControl(const TSerialFlowControl& value);
    TSyncMethod SyncMethod() const { return syncMethod_; }
    void SetSyncMethod(TSyncMethod value);
    TThreadPriority EventThreadPriority() const { return eventThreadPriority_; }
    void SetEventThreadPriority(TThreadPriority value);
    TStoredProps StoredProps() const { return storedProps_; }
    void SetStoredProps(TStoredProps value) { storedProps_ = value; }
    bool TriggersOnRxChar() const { return GetTriggersOnRxChar(); }
    void SetTriggersOnRxChar(bool value);
    bool GetTriggersOnRxChar() const;
    // 0: the active ANSI code page.
    uint32_t CodePage() const { return codePage_; }
    void SetCodePage(uint32_t value) { codePage_ = value; }

    // --- I/O. The blocking forms wait until the time-outs complete the request.
    int Write(const void* Buffer, int Count);
    int WriteStr(const std::string& Str);
    int WriteUnicodeString(const std::u16string& Str);
    int Read(void* Buffer, int Count);
    int ReadStr(std::string& Str, int Count);
    int ReadUnicodeString(std::u16string& Str, int Count);
    int WriteAsync(const void* Buffer, int Count, PAsync AsyncPtr);
    int WriteStrAsync(const std::string& Str, PAsync AsyncPtr);
    // `Buffer` must outlive the request.
    int ReadAsync(void* Buffer, int Count, PAsync AsyncPtr);
    int ReadStrAsync(std::string& Str, int Count, PAsync AsyncPtr);
    int WaitForAsync(PAsync AsyncPtr);
    bool IsAsyncCompleted(PAsync AsyncPtr);
    void AbortAllAsync();
    void TransmitChar(char Ch);

    // --- Status and control
    int InputCount();
    int OutputCount();
    TSerialSignals Signals();
    uint8_t StateFlags();
    TSerialErrors LastErrors();
    void SetBreak(bool OnOff);
    void SetDTR(bool OnOff);
    void SetRTS(bool OnOff);
    void SetXonXoff(bool OnOff);
    void ClearBuffer(bool Input, bool Output);
    // Only without an event thread. `StopEvent` is an eventfd (0: none); `Timeout` in ms
    // (negative: none). `Events` becomes the set that occurred (empty after a time-out).
    void WaitForEvent(TSerialEvents& Events, int StopEvent, int Timeout);
    void ShowSetupDialog();

    // --- Persistence (stIniFile: a file path; stRegistry: "HKEY_CURRENT_USER\Key\Path")
    void StoreSettings(TStoreType StoreType, const std::string& StorePath);
    void LoadSettings(TStoreType StoreType, const std::string& StorePath);

    // --- Links
    void RegisterLink(TSerialLink* Link);
    bool UnRegisterLink(TSerialLink* Link);
    bool HasLink() const;
    // `Removed` runs when the port goes away, before any of it is released.
    void FreeNotification(QObject* Component, std::function<void()> Removed);
    void RemoveFreeNotification(QObject* Component);

    // --- Applying settings to the open port (settings objects call these)
    virtual void ApplyDCB();
    virtual void ApplyTimeouts();
    virtual void ApplyBuffer();

    // The hidden window's message procedure (window synchronisation).
    void WindowMethod(uint32_t Msg, uintptr_t WParam);

    // The error routine: raises ESerialPort, or calls OnException when one is assigned.
    void CallException(int AnException, int64_t WinError = 0);

    // The driver behind the port (tests, the event thread).
    platform::serial::SerialDevice& Device() { return device_; }

    TRxCharEvent OnRxChar;
    TRxBufEvent OnRxBuf;
    TNotifyEvent OnTxEmpty;
    TNotifyEvent OnBreak;
    TNotifyEvent OnRing;
    TSerialSignalEvent OnCTSChange;
    TSerialSignalEvent OnDSRChange;
    TSerialSignalEvent OnRLSDChange;
    TSerialErrorEvent OnError;
    TNotifyEvent OnRxFlag;
    TNotifyEvent OnAfterOpen;
    TNotifyEvent OnAfterClose;
    TNotifyEvent OnBeforeOpen;
    TNotifyEvent OnBeforeClose;
    TNotifyEvent OnRx80Full;
    TSerialExceptionEvent OnException;

protected:
    virtual void StoreRegistry(platform::TRegistry& Reg);
    virtual void StoreIniFile(platform::TIniFile& IniFile);
    virtual void LoadRegistry(platform::TRegistry& Reg);
    virtual void LoadIniFile(platform::TIniFile& IniFile);
    virtual void CreateHandle();
    virtual void DestroyHandle();
    virtual void SetupSerialPort();

    virtual void DoAfterClose();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoBeforeOpen();
    virtual void DoRxChar(int Count);
    virtual void DoRxBuf(const void* Buffer, int Count);
    virtual void DoTxEmpty();
    virtual void DoBreak();
    virtual void DoRing();
    virtual void DoRxFlag();
    virtual void DoCTSChange(bool OnOff);
    virtual void DoDSRChange(bool OnOff);
    virtual void DoError(TSerialErrors Errors);
    virtual void DoRLSDChange(bool OnOff);
    virtual void DoRx80Full();

    // Call steps of the event thread and of opening and closing.
    void CallRxChar();
    void CallTxEmpty();
    void CallBreak();
    void CallRing();
    void CallRxFlag();
    void CallCTSChange();
    void CallDSRChange();
    void CallRLSDChange();
    void CallError();
    void CallRx80Full();
    void CallBeforeOpen();
    void CallAfterOpen();
    void CallBeforeClose();
    void CallAfterClose();
    void CheckSignals(bool Open);
    // The step for one driver event bit.
    void CallEvent(uint32_t evBit);

    void SendSignalToLink(TSerialLinkEvent Event, bool OnOff);
    void NotifyLink(TSerialLinkEvent Event);
    void TxNotifyLink(const void* Buffer, int Count);

private:
    friend class TSerialThread;

    bool canApply() const;
    // Closes the port after its device went away, unless it has been reopened since.
    void closeAfterHangUp(uint64_t session);
    void openRegistryKey(platform::TRegistry& reg, const std::string& storePath);

    std::unique_ptr<TSerialThread> eventThread_;
    bool threadCreated_ = false;
    platform::serial::SerialDevice device_;
    std::unique_ptr<QObject> window_; // hidden window of the window synchronisation
    int updateCount_ = 0;
    std::vector<TSerialLink*> links_;
    std::vector<std::pair<QObject*, std::function<void()>>> freeNotifies_;
    bool triggersOnRxChar_ = true;
    TThreadPriority eventThreadPriority_ = tpNormal;
    bool hasLink_ = false;
    bool connected_ = false;
    TBaudRate baudRate_ = br9600;
    int32_t customBaudRate_ = 9600;
    std::string port_ = "COM1";
    TStopBits stopBits_ = sbOneStopBit;
    TDataBits dataBits_ = dbEight;
    bool discardNull_ = false;
    char eventChar_ = 0;
    TSerialEvents events_ = AllSerialEvents;
    TSerialBuffer buffer_;
    TSerialParity parity_;
    TSerialTimeouts timeouts_;
    TSerialFlowControl flowControl_;
    TSyncMethod syncMethod_ = smThreadSync;
    TStoredProps storedProps_{spBasic};
    uint32_t codePage_ = 0;

    bool loading_ = false;
    bool closing_ = false;
    uint64_t session_ = 0;
};

// The published component; it adds nothing.
class TSerialPort : public TCustomSerialPort {
public:
    using TCustomSerialPort::TCustomSerialPort;
};

// The serial setup dialog. Until the dialog exists nothing is installed and it does nothing.
using TEditSerialPortHook = std::function<void(TCustomSerialPort* Port)>;
TEditSerialPortHook SetEditSerialPortHook(TEditSerialPortHook hook);
void EditSerialPort(TCustomSerialPort* Port);

} // namespace devlink
