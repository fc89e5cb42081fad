/*
 * Runs the HTTP side of the metadata service: a listening socket, a poll loop over its clients,
 * and a pipe that turns stop signals into a readable descriptor. listen must succeed before serve,
 * which builds a Loop and stays in run until the stop descriptor reports an event or poll fails.
 * Received bytes gather in a client's `in`, process takes one complete request from them, and the
 * answer waits in `out` until on_writable has sent it. No further request is processed while `out`
 * holds anything, so answers leave in the order of their requests.
 */
#include "metadata/metadata_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <vector>

#include "metadata/http_message.h"
#include "metadata/metadata_connection.h"
#include "net/host_resolution.h"

namespace qor::metadata {

namespace {

const char *reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Error";
    }
}

// `version_1_0`: the request was HTTP/1.0, whose clients keep a connection
// only when the response says so.
std::string response_text(const Answer &answer, bool keep, const char *extra_field = nullptr,
                          bool version_1_0 = false) {
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                      reason_phrase(answer.status) +
                      "\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(answer.body.size()) + "\r\n";
    // The extra field has to bring its own line end, as "Allow: POST\r\n" does.
    if (extra_field) out += extra_field;
    if (!keep) out += "Connection: close\r\n";
    if (keep && version_1_0) out += "Connection: keep-alive\r\n";
    out += "\r\n";
    out += answer.body;
    return out;
}

// One connection's state. It does not close `fd` itself: Loop does so on removing the client or in
// its destructor.
struct Client {
    int fd;
    std::string in;
    std::string out;
    size_t out_at = 0;
    bool close_after = false;  // close once `out` is written
    bool continued = false;    // "100 Continue" sent for the request being read
};

class Loop {
  public:
    Loop(const MetadataCatalogue &catalogue, int listener)
        : catalogue_(catalogue), listener_(listener) {}
    ~Loop() {
        // The listener is not closed here; it belongs to MetadataServer.
        for (Client &c : clients_) ::close(c.fd);
    }
    bool run(int stop, std::string &error);

  private:
    void accept_clients();
    // False when the client is done with and must be closed.
    bool on_readable(Client &c);
    bool on_writable(Client &c);
    // Answers what the input holds, as far as it goes.
    void process(Client &c);
    // Replaces what is pending with an error answer and ends the connection after it. The rest of
    // the input is dropped, since a rejected request gives no sure start for the next one.
    void fail(Client &c, int status, std::string_view message, const char *extra_field = nullptr) {
        c.out = response_text(error_answer(status, message), false, extra_field);
        c.out_at = 0;
        c.close_after = true;
        c.in.clear();
    }

    const MetadataCatalogue &catalogue_;
    int listener_;
    // A list, because run keeps pointers to clients while others are added or removed, and list
    // elements do not move.
    std::list<Client> clients_;
};

void Loop::accept_clients() {
    for (;;) {
        // The listener is non-blocking, so an empty queue ends the loop instead of holding up
        // every client. The new socket must be non-blocking for the same reason.
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // none waiting (or a connection that went away)
        // With 64 clients open, the next one gets a 503 and is closed. MSG_DONTWAIT keeps this
        // courtesy from delaying the others.
        if (clients_.size() >= kMaxConnections) {
            std::string busy = response_text(
                error_answer(503, "The metadata server has too many connections open."), false);
            ::send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        clients_.push_back(Client{fd, {}, {}, 0, false, false});
    }
}

bool Loop::on_readable(Client &c) {
    char buffer[16384];
    // One read per pass is enough, as poll reports the socket again while data remains: 40000
    // waiting bytes take at least three passes.
    ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0) return false;
    if (c.close_after) return true;  // input after a closing answer is dropped
    c.in.append(buffer, static_cast<size_t>(n));
    // While an answer is still going out the bytes only gather; on_writable processes them once
    // `out` is empty.
    if (c.out.empty()) process(c);
    return true;
}

bool Loop::on_writable(Client &c) {
    while (c.out_at < c.out.size()) {
        ssize_t n = ::send(c.fd, c.out.data() + c.out_at, c.out.size() - c.out_at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // The socket takes no more for now. out_at keeps the position, and the next POLLOUT
        // carries on from there.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return false;
        c.out_at += static_cast<size_t>(n);
    }
    c.out.clear();
    c.out_at = 0;
    if (c.close_after) return false;
    // Without this call a request already held in `in` would wait for new input that may not come.
    process(c);  // a request that arrived while the answer went out
    return true;
}

// Handles at most one request per call. Both callers come with `out` empty, so setting it here
// overwrites no unsent answer. An incomplete request is left in `in` and its head is parsed afresh
// when more arrives.
void Loop::process(Client &c) {
    std::optional<size_t> end = head_end(c.in);
    if (!end) {
        if (c.in.size() > kMaxHeadBytes) fail(c, 431, "The request head is too large.");
        return;
    }
    if (*end > kMaxHeadBytes) return fail(c, 431, "The request head is too large.");
    HttpHead head;
    if (!parse_head(std::string_view(c.in).substr(0, *end), false, head))
        return fail(c, 400, "The request is not valid HTTP/1.1.");
    if (head.third != "HTTP/1.1" && head.third != "HTTP/1.0")
        return fail(c, 505, "Only HTTP/1.1 and HTTP/1.0 are served.");
    std::string_view target = head.second;
    if (target != kRequestPath && target != "/")
        return fail(c, 404, "Requests are posted to " + std::string(kRequestPath) + ".");
    if (head.first != "POST")
        return fail(c, 405, "Requests are sent with POST.", "Allow: POST\r\n");
    size_t length = 0;
    switch (body_length(head, length)) {
        case BodyLength::invalid:
            return fail(c, 400, "The Content-Length is not valid.");
        case BodyLength::chunked:
            return fail(c, 411, "Send the request with a Content-Length.");
        case BodyLength::none:
        case BodyLength::length:
            break;
    }
    // Decided from the stated length, before the body has arrived: 65536 is accepted, 65537 is
    // not.
    if (length > kMaxRequestBytes)
        return fail(c, 413,
                    "A request may hold at most " + std::to_string(kMaxRequestBytes) + " bytes.");
    if (c.in.size() - *end < length) {
        const std::string *expect = head.field("Expect");
        // The client is holding its body back until told to go on. `continued` stops the interim
        // answer from being repeated each time more of the body comes in.
        if (expect && same_token(*expect, "100-continue") && !c.continued) {
            c.continued = true;
            c.out = "HTTP/1.1 100 Continue\r\n\r\n";
            c.out_at = 0;
        }
        return;
    }
    // The catalogue reads the body in place, so the bytes may be erased only after it has
    // answered. What follows them is the start of the next request and stays.
    Answer answer = catalogue_.answer(std::string_view(c.in).substr(*end, length));
    bool keep = head.keeps_connection();
    c.in.erase(0, *end + length);
    c.continued = false;
    c.out = response_text(answer, keep, nullptr, head.third == "HTTP/1.0");
    c.out_at = 0;
    c.close_after = !keep;
}

bool Loop::run(int stop, std::string &error) {
    std::vector<pollfd> polled;
    std::vector<Client *> owners;
    for (;;) {
        // Entries 0 and 1 are the stop descriptor and the listener; the two null owners keep both
        // vectors on the same index. They are rebuilt each round, as clients come and go.
        polled.assign({{stop, POLLIN, 0}, {listener_, POLLIN, 0}});
        owners.assign(2, nullptr);
        for (Client &c : clients_) {
            // POLLOUT is asked for only with output pending; an idle socket is nearly always
            // writable and would keep poll from waiting.
            polled.push_back(
                {c.fd, static_cast<short>(c.out.empty() ? POLLIN : POLLOUT | POLLIN), 0});
            owners.push_back(&c);
        }
        int n = ::poll(polled.data(), polled.size(), -1);
        if (n < 0) {
            // A signal can interrupt poll. The next round then sees the byte that the stop handler
            // wrote to the pipe.
            if (errno == EINTR) continue;
            error = std::string("poll failed: ") + std::strerror(errno);
            return false;
        }
        if (polled[0].revents) return true;
        // Clients accepted here are not in `polled` yet and get their first turn in the next
        // round.
        if (polled[1].revents & POLLIN) accept_clients();
        for (size_t i = 2; i < polled.size(); ++i) {
            Client &c = *owners[i];
            short events = polled[i].revents;
            bool keep = true;
            // Writing goes first, so that a finished answer makes room for the next request before
            // more input is read.
            if (events & POLLOUT) keep = on_writable(c);
            if (keep && (events & POLLIN)) keep = on_readable(c);
            if (keep && (events & (POLLERR | POLLNVAL))) keep = false;
            // After a hang-up with data still readable the client stays, and on_readable meets the
            // end of the stream later.
            if (keep && (events & POLLHUP) && !(events & POLLIN)) keep = false;
            if (keep) continue;
            ::close(c.fd);
            // Compares addresses, so exactly this client goes; its entry in `owners` is not used
            // again.
            clients_.remove_if([&](const Client &x) { return &x == &c; });
        }
    }
}

int stop_pipe_writer = -1;

extern "C" void on_stop_signal(int) {
    if (stop_pipe_writer >= 0) {
        // write may be called from a signal handler, and the non-blocking pipe keeps it from
        // waiting when full. One unread byte is enough to stop the server.
        char byte = 1;
        ssize_t ignored = ::write(stop_pipe_writer, &byte, 1);
        (void)ignored;
    }
}

}  // namespace

MetadataServer::~MetadataServer() {
    if (listener_ >= 0) ::close(listener_);
}

bool MetadataServer::listen(const std::string &address, uint16_t port, std::string &error) {
    sockaddr_in where{};
    int32_t system_error = 0;
    if (net::resolve_ipv4(address, port, where, system_error) != 0) {
        error = "the address " + address + " could not be resolved";
        return false;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        error = std::string("no socket: ") + std::strerror(errno);
        return false;
    }
    // Lets a restarted server bind its port while old connections linger in TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&where), sizeof where) != 0 ||
        ::listen(fd, 64) != 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " +
                std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Asks the system for the port really bound, which differs from `port` when that is 0.
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &size);
    port_ = ntohs(bound.sin_port);
    listener_ = fd;
    return true;
}

bool MetadataServer::serve(int stop_descriptor, std::string &error) {
    if (listener_ < 0) {
        error = "the server is not listening";
        return false;
    }
    // Leaving serve destroys the loop, which closes its clients; the listener stays open until the
    // server goes.
    Loop loop(catalogue_, listener_);
    return loop.run(stop_descriptor, error);
}

StopSignals::StopSignals() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Both ends at -1 make ok() false, and the handlers are left as they were.
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    // Set before the handlers are installed, so that the first signal already finds the pipe.
    stop_pipe_writer = pipe_[1];
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &saved_[0]);
    ::sigaction(SIGTERM, &action, &saved_[1]);
    installed_ = true;
}

StopSignals::~StopSignals() {
    // The old handlers come back before the pipe is closed, so on_stop_signal is no longer
    // installed when its descriptor goes.
    if (!installed_) return;
    ::sigaction(SIGINT, &saved_[0], nullptr);
    ::sigaction(SIGTERM, &saved_[1], nullptr);
    stop_pipe_writer = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

}  // namespace qor::metadata
