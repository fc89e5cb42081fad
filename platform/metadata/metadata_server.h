// The metadata server: an HTTP/1.1 server on one listening socket that
// answers POSTed requests from a MetadataCatalogue. One thread serves every
// connection with poll(); connections are kept alive between requests.
// Limits: a message head of kMaxHeadBytes, a request body of
// kMaxRequestBytes, kMaxConnections open at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "metadata/metadata_answers.h"

namespace qor::metadata {

constexpr size_t kMaxRequestBytes = 65536;
constexpr size_t kMaxConnections = 64;

class MetadataServer {
  public:
    explicit MetadataServer(const MetadataCatalogue &catalogue) : catalogue_(catalogue) {}
    ~MetadataServer();
    MetadataServer(const MetadataServer &) = delete;
    MetadataServer &operator=(const MetadataServer &) = delete;

    // Binds `address` (a dotted IPv4 address or a name) and `port` (0: one
    // the system chooses) and listens; false with `error` set.
    bool listen(const std::string &address, uint16_t port, std::string &error);
    // The port listened on.
    uint16_t port() const { return port_; }

    // Serves until `stop_descriptor` becomes readable; false with `error`
    // set when the server cannot go on.
    bool serve(int stop_descriptor, std::string &error);

  private:
    const MetadataCatalogue &catalogue_;
    int listener_ = -1;
    uint16_t port_ = 0;
};

// Serves until the process receives SIGINT or SIGTERM (the handlers are
// restored afterwards); false with `error` set when it cannot go on.
bool serve_until_signalled(MetadataServer &server, std::string &error);

}  // namespace qor::metadata
