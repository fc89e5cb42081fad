// Every routine, given arbitrary values of the types its information
// asks for (and formats and informats given arbitrary widths), keeps to
// its buffers and never traps. Run under the sanitizers this is what
// catches an overflow.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "funcs/catalogue.h"
#include "funcs/missing.h"
#include "routine_caller.h"

namespace qor::funcs::testing {
namespace {

class Arbitrary {
  public:
    // The four sources are equally likely: a listed special, missing, a raw 64-bit pattern read as
    // a double, or an ordinary value within 1e5 of zero. The raw pattern can also give NaNs with
    // odd payloads and subnormal numbers.
    double number() {
        static const double specials[] = {0.0,       -0.0,         1.0,    -1.0,         0.5,
                                          1e-300,    -1e300,       1e15,   2147483647.0, INFINITY,
                                          -INFINITY, std::nan(""), 9.3e18, -9.3e18,      1e7};
        switch (pick(4)) {
            case 0:
                return specials[pick(std::size(specials))];
            case 1:
                return missing();
            case 2:
                return std::bit_cast<double>(engine_());
            default:
                return std::uniform_real_distribution<double>(-1e5, 1e5)(engine_);
        }
    }
    std::string text() {
        static const char *const samples[] = {
            "",       " ",         "MONTH",  "dtday3", "comma10.2", "$char300.",
            "date9.", "01JAN2020", "12:30",  "'a''b'", "\"",        "e",
            "best.",  "uniform",   "normal", "C",      "same",      "x.y.z"};
        // About one text in three is a sample; the others are 0 to 299 bytes of any value, zero
        // bytes and invalid UTF-8 included.
        if (pick(3) == 0) return samples[pick(std::size(samples))];
        std::string s(pick(300), ' ');
        for (char &c : s) c = static_cast<char>(pick(256));
        return s;
    }
    // n must be at least 1: for 0 the upper bound n - 1 wraps to the largest size_t.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine_); }

  private:
    // A fixed seed gives the same run of draws each time, so a failure can be repeated. Each test
    // has its own Arbitrary and starts the run afresh.
    std::mt19937_64 engine_{20240601};
};

TEST(Robustness, FunctionsAndCallRoutinesWithArbitraryArguments) {
    Arbitrary any;
    for (const Routine &r : Catalogue::instance().routines()) {
        if (!r.function || r.name == "SLEEP" || (r.function->flags & QOR_FUNC_NOT_DYNAMIC))
            continue;
        int min = r.function->min_args;
        // A maximum of 0 or less beside a positive minimum means an open-ended list. It is tried
        // with up to six extra arguments, so a minimum of 1 gives 1 to 7.
        int max = r.function->max_args <= 0 && min > 0 ? min + 6 : r.function->max_args;
        for (int round = 0; round < 300; ++round) {
            int n = min + static_cast<int>(any.pick(static_cast<size_t>(max - min + 1)));
            std::vector<Value> args;
            for (int i = 1; i <= n; ++i) {
                int type = qor_argument_type(r.function->arg_types, i);
                bool text =
                    type == QOR_ARGTYPE_CHARACTER || (type == QOR_ARGTYPE_EITHER && any.pick(2));
                if (text)
                    args.emplace_back(any.text());
                else
                    args.emplace_back(any.number());
            }
            // call refuses a wrong parity, so one more argument is added: 3 drawn for an even list
            // become 4. The added value has to suit the type at its position, or call refuses that
            // instead.
            if (r.function->flags & QOR_FUNC_EVEN_ARGS && n % 2) args.emplace_back(1.0);
            if (r.function->flags & QOR_FUNC_ODD_ARGS && !(n % 2))
                args.emplace_back(std::string("x"));
            CallResult result = call(r.name, args, r.kind);
            // The status is left unchecked, since a routine may reject arbitrary arguments. A NaN
            // result passes too; an infinity does not.
            ASSERT_EQ(result.refusal, Refusal::none) << r.name;
            ASSERT_LE(result.text.size(), size_t{QOR_FUNC_RESULT_SIZE}) << r.name;
            if (!result.is_text) {
                ASSERT_FALSE(std::isinf(result.number)) << r.name;
            }
        }
    }
}

TEST(Robustness, FormatsAndInformatsWithArbitraryWidths) {
    Arbitrary any;
    for (const Routine &r : Catalogue::instance().routines()) {
        if (r.kind != QOR_ROUTINE_FORMAT && r.kind != QOR_ROUTINE_INFORMAT) continue;
        for (int round = 0; round < 400; ++round) {
            // Widths run from -5 to 64 and decimals from -5 to 44, so zero and negative values are
            // covered. About one round in ten swaps the width for 40000, far beyond the output
            // area of 1 to 300 bytes.
            int width = static_cast<int>(any.pick(70)) - 5;
            if (any.pick(10) == 0) width = 40000;
            int decimals = static_cast<int>(any.pick(50)) - 5;
            size_t output = 1 + any.pick(300);
            if (r.kind == QOR_ROUTINE_FORMAT) {
                Formatted a = format_number(r.name, any.number(), width, decimals, output);
                ASSERT_EQ(a.output.size(), output);
                ASSERT_LE(a.field.size(), output) << r.name;
                Formatted b = format_text(r.name, any.text(), width, decimals, output);
                ASSERT_LE(b.field.size(), output) << r.name;
            } else {
                // The number has no bound to check, so it is enough that the informat returns.
                Read a = read_number(r.name, any.text(), width, decimals);
                (void)a;
                Read b = read_text(r.name, any.text(), width, output);
                ASSERT_LE(b.text.size(), output) << r.name;
            }
        }
    }
}

}  // namespace
}  // namespace qor::funcs::testing
