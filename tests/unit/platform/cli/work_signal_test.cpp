// A qor ended by SIGTERM, SIGINT, SIGPIPE or SIGHUP removes its temporary
// WORK directory (with the data sets written in it) and still ends by that
// signal; the real qor runs as a separate process. SIGINT ends qor at once
// only the third time (the first is the step's, the second asks the
// session to end once the blocked step returns).
#include <gtest/gtest.h>
#include <signal.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path dir;
    Scratch() {
        char pattern[] = "/tmp/qor-work-signal-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Waits until `pid` has taken `signal`: the kernel holds it pending from
// kill() until the process's handler starts, so nothing here is timed.
void wait_until_taken(pid_t pid, int signal) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    const unsigned long long bit = 1ull << (signal - 1);
    for (;;) {
        std::ifstream in(path);
        if (!in) return;
        bool pending = false;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
                pending |= (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
        if (!pending) return;
        ::sched_yield();
    }
}

std::vector<std::string> entries(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// Runs a program that writes a data set to WORK, says "ready" and waits;
// sends `signal` `times` times once the WORK directory exists; the wait
// status.
int run_and_signal(const fs::path &scratch, int signal, int times) {
    fs::path tmpdir = scratch / "tmp";
    fs::create_directory(tmpdir);
    std::ofstream(scratch / "wait.qor")
        << "options nosource nonotes;\n"
           "proc lua;\nsubmit;\n"
           "local d = qor.open('work.kept', 'o')\n"
           "d:add_vars({{name = 'x', type = 'N'}})\n"
           "d:append() d:put_value('x', 1) d:update() d:close()\n"
           "io.stdout:write('ready\\n') io.stdout:flush()\n"
           "io.read()\n"
           "endsubmit;\nrun;\n";
    int to_qor[2], from_qor[2];
    if (::pipe(to_qor) != 0 || ::pipe(from_qor) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        if (::chdir(scratch.c_str()) != 0) _exit(127);
        ::dup2(to_qor[0], 0);
        ::dup2(from_qor[1], 1);
        for (int fd : {to_qor[0], to_qor[1], from_qor[0], from_qor[1]}) ::close(fd);
        std::string qor = std::string(QOR_TEST_BIN_DIR) + "/qor";
        execl(qor.c_str(), qor.c_str(), "--log", "wait.log", "wait.qor", nullptr);
        _exit(127);
    }
    ::close(to_qor[0]);
    ::close(from_qor[1]);
    std::string said;
    char c;
    while (said.find("ready\n") == std::string::npos && ::read(from_qor[0], &c, 1) == 1) said += c;
    EXPECT_NE(said.find("ready\n"), std::string::npos) << said;
    std::vector<std::string> before = entries(tmpdir);
    EXPECT_EQ(before.size(), 1u) << "the WORK directory exists while qor runs";
    if (!before.empty()) {
        EXPECT_FALSE(fs::is_empty(tmpdir / before[0])) << "the data set is in WORK";
    }
    for (int i = 0; i < times; ++i) {
        ::kill(pid, signal);
        wait_until_taken(pid, signal);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ::close(to_qor[1]);
    ::close(from_qor[0]);
    return status;
}

}  // namespace

TEST(WorkDirectory, IsRemovedWhenASignalEndsQor) {
    for (int signal : {SIGTERM, SIGINT, SIGPIPE, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Scratch scratch;
        int status = run_and_signal(scratch.dir, signal, signal == SIGINT ? 3 : 1);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(entries(scratch.dir / "tmp").empty()) << "the WORK directory is left";
    }
}

TEST(WorkDirectory, AGivenWorkDirectoryIsKeptWhenASignalEndsQor) {
    Scratch scratch;
    fs::create_directory(scratch.dir / "mywork");
    std::ofstream(scratch.dir / "wait.qor") << "options nosource;\nproc lua;\nsubmit;\n"
                                               "io.stdout:write('ready\\n') io.stdout:flush()\n"
                                               "io.read()\nendsubmit;\nrun;\n";
    int to_qor[2], from_qor[2];
    ASSERT_EQ(::pipe(to_qor), 0);
    ASSERT_EQ(::pipe(from_qor), 0);
    pid_t pid = fork();
    if (pid == 0) {
        if (::chdir(scratch.dir.c_str()) != 0) _exit(127);
        ::dup2(to_qor[0], 0);
        ::dup2(from_qor[1], 1);
        for (int fd : {to_qor[0], to_qor[1], from_qor[0], from_qor[1]}) ::close(fd);
        std::string qor = std::string(QOR_TEST_BIN_DIR) + "/qor";
        execl(qor.c_str(), qor.c_str(), "--work", "mywork", "--log", "wait.log", "wait.qor",
              nullptr);
        _exit(127);
    }
    ::close(to_qor[0]);
    ::close(from_qor[1]);
    std::string said;
    char c;
    while (said.find("ready\n") == std::string::npos && ::read(from_qor[0], &c, 1) == 1) said += c;
    ASSERT_NE(said.find("ready\n"), std::string::npos) << said;
    ::kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ::close(to_qor[1]);
    ::close(from_qor[0]);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(fs::is_directory(scratch.dir / "mywork"));
}
