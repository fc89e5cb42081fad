/*
 * Checks the descriptive statistics functions against values worked out by hand. The cases go
 * through call, which turns Nil into a missing number, so the tests cover both how the functions
 * skip missing values and which argument lists are refused before the function runs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "funcs/missing.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

const double M = missing();

TEST(StatisticsFunctions, ValuesLeaveMissingArgumentsOut) {
    // VAR and STD divide by one less than the count: 1, 2, 3, 4 have squared deviations of 5 in
    // all, giving 5 / 3. WMEAN takes pairs of value and weight, (1*1 + 3*3) / 4 = 2.5, and leaves
    // out a pair whose weight is missing or negative.
    struct Case {
        const char *name;
        std::vector<Value> args;
        double expected;
    } cases[] = {
        {"MAX", {1.0, 5.0, 3.0}, 5},
        {"MIN", {1.0, M, -3.0}, -3},
        {"SUM", {1.0, 2.0, M, 3.5}, 6.5},
        {"MEAN", {1.0, 2.0, M, 3.0}, 2},
        {"N", {1.0, M, 3.0, M}, 2},
        {"NMISS", {1.0, M, 3.0, M}, 2},
        {"N", {M, M}, 0},
        {"NMISS", {Nil{}}, 1},
        {"VAR", {1.0, 2.0, 3.0, 4.0}, 5.0 / 3},
        {"STD", {2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0}, std::sqrt(32.0 / 7)},
        {"RANGE", {4.0, M, -1.0, 10.0}, 11},
        {"MAX", {7.0}, 7},
        {"WMEAN", {1.0, 1.0, 3.0, 3.0}, 2.5},
        {"WMEAN", {1.0, 1.0, 5.0, M}, 1},
        {"WMEAN", {1.0, 1.0, 9.0, -2.0}, 1},
    };
    for (const Case &c : cases) {
        CallResult r = call(c.name, c.args);
        ASSERT_EQ(r.refusal, Refusal::none) << c.name;
        EXPECT_NEAR(r.number, c.expected, 1e-12) << c.name;
    }
}

TEST(StatisticsFunctions, NothingLeftGivesMissing) {
    for (const char *name : {"MAX", "MIN", "SUM", "MEAN", "RANGE"})
        EXPECT_TRUE(is_missing(call(name, {M, Nil{}}).number)) << name;
    EXPECT_TRUE(is_missing(call("VAR", {1.0, M}).number));  // one value has no variance
    EXPECT_TRUE(is_missing(call("STD", {M, 3.0}).number));
    // The only weight is 0, so there is no total weight to divide by.
    EXPECT_TRUE(is_missing(call("WMEAN", {1.0, 0.0}).number));
}

// The mean is 1e9 + 10 and the deviations are -6, -3, 3 and 6, so the variance is 90 / 3 = 30.
// Near 1e18, where the squares lie, neighbouring doubles are 128 apart.
TEST(StatisticsFunctions, LargeOffsetsKeepTheirVariance) {
    // A naive sum of squares loses these digits entirely.
    EXPECT_NEAR(call("VAR", {1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16}).number, 30, 1e-6);
}

TEST(StatisticsFunctions, ManyArgumentsAndRefusals) {
    std::vector<Value> many;
    for (int i = 1; i <= 100; ++i) many.emplace_back(static_cast<double>(i));
    EXPECT_EQ(call("SUM", many).number, 5050);
    EXPECT_EQ(call("MAX", {}).refusal, Refusal::wrong_count);
    EXPECT_EQ(call("STD", {1.0}).refusal, Refusal::wrong_count);
    EXPECT_EQ(call("WMEAN", {1.0, 2.0, 3.0}).refusal, Refusal::parity);
    EXPECT_EQ(call("SUM", {1.0, std::string("2")}).refusal, Refusal::expecting_number);
}

}  // namespace
}  // namespace qor::funcs::testing
