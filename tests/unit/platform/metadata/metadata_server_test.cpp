// The metadata server as users reach it: `qor --metadata-server 0` started
// on a free loopback port with a program that assigns a library, spoken to
// over raw HTTP/1.1 (as any standard client would) and by `vupacore` in
// PROC LUA steps of another qor; stopped with SIGTERM at the end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Handed to posix_spawn so that the started programs inherit the environment of the test.
extern char **environ;

namespace {

namespace fs = std::filesystem;

const std::string kQor = std::string(QOR_TEST_BIN_DIR) + "/qor";

void write_file(const fs::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A port on loopback that nothing listens on: bound, then closed again.
uint16_t closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    // The port was left 0 for the kernel to choose, so it has to be read back before the socket is
    // closed. As listen was never called on it, a later connect is refused at once instead of
    // waiting in a backlog.
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Returns -1 if the connection fails; otherwise the caller owns the descriptor and must close it.
int connect_loopback(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // The limit applies to receiving: after 30 seconds without data recv returns -1, which
    // read_response takes as the end of input and closed_by_server as "not closed".
    timeval limit{30, 0};  // a safety net: a test that would hang fails instead
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// Repeats because send may take just part of the text. An error ends it quietly: the server may
// refuse a message and close before it has read all of it, and the response then decides the test.
// MSG_NOSIGNAL keeps such a close from killing the test with SIGPIPE.
void send_all(int fd, const std::string &text) {
    size_t at = 0;
    while (at < text.size()) {
        ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

// A status of 0 with an empty head means that the stream ended or timed out before a complete head
// arrived.
struct Response {
    int status = 0;
    std::string head;
    std::string body;
};

// Reads one response (head, and a body of its Content-Length) from `fd`;
// `buffer` keeps what arrived after it.
Response read_response(int fd, std::string &buffer) {
    Response r;
    // Adds whatever has arrived to `buffer`; false at the end of the stream, on an error or after
    // the receive timeout.
    auto more = [&] {
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
        return true;
    };
    size_t end;
    // Looks in the buffer before receiving, because the head may already have come in together
    // with the previous response.
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
        if (!more()) return r;
    r.head = buffer.substr(0, end + 4);
    buffer.erase(0, end + 4);
    // Skips the nine characters of "HTTP/1.1 "; atoi then stops at the space after the number, so
    // "HTTP/1.1 404 Not Found" gives 404.
    r.status = std::atoi(r.head.c_str() + 9);
    // Without a Content-Length the body is taken as empty, which is right for the interim 100
    // response. A body that is to run to the end of the stream would not be read.
    size_t length = 0;
    if (size_t at = r.head.find("Content-Length: "); at != std::string::npos)
        length = std::strtoul(r.head.c_str() + at + 16, nullptr, 10);
    while (buffer.size() < length)
        if (!more()) break;
    // If the stream ended early, substr and erase stop at what is there, and the body comes back
    // shorter than announced.
    r.body = buffer.substr(0, length);
    buffer.erase(0, length);
    return r;
}

// recv returns 0 just for an orderly end of the stream. A reset, a timeout or a further byte all
// give false, so this also checks that nothing follows the response on the socket. Bytes already
// moved to a test's buffer are not seen here.
bool closed_by_server(int fd) {
    char byte;
    return ::recv(fd, &byte, 1, 0) == 0;
}

// Each field in `extra_fields` needs its own "\r\n", since Content-Length follows directly.
std::string post(const std::string &body, const std::string &extra_fields = "") {
    return "POST /metadata HTTP/1.1\r\nHost: test\r\nContent-Type: application/json\r\n" +
           extra_fields + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Runs qor with `args`; its log (standard error) and exit status.
struct QorRun {
    // Stays -1 if the program could not be started, and is -1 too if a signal ended it.
    int status = -1;
    std::string log;
};

QorRun run_qor(const std::vector<std::string> &args, const fs::path &log_file) {
    std::vector<std::string> all = {kQor, "--log", log_file.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of `all`, which must not be changed or destroyed until
    // the spawn has been done. The null after them marks the end of the arguments.
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    QorRun run;
    if (posix_spawn(&pid, kQor.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The log is read after waitpid has returned, so it holds everything the program wrote before
    // it exited.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.log = read_file(log_file);
    return run;
}

class MetadataServerTest : public ::testing::Test {
  protected:
    // Starts one server for all tests of the suite and returns once its port is known. The tests
    // share its library, so they should send requests that leave it unchanged.
    static void SetUpTestSuite() {
        dir_ = new fs::path(fs::temp_directory_path() /
                            ("qor_metadata_test_" + std::to_string(::getpid())));
        // Process ids are reused, so a directory of this name may be left from an earlier run that
        // was cut off.
        fs::remove_all(*dir_);
        fs::create_directories(*dir_ / "lib");
        fs::create_directories(*dir_ / "work");
        // The expected bodies further down depend on this program: `class` gets two rows (Ann with
        // 31 and Bo with 32, from 30 + i) and so reports 2 observations, and `age`, given no
        // length, reports 8. `empty` is closed at once and has neither variables nor rows.
        write_file(
            *dir_ / "setup.qor",
            "libname meta '" + (*dir_ / "lib").string() +
                "';\n"
                "proc lua;\nsubmit;\n"
                "local d = qor.open('meta.class', 'o')\n"
                "d:add_vars({{name = 'Name', type = 'C', length = 8, label = 'First name'},\n"
                "            {name = 'age', type = 'N', format = 'F3.'}})\n"
                "for i, n in ipairs({'Ann', 'Bo'}) do\n"
                "  d:append(); d:put_value('Name', n); d:put_value('age', 30 + i); d:update()\n"
                "end\n"
                "d:close()\n"
                "qor.open('meta.empty', 'o'):close()\n"
                "endsubmit;\nrun;\n");
        // Carries the server's standard error to the test, which learns the port from it: port 0
        // on the command line lets the system choose, and the log is where the choice is told.
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, the write end takes the place of standard error and the read end is
        // closed. The order matters little here, but both must happen before the program runs,
        // which is what file actions are for.
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {kQor,
                                         "--work",
                                         (*dir_ / "work").string(),
                                         "--metadata-server",
                                         "0",
                                         (*dir_ / "setup.qor").string()};
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&server_, kQor.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent has closed its own write end by now. While it stayed open, fgets could not
        // see the end of the stream if the server died during start, and the set-up would hang.
        server_log_ = ::fdopen(out[0], "r");
        // The server names its port in the log once it listens.
        log_ = new std::string;
        char line[4096];
        const std::string marker = "The metadata server listens on 127.0.0.1:";
        // Stops at the line with the port and leaves later output in the pipe for
        // TearDownTestSuite. If the server exits first, the loop ends with port_ still 0, and the
        // assertion below shows the log collected so far.
        while (std::fgets(line, sizeof line, server_log_)) {
            *log_ += line;
            std::string text = line;
            if (size_t at = text.find(marker); at != std::string::npos) {
                port_ = static_cast<uint16_t>(std::atoi(text.c_str() + at + marker.size()));
                break;
            }
        }
        ASSERT_NE(port_, 0) << *log_;
    }

    static void TearDownTestSuite() {
        // The check guards the kill: server_ is 0 if nothing was spawned, and kill with process id
        // 0 would signal the test's own process group.
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            int status = 0;
            ::waitpid(server_, &status, 0);
            // Comes after waitpid, when the exited server no longer holds the pipe open: the loop
            // takes what was logged since the port line and ends at the end of the stream.
            char line[4096];
            while (std::fgets(line, sizeof line, server_log_)) *log_ += line;
            // WIFEXITED tells a server that handled SIGTERM and returned 0 from one that the
            // signal simply killed.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << *log_;
            EXPECT_NE(log_->find("NOTE: The metadata server has stopped."), std::string::npos)
                << *log_;
        }
        if (server_log_) std::fclose(server_log_);
        fs::remove_all(*dir_);
        delete dir_;
        delete log_;
    }

    // Runs a PROC LUA step as a client of the server on `port`.
    static QorRun run_client(const std::string &lua, uint16_t port) {
        // "endsubmit;" is appended directly, so `lua` has to end with a line end. The program and
        // log names are the same for every call; a new run writes over the program of the one
        // before.
        fs::path program = *dir_ / "client.qor";
        write_file(program, "proc lua;\nsubmit;\n" + lua + "endsubmit;\nrun;\n");
        return run_qor({"--option", "METADATAPORT=" + std::to_string(port), "--option", "NOSOURCE",
                        program.string()},
                       *dir_ / "client.log");
    }

    // Static because the suite's set-up and tear-down are static functions and the server outlives
    // the fixture object of a single test. The path and the log are pointers, made in the set-up
    // and deleted in the tear-down.
    static fs::path *dir_;
    static std::string *log_;
    static pid_t server_;
    static FILE *server_log_;
    static uint16_t port_;
};

fs::path *MetadataServerTest::dir_ = nullptr;
std::string *MetadataServerTest::log_ = nullptr;
pid_t MetadataServerTest::server_ = 0;
FILE *MetadataServerTest::server_log_ = nullptr;
uint16_t MetadataServerTest::port_ = 0;

TEST_F(MetadataServerTest, TheLogNamesThePublishedLibraries) {
    // log_ ends with the line that names the port at this stage, so the library must have been
    // announced on that line or before it.
    EXPECT_NE(log_->find("and publishes the library META."), std::string::npos) << *log_;
}

// Names are matched without regard to case and answered in upper case, while variable names keep
// theirs ("Name", "age"). A library or member that is not there gives 404; a request that is
// malformed, incomplete or has an invalid name gives 400. Places count from byte 1: the repeated
// "request" is reported at 43, the closing brace after its value, and a text cut off after 22
// bytes at 23.
TEST_F(MetadataServerTest, RequestsAreAnsweredOnOneKeptConnection) {
    const std::string lib = (*dir_ / "lib").string();
    const struct {
        const char *request;
        int status;
        std::string body;
    } cases[] = {
        {R"({"request":"libraries"})", 200,
         R"({"libraries":[{"name":"META","engine":"QORDATA","directories":[")" + lib + R"("]}]})"},
        {R"({"request": "members", "library": "meta"})", 200, ""},
        {R"({"request":"variables","library":"Meta","member":"class"})", 200,
         R"({"library":"META","member":"CLASS","label":"","observations":2,"variables":[)"
         R"({"name":"Name","number":1,"type":"char","length":8,"label":"First name","format":"","informat":""},)"
         R"({"name":"age","number":2,"type":"num","length":8,"label":"","format":"F3.","informat":""}]})"},
        {R"({"request":"variables","library":"META","member":"EMPTY"})", 200,
         R"({"library":"META","member":"EMPTY","label":"","observations":0,"variables":[]})"},
        {R"({"request":"variables","library":"META","member":"nothere"})", 404,
         R"({"error":"The library META has no data member NOTHERE."})"},
        {R"({"request":"members","library":"WORK"})", 404,
         R"({"error":"The library \"WORK\" is not published by this server."})"},
        {R"({"request":"variables","library":"META","member":"../x"})", 400,
         R"({"error":"\"../x\" is not a valid member name."})"},
        {R"({"request":"tables"})", 400,
         R"({"error":"The request \"tables\" is not known: one of libraries, members, variables."})"},
        {R"({"request":"members"})", 400, R"({"error":"A members request needs a \"library\"."})"},
        {R"({"request":"variables","library":"META"})", 400,
         R"({"error":"A variables request needs a \"member\"."})"},
        {R"({"request":"libraries","colour":"red"})", 400,
         R"({"error":"The member \"colour\" has no meaning in a libraries request."})"},
        {R"({"request":"members","library":7})", 400,
         R"({"error":"The member \"library\" must be a string, not a number."})"},
        {R"({"request":"libraries","request":"members"})", 400,
         R"({"error":"The request is not a JSON object: the member \"request\" given twice at byte 43."})"},
        {R"({"request":"libraries")", 400,
         R"({"error":"The request is not a JSON object: expected ',' or '}' at byte 23."})"},
        {R"([1,2])", 400,
         R"({"error":"The request is not a JSON object: expected a JSON object at byte 1."})"},
        {"", 400,
         R"({"error":"The request is not a JSON object: expected a JSON object at byte 1."})"},
        {R"({"request":"libraries"} x)", 400,
         R"({"error":"The request is not a JSON object: text after the object at byte 25."})"},
    };
    int fd = connect_loopback(port_);
    ASSERT_GE(fd, 0);
    // Lives as long as the connection: bytes that arrive behind one response belong to the next,
    // and a fresh buffer per case would lose them.
    std::string buffer;
    for (const auto &c : cases) {
        send_all(fd, post(c.request));
        Response r = read_response(fd, buffer);
        EXPECT_EQ(r.status, c.status) << c.request << "\n" << r.head << r.body;
        // The members row has no expected body because its sizes in bytes depend on the data
        // files; MembersAreListedInNameOrder looks at that answer.
        if (!c.body.empty()) {
            EXPECT_EQ(r.body, c.body) << c.request;
        }
        EXPECT_NE(r.head.find("Content-Type: application/json\r\n"), std::string::npos);
        // A refused request is still a complete HTTP message, so the server knows where the next
        // one begins and must keep the connection, after a 400 or 404 too.
        EXPECT_EQ(r.head.find("Connection: close"), std::string::npos) << c.request;
    }
    ::close(fd);
}

TEST_F(MetadataServerTest, MembersAreListedInNameOrder) {
    int fd = connect_loopback(port_);
    ASSERT_GE(fd, 0);
    std::string buffer;
    send_all(fd, post(R"({"request":"members","library":"META"})"));
    Response r = read_response(fd, buffer);
    EXPECT_EQ(r.status, 200);
    size_t cls = r.body.find(R"({"name":"CLASS","type":"DATA","bytes":)");
    size_t empty = r.body.find(R"({"name":"EMPTY","type":"DATA","bytes":)");
    // rfind with position 0 can match just at the start, so this asks whether the body begins with
    // the text. The sizes that follow "bytes": are left open.
    EXPECT_EQ(r.body.rfind(R"({"library":"META","members":[)", 0), 0u) << r.body;
    ASSERT_NE(cls, std::string::npos) << r.body;
    ASSERT_NE(empty, std::string::npos) << r.body;
    EXPECT_LT(cls, empty);
    ::close(fd);
}

// Here the HTTP message itself is refused, so its end may be unknown and the connection cannot be
// used again; hence a new connection for each case. The length of 100000 must be refused from the
// head alone, as no body is sent. The last row never ends its head, so the server has to give up
// on size and not wait for the blank line.
TEST_F(MetadataServerTest, MessagesThatAreNotRequestsAreRefusedAndTheConnectionClosed) {
    const struct {
        std::string message;
        int status;
        const char *field;  // a field the response must carry
    } cases[] = {
        {"GET /metadata HTTP/1.1\r\nHost: x\r\n\r\n", 405, "Allow: POST\r\n"},
        {"POST /other HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}", 404, ""},
        {"POST /metadata HTTP/1.1\r\nContent-Length: 100000\r\n\r\n", 413, ""},
        {"POST /metadata HTTP/1.1\r\nContent-Length: 2x\r\n\r\n", 400, ""},
        {"POST /metadata HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n", 400, ""},
        {"POST /metadata HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411, ""},
        {"HELLO\r\n\r\n", 400, ""},
        {"POST /metadata HTTP/2.0\r\n\r\n", 505, ""},
        {"POST /metadata HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", 431, ""},
        {"POST /metadata HTTP/1.1\r\nX: " + std::string(20000, 'a'), 431, ""},
    };
    for (const auto &c : cases) {
        int fd = connect_loopback(port_);
        ASSERT_GE(fd, 0);
        send_all(fd, c.message);
        std::string buffer;
        Response r = read_response(fd, buffer);
        // Some messages hold 20000 filler characters; the first 40 are enough to name the case.
        std::string what = c.message.substr(0, 40);
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.head;
        EXPECT_NE(r.head.find("Connection: close\r\n"), std::string::npos) << what;
        // An empty `field` is found at position 0 in any head, so this tests something in the 405
        // row alone.
        EXPECT_NE(r.head.find(c.field), std::string::npos) << what;
        EXPECT_EQ(r.body.rfind("{\"error\":\"", 0), 0u) << r.body;
        EXPECT_TRUE(closed_by_server(fd)) << what;
        ::close(fd);
    }
}

TEST_F(MetadataServerTest, AClientThatWaitsForContinueIsToldToGoOn) {
    int fd = connect_loopback(port_);
    ASSERT_GE(fd, 0);
    std::string body = R"({"request":"libraries"})";
    std::string message = post(body, "Expect: 100-continue\r\n");
    // Sends the head without the body by cutting body.size() characters from the end. The server
    // must answer now, though the announced body has not come.
    send_all(fd, message.substr(0, message.size() - body.size()));
    std::string buffer;
    // The interim response has no Content-Length, so read_response returns after its blank line
    // and leaves the stream ready for the final response.
    Response interim = read_response(fd, buffer);
    EXPECT_EQ(interim.status, 100) << interim.head;
    send_all(fd, body);
    Response r = read_response(fd, buffer);
    EXPECT_EQ(r.status, 200) << r.head;
    EXPECT_EQ(r.body.rfind("{\"libraries\":[", 0), 0u) << r.body;
    ::close(fd);
}

TEST_F(MetadataServerTest, ARequestThatAsksToCloseIsAnsweredAndClosed) {
    // The text is put behind "POST / ", so the first value also brings in a Connection field as
    // its second line. HTTP/1.0 needs no such field, since closing is its default. The length 23
    // is that of {"request":"libraries"}.
    for (const char *version : {"HTTP/1.1\r\nConnection: close", "HTTP/1.0"}) {
        int fd = connect_loopback(port_);
        ASSERT_GE(fd, 0);
        send_all(fd, std::string("POST / ") + version +
                         "\r\nContent-Length: 23\r\n\r\n{\"request\":\"libraries\"}");
        std::string buffer;
        Response r = read_response(fd, buffer);
        EXPECT_EQ(r.status, 200) << version;
        EXPECT_NE(r.head.find("Connection: close\r\n"), std::string::npos) << version;
        EXPECT_TRUE(closed_by_server(fd)) << version;
        ::close(fd);
    }
}

TEST_F(MetadataServerTest, AnHttp10ClientThatAsksToKeepTheConnectionIsToldItIsKept) {
    int fd = connect_loopback(port_);
    ASSERT_GE(fd, 0);
    std::string buffer;
    // The second round on the same descriptor shows that the connection really was kept and not
    // merely announced as kept.
    for (int i = 0; i < 2; ++i) {
        send_all(fd,
                 "POST / HTTP/1.0\r\nConnection: keep-alive\r\nContent-Length: 23\r\n\r\n"
                 "{\"request\":\"libraries\"}");
        Response r = read_response(fd, buffer);
        EXPECT_EQ(r.status, 200) << i;
        EXPECT_NE(r.head.find("Connection: keep-alive\r\n"), std::string::npos) << r.head;
    }
    ::close(fd);
}

// Covers the whole life of the default connection: a request before init gives nil, and a second
// init returns 0 again. With two arguments the second is the request. A refusal gives nil and puts
// its code in the log, yet the next request works. A call without text raises an error, which
// pcall turns into false and a message.
TEST_F(MetadataServerTest, LuaStepsSendRequestsOverOneConnection) {
    QorRun run = run_client(
        "print('before init', vupacore.dorequest('{\"request\":\"libraries\"}'))\n"
        "print('init', vupacore.init())\n"
        "print('again', vupacore.init())\n"
        "print('members', vupacore.dorequest('{\"request\":\"members\",\"library\":\"meta\"}') ~= "
        "nil)\n"
        "print('variables', vupacore.dorequest(\n"
        "  'ignored', '{\"request\":\"variables\",\"library\":\"meta\",\"member\":\"empty\"}'))\n"
        "print('refused', vupacore.dorequest('{\"request\":\"tables\"}'))\n"
        "print('after', "
        "vupacore.dorequest('{\"request\":\"variables\",\"library\":\"meta\",\"member\":\"empty\"}'"
        "))\n"
        "print('no text', pcall(vupacore.dorequest))\n",
        port_);
    EXPECT_EQ(run.status, 0) << run.log;
    const char *lines[] = {
        "before init    nil\n",
        "init    0\n",
        "again    0\n",
        "members    true\n",
        "variables    {\"library\":\"META\",\"member\":\"EMPTY\",\"label\":\"\",\"observations\":0,"
        "\"variables\":[]}\n",
        "NOTE: The metadata server refused the request (400 Bad Request): {\"error\":\"The request "
        "\\\"tables\\\" is not known: one of libraries, members, variables.\"}\n",
        "DoRequest failed with rc -2147442683\n",
        "refused    nil\n",
        "after    {\"library\":\"META\",\"member\":\"EMPTY\",\"label\":\"\",\"observations\":0,"
        "\"variables\":[]}\n",
        "no text    false    bad argument #1 to 'vupacore.dorequest' (expecting string)\n",
    };
    // Each search begins where the previous line was found, so the lines must appear in this order
    // with anything in between. A missing line leaves `at` where it was, and the others are still
    // checked.
    size_t at = 0;
    for (const char *line : lines) {
        size_t found = run.log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n---\n" << run.log;
        if (found != std::string::npos) at = found;
    }
}

// Two refusals must be logged, one per init, which shows that a failed init is not remembered as
// final. The request in between has no connection and gives nil.
TEST_F(MetadataServerTest, AServerThatIsDownFailsInitAndALaterInitTriesAgain) {
    uint16_t port = closed_port();
    QorRun run = run_client(
        "print('first', vupacore.init())\n"
        "print('request', vupacore.dorequest('{\"request\":\"libraries\"}'))\n"
        "print('second', vupacore.init())\n",
        port);
    const std::string refused = "NOTE: The metadata server at 127.0.0.1:" + std::to_string(port) +
                                " cannot be reached: Connection refused.\n";
    const std::string lines[] = {
        refused,
        "Default VUPA connection request failed with rc -2147442686\n",
        "first    -2147442686\n",
        "request    nil\n",
        refused,
        "Default VUPA connection request failed with rc -2147442686\n",
        "second    -2147442686\n",
    };
    size_t at = 0;
    for (const std::string &line : lines) {
        size_t found = run.log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n---\n" << run.log;
        // Moves past the match, unlike the search in the test above: the refusal and its "Default
        // VUPA" line occur twice with the same text, and without the step the second pair would be
        // satisfied by the first.
        if (found != std::string::npos) at = found + line.size();
    }
}

TEST_F(MetadataServerTest, TheConnectionOfAStateOutlivesItsStepAndEndsWithTerminate) {
    fs::path program = *dir_ / "steps.qor";
    // The single quotes belong to the Lua string, so the JSON's double quotes need no escapes in
    // the program.
    const std::string request = R"('{"request":"variables","library":"meta","member":"empty"}')";
    // Four steps in one run: the first connects, the second uses that connection without an init
    // of its own, the third ends the Lua state, and the fourth finds a new state with no
    // connection and gets nil.
    write_file(program,
               "proc lua;\nsubmit;\nprint('init', vupacore.init())\nendsubmit;\nrun;\n"
               "proc lua;\nsubmit;\nprint('next step', vupacore.dorequest(" +
                   request +
                   ") ~= nil)\nendsubmit;\nrun;\n"
                   "proc lua terminate;\nrun;\n"
                   "proc lua;\nsubmit;\nprint('new state', vupacore.dorequest(" +
                   request + "))\nendsubmit;\nrun;\n");
    QorRun run = run_qor({"--option", "METADATAPORT=" + std::to_string(port_), "--option",
                          "NOSOURCE", program.string()},
                         *dir_ / "steps.log");
    EXPECT_EQ(run.status, 0) << run.log;
    // Each line is searched for from the start of the log; their order is not checked.
    for (const char *line : {"init    0\n", "next step    true\n", "new state    nil\n"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n---\n" << run.log;
}

// Uses no fixture, so no shared server is needed. A command line that makes no sense ends with
// status 2: a port above 65535, or a bind address without a server to bind. A server that was
// asked for properly but cannot start ends with status 1.
TEST(MetadataServerCommandLine, ABadPortOrAnAddressThatCannotBeBoundIsRefused) {
    fs::path log = fs::temp_directory_path() / ("qor_metadata_cli_" + std::to_string(::getpid()));
    QorRun bad_port = run_qor({"--metadata-server", "70000"}, log);
    EXPECT_EQ(bad_port.status, 2);
    QorRun no_server = run_qor({"--metadata-bind", "127.0.0.1", "x.qor"}, log);
    EXPECT_EQ(no_server.status, 2);
    // The address comes from a block reserved for documentation, which no interface of the machine
    // should carry, so bind fails with "Cannot assign requested address".
    QorRun unbindable = run_qor({"--metadata-server", "0", "--metadata-bind", "192.0.2.1"}, log);
    EXPECT_EQ(unbindable.status, 1);
    EXPECT_NE(unbindable.log.find("ERROR: The metadata server cannot start: cannot listen on "
                                  "192.0.2.1:0: Cannot assign requested address."),
              std::string::npos)
        << unbindable.log;
    fs::remove(log);
}

}  // namespace
