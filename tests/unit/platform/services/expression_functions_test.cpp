/*
 * Checks that library functions can be found by name and called with Value arguments. The find
 * method hands back a Callable, or null for a name it cannot serve, and the result of a call is
 * read as number or as text to match returns_text.
 */
#include "services/expression_functions.h"

#include <gtest/gtest.h>

#include <cmath>

using qor::expr::Value;
using qor::services::LibraryFunctions;

TEST(ExpressionFunctions, HostFunctionsAreCallableByName) {
    LibraryFunctions functions;
    std::string scratch;
    const qor::expr::Callable *sqrt = functions.find("SQRT");
    ASSERT_NE(sqrt, nullptr);
    EXPECT_EQ(functions.find("sqrt"), sqrt) << "made once, found again ignoring case";
    Value nine = Value::of_number(9);
    EXPECT_EQ(sqrt->call(&nine, 1, scratch).number, 3);
    EXPECT_FALSE(sqrt->returns_text());

    const qor::expr::Callable *upcase = functions.find("upcase");
    ASSERT_NE(upcase, nullptr);
    EXPECT_TRUE(upcase->returns_text());
    Value text = Value::of_text("mixed");
    EXPECT_EQ(upcase->call(&text, 1, scratch).text, "MIXED");

    const qor::expr::Callable *max = functions.find("max");
    ASSERT_NE(max, nullptr);
    // The argument count travels beside the array, so one Callable serves calls of different
    // lengths.
    Value many[] = {Value::of_number(2), Value::of_number(7), Value::of_number(5)};
    EXPECT_EQ(max->call(many, 3, scratch).number, 7);
    EXPECT_GE(max->max_arguments(), 3u);
}

TEST(ExpressionFunctions, RefusalsGiveMissingOrNothing) {
    LibraryFunctions functions;
    std::string scratch;
    EXPECT_EQ(functions.find("no_such_function"), nullptr);
    EXPECT_EQ(functions.find("lag"), nullptr) << "needs compiled code";
    Value text = Value::of_text("abc");
    // Text that is no number does not stop the call; the result is a missing value, which is a
    // NaN.
    EXPECT_TRUE(std::isnan(functions.find("sqrt")->call(&text, 1, scratch).number));
}
