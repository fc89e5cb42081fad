// What a run leaves when the disk fills or qor is killed, with the real qor
// as a separate process: a full file system of its own (where this machine
// lets the test mount one) and a kill while a step runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// A scratch directory, removed at the end.
struct Scratch {
    fs::path dir;
    Scratch() {
        char pattern[] = "/tmp/qor-lost-output-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// A 2 MB file system mounted on `dir` for the life of the object.
struct SmallFileSystem {
    fs::path dir;
    std::string why_not;  // empty when mounted
    explicit SmallFileSystem(fs::path at) : dir(std::move(at)) {
        fs::create_directory(dir);
        if (::geteuid() != 0) {
            why_not = "mounting a small file system needs root";
        } else if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=2m") != 0) {
            why_not = std::string("cannot mount a small file system: ") + std::strerror(errno);
        }
    }
    ~SmallFileSystem() {
        if (why_not.empty()) ::umount2(dir.c_str(), MNT_DETACH);
    }
};

// Runs qor in `dir` with these arguments, standard error to stderr.txt
// there; its exit status.
int run_qor(const fs::path &dir, const std::vector<std::string> &args) {
    pid_t pid = fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0 || !std::freopen("stderr.txt", "w", stderr)) _exit(127);
        std::vector<std::string> all = {std::string(QOR_TEST_BIN_DIR) + "/qor"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Fills the small library: a member that fits, then an output over it and
// an update of it, each until the file system is full, then what is left.
constexpr const char *kFillProgram = R"(options nosource;
libname small "small";
proc lua;
submit;
local d = qor.open("small.big", "o")
d:add_vars({{name = "i", type = "N"}, {name = "s", type = "C", length = 200}})
for i = 1, 3000 do d:append() d:put("i", i) d:put("s", "row " .. i) d:update() end
print("first close", d:close())
local function fill(h)
  local n, rc = 0, 0
  repeat
    n = n + 1
    rc = h:append()
    if rc == 0 then h:put("i", -n) rc = h:update() end
  until rc ~= 0 or n > 1e6
  return n > 1 and rc
end
local o = qor.open("small.big", "o")
o:add_vars({{name = "i", type = "N"}})
print("output", fill(o), o:close())
for _, mode in ipairs({"u", "v"}) do
  local u = qor.open("small.big", mode)
  u:next() u:put("i", 0) u:update()
  print(mode, fill(u), u:close())
end
local r = qor.open("small.big")
local count, sum = 0, 0
while r:next() do count = count + 1 sum = sum + r:get("i") end
print("after", count, sum, r:nobs())
r:close()
endsubmit;
run;
)";

}  // namespace

TEST(LostOutput, AFullDiskFailsTheWriterAndKeepsTheMemberAsItWas) {
    Scratch scratch;
    SmallFileSystem small(scratch.dir / "small");
    if (!small.why_not.empty()) GTEST_SKIP() << small.why_not;
    std::ofstream(scratch.dir / "fill.qor") << kFillProgram;
    int status = run_qor(scratch.dir, {"--log", "fill.log", "fill.qor"});
    std::vector<std::string> log = lines_of(scratch.dir / "fill.log");
    EXPECT_EQ(status, 1) << ::testing::PrintToString(log);
    const std::string io = std::to_string(static_cast<int32_t>(0x80001007u));
    const std::string full =
        "ERROR: The member SMALL.BIG could not be written: No space left on "
        "device. It stays as it was before it was opened.";
    EXPECT_TRUE(has_line(log, "first close    0"));
    for (const char *writer : {"output", "u", "v"})
        EXPECT_TRUE(has_line(log, std::string(writer) + "    " + io + "    " + io)) << writer;
    int errors = 0;
    for (const std::string &line : log) errors += line == full;
    EXPECT_EQ(errors, 3) << ::testing::PrintToString(log);
    EXPECT_TRUE(has_line(log, "after    3000    4501500    3000")) << "1 + 2 + ... + 3000";
    // Only the member is left: no work file of a writer, no lock file.
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(small.dir))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"big.qdat"}));
}

TEST(LostOutput, AKilledRunLeavesEveryLogLineWrittenSoFar) {
    Scratch scratch;
    // The step writes its lines, says so on standard output, then waits
    // for a line on standard input that never comes.
    std::ofstream(scratch.dir / "wait.qor") << "options nosource;\n"
                                               "proc lua;\nsubmit;\n"
                                               "for i = 1, 50 do print('line', i) end\n"
                                               "io.stdout:write('ready\\n') io.stdout:flush()\n"
                                               "io.read()\n"
                                               "endsubmit;\nrun;\n";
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
        execl(qor.c_str(), qor.c_str(), "--log", "wait.log", "wait.qor", nullptr);
        _exit(127);
    }
    ::close(to_qor[0]);
    ::close(from_qor[1]);
    std::string said;
    char c;
    while (said.find("ready\n") == std::string::npos && ::read(from_qor[0], &c, 1) == 1) said += c;
    ASSERT_NE(said.find("ready\n"), std::string::npos) << said;
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ::close(to_qor[1]);
    ::close(from_qor[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> log = lines_of(scratch.dir / "wait.log");
    for (int i = 1; i <= 50; ++i) EXPECT_TRUE(has_line(log, "line    " + std::to_string(i))) << i;
}

TEST(LostOutput, AListingThatCannotBeWrittenIsRecordedInTheLogFile) {
    Scratch scratch;
    std::ofstream(scratch.dir / "list.qor") << "options nosource;\nproc options;\nrun;\n";
    int status = run_qor(scratch.dir, {"--print", "/dev/full", "--log", "run.log", "list.qor"});
    EXPECT_EQ(status, 1);
    std::vector<std::string> log = lines_of(scratch.dir / "run.log");
    EXPECT_EQ(log.empty() ? "" : log.back(),
              "ERROR: The listing could not be written to /dev/full: No space left on device.");
    EXPECT_EQ(lines_of(scratch.dir / "stderr.txt"),
              std::vector<std::string>{
                  "qor: the listing could not be written to /dev/full: No space left on device"});
}
