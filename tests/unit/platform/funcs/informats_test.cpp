/*
 * Exercises the informats, which turn text into numbers, dates, times or character values, through
 * the helpers of routine_caller.h. Each test holds a table of inputs and runs every row through
 * read_number or read_text, comparing both the status and the value. Missing text must succeed
 * quietly, while unreadable text must report a condition and still yield the ordinary missing
 * value. The last test chains format_number or format_text into the matching read, so a field that
 * is written has to come back as the same value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "funcs/calendar.h"
#include "funcs/missing.h"
#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

// Gives the expected date as a double because that is what read_number returns. Day 0 is 1 January
// 1960, as the 01JAN1960 row shows.
double d(int64_t y, int m, int day) {
    return static_cast<double>(days_from_civil(y, m, day));
}

// Width 0 takes the whole text. The decimals argument divides only digits that carry neither a
// point nor an exponent: 12345 with 2 gives 123.45, but 1e3 with 2 stays 1000.
TEST(NumericInformats, Values) {
    struct Case {
        const char *informat;
        const char *text;
        int width, decimals;
        double expected;
    } cases[] = {
        {" ", "12.5", 0, 0, 12.5},
        {" ", "  -7 ", 0, 0, -7},
        {" ", "+3", 0, 0, 3},
        {" ", "12345", 0, 2, 123.45},   // implied decimals
        {" ", "123.45", 0, 1, 123.45},  // a point wins over them
        {" ", "1e3", 0, 2, 1000},
        {" ", "123456", 3, 0, 123},  // only the first `width` bytes
        {"F", "1.5E-2", 0, 0, 0.015},
        {"BEST", "6.02E23", 0, 0, 6.02e23},
        {"E", "-1.25E+02", 0, 0, -125},
        {"COMMA", "1,234,567.5", 0, 0, 1234567.5},
        {"COMMA", "$1,000", 0, 0, 1000},
        {"COMMA", "(1,234.50)", 0, 0, -1234.5},
        {"COMMA", "15%", 0, 0, 0.15},
        {"COMMAX", "1.234,5", 0, 0, 1234.5},
        {"DOLLAR", "$12.50", 0, 0, 12.5},
        {"PERCENT", "25.5%", 0, 0, 0.255},
        {"HEX", "FF", 0, 0, 255},
        {"HEX", "3FF0000000000000", 16, 0, 1.0},
        {"OCTAL", "777", 0, 0, 511},
        {"BINARY", "1010", 0, 0, 10},
        {"DATE", "01JAN1960", 0, 0, 0},
        {"DATE", "29feb2020", 0, 0, d(2020, 2, 29)},
        {"DATE", "1-Mar-20", 0, 0, d(2020, 3, 1)},
        {"DATE", "31 dec 39", 0, 0, d(2039, 12, 31)},
        {"DATE", "01jan40", 0, 0, d(1940, 1, 1)},
        {"DATETIME", "29FEB2020:13:05:09.25", 0, 0, d(2020, 2, 29) * 86400 + 47109.25},
        {"DATETIME", "01jan1960 00:01", 0, 0, 60},
        {"DATETIME", "01jan60", 0, 0, 0},
        {"TIME", "12:34:56", 0, 0, 45296},
        {"TIME", "9:30", 0, 0, 34200},
        {"TIME", "2:15 PM", 0, 0, 51300},
        {"TIME", "12:00 am", 0, 0, 0},
        {"TIME", "100:00:00", 0, 0, 360000},
        {"TIME", "0:00:01.5", 0, 0, 1.5},
        {"MMDDYY", "02/29/2020", 0, 0, d(2020, 2, 29)},
        {"MMDDYY", "2-9-20", 0, 0, d(2020, 2, 9)},
        {"MMDDYY", "022920", 0, 0, d(2020, 2, 29)},
        {"MMDDYY", "02292020", 0, 0, d(2020, 2, 29)},
        {"DDMMYY", "29.02.2020", 0, 0, d(2020, 2, 29)},
        {"DDMMYY", "290220", 0, 0, d(2020, 2, 29)},
        {"YYMMDD", "2020-02-29", 0, 0, d(2020, 2, 29)},
        {"YYMMDD", "200229", 0, 0, d(2020, 2, 29)},
    };
    // Two-digit years fall in 1940 to 2039, so 39 reads as 2039 and 40 as 1940. Datetimes count
    // seconds: 13:05:09.25 adds 46800 + 300 + 9.25 = 47109.25 to the day's 86400 multiples. A time
    // may exceed one day, as 100:00:00 gives 360000.
    for (const auto &c : cases) {
        Read r = read_number(c.informat, c.text, c.width, c.decimals);
        EXPECT_EQ(r.status, QOR_OK) << c.informat << " " << c.text;
        // Allows a few units in the last place, since values such as 15% or 1.5E-2 pass through
        // decimal scaling.
        EXPECT_DOUBLE_EQ(r.number, c.expected) << c.informat << " " << c.text;
    }
}

// Empty text, a blank and a lone point are valid ways to write a missing value, so the status
// stays QOR_OK. That is what sets them apart from unreadable text.
TEST(NumericInformats, MissingValues) {
    for (const char *informat : {" ", "COMMA", "DATE", "TIME", "MMDDYY", "DATETIME"}) {
        for (const char *text : {"", " ", "."}) {
            Read r = read_number(informat, text, 0, 0);
            EXPECT_EQ(r.status, QOR_OK) << informat;
            // Missing values are NaNs, which never compare equal, even to themselves. Comparing
            // bits also tells the ordinary missing value from the special ones.
            EXPECT_TRUE(same_bits(r.number, missing())) << informat << "'" << text << "'";
        }
    }
    EXPECT_TRUE(same_bits(read_number(" ", ".B", 0, 0).number, special_missing('B')));
    EXPECT_TRUE(same_bits(read_number(" ", "._", 0, 0).number, special_missing('_')));
    // Sixteen hex digits are taken as the bits of a double, not as an integer, so this pattern is
    // the missing value itself.
    EXPECT_TRUE(same_bits(read_number("HEX", "FFFFD10000000000", 16, 0).number, missing()));
}

// The rows cover text that a lenient C parser would accept (inf, nan, 0x10), a value beyond the
// range of a double (1e999), trailing characters, and dates that do not exist, such as 29 February
// in 2021. Seven digits fit neither the six-digit nor the eight-digit date form. The hour 25 is
// refused in a datetime although TIME accepts 100 hours.
TEST(NumericInformats, UnreadableTextGivesMissingAndACondition) {
    struct Case {
        const char *informat;
        const char *text;
    } cases[] = {
        {" ", "abc"},
        {" ", "1.2.3"},
        {" ", "1e"},
        {" ", "--1"},
        {" ", "inf"},
        {" ", "nan"},
        {" ", "0x10"},
        {" ", "1e999"},
        {"COMMA", "1,2a"},
        {"HEX", "FG"},
        {"HEX", "-1"},
        {"BINARY", "102"},
        {"DATE", "32JAN2020"},
        {"DATE", "29FEB2021"},
        {"DATE", "01XYZ2020"},
        {"DATE", "01JAN020"},
        {"DATETIME", "01JAN2020:25:00"},
        {"TIME", "12:60"},
        {"TIME", "13:00 PM"},
        {"MMDDYY", "13/01/2020"},
        {"MMDDYY", "1234567"},
        {"YYMMDD", "2020-02-30"},
    };
    for (const auto &c : cases) {
        Read r = read_number(c.informat, c.text, 0, 0);
        EXPECT_EQ(r.status, QOR_INVALID_DATA) << c.informat << " " << c.text;
        // The number must be the ordinary missing value as well, so a partly parsed result such as
        // 1.2 from 1.2.3 must not leak out.
        EXPECT_TRUE(same_bits(r.number, missing())) << c.informat << " " << c.text;
    }
}

// $CHAR keeps blanks and a lone point as they are, while $ drops leading blanks and reads a lone
// point as empty text. An odd count of hex digits is filled with a zero on the right: 414 becomes
// the bytes 41 and 40, which are A and @.
TEST(CharacterInformats, Texts) {
    struct Case {
        const char *informat;
        const char *text;
        int width;
        const char *expected;
    } cases[] = {
        {"$CHAR", "  ab  ", 0, "  ab  "}, {"$CHAR", "abcdef", 3, "abc"},
        {"$", "  ab", 0, "ab"},           {"$", " . ", 0, ""},
        {"$CHAR", ".", 0, "."},           {"$UPCASE", " ab", 0, "AB"},
        {"$HEX", "4142", 0, "AB"},        {"$HEX", "414", 0, "A@"},
    };
    for (const auto &c : cases) {
        Read r = read_text(c.informat, c.text, c.width);
        EXPECT_EQ(r.status, QOR_OK) << c.informat;
        EXPECT_EQ(r.text, c.expected) << c.informat << " " << c.text;
    }
    // Bad characters in the text and an informat of the wrong kind have different statuses: G is
    // no hex digit, whereas COMMA yields numbers and cannot fill a text at all.
    EXPECT_EQ(read_text("$HEX", "4G", 0).status, QOR_INVALID_DATA);
    EXPECT_EQ(read_text("COMMA", "1", 0).status, QOR_ERR_FORMAT_NOT_APPLICABLE);
}

TEST(CharacterInformats, WideTextsUseTheWholeOutput) {
    std::string text(300, 'y');
    // The fourth argument is the size of the output area, here just large enough for the 300
    // bytes.
    Read r = read_text("$CHAR", text, 300, 300);
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(read_text("$CHAR", text, 300, 200).text.size(), 200u);  // a smaller output cuts it
}

// Each value is chosen to fit its format without loss, for example 3.125 with three decimals or
// 1999 within the two-digit year window. A value that the format rounds would not come back.
TEST(Informats, ReadBackWhatFormatsWrite) {
    struct Pair {
        const char *format;
        const char *informat;
        int width, decimals;
        double value;
    } pairs[] = {
        {"COMMA", "COMMA", 14, 2, -1234567.25},
        {"DOLLAR", "DOLLAR", 12, 2, 99.5},
        {" ", " ", 10, 3, 3.125},
        {"E", "E", 14, 0, 6.25e-8},
        {"BEST", "BEST", 12, 0, 1.0 / 8},
        {"HEX", "HEX", 16, 0, M_PI},
        {"HEX", "HEX", 8, 0, 123456},
        {"DATE", "DATE", 9, 0, d(2023, 7, 4)},
        {"DATE", "DATE", 7, 0, d(1999, 12, 31)},
        {"DATETIME", "DATETIME", 18, 0, d(2023, 7, 4) * 86400 + 3723},
        {"DATETIME", "DATETIME", 22, 2, d(1961, 1, 1) * 86400 + 0.5},
        {"TIME", "TIME", 8, 0, 86399},
        {"MMDDYY", "MMDDYY", 10, 0, d(2020, 2, 29)},
        {"MMDDYY", "MMDDYY", 6, 0, d(2020, 2, 29)},
        {"DDMMYY", "DDMMYY", 8, 0, d(1945, 5, 8)},
        {"YYMMDD", "YYMMDD", 10, 0, d(1582, 10, 15)},
        {"PERCENT", "PERCENT", 8, 1, 0.125},
    };
    for (const Pair &p : pairs) {
        Formatted f = format_number(p.format, p.value, p.width, p.decimals);
        // Stops the test here, because without a written field there is nothing meaningful to read
        // back.
        ASSERT_EQ(f.status, QOR_OK);
        // Width and decimals are 0, so the informat has only the field to go by. For HEX the
        // length then decides: 16 digits restore the bits of M_PI, 8 digits give the integer
        // 123456.
        Read r = read_number(p.informat, f.field, 0, 0);
        EXPECT_EQ(r.status, QOR_OK) << p.format << " " << f.field;
        EXPECT_DOUBLE_EQ(r.number, p.value) << p.format << " '" << f.field << "'";
    }
    // Special missing values survive HEX16. both ways.
    double special = special_missing('K');
    EXPECT_TRUE(same_bits(
        read_number("HEX", format_number("HEX", special, 16, 0).field, 16, 0).number, special));
    // Character formats and informats.
    EXPECT_EQ(read_text("$HEX", format_text("$HEX", "Qor\x01", 0, 0).field, 0).text, "Qor\x01");
}

}  // namespace
}  // namespace qor::funcs::testing
