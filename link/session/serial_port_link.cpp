#include "link/session/serial_port_link.h"

namespace devlink {

SerialPortLink::SerialPortLink() {
    SerialPort1.setObjectName("SerialPort1");
    SerialPort1.SetBaudRate(devlink::br115200);
    SerialPort1.SetPort("COM1");
    SerialPort1.Parity()->SetBits(devlink::prNone);
    SerialPort1.SetStopBits(devlink::sbOneStopBit);
    SerialPort1.SetDataBits(devlink::dbEight);
    SerialPort1.Buffer()->SetInputSize(32768);
    SerialPort1.Buffer()->SetOutputSize(32768);
    devlink::TSerialFlowControl* flow = SerialPort1.FlowControl();
    flow->SetOutCTSFlow(false);
    flow->SetOutDSRFlow(false);
    flow->SetControlDTR(devlink::dtrDisable);
    flow->SetControlRTS(devlink::rtsDisable);
    flow->SetXonXoffOut(false);
    flow->SetXonXoffIn(false);
    SerialPort1.SetStoredProps(devlink::TStoredProps{devlink::spBasic});
    SerialPort1.SetTriggersOnRxChar(true);
    SerialPort1.OnRxChar = [this](QObject*, int count) {
        if (OnRxChar)
            OnRxChar(count);
    };
    // The port closes itself once its device has hung up; a close of a port whose device hung
    // up first (a read or write noticed it) tells it as well. The mark goes with the next open.
    SerialPort1.OnAfterClose = [this](QObject*) {
        if (SerialPort1.Device().hungUp() && OnHangUp)
            OnHangUp();
    };
}

SerialPortLink::~SerialPortLink() {
    SerialPort1.OnRxChar = nullptr;
    SerialPort1.OnAfterClose = nullptr;
    try {
        SerialPort1.Close();
    } catch (...) {
    }
}

void SerialPortLink::OpenAt(const std::string& name) {
    SerialPort1.SetPort(name);
    SerialPort1.SetBaudRate(devlink::br115200);
    SerialPort1.Parity()->SetBits(devlink::prNone);
    SerialPort1.SetDataBits(devlink::dbEight);
    SerialPort1.SetStopBits(devlink::sbOneStopBit);
    SerialPort1.SetConnected(true);
}

std::string SerialPortLink::ReadStr(int count) {
    std::string s;
    SerialPort1.ReadStr(s, count);
    return s;
}

} // namespace devlink
