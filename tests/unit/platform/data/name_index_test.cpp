/*
 * Fills a NameIndex with names and numbers and looks them up in other capitals; 0 means not found,
 * so the numbers start at 1.
 */
#include "data/name_index.h"

#include <gtest/gtest.h>

#include <string>

using qor::data::NameIndex;

TEST(NameIndex, FindsNamesIgnoringCaseAndKeepsTheFirstOfTwins) {
    NameIndex index;
    EXPECT_EQ(index.find("x"), 0);
    for (int i = 1; i <= 100; ++i) index.emplace("Var" + std::to_string(i), i);
    // Equals Var7 without case, so 7 must stay and 999 be dropped.
    index.emplace("VAR7", 999);
    for (int i = 1; i <= 100; ++i) {
        EXPECT_EQ(index.find("var" + std::to_string(i)), i);
        EXPECT_EQ(index.find("VAR" + std::to_string(i)), i);
    }
    EXPECT_EQ(index.find("var101"), 0);
    EXPECT_EQ(index.find(""), 0);
    index.clear();
    EXPECT_EQ(index.find("var1"), 0);
}
