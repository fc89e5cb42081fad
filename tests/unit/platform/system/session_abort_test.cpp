/*
 * Checks how aborting a session ends the process: which exit status a code becomes, which line
 * reaches standard error, and which registered cleanups run. Because abort does not return, each
 * call to it is made inside EXPECT_EXIT, in a child process whose status and error output the
 * parent then compares. A cleanup's effect would be lost with the child's memory, so it travels
 * back through a file whose path both processes share.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/host.h"
#include "system/system_routines.h"
#include "system/session_abort.h"

namespace {

const qor_system_routines &routines() {
    return *qor::system::system_routines();
}

// Named by the test before the child is made, so that parent and child agree.
std::string &marker_path() {
    static std::string path;
    return path;
}

// Appending lets the file record the order of the calls. The stream is a temporary, so it is
// flushed and closed before the function returns and the process ends.
void write_marker(void *text) {
    std::ofstream(marker_path(), std::ios::app) << static_cast<const char *>(text);
}

}  // namespace

TEST(SessionAbort, ExitStatusIsTheCodeWhenItFitsInAByte) {
    // Codes outside 0 to 255 become 255. Keeping only the low byte would turn 256 into 0, which
    // reads as success.
    struct Case {
        int32_t code;
        int status;
    } cases[] = {{0, 0}, {3, 3}, {255, 255}, {256, 255}, {-1, 255}, {INT32_MIN, 255}};
    for (const Case &c : cases) EXPECT_EQ(qor::system::exit_status_of_abort(c.code), c.status);
}

using SessionAbortDeathTest = ::testing::Test;

TEST_F(SessionAbortDeathTest, AbortWritesAnErrorLineAndEndsTheProcessWithTheCode) {
    EXPECT_EXIT(
        {
            qor::kernel::Host host;  // its log goes to standard error
            routines().abort(7, 1);
        },
        ::testing::ExitedWithCode(7),
        "ERROR: The session was aborted at the request of the running step, with exit code 7\\.");
}

TEST_F(SessionAbortDeathTest, FlagZeroWritesANote) {
    EXPECT_EXIT(
        {
            qor::kernel::Host host;
            routines().abort(0, 0);
        },
        ::testing::ExitedWithCode(0),
        "NOTE: The session was ended at the request of the running step, with exit code 0\\.");
    // The message carries the resulting status, 255, not the requested 300.
    EXPECT_EXIT(routines().abort(300, 1), ::testing::ExitedWithCode(255),
                "ERROR: The session was aborted .* exit code 255\\.");
}

TEST_F(SessionAbortDeathTest, CleanupsRunNewestFirstAndRemovedOnesDoNot) {
    marker_path() =
        (std::filesystem::temp_directory_path() / ("qor_abort_marker_" + std::to_string(getpid())))
            .string();
    // A leftover file would be appended to and spoil the comparison.
    std::filesystem::remove(marker_path());
    static char a[] = "a", b[] = "b", c[] = "c";
    // Removal must match the argument too, since the function is the same in all three. With b
    // gone, newest first leaves c, then a.
    EXPECT_EXIT(
        {
            qor::system::add_abort_cleanup(write_marker, a);
            qor::system::add_abort_cleanup(write_marker, b);
            qor::system::add_abort_cleanup(write_marker, c);
            qor::system::remove_abort_cleanup(write_marker, b);
            routines().abort(4, 1);
        },
        ::testing::ExitedWithCode(4), "aborted");
    std::ifstream in(marker_path());
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "ca");
    std::filesystem::remove(marker_path());
}
