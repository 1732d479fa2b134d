/*
 * Lists the system's IPv4 name servers, parses such a list from text, and asks one chosen server
 * for a domain's mail exchanger. Whatever needs the resolver library makes a TResolver of its own,
 * so the query can replace the servers and options there without touching the resolver state of
 * the rest of the process. Failures show as empty results, with no reason given.
 */
#include "platform/dns_lookup.h"

#include <algorithm>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <climits>
#include <cstdlib>
#include <netinet/in.h>
#include <resolv.h>
#include <vector>

namespace platform {
namespace {

// A resolver state of its own, closed again whatever happens.
struct TResolver {
    struct __res_state State {};
    bool Ready = false;
    TResolver() { Ready = res_ninit(&State) == 0; }
    // A state whose initialisation failed is not closed.
    ~TResolver() {
        if (Ready)
            res_nclose(&State);
    }
};

bool parseAddress(const std::string& text, in_addr& address) {
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

} // namespace

std::vector<TDnsServer> SystemDnsServers() {
    std::vector<TDnsServer> servers;
    TResolver resolver;
    if (!resolver.Ready)
        return servers;
    // nsaddr_list has room for MAXNS entries, so the count is held to that as well.
    for (int i = 0; i < resolver.State.nscount && i < MAXNS; ++i) {
        const sockaddr_in& a = resolver.State.nsaddr_list[i];
        if (a.sin_family != AF_INET || a.sin_addr.s_addr == INADDR_ANY)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        // The port is stored in network byte order; 0 stands for unset and becomes 53.
        if (inet_ntop(AF_INET, &a.sin_addr, text, sizeof text))
            servers.push_back({text, ntohs(a.sin_port) ? ntohs(a.sin_port) : uint16_t{53}});
    }
    return servers;
}

std::vector<TDnsServer> ParseDnsServers(std::string_view text) {
    std::vector<TDnsServer> servers;
    size_t start = 0;
    while (start < text.size()) {
        // A comma followed by a blank yields an empty entry, which is skipped below.
        const size_t end = text.find_first_of(",; \t", start);
        const std::string entry(
            text.substr(start, end == std::string_view::npos ? end : end - start));
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (entry.empty())
            continue;
        TDnsServer server;
        const size_t colon = entry.find(':');
        // Without a colon substr takes the whole entry, and Port keeps its default of 53.
        server.Address = entry.substr(0, colon);
        if (colon != std::string::npos) {
            const std::string port = entry.substr(colon + 1);
            char* rest = nullptr;
            // The digits must run to the end of the entry and give 1 to 65535. With "53x", "0" or
            // "65536" the whole entry is dropped rather than falling back to port 53.
            const unsigned long value = std::strtoul(port.c_str(), &rest, 10);
            if (port.empty() || *rest || value == 0 || value > 65535)
                continue;
            server.Port = static_cast<uint16_t>(value);
        }
        in_addr address{};
        if (parseAddress(server.Address, address) && address.s_addr != INADDR_ANY)
            servers.push_back(server);
    }
    return servers;
}

std::string QueryMailExchanger(const std::string& domain, const TDnsServer& server, int attempts,
                               int timeoutSeconds) {
    in_addr address{};
    if (domain.empty() || !parseAddress(server.Address, address))
        return {};
    TResolver resolver;
    if (!resolver.Ready)
        return {};
    res_state state = &resolver.State;
    // The configured servers are replaced by the single one asked for, so no other server can
    // answer.
    state->nscount = 1;
    state->nsaddr_list[0].sin_family = AF_INET;
    state->nsaddr_list[0].sin_port = htons(server.Port);
    state->nsaddr_list[0].sin_addr = address;
    state->retry = attempts;
    state->retrans = timeoutSeconds;
    // Turns off server rotation and the completion of names with local domains; the domain is
    // asked as it stands.
    state->options &= ~static_cast<unsigned long>(RES_ROTATE | RES_DNSRCH | RES_DEFNAMES);

    // A DNS message has at most 65535 bytes, so a full answer fits.
    std::vector<unsigned char> answer(65536);
    const int length = res_nquery(state, domain.c_str(), ns_c_in, ns_t_mx, answer.data(),
                                  static_cast<int>(answer.size()));
    if (length <= 0)
        return {};
    ns_msg message;
    // The resolver may report a length greater than the buffer, hence the limit before parsing.
    if (ns_initparse(answer.data(), std::min(length, static_cast<int>(answer.size())), &message) !=
        0)
        return {};
    std::string best;
    // Above any 16-bit preference, so the first usable record is taken.
    unsigned bestPreference = UINT_MAX;
    const int count = ns_msg_count(message, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr record;
        // A record that cannot be parsed ends the walk, but the best host found before it is still
        // returned.
        if (ns_parserr(&message, ns_s_an, i, &record) != 0)
            break;
        // MX data is a two-byte preference and a name of at least one byte; anything shorter must
        // not reach ns_get16.
        if (ns_rr_type(record) != ns_t_mx || ns_rr_class(record) != ns_c_in ||
            ns_rr_rdlen(record) < 3)
            continue;
        const unsigned char* data = ns_rr_rdata(record);
        const unsigned preference = ns_get16(data);
        char name[NS_MAXDNAME] = {};
        // The name may be compressed with pointers to earlier parts of the message, so the bounds
        // of the whole message are passed.
        if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), data + 2, name,
                               sizeof name) < 0)
            continue;
        const std::string host(name);
        // "." is the null MX: the domain takes no mail.
        if (host.empty() || host == "." || preference >= bestPreference)
            continue;
        // Only a strictly lower preference gets here, so the first of equals wins: 20 a, 10 b, 10
        // c gives b.
        best = host;
        bestPreference = preference;
    }
    return best;
}

} // namespace platform
