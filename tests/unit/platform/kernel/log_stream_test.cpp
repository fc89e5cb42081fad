// The log's stream: each line reaches the file as it is written, and a
// stream that refuses lines is noticed once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "kernel/log.h"

using qor::kernel::Log;

TEST(LogStream, EachLineIsInTheFileBeforeTheNextIsWritten) {
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // A large buffer would hold every line below until the stream closed.
    std::vector<char> buffer(1 << 16);
    ASSERT_EQ(std::setvbuf(file, buffer.data(), _IOFBF, buffer.size()), 0);
    Log log(file);
    struct stat st;
    // sizeof a literal counts its zero byte: the newline of the line.
    log.note("first");
    ASSERT_EQ(::fstat(fileno(file), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(sizeof "NOTE: first"));
    log.write(qor::kernel::Severity::error, "two\nlines");
    ASSERT_EQ(::fstat(fileno(file), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(sizeof "NOTE: first" + sizeof "ERROR: two" +
                                             sizeof "       lines"));
    EXPECT_EQ(log.write_error(), 0);
    std::fclose(file);
}

TEST(LogStream, AStreamThatRefusesLinesIsReportedOnce) {
    std::FILE *full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "this system has no /dev/full";
    Log log(full);
    std::vector<int> reported;
    log.on_write_failure([&](int error) { reported.push_back(error); });
    log.note("no room");
    log.note("still none");
    EXPECT_EQ(log.write_error(), ENOSPC);
    EXPECT_EQ(reported, std::vector<int>{ENOSPC});
    std::fclose(full);
}

TEST(LogDiversion, TakesTheLinesItAcceptsAndLeavesTheRest) {
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    qor::kernel::Log log(file);
    std::vector<std::string> diverted;
    log.set_diversion([&](std::string_view line) {
        if (line.find("keep") != std::string_view::npos) return false;
        diverted.emplace_back(line);
        return true;
    });
    log.note("to the handler");
    log.plain("keep in the log");
    log.set_diversion(nullptr);
    log.plain("after");
    std::rewind(file);
    char buffer[256] = {};
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, n), "keep in the log\nafter\n");
    ASSERT_EQ(diverted.size(), 1u);
    EXPECT_EQ(diverted[0], "NOTE: to the handler");
}
