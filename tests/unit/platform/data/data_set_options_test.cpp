/*
 * Drives the data set option parser, the where clause routines and the token scanner through the
 * routine table, and checks the statuses, the reported tokens and the rows or variables that
 * result. Most tests turn an option text into an open request with request_for, or let open and
 * read_x carry it on to a member and its rows. The where clause test applies compiled clauses to a
 * member that is already open, and the scanner test works on a bare scanner. Expected rows come
 * from the five-row member d that is stored before each test. A request filled by request_for must
 * be released by the test itself, which is also when a pending message is let go.
 */
#include <cstdio>

#include "data/pending_message.h"
#include "data_test_support.h"
#include "kernel/host.h"
#include "qorhost/parse.h"

using namespace qor::data::testing;

namespace {

class DataSetOptionsTest : public DataTest {
protected:
    void SetUp() override {
        // The base goes first: it makes the WORK directory that make_member writes into.
        DataTest::SetUp();
        // x runs from 1 to 5 while s runs from a to e, so a numeric and a character condition can
        // be checked against the same rows.
        make_member("d", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}});
    }
};

using Rows = std::vector<double>;

// The token is compared exactly with the scanner's current token at the refusal, so a quoted text
// keeps its quotes.
struct Rejected {
    const char *options;
    qor_status status;
    const char *token;
};

}  // namespace

TEST_F(DataSetOptionsTest, RejectedOptionsReportTheOffendingToken) {
    // request_for puts parentheses around each text, so "keep=" is scanned as "(keep=)" and the
    // token found in place of a value is the added ")". A sign is a token of its own, which is why
    // obs=-1 reports only "-", while 1.5 is reported whole.
    const Rejected cases[] = {
        {"bogus=1", QOR_ERR_DS_OPTION_UNKNOWN, "bogus"},
        {"obs=2 frobs=3", QOR_ERR_DS_OPTION_UNKNOWN, "frobs"},
        {"'text'=1", QOR_ERR_DS_OPTION_UNKNOWN, "'text'"},
        {"obs 2", QOR_ERR_DS_OPTION_VALUE, "2"},
        {"obs=-1", QOR_ERR_DS_OPTION_VALUE, "-"},
        {"obs=1.5", QOR_ERR_DS_OPTION_VALUE, "1.5"},
        {"obs=lots", QOR_ERR_DS_OPTION_VALUE, "lots"},
        {"firstobs=0", QOR_ERR_DS_OPTION_VALUE, "0"},
        {"where=x>1", QOR_ERR_DS_OPTION_VALUE, "x"},
        {"where=(x >)", QOR_ERR_DS_OPTION_VALUE, ")"},
        {"where=(x > 1 and)", QOR_ERR_DS_OPTION_VALUE, ")"},
        {"where=(((x > 1)", QOR_ERR_DS_OPTION_VALUE, "("},  // the last ")" closes the option text
        {"where=(s = 'open)", QOR_ERR_DS_OPTION_VALUE, "'open))"},  // runs to the end
        {"keep=", QOR_ERR_DS_OPTION_VALUE, ")"},
        {"keep=1x", QOR_ERR_DS_OPTION_VALUE, "1x"},
        {"rename=(x y)", QOR_ERR_DS_OPTION_VALUE, "y"},
        {"rename=(x=)", QOR_ERR_DS_OPTION_VALUE, ")"},
        {"rename=x=y", QOR_ERR_DS_OPTION_VALUE, "x"},
        {"label=plain", QOR_ERR_DS_OPTION_VALUE, "plain"},
        {"type=muchtoolong", QOR_ERR_DS_OPTION_VALUE, "muchtoolong"},
        {"read=", QOR_ERR_DS_OPTION_VALUE, ")"},
        {"sortedby=(x 9)", QOR_ERR_DS_OPTION_VALUE, "9"},
    };
    for (const Rejected &c : cases) {
        qor_open_request request;
        // No case expects this text, so a refusal that leaves the token unset fails the comparison
        // below.
        std::string token = "<none>";
        EXPECT_EQ(request_for(request, "d", QOR_OPEN_INPUT, c.options, &token), c.status) << c.options;
        EXPECT_EQ(token, c.token) << c.options;
        qor_status pending = 0;
        std::string parameter;
        // The refusal leaves a message with the same status and token, and it outlives the
        // scanner, which request_for has closed by now.
        ASSERT_TRUE(qor::data::pending_message(pending, parameter)) << c.options;
        EXPECT_EQ(pending, c.status);
        EXPECT_EQ(parameter, c.token);
        // Releasing the request also drops the message, so the next case cannot pass on a leftover
        // of this one.
        R->release_open_request(&request, 1, 0);
        EXPECT_FALSE(qor::data::pending_message(pending, parameter));
    }
}

TEST_F(DataSetOptionsTest, ThePendingMessageIsWrittenWithItsParameterWhenTheRequestIsReleased) {
    std::FILE *sink = std::tmpfile();
    qor::kernel::HostSettings settings;
    settings.log_stream = sink;
    qor::kernel::Host host(settings);
    std::vector<std::string> lines;
    // The handler refers to lines, which is destroyed before host, so it has to be popped before
    // the test ends.
    host.log().push_handler([&](std::string_view line) { lines.emplace_back(line); });
    qor_open_request request;
    std::string token;
    // keep=x is accepted before oops is refused, so the request already holds a parsed option when
    // the failure comes.
    ASSERT_EQ(request_for(request, "d", QOR_OPEN_INPUT, "keep=x oops=1", &token),
              QOR_ERR_DS_OPTION_UNKNOWN);
    // The module names the token as parameter 2 of the pending message.
    R->set_message_parameter(2, static_cast<int32_t>(token.size()), 4, token.data(), token.size());
    // The options go before the request does: the release has to cope with that and still write
    // the message.
    R->free_open_options(&request);
    R->release_open_request(&request, 1, 0);
    host.log().pop_handler();
    std::fclose(sink);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ERROR: The option oops is not a valid data set option.");
}

TEST_F(DataSetOptionsTest, SelectionOptionsShapeWhatIsRead) {
    struct Case {
        const char *options;
        Rows rows;
    };
    // OBS= names the last observation to read, not how many: firstobs=2 obs=3 gives the two rows 2
    // and 3. With where=(x ne 1) the selected rows are 2, 3, 4, 5, and position 2 among them is
    // the value 3.
    const Case cases[] = {
        {"", {1, 2, 3, 4, 5}},
        {"obs=3", {1, 2, 3}},
        {"obs=0", {}},
        {"obs=max", {1, 2, 3, 4, 5}},
        {"firstobs=4", {4, 5}},
        {"firstobs=2 obs=3", {2, 3}},
        {"where=(x ne 3)", {1, 2, 4, 5}},
        // FIRSTOBS= and OBS= count the observations the where clause selects.
        {"WHERE = ( s in ('b' 'e') ) OBS=4", {2, 5}},
        {"where=((x > 1) and (x < 5)) firstobs=3", {4}},
        {"where=(x >= 2) obs=2", {2, 3}},
        {"where=(x ne 1) firstobs=2 obs=2", {3}},
        {"where=(x > 9) obs=2", {}},
        {"keep=x", {1, 2, 3, 4, 5}},
        {"where=(x>=4);", {4, 5}},
    };
    // A refused option or failed open makes read_x return -999, so the cases that expect no rows
    // also prove that the open worked.
    for (const Case &c : cases) EXPECT_EQ(read_x("d", c.options), c.rows) << c.options;
}

TEST_F(DataSetOptionsTest, KeepDropAndRenameShapeTheVariables) {
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "d", QOR_OPEN_INPUT, "drop=x rename=(s=code)"), QOR_OK);
    int32_t n = 0, number = 0;
    R->member_nvars(m, &n);
    // With x dropped only s is left, and it moves from number 2 to number 1: numbers count the
    // variables visible through the options.
    EXPECT_EQ(n, 1);
    // The lookup ignores case: the option says code and the search says CODE.
    EXPECT_EQ(R->find_variable(m, "CODE", 4, &number, 0), QOR_OK);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(R->find_variable(m, "s", 1, &number, 0), QOR_ERR_VARIABLE_NOT_FOUND);
    EXPECT_EQ(R->find_variable(m, "x", 1, &number, 0), QOR_ERR_VARIABLE_NOT_FOUND);
    R->close_member(m, 0);
    // A where clause sees the names after renaming.
    ASSERT_EQ(open(m, "d", QOR_OPEN_INPUT, "rename=(x=y) where=(y > 3)"), QOR_OK);
    qor_observation_request selected{};
    selected.member = m;
    int read = 0;
    while (m->ops->read(&selected) == QOR_OK) ++read;
    // Of the five values only 4 and 5 are above 3.
    EXPECT_EQ(read, 2);
    R->close_member(m, 0);
    // Once x is renamed to y the old name is unknown to the where clause, so the open itself
    // fails.
    EXPECT_EQ(open(m, "d", QOR_OPEN_INPUT, "rename=(x=y) where=(x > 3)"), QOR_ERR_WHERE_VARIABLE);
    EXPECT_EQ(open(m, "d", QOR_OPEN_INPUT, "keep=nothere"), QOR_ERR_VARIABLE_NOT_FOUND);

    // On output, the options decide what is stored.
    ASSERT_EQ(open(m, "o", QOR_OPEN_OUTPUT, "drop=b rename=(a=alpha) label='Lab' sortedby=a"), QOR_OK);
    // The caller defines all three variables under its own names. Only a and c are stored, a under
    // the name alpha.
    define(m, {{"a", QOR_TYPE_NUMERIC, 8}, {"b", QOR_TYPE_NUMERIC, 8}, {"c", QOR_TYPE_CHARACTER, 3}});
    qor_observation_request rq{};
    rq.member = m;
    double v = 9;
    // The row is added first, then filled in the buffer, and update_observation carries the buffer
    // into the row just added.
    ASSERT_EQ(R->append_observation(&rq), QOR_OK);
    ASSERT_EQ(R->find_variable(m, "a", 1, &number, 0), QOR_OK);  // the caller's names
    ASSERT_EQ(R->put_value(m, number, &v, 8), QOR_OK);
    ASSERT_EQ(R->update_observation(&rq), QOR_OK);
    R->close_member(m, 0);
    // Opened without options, the member shows what was really stored and not a view shaped by the
    // request.
    ASSERT_EQ(open(m, "o", QOR_OPEN_INPUT), QOR_OK);
    R->member_nvars(m, &n);
    EXPECT_EQ(n, 2);
    qor_variable d;
    R->variable_info(m, 1, &d);
    EXPECT_EQ(std::string(d.name, d.name_length), "alpha");
    qor_sort_info sort{};
    ASSERT_EQ(R->member_info(m, QOR_INFO_SORT, &sort), QOR_OK);
    ASSERT_EQ(sort.key_count, 1);
    // sortedby=a used the caller's name, and the stored key is the number of that variable, now
    // called alpha.
    EXPECT_EQ(sort.keys[0], 1);
    EXPECT_EQ(sort.flags, QOR_SORT_WEAK);
    // The sequence is a field of eight characters padded with blanks, so it is read by length.
    EXPECT_EQ(std::string(sort.sequence, 8), "ASCII   ");
    // The request last served the output member, now closed, so it is cleared before it is used
    // for another one.
    rq = {};
    rq.member = m;
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    double got = 0;
    R->get_number(m, 1, &got);
    EXPECT_EQ(got, 9);
    R->close_member(m, 0);
}

TEST_F(DataSetOptionsTest, WhereCallsWithTheMemberApplyReplaceAndAugment) {
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "d", QOR_OPEN_INPUT), QOR_OK);
    // Each call rewinds first, so it reads the whole member under the clauses in force at that
    // moment.
    auto rows = [&] {
        Rows out;
        qor_observation_request rq{};
        rq.member = m;
        R->rewind(&rq);
        while (m->ops->read(&rq) == QOR_OK) {
            double v;
            R->get_number(m, 1, &v);
            out.push_back(v);
        }
        return out;
    };
    qor_where *w = nullptr;
    const std::string first = "x > 1";
    ASSERT_EQ(R->compile_where(first.data(), first.size(), &w), QOR_OK);
    ASSERT_EQ(R->apply_where(m, w, QOR_WHERE_REPLACE), QOR_OK);
    EXPECT_EQ(rows(), (Rows{2, 3, 4, 5}));
    int32_t active = 0;
    R->member_info(m, QOR_INFO_WHERE_ACTIVE, &active);
    EXPECT_EQ(active, 1);
    const std::string second = "s <= 'c'";
    ASSERT_EQ(R->compile_where(second.data(), second.size(), &w), QOR_OK);
    ASSERT_EQ(R->apply_where(m, w, QOR_WHERE_AUGMENT), QOR_OK);
    // Augmenting joins the clauses with "and": x > 1 leaves 2 to 5, s <= 'c' leaves 1 to 3, and
    // both together leave 2 and 3.
    EXPECT_EQ(rows(), (Rows{2, 3}));
    const std::string bad = "x >";
    EXPECT_EQ(R->compile_where(bad.data(), bad.size(), &w), QOR_ERR_WHERE_SYNTAX);
    // A failed compile clears the pointer, so the clause from the previous call is not mistaken
    // for a new one.
    EXPECT_EQ(w, nullptr);
    char why[128];
    R->where_message(why, sizeof why);
    EXPECT_STREQ(why, "The expression ends too soon");
    const std::string unknown = "height > 1";
    // Compiling knows no member, so an unknown name passes here and is refused only when the
    // clause is applied.
    ASSERT_EQ(R->compile_where(unknown.data(), unknown.size(), &w), QOR_OK);
    EXPECT_EQ(R->apply_where(m, w, QOR_WHERE_AUGMENT), QOR_ERR_WHERE_VARIABLE);
    R->where_message(why, sizeof why);
    EXPECT_STREQ(why, "Variable height is not on the data set");
    char tiny[4];
    // The text is cut to fit: four bytes hold three characters and the terminator, and the result
    // counts the characters written, not the full length.
    EXPECT_EQ(R->where_message(tiny, sizeof tiny), 3u);
    EXPECT_STREQ(tiny, "Var");
    const std::string typed = "x = 'a'";
    ASSERT_EQ(R->compile_where(typed.data(), typed.size(), &w), QOR_OK);
    EXPECT_EQ(R->apply_where(m, w, QOR_WHERE_REPLACE), QOR_ERR_WHERE_TYPE);
    EXPECT_EQ(rows(), (Rows{2, 3}));  // a refused clause changes nothing
    // A nonzero constant is true for every row, and replacing removes both earlier clauses, so all
    // five rows return.
    const std::string all = "1";
    ASSERT_EQ(R->compile_where(all.data(), all.size(), &w), QOR_OK);
    ASSERT_EQ(R->apply_where(m, w, QOR_WHERE_REPLACE), QOR_OK);
    EXPECT_EQ(rows(), (Rows{1, 2, 3, 4, 5}));
    R->close_member(m, 0);
}

TEST_F(DataSetOptionsTest, RandomOptionTextsAreParsedOrRefusedWithAToken) {
    const char *pieces[] = {"where", "keep", "drop", "rename", "obs", "firstobs", "label", "type",
                            "sortedby", "read", "pw", "=", "(", ")", "x", "s", "1", "-1", "'t'",
                            "max", "descending", ">", ";", "'", "_null_", "bogus"};
    // A fixed seed gives the same 3000 texts on each run, so a failing text can be reproduced.
    uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        size_t count = 1 + next() % 8;
        for (size_t k = 0; k < count; ++k) {
            // The low bits of this generator repeat quickly (the lowest simply alternates, as
            // multiplier and increment are both odd), so the piece is chosen from higher bits.
            text += pieces[(next() >> 8) % std::size(pieces)];
            text += ' ';
        }
        qor_open_request request;
        std::string token = "<none>";
        qor_status status = request_for(request, "d", QOR_OPEN_INPUT, text, &token);
        if (status != QOR_OK) {
            EXPECT_TRUE(status == QOR_ERR_DS_OPTION_UNKNOWN || status == QOR_ERR_DS_OPTION_VALUE) << text;
            EXPECT_NE(token, "<none>") << text;
        } else {
            qor_member *m = nullptr;
            // A text that parses may still fail to open, for instance when keep names a variable d
            // does not have, so either result is accepted and only an opened member is closed.
            if (R->open_member(&m, &request) == QOR_OK) R->close_member(m, 0);
        }
        R->release_open_request(&request, 1, 0);
    }
    EXPECT_EQ(read_x("d"), (Rows{1, 2, 3, 4, 5}));  // nothing was changed by any of it
}

TEST_F(DataSetOptionsTest, TheScannerModeDecidesWhetherASemicolonEndsTheText) {
    qor_scanner *s = R->scanner_open(nullptr);
    const std::string text = "(obs=1; keep=x)";
    R->scanner_set_text(s, text.data(), text.size());
    std::vector<std::string> normal, options;
    while (R->scanner_next(s) != QOR_SCAN_END) {
        const qor_token *t = R->scanner_current(s);
        normal.emplace_back(t->text, t->length);
    }
    // Setting the text again starts over at its first character. The mode is changed before any
    // token is read, so it covers the whole second pass.
    R->scanner_set_text(s, text.data(), text.size());
    R->scanner_mode(s, QOR_SCAN_MODE_OPTIONS);
    int32_t type;
    while ((type = R->scanner_next(s)) != QOR_SCAN_END) {
        const qor_token *t = R->scanner_current(s);
        options.emplace_back(t->text, t->length);
        if (options.back() == "1") {
            EXPECT_EQ(type, QOR_TOKEN_INTEGER);
        }
        if (options.back() == "obs") {
            EXPECT_EQ(type, QOR_TOKEN_NAME);
        }
    }
    EXPECT_EQ(normal, (std::vector<std::string>{"(", "obs", "=", "1"}));
    EXPECT_EQ(options, (std::vector<std::string>{"(", "obs", "=", "1", ";", "keep", "=", "x", ")"}));
    EXPECT_EQ(R->scanner_finish(s), QOR_OK);
    const std::string open_quote = "(label='never closed)";
    R->scanner_set_text(s, open_quote.data(), open_quote.size());
    // No token of this text has been read, so it is scanner_finish itself that has to look through
    // the rest and find the open quote.
    EXPECT_EQ(R->scanner_finish(s), QOR_ERR_UNTERMINATED_TEXT);
    R->scanner_close(s);
}
