/*
 * Compiles small routine bodies and runs them to check results, run-time faults and compile
 * errors. A body is split into numbered statements and compiled with a signature; each call then
 * goes through begin, the setting of arguments, run and finish, in that order. The compiled
 * routine is reused between calls, while its variables are not. Errors come back in two ways:
 * compile fills a CompileError and returns false, whereas a failed run leaves its message in
 * run_error. No resolver is passed, so the bodies can use only what the language itself offers.
 */
#include "compiler/routine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace qor::compiler {
namespace {

// Splits "a; b; c" into statements, each on the line of its position + 1.
std::vector<SourceStatement> body_of(const std::string &text) {
    std::vector<SourceStatement> out;
    std::string piece;
    int line = 1;
    std::istringstream in(text);
    while (std::getline(in, piece, ';')) {
        if (piece.find_first_not_of(" \n") != std::string::npos) out.push_back({piece, line});
        ++line;
    }
    return out;
}

// Each name becomes a numeric parameter of length 8. An empty list is allowed and gives a routine
// without arguments.
Signature numeric(std::initializer_list<const char *> names) {
    Signature s;
    s.name = "F";
    for (const char *n : names) s.parameters.push_back({n, false, 8});
    return s;
}

struct NumericCase {
    const char *body;
    double x;
    double expected;
};

// The loop cases fix when a condition is tested. A DO variable ends one step past the limit: 1, 3,
// 5, then 7 for x = 5. WHILE tests before the body, so k goes 0, 3, 6, 9, 12. UNTIL tests after
// it, so even until (1) runs the body once and gives 2. Dividing by zero or reading a variable
// that was never set gives missing and does not stop the routine.
TEST(RoutineTest, ComputesNumericResults) {
    const NumericCase cases[] = {
        {"return (2*x + 1)", 3, 7},
        {"y = x * x; return (y - 1)", 4, 15},
        {"r = 1; do i = 1 to x; r = r * i; end; return (r)", 5, 120},
        {"s = 0; do i = x to 1 by -1; s = s + i; end; return (s)", 4, 10},
        {"s = 0; do i = 1 to x by 2; s = s + i; end; return (i)", 5, 7},
        {"k = 0; do while (k < x); k = k + 3; end; return (k)", 10, 12},
        {"k = 1; do until (k > x); k = k * 2; end; return (k)", 10, 16},
        {"k = 1; do until (1); k = k + 1; end; return (k)", 0, 2},
        {"if x > 0 then return (1); else if x < 0 then return (-1); return (0)", -3, -1},
        {"if x > 0 then return (1); else if x < 0 then return (-1); return (0)", 0, 0},
        {"if x then do; y = 5; y = y + 1; end; else y = 9; return (y)", 1, 6},
        {"if x then do; y = 5; end; else y = 9; return (y)", 0, 9},
        {"do; x = x + 1; end; return (x)", 1, 2},
        {"return (x / 0)", 1, NAN},  // missing
        {"return (undeclared)", 1, NAN},
    };
    for (const NumericCase &c : cases) {
        Routine r;
        CompileError error;
        ASSERT_TRUE(r.compile(numeric({"x"}), body_of(c.body), nullptr, error)) << c.body << ": " << error.message;
        ASSERT_TRUE(r.begin());
        r.set_number(0, c.x);
        EXPECT_EQ(r.run(), Outcome::returned) << c.body;
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(r.number_result())) << c.body;
        else EXPECT_EQ(r.number_result(), c.expected) << c.body;
        r.finish();
    }
}

// The first call sets t to 5; the second, with x = 0, skips the assignment. A frame kept between
// the calls would return 5 instead of missing.
TEST(RoutineTest, EveryCallStartsFromAFreshFrame) {
    Routine r;
    CompileError error;
    ASSERT_TRUE(r.compile(numeric({"x"}), body_of("if x then t = 5; return (t)"), nullptr, error));
    for (double x : {1.0, 0.0}) {
        ASSERT_TRUE(r.begin());
        r.set_number(0, x);
        r.run();
        r.finish();
    }
    EXPECT_TRUE(std::isnan(r.number_result()));  // t from the first call is gone
}

// Two cuts follow each other: "Bartholomew" is stored as the 10 bytes "Bartholome", and the joined
// 13 bytes are cut to the 12 of the result. The local w has 20 bytes, so it cuts nothing. An empty
// name gives "Hi", without the blank that the literal ends with.
TEST(RoutineTest, TextArgumentsAndResults) {
    Signature s;
    s.name = "G";
    s.parameters.push_back({"name", true, 10});
    s.returns_text = true;
    s.result_length = 12;
    Routine r;
    CompileError error;
    ASSERT_TRUE(r.compile(s, body_of("length w $ 20; w = 'Hi ' || name; return (w)"), nullptr, error))
        << error.message;
    struct { const char *in, *out; } cases[] = {
        {"Al", "Hi Al"},
        {"Bartholomew", "Hi Bartholom"},  // the argument keeps 10 bytes, the result 12
        {"", "Hi"},
    };
    for (auto &c : cases) {
        ASSERT_TRUE(r.begin());
        r.set_text(0, c.in);
        ASSERT_EQ(r.run(), Outcome::returned);
        EXPECT_EQ(r.text_result(), c.out);
        r.finish();
    }
}

TEST(RoutineTest, RunTimeErrorsStopWithTheirLine) {
    struct { const char *body; int line; const char *message; } cases[] = {
        {"do i = 1 to 3 by x; end; return (i)", 1, "the DO loop's step is zero or missing"},
        {"y = 1;\ndo i = x to 3; end; return (i)", 2, "the DO loop's start or stop is missing"},
        {"y = x", 1, "the function ended without RETURN"},
    };
    for (auto &c : cases) {
        Routine r;
        CompileError error;
        ASSERT_TRUE(r.compile(numeric({"x"}), body_of(c.body), nullptr, error)) << error.message;
        ASSERT_TRUE(r.begin());
        // The second body needs a missing x for its loop start. The others get 0, which is the
        // zero step in the first body and of no importance in the third.
        r.set_number(0, c.line == 2 ? NAN : 0);
        EXPECT_EQ(r.run(), Outcome::failed) << c.body;
        EXPECT_STREQ(r.run_error().message, c.message);
        EXPECT_TRUE(std::isnan(r.number_result()));
        r.finish();
    }
}

// A refused begin opens nothing: the single finish closes the first begin, and the next one
// succeeds.
TEST(RoutineTest, ARunningRoutineRefusesToBeginAgain) {
    Routine r;
    CompileError error;
    ASSERT_TRUE(r.compile(numeric({"x"}), body_of("return (x)"), nullptr, error));
    ASSERT_TRUE(r.begin());
    EXPECT_FALSE(r.begin());
    r.finish();
    EXPECT_TRUE(r.begin());
    r.finish();
}

// An unclosed DO is reported at the line of the DO, not where the text runs out, while a stray END
// is reported at its own line.
TEST(RoutineTest, CompileErrorsNameTheirLine) {
    struct { const char *body; int line; const char *fragment; } cases[] = {
        {"y = 1;\ny = y +;\nreturn (y)", 2, "is not valid"},
        {"do i = 1 to 3;\ny = i", 1, "DO without END"},
        {"y = 1;\nend", 2, "END without DO"},
        {"else y = 1", 1, "ELSE without IF"},
        {"if x then;return (1)", 1, "THEN needs a statement"},
        {"if x return (1)", 1, "IF needs THEN"},
        {"return", 1, "RETURN needs a value"},
        {"return ('a')", 1, "must be a numeric value"},
        {"length t $ 8; t = 1; return (1)", 1, "must be a character value"},
        {"length t $ 0; return (1)", 1, "is not valid"},
        {"do while x; end; return (1)", 1, "in parentheses"},
        {"do i = 1; end; return (1)", 1, "DO needs WHILE, UNTIL"},
        {"frobnicate x; return (1)", 1, "Statement FROBNICATE is not valid here"},
        {"y = nosuch(x); return (y)", 1, "unknown"},
        {"3 = x; return (1)", 1, "target of an assignment"},
    };
    for (auto &c : cases) {
        Routine r;
        CompileError error;
        // Split by hand because body_of counts semicolons; in these bodies only '\n' may start a
        // new line.
        std::vector<SourceStatement> body;
        int line = 1;
        std::string piece;
        std::istringstream in(c.body);
        while (std::getline(in, piece, '\n')) {
            std::istringstream parts(piece);
            std::string s;
            while (std::getline(parts, s, ';')) body.push_back({s, line});
            ++line;
        }
        EXPECT_FALSE(r.compile(numeric({"x"}), body, nullptr, error)) << c.body;
        EXPECT_EQ(error.line, c.line) << c.body;
        EXPECT_NE(error.message.find(c.fragment), std::string::npos) << c.body << ": " << error.message;
    }
}

// With no parameters and no locals there is nothing to keep in the frame, and begin and run must
// still succeed.
TEST(RoutineTest, ARoutineWithoutVariablesRuns) {
    Routine r;
    CompileError error;
    ASSERT_TRUE(r.compile(numeric({}), body_of("return (6 * 7)"), nullptr, error)) << error.message;
    ASSERT_TRUE(r.begin());
    EXPECT_EQ(r.run(), Outcome::returned);
    EXPECT_EQ(r.number_result(), 42);
    r.finish();
}

// A bare RETURN gives returned and running off the end gives ended. The body "y = x" fails above
// only because its signature there asks for a value.
TEST(RoutineTest, ASubroutineReturnsWithoutAValue) {
    Signature s = numeric({"x"});
    s.returns_value = false;
    struct { const char *body; Outcome outcome; } cases[] = {
        {"if x then return; y = 1", Outcome::returned},
        {"y = x", Outcome::ended},
    };
    for (auto &c : cases) {
        Routine r;
        CompileError error;
        ASSERT_TRUE(r.compile(s, body_of(c.body), nullptr, error)) << error.message;
        ASSERT_TRUE(r.begin());
        r.set_number(0, 1);
        EXPECT_EQ(r.run(), c.outcome) << c.body;
        r.finish();
    }
    Routine r;
    CompileError error;
    EXPECT_FALSE(r.compile(s, body_of("return (1)"), nullptr, error));
    EXPECT_NE(error.message.find("RETURN takes no value"), std::string::npos);
}

// Names are compared without regard to case, so x and X are the same argument.
TEST(RoutineTest, ArgumentsNamedTwiceAreRefused) {
    Routine r;
    CompileError error;
    EXPECT_FALSE(r.compile(numeric({"x", "X"}), body_of("return (x)"), nullptr, error));
    EXPECT_NE(error.message.find("named twice"), std::string::npos);
}

}  // namespace
}  // namespace qor::compiler
