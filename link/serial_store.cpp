// Storing and loading a port's settings in an INI file or the registry.
#include "link/serial_port.h"
#include "platform/ini_file.h"
#include "platform/registry.h"

#include <cctype>

namespace devlink {

namespace {
// Compares the whole text, not just its beginning, because the lengths must be equal. Only `text`
// is converted, so `hive` must be passed in upper case.
bool startsWithHive(const std::string& text, const char* hive) {
    const std::string h = hive;
    if (text.size() != h.size())
        return false;
    for (size_t i = 0; i < h.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != h[i])
            return false;
    return true;
}

// Writes through one interface to either store.
struct Writer {
    // Each callback takes a key name and a value. storeGroups is written once against this pair,
    // and the registry and INI methods supply lambdas that reach the actual store.
    std::function<void(const std::string&, const std::string&)> str;
    std::function<void(const std::string&, int32_t)> integer;
};
// The loading counterpart. The second argument of each callback is a default, which the INI
// lambdas pass on and the registry lambdas ignore.
struct Reader {
    // `current` is the value in text form, used as the default where the store has defaults.
    std::function<std::string(const std::string&, const std::string&)> str;
    std::function<int32_t(const std::string&, int32_t)> integer;
};
} // namespace

// Splits the path at its first backslash into hive and key, then appends the object name.
// "HKEY_CURRENT_USER\Key\Path" with the object name "port1" opens "Key\Path\port1", so differently
// named ports can share one path.
void TCustomSerialPort::openRegistryKey(platform::TRegistry& reg, const std::string& storePath) {
    const auto slash = storePath.find('\\');
    if (slash == std::string::npos)
        return; // nothing is opened; the reads and writes that follow fail
    const std::string hive = storePath.substr(0, slash);
    // Any other hive name sets no root key, so `reg` keeps the one it already had.
    if (startsWithHive(hive, "HKEY_LOCAL_MACHINE"))
        reg.SetRootKey(platform::RootKey::HKEY_LOCAL_MACHINE);
    else if (startsWithHive(hive, "HKEY_CURRENT_USER"))
        reg.SetRootKey(platform::RootKey::HKEY_CURRENT_USER);
    std::string key = storePath.substr(slash + 1);
    // Adds the separator only where it is missing, so "Key\Path" and "Key\Path\" lead to the same
    // key.
    if (key.empty() || key.back() != '\\')
        key += '\\';
    key += objectName().toStdString();
    // StoreSettings and LoadSettings catch this exception and turn it into their own store or load
    // error.
    if (!reg.OpenKey(key, true))
        throw platform::ERegistryException("cannot open " + key);
}

namespace {
// Writes only the groups selected in StoredProps. The key names are the storage format shared with
// loadGroups: rename one in both places, and values saved under the old name are no longer found.
void storeGroups(TCustomSerialPort& port, const Writer& w) {
    const TStoredProps props = port.StoredProps();
    if (props.Contains(spBasic)) {
        w.str("Port", port.Port());
        w.str("BaudRate", BaudRateToStr(port.BaudRate()));
        // loadGroups reads this number under the same condition. The two must agree, because a
        // missing integer raises when loading from the registry.
        if (port.BaudRate() == brCustom)
            w.integer("CustomBaudRate", port.CustomBaudRate());
        w.str("StopBits", StopBitsToStr(port.StopBits()));
        w.str("DataBits", DataBitsToStr(port.DataBits()));
        w.str("Parity", ParityToStr(port.Parity()->Bits()));
        // Saves only the computed shortcut. "Custom" does not tell which fields made it so; those
        // are kept by the spFlowControl group below.
        w.str("FlowControl", FlowControlToStr(port.FlowControl()->FlowControl()));
    }
    if (props.Contains(spOthers)) {
        // CharToStr keeps control characters printable in the store: code 17 is saved as "#17".
        w.str("EventChar", CharToStr(port.EventChar()));
        w.str("DiscardNull", BoolToStr(port.DiscardNull()));
    }
    if (props.Contains(spParity)) {
        w.str("Parity.Check", BoolToStr(port.Parity()->Check()));
        w.str("Parity.Replace", BoolToStr(port.Parity()->Replace()));
        w.str("Parity.ReplaceChar", CharToStr(port.Parity()->ReplaceChar()));
    }
    if (props.Contains(spBuffer)) {
        w.integer("Buffer.OutputSize", port.Buffer()->OutputSize());
        w.integer("Buffer.InputSize", port.Buffer()->InputSize());
    }
    if (props.Contains(spTimeouts)) {
        auto* t = port.Timeouts();
        w.integer("Timeouts.ReadInterval", t->ReadInterval());
        w.integer("Timeouts.ReadTotalConstant", t->ReadTotalConstant());
        w.integer("Timeouts.ReadTotalMultiplier", t->ReadTotalMultiplier());
        w.integer("Timeouts.WriteTotalConstant", t->WriteTotalConstant());
        w.integer("Timeouts.WriteTotalMultiplier", t->WriteTotalMultiplier());
    }
    if (props.Contains(spFlowControl)) {
        auto* f = port.FlowControl();
        w.str("FlowControl.ControlRTS", RTSToStr(f->ControlRTS()));
        w.str("FlowControl.ControlDTR", DTRToStr(f->ControlDTR()));
        w.str("FlowControl.DSRSensitivity", BoolToStr(f->DSRSensitivity()));
        w.str("FlowControl.OutCTSFlow", BoolToStr(f->OutCTSFlow()));
        w.str("FlowControl.OutDSRFlow", BoolToStr(f->OutDSRFlow()));
        w.str("FlowControl.TxContinueOnXoff", BoolToStr(f->TxContinueOnXoff()));
        w.str("FlowControl.XonXoffIn", BoolToStr(f->XonXoffIn()));
        w.str("FlowControl.XonXoffOut", BoolToStr(f->XonXoffOut()));
        w.str("FlowControl.XoffChar", CharToStr(f->XoffChar()));
        w.str("FlowControl.XonChar", CharToStr(f->XonChar()));
    }
}

// The selection comes from the port's current StoredProps, which is not itself stored, so a store
// written with a different selection may lack some keys. Values go in through the ordinary setters
// one by one; if a read throws, those already set stay in place.
void loadGroups(TCustomSerialPort& port, const Reader& r) {
    const TStoredProps props = port.StoredProps();
    if (props.Contains(spBasic)) {
        port.SetPort(r.str("Port", port.Port()));
        // The current value is passed as text to serve as the default, so a key missing from an
        // INI file keeps the setting. Text that is present but unknown gives 9600 instead, the
        // fallback of StrToBaudRate.
        port.SetBaudRate(StrToBaudRate(r.str("BaudRate", BaudRateToStr(port.BaudRate()))));
        // Tests the rate loaded just above, so these two reads cannot be swapped. The default here
        // is a fixed 9600, not the port's current custom rate.
        if (port.BaudRate() == brCustom)
            port.SetCustomBaudRate(r.integer("CustomBaudRate", 9600));
        port.SetStopBits(StrToStopBits(r.str("StopBits", StopBitsToStr(port.StopBits()))));
        port.SetDataBits(StrToDataBits(r.str("DataBits", DataBitsToStr(port.DataBits()))));
        port.Parity()->SetBits(StrToParity(r.str("Parity", ParityToStr(port.Parity()->Bits()))));
        // A preset overwrites RTS control, CTS flow and XON/XOFF. The spFlowControl group
        // therefore has to load after this one, or its individual values would be lost.
        port.FlowControl()->SetFlowControl(StrToFlowControl(
            r.str("FlowControl", FlowControlToStr(port.FlowControl()->FlowControl()))));
    }
    if (props.Contains(spOthers)) {
        port.SetEventChar(StrToChar(r.str("EventChar", CharToStr(port.EventChar()))));
        port.SetDiscardNull(StrToBool(r.str("DiscardNull", BoolToStr(port.DiscardNull()))));
    }
    if (props.Contains(spParity)) {
        auto* p = port.Parity();
        p->SetCheck(StrToBool(r.str("Parity.Check", BoolToStr(p->Check()))));
        p->SetReplace(StrToBool(r.str("Parity.Replace", BoolToStr(p->Replace()))));
        p->SetReplaceChar(StrToChar(r.str("Parity.ReplaceChar", CharToStr(p->ReplaceChar()))));
    }
    if (props.Contains(spBuffer)) {
        auto* b = port.Buffer();
        // The size setters lower an odd positive number by one, so a stored 2049 arrives as 2048.
        b->SetOutputSize(r.integer("Buffer.OutputSize", b->OutputSize()));
        b->SetInputSize(r.integer("Buffer.InputSize", b->InputSize()));
    }
    if (props.Contains(spTimeouts)) {
        auto* t = port.Timeouts();
        t->SetReadInterval(r.integer("Timeouts.ReadInterval", t->ReadInterval()));
        t->SetReadTotalC(r.integer("Timeouts.ReadTotalConstant", t->ReadTotalConstant()));
        t->SetReadTotalM(r.integer("Timeouts.ReadTotalMultiplier", t->ReadTotalMultiplier()));
        t->SetWriteTotalC(r.integer("Timeouts.WriteTotalConstant", t->WriteTotalConstant()));
        t->SetWriteTotalM(r.integer("Timeouts.WriteTotalMultiplier", t->WriteTotalMultiplier()));
    }
    if (props.Contains(spFlowControl)) {
        auto* f = port.FlowControl();
        // Refines the preset loaded above. With "Hardware" there and "Toggle" here, RTS ends as
        // toggle and the computed shortcut becomes fcCustom. A key missing from an INI file keeps
        // what the preset set.
        f->SetControlRTS(StrToRTS(r.str("FlowControl.ControlRTS", RTSToStr(f->ControlRTS()))));
        f->SetControlDTR(StrToDTR(r.str("FlowControl.ControlDTR", DTRToStr(f->ControlDTR()))));
        f->SetDSRSensitivity(
            StrToBool(r.str("FlowControl.DSRSensitivity", BoolToStr(f->DSRSensitivity()))));
        f->SetOutCTSFlow(StrToBool(r.str("FlowControl.OutCTSFlow", BoolToStr(f->OutCTSFlow()))));
        f->SetOutDSRFlow(StrToBool(r.str("FlowControl.OutDSRFlow", BoolToStr(f->OutDSRFlow()))));
        f->SetTxContinueOnXoff(
            StrToBool(r.str("FlowControl.TxContinueOnXoff", BoolToStr(f->TxContinueOnXoff()))));
        f->SetXonXoffIn(StrToBool(r.str("FlowControl.XonXoffIn", BoolToStr(f->XonXoffIn()))));
        f->SetXonXoffOut(StrToBool(r.str("FlowControl.XonXoffOut", BoolToStr(f->XonXoffOut()))));
        f->SetXoffChar(StrToChar(r.str("FlowControl.XoffChar", CharToStr(f->XoffChar()))));
        f->SetXonChar(StrToChar(r.str("FlowControl.XonChar", CharToStr(f->XonChar()))));
    }
}
} // namespace

// The keys carry no section, so Reg must already be open at the port's own key; StoreSettings does
// this through openRegistryKey.
void TCustomSerialPort::StoreRegistry(platform::TRegistry& Reg) {
    storeGroups(*this, {[&](const std::string& k, const std::string& v) { Reg.WriteString(k, v); },
                        [&](const std::string& k, int32_t v) { Reg.WriteInteger(k, v); }});
}

void TCustomSerialPort::StoreIniFile(platform::TIniFile& IniFile) {
    // The object name is the section, so ports sharing a file need different names or they
    // overwrite each other's values.
    const std::string section = objectName().toStdString();
    storeGroups(
        *this,
        {[&](const std::string& k, const std::string& v) { IniFile.WriteString(section, k, v); },
         [&](const std::string& k, int32_t v) { IniFile.WriteInteger(section, k, v); }});
}

// Text settings that are missing end at the fallback of their StrTo function, not at the current
// value: without "BaudRate" the rate becomes 9600, and without "DiscardNull" the flag becomes
// false.
void TCustomSerialPort::LoadRegistry(platform::TRegistry& Reg) {
    // No defaults: a missing string reads as empty, a missing integer raises.
    loadGroups(*this, {[&](const std::string& k, const std::string&) { return Reg.ReadString(k); },
                       [&](const std::string& k, int32_t) { return Reg.ReadInteger(k); }});
}

void TCustomSerialPort::LoadIniFile(platform::TIniFile& IniFile) {
    const std::string section = objectName().toStdString();
    loadGroups(*this, {[&](const std::string& k, const std::string& current) {
                           return IniFile.ReadString(section, k, current);
                       },
                       [&](const std::string& k, int32_t current) {
                           return IniFile.ReadInteger(section, k, current);
                       }});
}

// Every store type other than stIniFile goes to the registry. Whatever is thrown while opening or
// writing is replaced by the one store error, so the original cause does not reach the caller.
void TCustomSerialPort::StoreSettings(TStoreType StoreType, const std::string& StorePath) {
    try {
        if (StoreType == stIniFile) {
            platform::TIniFile ini(StorePath);
            StoreIniFile(ini);
        } else {
            platform::TRegistry reg;
            openRegistryKey(reg, StorePath);
            StoreRegistry(reg);
        }
    } catch (...) {
        CallException(CE_StoreFailed + 1);
    }
}

void TCustomSerialPort::LoadSettings(TStoreType StoreType, const std::string& StorePath) {
    // Must stay paired with the EndUpdate below, which runs after a failed load too, so the update
    // count is not left raised.
    BeginUpdate();
    bool failed = false;
    try {
        if (StoreType == stIniFile) {
            platform::TIniFile ini(StorePath);
            LoadIniFile(ini);
        } else {
            platform::TRegistry reg;
            openRegistryKey(reg, StorePath);
            LoadRegistry(reg);
        }
    } catch (...) {
        // Only noted here, because CallException may throw and would then skip EndUpdate.
        failed = true;
    }
    // EndUpdate can fail on its own when the new settings are applied. Its separate try block lets
    // a failed load, a failed update or both end in a single report.
    try {
        EndUpdate();
    } catch (...) {
        failed = true;
    }
    if (failed)
        CallException(CE_LoadFailed + 1);
}

} // namespace devlink
