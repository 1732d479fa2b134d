/*
 * Implements the setters of the four settings groups and the conversion between settings and their
 * text forms. A setter stores a new value and calls its group's changed(), which asks the owning
 * port to apply it: time-outs, flow control and parity, and buffer sizes each have their own path
 * into the port. AssignTo writes fields directly and bypasses that path. The text functions index
 * constant tables by enum value one way and search the same tables the other way, so each table
 * must stay in the order of its enum.
 */
#include "link/serial_settings.h"

#include "link/serial_port.h"

#include <cctype>
#include <cstdlib>

namespace devlink {

// --- Settings objects -----------------------------------------------------------------------

#define KX_SETTER(Class, Name, Type, field)                                                        \
    void Class::Name(Type v) {                                                                     \
        if (field == v)                                                                            \
            return;                                                                                \
        field = v;                                                                                 \
        changed();                                                                                 \
    }

// An equal value returns before changed(), so writing the current value again causes no call into
// the port. The field is stored first, so the port already reads the new value when it is asked to
// apply.
KX_SETTER(TSerialTimeouts, SetReadInterval, int32_t, readInterval_)
KX_SETTER(TSerialTimeouts, SetReadTotalM, int32_t, readTotalMultiplier_)
KX_SETTER(TSerialTimeouts, SetReadTotalC, int32_t, readTotalConstant_)
KX_SETTER(TSerialTimeouts, SetWriteTotalM, int32_t, writeTotalMultiplier_)
KX_SETTER(TSerialTimeouts, SetWriteTotalC, int32_t, writeTotalConstant_)

void TSerialTimeouts::changed() {
    // port_ stays null until SetSerialPort is called, so a free-standing group can be edited
    // without touching a device.
    if (port_)
        port_->ApplyTimeouts();
}

// d.changed() does not run and d.port_ keeps its own value. A caller that wants the copied values
// on the device has to apply them afterwards.
void TSerialTimeouts::AssignTo(TSerialTimeouts& d) const {
    d.readInterval_ = readInterval_;
    d.readTotalMultiplier_ = readTotalMultiplier_;
    d.readTotalConstant_ = readTotalConstant_;
    d.writeTotalMultiplier_ = writeTotalMultiplier_;
    d.writeTotalConstant_ = writeTotalConstant_;
}

KX_SETTER(TSerialFlowControl, SetOutCTSFlow, bool, outCTSFlow_)
KX_SETTER(TSerialFlowControl, SetOutDSRFlow, bool, outDSRFlow_)
KX_SETTER(TSerialFlowControl, SetControlDTR, TDTRFlowControl, controlDTR_)
KX_SETTER(TSerialFlowControl, SetControlRTS, TRTSFlowControl, controlRTS_)
KX_SETTER(TSerialFlowControl, SetXonXoffOut, bool, xonXoffOut_)
KX_SETTER(TSerialFlowControl, SetXonXoffIn, bool, xonXoffIn_)
KX_SETTER(TSerialFlowControl, SetDSRSensitivity, bool, dsrSensitivity_)
KX_SETTER(TSerialFlowControl, SetTxContinueOnXoff, bool, txContinueOnXoff_)
KX_SETTER(TSerialFlowControl, SetXonChar, char, xonChar_)
KX_SETTER(TSerialFlowControl, SetXoffChar, char, xoffChar_)

void TSerialFlowControl::changed() {
    if (port_)
        port_->ApplyDCB();
}

// Derived from four fields only. RTS handshake with CTS flow and no XON/XOFF is fcHardware;
// turning xonXoffIn_ on as well fails the first two tests and ends as fcCustom. DTR control and
// DSR flow are not examined, so fcNone can be returned while they are in use.
TFlowControl TSerialFlowControl::GetFlowControl() const {
    if (controlRTS_ == rtsHandshake && outCTSFlow_ && !xonXoffIn_ && !xonXoffOut_)
        return fcHardware;
    if (controlRTS_ == rtsDisable && !outCTSFlow_ && xonXoffIn_ && xonXoffOut_)
        return fcSoftware;
    if (controlRTS_ != rtsDisable || outCTSFlow_ || xonXoffIn_ || xonXoffOut_)
        return fcCustom;
    return fcNone;
}

void TSerialFlowControl::SetFlowControl(TFlowControl v) {
    // fcCustom describes no particular combination, so it leaves the fields alone. The other
    // values first clear all four, which removes what the previous mode had set; for fcNone this
    // reset is the whole job.
    if (v != fcCustom) {
        controlRTS_ = rtsDisable;
        outCTSFlow_ = false;
        xonXoffIn_ = false;
        xonXoffOut_ = false;
    }
    if (v == fcHardware) {
        controlRTS_ = rtsHandshake;
        outCTSFlow_ = true;
    } else if (v == fcSoftware) {
        xonXoffIn_ = true;
        xonXoffOut_ = true;
    }
    // Called once after the last field is set, so the port is not asked to apply a half-built
    // combination. Unlike the single-field setters, this also runs when nothing changed.
    changed();
}

void TSerialFlowControl::AssignTo(TSerialFlowControl& d) const {
    d.outCTSFlow_ = outCTSFlow_;
    d.outDSRFlow_ = outDSRFlow_;
    d.controlDTR_ = controlDTR_;
    d.controlRTS_ = controlRTS_;
    d.xonXoffOut_ = xonXoffOut_;
    d.xonXoffIn_ = xonXoffIn_;
    d.dsrSensitivity_ = dsrSensitivity_;
    d.txContinueOnXoff_ = txContinueOnXoff_;
    d.xonChar_ = xonChar_;
    d.xoffChar_ = xoffChar_;
}

KX_SETTER(TSerialParity, SetBits, TParityBits, bits_)
KX_SETTER(TSerialParity, SetCheck, bool, check_)
KX_SETTER(TSerialParity, SetReplace, bool, replace_)
KX_SETTER(TSerialParity, SetReplaceChar, char, replaceChar_)

void TSerialParity::changed() {
    if (port_)
        port_->ApplyDCB();
}

void TSerialParity::AssignTo(TSerialParity& d) const {
    d.bits_ = bits_;
    d.check_ = check_;
    d.replace_ = replace_;
    d.replaceChar_ = replaceChar_;
}

namespace {
// 1025 becomes 1024 and 1 becomes 0; zero and negative values pass through unchanged.
int32_t even(int32_t v) {
    return v > 0 && (v & 1) ? v - 1 : v;
}
} // namespace

void TSerialBuffer::SetInputSize(int32_t v) {
    // Rounding precedes the comparison, so 1025 on a size of 1024 counts as no change and does not
    // reach the port.
    v = even(v);
    if (v == inputSize_)
        return;
    inputSize_ = v;
    changed();
}

void TSerialBuffer::SetOutputSize(int32_t v) {
    v = even(v);
    if (v == outputSize_)
        return;
    outputSize_ = v;
    changed();
}

void TSerialBuffer::changed() {
    if (port_)
        port_->ApplyBuffer();
}

void TSerialBuffer::AssignTo(TSerialBuffer& d) const {
    d.inputSize_ = inputSize_;
    d.outputSize_ = outputSize_;
}

#undef KX_SETTER

// --- Text forms -----------------------------------------------------------------------------

namespace {
// Shares its index with baudValues, so a new rate needs the same position in both arrays and in
// TBaudRate. Slot 0 is the custom rate, which has no fixed speed.
const char* const baudTexts[] = {"Custom", "110",    "300",    "600",   "1200",  "2400",
                                 "4800",   "9600",   "14400",  "19200", "38400", "56000",
                                 "57600",  "115200", "128000", "256000"};
const uint32_t baudValues[] = {0,     110,   300,   600,   1200,  2400,   4800,   9600,
                               14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
const char* const stopTexts[] = {"1", "1.5", "2"};
const char* const dataTexts[] = {"5", "6", "7", "8"};
const char* const parityTexts[] = {"None", "Odd", "Even", "Mark", "Space"};
const char* const flowTexts[] = {"Hardware", "Software", "None", "Custom"};
const char* const dtrTexts[] = {"Disable", "Enable", "Handshake"};
const char* const rtsTexts[] = {"Disable", "Enable", "Handshake", "Toggle"};

std::string upper(const std::string& s) {
    std::string u = s;
    // toupper accepts only unsigned char values and EOF; the cast keeps bytes from 128 up valid
    // where char is signed.
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Returns the index of the matching entry, which callers cast to the enum. The whole text must
// match apart from case: "odd" finds "Odd", while "9600 " with a trailing space gives the
// fallback.
template <size_t N> int find(const char* const (&table)[N], const std::string& s, int fallback) {
    const std::string u = upper(s);
    for (size_t i = 0; i < N; ++i)
        if (upper(table[i]) == u)
            return static_cast<int>(i);
    return fallback;
}
} // namespace

std::string BaudRateToStr(TBaudRate v) {
    return baudTexts[v];
}
std::string StopBitsToStr(TStopBits v) {
    return stopTexts[v];
}
std::string DataBitsToStr(TDataBits v) {
    return dataTexts[v];
}
std::string ParityToStr(TParityBits v) {
    return parityTexts[v];
}
std::string FlowControlToStr(TFlowControl v) {
    return flowTexts[v];
}
std::string DTRToStr(TDTRFlowControl v) {
    return dtrTexts[v];
}
std::string RTSToStr(TRTSFlowControl v) {
    return rtsTexts[v];
}
std::string BoolToStr(bool v) {
    return v ? "Yes" : "No";
}

std::string CharToStr(char c) {
    const auto code = static_cast<unsigned char>(c);
    // Space is written as "#32" and byte 0xFF as "#255", not a negative number, thanks to the
    // unsigned code. A plain '#' is written as itself, and StrToChar reads it back because a code
    // needs at least two characters.
    if (code < 33 || code >= 128)
        return "#" + std::to_string(code);
    return std::string(1, c);
}

TBaudRate StrToBaudRate(const std::string& s) {
    return static_cast<TBaudRate>(find(baudTexts, s, br9600));
}
TStopBits StrToStopBits(const std::string& s) {
    return static_cast<TStopBits>(find(stopTexts, s, sbOneStopBit));
}
TDataBits StrToDataBits(const std::string& s) {
    return static_cast<TDataBits>(find(dataTexts, s, dbEight));
}
TParityBits StrToParity(const std::string& s) {
    return static_cast<TParityBits>(find(parityTexts, s, prNone));
}
// Unknown text gives fcCustom, which SetFlowControl treats as "leave the fields alone", so an
// unreadable entry does not switch flow control off.
TFlowControl StrToFlowControl(const std::string& s) {
    return static_cast<TFlowControl>(find(flowTexts, s, fcCustom));
}
TDTRFlowControl StrToDTR(const std::string& s) {
    return static_cast<TDTRFlowControl>(find(dtrTexts, s, dtrDisable));
}
TRTSFlowControl StrToRTS(const std::string& s) {
    return static_cast<TRTSFlowControl>(find(rtsTexts, s, rtsDisable));
}
// "True" and "1" read as false; only "yes" in any letter case is true.
bool StrToBool(const std::string& s) {
    return upper(s) == "YES";
}

char StrToChar(const std::string& s) {
    if (s.empty())
        return 0;
    if (s.size() >= 2 && s[0] == '#') {
        // A decimal number or 0; digits beyond what fits are ignored rather than overflowing.
        long long v = 0;
        for (size_t i = 1; i < s.size(); ++i) {
            // One non-digit rejects the whole text, so "#1x" gives 0, not 1.
            if (!std::isdigit(static_cast<unsigned char>(s[i])))
                return 0;
            // The mask keeps v below 2^32, so the next multiplication by ten fits however long the
            // text is. The low byte is still that of the full number: "#300" gives 44.
            v = (v * 10 + (s[i] - '0')) & 0xFFFFFFFF;
        }
        return static_cast<char>(static_cast<unsigned char>(v & 0xFF));
    }
    return s[0];
}

uint32_t BaudRateValue(TBaudRate v) {
    return baudValues[v];
}

} // namespace devlink
