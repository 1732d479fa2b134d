#include "faultlog/core/mx_lookup.h"

#include "faultlog/core/smtp_client.h"

#include <algorithm>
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
        // A name server that does not answer holds only the look-up's own thread.
        auto host = std::make_shared<std::string>();
        WatchedLookUp([host, domain, server, seconds] {
            *host = platform::QueryMailExchanger(domain, server, 3, seconds);
        });
        if (!host->empty())
            return *host;
    }
    throw EMishapSocketError("Cannot resolve the \"" + domain + "\" MX record.");
}

} // namespace faultlog
