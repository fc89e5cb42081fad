// A floating-point exception reported by the host interrupts the running
// piece, even through a pcall in user code, and the state stays usable.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "support/fake_kernel.h"

namespace {

using fake::block;

int trigger(lua_State *) {
    fake::Kernel::current().report_math_exception();
    return 0;
}

}  // namespace

TEST(MathRecovery, AnExceptionFailsThePieceAndTheNextStepRuns) {
    fake::Kernel k;
    ASSERT_EQ(k.run_step(block("x = 1")), 0);
    auto *L = static_cast<lua_State *>(k.math_handler_data());
    ASSERT_NE(L, nullptr);
    lua_register(L, "trigger", trigger);

    EXPECT_EQ(k.run_step(block("after = false\n"
                               "pcall(function() trigger() end)\n"
                               "after = true\n")),
              1012);
    std::vector<std::string> tail(k.log.end() - 2, k.log.end());
    EXPECT_EQ(tail[0].rfind("NOTE: SUBMIT block:2: Math exception occurred", 0), 0u) << tail[0];
    EXPECT_EQ(tail[1], "ERROR: There was an error submitting the provided code");

    EXPECT_EQ(k.run_step(block("assert(after == false); print('usable')")), 0);
    EXPECT_EQ(k.log.back(), "usable");
}
