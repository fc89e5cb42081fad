// qorcore.submit against a kernel that counts what the module asks of it.
#include <gtest/gtest.h>

#include "support/fake_kernel.h"

using fake::block;

// Three submits in one step, with 1 passed only by the last, share one begin, one end and one run.
TEST(CodeSubmission, TheStreamOpensOncePerStepThatSubmits) {
    fake::Kernel k;
    EXPECT_EQ(k.run_step(block("qorcore.submit('a', 0) qorcore.submit('b', 0) qorcore.submit('', 1)")), 0);
    EXPECT_EQ(k.submit_begins, 1);
    EXPECT_EQ(k.submit_ends, 1);
    EXPECT_EQ(k.submit_runs, 1);
    EXPECT_EQ(k.submitted, (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(k.line_cells, (std::vector<uint32_t>{1024, 1024, 1024}));

    // The counters add up over the steps of one kernel, so values still at 1 show that this step
    // added nothing.
    EXPECT_EQ(k.run_step(block("x = 1")), 0);
    EXPECT_EQ(k.submit_begins, 1) << "a step that submits nothing opens no stream";
    EXPECT_EQ(k.submit_ends, 1);
}

// Neither failure changes the step's status of 0. The run count is checked once at the end and
// covers both steps.
TEST(CodeSubmission, BufferingAndStagingFailuresAreLoggedAndNothingRuns) {
    fake::Kernel k;
    k.switches.buffer_fails = true;
    EXPECT_EQ(k.run_step(block("qorcore.submit('a', 1) print('goes on')")), 0);
    EXPECT_GE(fake::find_line(k.log, "xalbufs failed"), 0);
    EXPECT_EQ(k.log.back(), "goes on");
    // Clears the first failure, so that the second step meets only the staging one.
    k.switches = {};
    k.switches.stage_fails = true;
    EXPECT_EQ(k.run_step(block("qorcore.submit('a', 1)")), 0);
    EXPECT_GE(fake::find_line(k.log, "xalstup failed"), 0);
    EXPECT_EQ(k.submit_runs, 0);
}
