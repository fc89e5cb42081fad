// The metadata server: an HTTP/1.1 server on one listening socket that
// answers POSTed requests from a MetadataCatalogue. One thread serves every
// connection with poll(); connections are kept alive between requests.
// Limits: a message head of kMaxHeadBytes, a request body of
// kMaxRequestBytes, kMaxConnections open at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <signal.h>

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

// While it exists, SIGINT and SIGTERM make `descriptor()` readable instead
// of ending the process; the handlers before it are restored when it goes.
// Make it before telling anyone the server is up, so that a stop asked for
// at once is not lost.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    bool ok() const { return pipe_[0] >= 0; }
    int descriptor() const { return pipe_[0]; }

  private:
    int pipe_[2] = {-1, -1};
    struct sigaction saved_[2] = {};  // SIGINT's and SIGTERM's handlers before
    bool installed_ = false;
};

}  // namespace qor::metadata
