/*
 * Cuts the byte stream of a serial port into packets by a start string, a stop string, a fixed
 * size or custom handlers. Received bytes come in through the registered link, gather in one
 * buffer, and are cut in a loop until no complete packet is left. The loop alternates between
 * looking for a start and looking for an end, and one scan position serves both searches, so it is
 * reset whenever the search changes. Text that belongs to no packet is reported as discarded.
 */
#include "link/serial_packet.h"

#include <algorithm>
#include <cctype>

namespace devlink {

// The link calls back into this object, so it must be unregistered before the object goes away;
// the destructor does that.
TSerialDataPacket::TSerialDataPacket(QObject* Owner) : QObject(Owner) {
    link_.OnRxBuf = [this](QObject* sender, const void* buffer, int count) {
        RxBuf(sender, buffer, count);
    };
}

TSerialDataPacket::~TSerialDataPacket() {
    try {
        SetSerialPort(nullptr);
    } catch (...) {
        // The port's link list no longer knows us; nothing is left to undo.
    }
}

void TSerialDataPacket::SetSerialPort(TCustomSerialPort* Value) {
    if (Value == port_)
        return;
    if (port_) {
        TCustomSerialPort* old = port_;
        // Cleared before the old port is called, so that a Notification arriving during these
        // calls finds no port and does not start the removal again.
        port_ = nullptr;
        old->RemoveFreeNotification(this);
        old->UnRegisterLink(&link_);
    }
    port_ = Value;
    if (port_) {
        // The callback carries the port it was registered for, so Notification can ignore one that
        // is no longer current.
        port_->FreeNotification(this, [this, p = port_] { Notification(p); });
        port_->RegisterLink(&link_);
    }
}

void TSerialDataPacket::Notification(TCustomSerialPort* Removed) {
    if (Removed && Removed == port_)
        SetSerialPort(nullptr);
}

// Text collected under the old setting is discarded, because its packet state was worked out with
// that setting. While Loading is set the buffer is kept, but the scan position still goes back to
// 0.
void TSerialDataPacket::SetStartString(const std::string& Value) {
    if (Value == startString_)
        return;
    startString_ = Value;
    scanned_ = 0;
    if (!Loading)
        EmptyBuffer();
}

void TSerialDataPacket::SetStopString(const std::string& Value) {
    if (Value == stopString_)
        return;
    stopString_ = Value;
    scanned_ = 0;
    if (!Loading)
        EmptyBuffer();
}

void TSerialDataPacket::SetSize(int32_t Value) {
    if (Value == size_)
        return;
    size_ = Value;
    scanned_ = 0;
    if (!Loading)
        EmptyBuffer();
}

void TSerialDataPacket::SetCaseInsensitive(bool Value) {
    if (Value == caseInsensitive_)
        return;
    caseInsensitive_ = Value;
    scanned_ = 0;
    if (!Loading)
        EmptyBuffer();
}

size_t TSerialDataPacket::find(const std::string& Str, const std::string& What, size_t From) const {
    if (!caseInsensitive_)
        return Str.find(What, From);
    // Needed because an iterator past the end would be invalid, while std::string::find accepts
    // such a position and reports no match.
    if (From > Str.size())
        return std::string::npos;
    const auto same = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) ==
               std::toupper(static_cast<unsigned char>(b));
    };
    const auto at = std::search(Str.begin() + static_cast<std::ptrdiff_t>(From), Str.end(),
                                What.begin(), What.end(), same);
    // An empty search text matches at the start position even at the end of the string, as
    // std::string::find has it.
    return at == Str.end() && !What.empty() ? std::string::npos
                                            : static_cast<size_t>(at - Str.begin());
}

size_t TSerialDataPacket::findNew(const std::string& What, size_t From) {
    // Where a match could begin that an earlier look did not rule out: the text grows at its
    // end only between two looks, so a piece is searched once, not the whole text again.
    const size_t at = find(buffer_, What, std::max(From, scanned_));
    // Ten characters searched in vain for three rule out starts 0 to 7, so the next look begins at
    // 8, where a match may still be completed by new text.
    if (at == std::string::npos && buffer_.size() >= What.size())
        scanned_ = buffer_.size() - What.size() + 1;
    return at;
}

std::string TSerialDataPacket::Upper(const std::string& Str) const {
    if (!caseInsensitive_)
        return Str;
    std::string u = Str;
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

void TSerialDataPacket::RxBuf(QObject*, const void* Buffer, int Count) {
    if (!Buffer || Count <= 0)
        return;
    AddData(std::string(static_cast<const char*>(Buffer), static_cast<size_t>(Count)));
}

// Tells whether there is a way to find the end of a packet. Without one, AddData hands each piece
// on as a packet of its own and looks at neither buffer nor start string.
bool TSerialDataPacket::ValidStop() const {
    return size_ > 0 || !stopString_.empty() || static_cast<bool>(OnCustomStop);
}

void TSerialDataPacket::AddData(const std::string& Str) {
    if (!ValidStop()) {
        DoPacket(Str);
        return;
    }
    buffer_ += Str;
    HandleBuffer();
}

void TSerialDataPacket::HandleBuffer() {
    // Applied after the complete packets are cut, so it measures just the unfinished rest.
    // Reaching the maximum is enough to discard it, and 0 or less turns the limit off.
    const auto limit = [this] {
        if (MaxBufferSize > 0 && buffer_.size() >= static_cast<size_t>(MaxBufferSize))
            EmptyBuffer();
    };
    try {
        while (handleOnce()) {
        }
    } catch (...) {
        // A handler that throws must not get round the size limit, so it is applied before the
        // exception goes on.
        limit();
        throw;
    }
    limit();
}

// One step: find a start, then an end; true when a packet was cut and the rest is to be looked at.
bool TSerialDataPacket::handleOnce() {
    if (!inPacket_) {
        // Positions count from 1. A custom handler that leaves -1 hands the choice to the start
        // string, and 0 means no start yet. With start "AB" and buffer "xxABc" the position is 3
        // and "xx" is discarded.
        int pos = -1;
        DoCustomStart(buffer_, pos);
        if (pos == -1) {
            if (startString_.empty()) {
                pos = 1;
            } else {
                const auto at = findNew(startString_, 0);
                pos = at == std::string::npos ? 0 : static_cast<int>(at) + 1;
            }
        }
        if (pos <= 0)
            return false;
        inPacket_ = true;
        scanned_ = 0;
        if (pos > 1) {
            const size_t cut = std::min(static_cast<size_t>(pos - 1), buffer_.size());
            const std::string discarded = buffer_.substr(0, cut);
            // Removed before the handler is told, so if it throws, the buffer already begins with
            // the packet and the next call goes on from there.
            buffer_.erase(0, cut);
            DoDiscard(discarded);
        }
    }

    int len = -1;
    DoCustomStop(buffer_, len);
    size_t packetLength = 0;
    // A positive length from the custom handler decides alone, -1 leaves the choice to size and
    // stop string, and another value means that the end is not here yet.
    if (len > 0) {
        // A length beyond the collected text is no end yet: the packet is not all here.
        if (static_cast<size_t>(len) <= buffer_.size())
            packetLength = static_cast<size_t>(len);
    } else if (len == -1) {
        // The size wins as soon as enough text is there; the stop string is tried while the buffer
        // is shorter.
        if (size_ > 0 && buffer_.size() >= static_cast<size_t>(size_)) {
            packetLength = static_cast<size_t>(size_);
        } else if (!stopString_.empty()) {
            // The search begins behind the start string, so equal start and stop strings work:
            // with "$" for both, "$ab$" is found at 3 and gives a length of 4.
            const size_t skip = std::min(startString_.size(), buffer_.size());
            const auto at = findNew(stopString_, skip);
            if (at != std::string::npos)
                packetLength = at - skip + startString_.size() + stopString_.size();
        }
    }
    if (packetLength == 0)
        return false;
    packetLength = std::min(packetLength, buffer_.size());
    // State and buffer are brought up to date before OnPacket runs, so a handler that throws or
    // changes a setting meets just the text after this packet.
    inPacket_ = false;
    scanned_ = 0;
    std::string packet = buffer_.substr(0, packetLength);
    buffer_.erase(0, packetLength);
    CheckIncludeStrings(packet);
    DoPacket(packet);
    return true;
}

// Strips the delimiters unless IncludeStrings is set. The start string goes when it stands at the
// very front, the stop string when its first occurrence ends the packet.
void TSerialDataPacket::CheckIncludeStrings(std::string& Str) const {
    if (IncludeStrings)
        return;
    if (!startString_.empty() && Upper(Str).find(Upper(startString_)) == 0)
        Str.erase(0, startString_.size());
    if (!stopString_.empty()) {
        const auto at = Upper(Str).find(Upper(stopString_));
        if (at != std::string::npos && at + stopString_.size() == Str.size())
            Str.erase(at);
    }
}

void TSerialDataPacket::EmptyBuffer() {
    scanned_ = 0;
    if (!buffer_.empty()) {
        // The buffer is emptied before OnDiscard runs, so a handler that changes a setting and so
        // gets here again finds nothing to discard twice.
        const std::string discarded = std::exchange(buffer_, {});
        inPacket_ = false;
        DoDiscard(discarded);
    }
    buffer_.clear();
    inPacket_ = false;
}

void TSerialDataPacket::DoDiscard(const std::string& Str) {
    if (OnDiscard)
        OnDiscard(this, Str);
}

void TSerialDataPacket::DoPacket(const std::string& Str) {
    if (OnPacket)
        OnPacket(this, Str);
}

void TSerialDataPacket::DoCustomStart(const std::string& Str, int& Pos) {
    if (OnCustomStart)
        OnCustomStart(this, Str, Pos);
}

// Without a handler Pos keeps the caller's -1, which selects the built-in rules.
void TSerialDataPacket::DoCustomStop(const std::string& Str, int& Pos) {
    if (OnCustomStop)
        OnCustomStop(this, Str, Pos);
}

} // namespace devlink
