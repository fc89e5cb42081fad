#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kernel/host.h"
#include "kernel/step_control.h"

namespace {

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
    EXPECT_EQ(step->at_session_end(record, a), 0);  // already there
    EXPECT_NE(step->at_session_end(nullptr, a), 0);
    host.end_session();
    EXPECT_EQ(calls, "ba");
    host.end_session();
    EXPECT_EQ(calls, "ba") << "each runs once";
    std::fclose(sink);
}
