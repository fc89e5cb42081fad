// Views read through their definition and refuse writers; a damaged view
// is refused; member locks hold across processes and end with the process
// that holds them.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "data/catalog.h"
#include "data/names.h"
#include "data/views.h"
#include "data_test_support.h"

namespace qor::data::testing {
namespace {

// Each test starts with work.src, whose x runs from 1 to 4 and s from a to d, as the source for
// its views.
class ViewTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        make_member("work.src", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    }

    // Only fills in a definition over work.src. Nothing is stored or checked until a test passes
    // it to create_view.
    ViewDefinition over_src(std::string where, std::vector<std::string> keep = {}) {
        ViewDefinition v;
        v.source_libref = "WORK";
        v.source_member = "SRC";
        v.where = std::move(where);
        v.keep = std::move(keep);
        return v;
    }

    // Writes the text straight to the view's file, past the checks of create_view. The stream is a
    // temporary, so the file is closed before the test opens it.
    void write_view_file(const std::string &name, const std::string &text) {
        std::ofstream(root / "work" / (name + ".qview")) << text;
    }
};

TEST_F(ViewTest, InputReadsThroughTheDefinitionAndTheCallersOptions) {
    ASSERT_EQ(create_view("WORK", "V", over_src("x > 1", {"x"})), QOR_OK);
    // The caller's clause narrows the view's own and does not replace it: x < 4 on top of x > 1
    // gives 2 and 3, without the 1 that the source holds.
    struct Case {
        const char *options;
        std::vector<double> expected;
    } cases[] = {
        {"", {2, 3, 4}},
        {"where=(x < 4)", {2, 3}},
        {"keep=x", {2, 3, 4}},
    };
    for (const Case &c : cases) EXPECT_EQ(read_x("work.v", c.options), c.expected) << c.options;

    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "work.v", QOR_OPEN_INPUT), QOR_OK);
    int32_t count = 0;
    R->member_nvars(m, &count);
    EXPECT_EQ(count, 1);  // s is not kept
    R->close_member(m, 0);
    // Names outside the view are refused, as on a data member.
    EXPECT_EQ(open(m, "work.v", QOR_OPEN_INPUT, "keep=s"), QOR_ERR_VARIABLE_NOT_FOUND);
    // s exists in work.src, but the view keeps only x, so neither keep= nor where= may reach
    // through to it.
    EXPECT_EQ(open(m, "work.v", QOR_OPEN_INPUT, "where=(s = 'a')"), QOR_ERR_WHERE_VARIABLE);
}

TEST_F(ViewTest, WritersAreRefusedAndTheMemberStaysIntact) {
    ASSERT_EQ(create_view("WORK", "V", over_src("")), QOR_OK);
    qor_member *m = nullptr;
    for (uint32_t mode : {QOR_OPEN_OUTPUT, QOR_OPEN_UPDATE, QOR_OPEN_VERSIONED})
        EXPECT_EQ(open(m, "work.v", mode), QOR_ERR_VIEW_READ_ONLY) << std::hex << mode;
    EXPECT_EQ(read_x("work.src"), (std::vector<double>{1, 2, 3, 4}));
    // A view cannot take the name of a data member.
    EXPECT_EQ(create_view("WORK", "SRC", over_src("")), QOR_ERR_VIEW_NAME_TAKEN);
    EXPECT_EQ(read_x("work.src"), (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(ViewTest, DefinitionsThatCannotBeReadAreRefused) {
    // Each definition has one thing wrong, and create_view must find it before the view is stored.
    // The view file is made of lines, so a line break in the clause could otherwise slip in a KEEP
    // line of its own.
    struct Case {
        const char *what;
        ViewDefinition view;
        qor_status expected;
    } cases[] = {
        {"missing source", [] { ViewDefinition v; v.source_libref = "WORK"; v.source_member = "NONE"; return v; }(),
         QOR_ERR_MEMBER_NOT_FOUND},
        {"unknown variable in the clause", over_src("y > 1"), QOR_ERR_WHERE_VARIABLE},
        {"bad clause", over_src("x >"), QOR_ERR_WHERE_SYNTAX},
        {"kept variable not there", over_src("", {"nosuch"}), QOR_ERR_VARIABLE_NOT_FOUND},
        {"line break in the clause", over_src("x > 1\nKEEP s"), QOR_ERR_WHERE_SYNTAX},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(create_view("WORK", "V", c.view), c.expected) << c.what;
        // A refusal must leave no view behind. All cases use the name V, so a leftover would also
        // show in the cases after it.
        EXPECT_NE(member_exists("WORK", "V", "VIEW"), QOR_OK) << c.what;
    }
}

TEST_F(ViewTest, DamagedViewFilesAreRefused) {
    // A sound file starts with the line QORVIEW 1 and names its source as libref and member. The
    // texts fail at successive points of that form.
    const char *texts[] = {
        "",
        "not a view\n",
        "QORVIEW 1\n",                              // no source
        "QORVIEW 1\nSOURCE src\n",                  // one-level source
        "QORVIEW 1\nSOURCE WORK.SRC\nCOLOUR red\n",  // unknown line
        "QORVIEW 1\nSOURCE WORK.SRC\nKEEP 9x\n",     // bad variable name
        "QORVIEW 1\nSOURCE ../x.SRC\n",             // not a name
    };
    for (const char *text : texts) {
        write_view_file("bad", text);
        qor_member *m = nullptr;
        EXPECT_EQ(open(m, "work.bad", QOR_OPEN_INPUT), QOR_ERR_MEMBER_DAMAGED) << text;
        // A refused open leaves the handle null, so a null test tells whether there is a member to
        // close.
        EXPECT_EQ(m, nullptr);
    }
}

TEST_F(ViewTest, DeletionByTypeAndListing) {
    ASSERT_EQ(create_view("WORK", "V", over_src("")), QOR_OK);
    qor_member_list *list = nullptr;
    ASSERT_EQ(list_members("WORK", "VIEW", list), QOR_OK);
    // work.src is there too but is a data member, so the list for VIEW has one entry. The count is
    // asserted before the first entry is used.
    ASSERT_EQ(list->count, 1u);
    EXPECT_EQ(name_text(list->entries[0].name), "V");
    // The caller gives the list back, and only after the last use of its entries.
    free_member_list(list);
    // The type is part of the name looked up: V exists as a view, so asking for V as DATA finds
    // nothing and removes nothing.
    EXPECT_EQ(delete_member("WORK", "V", "DATA"), QOR_ERR_MEMBER_NOT_FOUND);
    EXPECT_EQ(delete_member("WORK", "V", "VIEW"), QOR_OK);
    EXPECT_EQ(member_exists("WORK", "V", "VIEW"), QOR_ERR_MEMBER_NOT_FOUND);
    EXPECT_EQ(read_x("work.src"), (std::vector<double>{1, 2, 3, 4}));
}

// A child process takes the lock, tells the parent through a pipe, and
// waits to be killed.
class LockTest : public DataTest {
protected:
    // -1 means that there is no child to clean up.
    pid_t child = -1;

    void TearDown() override {
        // The test for a positive number matters: kill with -1 would signal every process the user
        // may signal. The wait collects the dead child, so no zombie stays behind.
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        DataTest::TearDown();
    }

    void lock_in_child(const char *member) {
        int fds[2];
        // Made before the fork, so that both processes hold its ends.
        ASSERT_EQ(::pipe(fds), 0);
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            // The child sends its result as one byte, because a failed expectation in its copy of
            // the test would not reach the parent.
            char result = lock_member("WORK", member, QOR_LOCK_ACQUIRE) == QOR_OK ? 'y' : 'n';
            (void)!::write(fds[1], &result, 1);
            // The child must never leave this function, or it would run the rest of the test and
            // its TearDown as well. pause returns after a handled signal, hence the loop.
            for (;;) ::pause();
        }
        ::close(fds[1]);
        char result = 0;
        // Waits until the child has tried the lock, so the lock is held when this function
        // succeeds. The parent has closed its own write end, so a child that dies early gives 0
        // bytes here and not an endless wait.
        ASSERT_EQ(::read(fds[0], &result, 1), 1);
        ::close(fds[0]);
        ASSERT_EQ(result, 'y');
    }
};

TEST_F(LockTest, AMemberLockedByAnotherProcessIsRefusedUntilThatProcessDies) {
    make_member("work.a", {{1, "a"}});
    lock_in_child("A");
    qor_member *m = nullptr;
    // The lock keeps out the three modes that write, while reading goes on.
    struct Case {
        uint32_t mode;
        qor_status expected;
    } cases[] = {
        {QOR_OPEN_OUTPUT, QOR_ERR_MEMBER_LOCKED},
        {QOR_OPEN_UPDATE, QOR_ERR_MEMBER_LOCKED},
        {QOR_OPEN_VERSIONED, QOR_ERR_MEMBER_LOCKED},
        {QOR_OPEN_INPUT, QOR_OK},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(open(m, "work.a", c.mode), c.expected) << std::hex << c.mode;
        if (m) R->close_member(m, 0);
    }
    EXPECT_EQ(delete_member("WORK", "A", "DATA"), QOR_ERR_MEMBER_LOCKED);
    EXPECT_EQ(lock_member("WORK", "A", QOR_LOCK_ACQUIRE), QOR_ERR_MEMBER_LOCKED);
    EXPECT_EQ(read_x("work.a"), (std::vector<double>{1}));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child is already collected. Its number may be given to another process, which TearDown
    // must not kill.
    child = -1;
    // Nobody released the lock: it ended with its process.
    ASSERT_EQ(open(m, "work.a", QOR_OPEN_UPDATE), QOR_OK);
    R->close_member(m, 0);
    EXPECT_EQ(lock_member("WORK", "A", QOR_LOCK_ACQUIRE), QOR_OK);
    EXPECT_EQ(lock_member("WORK", "A", QOR_LOCK_RELEASE), QOR_OK);
    // One release undoes one acquire, so a second finds no lock to give up.
    EXPECT_EQ(lock_member("WORK", "A", QOR_LOCK_RELEASE), QOR_ERR_NOT_LOCKED);
}

TEST_F(LockTest, WithinOneProcessAMemberHasOneWriter) {
    make_member("work.a", {{1, "a"}});
    ASSERT_EQ(lock_member("WORK", "A", QOR_LOCK_ACQUIRE), QOR_OK);
    qor_member *first = nullptr, *second = nullptr;
    ASSERT_EQ(open(first, "work.a", QOR_OPEN_UPDATE), QOR_OK);  // the holder may write
    // The lock belongs to this process and does not stand in the way. The open writer does, so the
    // status is in use and not locked.
    EXPECT_EQ(open(second, "work.a", QOR_OPEN_OUTPUT), QOR_ERR_MEMBER_IN_USE);
    EXPECT_EQ(delete_member("WORK", "A", "DATA"), QOR_ERR_MEMBER_IN_USE);
    R->close_member(first, 0);
    EXPECT_EQ(lock_member("WORK", "A", QOR_LOCK_RELEASE), QOR_OK);
    // Deleting works once the writer is closed and the lock released.
    EXPECT_EQ(delete_member("WORK", "A", "DATA"), QOR_OK);
}

}  // namespace
}  // namespace qor::data::testing
