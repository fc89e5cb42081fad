/*
 * Follows a session to its end through the step routines of a host. Functions registered for the
 * end run when the host ends the session, a module's request to end is held until then, and a step
 * that throws for lack of memory becomes a return code and a log line. Each test builds its own
 * host over a temporary file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>

#include "kernel/host.h"
#include "kernel/step_control.h"

namespace {

// Shared by the tests' callbacks: each call appends its data, so the string shows both which ran
// and in what order.
std::string calls;
void record(void *data) { calls += static_cast<const char *>(data); }

}  // namespace

TEST(SessionEnd, RegisteredFunctionsRunOnceNewestFirst) {
    std::FILE *sink = std::tmpfile();
    qor::kernel::Host host(qor::kernel::HostSettings{"UTF-8", sink, sink});
    const qor_step_routines *step = host.kernel().step;
    static char a[] = "a", b[] = "b";
    calls.clear();
    EXPECT_EQ(step->at_session_end(record, a), 0);
    EXPECT_EQ(step->at_session_end(record, b), 0);
    // Function and data together identify an entry: `record` with `b` was new, `record` with `a`
    // is not. The repeat succeeds but neither adds a call nor moves the entry, or the result would
    // be "bab"-like or "ab" instead of "ba".
    EXPECT_EQ(step->at_session_end(record, a), 0);  // already there
    EXPECT_NE(step->at_session_end(nullptr, a), 0);
    host.end_session();
    EXPECT_EQ(calls, "ba");
    host.end_session();
    EXPECT_EQ(calls, "ba") << "each runs once";
    std::fclose(sink);
}

TEST(SessionEnd, AModuleMayAskForTheSessionToEnd) {
    std::FILE *sink = std::tmpfile();
    qor::kernel::Host host(qor::kernel::HostSettings{"UTF-8", sink, sink});
    const qor_step_routines *step = host.kernel().step;
    EXPECT_FALSE(qor::kernel::session_end_requested());
    step->end_session(5);
    step->end_session(7);  // the first request holds
    EXPECT_TRUE(qor::kernel::session_end_requested());
    EXPECT_EQ(qor::kernel::requested_exit_status(), 5);
    host.end_session();
    EXPECT_FALSE(qor::kernel::session_end_requested()) << "it ends with its session";
    std::fclose(sink);
}

namespace {
void step_out_of_memory() { throw std::bad_alloc(); }
}  // namespace

TEST(SessionEnd, AStepThatRunsTheHostOutOfMemoryIsStopped) {
    std::FILE *sink = std::tmpfile();
    qor::kernel::Host host(qor::kernel::HostSettings{"UTF-8", sink, sink});
    // The exception must not leave the call: it comes back as this code, with one error logged.
    EXPECT_EQ(qor::kernel::call_step_function(step_out_of_memory), 1012);
    EXPECT_EQ(host.log().error_count(), 1);
    std::fflush(sink);
    // A stream just written to must be flushed or repositioned before it is read.
    std::rewind(sink);
    char line[200] = {};
    ASSERT_NE(std::fgets(line, sizeof line, sink), nullptr);
    EXPECT_EQ(std::string(line), "ERROR: The host ran out of memory; the step is stopped.\n");
    EXPECT_FALSE(qor::kernel::step_running());
    std::fclose(sink);
}
