// What a writer may say of the member it produced (sort order, abandon),
// and renaming members in place.
#include "data/output_control.h"

#include "data/member_rename.h"
#include "data_test_support.h"

using namespace qor::data::testing;

namespace {

class OutputControlTest : public DataTest {
  protected:
    // The sort information of a member as a reader sees it.
    std::string sort_of(const std::string &name, uint16_t &flags) {
        qor_member *m = nullptr;
        if (open(m, name, QOR_OPEN_INPUT) != QOR_OK) return "<none>";
        qor_sort_info sort{};
        R->member_info(m, QOR_INFO_SORT, &sort);
        std::string keys;
        for (int32_t i = 0; i < sort.key_count; ++i) {
            qor_variable v;
            // The sign of a key carries the direction and its size the variable number. A key of
            // -1 looks up variable 1 and puts '-' before its name, which gives "-y" once x is
            // stored as y.
            R->variable_info(m, sort.keys[i] < 0 ? -sort.keys[i] : sort.keys[i], &v);
            if (!keys.empty()) keys += ' ';
            if (sort.keys[i] < 0) keys += '-';
            keys.append(v.name, static_cast<size_t>(v.name_length));
        }
        flags = sort.flags;
        R->close_member(m, 0);
        return keys;
    }
};

}  // namespace

TEST_F(OutputControlTest, RecordsAStrongSortOrderUpToTheFirstKeyNotStored) {
    // Each case holds the options of the open, the keys as the writer names them, the text sort_of
    // must give back, and the stored flags.
    const struct {
        const char *options;
        std::vector<std::string> keys;
        const char *expected;
        uint16_t flags;
    } cases[] = {
        {"", {"s", "-x"}, "s -x", QOR_SORT_STRONG},
        // Dropped at close: the order holds for the keys before it only.
        {"drop=s", {"x", "s"}, "x", QOR_SORT_STRONG},
        {"drop=s", {"s", "x"}, "", 0},
        // The caller's names find the stored, renamed variables.
        {"rename=(x=y)", {"-x"}, "-y", QOR_SORT_STRONG},
        // SORTEDBY= given with the member wins (and is weak).
        {"sortedby=x", {"s"}, "x", QOR_SORT_WEAK},
    };
    // Every case writes the same member, so each pass replaces the one before and must not inherit
    // its sort order.
    for (const auto &c : cases) {
        qor_member *m = nullptr;
        ASSERT_EQ(open(m, "work.o", QOR_OPEN_OUTPUT, c.options), QOR_OK) << c.options;
        define(m, {{"x", QOR_TYPE_NUMERIC, 8}, {"s", QOR_TYPE_CHARACTER, 6}});
        // The call reports success even where the first key is dropped or SORTEDBY= wins. What
        // became of the order shows only in the stored member, after the close.
        EXPECT_EQ(qor::data::record_sort_order(m, c.keys), QOR_OK);
        ASSERT_EQ(R->close_member(m, 0), QOR_OK);
        // The case without an order expects 0, so a start of 99 shows that sort_of really stored
        // the flags.
        uint16_t flags = 99;
        EXPECT_EQ(sort_of("work.o", flags), c.expected) << c.options;
        EXPECT_EQ(flags, c.flags) << c.options;
    }
    qor_member *in = nullptr;
    ASSERT_EQ(open(in, "work.o", QOR_OPEN_INPUT), QOR_OK);
    // Both calls shape a member being written, so one opened for input refuses them.
    EXPECT_EQ(qor::data::record_sort_order(in, {"x"}), QOR_ERR_WRONG_MODE);
    EXPECT_EQ(qor::data::fix_output_layout(in), QOR_ERR_WRONG_MODE);
    R->close_member(in, 0);
}

TEST_F(OutputControlTest, AnAbandonedOutputLeavesTheOldMember) {
    make_member("work.keep", {{1, "a"}, {2, "b"}});
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "work.keep", QOR_OPEN_OUTPUT), QOR_OK);
    define(m, {{"x", QOR_TYPE_NUMERIC, 8}});
    qor_observation_request rq{};
    rq.member = m;
    // One observation is appended, so the abandoned output has data that could wrongly replace the
    // two old rows.
    ASSERT_EQ(R->append_observation(&rq), QOR_OK);
    qor::data::abandon_output(m);
    // The close is still made after abandoning. It reports an error, so the caller learns that its
    // output was not kept.
    EXPECT_EQ(R->close_member(m, 0), QOR_ERR_IO);
    EXPECT_EQ(read_x("work.keep"), (std::vector<double>{1, 2}));
    // No temporary file is left beside it.
    size_t files = 0;
    // Each comparison adds 0 or 1: a name such as ".k.tmp" counts, while "k.tmp" without the
    // leading dot does not.
    for (const auto &entry : std::filesystem::directory_iterator(root / "work"))
        files += entry.path().filename().string()[0] == '.' && entry.path().extension() == ".tmp";
    EXPECT_EQ(files, 0u);
}

TEST_F(OutputControlTest, TheLayoutFixedEarlyNumbersTheStoredVariables) {
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "work.o", QOR_OPEN_OUTPUT, "drop=x"), QOR_OK);
    define(m, {{"x", QOR_TYPE_NUMERIC, 8}, {"s", QOR_TYPE_CHARACTER, 6}});
    // Fixing the layout applies drop= before the close. Without x, the second variable defined, s,
    // becomes number 1, and x can no longer be found.
    ASSERT_EQ(qor::data::fix_output_layout(m), QOR_OK);
    int32_t number = 0;
    EXPECT_NE(R->find_variable(m, "x", 1, &number, 0), QOR_OK);
    ASSERT_EQ(R->find_variable(m, "s", 1, &number, 0), QOR_OK);
    EXPECT_EQ(number, 1);
    R->close_member(m, 0);
}

TEST_F(OutputControlTest, RenamingNeverReplacesAMember) {
    make_member("work.a", {{1, "a"}});
    make_member("work.b", {{2, "b"}});
    bool taken = false;
    // A taken name is no error status: the call returns QOR_OK and sets taken. A caller must look
    // at both before it takes the member as renamed.
    EXPECT_EQ(qor::data::rename_member("WORK", "A", "B", "DATA", taken), QOR_OK);
    EXPECT_TRUE(taken);
    EXPECT_EQ(read_x("work.a"), (std::vector<double>{1}));
    EXPECT_EQ(read_x("work.b"), (std::vector<double>{2}));
    EXPECT_EQ(qor::data::rename_member("WORK", "A", "C", "DATA", taken), QOR_OK);
    EXPECT_FALSE(taken);
    EXPECT_EQ(read_x("work.c"), (std::vector<double>{1}));
    EXPECT_FALSE(std::filesystem::exists(work_file("a")));
    // A became C two calls earlier, so the old name must be gone.
    EXPECT_EQ(qor::data::rename_member("WORK", "A", "D", "DATA", taken), QOR_ERR_MEMBER_NOT_FOUND);
    EXPECT_EQ(qor::data::rename_member("WORK", "C", "no/pe", "DATA", taken), QOR_ERR_BAD_NAME);
    // A member being written is not renamed.
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "work.c", QOR_OPEN_UPDATE), QOR_OK);
    EXPECT_EQ(qor::data::rename_member("WORK", "C", "E", "DATA", taken), QOR_ERR_MEMBER_IN_USE);
    R->close_member(m, 0);
    // Nor one guarded by an ALTER password.
    make_member("work.guarded", {{3, "c"}}, "alter=secret");
    // The call has no argument for a password, so a guarded member is refused. Reading it below
    // needs none, since only ALTER was set.
    EXPECT_EQ(qor::data::rename_member("WORK", "GUARDED", "F", "DATA", taken),
              QOR_ERR_PASSWORD_REQUIRED);
    EXPECT_EQ(read_x("work.guarded"), (std::vector<double>{3}));
}
