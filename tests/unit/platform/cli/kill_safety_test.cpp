// A qor killed (SIGKILL) at chosen points while it writes, updates and
// replaces a data set, in each of the three writing modes: afterwards the
// member opens and holds either its old content or its new content, whole,
// and the next qor removes what the killed one left (its work copy beside
// the member, its temporary WORK directory). The kill points are drawn from
// a seeded generator among the progress lines the writer prints; nothing is
// timed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path dir;
    Scratch() {
        char pattern[] = "/tmp/qor-kill-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::string qor_path() {
    return std::string(QOR_TEST_BIN_DIR) + "/qor";
}

// Runs qor on a program to the end; its standard output.
std::string run_qor(const fs::path &dir, const std::string &program,
                    const std::vector<std::string> &env = {}) {
    std::ofstream(dir / "once.qor") << program;
    int out[2];
    if (::pipe(out) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) _exit(127);
        for (const std::string &e : env) ::putenv(const_cast<char *>(e.c_str()));
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::string qor = qor_path();
        execl(qor.c_str(), qor.c_str(), "--work", "lib", "--log", "once.log", "once.qor", nullptr);
        _exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    ::close(out[0]);
    waitpid(pid, nullptr, 0);
    return said;
}

// Starts qor on a program and kills it once it has printed `lines` lines
// (or when it ends first); true when the kill found it running.
bool run_and_kill(const fs::path &dir, const std::string &program, int lines,
                  const std::vector<std::string> &args, const std::vector<std::string> &env = {}) {
    std::ofstream(dir / "killed.qor") << program;
    int out[2];
    if (::pipe(out) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) _exit(127);
        for (const std::string &e : env) ::putenv(const_cast<char *>(e.c_str()));
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<std::string> all = {qor_path()};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back("killed.qor");
        std::vector<char *> argv;
        for (std::string &a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(out[1]);
    int seen = 0;
    char c;
    while (seen < lines && ::read(out[0], &c, 1) == 1)
        if (c == '\n') ++seen;
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ::close(out[0]);
    return WIFSIGNALED(status);
}

const char *kSay = "local function say(s) io.stdout:write(s, '\\n') io.stdout:flush() end\n";
constexpr int kRows = 5000;  // three blocks of records

// The old content: x = i, s = "old".
std::string make_old() {
    return "options nosource;\nproc lua;\nsubmit;\n"
           "local d = qor.open('work.m', 'o')\n"
           "d:add_vars({{name = 'x', type = 'N'}, {name = 's', type = 'C', length = 6}})\n"
           "for i = 1, " +
           std::to_string(kRows) +
           " do\n"
           "  d:append() d:put_value('x', i) d:put_value('s', 'old') d:update()\n"
           "end\nd:close()\nendsubmit;\nrun;\n";
}

// The new content, x = i + 100000 and s = "new", made in a mode; a progress
// line after every 500 rows, and around the close.
std::string make_new(char mode) {
    std::string body = std::string("options nosource;\nproc lua;\nsubmit;\n") + kSay;
    if (mode == 'o') {
        body +=
            "local d = qor.open('work.m', 'o')\n"
            "d:add_vars({{name = 'x', type = 'N'}, {name = 's', type = 'C', length = 6}})\n"
            "for i = 1, " +
            std::to_string(kRows) +
            " do\n"
            "  d:append() d:put_value('x', i + 100000) d:put_value('s', 'new') d:update()\n"
            "  if i % 500 == 0 then say('progress ' .. i) end\n"
            "end\n";
    } else {
        body += std::string("local d = qor.open('work.m', '") + mode +
                "')\n"
                "local i = 0\n"
                "while d:next() do\n"
                "  i = i + 1\n"
                "  d:put_value('x', d:get_value('x') + 100000) d:put_value('s', 'new') d:update()\n"
                "  if i % 500 == 0 then say('progress ' .. i) end\n"
                "end\n";
    }
    body += "say('closing')\nd:close()\nsay('closed')\nendsubmit;\nrun;\n";
    return body;
}

// What the member holds: "old", "new", or what is wrong with it.
std::string content(const fs::path &dir) {
    std::string said =
        run_qor(dir, std::string("options nosource;\nproc lua;\nsubmit;\n") + kSay +
                         "local d = qor.open('work.m')\n"
                         "if not d then say('does not open') return end\n"
                         "local n, old, new = 0, 0, 0\n"
                         "while d:next() do\n"
                         "  n = n + 1\n"
                         "  local x, s = d:get_value('x'), d:get_value('s')\n"
                         "  if x == n and s == 'old' then old = old + 1 end\n"
                         "  if x == n + 100000 and s == 'new' then new = new + 1 end\n"
                         "end\nd:close()\n"
                         "local rows = " +
                         std::to_string(kRows) +
                         "\n"
                         "if n == rows and old == rows then say('old')\n"
                         "elseif n == rows and new == rows then say('new')\n"
                         "else say(n .. ' rows, ' .. old .. ' old, ' .. new .. ' new') end\n"
                         "endsubmit;\nrun;\n");
    if (!said.empty() && said.back() == '\n') said.pop_back();
    return said;
}

std::vector<std::string> leftovers(const fs::path &dir) {
    std::vector<std::string> out;
    for (const auto &entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") out.push_back(name);
    }
    return out;
}

TEST(KillSafety, AMemberKilledWhileWrittenHoldsItsOldOrItsNewContent) {
    Scratch scratch;
    fs::create_directory(scratch.dir / "lib");
    std::mt19937 random(28);
    int leftovers_seen = 0;
    for (char mode : {'o', 'u', 'v'}) {
        for (int round = 0; round < 5; ++round) {
            run_qor(scratch.dir, make_old());
            ASSERT_EQ(content(scratch.dir), "old") << mode;
            // Ten progress lines, then "closing" and "closed".
            int lines = static_cast<int>(random() % 12);
            run_and_kill(scratch.dir, make_new(mode), lines, {"--work", "lib", "--log", "k.log"});
            if (!leftovers(scratch.dir / "lib").empty()) ++leftovers_seen;
            // The reading run starts by removing the killed run's work files.
            std::string now = content(scratch.dir);
            EXPECT_TRUE(now == "old" || now == "new")
                << "mode " << mode << " killed after " << lines << " lines: " << now;
            EXPECT_TRUE(leftovers(scratch.dir / "lib").empty()) << mode << " " << lines;
        }
    }
    // The kills found work files to remove (each writer makes one at once).
    EXPECT_GT(leftovers_seen, 0);
}

TEST(KillSafety, TheTemporaryWorkOfAKilledRunIsRemovedAtTheNextStart) {
    Scratch scratch;
    fs::create_directory(scratch.dir / "tmp");
    fs::create_directory(scratch.dir / "lib");
    std::string tmpdir = "TMPDIR=" + (scratch.dir / "tmp").string();
    auto work_directories = [&] {
        int n = 0;
        for (const auto &entry : fs::directory_iterator(scratch.dir / "tmp"))
            if (entry.path().filename().string().rfind("qorwork-", 0) == 0) ++n;
        return n;
    };
    ASSERT_TRUE(run_and_kill(scratch.dir,
                             std::string("proc lua;\nsubmit;\n") + kSay +
                                 "say('ready')\nwhile true do end\nendsubmit;\nrun;\n",
                             1, {"--log", "k.log"}, {tmpdir}));
    EXPECT_EQ(work_directories(), 1);
    // Another run in the same temporary directory: it removes the killed
    // run's WORK, and its own at its end.
    std::ofstream(scratch.dir / "empty.qor") << "%put hello;\n";
    pid_t pid = fork();
    if (pid == 0) {
        if (::chdir(scratch.dir.c_str()) != 0) _exit(127);
        ::putenv(tmpdir.data());
        std::string qor = qor_path();
        execl(qor.c_str(), qor.c_str(), "--log", "e.log", "empty.qor", nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(work_directories(), 0);
}

}  // namespace
