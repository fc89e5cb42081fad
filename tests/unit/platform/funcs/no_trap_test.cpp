// With floating-point traps switched on (as a host option can do), no
// routine traps on missing values, whatever their kind.

#include <gtest/gtest.h>

#include <fenv.h>

#include <cfloat>
#include <cmath>

#include "funcs/catalogue.h"
#include "funcs/missing.h"
#include "qorhost/status.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

// Switches the traps on for the life of the object. Keep its scope around the tested call alone,
// so that the comparisons and the printing of failures run without traps.
class TrapsOn {
  public:
    TrapsOn() {
        // Flags left by earlier arithmetic are cleared before enabling, so that an old exception
        // cannot trap later.
        feclearexcept(FE_ALL_EXCEPT);
        // Inexact and underflow stay off, since ordinary rounding raises the inexact exception all
        // the time.
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    }
    ~TrapsOn() {
        // Traps go off before the flags are cleared, leaving nothing behind for later tests.
        fedisableexcept(FE_ALL_EXCEPT);
        feclearexcept(FE_ALL_EXCEPT);
    }
};

// Walks the whole catalogue, so a newly added function is covered without touching this test. Each
// function runs 24 times: four kinds of missing value with six texts.
TEST(NoTraps, MissingArgumentsInEveryNumericPlace) {
    const double missings[] = {missing(), special_missing('A'), special_missing('_'), std::nan("")};
    // A mix of texts, so that character arguments are sometimes usable, as DAY is for the interval
    // functions, and sometimes not.
    const char *texts[] = {"", "DAY", "uniform", "comma10.2", "best.", "x"};
    for (const Routine &r : Catalogue::instance().routines()) {
        if (!r.function || (r.function->flags & QOR_FUNC_NOT_DYNAMIC)) continue;
        // Fills as many places as the function can take: a minimum of 1 and a maximum of 3 give 3
        // arguments. A maximum below the minimum leaves the minimum in force.
        int n = r.function->min_args > 0 ? r.function->min_args : 0;
        if (r.function->max_args > n) n = r.function->max_args;
        for (double m : missings)
            for (const char *text : texts) {
                std::vector<Value> args;
                for (int i = 1; i <= n; ++i) {
                    // Argument places are numbered from 1 here, hence the loop bounds.
                    int type = qor_argument_type(r.function->arg_types, i);
                    if (type == QOR_ARGTYPE_CHARACTER)
                        args.emplace_back(std::string(text));
                    else
                        args.emplace_back(m);
                }
                // Declared outside the inner block so that it can be checked after the traps are
                // off.
                CallResult result;
                {
                    TrapsOn traps;
                    result = call(r.name, args, r.kind);
                }
                // A refused call would not have reached the routine and would prove nothing about
                // traps.
                ASSERT_EQ(result.refusal, Refusal::none) << r.name;
            }
    }
}

// The arguments sit just past the limits where possible: e^x leaves the range of a double a little
// above 709.78, and GAMMA of 172 is 171!. The functions must detect this beforehand, because the
// overflow itself would end the test with a signal.
TEST(NoTraps, ResultsTooLargeAreRefusedBeforeTheyOverflow) {
    struct Case {
        const char *name;
        std::vector<Value> args;
    } cases[] = {
        {"EXP", {710.0}},     {"SINH", {-711.0}}, {"COSH", {1e300}},
        {"GAMMA", {172.0}},   {"FACT", {171.0}},  {"LGAMMA", {1e306}},
        {"COMB", {1e6, 5e5}}, {"PERM", {1e5}},    {"COMB", {1e308, 1.0}},
    };
    for (const auto &c : cases) {
        CallResult r;
        {
            TrapsOn traps;
            r = call(c.name, c.args);
        }
        EXPECT_TRUE(same_bits(r.number, missing())) << c.name;
        EXPECT_EQ(r.status, QOR_INVALID_ARGUMENT_VALUE) << c.name;
    }
}

TEST(NoTraps, FormatsOfMissingValues) {
    for (const Routine &r : Catalogue::instance().routines()) {
        if (r.kind != QOR_ROUTINE_FORMAT) continue;
        for (double m : {missing(), special_missing('Z'), std::nan("")}) {
            Formatted f;
            {
                TrapsOn traps;
                f = format_number(r.name, m, 12, 2);
            }
            EXPECT_EQ(f.status, 0) << r.name;
        }
    }
}

// Scaling is the danger here: DBL_MAX / 0.01 overflows, and so does multiplying a value near the
// top of the range by a power of ten to get at its decimals.
TEST(NoTraps, ExtremeValuesInFormatsAndRounding) {
    // A trap would stop the test with a signal.
    const double extremes[] = {DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN,
                               4.9e307, 9.999999999999999e307, 1e-300};
    for (double x : extremes) {
        for (const Routine &r : Catalogue::instance().routines()) {
            // Formats without a number function cannot take these values and are passed over.
            if (r.kind != QOR_ROUTINE_FORMAT || !r.format->number) continue;
            for (int width : {1, 12, 32}) {
                Formatted f;
                {
                    TrapsOn traps;
                    // Width 1 has no room for decimals, so it asks for none.
                    f = format_number(r.name, x, width, width > 1 ? 2 : 0);
                }
                EXPECT_EQ(f.status, 0) << r.name << " of " << x;
            }
        }
        for (double unit : {1.0, 0.01, 1e-22, 1e22, 0.25, 7.0, DBL_MAX}) {
            CallResult r;
            {
                TrapsOn traps;
                r = call("ROUND", {x, unit});
            }
            EXPECT_EQ(r.refusal, Refusal::none) << x << " to " << unit;
            // Either outcome is acceptable for such units, but an infinity is not.
            EXPECT_TRUE(std::isfinite(r.number) || is_missing(r.number)) << x << " to " << unit;
        }
        for (const char *name : {"FLOOR", "CEIL", "INT"}) {
            CallResult r;
            {
                TrapsOn traps;
                r = call(name, {x});
            }
            EXPECT_EQ(r.refusal, Refusal::none) << name;
        }
        CallResult mod;
        {
            TrapsOn traps;
            mod = call("MOD", {x, 3.0});
        }
        EXPECT_EQ(mod.refusal, Refusal::none);
    }
    // The whole numbers at the top of the range keep their value.
    EXPECT_EQ(number_of("ROUND", {DBL_MAX, 0.01}), DBL_MAX);
    EXPECT_EQ(number_of("FLOOR", {-DBL_MAX}), -DBL_MAX);
}

}  // namespace
}  // namespace qor::funcs::testing
