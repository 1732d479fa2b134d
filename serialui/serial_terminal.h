#pragma once
// A terminal window on a serial port: a fixed grid of character cells in a fixed-pitch font with a
// caret, colours, underline and scroll bars. Received bytes go through an escape-code parser
// (VT100/ANSI, VT52, or one the program supplies) onto the screen; keys go to the port.
//
// A terminal made in code has its screen storage and parser once the constructor returns; one
// read from a stream gets them (again, at the loaded size) in Loaded.
#include "classlib/controls/custom_control.h"
#include "link/serial_port.h"
#include "serialui/escape_codes.h"
#include "serialui/term_buffer.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

class QIODevice;

namespace serialui {

enum TTermEmulation { teVT100orANSI, teVT52, teNone };
enum TTermCaret { tcBlock, tcUnderline, tcNone };
enum TArrowKeys { akTerminal, akWindows };
enum TAdvanceCaret { acChar, acReturn, acLineFeed, acReverseLineFeed, acTab, acBackspace, acPage };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// What newly printed characters get.
struct TTermAttributes {
    TColor FrColor = 0;
    TColor BkColor = 0;
    bool Reverse = false;
    bool Bold = false;
    bool Underline = false;

    bool operator==(const TTermAttributes&) const = default;
};

struct TTermMode {
    bool Keys = false; // application cursor keys
};

using TChScreenEvent = std::function<void(QObject* Sender, char Ch)>;
// May put a parser into EscapeCodes; the terminal then owns it.
using TEscapeEvent =
    std::function<void(QObject* Sender, std::unique_ptr<TEscapeCodes>& EscapeCodes)>;
using TStrRecvEvent = std::function<void(QObject* Sender, std::string& Str)>;
using TUnhandledEvent =
    std::function<void(QObject* Sender, TEscapeCode Code, const std::string& Data)>;

// The font every new terminal starts with, and the face that replaces a proportional one.
classlib::TFont& SerialTerminalFont();

class TCustomSerialTerminal : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TCustomSerialTerminal(classlib::TComponent* Owner = nullptr,
                                   QWidget* parent = nullptr);
    ~TCustomSerialTerminal() override;

    void Loaded() override;

    // ---- screen ---------------------------------------------------------------------------
    void ClearScreen();
    void MoveCaret(int X, int Y);
    void PutChar(char Ch);
    void AdvanceCaret(TAdvanceCaret Kind);
    // Cells of the buffer, 1-based and inclusive.
    void InvalidatePortion(const TermRect& Rect);
    // Prints every remaining byte of the stream, without escape processing.
    void LoadFromStream(QIODevice& Stream);
    // The screen as text: rows up to the last non-empty one, CR LF between them.
    void SaveToStream(QIODevice& Stream) const;
    void SelectFont();
    void ShowSetupDialog();

    // ---- receiving and sending ----------------------------------------------------------
    void Write(const char* Buffer, int Size);
    void WriteStr(const std::string& Str);
    void WriteEscCode(TEscapeCode Code, TEscapeParams* Params);
    bool PutEscapeCode(TEscapeCode Code, TEscapeParams* Params);
    void SendChar(char Ch);
    void SendCode(TEscapeCode Code, const TEscapeParams* Params);
    void SendCodeNoEcho(TEscapeCode Code, const TEscapeParams* Params);
    void SetAttributes(const TEscapeParams* Params);
    void SetMode(const TEscapeParams* Params, bool OnOff);
    void SaveCaretPos();
    void RestoreCaretPos();
    void SaveAttr();
    void RestoreAttr();
    void PerformTest(char Ch);

    // ---- properties -----------------------------------------------------------------------
    int Columns() const { return columns_; }
    void SetColumns(int Value);
    int Rows() const { return rows_; }
    void SetRows(int Value);
    TTermEmulation Emulation() const { return emulation_; }
    void SetEmulation(TTermEmulation Value);
    TTermCaret Caret() const { return caret_; }
    void SetCaret(TTermCaret Value);
    TArrowKeys ArrowKeys() const { return arrowKeys_; }
    void SetArrowKeys(TArrowKeys Value) { arrowKeys_ = Value; }
    bool LocalEcho() const { return localEcho_; }
    void SetLocalEcho(bool Value) { localEcho_ = Value; }
    bool SendLF() const { return sendLF_; }
    void SetSendLF(bool Value) { sendLF_ = Value; }
    bool AppendLF() const { return appendLF_; }
    void SetAppendLF(bool Value) { appendLF_ = Value; }
    bool Force7Bit() const { return force7Bit_; }
    void SetForce7Bit(bool Value) { force7Bit_ = Value; }
    bool WrapLines() const { return wrapLines_; }
    void SetWrapLines(bool Value) { wrapLines_ = Value; }
    bool SmoothScroll() const { return smoothScroll_; }
    void SetSmoothScroll(bool Value) { smoothScroll_ = Value; }
    TColor AltColor() const { return altColor_; }
    void SetAltColor(TColor Value);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle Value);
    bool WantTab() const { return wantTab_; }
    void SetWantTab(bool Value) { wantTab_ = Value; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);
    bool Connected() const;
    void SetConnected(bool Value);
    devlink::TCustomSerialPort* SerialPort() const { return port_; }
    void SetSerialPort(devlink::TCustomSerialPort* Value);

    // ---- state, for the program and its tests -------------------------------------------
    int CaretX() const { return caretX_; }
    int CaretY() const { return caretY_; }
    int TopLeftX() const { return topLeftX_; }
    int TopLeftY() const { return topLeftY_; }
    int CharWidth() const { return charWidth_; }
    int CharHeight() const { return charHeight_; }
    bool CaretCreated() const { return caretCreated_; }
    const TTermAttributes& Attributes() const { return attributes_; }
    const TTermMode& Mode() const { return mode_; }
    const TSerialTermBuffer& Buffer() const { return *buffer_; }
    TEscapeCodes* EscapeCodes() const { return escapeCodes_.get(); }
    devlink::TSerialLink& Link() { return *link_; }

    TChScreenEvent OnChar;
    TEscapeEvent OnGetEscapeCodes;
    TStrRecvEvent OnStrReceived;
    TUnhandledEvent OnUnhandledCode;

protected:
    virtual void DoChar(char Ch);
    virtual void DoGetEscapeCodes(std::unique_ptr<TEscapeCodes>& EscapeCodes);
    virtual void DoStrReceived(std::string& Str);
    virtual void DoUnhandledCode(TEscapeCode Code, const std::string& Data);

    void Paint() override;
    void KeyDown(uint16_t& Key, classlib::TShiftState Shift) override;
    void KeyPress(char16_t& Key) override;
    void MouseDown(classlib::TMouseButton Button, classlib::TShiftState Shift, int X,
                   int Y) override;
    void Resize() override;
    void FontChanged() override;
    void ColorChanged() override;
    uint32_t GetDlgCode() override;
    void WMHScroll(classlib::TMessage& Message) override;
    void WMVScroll(classlib::TMessage& Message) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

    // Whether the size follows the cells; sets the sizes it would take.
    bool CanAutoSize(int& NewWidth, int& NewHeight);
    void AdjustSize();

private:
    class BufferView;
    friend class BufferView;

    void RxBuf(const void* Buffer, int Count);
    void CreateEscapeCodes();
    void InitBuffer();
    void DrawChar(int X, int Y);
    void CreateTermCaret();
    void DestroyTermCaret();
    void HideTermCaret();
    void ShowTermCaret();
    int CaretHeight() const;
    void UpdateScrollRange();
    void UpdateScrollPos(TScrollStyle Bars);
    void ModifyScrollBar(int Bar, int Code, int Pos);
    void ResetAttributes();
    bool CanSend() const;
    void UnbindPort();

    std::unique_ptr<devlink::TSerialLink> link_;
    std::unique_ptr<BufferView> bufferView_;
    std::unique_ptr<TSerialTermBuffer> buffer_;
    std::unique_ptr<TEscapeCodes> escapeCodes_;
    devlink::TCustomSerialPort* port_ = nullptr;

    int caretX_ = 1, caretY_ = 1;
    int savedCaretX_ = 0, savedCaretY_ = 0;
    int topLeftX_ = 1, topLeftY_ = 1;
    int charWidth_ = 0, charHeight_ = 0;
    int caretHeight_ = 0;
    bool caretCreated_ = false;
    TTermAttributes attributes_;
    TTermAttributes savedAttributes_;
    TTermMode mode_;

    int columns_ = 80;
    int rows_ = 24;
    TTermEmulation emulation_ = teVT100orANSI;
    TTermCaret caret_ = tcBlock;
    TArrowKeys arrowKeys_ = akTerminal;
    bool localEcho_ = false;
    bool sendLF_ = false;
    bool appendLF_ = false;
    bool force7Bit_ = false;
    bool wrapLines_ = false;
    bool smoothScroll_ = false;
    TColor altColor_ = 0xA6A6A6;
    TScrollStyle scrollBars_ = ssBoth;
    bool wantTab_ = false;
    bool autoSize_ = false;
    int fontDepth_ = 0;
};

// The published terminal; it adds nothing.
class TSerialTerminal : public TCustomSerialTerminal {
    Q_OBJECT
public:
    using TCustomSerialTerminal::TCustomSerialTerminal;
};

} // namespace serialui
