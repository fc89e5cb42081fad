/*
 * Turns a host name and port into one IPv4 socket address. It asks getaddrinfo for TCP stream
 * addresses, copies the first IPv4 entry into the caller's structure and frees the list. Resolver
 * failures are translated to the extension's codes, and `out` is written only on success.
 */
#include "net/host_resolution.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "qorhost/socket.h"

namespace qor::net {

namespace {

int32_t status_of(int gai_result, int32_t &error) {
    switch (gai_result) {
        case EAI_MEMORY:
            return QOR_ERR_SOCKET_NO_MEMORY;
        case EAI_SERVICE:
            return QOR_ERR_SERVICE_NOT_RESOLVED;
        case EAI_SYSTEM:
            // errno explains the failure for this result alone, so `error` stays untouched for the
            // others.
            error = errno;
            return QOR_ERR_SOCKET;
        default:
            return QOR_ERR_HOST_NOT_RESOLVED;  // no such name, no address, resolver failure
    }
}

}  // namespace

int32_t resolve_ipv4(std::string_view host, uint16_t port, sockaddr_in &out, int32_t &error) {
    // A name with a zero byte in it names nothing the resolver could see.
    if (host.find('\0') != std::string_view::npos) return QOR_ERR_HOST_NOT_RESOLVED;
    // getaddrinfo needs a zero-terminated string, which a string_view does not promise.
    const std::string name(host);
    const std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    int result = getaddrinfo(name.c_str(), service.c_str(), &hints, &found);
    if (result != 0) return status_of(result, error);
    int32_t status = QOR_ERR_HOST_NOT_RESOLVED;
    for (addrinfo *a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof out) continue;
        std::memcpy(&out, a->ai_addr, sizeof out);
        status = 0;
        break;
    }
    freeaddrinfo(found);
    return status;
}

}  // namespace qor::net
