// The metadata connection against a server of the test's own on loopback:
// responses delimited by length or by the end of the stream, a kept
// connection that the server closed between requests (opened anew), and
// answers that are refused or not HTTP.
#include "metadata/metadata_connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/assembled_host.h"
#include "lang/language.h"
#include "qorhost/status.h"

namespace qor::metadata {
namespace {

// Answers each connection it accepts with the next of `answers`, after
// reading one request, then closes that connection.
class ScriptedServer {
  public:
    // The port in `a` stays 0, so the kernel picks a free one and getsockname reads it back. The
    // thread starts last, when the socket already listens and port_ is set; a client that connects
    // before accept runs waits in the backlog.
    explicit ScriptedServer(std::vector<std::string> answers) : answers_(std::move(answers)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener_, 8);
        socklen_t n = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Joins first, because serve() still uses the listener. The join returns once every answer has
    // been given or a poll has timed out, so a test that makes fewer connections than there are
    // answers waits here for up to 30 seconds.
    ~ScriptedServer() {
        thread_.join();
        ::close(listener_);
    }
    uint16_t port() const { return port_; }
    // The request bodies, in the order they came, one per connection.
    const std::vector<std::string> &bodies() const { return bodies_; }

  private:
    void serve() {
        for (const std::string &answer : answers_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 30000) != 1) return;  // a safety net, not a measurement
            int fd = ::accept(listener_, nullptr, nullptr);
            std::string in;
            char chunk[4096];
            size_t end;
            // Reads until the blank line that ends the head, then until the announced body is
            // there too. For a body "first" that is end + 4 + 5 bytes. While `end` is npos the
            // first condition decides alone and the sum is not evaluated.
            while ((end = in.find("\r\n\r\n")) == std::string::npos ||
                   in.size() < end + 4 + length_of(in)) {
                ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) break;
                in.append(chunk, static_cast<size_t>(n));
            }
            // `end` is still npos if the client went away before its head was complete; then no
            // body is recorded. The body is stored before the answer is sent, so it is there by
            // the time the client has its response.
            if (end != std::string::npos) bodies_.push_back(in.substr(end + 4));
            ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            // Waits for the client to close its side. Closing with unread input could reset the
            // connection and destroy an answer still on its way. It also means that the next
            // connection is accepted only after the client has given up this one.
            while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
            }
            ::close(fd);
        }
    }
    static size_t length_of(const std::string &head) {
        // The offset 16 is the length of "Content-Length: ", and stoul stops at the line end. The
        // match is exact in case and spacing; a head without the field counts as having no body.
        size_t at = head.find("Content-Length: ");
        return at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
    }

    std::vector<std::string> answers_;
    std::vector<std::string> bodies_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

class MetadataConnectionTest : public ::testing::Test {
  protected:
    // Both streams of the host settings are the same temporary file, so log() sees what is written
    // to either.
    MetadataConnectionTest()
        : log_(std::tmpfile()), assembled_(kernel::HostSettings{"UTF-8", log_, log_}) {}
    ~MetadataConnectionTest() override { std::fclose(log_); }

    // Sets the port through the METADATAPORT option, the way a user would, before asking for the
    // connection. The result is null where a failure is expected, and a connection that was made
    // belongs to the caller, who ends it with ops->close.
    qor_metadata_connection *connect(uint16_t port, qor_status expected = QOR_OK) {
        std::string error;
        EXPECT_EQ(assembled_.language().options().set("METADATAPORT", std::to_string(port), error),
                  QOR_OK)
            << error;
        qor_metadata_connection *c = nullptr;
        EXPECT_EQ(metadata_routines()->connect(&assembled_.host().session(), &c, 0), expected);
        return c;
    }
    // Sends `text`; the response body, or the status in brackets.
    std::string request(qor_metadata_connection *c, const std::string &text) {
        qor_metadata_request r{};
        r.text = text.data();
        r.length = text.size();
        qor_status s = c->ops->send(c, &r);
        // The response is copied by its length before it is released, since the release must leave
        // the pointer null. The release is called after a failed send as well, and has to cope
        // with that.
        std::string out = s == QOR_OK ? std::string(r.response, r.response_length)
                                      : "[" + std::to_string(s) + "]";
        c->ops->release_response(c, &r);
        EXPECT_EQ(r.response, nullptr);
        return out;
    }
    std::string log() {
        // The flush brings pending output into the file before it is read from the start, so each
        // call returns the whole log so far. Reading on to the end of the file leaves the position
        // there, and later notes are appended.
        std::fflush(log_);
        std::rewind(log_);
        std::string text;
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, log_)) text.append(buffer, n);
        return text;
    }

    // Must stay declared before assembled_: members are initialised in this order, and the
    // settings of assembled_ take the value of log_.
    std::FILE *log_;
    cli::AssembledHost assembled_;
};

// Text in `fields` must carry its own line ends, as it is put directly before Content-Length.
std::string ok(const std::string &body, const std::string &fields = "") {
    return "HTTP/1.1 200 OK\r\n" + fields + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

TEST_F(MetadataConnectionTest, AConnectionTheServerClosedIsOpenedAnew) {
    qor_metadata_connection *c;
    std::vector<std::string> bodies;
    {
        // The first two answers have a length, so the client may keep the connection, which the
        // server then closes. The third has none and its body runs to the end of the stream. The
        // server's destructor joins before ops->close is called, so the client must drop that last
        // connection by itself or the join would not return.
        ScriptedServer server({ok("one"), ok("two"), "HTTP/1.0 200 OK\r\n\r\nthree, to the end"});
        c = connect(server.port());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(request(c, "first"), "one");
        EXPECT_EQ(request(c, "second"), "two");
        EXPECT_EQ(request(c, ""), "three, to the end");
        bodies = server.bodies();
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"first", "second", ""}));
    c->ops->close(c);
}

// The statuses separate a server that says no, an answer that cannot be understood, and a stream
// that ends too early: "short" is 5 of the 10 bytes announced. A chunked body counts as a bad
// response. An empty note is found in every log, so those rows check the status alone.
TEST_F(MetadataConnectionTest, AnswersThatAreNotSuccessOrNotHttpFailTheRequest) {
    const struct {
        std::string answer;
        qor_status status;
        const char *note;
    } cases[] = {
        {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 6\r\n\r\nbroken",
         QOR_ERR_METADATA_REFUSED,
         "NOTE: The metadata server refused the request (500 Internal Server Error): broken\n"},
        {"SMTP ready\r\n\r\n", QOR_ERR_METADATA_BAD_RESPONSE, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         QOR_ERR_METADATA_BAD_RESPONSE, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", QOR_ERR_METADATA_LOST,
         "NOTE: The connection to the metadata server at 127.0.0.1:"},
        {"", QOR_ERR_METADATA_LOST, ""},
    };
    for (const auto &c : cases) {
        ScriptedServer server({c.answer});
        qor_metadata_connection *connection = connect(server.port());
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(request(connection, "x"), "[" + std::to_string(c.status) + "]") << c.answer;
        EXPECT_NE(log().find(c.note), std::string::npos) << c.answer << "\n" << log();
        connection->ops->close(connection);
    }
}

// Port 0 means that no server is set. The second half uses port 1 to get past that check, with a
// host under .invalid, a domain reserved so that it never resolves; the failure must therefore
// come from the name lookup.
TEST_F(MetadataConnectionTest, NoServerNamedOrNoneListeningFailsTheConnection) {
    EXPECT_EQ(connect(0, QOR_ERR_METADATA_NO_SERVER), nullptr);
    EXPECT_NE(log().find("NOTE: No metadata server is set"), std::string::npos) << log();
    std::string error;
    ASSERT_EQ(assembled_.language().options().set("METADATAHOST", "no.such.host.invalid", error),
              QOR_OK);
    EXPECT_EQ(connect(1, QOR_ERR_METADATA_UNREACHABLE), nullptr);
    EXPECT_NE(
        log().find("NOTE: The metadata server host no.such.host.invalid could not be resolved."),
        std::string::npos)
        << log();
}

}  // namespace
}  // namespace qor::metadata
