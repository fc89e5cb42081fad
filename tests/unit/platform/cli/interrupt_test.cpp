// SIGINT sent to a real qor while a PROC LUA step runs: the first ends the
// step with an error (return code 1012) and the session goes on; a second
// in the same step, even one that code catching errors would swallow, ends
// the session cleanly with exit status 130. Nothing here is timed: each
// signal is sent once the step has said on standard output that it is
// where the signal should find it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines_of(const fs::path &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool has_line(const std::vector<std::string> &lines, const std::string &line) {
    for (const std::string &l : lines)
        if (l == line) return true;
    return false;
}

struct Scratch {
    fs::path dir;
    Scratch() {
        char pattern[] = "/tmp/qor-interrupt-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// A qor running a program, its standard output read line by line.
class Child {
  public:
    Child(const fs::path &dir, const std::string &program) {
        std::ofstream(dir / "run.qor") << program;
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) _exit(127);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::string qor = std::string(QOR_TEST_BIN_DIR) + "/qor";
            execl(qor.c_str(), qor.c_str(), "--log", "run.log", "run.qor", nullptr);
            _exit(127);
        }
        ::close(out[1]);
        from_ = out[0];
    }
    ~Child() {
        if (from_ >= 0) ::close(from_);
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Reads standard output until a line equals `line`; false at its end.
    bool wait_for(const std::string &line) {
        std::string current;
        char c;
        while (::read(from_, &c, 1) == 1) {
            if (c != '\n') {
                current += c;
                continue;
            }
            if (current == line) return true;
            current.clear();
        }
        return false;
    }
    void interrupt() { ::kill(pid_, SIGINT); }
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int from_ = -1;
    bool waited_ = false;
};

const char *kSay = "local function say(s) io.stdout:write(s, '\\n') io.stdout:flush() end\n";

TEST(Interrupt, EndsTheRunningStepAndTheSessionGoesOn) {
    Scratch scratch;
    Child qor(scratch.dir, std::string("options nosource nosteptimes;\nproc lua;\nsubmit;\n") +
                               kSay +
                               "say('looping')\nlocal n = 0\nwhile true do n = n + 1 end\n"
                               "endsubmit;\nrun;\n"
                               "%put after syserr=&syserr;\n"
                               "proc lua;\nsubmit;\nprint('the state goes on', type(qor))\n"
                               "endsubmit;\nrun;\n");
    ASSERT_TRUE(qor.wait_for("looping"));
    qor.interrupt();
    int status = qor.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // the step failed
    std::vector<std::string> log = lines_of(scratch.dir / "run.log");
    EXPECT_TRUE(has_line(log, "ERROR: interrupted"));
    EXPECT_TRUE(has_line(log, "after syserr=1012"));
    EXPECT_TRUE(has_line(log, "the state goes on    table"));
}

TEST(Interrupt, ASecondOneEndsTheSessionEvenThroughCaughtErrors) {
    Scratch scratch;
    Child qor(scratch.dir,
              std::string("options nosource nosteptimes;\nproc lua;\nsubmit;\n") + kSay +
                  "say('looping')\nlocal told = false\n"
                  "while true do\n"
                  "  local ok, err = pcall(function() while true do end end)\n"
                  "  if not told then told = true say('caught ' .. tostring(err)) end\n"
                  "end\n"
                  "endsubmit;\nrun;\n"
                  "%put never here;\n");
    ASSERT_TRUE(qor.wait_for("looping"));
    qor.interrupt();
    ASSERT_TRUE(qor.wait_for("caught interrupted"));
    qor.interrupt();
    int status = qor.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    std::vector<std::string> log = lines_of(scratch.dir / "run.log");
    EXPECT_TRUE(has_line(log, "ERROR: interrupted"));
    EXPECT_FALSE(has_line(log, "never here"));
    // The session ended as at the end of a program.
    EXPECT_TRUE(has_line(log, "NOTE: VNLua terminated."));
}

}  // namespace
