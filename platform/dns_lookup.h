#pragma once
// Name-server questions the system's resolver library asks for us: the mail exchanger of a
// domain, of one chosen server, with the resolver's own bounded reply parser.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TDnsServer {
    std::string Address; // dotted IPv4
    uint16_t Port = 53;
    bool operator==(const TDnsServer&) const = default;
};

// The IPv4 name servers of the system's resolver configuration, in order; "0.0.0.0" left out.
std::vector<TDnsServer> SystemDnsServers();
// "a.b.c.d" or "a.b.c.d:port" entries separated by commas, semicolons or blanks; entries that
// are no IPv4 address are left out.
std::vector<TDnsServer> ParseDnsServers(std::string_view text);
// The host named by the MX record of the lowest preference among the answers of `server`
// (records of other types, and names that cannot be read, are passed over); empty when there is
// none or the server does not answer within `attempts` waits of `timeoutSeconds`.
std::string QueryMailExchanger(const std::string& domain, const TDnsServer& server, int attempts,
                               int timeoutSeconds);

} // namespace platform
