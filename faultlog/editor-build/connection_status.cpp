#include "faultlog/editor-build/connection_status.h"

#include "faultlog/core/options.h"
#include "faultlog/core/request_dialogs.h"
#include "platform/text_codec.h"

#include <cmath>

namespace faultlog {

namespace {
// The text of each step: connecting, connected, logging in, selecting, searching, modifying,
// sending, sent, disconnecting, disconnected.
constexpr int kStepTexts[] = {114, 115, 113, 118, 119, 120, 116, 117, 121, 122};
} // namespace

THTTPConnection::THTTPConnection(const TMishapModuleOptions& options, const std::string& address,
                                 const std::string& proxyAddress)
    : THTTPConnectionBase(address, proxyAddress), options_(options) {
    // The base class opened before this class existed: open again so the steps show.
    if (Available())
        Open();
}

THTTPConnection::~THTTPConnection() {
    Close();
}

int THTTPConnection::ProgressOf(uint8_t step, int percent, int current) {
    if (step == 0)
        return 5;
    if (step <= 5)
        return current + 5;
    if (step == 6)
        return static_cast<int>(std::lround(percent / 100.0 * 65 + 35));
    return 100;
}

void THTTPConnection::NotifyStatus(uint8_t step, int percent) {
    if (step >= std::size(kStepTexts) || !SendProgressDialog())
        return;
    SetSendProgressStatus(platform::fromAnsi(options_.GetCustomizedTexts(kStepTexts[step])));
    TSendProgressState& state = SendProgressState();
    // A new connection starts the bar again; otherwise it only moves on.
    if (step == 0)
        SetSendProgressPosition(0);
    const int position = ProgressOf(step, percent, state.LastPosition);
    if (position >= state.LastPosition)
        SetSendProgressPosition(position);
}

} // namespace faultlog
