/*
 * Builds small data sets through the data routines and compares the text that print_data_set and
 * describe_data_set make of them. A member is opened for output, given its variables, filled and
 * closed before a listing opens it again by name. The listing calls take a data set reference with
 * options and return a status. Expected texts are compared to the last blank, as column widths and
 * line ends are part of what is tested.
 */
#include "procs/listing.h"

#include <bit>

#include "data/data_set_text.h"
#include "../data/data_test_support.h"

using namespace qor::data::testing;

namespace {

class ListingTest : public DataTest {};

}  // namespace

TEST_F(ListingTest, PrintShowsFormattedValuesInAlignedColumns) {
    qor_member *m = nullptr;
    ASSERT_EQ(qor::data::open_data_set("work.shop(label='Shop')", QOR_OPEN_OUTPUT, m), QOR_OK);
    define(m, {{"item", QOR_TYPE_CHARACTER, 10}, {"price", QOR_TYPE_NUMERIC, 8, "Unit price", "COMMA", 9, 2}});
    qor_observation_request rq{};
    rq.member = m;
    const std::pair<const char *, double> rows[] = {{"tea", 3.5}, {"saffron", 1234.25}, {"", -1}};
    for (const auto &row : rows) {
        // An observation is appended first, then its values are put by variable number, counted
        // from 1, and the update comes last.
        R->append_observation(&rq);
        R->put_value(m, 1, row.first, std::strlen(row.first));
        R->put_value(m, 2, &row.second, 8);
        R->update_observation(&rq);
    }
    double missing = std::bit_cast<double>(QOR_MISSING_ORDINARY_BITS);
    // Only price is put here, so item prints as blank, just like the empty string in row 3. The
    // missing price prints as a period.
    R->append_observation(&rq);
    R->put_value(m, 2, &missing, 8);
    R->update_observation(&rq);
    R->close_member(m, 0);

    std::string out;
    ASSERT_EQ(qor::procs::print_data_set("work.shop", {}, out), QOR_OK);
    // A column is as wide as its widest printed value, not its format: price takes 8 places for
    // 1,234.25, although COMMA9.2 allows 9.
    EXPECT_EQ(out,
              "Obs    item          price\n"
              "\n"
              "  1    tea            3.50\n"
              "  2    saffron    1,234.25\n"
              "  3                  -1.00\n"
              "  4                      .\n");
    // PRICE finds the variable despite its case, and the heading keeps the spelling it was defined
    // with. The exact compare also shows that a second call replaces what out held. The missing
    // price fails the condition, as -1 does.
    ASSERT_EQ(qor::procs::print_data_set("work.shop(where=(price > 2))", {"PRICE"}, out), QOR_OK);
    EXPECT_EQ(out,
              "Obs       price\n"
              "\n"
              "  1        3.50\n"
              "  2    1,234.25\n");
    // A character column last: neither the header nor a row ends in blanks.
    ASSERT_EQ(qor::procs::print_data_set("work.shop", {"price", "item"}, out), QOR_OK);
    EXPECT_EQ(out,
              "Obs       price    item\n"
              "\n"
              "  1        3.50    tea\n"
              "  2    1,234.25    saffron\n"
              "  3       -1.00\n"
              "  4           .\n");
    // Each kind of bad request has its own status: an unknown variable, a member that does not
    // exist, and an option value that is not valid.
    EXPECT_EQ(qor::procs::print_data_set("work.shop", {"nosuch"}, out), QOR_ERR_VARIABLE_NOT_FOUND);
    EXPECT_EQ(qor::procs::print_data_set("work.none", {}, out), QOR_ERR_MEMBER_NOT_FOUND);
    EXPECT_EQ(qor::procs::print_data_set("work.shop(obs=x)", {}, out), QOR_ERR_DS_OPTION_VALUE);
}

TEST_F(ListingTest, ContentsListsAttributesAndVariablesAlphabetically) {
    qor_member *m = nullptr;
    ASSERT_EQ(qor::data::open_data_set("other.c(label='Counts' type=tally sortedby=b read=k)",
                                       QOR_OPEN_OUTPUT, m),
              QOR_OK);
    define(m, {{"b", QOR_TYPE_NUMERIC, 8, "Bee", "BEST", 12, 0}, {"a", QOR_TYPE_CHARACTER, 3}});
    qor_observation_request rq{};
    rq.member = m;
    // One observation with no values put is enough for the count of 1.
    R->append_observation(&rq);
    R->close_member(m, 0);
    std::string out;
    // The member was created with read=k, so even its description is refused until the reference
    // carries that password.
    EXPECT_EQ(qor::procs::describe_data_set("other.c", out), QOR_ERR_PASSWORD_REQUIRED);
    ASSERT_EQ(qor::procs::describe_data_set("other.c(read=k)", out), QOR_OK);
    // The record length is the sum of the variables' lengths: 8 for b and 3 for a give 11.
    for (const char *line : {"Data Set Name           OTHER.C\n", "Member Type             DATA\n",
                             "Engine                  QORDATA\n", "Observations            1\n",
                             "Variables               2\n", "Record Length           11\n",
                             "Label                   Counts\n", "Data Set Type           tally\n",
                             "Protection              READ\n", "Sorted By               b\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // Rows are sorted by name, but # keeps the order of definition: a comes first in the table and
    // is still number 2.
    EXPECT_NE(out.find("#    Variable    Type    Len    Format     Informat    Label\n"
                       "2    a           Char      3\n"
                       "1    b           Num       8    BEST12.                Bee\n"),
              std::string::npos)
        << out;
}

TEST_F(ListingTest, ContentsOfAMemberWithoutLabelOrTypeEndsNoLineInBlanks) {
    qor_member *m = nullptr;
    ASSERT_EQ(qor::data::open_data_set("work.plain", QOR_OPEN_OUTPUT, m), QOR_OK);
    define(m, {{"x", QOR_TYPE_NUMERIC, 8}});
    R->close_member(m, 0);
    std::string out;
    ASSERT_EQ(qor::procs::describe_data_set("work.plain", out), QOR_OK);
    // An empty attribute prints its bare name, without the padding that would otherwise lead up to
    // the value.
    EXPECT_NE(out.find("\nLabel\nData Set Type\n"), std::string::npos) << out;
    // A blank right before a newline anywhere in the text fails this, so the rule covers the
    // variable table too.
    EXPECT_EQ(out.find(" \n"), std::string::npos) << out;
}
