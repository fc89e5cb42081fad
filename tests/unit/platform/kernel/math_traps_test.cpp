#include "kernel/math_traps.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qor::kernel;

namespace {

int reports = 0;
int32_t last_kind = 0;
void handler(void *, int32_t kind) {
    ++reports;
    last_kind = kind;
}

// Kept out of line and opaque to the optimiser, so each call divides at run time.
[[gnu::noinline]] double divide(double a, double b) {
    volatile double x = a, y = b;
    return x / y;
}

}  // namespace

TEST(MathTraps, OffByDefaultAndReportedWhenOn) {
    reports = 0;
    set_math_handler(handler, nullptr);
    {
        MathTrapScope off(false);
        EXPECT_TRUE(std::isinf(divide(1.0, 0.0)));
        EXPECT_EQ(reports, 0);
    }
    if (!math_traps_supported()) GTEST_SKIP() << "no masking from a signal handler here";
    {
        MathTrapScope on(true);
        // The faulting division completes with its default result.
        EXPECT_TRUE(std::isinf(divide(1.0, 0.0)));
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(last_kind, QOR_MATH_DIVIDE_BY_ZERO);
        // Until recovery re-arms them, traps stay masked.
        EXPECT_TRUE(std::isnan(divide(0.0, 0.0)));
        EXPECT_EQ(reports, 1);
        qor_recovery_point point{1, 0};
        math_recover(&point, 1);
        EXPECT_EQ(point.value, 1);
        EXPECT_TRUE(std::isnan(divide(0.0, 0.0)));
        EXPECT_EQ(reports, 2);
        EXPECT_EQ(last_kind, QOR_MATH_INVALID);
    }
    EXPECT_TRUE(std::isinf(divide(1.0, 0.0)));
    EXPECT_EQ(reports, 2);
    set_math_handler(nullptr, nullptr);
}
