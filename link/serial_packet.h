#pragma once
// Follows a serial port through a link, collects the received text and cuts it into packets by a
// start string, a stop string, a fixed size or custom handlers.
#include "link/serial_port.h"

#include <QObject>
#include <functional>
#include <string>

namespace devlink {

using TSerialStrEvent = std::function<void(QObject* Sender, const std::string& Str)>;
// `Pos` (1-based; -1 when not decided) is set by the handler.
using TCustPacketEvent = std::function<void(QObject* Sender, const std::string& Str, int& Pos)>;

class TSerialDataPacket : public QObject {
public:
    explicit TSerialDataPacket(QObject* Owner = nullptr);
    ~TSerialDataPacket() override;
    TSerialDataPacket(const TSerialDataPacket&) = delete;
    TSerialDataPacket& operator=(const TSerialDataPacket&) = delete;

    TCustomSerialPort* SerialPort() const { return port_; }
    void SetSerialPort(TCustomSerialPort* Value);
    const std::string& StartString() const { return startString_; }
    void SetStartString(const std::string& Value);
    const std::string& StopString() const { return stopString_; }
    void SetStopString(const std::string& Value);
    int32_t Size() const { return size_; }
    void SetSize(int32_t Value);
    bool CaseInsensitive() const { return caseInsensitive_; }
    void SetCaseInsensitive(bool Value);
    int32_t MaxBufferSize = 1024; // 0 or less: no limit
    bool IncludeStrings = false;
    // While loading, changing a search setting keeps the collected text.
    bool Loading = false;

    // The followed port is going away.
    void Notification(TCustomSerialPort* Removed);
    // The link's receive slot.
    void RxBuf(QObject* Sender, const void* Buffer, int Count);
    void AddData(const std::string& Str);
    void EmptyBuffer();
    void ResetBuffer() { EmptyBuffer(); }
    const std::string& Buffer() const { return buffer_; }

    TSerialStrEvent OnPacket;
    TSerialStrEvent OnDiscard;
    TCustPacketEvent OnCustomStart;
    TCustPacketEvent OnCustomStop;

protected:
    virtual void HandleBuffer();
    virtual void DoDiscard(const std::string& Str);
    virtual void DoPacket(const std::string& Str);
    virtual void DoCustomStart(const std::string& Str, int& Pos);
    virtual void DoCustomStop(const std::string& Str, int& Pos);
    void CheckIncludeStrings(std::string& Str) const;
    bool ValidStop() const;
    std::string Upper(const std::string& Str) const;

private:
    bool handleOnce();
    // The first place of `What` in `Str` from `From` on, as the case setting compares.
    size_t find(const std::string& Str, const std::string& What, size_t From) const;
    // The same in the collected text, from where the last look left off.
    size_t findNew(const std::string& What, size_t From);

    TSerialLink link_;
    TCustomSerialPort* port_ = nullptr;
    std::string startString_;
    std::string stopString_;
    int32_t size_ = 0;
    bool caseInsensitive_ = false;
    bool inPacket_ = false;
    std::string buffer_;
    size_t scanned_ = 0; // the collected text before this holds no match of what is looked for
};

} // namespace devlink
