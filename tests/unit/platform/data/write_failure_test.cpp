// Writes that fail: the file system refuses more bytes (a file size limit
// stands in for a full disk, so these run anywhere) or the library is gone
// at close. The method that meets the failure returns it, one error line
// names the member and the reason, and the member stays as it was.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "data_test_support.h"
#include "kernel/host.h"

using namespace qor::data::testing;

namespace {

using Rows = std::vector<double>;

// A host whose log lines are kept.
struct CapturedHost {
    // Members are initialised in the order they are declared, so sink must stay above settings,
    // whose lambda reads it, and settings above host, which is built from it.
    std::FILE *sink = std::tmpfile();
    qor::kernel::HostSettings settings = [this] {
        qor::kernel::HostSettings s;
        s.log_stream = sink;
        return s;
    }();
    qor::kernel::Host host{settings};
    std::vector<std::string> lines;
    // The handler holds this, so a CapturedHost must stay where it was built: a copy's host would
    // not fill the copy's own lines.
    CapturedHost() {
        host.log().push_handler([this](std::string_view line) { lines.emplace_back(line); });
    }
    // lines is declared after host and so is destroyed before it. Popping the handler here keeps a
    // line logged while host shuts down from being added to a vector that is gone.
    ~CapturedHost() {
        host.log().pop_handler();
        std::fclose(sink);
    }
};

class WriteFailureTest : public DataTest {
  protected:
    // Counts the files ending in .tmp directly inside the library's directory, not in directories
    // below it. The tests expect 0 after a failure, so a half-written copy left behind shows up.
    size_t temporaries(const char *library = "work") const {
        size_t n = 0;
        for (auto &entry : std::filesystem::directory_iterator(root / library))
            if (entry.path().extension() == ".tmp") ++n;
        return n;
    }

    // Runs `body` in a child process whose files may not grow past `limit`
    // bytes; the child's report (one item a line) comes back.
    std::vector<std::string> in_limited_child(rlim_t limit,
                                              const std::function<void(std::ostream &)> &body) {
        // The limit has to live in a child because it holds for a whole process: set here, it
        // would also stop the member files the parent makes for the next case. The child can only
        // answer through the pipe and its exit code. A gtest failure inside body would not reach
        // the parent, so body writes what it saw to the stream and the parent does the checking.
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return {"no pipe"};
        pid_t child = fork();
        if (child == 0) {
            ::close(pipe_fds[0]);
            ::signal(SIGXFSZ, SIG_IGN);  // a refused write fails instead of ending the process
            // Soft and hard limit are both lowered. The limit counts for regular files and not for
            // pipes, so the report still gets through after writes to the member are refused.
            rlimit r{limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
            std::ostringstream report;
            body(report);
            std::string text = report.str();
            // A short write counts as a failure too, so a cut-off report is not taken for a
            // complete one.
            if (::write(pipe_fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                _exit(4);
            // _exit leaves without running the test program's exit handlers or flushing stdio
            // buffers copied by the fork, which would otherwise print the parent's pending output
            // twice.
            _exit(0);
        }
        ::close(pipe_fds[1]);
        std::string text;
        char buffer[4096];
        // The loop ends when read gives 0, which needs every write end closed: the parent's own
        // copy just above, and the child's when it exits. Reading comes before waitpid because a
        // child with more to say than the pipe holds would block in write while the parent waited
        // for it.
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        ::close(pipe_fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        std::vector<std::string> lines;
        // The extra line goes in front of the report, so a child that broke off upsets the
        // callers' checks on count and content and is printed with them. The number is the raw
        // wait status: on Linux _exit(3) shows as 768.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            lines.push_back("child ended with " + std::to_string(status));
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Appends numbered rows until a method fails (or `most` rows are in);
    // the report names the method and its status.
    static void append_until_failure(const qor_data_routines *R, qor_member *m, int most,
                                     std::ostream &report) {
        // Each row takes an append, a put_value and an update, and either the append or the update
        // may be the first to meet the limit. Callers that look at the first report line therefore
        // have to accept both names.
        qor_observation_request rq{};
        rq.member = m;
        for (int i = 0; i < most; ++i) {
            // Values from 1000 up cannot be confused with the 1, 2, 3 the tests store beforehand.
            double v = 1000 + i;
            if (qor_status s = R->append_observation(&rq)) {
                report << "append " << s << "\n";
                return;
            }
            R->put_value(m, 1, &v, 8);
            if (qor_status s = R->update_observation(&rq)) {
                report << "update " << s << "\n";
                return;
            }
        }
        report << "all appended\n";
    }
};

const std::string kIo = std::to_string(QOR_ERR_IO);

}  // namespace

TEST_F(WriteFailureTest, AFullFileSystemFailsTheWriteAndLeavesTheMemberAsItWas) {
    struct Case {
        const char *what;
        uint32_t mode;
        bool existing;
        const char *end_of_line;
    };
    const Case cases[] = {
        {"output over a member", QOR_OPEN_OUTPUT, true, "It stays as it was before it was opened."},
        {"output of a new member", QOR_OPEN_OUTPUT, false, "It was not created."},
        {"update", QOR_OPEN_UPDATE, true, "It stays as it was before it was opened."},
        {"versioned update", QOR_OPEN_VERSIONED, true, "It stays as it was before it was opened."},
    };
    const Rows before = {1, 2, 3};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away what the case before left, so that the new-member case really starts without
        // a file. Removing a file that does not exist is no error.
        std::filesystem::remove(work_file("m"));
        if (c.existing) make_member("m", {{1, "a"}, {2, "b"}, {3, "c"}});
        // Room for the member as it is (a copy of it, for U and V) and a few
        // more rows, far fewer than are written.
        rlim_t limit = (c.existing ? std::filesystem::file_size(work_file("m")) : 12288) + 20000;
        // The lambda runs in the child on a copy of the parent's memory, so nothing it changes
        // comes back except the text in out.
        std::vector<std::string> report = in_limited_child(limit, [&](std::ostream &out) {
            CapturedHost captured;
            qor_member *m = nullptr;
            qor_status opened = open(m, "m", c.mode);
            if (opened != QOR_OK) {
                out << "open " << opened << "\n";
                return;
            }
            // A member opened for output gets its variable x here; the update cases use the
            // variables make_member gave it.
            if (c.mode == QOR_OPEN_OUTPUT) define(m, {{"x", QOR_TYPE_NUMERIC, 8}});
            // 100000 values of 8 bytes are 800000 bytes, against a limit of 12288 + 20000 = 32288
            // for the new member, so the limit is met long before the loop ends.
            append_until_failure(R, m, 100000, out);
            // The close comes before the log lines are copied out, so a second error line logged
            // by the close would be seen as a fourth report line.
            out << "close " << R->close_member(m, 0) << "\n";
            for (const std::string &line : captured.lines) out << line << "\n";
        });
        // An assertion and not an expectation, since the checks below index the first three lines.
        ASSERT_GE(report.size(), 3u) << ::testing::PrintToString(report);
        EXPECT_EQ(report[0].rfind("append " + kIo, 0) == 0 || report[0] == "update " + kIo, true)
            << report[0];
        EXPECT_EQ(report[1], "close " + kIo);
        // EFBIG is the error a write past the file size limit gives once SIGXFSZ is ignored.
        EXPECT_EQ(report[2], std::string("ERROR: The member WORK.M could not be written: ") +
                                 std::strerror(EFBIG) + ". " + c.end_of_line);
        EXPECT_EQ(report.size(), 3u) << "one error line: " << ::testing::PrintToString(report);
        if (c.existing) {
            // Read by the parent, which has no limit, so this shows what is really on disk after
            // the child has gone.
            EXPECT_EQ(read_x("m"), before);
        } else {
            EXPECT_FALSE(std::filesystem::exists(work_file("m")));
        }
        EXPECT_EQ(temporaries(), 0u);
    }
}

TEST_F(WriteFailureTest, AnUpdateThatCannotCopyTheMemberIsRefusedAtOpen) {
    make_member("m", {{1, "a"}, {2, "b"}});
    // Half the member's size leaves no room for a full copy, so the failure comes at open, before
    // any row is written.
    rlim_t limit = std::filesystem::file_size(work_file("m")) / 2;
    for (uint32_t mode : {QOR_OPEN_UPDATE, QOR_OPEN_VERSIONED}) {
        std::vector<std::string> report = in_limited_child(limit, [&](std::ostream &out) {
            CapturedHost captured;
            qor_member *m = nullptr;
            out << "open " << open(m, "m", mode) << "\n";
            for (const std::string &line : captured.lines) out << line << "\n";
        });
        // Exactly two lines: the status of the open and one error line.
        ASSERT_EQ(report.size(), 2u) << ::testing::PrintToString(report);
        EXPECT_EQ(report[0], "open " + kIo);
        EXPECT_EQ(report[1], std::string("ERROR: The member WORK.M could not be written: ") +
                                 std::strerror(EFBIG) +
                                 ". It stays as it was before it was opened.");
        EXPECT_EQ(read_x("m"), (Rows{1, 2}));
        EXPECT_EQ(temporaries(), 0u);
    }
}

TEST_F(WriteFailureTest, AFailedMemberRefusesFurtherWritesWithoutMoreLines) {
    make_member("m", {{1, "a"}});
    rlim_t limit = std::filesystem::file_size(work_file("m")) + 8192;
    std::vector<std::string> report = in_limited_child(limit, [&](std::ostream &out) {
        CapturedHost captured;
        qor_member *m = nullptr;
        // A failed open leaves the report empty, and the check for six lines below then fails.
        if (open(m, "m", QOR_OPEN_UPDATE) != QOR_OK) return;
        append_until_failure(R, m, 100000, out);
        qor_observation_request rq{};
        rq.member = m;
        // The extra line is written only if reading fails. It would make seven lines, so the count
        // of six also proves that a member whose writes failed can still be rewound and read.
        if (R->rewind(&rq) != QOR_OK || m->ops->read(&rq) != QOR_OK)
            out << "reading stopped\n";  // reading goes on
        out << "update " << R->update_observation(&rq) << "\n";
        out << "delete " << R->delete_observation(m) << "\n";
        out << "append " << R->append_observation(&rq) << "\n";
        out << "close " << R->close_member(m, 0) << "\n";
        // Counts the lines after the first failure and the four refused calls that follow it; only
        // the first may log.
        out << "lines " << captured.lines.size() << "\n";
    });
    ASSERT_EQ(report.size(), 6u) << ::testing::PrintToString(report);
    // Checks start at the second line because the first may name append or update, depending on
    // where the limit was met.
    EXPECT_EQ(report[1], "update " + kIo);
    EXPECT_EQ(report[2], "delete " + kIo);
    EXPECT_EQ(report[3], "append " + kIo);
    EXPECT_EQ(report[4], "close " + kIo);
    EXPECT_EQ(report[5], "lines 1");
    EXPECT_EQ(read_x("m"), (Rows{1}));
}

// No child or limit is needed here: the rows are all accepted, and the close fails because the
// directory has been renamed.
TEST_F(WriteFailureTest, AMemberWhoseLibraryMovedAwayIsNotReplaced) {
    struct Case {
        const char *what;
        uint32_t mode;
    };
    for (const Case &c : {Case{"output", QOR_OPEN_OUTPUT}, Case{"update", QOR_OPEN_UPDATE},
                          Case{"versioned update", QOR_OPEN_VERSIONED}}) {
        SCOPED_TRACE(c.what);
        make_member("m", {{1, "a"}, {2, "b"}});
        CapturedHost captured;
        qor_member *m = nullptr;
        ASSERT_EQ(open(m, "m", c.mode), QOR_OK);
        if (c.mode == QOR_OPEN_OUTPUT) define(m, {{"x", QOR_TYPE_NUMERIC, 8}});
        std::ostringstream ignored;
        append_until_failure(R, m, 10, ignored);
        EXPECT_EQ(ignored.str(), "all appended\n");
        // Renamed while the member is open, so its old path no longer exists at close. That gives
        // ENOENT, and the message says replaced where the earlier tests have written.
        std::filesystem::rename(root / "work", root / "moved");
        EXPECT_EQ(R->close_member(m, 0), QOR_ERR_IO);
        ASSERT_EQ(captured.lines.size(), 1u) << ::testing::PrintToString(captured.lines);
        EXPECT_EQ(captured.lines[0],
                  std::string("ERROR: The member WORK.M could not be replaced: ") +
                      std::strerror(ENOENT) + ". It stays as it was before it was opened.");
        // The library, where it is now, holds the member as it was.
        std::filesystem::rename(root / "moved", root / "work");
        EXPECT_EQ(read_x("m"), (Rows{1, 2}));
        ASSERT_EQ(open(m, "m", c.mode), QOR_OK) << "the writer's hold is let go";
        EXPECT_EQ(R->close_member(m, 0), QOR_OK);
    }
}
