// Submission handles: queued lines run in order as one batch, nested runs
// get their own run level and give the previous one back.
#include <string>
#include <vector>

#include "lang_fixture.h"
#include "qorhost/macro.h"
#include "qorhost/status.h"
#include "qorhost/submit.h"

namespace qor::lang::testing {

namespace {

// Drives the submission routines the way a module does: create a handle, queue pieces of code on
// it, run them as one batch and free the handle. The tests look at the log, the macro variables
// and the task's session and run level to see what a batch did and what it left behind. A
// recursive test procedure submits itself through the same calls and notes any state that a nested
// run failed to give back. When a handle is made current, the session it replaced has to be kept
// and put back before the handle is freed.
const qor_submit_routines &submit() {
    return *kernel::Host::current().kernel().submit;
}
// Gives a reference to the live task, so reading a field again after a nested run shows its value
// at that moment.
qor_task &task() {
    return kernel::Host::current().task();
}

// Queues one piece of code on a handle as a module does: buffer, then stage.
qor_status queue(qor_session *handle, const std::string &text) {
    qor_submit_line line{};
    // Buffering fills line.buffered, which staging then needs; a line with nothing buffered is
    // refused with QOR_ERR_BAD_ARGUMENT. A failed call returns here, before the cell pointer is
    // used.
    qor_status status = submit().buffer_line(handle, text.data(), text.size(), &line.buffered);
    if (status != QOR_OK) return status;
    *line.buffered.cell = 1024;
    return submit().stage_line(handle, &line);
}

// A procedure that submits itself again until it is `limit` levels deep,
// checking the run level and session around every nested run.
struct Nesting {
    int limit = 0;
    // The number of nest_step calls now active. Each way out of the step lowers it again,
    // including the early return when no handle could be created.
    int depth = 0;
    int deepest = 0;
    // Problems noted inside the nested steps, for the test to check once the outermost run has
    // returned.
    std::vector<std::string> faults;
};
// Global because the procedure is a plain function; the fixture resets it before each test.
Nesting nesting;

int32_t nest_step(const ProcedureCall &) {
    // Both pointers are remembered before anything is submitted, so they can be compared with the
    // task's after the nested batch.
    qor_run_level *level = task().run_level;
    qor_session *session = task().session;
    int depth = ++nesting.depth;
    nesting.deepest = std::max(nesting.deepest, depth);
    // The first level is exempt. From the second on, the run level must have a parent and must not
    // offer a session slot.
    if (depth > 1 && (level->session_slot != nullptr || level->parent == nullptr))
        nesting.faults.push_back("level " + std::to_string(depth) +
                                 " offers a slot or has no parent");
    // The deepest call submits nothing. With a limit of 25, levels 1 to 24 submit, so the last
    // message is "depth 24 submits".
    if (depth < nesting.limit) {
        qor_session *handle = nullptr;
        if (submit().create_handle(level->owner, level, "NESTED", 6, 1024, &handle) != QOR_OK) {
            nesting.faults.push_back("no handle at " + std::to_string(depth));
            --nesting.depth;
            return 1012;
        }
        qor_status error = 0;
        // The handle becomes the task's session before the batch starts, and the one it replaces
        // is kept for restoring below.
        qor_session *previous = submit().set_current_handle(1, handle, &error);
        submit().begin(handle, 0, 0, 0);
        // These pieces form one batch, and its PROC statement calls nest_step again one level
        // deeper before run returns.
        queue(handle, "%put depth " + std::to_string(depth) + " submits;");
        queue(handle, "proc nest;");
        queue(handle, "run;");
        submit().run(handle, 0);
        // Checked straight after the run and before anything is put back by hand, so it tests what
        // run itself restores. The session should still be the handle made current above.
        if (task().run_level != level)
            nesting.faults.push_back("run level not restored at " + std::to_string(depth));
        if (task().session != handle)
            nesting.faults.push_back("session not restored at " + std::to_string(depth));
        submit().end(handle);
        // The earlier session goes back before the handle is freed, so the task is not left
        // pointing at a freed session.
        submit().set_current_handle(1, previous, &error);
        submit().free_handle(handle);
    }
    if (task().session != session)
        nesting.faults.push_back("session changed at " + std::to_string(depth));
    --nesting.depth;
    return 0;
}

class SubmitTest : public LangTest {
  protected:
    SubmitTest() {
        nesting = Nesting{};
        language().procedures().add("NEST", nest_step);
    }
};

}  // namespace

TEST_F(SubmitTest, QueuedLinesRunInOrderAsOneBatch) {
    qor_session *handle = nullptr;
    // The second argument is the parent. This test passes a run level; others pass null or another
    // handle.
    ASSERT_EQ(submit().create_handle(nullptr, &host_.session_level(), "CMPSUBM", 7, 1024, &handle),
              QOR_OK);
    ASSERT_NE(handle, nullptr);
    uint64_t begins = language().sessions().begins();
    EXPECT_EQ(submit().begin(handle, 0, 0, 0), QOR_OK);
    EXPECT_EQ(language().sessions().begins(), begins + 1);
    // A statement that spans pieces only works when the pieces run together.
    EXPECT_EQ(queue(handle, "%put first;"), QOR_OK);
    EXPECT_EQ(queue(handle, "%let sum = %eval(1"), QOR_OK);
    EXPECT_EQ(queue(handle, "+ 2);"), QOR_OK);
    EXPECT_EQ(queue(handle, "%put sum=&sum;"), QOR_OK);
    EXPECT_EQ(find("first"), -1);  // nothing runs before run
    EXPECT_EQ(submit().run(handle, 0), QOR_OK);
    // Positions in the log show the order. The value 3 appears only if the two pieces of the %let
    // were joined into %eval(1+ 2).
    int first = find("first"), sum = find("sum=3");
    EXPECT_GE(first, 0) << log_text();
    EXPECT_GT(sum, first) << log_text();
    // The queue is empty afterwards: a second run runs nothing again.
    log_.clear();
    EXPECT_EQ(submit().run(handle, 0), QOR_OK);
    EXPECT_EQ(find("first"), -1);
    EXPECT_EQ(submit().end(handle), QOR_OK);
    submit().free_handle(handle);
}

TEST_F(SubmitTest, SubmittedLinesAreEchoedAndNumberedOnFromTheSession) {
    std::string error;
    language().options().set("SOURCE", "1", error);
    // This statement takes line number 1 of the session, so the submitted line is expected as
    // number 2.
    run("%put one;\n");
    qor_session *handle = nullptr;
    ASSERT_EQ(submit().create_handle(nullptr, nullptr, "X", 1, 0, &handle), QOR_OK);
    queue(handle, "%put two;");
    // Here run is called without begin or end around it, and the queued line still executes.
    submit().run(handle, 0);
    EXPECT_TRUE(logged("2     %put two;")) << log_text();
    submit().free_handle(handle);
}

TEST_F(SubmitTest, NestedRunsRestoreTheRunLevelTwentyFiveDeep) {
    nesting.limit = 25;
    qor_run_level *outer = task().run_level;
    qor_session *session = task().session;
    run("proc nest;\nrun;\n%put back at the top;\n");
    EXPECT_EQ(nesting.deepest, 25);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(nesting.faults.empty()) << nesting.faults.front();
    EXPECT_EQ(task().run_level, outer);
    EXPECT_EQ(task().session, session);
    EXPECT_GE(find("depth 24 submits"), 0) << log_text();
    EXPECT_GT(find("back at the top"), find("depth 24 submits"));
    EXPECT_EQ(macro("SYSERR"), "0");
    // The one session left is the host's own.
    EXPECT_EQ(language().sessions().count(), 1u);  // every nested handle was freed
}

TEST_F(SubmitTest, ANestedFailureIsSeenInSyserrByTheSubmitter) {
    qor_session *handle = nullptr;
    ASSERT_EQ(submit().create_handle(nullptr, nullptr, "X", 1, 0, &handle), QOR_OK);
    queue(handle, "proc nosuchproc; run;");
    submit().run(handle, 0);
    // SYSERR is read through the environment that belongs to the handle, as the submitter would do
    // it. The text returned is released with the same environment after it has been compared.
    qor_macro_env *env = kernel().macro->env(handle);
    char *text = nullptr;
    size_t length = 0;
    char work[256];
    ASSERT_EQ(kernel().macro->get_text(env, "syserr", 6, &text, &length, 78, work), 0);
    EXPECT_EQ(std::string(text, length), "3000");
    kernel().macro->free_text(env, text);
    // The next batch starts afresh: a clean batch leaves SYSERR at 0.
    queue(handle, "%let fine = yes;");
    submit().run(handle, 0);
    EXPECT_EQ(macro("SYSERR"), "0");
    EXPECT_EQ(macro("SYSCC"), "3000");  // SYSCC keeps the highest code
    submit().free_handle(handle);
}

TEST_F(SubmitTest, HandlesRefuseWhatTheyDoNotKnow) {
    // The address of a local int stands for a pointer that the host never gave out.
    int not_a_handle = 0;
    qor_session *out = nullptr;
    EXPECT_EQ(submit().create_handle(nullptr, &not_a_handle, "X", 1, 0, &out), QOR_ERR_BAD_HANDLE);
    EXPECT_EQ(out, nullptr);
    auto *fake = reinterpret_cast<qor_session *>(&not_a_handle);
    qor_status error = 0;
    // The previous session is the return value here, so the refusal is reported through the error
    // argument while null comes back.
    EXPECT_EQ(submit().set_current_handle(1, fake, &error), nullptr);
    EXPECT_EQ(error, QOR_ERR_BAD_HANDLE);
    EXPECT_EQ(submit().run(fake, 0), QOR_ERR_BAD_HANDLE);
    EXPECT_EQ(submit().begin(fake, 0, 0, 0), QOR_ERR_BAD_HANDLE);
    qor_submit_line line{};
    EXPECT_EQ(submit().stage_line(task().session, &line),
              QOR_ERR_BAD_ARGUMENT);       // nothing buffered
    submit().free_handle(task().session);  // the host's own session is never freed
    EXPECT_NE(kernel().macro->env(task().session), nullptr);
}

TEST_F(SubmitTest, FreeingAHandleFreesItsChildrenAndEndDropsUnrunLines) {
    qor_session *parent = nullptr, *child = nullptr;
    ASSERT_EQ(submit().create_handle(nullptr, nullptr, "P", 1, 0, &parent), QOR_OK);
    // Passing the first handle as parent ties the child to it, which the later free relies on.
    ASSERT_EQ(submit().create_handle(nullptr, parent, "C", 1, 0, &child), QOR_OK);
    void *target = submit().print_target(child);
    ASSERT_NE(target, nullptr);
    EXPECT_NE(kernel().macro->env(target), nullptr);  // a print target has an environment too
    queue(child, "%put never;");
    // One line was staged and never run, so end still succeeds but warns with the count.
    EXPECT_EQ(submit().end(child), QOR_OK);
    EXPECT_NE(find("WARNING: 1 submitted lines were never run"), -1) << log_text();
    submit().free_handle(parent);
    // Neither the child nor its print target was freed directly, so the null answers show that
    // freeing the parent removed both.
    EXPECT_EQ(kernel().macro->env(child), nullptr);
    EXPECT_EQ(kernel().macro->env(target), nullptr);
    EXPECT_EQ(submit().print_target(child), nullptr);
}

TEST_F(SubmitTest, SetCurrentHandleSwapsTheTaskSession) {
    qor_session *handle = nullptr;
    ASSERT_EQ(submit().create_handle(nullptr, nullptr, "X", 1, 0, &handle), QOR_OK);
    qor_status error = 1;
    qor_session *previous = submit().set_current_handle(1, handle, &error);
    EXPECT_EQ(error, QOR_OK);
    EXPECT_EQ(previous, &host_.session());
    EXPECT_EQ(task().session, handle);
    // The current macro environment follows the task's session without a separate call.
    EXPECT_EQ(kernel().macro->current_env(), kernel().macro->env(handle));
    // Each call returns the session it replaced, so handing back the saved one restores the start
    // and yields the handle.
    EXPECT_EQ(submit().set_current_handle(1, previous, &error), handle);
    EXPECT_EQ(task().session, &host_.session());
    submit().free_handle(handle);
}

}  // namespace qor::lang::testing
