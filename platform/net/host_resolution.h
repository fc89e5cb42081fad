// Host names to IPv4 addresses, through the system resolver.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string_view>

namespace qor::net {

// Resolves `host` (a name or a dotted address) with `port` into `out`.
// Returns 0 or one of the extension's return codes; for QOR_ERR_SOCKET
// the error number goes to `error`.
int32_t resolve_ipv4(std::string_view host, uint16_t port, sockaddr_in &out, int32_t &error);

}  // namespace qor::net
