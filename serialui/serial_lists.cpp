/*
 * Connects a list control to one setting of a serial port. TSerialSelect does the shared work: it
 * fills the control's own item list, to which it holds a reference, converts texts to typed
 * pending values and exchanges them with the port. The combo box and the radio group add selection
 * and events on top, and follow the port's lifetime through a free notification. A user's choice
 * runs from Change or Click into TSerialSelect::Change and, with AutoApply, on to the port;
 * UpdateSettings goes the other way.
 */
#include "serialui/serial_lists.h"

#include "classlib/metadata/control_metadata.h"
#include "link/serial_errors.h"
#include "link/serial_settings.h"

#include <mutex>
#include <utility>

namespace serialui {

using namespace devlink;

namespace {

std::mutex listerMutex;

// Built on first use. Callers must hold listerMutex while they use the reference.
SerialPortLister& lister() {
    static SerialPortLister source;
    return source;
}

// Lists the texts of the values 0 to last, inclusive, so the enumeration must run from 0 without
// gaps. A last value of 3 gives four texts, each at the index of its value.
template <class E, class F> std::vector<std::string> texts(E last, F toStr) {
    std::vector<std::string> out;
    for (int v = 0; v <= static_cast<int>(last); ++v)
        out.push_back(toStr(static_cast<E>(v)));
    return out;
}

} // namespace

SerialPortLister setSerialPortLister(SerialPortLister source) {
    std::lock_guard lock(listerMutex);
    // The old source is handed back, so a caller can restore it later.
    return std::exchange(lister(), std::move(source));
}

void EnumSerialPorts(TItemList& Strings) {
    // The source is copied under the lock and called after its release. A slow source then blocks
    // nobody, and one that calls setSerialPortLister does not deadlock on the non-recursive mutex.
    SerialPortLister source;
    {
        std::lock_guard lock(listerMutex);
        source = lister();
    }
    std::vector<std::string> ports;
    if (source)
        ports = source();
    else
        devlink::EnumSerialPorts(ports);
    Strings.Assign(ports);
}

// ---- TSerialSelect ---------------------------------------------------------------------------

void TSerialSelect::SetSerialProperty(TSerialProperty Value) {
    property_ = Value;
    switch (Value) {
    case cpNone:
        items_.Clear();
        break;
    case cpPort:
        // Emptied first, so that if the enumeration throws, the list holds no values of the former
        // property. The call below is qualified because devlink has a function of the same name in
        // scope.
        items_.Clear();
        serialui::EnumSerialPorts(items_);
        break;
    case cpBaudRate:
        items_.Assign(texts(br256000, BaudRateToStr));
        break;
    case cpDataBits:
        items_.Assign(texts(dbEight, DataBitsToStr));
        break;
    case cpStopBits:
        items_.Assign(texts(sbTwoStopBits, StopBitsToStr));
        break;
    case cpParity:
        items_.Assign(texts(prSpace, ParityToStr));
        break;
    case cpFlowControl:
        items_.Assign(texts(fcCustom, FlowControlToStr));
        break;
    }
}

// Changes the pending value of the current property alone; those of the other properties stay as
// they were. The conversion comes before the apply, so if it throws, nothing is written to the
// port.
void TSerialSelect::Change(const std::string& Text) {
    switch (property_) {
    case cpNone:
        break;
    case cpPort:
        portName_ = Text;
        break;
    case cpBaudRate:
        baudRate_ = StrToBaudRate(Text);
        break;
    case cpDataBits:
        dataBits_ = StrToDataBits(Text);
        break;
    case cpStopBits:
        stopBits_ = StrToStopBits(Text);
        break;
    case cpParity:
        parity_ = StrToParity(Text);
        break;
    case cpFlowControl:
        flowControl_ = StrToFlowControl(Text);
        break;
    }
    if (autoApply_)
        ApplySettings();
}

// Without a port this does nothing and the pending value is kept, which makes AutoApply harmless
// while unbound.
void TSerialSelect::ApplySettings() {
    if (!port_)
        return;
    switch (property_) {
    case cpNone:
        break;
    case cpPort:
        if (!portName_.empty())
            port_->SetPort(portName_);
        break;
    case cpBaudRate:
        port_->SetBaudRate(baudRate_);
        break;
    case cpDataBits:
        port_->SetDataBits(dataBits_);
        break;
    case cpStopBits:
        port_->SetStopBits(stopBits_);
        break;
    case cpParity:
        port_->Parity()->SetBits(parity_);
        break;
    case cpFlowControl:
        port_->FlowControl()->SetFlowControl(flowControl_);
        break;
    }
}

void TSerialSelect::UpdateSettings(int& ItemIndex) {
    // With no port or no property there is nothing to look up, and the pending values stay
    // untouched.
    if (!port_ || property_ == cpNone) {
        ItemIndex = -1;
        return;
    }
    std::string text;
    switch (property_) {
    case cpPort:
        text = port_->Port();
        break;
    case cpBaudRate:
        text = BaudRateToStr(port_->BaudRate());
        break;
    case cpDataBits:
        text = DataBitsToStr(port_->DataBits());
        break;
    case cpStopBits:
        text = StopBitsToStr(port_->StopBits());
        break;
    case cpParity:
        text = ParityToStr(port_->Parity()->Bits());
        break;
    case cpFlowControl:
        text = FlowControlToStr(port_->FlowControl()->FlowControl());
        break;
    case cpNone:
        break;
    }
    // The lookup ignores case, so a port named "com3" selects "COM3", and the pending name then
    // takes the list's spelling. If the value is not listed, the result is -1 and the old pending
    // value remains; the controls' ApplySettings therefore test for a shown value before writing.
    ItemIndex = items_.IndexOf(text);
    if (ItemIndex < 0)
        return;
    const std::string& item = items_.Strings(ItemIndex);
    switch (property_) {
    case cpPort:
        portName_ = item;
        break;
    case cpBaudRate:
        baudRate_ = StrToBaudRate(item);
        break;
    case cpDataBits:
        dataBits_ = StrToDataBits(item);
        break;
    case cpStopBits:
        stopBits_ = StrToStopBits(item);
        break;
    case cpParity:
        parity_ = StrToParity(item);
        break;
    case cpFlowControl:
        flowControl_ = StrToFlowControl(item);
        break;
    case cpNone:
        break;
    }
}

// ---- TSerialComboBox -------------------------------------------------------------------------

TSerialComboBox::TSerialComboBox(classlib::TComponent* Owner, QWidget* parent)
    : TCustomComboBox(Owner, parent), select_(Items()) {
    classlib::setClassName(this, "TSerialComboBox");
    // In list style Text() is an item of the list or empty, so free typing does not reach the
    // conversions.
    SetStyle(csDropDownList);
}

// The notice captures this, so a port that outlives the box must not keep it.
TSerialComboBox::~TSerialComboBox() {
    if (TCustomSerialPort* port = select_.SerialPort())
        port->RemoveFreeNotification(this);
}

void TSerialComboBox::SetSerialPort(TCustomSerialPort* Value) {
    TCustomSerialPort* old = select_.SerialPort();
    if (Value == old)
        return;
    // The old port keeps no notice for this box: it would outlive the box otherwise.
    if (old)
        old->RemoveFreeNotification(this);
    select_.SetSerialPort(Value);
    if (Value)
        // Runs inside the port's destructor: nothing may leave it.
        Value->FreeNotification(
            this, [this, Value] { atEventBoundary([this, Value] { portRemoved(Value); }); });
    // Selects the new port's value. With a null port the index is -1, so the box shows no
    // selection, unlike portRemoved, which goes to the first item.
    UpdateSettings();
}

void TSerialComboBox::SetSerialProperty(TSerialProperty Value) {
    select_.SetSerialProperty(Value);
    // The list is empty for cpNone, or when no ports were found, and there is nothing to select.
    if (Items().Count() == 0)
        return;
    if (!select_.SerialPort()) {
        // Selecting in code raises no event here, so the first item is shown without becoming the
        // pending value.
        SetItemIndex(0);
    } else {
        int index = -1;
        select_.UpdateSettings(index);
        SetItemIndex(index);
    }
}

void TSerialComboBox::ApplySettings() {
    // An index of -1 can mean that the port's value was not listed, and the pending value is then
    // an older one that must not be written. Typed text counts as a value in the editable style.
    const bool showsValue = ItemIndex() >= 0 || (Style() == csDropDown && !Text().empty());
    if (showsValue)
        select_.ApplySettings();
}

void TSerialComboBox::UpdateSettings() {
    int index = -1;
    select_.UpdateSettings(index);
    SetItemIndex(index);
}

void TSerialComboBox::Change() {
    // Runs before the event, so an OnChange handler finds the pending value updated and, with
    // AutoApply, already written. An exception from it skips the event.
    select_.Change(Text());
    TCustomComboBox::Change();
}

void TSerialComboBox::portRemoved(TCustomSerialPort* port) {
    if (select_.SerialPort() != port)
        return;
    // The port is dropped before the selection moves, so nothing later can write to an object
    // under destruction.
    select_.SetSerialPort(nullptr);
    if (Items().Count() > 0)
        SetItemIndex(0);
}

// ---- TSerialRadioGroup -----------------------------------------------------------------------

TSerialRadioGroup::TSerialRadioGroup(classlib::TComponent* Owner, QWidget* parent)
    : TCustomRadioGroup(Owner, parent), select_(Items()) {
    classlib::setClassName(this, "TSerialRadioGroup");
}

TSerialRadioGroup::~TSerialRadioGroup() {
    if (TCustomSerialPort* port = select_.SerialPort())
        port->RemoveFreeNotification(this);
}

void TSerialRadioGroup::SetSerialPort(TCustomSerialPort* Value) {
    TCustomSerialPort* old = select_.SerialPort();
    if (Value == old)
        return;
    if (old)
        old->RemoveFreeNotification(this);
    // The new port is stored before UpdateSettings reads from it at the end; a null port leaves no
    // button checked.
    select_.SetSerialPort(Value);
    if (Value)
        // Runs inside the port's destructor: nothing may leave it.
        Value->FreeNotification(
            this, [this, Value] { atEventBoundary([this, Value] { portRemoved(Value); }); });
    UpdateSettings();
}

void TSerialRadioGroup::SetSerialProperty(TSerialProperty Value) {
    select_.SetSerialProperty(Value);
    if (Items().Count() == 0)
        return;
    // The group's Click takes the new selection as a choice.
    if (!select_.SerialPort()) {
        SetItemIndex(0);
    } else {
        int index = -1;
        select_.UpdateSettings(index);
        SetItemIndex(index);
    }
}

void TSerialRadioGroup::ApplySettings() {
    if (ItemIndex() >= 0)
        select_.ApplySettings();
}

void TSerialRadioGroup::UpdateSettings() {
    int index = -1;
    // Suppose the port's value is at index 2. lastIndex_ becomes 2, SetItemIndex(2) raises Click
    // if the index moved, and Click finds 2 equal to 2 and skips Change. Otherwise AutoApply would
    // write the port's own value back to it.
    select_.UpdateSettings(index);
    // Recorded first: the port's own value is no choice to write back.
    lastIndex_ = index;
    SetItemIndex(index);
}

// Reached from user clicks and from SetItemIndex alike. Comparing with lastIndex_ separates a new
// choice from a selection already recorded; the base Click runs in both cases.
void TSerialRadioGroup::Click() {
    if (ItemIndex() != lastIndex_) {
        if (ItemIndex() >= 0)
            select_.Change(Items().Strings(ItemIndex()));
        lastIndex_ = ItemIndex();
    }
    TCustomRadioGroup::Click();
}

void TSerialRadioGroup::portRemoved(TCustomSerialPort* port) {
    if (select_.SerialPort() != port)
        return;
    select_.SetSerialPort(nullptr);
    if (Items().Count() > 0) {
        // If this raises Click, the first item becomes the pending value, and the port, already
        // cleared, receives nothing. When the index was 0 before, no Click comes, so lastIndex_ is
        // set explicitly.
        SetItemIndex(0);
        lastIndex_ = 0;
    }
}

} // namespace serialui
