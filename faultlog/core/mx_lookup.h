#pragma once
// The mail exchanger of a recipient's domain, for sending straight to it: asked of the system's
// name servers, then of a fixed fallback, each with three attempts (MailTimings().DnsServers,
// when given, replaces both lists).
#include "platform/dns_lookup.h"

#include <cstdint>
#include <string>
#include <vector>

namespace faultlog {

// Asked when the system's servers gave no answer.
inline constexpr char kFallbackDnsServer[] = "8.8.8.8";

std::vector<platform::TDnsServer> MxDnsServers();
// The host of the lowest preference among the MX records of the domain after the address's
// first at sign (the whole address when it has none). `timeout` is shared among the three
// attempts of a server. Raises EMishapSocketError when no server names one.
std::string GetMXServerFromEmail(const std::string& address, uint32_t timeout);

} // namespace faultlog
