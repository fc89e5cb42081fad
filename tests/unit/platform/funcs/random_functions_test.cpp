/*
 * Exercises the random-number routines RAND, STREAMINIT and RANUNI through the generic caller.
 * STREAMINIT runs as a call routine and hands back the seed it used as its number; later RAND
 * draws follow from that seed, so the tests set it before they compare or measure draws. RANUNI is
 * checked both as a call routine, whose stream travels in its first argument, and as a function.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "funcs/missing.h"
#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

using S = std::string;

double streaminit(Value seed) {
    CallResult r = call("STREAMINIT", {seed}, QOR_ROUTINE_CALL);
    EXPECT_EQ(r.refusal, Refusal::none);
    EXPECT_EQ(r.status, QOR_OK);
    return r.number;
}

TEST(Rand, StreaminitMakesTheStreamRepeat) {
    EXPECT_EQ(streaminit(42.0), 42);
    std::vector<double> first;
    for (int i = 0; i < 5; ++i) first.push_back(number_of("RAND", {S("UNIFORM")}));
    streaminit(42.0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(number_of("RAND", {S("uniform")}), first[static_cast<size_t>(i)]);
    streaminit(43.0);
    EXPECT_NE(number_of("RAND", {S("UNIFORM")}), first[0]);
}

TEST(Rand, MissingOrNonPositiveSeedsComeFromTheClock) {
    // Nil reaches the routine as missing, because call turns it into that for a numeric argument.
    // The seed that comes back is a whole number of at least 1, not the value passed.
    for (Value seed : {Value(Nil{}), Value(missing()), Value(0.0), Value(-5.0)}) {
        double used = streaminit(seed);
        EXPECT_GE(used, 1);
        EXPECT_EQ(used, std::floor(used));
    }
    EXPECT_EQ(call("STREAMINIT", {}, QOR_ROUTINE_CALL).refusal, Refusal::wrong_count);
    EXPECT_EQ(call("STREAMINIT", {S("x")}, QOR_ROUTINE_CALL).refusal, Refusal::expecting_number);
}

TEST(Rand, DistributionsHaveTheirShape) {
    streaminit(2024.0);
    const int n = 20000;
    double sum = 0, sum_sq = 0, lo = 1e9, hi = -1e9, exp_sum = 0, ones = 0;
    for (int i = 0; i < n; ++i) {
        // UNI is enough to name the uniform distribution, while UN is refused in the test of bad
        // arguments.
        double u = number_of("RAND", {S("UNI"), 2.0, 4.0});
        lo = std::min(lo, u);
        hi = std::max(hi, u);
        double z = number_of("RAND", {S("NORMAL"), 10.0, 2.0});
        sum += z;
        sum_sq += z * z;
        exp_sum += number_of("RAND", {S("EXPONENTIAL"), 3.0});
        ones += number_of("RAND", {S("BERNOULLI"), 0.25});
        double k = number_of("RAND", {S("INTEGER"), 1.0, 6.0});
        ASSERT_TRUE(k == std::floor(k) && k >= 1 && k <= 6);
    }
    EXPECT_GT(lo, 2);
    EXPECT_LT(hi, 4);
    double mean = sum / n, sd = std::sqrt(sum_sq / n - mean * mean);
    EXPECT_NEAR(mean, 10, 0.1);  // 5 standard errors
    EXPECT_NEAR(sd, 2, 0.1);
    // The standard error is 3 / sqrt(20000), about 0.021, so 0.15 allows about seven of them.
    EXPECT_NEAR(exp_sum / n, 3, 0.15);
    // Here it is sqrt(0.25 * 0.75 / 20000), about 0.003, so 0.02 allows more than six.
    EXPECT_NEAR(ones / n, 0.25, 0.02);
}

TEST(Rand, BadDistributionsAndParameters) {
    for (auto args : std::vector<std::vector<Value>>{{S("POISSONX")},
                                                     {S("UN")},
                                                     {S("NORMAL"), 0.0, -1.0},
                                                     {S("BERNOULLI"), 1.5},
                                                     {S("BERNOULLI")},
                                                     {S("INTEGER"), 5.0, 1.0},
                                                     {S("UNIFORM"), 3.0, 1.0}}) {
        CallResult r = call("RAND", args);
        // A refused call would leave number at 0, so the missing value shows that the routine
        // itself ran and rejected its arguments.
        EXPECT_TRUE(same_bits(r.number, missing()));
        EXPECT_EQ(r.status, QOR_INVALID_ARGUMENT_VALUE);
    }
}

TEST(Ranuni, TheCallRoutineCarriesItsStreamInTheSeed) {
    CallResult a = call("RANUNI", {12345.0, 0.0}, QOR_ROUTINE_CALL);
    ASSERT_EQ(a.refusal, Refusal::none);
    double seed = std::get<double>(a.arguments[0]), x = std::get<double>(a.arguments[1]);
    // 12345 * 48271 = 595905495 is below the modulus 2^31 - 1, so it is the new seed as it stands
    // and x is about 0.2775. Even the largest product stays far below 2^53, so fmod works on exact
    // values.
    EXPECT_EQ(seed, std::fmod(12345.0 * 48271, 2147483647.0));
    EXPECT_DOUBLE_EQ(x, seed / 2147483647.0);
    CallResult b = call("RANUNI", {seed, 0.0}, QOR_ROUTINE_CALL);
    EXPECT_EQ(std::get<double>(b.arguments[0]), std::fmod(seed * 48271, 2147483647.0));
    // The function keeps its own stream; its values lie in (0, 1).
    for (int i = 0; i < 100; ++i) {
        double u = number_of("RANUNI", {7.0});
        ASSERT_GT(u, 0);
        ASSERT_LT(u, 1);
    }
}

}  // namespace
}  // namespace qor::funcs::testing
