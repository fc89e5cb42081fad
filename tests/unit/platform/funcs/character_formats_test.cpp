/*
 * Runs the character formats through format_text and format_number and compares the whole field,
 * padding included. Width 0 stands for the format's own length, and any other width pads with
 * blanks on the right or cuts. A table holds the ordinary cases, and two more tests cover very
 * wide fields and numeric input.
 */
#include <gtest/gtest.h>

#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

// $HEX writes two digits a character, so width 3 cuts 4142 inside a byte. $QUOTE drops trailing
// blanks, doubles inner quotes and keeps both outer quotes when cutting: abcdef in width 5 leaves
// three letters.
TEST(CharacterFormats, Fields) {
    struct Case {
        const char *format;
        const char *text;
        int width;
        const char *expected;
    } cases[] = {
        {"$CHAR", "abc", 5, "abc  "},
        {"$CHAR", "abcdef", 3, "abc"},
        {"$CHAR", "  abc", 0, "  abc"},  // width 0: the text's own length
        {"$", "abc", 4, "abc "},
        {"$UPCASE", "aBc", 3, "ABC"},
        {"$HEX", "AB", 4, "4142"},
        {"$HEX", "AB", 0, "4142"},
        {"$HEX", "AB", 3, "414"},
        {"$HEX", "A", 4, "41  "},
        {"$QUOTE", "ab", 0, "\"ab\""},
        {"$QUOTE", "a\"b  ", 0, "\"a\"\"b\""},
        {"$QUOTE", "abcdef", 5, "\"abc\""},
        {"$QUOTE", "ab", 6, "\"ab\"  "},
    };
    for (const auto &c : cases) {
        Formatted f = format_text(c.format, c.text, c.width, 0);
        ASSERT_EQ(f.status, QOR_OK) << c.format;
        EXPECT_EQ(f.field, c.expected) << c.format << c.width;
    }
}

// The result is shorter than both the text (400) and the width (300), and the cut still returns
// QOR_OK.
TEST(CharacterFormats, WideFieldsAreCutToTheOutputArea) {
    std::string text(400, 'x');
    Formatted f = format_text("$CHAR", text, 300, 0);
    EXPECT_EQ(f.status, QOR_OK);
    EXPECT_EQ(f.field, std::string(256, 'x'));
    EXPECT_EQ(format_text("$CHAR", text, 40000, 0).field.size(), 256u);  // beyond the maximum
}

TEST(CharacterFormats, NumbersAreFormattedByTheirRendering) {
    EXPECT_EQ(format_number("$CHAR", 2.5, 6, 0).field, "2.5   ");
    EXPECT_EQ(format_number("$QUOTE", 12, 0, 0).field, "\"12\"");
}

}  // namespace
}  // namespace qor::funcs::testing
