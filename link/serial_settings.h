#pragma once
// The four settings groups of a serial port and the fixed text forms of every setting. A settings
// object that belongs to a port pushes each change into it (the port acts only while open).
#include "link/serial_types.h"

#include <cstdint>
#include <string>

namespace devlink {

class TCustomSerialPort;

class TSerialTimeouts {
public:
    int32_t ReadInterval() const { return readInterval_; }
    int32_t ReadTotalMultiplier() const { return readTotalMultiplier_; }
    int32_t ReadTotalConstant() const { return readTotalConstant_; }
    int32_t WriteTotalMultiplier() const { return writeTotalMultiplier_; }
    int32_t WriteTotalConstant() const { return writeTotalConstant_; }
    void SetReadInterval(int32_t v);
    void SetReadTotalM(int32_t v);
    void SetReadTotalC(int32_t v);
    void SetWriteTotalM(int32_t v);
    void SetWriteTotalC(int32_t v);

    // Copies every value but the port; applies nothing.
    void AssignTo(TSerialTimeouts& dest) const;
    void SetSerialPort(TCustomSerialPort* port) { port_ = port; }
    TCustomSerialPort* SerialPort() const { return port_; }

private:
    void changed();
    TCustomSerialPort* port_ = nullptr;
    int32_t readInterval_ = -1;
    int32_t readTotalMultiplier_ = 0;
    int32_t readTotalConstant_ = 0;
    int32_t writeTotalMultiplier_ = 100;
    int32_t writeTotalConstant_ = 1000;
};

class TSerialFlowControl {
public:
    bool OutCTSFlow() const { return outCTSFlow_; }
    bool OutDSRFlow() const { return outDSRFlow_; }
    TDTRFlowControl ControlDTR() const { return controlDTR_; }
    TRTSFlowControl ControlRTS() const { return controlRTS_; }
    bool XonXoffOut() const { return xonXoffOut_; }
    bool XonXoffIn() const { return xonXoffIn_; }
    bool DSRSensitivity() const { return dsrSensitivity_; }
    bool TxContinueOnXoff() const { return txContinueOnXoff_; }
    char XonChar() const { return xonChar_; }
    char XoffChar() const { return xoffChar_; }
    void SetOutCTSFlow(bool v);
    void SetOutDSRFlow(bool v);
    void SetControlDTR(TDTRFlowControl v);
    void SetControlRTS(TRTSFlowControl v);
    void SetXonXoffOut(bool v);
    void SetXonXoffIn(bool v);
    void SetDSRSensitivity(bool v);
    void SetTxContinueOnXoff(bool v);
    void SetXonChar(char v);
    void SetXoffChar(char v);

    // The shortcut computed from RTS control, CTS flow and XON/XOFF (not stored).
    TFlowControl FlowControl() const { return GetFlowControl(); }
    TFlowControl GetFlowControl() const;
    void SetFlowControl(TFlowControl v);

    void AssignTo(TSerialFlowControl& dest) const;
    void SetSerialPort(TCustomSerialPort* port) { port_ = port; }
    TCustomSerialPort* SerialPort() const { return port_; }

private:
    void changed();
    TCustomSerialPort* port_ = nullptr;
    bool outCTSFlow_ = false;
    bool outDSRFlow_ = false;
    TDTRFlowControl controlDTR_ = dtrDisable;
    TRTSFlowControl controlRTS_ = rtsDisable;
    bool xonXoffOut_ = false;
    bool xonXoffIn_ = false;
    bool dsrSensitivity_ = false;
    bool txContinueOnXoff_ = false;
    char xonChar_ = 17;
    char xoffChar_ = 19;
};

class TSerialParity {
public:
    TParityBits Bits() const { return bits_; }
    bool Check() const { return check_; }
    bool Replace() const { return replace_; }
    char ReplaceChar() const { return replaceChar_; }
    void SetBits(TParityBits v);
    void SetCheck(bool v);
    void SetReplace(bool v);
    void SetReplaceChar(char v);

    void AssignTo(TSerialParity& dest) const;
    void SetSerialPort(TCustomSerialPort* port) { port_ = port; }
    TCustomSerialPort* SerialPort() const { return port_; }

private:
    void changed();
    TCustomSerialPort* port_ = nullptr;
    TParityBits bits_ = prNone;
    bool check_ = false;
    bool replace_ = false;
    char replaceChar_ = 0;
};

class TSerialBuffer {
public:
    int32_t InputSize() const { return inputSize_; }
    int32_t OutputSize() const { return outputSize_; }
    // An odd positive size is lowered by one.
    void SetInputSize(int32_t v);
    void SetOutputSize(int32_t v);

    void AssignTo(TSerialBuffer& dest) const;
    void SetSerialPort(TCustomSerialPort* port) { port_ = port; }
    TCustomSerialPort* SerialPort() const { return port_; }

private:
    void changed();
    TCustomSerialPort* port_ = nullptr;
    int32_t inputSize_ = 1024;
    int32_t outputSize_ = 1024;
};

// Text forms. Text to value compares ignoring case and falls back to the default of each kind.
std::string BaudRateToStr(TBaudRate v);
std::string StopBitsToStr(TStopBits v);
std::string DataBitsToStr(TDataBits v);
std::string ParityToStr(TParityBits v);
std::string FlowControlToStr(TFlowControl v);
std::string DTRToStr(TDTRFlowControl v);
std::string RTSToStr(TRTSFlowControl v);
std::string BoolToStr(bool v);
// Codes below 33 and from 128 as "#" and the decimal code.
std::string CharToStr(char c);

TBaudRate StrToBaudRate(const std::string& s);
TStopBits StrToStopBits(const std::string& s);
TDataBits StrToDataBits(const std::string& s);
TParityBits StrToParity(const std::string& s);
TFlowControl StrToFlowControl(const std::string& s);
TDTRFlowControl StrToDTR(const std::string& s);
TRTSFlowControl StrToRTS(const std::string& s);
bool StrToBool(const std::string& s);
char StrToChar(const std::string& s);

// The line speed of a baud-rate setting (0 for brCustom).
uint32_t BaudRateValue(TBaudRate v);

} // namespace devlink
