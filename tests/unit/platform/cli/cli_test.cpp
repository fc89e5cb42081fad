// The qor command line, run as a separate process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "system/release.h"

namespace {

// Runs the built qor through a shell and judges it by its exit status, its output and what it
// leaves on disk. Most tests go through run(), which returns the status together with standard
// output and standard error as one text. The os.exit test builds its own command so that it can
// assert on each stage of starting and ending the process. The last two tests point TMPDIR at a
// fresh directory, so that anything left of the WORK library can be found there.
struct Result {
    int status;
    std::string output;
};

// `environment` (NAME=VALUE ...) is set for qor alone.
Result run(const std::string &args, const std::string &environment = {}) {
    // The shell splits args into words, so one string can carry several arguments, and a
    // NAME=VALUE prefix applies to this one command.
    std::string command = environment + (environment.empty() ? "" : " ") +
                          std::string(QOR_TEST_BIN_DIR) + "/qor " + args + " 2>&1";
    // No exit code is negative, so -1 marks a command that could not be started or did not exit
    // normally, and matches no expected status.
    Result r{-1, {}};
    FILE *p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
    // Output has been read to its end by now, so the child cannot be stuck writing to a full pipe
    // while this waits for it.
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

TEST(CommandLine, HelpAndVersion) {
    Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: qor"), std::string::npos);
    Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 matches only at the start, so the release line has to come first in
    // the output.
    EXPECT_EQ(version.output.rfind("qor " + std::string(qor::system::kHostRelease) + "\n", 0), 0u)
        << version.output;
    EXPECT_NE(version.output.find("Lua procedure 1.00.00Q0"), std::string::npos) << version.output;
}

TEST(CommandLine, BadArgumentsExitWithTwo) {
    // In order: no program, an unknown option, an option without its value, and two settings with
    // nothing before the equals sign.
    for (const char *args : {"", "--bogus x.qor", "--log", "--option =1 x.qor",
                             "--define =1 x.qor"}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("qor: "), std::string::npos) << args;
    }
}

TEST(CommandLine, AModuleThatCannotBeLoadedExitsWithTwo) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before qor starts.
    std::ofstream("empty.qor") << "";
    Result missing = run("--module /nonexistent/libqorplua.so empty.qor");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("cannot load procedure module"), std::string::npos);
    Result foreign = run(std::string("--module ") + QOR_TEST_FIXTURE_DIR +
                         "/libfake_module_1.so empty.qor");
    EXPECT_EQ(foreign.status, 2);
    EXPECT_NE(foreign.output.find("names no module"), std::string::npos) << foreign.output;
    std::remove("empty.qor");
}

TEST(CommandLine, AnEmptyProgramRunsCleanly) {
    std::ofstream("empty2.qor") << "\n";
    EXPECT_EQ(run("empty2.qor").status, 0);
    // The same program exits with 0 on the line above, so the 2 comes from the log path.
    EXPECT_EQ(run("--log /nonexistent-dir/x.log empty2.qor").status, 2);
    std::remove("empty2.qor");
}

TEST(CommandLine, OsExitEndsTheSessionCleanly) {
    // The temporary WORK library goes, the member written to it before the
    // exit is closed first, nothing after the call runs, and the exit status
    // is the code given (1 for a code of 0 after an error line).
    struct Case {
        const char *before;  // Lua code before the member is made
        const char *call;
        int status;
    };
    const Case cases[] = {
        {"", "os.exit(4)", 4},      {"", "os.exit()", 0},
        {"", "os.exit(true)", 0},   {"", "os.exit(false)", 1},
        {"", "pcall(os.exit, 9)", 9}, {"print(qor.open('nolib.x'))", "os.exit(0)", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        // mkdtemp replaces the X characters in place, so this must be a writable array, made anew
        // for each case.
        char dir[] = "/tmp/qorexit-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        std::string program = std::string(dir) + "/exit.qor";
        // The program never closes the member itself, so the closing note looked for below has to
        // come from the exit. With nosource the statements are not echoed; an echo would put "not
        // reached" into the output and fail the check for its absence.
        std::ofstream(program) << "options nosource;\nproc lua;\nsubmit;\n"
                               << c.before << "\n"
                               << "kept = qor.open('work.kept', 'o')\n"
                                  "kept:add_vars({{name = 'x', type = 'N'}})\n"
                                  "kept:append() kept:put('x', 1) kept:update()\n"
                               << c.call << "\nprint('not reached')\n"
                               << "endsubmit;\nrun;\n%put not reached either;\n";
        std::string command = "TMPDIR=" + std::string(dir) + " " + QOR_TEST_BIN_DIR + "/qor " +
                              program + " 2>&1";
        FILE *p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string output;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
        int status = pclose(p);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status) << output;
        EXPECT_NE(output.find("Closing WORK.KEPT"), std::string::npos) << output;
        EXPECT_EQ(output.find("not reached"), std::string::npos) << output;
        // rmdir removes only an empty directory, so the program file has to go first.
        std::remove(program.c_str());
        // Only the program was in the folder: the WORK directory is gone.
        EXPECT_EQ(rmdir(dir), 0) << "something was left in " << dir;
    }
}

TEST(CommandLine, AnAbortRemovesTheTemporaryWorkDirectory) {
    char pattern[] = "/tmp/qor_cli_abort_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string tmp = pattern;
    // The marker file means the WORK directory is not empty when the step aborts, so removing it
    // has to include its contents.
    std::ofstream(tmp + "/abort.qor")
        << "proc lua;\nsubmit;\n"
           "local work = qor.getoption('work')\n"
           "assert(io.open(work .. '/marker', 'w')):close()\n"
           "print('work is ' .. work)\n"
           "qorz.abort(5, 1)\n"
           "endsubmit;\nrun;\n";
    Result r = run("--option nosource " + tmp + "/abort.qor", "TMPDIR=" + tmp);
    EXPECT_EQ(r.status, 5) << r.output;
    // Shows that WORK really was made under tmp; without this, finding nothing left there would
    // prove little.
    EXPECT_NE(r.output.find("work is " + tmp + "/qorwork-"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("exit code 5."), std::string::npos) << r.output;
    size_t left = 0;
    for (const auto &entry : std::filesystem::directory_iterator(tmp))
        left += entry.path().filename() != "abort.qor";
    EXPECT_EQ(left, 0u) << "the WORK directory is gone";
    std::filesystem::remove_all(tmp);
}
