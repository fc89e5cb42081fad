// Data set handles against the host's data engine, in process, with the
// failures the fake kernel can add to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "data/libraries.h"
#include "qorhost/status.h"
#include "support/fake_kernel.h"

namespace {

using fake::block;

// Compares whole lines, so the tests can tell one warning from a repeated one.
int count_lines(const std::vector<std::string> &log, const std::string &line) {
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}

// A fresh WORK library for each test.
class DatasetHandles : public ::testing::Test {
  protected:
    // The directory must exist before the data engine is pointed at it. A failed assertion here
    // keeps the test body from running.
    void SetUp() override {
        char pattern[] = "/tmp/qor-dataset-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work_ = pattern;
        qor::data::set_work_directory(work_.string());
    }
    // Each test's kernel is local to its body, so it is gone, along with the handles its state
    // held, before the files are removed.
    void TearDown() override {
        qor::data::set_work_directory("");
        std::filesystem::remove_all(work_);
    }

    // Makes work.a with x = 1, 2 and s = "one", "two".
    static std::string make_a() {
        // Leaves the member closed with two observations. The text ends in a space so that a test
        // can append more Lua code to it.
        return "local d = qor.open('work.a', 'o') "
               "d:add_vars({{name = 'x', type = 'N'}, {name = 's', type = 'C', length = 5}}) "
               "for i, s in ipairs({'one', 'two'}) do d:append() d:put('x', i) d:put('s', s) "
               "d:update() end d:close() ";
    }

    std::filesystem::path work_;
};

constexpr const char *kLostWarning = "WARNING: Closing WORK.A - handle has gone out of scope.";

// One handle is dropped while open and the other is closed by the script, so only the first may
// warn.
TEST_F(DatasetHandles, AnOpenHandleCollectedWarnsOnceAndClosesItsMember) {
    fake::Kernel k;
    ASSERT_EQ(k.run_step(block(make_a())), 0);
    // make_a closes the member too, so later counts are taken relative to this one.
    int closed = k.members_closed;
    // Each do block ends the scope of its local, leaving the handle unreachable when the collector
    // runs. The second collection can reclaim objects whose finalizers ran in the first.
    ASSERT_EQ(k.run_step(block("do local lost = qor.open('work.a') end "
                               "do local done = qor.open('work.a') done:close() end "
                               "collectgarbage() collectgarbage() print('collected')")),
              0);
    EXPECT_EQ(count_lines(k.log, kLostWarning), 1);
    EXPECT_EQ(k.members_closed, closed + 2) << "each member is closed once";
    int warning = fake::find_line(k.log, kLostWarning);
    // The order of the lines proves that the warning came during the collection and not when the
    // state ended.
    EXPECT_LT(warning, fake::find_line(k.log, "collected"));
    ASSERT_EQ(k.run_step(block("collectgarbage()")), 0);
    EXPECT_EQ(count_lines(k.log, kLostWarning), 1) << "no second warning later";
    EXPECT_EQ(k.members_closed, closed + 2);
}

// The handle is stored in a global, so it survives its step and is still open when the state ends.
TEST_F(DatasetHandles, AHandleStillOpenWhenTheStateEndsIsClosedWithTheWarning) {
    int closed = 0;
    {
        fake::Kernel k;
        ASSERT_EQ(k.run_step(block(make_a() + " kept = qor.open('work.a')")), 0);
        closed = k.members_closed;
        fake::StepInput terminate;
        // Bit 8, value 256, makes this step end the Lua state.
        terminate.flags = 1u << 8;
        k.run_step(terminate);
        EXPECT_EQ(count_lines(k.log, kLostWarning), 1);
        EXPECT_EQ(k.members_closed, closed + 1);
    }
}

TEST_F(DatasetHandles, AFailedNameSplitIsReportedAndTheOpenGoesOn) {
    fake::Kernel k;
    ASSERT_EQ(k.run_step(block(make_a())), 0);
    // Set only after work.a exists, so the failure meets just the open in the next step.
    k.switches.split_fails = true;
    ASSERT_EQ(k.run_step(block("print(tostring(qor.open('work.a')))")), 0);
    int problem = fake::find_line(k.log, "Problem calling znamediv");
    // The report takes two adjacent log lines: the problem, then the name in angle brackets. The
    // search for the second starts at the first.
    EXPECT_GE(problem, 0);
    EXPECT_EQ(fake::find_line(k.log, "<WORK.A>", problem), problem + 1);
}

TEST_F(DatasetHandles, ANumericReadFailureIsLoggedAndRaisedAsItsStatus) {
    fake::Kernel k;
    ASSERT_EQ(k.run_step(block(make_a())), 0);
    k.switches.get_number_fails = QOR_ERR_IO;
    // next moves to the first observation, so the text read gives "one". pcall shows that the
    // raised value is the bare status number and not a message.
    ASSERT_EQ(k.run_step(block("local r = qor.open('work.a') r:next() "
                               "local ok, err = pcall(r.get_value, r, 'x') "
                               "print(ok, type(err), err) "
                               "print(r:get_value('s')) r:close()")),
              0);
    const std::string status = std::to_string(QOR_ERR_IO);
    int logged = fake::find_line(k.log, "ERROR: status " + status);
    ASSERT_GE(logged, 0);
    EXPECT_EQ(fake::find_line(k.log, "false    number    " + status, logged), logged + 1);
    EXPECT_EQ(k.log[static_cast<size_t>(logged) + 2], "one") << "text values are read as before";
}

// A failure while preparing a variable comes back as the result 1 and raises nothing, unlike the
// commit failure in the next test. In both cases no variable is left defined.
TEST_F(DatasetHandles, ADescriptorThatCannotBePreparedEndsAddVarsWithOne) {
    fake::Kernel k;
    k.switches.vardef_init_fails = true;
    ASSERT_EQ(k.run_step(block("local d = qor.open('work.b', 'o') "
                               "print('result', d:add_vars({{name = 'x', type = 'N'}})) "
                               "print('defined', d:nvars()) d:close()")),
              0);
    int failed = fake::find_line(k.log, "xvnamei failed");
    ASSERT_GE(failed, 0);
    EXPECT_EQ(fake::find_line(k.log, "result    1", failed), failed + 1);
    EXPECT_GE(fake::find_line(k.log, "defined    0", failed), 0);
}

TEST_F(DatasetHandles, VariablesThatCannotBeCreatedRaiseAfterTheErrorLine) {
    fake::Kernel k;
    k.switches.vardef_commit_fails = QOR_ERR_IO;
    // The method is passed to pcall as a plain function, so the handle has to be given explicitly
    // as its first argument.
    ASSERT_EQ(k.run_step(block("local d = qor.open('work.b', 'o') "
                               "print(pcall(d.add_vars, d, {{name = 'x', type = 'N'}})) "
                               "print('defined', d:nvars()) d:close()")),
              0);
    std::string line = "ERROR: Problem encountered creating data set. xvpute failed, rc=" +
                       std::to_string(QOR_ERR_IO) + ".";
    int failed = fake::find_line(k.log, line);
    ASSERT_GE(failed, 0);
    EXPECT_EQ(fake::find_line(k.log, "false    xvpute failed", failed), failed + 1);
    EXPECT_GE(fake::find_line(k.log, "defined    0", failed), 0);
    // The definition context was ended: a later definition works.
    k.switches.vardef_commit_fails = 0;
    // In the middle of an argument list a call supplies exactly one value, so add_vars prints as
    // nil on success whether it returns nil or nothing. nvars then gives 1.
    ASSERT_EQ(k.run_step(block("local d = qor.open('work.b', 'o') "
                               "print('again', d:add_vars({{name = 'x', type = 'N'}}), d:nvars()) "
                               "d:close()")),
              0);
    EXPECT_GE(fake::find_line(k.log, "again    nil    1"), 0);
}

TEST_F(DatasetHandles, ReadFailuresOtherThanTheEndAreLoggedAndGiveNil) {
    fake::Kernel k;
    ASSERT_EQ(k.run_step(block(make_a())), 0);
    // Reading an output member is refused by the host: a failure, not the end.
    ASSERT_EQ(
        k.run_step(block("local d = qor.open('work.c', 'o') print('next', d:next()) d:close() "
                         "local r = qor.open('work.a') r:next() r:next() "
                         "print('end', r:next()) r:close()")),
        0);
    int refused = fake::find_line(k.log, "ERROR: status " + std::to_string(QOR_ERR_WRONG_MODE));
    ASSERT_GE(refused, 0);
    EXPECT_EQ(fake::find_line(k.log, "next    nil", refused), refused + 1);
    // Both observations were consumed by the two earlier calls, so the third meets the end. That
    // gives nil just like the refused read, and only the missing error line tells them apart.
    int end = fake::find_line(k.log, "end    nil");
    ASSERT_GE(end, 0);
    EXPECT_EQ(k.log[static_cast<size_t>(end) - 1].rfind("ERROR", 0), std::string::npos)
        << "the end of the data writes nothing";
}

// The first count is 2^31, just past a signed 32-bit integer. The last is 2^53 + 1, which a double
// cannot hold, so the nearest even value 9007199254740992 is expected. The format prints all
// digits without an exponent, and both ways of asking must agree.
TEST_F(DatasetHandles, ObservationCountsBeyond32BitsAreExact) {
    fake::Kernel k;
    ASSERT_EQ(k.run_step(block(make_a())), 0);
    struct Case {
        int64_t count;
        const char *text;
    };
    for (const Case &c : {Case{2147483648LL, "2147483648"}, Case{3000000000LL, "3000000000"},
                          Case{(1LL << 53) + 1, "9007199254740992"}}) {
        // Overrides the count the host reports; the member itself still has two observations.
        k.switches.observation_count = c.count;
        ASSERT_EQ(k.run_step(block("local r = qor.open('work.a') "
                                   "print(string.format('%.0f %.0f', r:nobs(), r:attr('nobs'))) "
                                   "r:close()")),
                  0);
        EXPECT_EQ(k.log.back(), std::string(c.text) + " " + c.text);
    }
}

}  // namespace

TEST_F(DatasetHandles, CloseGivesTheHostsStatusAndZeroOnceClosed) {
    fake::Kernel k;
    ASSERT_EQ(
        k.run_step(block(make_a() + "local r = qor.open('work.a') print('closed', r:close())")), 0);
    EXPECT_GE(fake::find_line(k.log, "closed    0"), 0);
    // The failing close hands back the host's status but still marks the handle closed. The second
    // call therefore gives 0 although the switch is still set.
    k.switches.close_fails = QOR_ERR_IO;
    ASSERT_EQ(k.run_step(block("local d = qor.open('work.a', 'u') "
                               "print('first', d:close()) print('again', d:close())")),
              0);
    EXPECT_GE(fake::find_line(k.log, "first    " + std::to_string(QOR_ERR_IO)), 0);
    EXPECT_GE(fake::find_line(k.log, "again    0"), 0) << "a closed handle reaches no host";
}
