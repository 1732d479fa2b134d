// The receive road: both receive handlers fill one ring, echo into the terminal pane, and the
// drain hands each byte to the active editor or, with none, to the idle token matcher.
#include "app/device_editor.h"
#include "app/main_form.h"
#include "platform/thread_call.h"

#include <QPlainTextEdit>
#include <cstring>

namespace {
constexpr int kMask = TMainForm::kRingSize - 1;
constexpr size_t kKeepBelow = 30000; // texts this long are cut ...
constexpr size_t kKeepTail = 20000;  // ... to their last this many characters
constexpr int kIdleTokenMax = 100;

class InRxCharScope {
public:
    explicit InRxCharScope(std::atomic<uint8_t>& flag) : flag_(flag) { flag_ = 1; }
    ~InRxCharScope() { flag_ = 0; } // also when reading throws: the idle close must run again
private:
    std::atomic<uint8_t>& flag_;
};
} // namespace

void TMainForm::RxRingPut(uint8_t byte) {
    int next = (RxHead + 1) & kMask;
    if (next == RxTail) {
        // Full: keep the unread bytes, drop the new one, say so once per overflow.
        if (!ringFullLogged_) {
            ringFullLogged_ = true;
            Log("Receive buffer full, received bytes dropped");
        }
        return;
    }
    RxHead = next;
    RxRing[RxHead] = byte;
}

uint8_t TMainForm::RxRingGet() {
    if (RxHead == RxTail)
        return 0;
    RxTail = (RxTail + 1) & kMask;
    if (RxHead == RxTail)
        ringFullLogged_ = false;
    return RxRing[RxTail];
}

std::string TMainForm::escapeEcho(const uint8_t* data, int count) const {
    std::string out;
    out.reserve(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        uint8_t b = data[i];
        if ((b >= 32 && b <= 126) || b == 10 || b == 13) {
            out += static_cast<char>(b);
        } else {
            out += "\\0x";
            out += Lib.HexDigit(b >> 4);
            out += Lib.HexDigit(b & 0x0F);
        }
    }
    return out;
}

std::string TMainForm::keptText() {
    const std::string& text = paneText_;
    std::string kept;
    if (text.empty()) {
        kept = TermBuf.substr(0, static_cast<size_t>(std::max(TermLen, 0)));
    } else {
        size_t body = text.size() >= 2 ? text.size() - 2 : 0; // without the closing line break
        if (text.size() < kKeepBelow)
            kept = text.substr(0, body);
        else
            kept = text.substr(body - kKeepTail, kKeepTail);
    }
    TermBuf = kept;
    TermLen = static_cast<int32_t>(kept.size());
    return kept;
}

void TMainForm::refreshPane(const std::string& text) {
    TermBuf = text;
    TermLen = static_cast<int32_t>(text.size());
    paneText_ = text + "\r\n";
    renderPane();
}

void TMainForm::renderPane() {
    if (!RichEdit1)
        return;
    if (!RichEdit1->isVisible()) {
        paneDirty_ = true; // hidden: render when it is shown
        return;
    }
    paneDirty_ = false;
    QString shown = QString::fromLatin1(paneText_.data(), static_cast<qsizetype>(paneText_.size()));
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (shown.endsWith('\n'))
        shown.chop(1);
    RichEdit1->setPlainText(shown);
    RichEdit1->moveCursor(QTextCursor::End);
}

void TMainForm::Log(const QString& line) {
    if (!platform::isMainThread()) {
        QMetaObject::invokeMethod(
            this, [this, line] { Log(line); }, Qt::QueuedConnection);
        return;
    }
    if (!paneText_.empty() && paneText_.compare(paneText_.size() >= 2 ? paneText_.size() - 2 : 0,
                                                std::string::npos, "\r\n") != 0)
        paneText_ += "\r\n";
    paneText_ += line.toLatin1().toStdString();
    paneText_ += "\r\n";
    renderPane();
}

void TMainForm::SerialPort1RxChar(int count) {
    InRxCharScope busy(InRxChar);
    if (count <= 0)
        return;
    std::string bytes = SerialPort1->ReadStr(count);
    auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const int n = static_cast<int>(bytes.size());
    for (int i = 0; i < n; ++i) {
        // A burst larger than the ring is drained as it comes rather than lost.
        if (!FwLoaded && RxRingCount() == kRingSize - 1)
            DispatchReceivedBytes();
        RxRingPut(data[i]);
    }
    std::string echo = escapeEcho(data, n);
    std::string kept = keptText();
    if (!FwLoaded)
        DispatchReceivedBytes();
    if (!CfgRxMode)
        refreshPane(kept + echo);
}

void TMainForm::HidPacketReceived(void*, const uint8_t* data, int8_t length) {
    if (length < 0 || length > 63) {
        Log("Wrong USB packet");
        return;
    }
    if (length == 0 || !data)
        return;
    for (int i = 0; i < length; ++i)
        RxRingPut(data[i]);
    std::string echo = escapeEcho(data, length);
    std::string kept = keptText();
    refreshPane(kept + echo);
}

void TMainForm::HidLogLine(void*, const QString& text) {
    Log(text);
}

void TMainForm::DispatchReceivedBytes() {
    while (RxRingHasData()) {
        // The active child is looked up for every byte: a byte may close an editor.
        QWidget* active = ActiveEditor();
        const app::DeviceEditorOps* ops = nullptr;
        QWidget* editor = nullptr;
        if (active) {
            QString name = app::DeviceClassName(active);
            editor = name == app::kClassHX2   ? EditorHX2.data()
                     : name == app::kClassHX3 ? EditorHX3.data()
                     : name == app::kClassJQ8 ? EditorJQ8.data()
                                              : nullptr;
            if (editor != active)
                editor = nullptr;
            if (editor)
                ops = app::FindDeviceEditor(name);
        }
        uint8_t byte = RxRingGet();
        if (ops && ops->OnDeviceByte)
            ops->OnDeviceByte(editor, byte);
        else
            MatchIdleToken(byte); // no editor, or a child the dispatch does not know
    }
}

bool TMainForm::MatchIdleToken(uint8_t byte) {
    const auto c = static_cast<int8_t>(byte); // 0x80..0xFF count as below 33
    if (TokenLen > 0) {
        if (TokenLen < kIdleTokenMax) {
            TokenBuf[TokenLen] = static_cast<char>(byte);
            ++TokenLen;
            TokenBuf[TokenLen] = 0;
        }
        for (const char* token : {"Y6_061111", "BOOT", "ACK", "CRCERROR", "Y6CFGDATASEND"})
            if (std::strcmp(TokenBuf, token) == 0)
                return true;
    } else if (c >= 33 && c <= 122) {
        TokenBuf[0] = static_cast<char>(byte);
        TokenLen = 1;
    }
    if (TokenLen >= kIdleTokenMax || c < 33 || c > 122)
        TokenLen = 0;
    return true;
}
