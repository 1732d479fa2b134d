#pragma once
// The web connection of the tracker clients: each of its status steps shows a text in the send
// dialog and moves the dialog's bar, which never goes back within one connection's steps.
#include "faultlog/editor-build/http_connection.h"

namespace faultlog {

class TMishapModuleOptions;

class THTTPConnection : public THTTPConnectionBase {
public:
    THTTPConnection(const TMishapModuleOptions& options, const std::string& address,
                    const std::string& proxyAddress);
    ~THTTPConnection() override;

    void NotifyStatus(uint8_t step, int percent) override;

    // The bar's position for a step, from the position it has now.
    static int ProgressOf(uint8_t step, int percent, int current);

private:
    const TMishapModuleOptions& options_;
};

} // namespace faultlog
