// The TCP extension's sockets on loopback, against a peer on a thread of
// the test: options reach the descriptor, binding, connecting, sending and
// receiving, and the return codes and error numbers of each failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <thread>

#include "ext/builtin_extensions.h"
#include "kernel/extensions.h"
#include "kernel/messages.h"
#include "kernel/wide_text.h"
#include "net/tcp_socket.h"

namespace {

constexpr qor_socket_description kTcp = {2, 1, 6, 0, {0, 0}};

// A socket released at the end of the test.
struct Socket {
    qor_socket *s = nullptr;
    explicit Socket(qor_socket *made) : s(made) {}
    ~Socket() {
        if (s) s->ops->release(s);
    }
    const qor_socket_ops *operator->() const { return s->ops; }
};

std::u16string wide(const std::string &text) {
    std::u16string out(text.size(), u'\0');
    size_t n =
        qor::kernel::utf8_to_wide(text, reinterpret_cast<qor_wchar *>(out.data()), out.size());
    out.resize(n);
    return out;
}
const qor_wchar *units(const std::u16string &s) {
    return reinterpret_cast<const qor_wchar *>(s.data());
}

// A listening socket on a port the system chose.
struct Listener {
    Socket socket{qor::net::make_tcp_socket(&kTcp, nullptr)};
    uint16_t port = 0;
    Listener() {
        int32_t error = 0;
        EXPECT_EQ(socket->bind(socket.s, nullptr, 0, 0, 0, 0, 0, 0, &error), 0);
        EXPECT_EQ(socket->local_port(socket.s, &port, &error), 0);
        EXPECT_EQ(socket->listen(socket.s, 8, &error), 0);
    }
};

// A client connected to `port` on 127.0.0.1.
Socket connected(uint16_t port, const std::string &host = "127.0.0.1") {
    Socket client(qor::net::make_tcp_socket(&kTcp, nullptr));
    int32_t error = 0;
    std::u16string name = wide(host);
    EXPECT_EQ(client->connect(client.s, units(name), name.size(), 0, 0, 0, port, &error), 0)
        << "error " << error;
    return client;
}

int int_option(int fd, int level, int name) {
    int value = -1;
    socklen_t size = sizeof value;
    getsockopt(fd, level, name, &value, &size);
    return value;
}

}  // namespace

TEST(TcpSocket, OptionNumbersReachTheDescriptor) {
    Socket s(qor::net::make_tcp_socket(&kTcp, nullptr));
    ASSERT_NE(s.s, nullptr);
    const int fd = qor::net::socket_descriptor(s.s);
    struct Case {
        int32_t option, value;
        int level, name, expected;
    };
    const Case cases[] = {
        {QOR_SOCKET_KEEPALIVE, 1, SOL_SOCKET, SO_KEEPALIVE, 1},
        {QOR_SOCKET_KEEPALIVE, 0, SOL_SOCKET, SO_KEEPALIVE, 0},
        {QOR_SOCKET_NO_DELAY, 1, IPPROTO_TCP, TCP_NODELAY, 1},
        {QOR_SOCKET_REUSE_ADDRESS, 1, SOL_SOCKET, SO_REUSEADDR, 1},
    };
    for (const Case &c : cases) {
        s->set_option(s.s, c.option, c.value);
        EXPECT_EQ(int_option(fd, c.level, c.name), c.expected) << "option " << c.option;
    }
    // Buffers: a size below what the system gives keeps the system's (which
    // it goes on adapting); a larger one is set.
    for (auto [option, name] : {std::pair{QOR_SOCKET_RECEIVE_BUFFER, SO_RCVBUF},
                                std::pair{QOR_SOCKET_SEND_BUFFER, SO_SNDBUF}}) {
        const int before = int_option(fd, SOL_SOCKET, name);
        ASSERT_GT(before, 1024);
        s->set_option(s.s, option, 1024);
        EXPECT_EQ(int_option(fd, SOL_SOCKET, name), before) << option;
        s->set_option(s.s, option, before + 4096);
        EXPECT_GE(int_option(fd, SOL_SOCKET, name), before + 4096) << option;
    }
    for (int32_t on : {1, 0, 1}) {
        s->set_option(s.s, QOR_SOCKET_NON_BLOCKING, on);
        EXPECT_EQ((fcntl(fd, F_GETFL) & O_NONBLOCK) != 0, on == 1);
    }
    s->set_option(s.s, QOR_SOCKET_RECEIVE_TIMEOUT, 1500);
    timeval tv{};
    socklen_t size = sizeof tv;
    getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &size);
    EXPECT_EQ(tv.tv_sec, 1);
    EXPECT_EQ(tv.tv_usec, 500000);
    linger l{};
    size = sizeof l;
    s->set_option(s.s, QOR_SOCKET_LINGER, 3);
    getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &size);
    EXPECT_EQ(l.l_onoff, 1);
    EXPECT_EQ(l.l_linger, 3);
    // Unknown numbers change nothing.
    s->set_option(s.s, 5, 1);
    s->set_option(s.s, 99, 1);
    EXPECT_EQ(int_option(fd, SOL_SOCKET, SO_KEEPALIVE), 0);
    EXPECT_EQ(int_option(fd, IPPROTO_TCP, TCP_NODELAY), 1);
}

TEST(TcpSocket, OnlyIpv4StreamsAreMade) {
    const qor_socket_description refused[] = {
        {10, 1, 6, 0, {0, 0}},  // another family
        {2, 2, 17, 0, {0, 0}},  // datagrams
    };
    for (const auto &d : refused) {
        int32_t error = 0;
        EXPECT_EQ(qor::net::make_tcp_socket(&d, &error), nullptr);
        EXPECT_EQ(error, EPROTONOSUPPORT);
    }
}

TEST(TcpSocket, BindReportsTheChosenPortAndAPortInUse) {
    Listener first;
    EXPECT_NE(first.port, 0);
    Socket second(qor::net::make_tcp_socket(&kTcp, nullptr));
    int32_t error = 0;
    EXPECT_EQ(second->bind(second.s, nullptr, 0, 0, 0, 0, first.port, 0, &error), QOR_ERR_SOCKET);
    EXPECT_EQ(error, EADDRINUSE);
    // A named address binds too.
    Socket named(qor::net::make_tcp_socket(&kTcp, nullptr));
    std::u16string host = wide("127.0.0.1");
    EXPECT_EQ(named->bind(named.s, units(host), host.size(), 0, 0, 0, 0, 0, &error), 0);
}

TEST(TcpSocket, ConnectFailuresHaveTheirCodes) {
    uint16_t closed_port;
    {
        Listener gone;
        closed_port = gone.port;
    }
    struct Case {
        std::string host;
        uint16_t port;
        qor_status status;
        int32_t error;
    };
    const Case cases[] = {
        // Characters no host name has: the resolver refuses without asking a server.
        {"no such host!", 80, QOR_ERR_HOST_NOT_RESOLVED, 0},
        {"", 80, QOR_ERR_HOST_NOT_RESOLVED, 0},
        {"127.0.0.1", closed_port, QOR_ERR_SOCKET, ECONNREFUSED},
    };
    for (const Case &c : cases) {
        Socket client(qor::net::make_tcp_socket(&kTcp, nullptr));
        int32_t error = 0;
        std::u16string name = wide(c.host);
        EXPECT_EQ(client->connect(client.s, units(name), name.size(), 0, 0, 0, c.port, &error),
                  c.status)
            << c.host;
        EXPECT_EQ(error, c.error) << c.host;
    }
    // A zero unit inside the name names nothing.
    Socket client(qor::net::make_tcp_socket(&kTcp, nullptr));
    const qor_wchar with_zero[] = {'l', 'o', 0, 'x'};
    int32_t error = 0;
    EXPECT_EQ(client->connect(client.s, with_zero, 4, 0, 0, 0, 80, &error),
              QOR_ERR_HOST_NOT_RESOLVED);
}

TEST(TcpSocket, BytesBothWaysAndTheEndOfTheStream) {
    Listener server;
    std::string from_peer(10000, '\0');
    for (size_t i = 0; i < from_peer.size(); ++i) from_peer[i] = static_cast<char>(i % 251);
    std::string peer_got;
    std::thread peer([&] {
        Socket c = connected(server.port, "localhost");
        size_t length = from_peer.size();
        int32_t error = 0;
        EXPECT_EQ(c->send(c.s, from_peer.data(), &length, 0, &error, 0), 0);
        EXPECT_EQ(length, from_peer.size());
        char buffer[64];
        for (;;) {
            size_t n = sizeof buffer;
            if (c->receive(c.s, buffer, &n, 0, &error, 0) != 0) break;
            peer_got.append(buffer, n);
        }
    });
    int32_t error = 0;
    Socket conn(server.socket->accept(server.socket.s, 0, &error, 0));
    ASSERT_NE(conn.s, nullptr) << error;
    std::string got;
    char buffer[8192];
    while (got.size() < from_peer.size()) {
        size_t n = sizeof buffer;
        ASSERT_EQ(conn->receive(conn.s, buffer, &n, 0, &error, 0), 0);
        ASSERT_GT(n, 0u);
        ASSERT_LE(n, sizeof buffer);
        got.append(buffer, n);
    }
    EXPECT_EQ(got, from_peer);
    const std::string reply = "reply";
    size_t length = reply.size();
    EXPECT_EQ(conn->send(conn.s, reply.data(), &length, 0, &error, 0), 0);
    conn->close(conn.s);
    peer.join();
    EXPECT_EQ(peer_got, reply);
    // A closed socket fails with EBADF; it is freed by release only.
    size_t n = sizeof buffer;
    EXPECT_EQ(conn->receive(conn.s, buffer, &n, 0, &error, 0), QOR_ERR_SOCKET);
    EXPECT_EQ(error, EBADF);
    EXPECT_EQ(n, 0u);
}

TEST(TcpSocket, PeerClosedAndBrokenConnections) {
    Listener server;
    Socket client = connected(server.port);
    int32_t error = 0;
    Socket conn(server.socket->accept(server.socket.s, 0, &error, 0));
    ASSERT_NE(conn.s, nullptr);
    client->close(client.s);
    char buffer[16];
    size_t n = sizeof buffer;
    EXPECT_EQ(conn->receive(conn.s, buffer, &n, 0, &error, 0), QOR_ERR_SOCKET_CLOSED_BY_PEER);
    EXPECT_EQ(n, 0u);
    // Sending to a peer that has gone is an error of the call, never a
    // signal that ends the process.
    std::string data(65536, 'x');
    qor_status status = 0;
    for (int i = 0; i < 100 && status == 0; ++i) {
        size_t length = data.size();
        status = conn->send(conn.s, data.data(), &length, 0, &error, 0);
    }
    EXPECT_EQ(status, QOR_ERR_SOCKET);
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;
}

TEST(TcpSocket, NonBlockingAcceptAndReceiveWithNothingWaiting) {
    Listener server;
    server.socket->set_option(server.socket.s, QOR_SOCKET_NON_BLOCKING, 1);
    int32_t error = 0;
    EXPECT_EQ(server.socket->accept(server.socket.s, 0, &error, 0), nullptr);
    EXPECT_EQ(error, EAGAIN);
    Socket client = connected(server.port);
    client->set_option(client.s, QOR_SOCKET_NON_BLOCKING, 1);
    char buffer[16];
    size_t n = sizeof buffer;
    EXPECT_EQ(client->receive(client.s, buffer, &n, 0, &error, 0), QOR_ERR_SOCKET);
    EXPECT_EQ(error, EAGAIN);
}

TEST(TcpSocket, TheExtensionEntryMakesSocketsAndItsCodesHaveTexts) {
    qor::kernel::EntryTable entries = qor::ext::vnitcp_entries();
    auto make = reinterpret_cast<qor_tcp_socket_entry>(entries.at("tcp_socket"));
    int32_t error = 0;
    Socket s(make(nullptr, &kTcp, &error, 0, 0));
    ASSERT_NE(s.s, nullptr);
    EXPECT_GE(qor::net::socket_descriptor(s.s), 0);
    const qor::kernel::MessageCatalogue &m = qor::kernel::MessageCatalogue::instance();
    for (qor_status code : {QOR_ERR_SOCKET_NO_MEMORY, QOR_ERR_SOCKET, QOR_ERR_SOCKET_CLOSED_BY_PEER,
                            QOR_ERR_HOST_NOT_RESOLVED, QOR_ERR_SERVICE_NOT_RESOLVED})
        EXPECT_EQ(m.status_text(code).rfind("ERROR: ", 0), 0u) << m.status_text(code);
    EXPECT_EQ(m.status_text(QOR_ERR_HOST_NOT_RESOLVED),
              "ERROR: The host name could not be resolved.");
}
