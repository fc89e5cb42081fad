/*
 * Converts text between UTF-8 and 16-bit units in both directions. A count of 0 from
 * `utf8_to_wide` means refusal, which is why the round trip asserts a positive count before
 * converting back.
 */
#include "kernel/wide_text.h"

#include <gtest/gtest.h>

using namespace qor::kernel;

TEST(WideText, RoundTripsAsciiAccentsAndAstralCharacters) {
    for (std::string text : {std::string("vnlua"), std::string("d\xC3\xA9j\xC3\xA0"),
                             std::string("\xF0\x9F\x98\x80!")}) {
        qor_wchar wide[16];
        size_t n = utf8_to_wide(text, wide, 16);
        ASSERT_GT(n, 0u) << text;
        std::string back;
        ASSERT_TRUE(wide_to_utf8(wide, n, back));
        EXPECT_EQ(back, text);
    }
    qor_wchar wide[4];
    EXPECT_EQ(utf8_to_wide("\xF0\x9F\x98\x80", wide, 4), 2u);  // a surrogate pair
}

TEST(WideText, RefusesBadInputAndOverflow) {
    qor_wchar wide[4];
    EXPECT_EQ(utf8_to_wide("\xC3", wide, 4), 0u);     // cut short
    // The literal is split because a hex escape would otherwise take in the "a" as another digit.
    EXPECT_EQ(utf8_to_wide("\xFF" "a", wide, 4), 0u); // not UTF-8
    EXPECT_EQ(utf8_to_wide("abcde", wide, 4), 0u);    // does not fit
    // The first half of a surrogate pair with no second half has no UTF-8 form.
    const qor_wchar lone[] = {0xD800};
    std::string out;
    EXPECT_FALSE(wide_to_utf8(lone, 1, out));
}
