/*
 * Writes small members, closes them, opens them again for input and compares what comes back:
 * variable attributes, member information, number bits, padded text and formatted text. A writing
 * pass opens for output, defines variables, then appends an observation, puts its values and calls
 * update_observation before close_member. A reading pass needs a request whose member field is
 * set, and a successful read before there are values to get. Variables are numbered from 1 in
 * definition order.
 */
#include <bit>
#include <cmath>

#include "data_test_support.h"

using namespace qor::data::testing;

namespace {

class MemberFormatTest : public DataTest {};

// Doubles are compared as integers because a NaN differs from itself and -0.0 equals 0.0, so a
// plain == would fail on good missing values and overlook a lost sign.
uint64_t bits_of(double d) { return std::bit_cast<uint64_t>(d); }

}  // namespace

TEST_F(MemberFormatTest, EveryFieldOfEveryVariableReadsBackAfterReopen) {
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "other.people", QOR_OPEN_OUTPUT, "label='People of the town' type=census"), QOR_OK);
    qor_vardef_context *ctx = nullptr;
    ASSERT_EQ(R->vardef_begin(m, 3, 32, &ctx), QOR_OK);
    qor_variable d;
    R->vardef_init(&d);
    d.type = QOR_TYPE_NUMERIC;
    d.length = 8;
    d.label = "Amount paid";
    d.label_length = 11;
    d.format = "comma";
    d.format_length = 5;
    d.format_width = 10;
    d.format_decimals = 2;
    d.informat = "best";
    d.informat_length = 4;
    d.informat_width = 12;
    d.flags = QOR_VAR_NOT_NULL | QOR_VAR_CONTRIBUTES;
    int32_t number = 0;
    ASSERT_EQ(R->vardef_add(ctx, &d, 0, "Amount", 0, &number, 0), QOR_OK);
    EXPECT_EQ(number, 1);
    R->vardef_init(&d);
    d.type = QOR_TYPE_CHARACTER;
    d.length = 20;
    d.format = "$char";
    d.format_length = 5;
    d.format_width = 20;
    ASSERT_EQ(R->vardef_add(ctx, &d, 0, "Name", 0, &number, 0), QOR_OK);
    // Nothing is set after the reset, so this variable is defined by the defaults alone; the
    // record length checked below shows that they give it 8 bytes.
    R->vardef_init(&d);
    ASSERT_EQ(R->vardef_add(ctx, &d, 0, "when", 0, &number, 0), QOR_OK);
    // The definitions join the member here; vardef_end without a commit drops them, so the two
    // calls must keep this order.
    ASSERT_EQ(R->vardef_commit(ctx), QOR_OK);
    R->vardef_end(ctx);
    R->close_member(m, 0);

    ASSERT_EQ(open(m, "OTHER.People", QOR_OPEN_INPUT), QOR_OK);
    int32_t nvars = 0;
    R->member_nvars(m, &nvars);
    ASSERT_EQ(nvars, 3);
    qor_variable v;
    ASSERT_EQ(R->variable_info(m, 1, &v), QOR_OK);
    // A variable name keeps the case it was defined with, while format and informat names come
    // back upper-cased: comma was put in and COMMA is read.
    EXPECT_EQ(std::string(v.name, v.name_length), "Amount");
    EXPECT_EQ(std::string(v.label, v.label_length), "Amount paid");
    EXPECT_EQ(std::string(v.format, v.format_length), "COMMA");
    EXPECT_EQ(std::string(v.informat, v.informat_length), "BEST");
    EXPECT_EQ(v.format_width, 10);
    EXPECT_EQ(v.format_decimals, 2);
    EXPECT_EQ(v.informat_width, 12);
    EXPECT_EQ(v.flags, QOR_VAR_NOT_NULL | QOR_VAR_CONTRIBUTES);
    EXPECT_EQ(v.type, QOR_TYPE_NUMERIC);
    EXPECT_EQ(v.length, 8);
    ASSERT_EQ(R->variable_info(m, 2, &v), QOR_OK);
    EXPECT_EQ(v.type, QOR_TYPE_CHARACTER);
    EXPECT_EQ(v.length, 20);
    EXPECT_EQ(std::string(v.format, v.format_length), "$CHAR");
    // With three variables the valid numbers are 1 to 3; 4 and 0 lie just past either end.
    EXPECT_EQ(R->variable_info(m, 4, &v), QOR_ERR_VARIABLE_NUMBER);
    EXPECT_EQ(R->variable_info(m, 0, &v), QOR_ERR_VARIABLE_NUMBER);

    qor_label_record label{};
    ASSERT_EQ(R->member_info(m, QOR_INFO_LABEL, &label), QOR_OK);
    EXPECT_EQ(std::string(label.text, label.length), "People of the town");
    // The codes read into this field fill eight characters, blank-padded and without a terminator,
    // so the strings are built with an explicit length. The type keeps its lower case, but the
    // libref comes back upper-cased.
    char field[8];
    ASSERT_EQ(R->member_info(m, QOR_INFO_TYPE, field), QOR_OK);
    EXPECT_EQ(std::string(field, 8), "census  ");
    ASSERT_EQ(R->member_info(m, QOR_INFO_LIBREF, field), QOR_OK);
    EXPECT_EQ(std::string(field, 8), "OTHER   ");
    ASSERT_EQ(R->member_info(m, QOR_INFO_MEMBER_TYPE, field), QOR_OK);
    EXPECT_EQ(std::string(field, 8), "DATA    ");
    qor_member_name name{};
    ASSERT_EQ(R->member_info(m, QOR_INFO_MEMBER, &name), QOR_OK);
    EXPECT_EQ(std::string(name.text, name.length), "PEOPLE");
    int32_t lrecl = 0;
    ASSERT_EQ(R->member_info(m, QOR_INFO_RECORD_LENGTH, &lrecl), QOR_OK);
    // Amount 8, Name 20 and when 8 bytes make 36: variables are packed with no alignment gap,
    // which would have given 40.
    EXPECT_EQ(lrecl, 36);
    double created = 0, modified = 0;
    R->member_info(m, QOR_INFO_CREATED, &created);
    R->member_info(m, QOR_INFO_MODIFIED, &modified);
    EXPECT_GT(created, 2.0e9);  // after 2023 in seconds since 1960
    EXPECT_GE(modified, created);
    int32_t mode = 0;
    R->member_info(m, QOR_INFO_OPEN_MODE, &mode);
    EXPECT_EQ(mode, 1);
    R->close_member(m, 0);
}

TEST_F(MemberFormatTest, NumbersAndMissingValuesKeepEveryBit) {
    // Missing values, other NaNs, negative zero, the smallest denormal and an infinity have bits
    // that a conversion or an arithmetic step could change. Letters 0 and 25 are the ends of the
    // range; index 1 prints as B in the next formatting test.
    const uint64_t patterns[] = {
        QOR_MISSING_ORDINARY_BITS,    QOR_MISSING_UNDERSCORE_BITS, QOR_MISSING_LETTER_BITS(0),
        QOR_MISSING_LETTER_BITS(25),  0x7FF8000000000001ull,        0xFFF0000000000123ull,
        bits_of(-0.0),                bits_of(1e308),               bits_of(5e-324),
        bits_of(3.141592653589793),   bits_of(-INFINITY),           bits_of(123456789.125)};
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "bits", QOR_OPEN_OUTPUT), QOR_OK);
    define(m, {{"v", QOR_TYPE_NUMERIC, 8}});
    qor_observation_request rq{};
    rq.member = m;
    for (uint64_t p : patterns) {
        double d = std::bit_cast<double>(p);
        // The append makes a new observation current, put_value fills it and update_observation
        // writes it.
        ASSERT_EQ(R->append_observation(&rq), QOR_OK);
        ASSERT_EQ(R->put_value(m, 1, &d, 8), QOR_OK);
        ASSERT_EQ(R->update_observation(&rq), QOR_OK);
    }
    R->close_member(m, 0);
    ASSERT_EQ(open(m, "bits", QOR_OPEN_INPUT), QOR_OK);
    rq = {};
    rq.member = m;
    for (uint64_t p : patterns) {
        ASSERT_EQ(m->ops->read(&rq), QOR_OK);
        double d = 0;
        ASSERT_EQ(R->get_number(m, 1, &d), QOR_OK);
        EXPECT_EQ(bits_of(d), p);
    }
    EXPECT_EQ(m->ops->read(&rq), QOR_END_OF_DATA);
    R->close_member(m, 0);
}

TEST_F(MemberFormatTest, TextIsBlankPaddedCutAndNeverOverrunsTheBuffer) {
    // The text variable holds 6 characters. The fourth value is built with a length of 3, since a
    // plain literal would stop at the zero byte.
    make_member("t", {{1, "abc"}, {2, ""}, {3, "toolongvalue"}, {4, std::string("a\0b", 3)}});
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "t", QOR_OPEN_INPUT), QOR_OK);
    qor_observation_request rq{};
    rq.member = m;
    const char *expected[] = {"abc   ", "      ", "toolon"};
    for (const char *want : expected) {
        ASSERT_EQ(m->ops->read(&rq), QOR_OK);
        EXPECT_EQ(text_of(m, 2), want);
    }
    // The last observation is checked outside the loop because an expected text given as a C
    // string would end at its zero byte.
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    char raw[6];
    ASSERT_EQ(R->get_text(m, 2, sizeof raw, raw), QOR_OK);  // exactly the length: no terminator
    EXPECT_EQ(std::string(raw, 6), std::string("a\0b   ", 6));
    // The third byte is a marker: with a capacity of 2 passed below, it must still be x
    // afterwards.
    char small[3] = {'x', 'x', 'x'};
    ASSERT_EQ(R->get_text(m, 2, 2, small), QOR_OK);
    EXPECT_EQ(small[2], 'x');
    R->close_member(m, 0);
}

TEST_F(MemberFormatTest, FormattedValuesFollowTheVariableFormat) {
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "f", QOR_OPEN_OUTPUT), QOR_OK);
    // Variables b and c name no format, so their output shows the defaults: 12 characters for a
    // number, the variable's own length for text.
    define(m, {{"a", QOR_TYPE_NUMERIC, 8, "", "COMMA", 10, 2},
               {"d", QOR_TYPE_NUMERIC, 8, "", "DATE", 9, 0},
               {"b", QOR_TYPE_NUMERIC, 8},
               {"c", QOR_TYPE_CHARACTER, 4}});
    qor_observation_request rq{};
    rq.member = m;
    // 21915 days after 1 January 1960 is 1 January 2020. The missing value in b is the one for the
    // letter at index 1, which prints as B.
    double a = 1234567.891, d = 21915, b = std::bit_cast<double>(QOR_MISSING_LETTER_BITS(1));
    R->append_observation(&rq);
    R->put_value(m, 1, &a, 8);
    R->put_value(m, 2, &d, 8);
    R->put_value(m, 3, &b, 8);
    R->put_value(m, 4, "xy", 2);
    R->update_observation(&rq);
    R->close_member(m, 0);
    ASSERT_EQ(open(m, "f", QOR_OPEN_INPUT), QOR_OK);
    rq = {};
    rq.member = m;
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    char out[64];
    // 1,234,567.89 needs 12 characters and 1,234,567.9 needs 11, but the width is 10, so the
    // decimals go and .891 rounds up to give the 9 characters of 1,234,568. The buffer has room to
    // spare, so the result is terminated.
    ASSERT_EQ(R->get_formatted(m, 1, sizeof out, out), QOR_OK);
    EXPECT_STREQ(out, "1,234,568 ");  // too wide for the decimals: left-aligned, blank-padded
    ASSERT_EQ(R->get_formatted(m, 2, sizeof out, out), QOR_OK);
    EXPECT_STREQ(out, "01JAN2020");
    ASSERT_EQ(R->get_formatted(m, 3, sizeof out, out), QOR_OK);
    EXPECT_STREQ(out, "B           ");
    ASSERT_EQ(R->get_formatted(m, 4, sizeof out, out), QOR_OK);
    EXPECT_STREQ(out, "xy  ");
    R->close_member(m, 0);
}

TEST_F(MemberFormatTest, FormattedValuesComeFromTheHostFormatLibrary) {
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "g", QOR_OPEN_OUTPUT), QOR_OK);
    define(m, {{"d", QOR_TYPE_NUMERIC, 8, "", "MMDDYY", 10, 0},
               {"y", QOR_TYPE_NUMERIC, 8, "", "YEAR", 4, 0},
               {"h", QOR_TYPE_NUMERIC, 8, "", "HEX", 8, 0},
               {"w", QOR_TYPE_NUMERIC, 8, "", "WORDDATE", 18, 0},
               {"big", QOR_TYPE_NUMERIC, 8},
               {"u", QOR_TYPE_CHARACTER, 6, "", "$UPCASE", 6, 0}});
    qor_observation_request rq{};
    rq.member = m;
    // One day count goes through three formats. 1e15 has 16 digits, too many for the default 12
    // characters, so it is shown in E notation.
    const double day = 23725, hex = 255, big = 1e15;  // day: 15 December 2024
    R->append_observation(&rq);
    R->put_value(m, 1, &day, 8);
    R->put_value(m, 2, &day, 8);
    R->put_value(m, 3, &hex, 8);
    R->put_value(m, 4, &day, 8);
    R->put_value(m, 5, &big, 8);
    R->put_value(m, 6, "abc", 3);
    R->update_observation(&rq);
    R->close_member(m, 0);
    ASSERT_EQ(open(m, "g", QOR_OPEN_INPUT), QOR_OK);
    rq = {};
    rq.member = m;
    ASSERT_EQ(m->ops->read(&rq), QOR_OK);
    // Left-aligned, blank-padded to the field.
    const char *expected[] = {"12/15/2024", "2024", "000000FF", "December 15, 2024 ",
                              "1E15        ", "ABC   "};
    for (int32_t i = 1; i <= 6; ++i) {
        char out[64];
        ASSERT_EQ(R->get_formatted(m, i, sizeof out, out), QOR_OK);
        EXPECT_STREQ(out, expected[i - 1]) << i;
    }
    // Without the format library nothing can be shown, and the caller is told.
    qor::data::set_format_library(nullptr);
    // The member is already open and read, so these calls show that the library is looked up at
    // the time of formatting; character values need it as much as numbers do.
    char out[64];
    EXPECT_EQ(R->get_formatted(m, 1, sizeof out, out), QOR_SERVICE_UNAVAILABLE);
    EXPECT_EQ(R->get_formatted(m, 6, sizeof out, out), QOR_SERVICE_UNAVAILABLE);
    R->close_member(m, 0);
}

TEST_F(MemberFormatTest, SetCodesChangeTypeAndLabelOfAWritableMember) {
    make_member("s", {{1, "a"}});
    qor_member *m = nullptr;
    ASSERT_EQ(open(m, "s", QOR_OPEN_UPDATE), QOR_OK);
    qor_label_record label{};
    label.length = 9;
    std::memcpy(label.text, "New label", 9);
    ASSERT_EQ(R->member_info(m, QOR_INFO_SET_LABEL, &label), QOR_OK);
    char type[8];
    std::memcpy(type, "ABCDEFGH", 8);
    ASSERT_EQ(R->member_info(m, QOR_INFO_SET_TYPE, type), QOR_OK);
    // A length of 300 is refused, and the label set before must survive the refusal, which the
    // reopen below checks.
    label.length = 300;
    EXPECT_EQ(R->member_info(m, QOR_INFO_SET_LABEL, &label), QOR_ERR_BAD_ARGUMENT);
    EXPECT_EQ(R->member_info(m, 9999, &label), QOR_ERR_BAD_ARGUMENT);
    R->close_member(m, 0);
    ASSERT_EQ(open(m, "s", QOR_OPEN_INPUT), QOR_OK);
    qor_label_record got{};
    R->member_info(m, QOR_INFO_LABEL, &got);
    EXPECT_EQ(std::string(got.text, got.length), "New label");
    R->member_info(m, QOR_INFO_TYPE, type);
    EXPECT_EQ(std::string(type, 8), "ABCDEFGH");
    EXPECT_EQ(nobs(m), 1);
    R->close_member(m, 0);
}
