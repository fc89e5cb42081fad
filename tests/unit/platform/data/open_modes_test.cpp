/*
 * Checks what each open mode allows and when its writes become visible to other readers. Output,
 * update and versioned opens all write to a temporary beside the member, and close_member puts it
 * in the member's place; until then read_x, which reads the member by name, returns the old rows.
 * Forked children that exit without closing show that the old member outlives a dead writer.
 * Within an open, read or append_observation makes an observation current, and put_value followed
 * by update_observation changes it.
 */
#include <cmath>
#include <sys/wait.h>

#include "data/names.h"
#include "data_test_support.h"

using namespace qor::data::testing;

namespace {

class OpenModesTest : public DataTest {
protected:
    // Counts the .tmp files directly in the directory of the WORK library, so a test can tell
    // whether a writer left its copy behind.
    size_t temporaries() const {
        size_t n = 0;
        for (auto &entry : std::filesystem::directory_iterator(root / "work"))
            if (entry.path().extension() == ".tmp") ++n;
        return n;
    }
};

using Rows = std::vector<double>;

}  // namespace

TEST_F(OpenModesTest, UpdateRewritesInPlaceAppendsAndDeletesWithMarks) {
    make_member("u", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "u", QOR_OPEN_UPDATE), QOR_OK);
    qor_observation_request rq{};
    rq.member = m;
    // Reading and writing share one pass: an update goes back to the observation just read and
    // does not move the reading position, so 1, 3 and 4 become 10, 30 and 40 in their old places.
    while (m->ops->read(&rq) == QOR_OK) {
        double x = 0;
        R->get_number(m, 1, &x);
        if (x == 2) {
            ASSERT_EQ(R->delete_observation(m), QOR_OK);
        } else {
            x *= 10;
            ASSERT_EQ(R->put_value(m, 1, &x, 8), QOR_OK);
            ASSERT_EQ(R->update_observation(&rq), QOR_OK);
        }
    }
    // The loop ended at the end of data, which leaves no current observation to delete.
    EXPECT_EQ(R->delete_observation(m), QOR_ERR_NO_CURRENT);
    double five = 5;
    ASSERT_EQ(R->append_observation(&rq), QOR_OK);
    ASSERT_EQ(R->put_value(m, 1, &five, 8), QOR_OK);
    ASSERT_EQ(R->update_observation(&rq), QOR_OK);
    // Four observations, less the deleted one, plus the appended one; deleted observations are not
    // counted.
    EXPECT_EQ(nobs(m), 4);
    R->close_member(m, 0);

    EXPECT_EQ(read_x("u"), (Rows{10, 30, 40, 5}));
    ASSERT_EQ(open(m, "u", QOR_OPEN_INPUT), QOR_OK);
    int64_t deleted = 0;
    R->member_info(m, QOR_INFO_DELETED, &deleted);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(nobs(m), 4);
    R->close_member(m, 0);
}

TEST_F(OpenModesTest, AppendStartsMissingUnlessValuesWerePutForIt) {
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "p", QOR_OPEN_OUTPUT), QOR_OK);
    define(m, {{"x", QOR_TYPE_NUMERIC, 8}, {"s", QOR_TYPE_CHARACTER, 6}});
    qor_observation_request rq{};
    rq.member = m;
    double one = 1, two = 2;
    ASSERT_EQ(R->append_observation(&rq), QOR_OK);  // a new member starts missing and blank
    ASSERT_EQ(R->put_value(m, 1, &one, 8), QOR_OK);
    ASSERT_EQ(R->put_value(m, 2, "kept", 4), QOR_OK);
    ASSERT_EQ(R->update_observation(&rq), QOR_OK);
    ASSERT_EQ(R->append_observation(&rq), QOR_OK);  // not a copy of the first
    ASSERT_EQ(R->append_observation(&rq), QOR_OK);  // nor of the second
    ASSERT_EQ(R->put_value(m, 1, &two, 8), QOR_OK);  // values put before the append go in it
    // The call after put_value decides where a value lands: update_observation writes it to the
    // observation just appended, while another append_observation takes it into the new one. So
    // the third observation stays missing and the fourth gets 2.
    ASSERT_EQ(R->append_observation(&rq), QOR_OK);
    R->close_member(m, 0);
    ASSERT_EQ(open(m, "p", QOR_OPEN_INPUT), QOR_OK);
    rq = {};
    rq.member = m;
    const char *texts[] = {"kept  ", "      ", "      ", "      "};
    for (const char *text : texts) {
        ASSERT_EQ(m->ops->read(&rq), QOR_OK);
        EXPECT_EQ(text_of(m, 2), text);
    }
    R->close_member(m, 0);
    Rows x = read_x("p");
    // Missing values are NaNs, which compare unequal even to themselves, so the rows are checked
    // one by one and not as a whole vector.
    ASSERT_EQ(x.size(), 4u);
    EXPECT_EQ(x[0], 1);
    EXPECT_TRUE(std::isnan(x[1]));
    EXPECT_TRUE(std::isnan(x[2]));
    EXPECT_EQ(x[3], 2);

    // In update mode a new observation does not copy the one just read.
    ASSERT_EQ(open(m, "p", QOR_OPEN_UPDATE), QOR_OK);
    rq = {};
    rq.member = m;
    // Loads 1 and kept as the current values, which the append below must clear and not carry
    // over.
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    ASSERT_EQ(R->append_observation(&rq), QOR_OK);
    ASSERT_EQ(R->update_observation(&rq), QOR_OK);
    EXPECT_EQ(text_of(m, 2), "      ");
    R->close_member(m, 0);
    x = read_x("p");
    ASSERT_EQ(x.size(), 5u);
    EXPECT_TRUE(std::isnan(x[4]));
}

TEST_F(OpenModesTest, EachModeRefusesWhatItCannotDo) {
    make_member("r", {{1, "a"}});
    qor_member *m = nullptr;
    qor_observation_request rq{};
    ASSERT_EQ(open(m, "r", QOR_OPEN_INPUT), QOR_OK);
    rq.member = m;
    double v = 1;
    // A successful read gives a current observation, so the refusals below come from the mode and
    // not from having nothing to work on.
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    EXPECT_EQ(R->put_value(m, 1, &v, 8), QOR_ERR_WRONG_MODE);
    EXPECT_EQ(R->update_observation(&rq), QOR_ERR_WRONG_MODE);
    EXPECT_EQ(R->append_observation(&rq), QOR_ERR_WRONG_MODE);
    EXPECT_EQ(R->delete_observation(m), QOR_ERR_WRONG_MODE);
    qor_vardef_context *ctx = nullptr;
    EXPECT_EQ(R->vardef_begin(m, 1, 32, &ctx), QOR_ERR_WRONG_MODE);
    char type[8] = {'X', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    EXPECT_EQ(R->member_info(m, QOR_INFO_SET_TYPE, type), QOR_ERR_WRONG_MODE);
    R->close_member(m, 0);

    ASSERT_EQ(open(m, "n", QOR_OPEN_OUTPUT), QOR_OK);
    EXPECT_NE(m->flags & QOR_MEMBER_NO_READ, 0u);
    rq = {};
    rq.member = m;
    EXPECT_EQ(m->ops->read(&rq), QOR_ERR_WRONG_MODE);
    // Output mode does allow updates, but nothing has been appended yet, so the answer is a
    // missing current observation and not a wrong mode.
    EXPECT_EQ(R->update_observation(&rq), QOR_ERR_NO_CURRENT);
    R->close_member(m, 0);

    qor_open_request request;
    // The request is built without complaint; the unsupported mode is refused by open_member,
    // which also sets m to null. The request still has to be released afterwards.
    ASSERT_EQ(request_for(request, "r", 0x00000004u), QOR_OK);
    EXPECT_EQ(R->open_member(&m, &request), QOR_ERR_OPEN_MODE);
    EXPECT_EQ(m, nullptr);
    R->release_open_request(&request, 1, 0);
    EXPECT_EQ(open(m, "missing", QOR_OPEN_INPUT), QOR_ERR_MEMBER_NOT_FOUND);
    EXPECT_EQ(open(m, "nolib.r", QOR_OPEN_INPUT), QOR_ERR_LIBREF_UNKNOWN);
}

TEST_F(OpenModesTest, VariablesAreFixedOnceTheFirstObservationIsWritten) {
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "v", QOR_OPEN_OUTPUT), QOR_OK);
    define(m, {{"a", QOR_TYPE_NUMERIC, 8}});
    qor_vardef_context *ctx = nullptr;
    // More variables may still be added in a second round, because no observation has been written
    // yet.
    ASSERT_EQ(R->vardef_begin(m, 3, 32, &ctx), QOR_OK);
    qor_variable d;
    R->vardef_init(&d);
    int32_t n = 0;
    // Three names fail for different reasons: A repeats a when case is ignored, 9x starts with a
    // digit, and the last has 33 characters, one more than a name may have.
    EXPECT_EQ(R->vardef_add(ctx, &d, 0, "A", 0, &n, 0), QOR_ERR_VARIABLE_EXISTS);
    EXPECT_EQ(R->vardef_add(ctx, &d, 0, "9x", 0, &n, 0), QOR_ERR_BAD_NAME);
    EXPECT_EQ(R->vardef_add(ctx, &d, 0, "abcdefghijabcdefghijabcdefghijabc", 0, &n, 0), QOR_ERR_BAD_NAME);
    // The name b is valid, so from here on the type and length are what is refused: a number of 4
    // bytes, then a text of 40000.
    d.length = 4;
    EXPECT_EQ(R->vardef_add(ctx, &d, 0, "b", 0, &n, 0), QOR_ERR_BAD_VARIABLE);
    d.type = QOR_TYPE_CHARACTER;
    d.length = 40000;
    EXPECT_EQ(R->vardef_add(ctx, &d, 0, "b", 0, &n, 0), QOR_ERR_BAD_VARIABLE);
    R->vardef_end(ctx);  // nothing committed
    int32_t count = 0;
    R->member_nvars(m, &count);
    EXPECT_EQ(count, 1);
    qor_observation_request rq{};
    rq.member = m;
    ASSERT_EQ(R->append_observation(&rq), QOR_OK);
    // The first append settles the record layout, so even starting a definition round is refused.
    EXPECT_EQ(R->vardef_begin(m, 1, 32, &ctx), QOR_ERR_VARIABLES_FIXED);
    R->close_member(m, 0);
}

TEST_F(OpenModesTest, OutputReplacesTheOldMemberOnlyAtClose) {
    make_member("a", {{1, "old"}, {2, "old"}});
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "a", QOR_OPEN_OUTPUT), QOR_OK);
    define(m, {{"x", QOR_TYPE_NUMERIC, 8}});
    qor_observation_request rq{};
    rq.member = m;
    double v = 7;
    R->append_observation(&rq);
    R->put_value(m, 1, &v, 8);
    R->update_observation(&rq);
    // Opens the same name again while m is still writing.
    EXPECT_EQ(read_x("a"), (Rows{1, 2}));  // a reader still sees the old member
    R->close_member(m, 0);
    EXPECT_EQ(read_x("a"), (Rows{7}));
    EXPECT_EQ(temporaries(), 0u);  // none is left behind
}

TEST_F(OpenModesTest, AnInterruptedOutputLeavesTheOldMemberIntact) {
    make_member("keep", {{1, "old"}, {2, "old"}});
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on all paths, which skips destructors and exit handlers, so
    // nothing gets the chance to close the member or tidy up as a normal end might. Exit codes
    // other than 0 tell the parent that a step failed.
    if (child == 0) {
        qor_member *m = nullptr;
        if (open(m, "keep", QOR_OPEN_OUTPUT) != QOR_OK) _exit(2);
        define(m, {{"x", QOR_TYPE_NUMERIC, 8}});
        qor_observation_request rq{};
        rq.member = m;
        for (int i = 0; i < 20000; ++i) {
            double v = i;
            R->append_observation(&rq);
            R->put_value(m, 1, &v, 8);
            R->update_observation(&rq);
        }
        _exit(0);  // dies without closing
    }
    int status = 0;
    // The child must be gone before the checks. WIFEXITED then rules out a death by signal, which
    // would leave the exit code without meaning.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_x("keep"), (Rows{1, 2}));
    qor_member_list *list = nullptr;
    // Library and type are passed as eight-character fields padded with blanks. The list returned
    // belongs to the caller until free_member_list.
    ASSERT_EQ(R->member_list(nullptr, "WORK    ", "DATA    ", 0, &list), QOR_OK);
    EXPECT_EQ(list->count, 1u);  // the half-written temporary is no member
    R->free_member_list(list);
    EXPECT_EQ(temporaries(), 1u);  // the dead child's
    make_member("keep", {{3, "new"}});  // the next output clears it away
    EXPECT_EQ(temporaries(), 0u);
    EXPECT_EQ(read_x("keep"), (Rows{3}));
}

TEST_F(OpenModesTest, AnInterruptedUpdateLeavesTheOldMemberIntact) {
    // Both modes must protect the old member alike. make_member at the top of the loop restores
    // the two old rows, which the previous round replaced.
    for (uint32_t mode : {QOR_OPEN_UPDATE, QOR_OPEN_VERSIONED}) {
        SCOPED_TRACE(mode);
        make_member("keep", {{1, "old"}, {2, "old"}});
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            qor_member *m = nullptr;
            if (open(m, "keep", mode) != QOR_OK) _exit(2);
            qor_observation_request rq{};
            rq.member = m;
            double v = -1;
            // The child makes all three kinds of change before it dies: it overwrites both rows,
            // deletes one and appends many. Its exit codes 2 to 5 name the step that failed.
            while (m->ops->read(&rq) == QOR_OK) {
                R->put_value(m, 1, &v, 8);
                if (R->update_observation(&rq) != QOR_OK) _exit(3);
            }
            // The loop above ran to the end of data, so a rewind and a read are needed before
            // delete_observation has a current observation.
            if (R->rewind(&rq) != QOR_OK || m->ops->read(&rq) != QOR_OK ||
                R->delete_observation(m) != QOR_OK)
                _exit(4);
            for (int i = 0; i < 20000; ++i)
                if (R->append_observation(&rq) != QOR_OK) _exit(5);
            _exit(0);  // dies without closing
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(read_x("keep"), (Rows{1, 2}));
        make_member("keep", {{3, "new"}});  // the next writer clears the dead one's copy away
        EXPECT_EQ(temporaries(), 0u);
    }
}

TEST_F(OpenModesTest, VersionedUpdateWorksOnACopyAndReplacesAtClose) {
    make_member("ver", {{1, "a"}, {2, "b"}});
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "ver", QOR_OPEN_VERSIONED), QOR_OK);
    qor_observation_request rq{};
    rq.member = m;
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    double v = 100;
    R->put_value(m, 1, &v, 8);
    ASSERT_EQ(R->update_observation(&rq), QOR_OK);
    // The appended observation is filled by the put and update that follow, which gives the third
    // row of 100 after close.
    ASSERT_EQ(R->append_observation(&rq), QOR_OK);
    R->put_value(m, 1, &v, 8);
    ASSERT_EQ(R->update_observation(&rq), QOR_OK);
    int32_t mode = 0;
    R->member_info(m, QOR_INFO_OPEN_MODE, &mode);
    // The reported mode tells this open from a plain update, which reports 0x10000008 below
    // although it works on a copy as well.
    EXPECT_EQ(mode, 0x18000008);
    EXPECT_EQ(read_x("ver"), (Rows{1, 2}));  // unchanged until close
    R->close_member(m, 0);
    EXPECT_EQ(read_x("ver"), (Rows{100, 2, 100}));

    // U works on a copy too, so that a failure cannot leave half its writes:
    // a reader sees them once the member is closed.
    ASSERT_EQ(open(m, "ver", QOR_OPEN_UPDATE), QOR_OK);
    rq = {};
    rq.member = m;
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    v = -1;
    R->put_value(m, 1, &v, 8);
    ASSERT_EQ(R->update_observation(&rq), QOR_OK);
    EXPECT_EQ(read_x("ver"), (Rows{100, 2, 100}));
    R->member_info(m, QOR_INFO_OPEN_MODE, &mode);
    EXPECT_EQ(mode, 0x10000008);
    // The close is what puts the copy in place, so its status says whether the writes took effect.
    EXPECT_EQ(R->close_member(m, 0), QOR_OK);
    EXPECT_EQ(read_x("ver"), (Rows{-1, 2, 100}));
    EXPECT_EQ(temporaries(), 0u);
}

TEST_F(OpenModesTest, RewindReadsFromTheStartAgainAndEndOfDataIsACondition) {
    make_member("rw", {{1, "a"}, {2, "b"}});
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "rw", QOR_OPEN_INPUT), QOR_OK);
    qor_observation_request rq{};
    rq.member = m;
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    qor_status end = m->ops->read(&rq);
    // The mask leaves the condition part of the status, which is the part that names the end of
    // data. The member keeps the same status, and reading on repeats it.
    EXPECT_EQ(end & QOR_STATUS_CONDITION_MASK, QOR_END_OF_DATA);
    EXPECT_EQ(m->status, end);
    EXPECT_EQ(m->ops->read(&rq), QOR_END_OF_DATA);
    ASSERT_EQ(R->rewind(&rq), QOR_OK);
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    double x = 0;
    R->get_number(m, 1, &x);
    EXPECT_EQ(x, 1);
    // The position counts from 1 and starts over after the rewind: this was the third successful
    // read, but it reports 1.
    EXPECT_EQ(rq.position, 1);
    EXPECT_EQ(rq.record, m->current_record);
    R->close_member(m, 0);
}

TEST_F(OpenModesTest, ManyObservationsCrossTheBuffersIntact) {
    qor_member *m = nullptr;
    qor_open_request request;
    ASSERT_EQ(request_for(request, "big", QOR_OPEN_OUTPUT), QOR_OK);
    // Has to be set between building the request and opening, since open_member takes the buffer
    // size from it.
    request.buffer_kib = 1;  // small buffers: many refills
    ASSERT_EQ(R->open_member(&m, &request), QOR_OK);
    R->release_open_request(&request, 1, 0);
    // A record takes 8 + 37 = 45 bytes, which does not divide 1024, so records do not line up with
    // buffers of 1 KiB.
    define(m, {{"x", QOR_TYPE_NUMERIC, 8}, {"s", QOR_TYPE_CHARACTER, 37}});
    qor_observation_request rq{};
    rq.member = m;
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
        double v = i;
        R->append_observation(&rq);
        R->put_value(m, 1, &v, 8);
        // The text is derived from the row number, so a number and a text from different
        // observations would show up as a mismatch: row 10 holds 70.
        std::string s = std::to_string(i * 7);
        R->put_value(m, 2, s.data(), s.size());
        R->update_observation(&rq);
    }
    R->close_member(m, 0);
    ASSERT_EQ(request_for(request, "big", QOR_OPEN_UPDATE), QOR_OK);
    request.buffer_kib = 1;
    ASSERT_EQ(R->open_member(&m, &request), QOR_OK);
    R->release_open_request(&request, 1, 0);
    rq = {};
    rq.member = m;
    int i = 0;
    while (m->ops->read(&rq) == QOR_OK) {
        double v = 0;
        R->get_number(m, 1, &v);
        ASSERT_EQ(v, i);
        ASSERT_EQ(text_of(m, 2).substr(0, std::to_string(i * 7).size()), std::to_string(i * 7));
        // Writing back every third row in the middle of the pass must neither disturb the rows
        // still to be read nor lose changes when a buffer is refilled. Row 3 ends as -3 and row 4
        // stays 4; row 0 becomes -0.0, which still equals 0.
        if (i % 3 == 0) {
            v = -v;
            R->put_value(m, 1, &v, 8);
            R->update_observation(&rq);
        }
        ++i;
    }
    EXPECT_EQ(i, n);
    R->close_member(m, 0);
    std::vector<double> xs = read_x("big");
    ASSERT_EQ(xs.size(), static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) ASSERT_EQ(xs[k], k % 3 == 0 ? -k : k) << k;
}

TEST_F(OpenModesTest, ASuccessfulOpenTakesOverTheParsedOptions) {
    make_member("o", {{1, "a"}, {2, "b"}});
    qor_open_request request;
    // Two observations are stored, but obs=1 ends the data after the first, which proves that the
    // options are in force after the handover.
    ASSERT_EQ(request_for(request, "o", QOR_OPEN_INPUT, "obs=1"), QOR_OK);
    ASSERT_NE(request.options, nullptr);
    qor_member *m = nullptr;
    ASSERT_EQ(R->open_member(&m, &request), QOR_OK);
    EXPECT_EQ(request.options, nullptr);  // nothing left for the caller to free
    qor_observation_request rq{};
    rq.member = m;
    EXPECT_EQ(m->ops->read(&rq), QOR_OK);
    EXPECT_EQ(m->ops->read(&rq), QOR_END_OF_DATA);
    R->close_member(m, 0);

    // The option text parses, because the variable name is checked against the member only when it
    // is opened.
    ASSERT_EQ(request_for(request, "o", QOR_OPEN_INPUT, "keep=nothere"), QOR_OK);
    EXPECT_EQ(R->open_member(&m, &request), QOR_ERR_VARIABLE_NOT_FOUND);
    EXPECT_NE(request.options, nullptr);  // a failed open leaves them to the caller
    R->free_open_options(&request);
    EXPECT_EQ(request.options, nullptr);
}

TEST_F(OpenModesTest, OutputIntoALibraryThatCannotTakeFilesFailsAtOpen) {
    // The libref is known to the resolver but its directory does not exist, so the failure is an
    // I/O error and not an unknown library.
    resolver.libraries["GONE"] = {(root / "no-such-directory").string()};
    qor_member *m = nullptr;
    EXPECT_EQ(open(m, "gone.x", QOR_OPEN_OUTPUT), QOR_ERR_IO);
    EXPECT_EQ(m, nullptr);
    qor_member_list *list = nullptr;
    EXPECT_EQ(R->member_list(nullptr, "GONE    ", "DATA    ", 0, &list), QOR_ERR_IO);
}

TEST_F(OpenModesTest, AnUnknownSortKeyOnOutputLosesOnlyTheSortInformation) {
    // At an output open the variables are not defined yet, so a bad key cannot be refused there;
    // it is dropped and the observations are kept. An update open already has the variables and
    // refuses the same option.
    make_member("srt", {{1, "a"}, {2, "b"}}, "sortedby=nosuch");
    EXPECT_EQ(read_x("srt"), (Rows{1, 2}));
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "srt", QOR_OPEN_INPUT), QOR_OK);
    qor_sort_info sort{};
    R->member_info(m, QOR_INFO_SORT, &sort);
    EXPECT_EQ(sort.key_count, 0);
    R->close_member(m, 0);
    EXPECT_EQ(open(m, "srt", QOR_OPEN_UPDATE, "sortedby=nosuch"), QOR_ERR_VARIABLE_NOT_FOUND);
    ASSERT_EQ(open(m, "srt", QOR_OPEN_UPDATE, "sortedby=descending x s"), QOR_OK);
    R->close_member(m, 0);
    ASSERT_EQ(open(m, "srt", QOR_OPEN_INPUT), QOR_OK);
    R->member_info(m, QOR_INFO_SORT, &sort);
    ASSERT_EQ(sort.key_count, 2);
    // Keys are variable numbers, negative for descending. The word descending applies to x alone,
    // so x gives -1 and s gives 2.
    EXPECT_EQ(sort.keys[0], -1);
    EXPECT_EQ(sort.keys[1], 2);
    R->close_member(m, 0);
}

TEST_F(OpenModesTest, AppendingWhileReadingEndsAndTheNewObservationsFollowARewind) {
    make_member("grow", {{1, "a"}, {2, "b"}});
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "grow", QOR_OPEN_UPDATE), QOR_OK);
    qor_observation_request rq{};
    rq.member = m;
    int reads = 0;
    // The limit of 100 stops the loop if the pass were to meet its own appended observations,
    // since each read adds another one.
    while (m->ops->read(&rq) == QOR_OK && reads < 100) {
        ++reads;
        double x = 0;
        R->get_number(m, 1, &x);
        x += 100;
        R->put_value(m, 1, &x, 8);
        // An append and not an update follows the put, so the changed value goes into the new
        // observation and the one just read keeps 1 or 2.
        ASSERT_EQ(R->append_observation(&rq), QOR_OK);
    }
    EXPECT_EQ(reads, 2);
    ASSERT_EQ(R->rewind(&rq), QOR_OK);
    std::vector<double> seen;
    while (m->ops->read(&rq) == QOR_OK) {
        double x = 0;
        R->get_number(m, 1, &x);
        seen.push_back(x);
    }
    // The rewind starts a new pass, which includes the two observations appended during the first.
    EXPECT_EQ(seen, (Rows{1, 2, 101, 102}));
    R->close_member(m, 0);
}

TEST_F(OpenModesTest, AMemberHasOneWriterAtATime) {
    make_member("w", {{1, "a"}});
    qor_member *first = nullptr, *second = nullptr;
    ASSERT_EQ(open(first, "w", QOR_OPEN_UPDATE), QOR_OK);
    for (uint32_t mode : {QOR_OPEN_UPDATE, QOR_OPEN_VERSIONED, QOR_OPEN_OUTPUT})
        EXPECT_EQ(open(second, "w", mode), QOR_ERR_MEMBER_IN_USE) << mode;
    EXPECT_EQ(open(second, "w", QOR_OPEN_INPUT), QOR_OK);  // readers are welcome
    R->close_member(second, 0);
    qor_member_request request{};
    qor::data::fill_field(request.libref, 8, "WORK");
    qor::data::set_name(request.member, "W");
    // Deleting counts as writing, so it is refused while the first handle has the member open for
    // update.
    EXPECT_EQ(R->delete_member(nullptr, &request, 0, 0.0, -1000), QOR_ERR_MEMBER_IN_USE);
    qor_observation_request rq{};
    rq.member = first;
    double two = 2;
    ASSERT_EQ(R->append_observation(&rq), QOR_OK);
    R->put_value(first, 1, &two, 8);
    R->update_observation(&rq);
    R->close_member(first, 0);
    EXPECT_EQ(read_x("w"), (Rows{1, 2}));
    ASSERT_EQ(open(second, "w", QOR_OPEN_OUTPUT), QOR_OK);  // free again after close
    R->close_member(second, 0);
    // A refused open holds nothing.
    EXPECT_EQ(open(first, "w", QOR_OPEN_UPDATE, "where=(nosuch > 1)"), QOR_ERR_WHERE_VARIABLE);
    ASSERT_EQ(open(first, "w", QOR_OPEN_UPDATE), QOR_OK);
    R->close_member(first, 0);
}
