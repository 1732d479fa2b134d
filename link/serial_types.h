/*
 * Packs enum values into one 32-bit word, a bit per ordinal, so that a group of events, signals,
 * errors or stored properties is copied and compared as a single number. For the enums used in
 * sets, a member's place is therefore its bit position, and moving it changes what Bits() returns.
 * The handler types fix the arguments a callback receives.
 */
#pragma once
// Enumerations, sets and handler types of the serial component.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

class QObject;

namespace devlink {

// A set of enumeration values, as the component publishes its sets.
template <typename E> class TSetOf {
public:
    constexpr TSetOf() = default;
    constexpr TSetOf(std::initializer_list<E> values) {
        for (E v : values)
            bits_ |= bit(v);
    }
    // Takes the word unchecked, so it must already have this set's layout; a driver mask goes
    // through MaskToSerialEvents instead.
    static constexpr TSetOf FromBits(uint32_t bits) {
        TSetOf s;
        s.bits_ = bits;
        return s;
    }
    constexpr bool Contains(E v) const { return (bits_ & bit(v)) != 0; }
    constexpr void Include(E v) { bits_ |= bit(v); }
    constexpr void Exclude(E v) { bits_ &= ~bit(v); }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr uint32_t Bits() const { return bits_; }
    constexpr bool operator==(const TSetOf&) const = default;
    constexpr TSetOf operator+(TSetOf other) const { return FromBits(bits_ | other.bits_); }

private:
    // Ordinals must stay below 32, or the shift is undefined. evBreak is ordinal 4, so its bit is
    // 16, and {evRxChar, evBreak} holds 1 + 16 = 17.
    static constexpr uint32_t bit(E v) { return 1u << static_cast<unsigned>(v); }
    uint32_t bits_ = 0;
};

// Ordinals are positions, not speeds: br9600 is 7.
enum TBaudRate {
    brCustom,
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};
enum TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
// The ordinal is the number of data bits less five, so dbEight is 3.
enum TDataBits { dbFive, dbSix, dbSeven, dbEight };
enum TParityBits { prNone, prOdd, prEven, prMark, prSpace };
enum TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };
enum TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };
enum TFlowControl { fcHardware, fcSoftware, fcNone, fcCustom };
// This order sets the bits in TSerialEvents; the order of delivery is kept apart from it, in the
// event thread's kDispatchOrder.
enum TSerialEvent {
    evRxChar,
    evTxEmpty,
    evRxFlag,
    evRing,
    evBreak,
    evCTS,
    evDSR,
    evError,
    evRLSD,
    evRx80Full
};
using TSerialEvents = TSetOf<TSerialEvent>;
enum TSerialSignal { csCTS, csDSR, csRing, csRLSD };
using TSerialSignals = TSetOf<TSerialSignal>;
enum TSerialError { ceFrame, ceRxParity, ceOverrun, ceBreak, ceIO, ceMode, ceRxOver, ceTxFull };
using TSerialErrors = TSetOf<TSerialError>;
// smThreadSync runs handlers on the port's thread while the event thread waits, smWindowSync posts
// one message per event, and smNone runs handlers on the event thread itself.
enum TSyncMethod { smThreadSync, smWindowSync, smNone };
enum TStoredProp { spBasic, spFlowControl, spBuffer, spTimeouts, spParity, spOthers };
using TStoredProps = TSetOf<TStoredProp>;
enum TStoreType { stRegistry, stIniFile };
enum TOperationKind { okWrite, okRead };
// The class library's thread priorities; Linux threads of ordinary users keep one priority, so
// the value is stored only.
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// Error codes 1..24 as an enumeration (ordinal = code - 1).
enum TSerialExceptions {
    CE_OpenFailed,
    CE_WriteFailed,
    CE_ReadFailed,
    CE_InvalidAsync,
    CE_PurgeFailed,
    CE_AsyncCheck,
    CE_SetStateFailed,
    CE_TimeoutsFailed,
    CE_SetupSerialFailed,
    CE_ClearSerialFailed,
    CE_ModemStatFailed,
    CE_EscapeSerialFailed,
    CE_TransmitFailed,
    CE_ConnChangeProp,
    CE_EnumPortsFailed,
    CE_StoreFailed,
    CE_LoadFailed,
    CE_RegFailed,
    CE_LedStateFailed,
    CE_ThreadCreated,
    CE_WaitFailed,
    CE_HasLink,
    CE_RegError,
    // Ordinal 23, so code 24; NoPortChosen adds 1 to CE_OpenFailed in the same way to get code 1.
    CEPortNotOpen
};

// Ordinals 0 to 9 give the word 1023; a new event has to be listed here too.
constexpr TSerialEvents AllSerialEvents{evRxChar, evTxEmpty, evRxFlag, evRing, evBreak,
                                        evCTS,    evDSR,     evError,  evRLSD, evRx80Full};

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TRxCharEvent = std::function<void(QObject* Sender, int Count)>;
using TRxBufEvent = std::function<void(QObject* Sender, const void* Buffer, int Count)>;
using TSerialSignalEvent = std::function<void(QObject* Sender, bool OnOff)>;
using TSerialErrorEvent = std::function<void(QObject* Sender, TSerialErrors Errors)>;
using TSerialExceptionEvent = std::function<void(
    QObject* Sender, TSerialExceptions TSerialException, const std::string& ComportMessage,
    int64_t WinError, const std::string& WinMessage)>;

} // namespace devlink
