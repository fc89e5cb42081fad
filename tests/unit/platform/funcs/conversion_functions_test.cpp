/*
 * Checks MISSING and the functions that format and read values with a format named in a text
 * argument. PUTN and PUTC produce text, INPUTN and INPUTC read it, and trailing arguments can
 * replace the width and decimals of the text. A failure shows as a status, with an empty text or a
 * missing number where the result is checked.
 */
#include <gtest/gtest.h>

#include "funcs/missing.h"
#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

using S = std::string;

TEST(ConversionFunctions, Missing) {
    EXPECT_EQ(number_of("MISSING", {missing()}), 1);
    EXPECT_EQ(number_of("MISSING", {special_missing('B')}), 1);
    EXPECT_EQ(number_of("MISSING", {Nil{}}), 1);
    EXPECT_EQ(number_of("MISSING", {0.0}), 0);
    // A text of blanks counts as missing, while the number 0 does not.
    EXPECT_EQ(number_of("MISSING", {S("  ")}), 1);
    EXPECT_EQ(number_of("MISSING", {S(" x")}), 0);
}

TEST(ConversionFunctions, PutAndInput) {
    EXPECT_EQ(text_of("PUTN", {1234.5, S("comma10.2")}), "1,234.50");
    // The arguments 12 and 0 override 10.2, so 1234.5 is rounded to 1,235, and the padding of the
    // field is not part of the result.
    EXPECT_EQ(text_of("PUTN", {1234.5, S("comma10.2"), 12.0, 0.0}), "1,235");
    EXPECT_EQ(text_of("PUTN", {0.0, S("date9.")}), "01JAN1960");
    EXPECT_EQ(text_of("PUTN", {missing(), S("best.")}), ".");
    EXPECT_EQ(text_of("PUTC", {S("abc"), S("$upcase.")}), "ABC");
    EXPECT_EQ(text_of("PUTC", {S("abcdef"), S("$char3.")}), "abc");
    EXPECT_EQ(number_of("INPUTN", {S("1,234.50"), S("comma.")}), 1234.5);
    EXPECT_EQ(number_of("INPUTN", {S("01jan1960"), S("date9.")}), 0);
    // The text has no decimal point, so the two decimals of 5.2 split off its last two digits.
    EXPECT_EQ(number_of("INPUTN", {S("12345"), S("5.2")}), 123.45);
    EXPECT_EQ(number_of("INPUTN", {S("123456"), S("best."), 3.0}), 123);
    EXPECT_EQ(text_of("INPUTC", {S("  abc"), S("$char.")}), "  abc");
    EXPECT_EQ(text_of("INPUTC", {S("  abc"), S("$upcase.")}), "ABC");
}

TEST(ConversionFunctions, BadFormatsAndDataAreReported) {
    CallResult unknown = call("PUTN", {1.0, S("nosuchfmt.")});
    EXPECT_EQ(unknown.status, QOR_ERR_ROUTINE_NOT_FOUND);
    EXPECT_EQ(unknown.text, "");
    EXPECT_EQ(call("PUTN", {1.0, S("comma10.2x")}).status, QOR_ERR_BAD_FORMAT_SPEC);
    CallResult bad = call("INPUTN", {S("abc"), S("comma.")});
    EXPECT_TRUE(same_bits(bad.number, missing()));
    EXPECT_EQ(bad.status, QOR_INVALID_DATA);
    // DATE is known but numeric, so its status differs from that of an unknown name.
    EXPECT_EQ(call("INPUTC", {S("x"), S("date.")}).status, QOR_ERR_FORMAT_NOT_APPLICABLE);
}

}  // namespace
}  // namespace qor::funcs::testing
