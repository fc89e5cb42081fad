/*
 * Carries each request text to the metadata server as an HTTP POST and gives the response body
 * back through the caller's request record. connect_server reads host, port and time limit from
 * the host options, opens the socket and hands out an object whose ops table leads to
 * send_request, release_response and close_connection. Connection::send drives an exchange: it
 * checks the idle socket, writes head and text, and lets read_response gather bytes in buffer_ and
 * copy the body to response_. The caller may read that body until it releases it, sends again or
 * closes the connection.
 */
#include "metadata/metadata_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "kernel/host.h"
#include "kernel/messages.h"
#include "metadata/http_message.h"
#include "net/host_resolution.h"
#include "qorhost/option.h"
#include "qorhost/status.h"

namespace qor::metadata {

namespace {

// The largest response body the client accepts.
constexpr size_t kMaxResponseBytes = 64u << 20;
constexpr size_t kReceiveChunk = 65536;

// A host option read through the kernel's option family: its text, or for
// an integer option its digits.
std::string option_value(const char *name) {
    // Without a host, or without an option family in its kernel, the option reads as empty, which
    // connect_server takes as not set.
    if (!kernel::Host::exists()) return {};
    const qor_option_routines *options = kernel::Host::current().kernel().option;
    if (!options) return {};
    qor_option_record record;
    if (options->get(name, std::strlen(name), 0, 0, QOR_OPTION_GET_VALUE, &record, nullptr) !=
        QOR_OK)
        return {};
    // A number becomes digits, so a port set as the integer 8080 and one set as the text "8080"
    // look the same to connect_server.
    if (record.kind & QOR_OPTION_INT32) return std::to_string(record.value.int32);
    if (record.kind & QOR_OPTION_INT64) return std::to_string(record.value.int64);
    if (record.kind & QOR_OPTION_BOOLEAN || !record.value.text) return {};
    // The text is copied by its length before free_text takes it back, so the returned string does
    // not depend on the record.
    std::string text(record.value.text, record.text_length);
    options->free_text(nullptr, record.value.text);
    return text;
}

void log_note(const std::string &text) {
    if (kernel::Host::exists()) kernel::Host::current().log().note(text);
}

// The first line of a server's answer, cut to a readable length.
std::string reason_text(std::string_view body) {
    std::string_view line = body.substr(0, body.find_first_of("\r\n"));
    if (line.size() > 200) line = line.substr(0, 200);
    std::string out;
    // The unsigned cast matters: bytes of 0x80 and above, as in UTF-8 text, would be negative in a
    // signed char and be blanked along with the control characters.
    for (char c : line) out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    return out;
}

// Owns the socket: fd_ is -1 whenever no connection is open. Copying is ruled out because two
// objects would close the same descriptor.
class Connection final : public qor_metadata_connection {
  public:
    Connection(std::string host, uint16_t port, int timeout_seconds);
    ~Connection() { disconnect(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    qor_status open();
    qor_status send(qor_metadata_request &request);
    void release(qor_metadata_request &request);

  private:
    // `done` means a whole response was read, even one that refuses the request.
    // `closed_before_answer` means the connection ended before any answer was read, the one case
    // send may try again; `failed` is final.
    enum class Outcome { done, failed, closed_before_answer };

    void disconnect();
    bool peer_has_closed() const;
    Outcome exchange(std::string_view text, qor_status &status);
    Outcome read_response(qor_status &status);
    // Receives more bytes into buffer_: >0 count, 0 end of stream, <0 failure (status set).
    ssize_t receive_more(qor_status &status);
    std::string where() const { return host_ + ":" + std::to_string(port_); }

    std::string host_;
    uint16_t port_;
    // Zero or less sets no limit on the socket.
    int timeout_seconds_;
    int fd_ = -1;
    std::string head_;      // the request head, rebuilt per request
    std::string buffer_;    // bytes received and not yet used
    std::string response_;  // the body handed out until release
    bool response_out_ = false;
    bool answered_ = false;  // the open connection has carried a response
};

Connection::Connection(std::string host, uint16_t port, int timeout_seconds)
    : host_(std::move(host)), port_(port), timeout_seconds_(timeout_seconds) {
    // connect_server fills in the table after construction, before the object is handed out.
    ops = nullptr;
}

// Runs from the destructor and at the start of open, so it has to work with no socket too. Unused
// bytes go because they belong to the old stream; response_ is left alone, so a body already
// copied out survives.
void Connection::disconnect() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    answered_ = false;
    buffer_.clear();
}

// Starts from a clean state and sets fd_ only as the last step, so every failure return leaves the
// object disconnected.
qor_status Connection::open() {
    disconnect();
    sockaddr_in address{};
    int32_t error = 0;
    if (net::resolve_ipv4(host_, port_, address, error) != 0) {
        log_note("The metadata server host " + host_ + " could not be resolved.");
        return QOR_ERR_METADATA_UNREACHABLE;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        log_note(std::string("A socket for the metadata server could not be made: ") +
                 std::strerror(errno) + ".");
        return QOR_ERR_METADATA_UNREACHABLE;
    }
    // The time limit bounds the connection's making too.
    if (timeout_seconds_ > 0) {
        // On Linux the send limit also covers connect. Each limit applies to a single socket call,
        // not to the whole exchange: with 5 seconds, pieces of an answer that arrive 3 seconds
        // apart do not time out.
        timeval limit{timeout_seconds_, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // Saved at once, because close may change errno before the note is written.
        int e = errno;
        ::close(fd);
        // A connect stopped by the send limit reports EINPROGRESS, so it gets the timeout wording.
        if (e == EINPROGRESS || e == EAGAIN)
            log_note("The metadata server at " + where() + " did not answer within " +
                     std::to_string(timeout_seconds_) + " seconds.");
        else
            log_note("The metadata server at " + where() +
                     " cannot be reached: " + std::strerror(e) + ".");
        return QOR_ERR_METADATA_UNREACHABLE;
    }
    // Head and text go out in separate sends. With Nagle's algorithm on, a small second piece
    // could be held until the first is acknowledged.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fd_ = fd;
    return QOR_OK;
}

// An idle kept-alive connection that the server has since closed reads as
// the end of the stream (or a reset) without waiting.
bool Connection::peer_has_closed() const {
    pollfd p{fd_, POLLIN, 0};
    // A timeout of 0 makes poll return at once; no event is the normal state of an idle
    // connection.
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
    char byte;
    // The peek leaves the byte in the stream, and neither flag combination nor an empty socket can
    // make this call wait.
    ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n <= 0;  // bytes nobody asked for also make the connection unusable
}

ssize_t Connection::receive_more(qor_status &status) {
    size_t old = buffer_.size();
    // The buffer grows by a whole chunk and is then cut to what arrived: with 100 bytes held and
    // 300 received its size goes 100, 65636, 400. At the end of the stream or on failure it
    // returns to 100, so read_response can still ask whether anything came.
    buffer_.resize(old + kReceiveChunk);
    ssize_t n;
    do {
        n = ::recv(fd_, buffer_.data() + old, kReceiveChunk, 0);
    } while (n < 0 && errno == EINTR);
    buffer_.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n < 0) {
        // A blocking recv that reaches its time limit fails with EAGAIN. At the end of the stream
        // (n is 0) `status` is not touched, so the caller has to set it.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            log_note("The metadata server at " + where() + " did not answer within " +
                     std::to_string(timeout_seconds_) + " seconds.");
            status = QOR_ERR_METADATA_TIMEOUT;
        } else {
            status = QOR_ERR_METADATA_LOST;
        }
    }
    return n;
}

Connection::Outcome Connection::exchange(std::string_view text, qor_status &status) {
    head_.clear();
    head_ += "POST ";
    head_ += kRequestPath;
    head_ += " HTTP/1.1\r\nHost: ";
    head_ += where();
    head_ += "\r\nContent-Type: application/json\r\nAccept: application/json\r\nContent-Length: ";
    // The connection stays open after the request, so this length is what tells the server where
    // the text ends.
    head_ += std::to_string(text.size());
    head_ += "\r\nConnection: keep-alive\r\n\r\n";
    for (std::string_view part : {std::string_view(head_), text}) {
        // send may take only part of the data; the view shrinks by what was taken until nothing is
        // left. An empty text skips the loop.
        while (!part.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; otherwise SIGPIPE
            // would by default end the process.
            ssize_t n = ::send(fd_, part.data(), part.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                status = QOR_ERR_METADATA_LOST;
                // A server that closed the connection makes the first write fail.
                return errno == EPIPE || errno == ECONNRESET ? Outcome::closed_before_answer
                                                             : Outcome::failed;
            }
            part.remove_prefix(static_cast<size_t>(n));
        }
    }
    return read_response(status);
}

Connection::Outcome Connection::read_response(qor_status &status) {
    std::optional<size_t> end;
    // `end` is the offset just past the head, where the body begins. Body bytes may already have
    // arrived with the head and stay in buffer_ behind it.
    while (!(end = head_end(buffer_))) {
        if (buffer_.size() > kMaxHeadBytes) {
            status = QOR_ERR_METADATA_BAD_RESPONSE;
            return Outcome::failed;
        }
        ssize_t n = receive_more(status);
        if (n > 0) continue;
        // A timeout is not reported as a closed connection, so send does not post the request a
        // second time while the server may still be working on it.
        if (status == QOR_ERR_METADATA_TIMEOUT) return Outcome::failed;
        status = QOR_ERR_METADATA_LOST;
        // One received byte is enough to make this `failed`: an answer that has begun is not asked
        // for again.
        bool nothing = buffer_.empty();
        return nothing ? Outcome::closed_before_answer : Outcome::failed;
    }
    HttpHead head;
    if (!parse_head(std::string_view(buffer_).substr(0, *end), true, head)) {
        status = QOR_ERR_METADATA_BAD_RESPONSE;
        return Outcome::failed;
    }
    size_t length = 0;
    BodyLength kind = body_length(head, length);
    // A response without a length ends where the server closes the connection, so the end of the
    // stream is then a normal finish.
    bool until_close = kind == BodyLength::none;
    if (kind == BodyLength::invalid || kind == BodyLength::chunked ||
        (kind == BodyLength::length && length > kMaxResponseBytes)) {
        status = QOR_ERR_METADATA_BAD_RESPONSE;
        return Outcome::failed;
    }
    // With a head of 120 bytes and a length of 500, reading goes on until buffer_ holds 620. The
    // size check inside matters for a body without a length, since a stated length was checked
    // above.
    while (until_close || buffer_.size() - *end < length) {
        if (buffer_.size() - *end > kMaxResponseBytes) {
            status = QOR_ERR_METADATA_BAD_RESPONSE;
            return Outcome::failed;
        }
        ssize_t n = receive_more(status);
        if (n > 0) continue;
        if (n == 0 && until_close) break;
        if (n == 0) status = QOR_ERR_METADATA_LOST;
        return Outcome::failed;
    }
    if (until_close) length = buffer_.size() - *end;
    // The body is copied before its bytes leave buffer_ and before disconnect, which empties
    // buffer_.
    response_.assign(buffer_, *end, length);
    buffer_.erase(0, *end + length);
    answered_ = true;
    if (until_close || !head.keeps_connection()) disconnect();
    // For a response, the second part of the first line is the status code and the third the
    // reason. A refusal is still `done`: the stream is in step and the connection can serve the
    // next request.
    if (head.second != "200") {
        log_note("The metadata server refused the request (" + head.second +
                 (head.third.empty() ? "" : " " + head.third) + "): " + reason_text(response_));
        response_.clear();
        status = QOR_ERR_METADATA_REFUSED;
        return Outcome::done;
    }
    // Needed on a second attempt, where `status` still holds the loss reported by the first.
    status = QOR_OK;
    return Outcome::done;
}

qor_status Connection::send(qor_metadata_request &request) {
    // Cleared first, so that every error return leaves the caller with a null response and length
    // 0.
    request.response = nullptr;
    request.response_length = 0;
    // A body the caller did not release is dropped here; pointers to it end with this call.
    if (response_out_) response_.clear();
    response_out_ = false;
    // A connection closed while it was idle is seen here; one that has
    // carried an answer may also be closed as the next request goes out.
    if (fd_ >= 0 && (!buffer_.empty() || peer_has_closed())) disconnect();
    // Read before any open, which resets answered_. On a connection that has not yet carried an
    // answer, an early close is reported instead of retried.
    bool reused = fd_ >= 0 && answered_;
    if (fd_ < 0) {
        if (qor_status s = open(); s != QOR_OK) return s;
    }
    // A null text is sent as an empty body, whatever length the request gives.
    std::string_view text(request.text ? request.text : "", request.text ? request.length : 0);
    qor_status status = QOR_OK;
    Outcome outcome = exchange(text, status);
    if (outcome == Outcome::closed_before_answer && reused) {
        // The server closed the kept connection as the request went out.
        if (qor_status s = open(); s != QOR_OK) return s;
        // The outcome of this attempt stands, so a request is posted at most twice.
        outcome = exchange(text, status);
    }
    if (outcome != Outcome::done) {
        disconnect();  // the stream is out of step with the requests
        if (status == QOR_ERR_METADATA_LOST)
            log_note("The connection to the metadata server at " + where() + " was lost.");
        return status;
    }
    // The server refused the request; read_response has already logged the reason and emptied
    // response_.
    if (status != QOR_OK) return status;
    request.response = response_.data();
    request.response_length = response_.size();
    response_out_ = true;
    return QOR_OK;
}

void Connection::release(qor_metadata_request &request) {
    // Only the body now held is freed. A request whose pointer does not match is just cleared, and
    // the current response stays.
    if (request.response && request.response == response_.data()) {
        response_.clear();
        response_.shrink_to_fit();
        response_out_ = false;
    }
    request.response = nullptr;
    request.response_length = 0;
}

qor_status send_request(qor_metadata_connection *c, qor_metadata_request *request) {
    if (!c || !request) return QOR_ERR_BAD_ARGUMENT;
    try {
        // Running out of memory becomes a status here, so that exception does not pass through the
        // ops table.
        return static_cast<Connection *>(c)->send(*request);
    } catch (const std::bad_alloc &) {
        return QOR_ERR_NO_MEMORY;
    }
}

void release_response(qor_metadata_connection *c, qor_metadata_request *request) {
    if (c && request) static_cast<Connection *>(c)->release(*request);
}

void close_connection(qor_metadata_connection *c) {
    // The cast back to Connection makes its destructor run and close the socket; a null pointer
    // does nothing.
    delete static_cast<Connection *>(c);
}

const qor_metadata_connection_ops kConnectionOps = {send_request, release_response,
                                                    close_connection};

qor_status connect_server(qor_session *, qor_metadata_connection **out, uint32_t) {
    if (!out) return QOR_ERR_BAD_ARGUMENT;
    *out = nullptr;
    try {
        std::string host = option_value(kHostOption);
        std::string port_text = option_value(kPortOption);
        long port = port_text.empty() ? 0 : std::strtol(port_text.c_str(), nullptr, 10);
        // The range is checked before the cast to 16 bits, which would turn 65616 into 80. Text
        // without digits gives 0 and is turned down as well.
        if (host.empty() || port <= 0 || port > 65535) {
            log_note("No metadata server is set: give the options METADATAHOST and METADATAPORT.");
            return QOR_ERR_METADATA_NO_SERVER;
        }
        std::string timeout_text = option_value(kTimeoutOption);
        // No option gives 0, which means no time limit.
        int timeout = timeout_text.empty() ? 0 : std::atoi(timeout_text.c_str());
        // Until release, the unique_ptr frees the connection if open fails or throws, and `*out`
        // stays null.
        auto connection =
            std::make_unique<Connection>(std::move(host), static_cast<uint16_t>(port), timeout);
        connection->ops = &kConnectionOps;
        if (qor_status s = connection->open(); s != QOR_OK) return s;
        *out = connection.release();
        return QOR_OK;
    } catch (const std::bad_alloc &) {
        return QOR_ERR_NO_MEMORY;
    }
}

void register_status_texts() {
    using kernel::Severity;
    kernel::MessageCatalogue &m = kernel::MessageCatalogue::instance();
    m.add_status(QOR_ERR_METADATA_NO_SERVER, Severity::error,
                 "No metadata server is named by the options METADATAHOST and METADATAPORT.");
    m.add_status(QOR_ERR_METADATA_UNREACHABLE, Severity::error,
                 "The metadata server cannot be reached.");
    m.add_status(QOR_ERR_METADATA_LOST, Severity::error,
                 "The connection to the metadata server was lost.");
    m.add_status(QOR_ERR_METADATA_BAD_RESPONSE, Severity::error,
                 "The metadata server sent a response that is not valid HTTP/1.1.");
    m.add_status(QOR_ERR_METADATA_REFUSED, Severity::error,
                 "The metadata server refused the request.");
    m.add_status(QOR_ERR_METADATA_TIMEOUT, Severity::error,
                 "The metadata server did not answer in time.");
    m.add_status(QOR_ERR_METADATA_NO_CONNECTION, Severity::error,
                 "There is no connection to the metadata server.");
}

}  // namespace

const qor_metadata_routines *metadata_routines() {
    // The initializer of a local static runs once, even with several threads calling, so the texts
    // are registered before the first caller gets the table and not again.
    static const bool registered = (register_status_texts(), true);
    (void)registered;
    static const qor_metadata_routines table = {connect_server};
    return &table;
}

}  // namespace qor::metadata
