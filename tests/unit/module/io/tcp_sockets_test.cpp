// The socket functions against a TCP extension of the test's own, which
// records every call: what each function asks of the extension, how _send
// and _receive move bytes, and how setup failures end the step.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "driver/procedure_grammar.h"
#include "qorhost/socket.h"
#include "support/fake_kernel.h"

using fake::block;
using fake::Kernel;

namespace {

// Holds what the extension functions below record and the results a test wants from them. A test
// sets the results before a step and reads the records after it.
struct FakeNet {
    std::vector<qor_socket_description> descriptions;
    std::vector<std::pair<int32_t, int32_t>> options;
    bool make_fails = false;
    // Zero lets the call succeed, so a test sets just the result it wants to fail.
    qor_status bind_result = 0, local_port_result = 0, listen_result = 0, connect_result = 0;
    // The port asked for and the port reported back are kept apart, so a test can tell which of
    // the two the library passes on.
    uint16_t bound_port_asked = 0, chosen_port = 4242, connect_port = 0;
    int32_t backlog = 0;
    std::u16string connect_host;
    // Bytes one send takes; failing_send is the call (1 = first) that fails.
    size_t send_limit = SIZE_MAX;
    // Zero fails nothing, because send counts its call before comparing and so starts at 1.
    int failing_send = 0;
    int send_calls = 0;
    std::string sent;
    std::string waiting;  // what receives hand out
    size_t receive_asked = 0;
    qor_status receive_result = 0;
    int32_t receive_error = 0;
    int made = 0, released = 0;
};
// The extension functions are plain functions in a table and get nothing from the test, so they
// reach its state through this pointer. The fixture's constructor must set it before a step runs.
FakeNet *net = nullptr;

// The base has to stay the first member: release casts a qor_socket pointer back to the whole
// object before deleting it.
struct FakeSocket {
    qor_socket base;
};

// Options are kept in call order, sockets mixed, because the tests compare the sequence and its
// last entry.
void set_option(qor_socket *, int32_t option, int32_t value) {
    net->options.push_back({option, value});
}
qor_status bind(qor_socket *, const qor_wchar *, size_t, uint32_t, uint32_t, uint32_t,
                uint16_t port, uint32_t, int32_t *) {
    net->bound_port_asked = port;
    return net->bind_result;
}
qor_status local_port(qor_socket *, uint16_t *port, int32_t *) {
    *port = net->chosen_port;
    return net->local_port_result;
}
qor_status listen(qor_socket *, int32_t backlog, int32_t *) {
    net->backlog = backlog;
    return net->listen_result;
}
// Declared ahead because accept makes its socket through it, while its own body needs kOps, which
// names accept.
qor_socket *make(qor_extension *, const qor_socket_description *, int32_t *, uint32_t, uint32_t);
// The new socket copies the newest description, so some socket must have been made before. It
// counts in made and obeys make_fails like the others.
qor_socket *accept(qor_socket *, uint32_t, int32_t *, uint32_t) {
    return make(nullptr, &net->descriptions.back(), nullptr, 0, 0);
}
// Each call overwrites the host and port, so after several connects a test sees those of the last
// one. The length counts 16-bit units, not bytes.
qor_status connect(qor_socket *, const qor_wchar *host, size_t length, uint32_t, uint32_t, uint32_t,
                   uint16_t port, int32_t *) {
    net->connect_host.assign(reinterpret_cast<const char16_t *>(host), length);
    net->connect_port = port;
    return net->connect_result;
}
// The length is the bytes offered on entry and the bytes taken on return. A failing call records
// no data and leaves the length as it was.
qor_status send(qor_socket *, const void *data, size_t *length, uint32_t, int32_t *error,
                uint32_t) {
    if (++net->send_calls == net->failing_send) {
        *error = 32;
        return QOR_ERR_SOCKET;
    }
    if (*length > net->send_limit) *length = net->send_limit;
    net->sent.append(static_cast<const char *>(data), *length);
    return 0;
}
// The length is the room on entry and the bytes delivered on return. With nothing waiting, a call
// still succeeds and delivers 0 bytes.
qor_status receive(qor_socket *, void *buffer, size_t *length, uint32_t, int32_t *error, uint32_t) {
    net->receive_asked = *length;
    if (net->receive_result != 0) {
        *length = 0;
        *error = net->receive_error;
        return net->receive_result;
    }
    size_t n = std::min(*length, net->waiting.size());
    net->waiting.copy(static_cast<char *>(buffer), n);
    net->waiting.erase(0, n);
    *length = n;
    return 0;
}
void close(qor_socket *) {}
// Sockets are counted here and not in close, so released can be compared with made.
void release(qor_socket *s) {
    ++net->released;
    delete reinterpret_cast<FakeSocket *>(s);
}
// The entries are matched by position, so their order must follow the members of qor_socket_ops.
const qor_socket_ops kOps = {set_option, bind, local_port, listen, accept,
                             connect,    send, receive,    close,  release};

// The description is recorded before the refusal, but made counts just the sockets that came into
// being.
qor_socket *make(qor_extension *, const qor_socket_description *d, int32_t *, uint32_t, uint32_t) {
    net->descriptions.push_back(*d);
    if (net->make_fails) return nullptr;
    ++net->made;
    return &(new FakeSocket{{&kOps}})->base;
}

class TcpSockets : public ::testing::Test {
  protected:
    // Registers make under the extension and entry names the library looks up. A test may still
    // change or clear the registration before its first step.
    TcpSockets() {
        net = &n;
        k.extensions["vnitcp"]["tcp_socket"] = reinterpret_cast<void *>(&make);
    }
    // Runs `code` after making a server `s` and a client `c` (the fake
    // connects to anything).
    int32_t run_with_sockets(const std::string &code) {
        return k.run_step(
            block("local port, s = qorcore._bind(0)\n"
                  "local c = qorcore._connect('peer', 80)\n" +
                  code));
    }
    bool logged(const std::string &line) const { return fake::find_line(k.log, line) >= 0; }

    // The kernel goes first: ending its session closes the sockets still open.
    FakeNet n;
    Kernel k;
};

}  // namespace

// The call counts follow from the limit: 20000 bytes by 3000 are six full sends and one of 2000,
// and by 8192 they are 8192, 8192 and 3616. Without a limit one call is offered everything, and
// empty data still makes one call.
TEST_F(TcpSockets, SendOffersTheRestUntilEveryByteIsTaken) {
    struct Case {
        size_t length, limit;
        int calls;
    };
    const Case cases[] = {{20000, 3000, 7}, {20000, 8192, 3}, {20000, SIZE_MAX, 1}, {0, 3000, 1}};
    // The cases share one fixture, so the counters and the collected bytes start afresh for each.
    for (const Case &c : cases) {
        n.send_calls = 0;
        n.sent.clear();
        n.send_limit = c.limit;
        // Byte i, counted from 1, is i % 251. Neither 3000 nor 8192 is a multiple of 251, so a
        // piece sent twice or from the wrong offset changes the pattern.
        std::string code = "local data = {} for i = 1, " + std::to_string(c.length) +
                           " do data[i] = string.char(i % 251) end\n"
                           "data = table.concat(data)\n"
                           "assert(qorcore._send(c, data) == 0)\n"
                           "sent_data = data";
        ASSERT_EQ(run_with_sockets(code), 0) << k.log.back();
        EXPECT_EQ(n.send_calls, c.calls) << c.length << " by " << c.limit;
        ASSERT_EQ(n.sent.size(), c.length);
        for (size_t i = 0; i < c.length; ++i)
            ASSERT_EQ(static_cast<unsigned char>(n.sent[i]), (i + 1) % 251) << "byte " << i;
    }
}

// Two sends take 1000 bytes each and the third fails, so 2000 bytes have gone out and no fourth
// call follows. The script gets the status alone, not the number of bytes sent.
TEST_F(TcpSockets, SendStopsAtTheFirstFailureAndReturnsItsCode) {
    n.send_limit = 1000;
    n.failing_send = 3;
    ASSERT_EQ(run_with_sockets("print('send', qorcore._send(c, string.rep('x', 5000)))"), 0);
    EXPECT_EQ(n.send_calls, 3);
    EXPECT_EQ(n.sent.size(), 2000u);
    EXPECT_TRUE(logged("send    " + std::to_string(QOR_ERR_SOCKET)));
}

// Here send succeeds but takes 0 bytes, so the rest never shrinks. The library gives up after 64
// calls with a socket error instead of looping for ever.
TEST_F(TcpSockets, ASendThatMakesNoProgressIsBounded) {
    n.send_limit = 0;
    ASSERT_EQ(run_with_sockets("print('send', qorcore._send(c, 'abc'))"), 0);
    EXPECT_EQ(n.send_calls, 64);
    EXPECT_TRUE(logged("send    " + std::to_string(QOR_ERR_SOCKET)));
}

// Of 10000 waiting bytes the first call gets 8192 and the second the remaining 1808.
TEST_F(TcpSockets, ReceiveTakesAtMost8192BytesACall) {
    n.waiting.assign(10000, 'r');
    ASSERT_EQ(
        run_with_sockets("for i = 1, 2 do\n"
                         "  local b, count, code, err = qorcore._receive(c)\n"
                         "  print('piece', #b, count, code, err, b == string.rep('r', count))\n"
                         "end"),
        0);
    // This is the room offered by the second call: it is again the full 8192, though fewer bytes
    // were left.
    EXPECT_EQ(n.receive_asked, 8192u);
    EXPECT_TRUE(logged("piece    8192    8192    0    0    true"));
    EXPECT_TRUE(logged("piece    1808    1808    0    0    true"));
}

// A failed receive gives an empty string, the count 0, the status and the error number. The empty
// string is why eight blanks follow "failed". The fake sets 7 for the closed connection, yet the
// script must see 0.
TEST_F(TcpSockets, ReceiveFailuresGiveTheErrorNumberOnlyForSocketFailures) {
    struct Case {
        qor_status status;
        int32_t error;
        std::string line;
    };
    const Case cases[] = {
        {QOR_ERR_SOCKET, 104, "failed        0    " + std::to_string(QOR_ERR_SOCKET) + "    104"},
        {QOR_ERR_SOCKET_CLOSED_BY_PEER, 7,
         "failed        0    " + std::to_string(QOR_ERR_SOCKET_CLOSED_BY_PEER) + "    0"},
    };
    for (const Case &c : cases) {
        n.receive_result = c.status;
        n.receive_error = c.error;
        ASSERT_EQ(run_with_sockets("print('failed', qorcore._receive(c))"), 0);
        EXPECT_TRUE(logged(c.line)) << c.line;
    }
}

TEST_F(TcpSockets, SettimeoutChoosesNonBlockingModeByTheSignOfT) {
    struct Case {
        std::string arguments;
        int32_t value;
    };
    // Zero counts as not negative and chooses non-blocking mode; a missing or nil time does not.
    // The case -0.5 shows that the sign is taken before any cut to a whole number, which would
    // give 0 and the other mode.
    const Case cases[] = {{"c", 0},         {"c, -1", 0},   {"c, 0", 1},       {"c, 5", 1},
                          {"c, 5, 'x'", 1}, {"c, -0.5", 0}, {"c, nil, 'b'", 0}};
    for (const Case &c : cases) {
        n.options.clear();
        ASSERT_EQ(run_with_sockets("assert(qorcore._settimeout(" + c.arguments + ") == 1)"), 0)
            << c.arguments << ": " << k.log.back();
        // Making the sockets sets options as well, so just the last entry belongs to _settimeout.
        ASSERT_FALSE(n.options.empty());
        EXPECT_EQ(n.options.back(), (std::pair<int32_t, int32_t>{QOR_SOCKET_NON_BLOCKING, c.value}))
            << c.arguments;
    }
    // Its arguments are checked as numbers and strings.
    ASSERT_EQ(run_with_sockets("local ok, e = pcall(qorcore._settimeout, c, 'soon')\n"
                               "print('checked', ok, e)"),
              0);
    EXPECT_GE(fake::find_line(k.log,
                              "checked    false    bad argument #2 to 'qorcore._settimeout' "
                              "(number expected, got string)"),
              0)
        << k.log.back();
}

TEST_F(TcpSockets, BindAndConnectAskTheExtensionForWhatTheyNeed) {
    // The doubled backslashes leave the escapes to Lua, which reads 195 and 169 as the two UTF-8
    // bytes of one letter.
    ASSERT_EQ(k.run_step(block("local port, s = qorcore._bind(70000)\n"
                               "print('bound', port, type(s))\n"
                               "local c = qorcore._connect('h\\195\\169te', 8080)\n"
                               "local d = qorcore._connect('second', 1)")),
              0);
    // The script gets the port that local_port reports, not the one it asked for.
    EXPECT_TRUE(logged("bound    4242    userdata"));
    EXPECT_TRUE(logged("After bind : port is 4242, calling listen now..."));
    EXPECT_TRUE(logged("Connecting to h\xC3\xA9te:8080"));
    // The port is cut to 16 bits on its way to the extension: 70000 arrives as 4464.
    EXPECT_EQ(n.bound_port_asked, 70000 % 65536);
    EXPECT_EQ(n.backlog, 64);
    EXPECT_EQ(n.connect_port, 1);
    EXPECT_EQ(n.connect_host, u"second");
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {10, 8192}, {9, 1}, {8, 8192}, {6, 1}, {6, 1}};
    EXPECT_EQ(n.options, expected);
    ASSERT_EQ(n.descriptions.size(), 3u);
    for (const qor_socket_description &d : n.descriptions) {
        EXPECT_EQ(d.family, 2);
        EXPECT_EQ(d.type, 1);
        EXPECT_EQ(d.protocol, 6);
        // The OR is zero only when the flags and both reserved fields are zero.
        EXPECT_EQ(d.flags | d.reserved[0] | d.reserved[1], 0);
    }
    // The extension is loaded once a session.
    ASSERT_EQ(k.run_step(block("qorcore._bind(1)")), 0);
    EXPECT_EQ(k.extension_loads["vnitcp"], 1);
}

// The five bytes of the name become four 16-bit units, since the two bytes 195 and 169 are one
// character.
TEST_F(TcpSockets, ANonAsciiHostNameReachesTheExtensionInWideCharacters) {
    ASSERT_EQ(k.run_step(block("qorcore._connect('h\\195\\169te', 80)")), 0);
    EXPECT_EQ(n.connect_host, u"h\u00e9te");
}

TEST_F(TcpSockets, SetupFailuresWriteTheirLineAndEndTheStep) {
    struct Case {
        const char *name;
        void (*arrange)(FakeNet &);
        std::string code, line;
    };
    const Case cases[] = {
        {"bind", [](FakeNet &f) { f.bind_result = QOR_ERR_SOCKET; }, "qorcore._bind(77)",
         "Could not bind to 77"},
        {"local port", [](FakeNet &f) { f.local_port_result = QOR_ERR_SOCKET; },
         "qorcore._bind(77)", "Could not get port 77"},
        {"listen", [](FakeNet &f) { f.listen_result = QOR_ERR_SOCKET; }, "qorcore._bind(77)",
         "Failed to listen to port"},
        {"server socket", [](FakeNet &f) { f.make_fails = true; }, "qorcore._bind(77)",
         "ERROR: Couldn't create server socket"},
        {"client socket", [](FakeNet &f) { f.make_fails = true; }, "qorcore._connect('h', 1)",
         "ERROR: Couldn't create client socket"},
        {"memory", [](FakeNet &f) { f.connect_result = QOR_ERR_SOCKET_NO_MEMORY; },
         "qorcore._connect('h', 1)", "ERROR: Couldn't allocate memory"},
        {"host", [](FakeNet &f) { f.connect_result = QOR_ERR_HOST_NOT_RESOLVED; },
         "qorcore._connect('h', 1)", "ERROR: Hostname resolution failed"},
        {"service", [](FakeNet &f) { f.connect_result = QOR_ERR_SERVICE_NOT_RESOLVED; },
         "qorcore._connect('h', 1)", "ERROR: Service name resolution failed"},
        {"refused", [](FakeNet &f) { f.connect_result = QOR_ERR_SOCKET; },
         "qorcore._connect('h', 1)", "ERROR: Could not connect to socket"},
        {"other", [](FakeNet &f) { f.connect_result = 0x12345; }, "qorcore._connect('h', 1)",
         "ERROR: Bad return code 74565"},
        {"wide", [](FakeNet &) {}, "qorcore._connect('\\255\\254', 1)",
         "ERROR: Tough luck getting a regular string into VN"},
    };
    // Each call is taken apart at its bracket and run under pcall: "qorcore._bind(77)" becomes
    // "pcall(qorcore._bind, 77)". An ordinary Lua error would be caught there and the step would
    // end with 0, so 1012 shows that a setup failure gets past pcall.
    for (const Case &c : cases) {
        // Assigning in place keeps net valid, as it still points to n.
        n = FakeNet{};
        c.arrange(n);
        k.log.clear();
        // Neither pcall nor the rest of the block runs on.
        EXPECT_EQ(
            k.run_step(block("before = true\npcall(" + c.code.substr(0, c.code.find('(')) + ", " +
                             c.code.substr(c.code.find('(') + 1) + "\nprint('not reached')")),
            1012)
            << c.name;
        EXPECT_TRUE(logged(c.line)) << c.name;
        EXPECT_FALSE(logged("not reached")) << c.name;
        // A socket made for the failed call is not left behind.
        EXPECT_EQ(n.released, n.made) << c.name;
        // The state goes on.
        EXPECT_EQ(k.run_step(block("assert(before) print('usable')")), 0) << c.name;
        EXPECT_TRUE(logged("usable")) << c.name;
    }
}

TEST_F(TcpSockets, AMissingExtensionEndsTheStep) {
    k.extensions.clear();
    EXPECT_EQ(k.run_step(block("qorcore._connect('h', 1)\nprint('not reached')")), 1012);
    EXPECT_TRUE(logged("ERROR: Couldn't load TCP extension"));
    EXPECT_FALSE(logged("not reached"));
}

TEST_F(TcpSockets, SocketsLeftOpenAreClosedWhenTheSessionEnds) {
    // The sockets are kept in a global table so that they outlive the step and are not collected
    // before the session ends.
    ASSERT_EQ(k.run_step(block("local p, s = qorcore._bind(0)\n"
                               "kept = {s, qorcore._connect('h', 1), qorcore._accept(s)}\n"
                               "qorcore._close(kept[2])")),
              0);
    EXPECT_EQ(n.made, 3);
    // Closing releases that socket at once. The total of 3 after the session then shows that it is
    // not released a second time.
    EXPECT_EQ(n.released, 1);
    ASSERT_EQ(k.run_step(block("", qor::driver::kFlagTerminate)), 0);
    EXPECT_EQ(n.released, 3);
}
