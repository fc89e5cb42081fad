// string.resolve and the settings of the embedded module, run inside a step.
#include <gtest/gtest.h>

#include "support/fake_kernel.h"

namespace {

// Runs the block as one step of a fresh kernel; a Lua assert that fails shows up as a step code
// other than 0. The last log line joins the failure text, with a check first because back() must
// not be called on an empty vector.
void expect_block_passes(const std::string &code) {
    fake::Kernel k;
    fake::StepInput in;
    in.block = code;
    in.has_block = true;
    EXPECT_EQ(k.run_step(in), 0) << code << "\n" << (k.log.empty() ? "" : k.log.back());
}

}  // namespace

// A table argument wins over a local, and a local over a global: n is 3 until {n = 4} is passed. A
// replacement is not scanned again, so x = "@y@" stays "@y@" although y has a value.
TEST(TokenReplacement, LocalsGlobalsAndArgsInRisingPrecedence) {
    expect_block_passes(R"(
        assert(string.resolve("where y > @x@;", {x = 5}) == "where y > 5;")
        assert(string.resolve("@p@ off", {p = "50%"}) == "50% off")
        assert(string.resolve("keep @nothing@") == "keep @nothing@")
        local n = 3
        assert(string.resolve("n=@n@") == "n=3")
        assert(string.resolve("n=@n@", {n = 4}) == "n=4")
        shown = "global"
        assert(string.resolve("@shown@") == "global")
        local shown = "local"
        assert(string.resolve("@shown@") == "local")
        assert(string.resolve("@a@@b@", {a = 1, b = true}) == "1true")
        -- A separator that ends a span without a value may start the next token.
        assert(string.resolve("mail@host and @who@", {who = "me"}) == "mail@host and me")
        assert(string.resolve("@x@", {x = "@y@", y = "no"}) == "@y@")
    )");
}

// A separator is matched as plain text even where Lua patterns give it a meaning, and so is a key:
// "k.1" must not answer for "kx1". With "$" no closing separator is needed, so "$ab" with a = 1
// gives "1b".
TEST(TokenReplacement, DollarFormAndSeparatorsWithPatternCharacters) {
    expect_block_passes(R"(
        assert(qor.set_separator("$") == true)
        assert(string.resolve("$ab and $a.", {a = 1}) == "1b and 1.")
        assert(qor.set_separator(".") == true)
        assert(string.resolve("x=.v. y=.w.", {v = 7}) == "x=7 y=.w.")
        assert(qor.set_separator(5) == false)
        assert(qor.set_separator("@") == true)
        assert(string.resolve("@k.1@", {["k.1"] = "ok"}) == "ok")
        assert(string.resolve("@kx1@", {["k.1"] = "no"}) == "@kx1@")
    )");
}

// Setters do not convert their argument: "yes" leaves the quiet flag off and the string "4" leaves
// the limit at 0. MISSING differs from itself, as NaN does, so a script cannot find it with ==.
TEST(TokenReplacement, Settings) {
    expect_block_passes(R"(
        assert(qor.is_quiet() == false)
        assert(qor.set_quiet("yes") == false and qor.is_quiet() == false)
        assert(qor.set_quiet(true) == true and qor.is_quiet() == true)
        assert(qor.get_max_syserr() == 0)
        qor.set_max_syserr("4")
        assert(qor.get_max_syserr() == 0)
        qor.set_max_syserr(4)
        assert(qor.get_max_syserr() == 4)
        assert(qor.MISSING ~= qor.MISSING)
    )");
}
