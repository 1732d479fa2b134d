#include "faultlog/core/mx_lookup.h"

#include "faultlog/core/leak_procedures.h"
#include "faultlog/core/smtp_client.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace faultlog {

std::vector<platform::TDnsServer> MxDnsServers() {
    if (!MailTimings().DnsServers.empty())
        return MailTimings().DnsServers;
    std::vector<platform::TDnsServer> servers = platform::SystemDnsServers();
    servers.push_back({kFallbackDnsServer, 53});
    return servers;
}

std::string GetMXServerFromEmail(const std::string& address, uint32_t timeout) {
    const size_t at = address.find('@');
    const std::string domain = at == std::string::npos ? address : address.substr(at + 1);
    // The resolver counts its waits in whole seconds.
    const uint32_t attemptMs = (timeout + 150) / 3;
    const int seconds = std::max<int>(1, static_cast<int>((attemptMs + 500) / 1000));
    for (const platform::TDnsServer& server : MxDnsServers()) {
        // A name server that does not answer holds only the look-up's own thread, and the
        // blocks it made, past the program's end when the send gives it up.
        std::shared_ptr<std::string> host;
        std::function<void()> lookUp;
        {
            const TUntrackedBlocks untracked;
            host = std::make_shared<std::string>();
            lookUp = [host, domain, server, seconds] {
                *host = platform::QueryMailExchanger(domain, server, 3, seconds);
            };
        }
        WatchedLookUp(std::move(lookUp));
        if (!host->empty())
            return *host;
    }
    throw EMishapSocketError("Cannot resolve the \"" + domain + "\" MX record.");
}

} // namespace faultlog
