// Arrays in compiled routines (parameters, ARRAY, DIM, element
// assignments, index faults) and CALL with output arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "compiler/callee.h"
#include "compiler/routine.h"
#include "kernel/names.h"

namespace qor::compiler {
namespace {

// "a; b\nc": statements split at ";", each on its line.
std::vector<SourceStatement> body_of(const std::string &text) {
    std::vector<SourceStatement> body;
    std::istringstream lines(text);
    std::string line_text;
    int line = 1;
    while (std::getline(lines, line_text, '\n')) {
        std::istringstream parts(line_text);
        std::string s;
        while (std::getline(parts, s, ';'))
            if (s.find_first_not_of(' ') != std::string::npos) body.push_back({s, line});
        // Counted even when the text line held only blanks, so the numbers stay those of the
        // source text.
        ++line;
    }
    return body;
}

Parameter number(const char *name, bool output = false) {
    Parameter p{name, false, 8};
    p.is_output = output;
    return p;
}
Parameter text(const char *name, int32_t length, bool output = false) {
    Parameter p{name, true, length};
    p.is_output = output;
    return p;
}
// Starts out exactly like a numeric parameter; is_array alone tells the two apart, and the
// elements are plain doubles.
Parameter array(const char *name, bool output = false) {
    Parameter p{name, false, 8};
    p.is_array = true;
    p.is_output = output;
    return p;
}

// Leaves returns_value at its default, which makes the routine a function. subroutine() below
// starts from this and clears it.
Signature function(std::vector<Parameter> parameters) {
    Signature s;
    s.name = "F";
    s.parameters = std::move(parameters);
    return s;
}

// One compiled routine runs three times over the same four doubles. With k = 10 the first run sums
// 1+2+3+4 = 10 and scales all four; the second sees two elements and sums 10+20 = 30; the third
// has none, so the loop body is skipped and the sum stays 0. The body also mixes v[i] and v{i},
// which must reach the same element.
TEST(RoutineArraysTest, AnArrayParameterIsTheCallersStorage) {
    Routine r;
    CompileError error;
    ASSERT_TRUE(r.compile(function({array("v"), number("k")}),
                          body_of("s = 0; do i = 1 to dim(v); s = s + v[i]; v{i} = v[i] * k; end; return (s)"),
                          nullptr, error))
        << error.message;
    double values[] = {1, 2, 3, 4};
    for (int64_t count : {4, 2, 0}) {  // the same storage seen with fewer elements
        // The order of a call: begin, set each argument, run, finish. The numeric result can still
        // be read after finish.
        ASSERT_TRUE(r.begin());
        r.set_array(0, values, count);
        r.set_number(1, 10);
        ASSERT_EQ(r.run(), Outcome::returned);
        r.finish();
        // The second call sees the first call's writes: 10 + 20.
        const double expected = count == 4 ? 10 : count == 2 ? 30 : 0;
        EXPECT_EQ(r.number_result(), expected) << count;
    }
    // The first two elements were scaled in two runs (1 * 10 * 10), the last two only in the run
    // that saw all four.
    EXPECT_EQ(values[0], 100);
    EXPECT_EQ(values[1], 200);
    EXPECT_EQ(values[2], 30);
    EXPECT_EQ(values[3], 40);
}

struct LocalCase {
    const char *body;
    double x;
    double expected;  // NAN: missing
};

TEST(RoutineArraysTest, LocalArraysStartAsDeclaredOnEveryCall) {
    // In each body x is the only argument. Elements without an initial value are missing, but dim
    // still counts them: a[4] (5 6) with x = 2 gives 6 + 4 = 10. With a variable list the elements
    // are those variables, so a[2] = 20 also changes q and a[2] + q is 40. Truncation turns 2.9
    // into index 2, hence 5.
    const LocalCase cases[] = {
        {"array a[3]; return (a[x])", 2, NAN},
        {"array a[3] (5 6 7); return (a[x])", 3, 7},
        {"array a[3] (5, ., 7); return (a[x])", 2, NAN},
        {"array a[4] (5 6); return (a[x] + dim(a))", 2, 10},
        {"array a{2}; a{1} = x; a[2] = a[1] * 2; return (a[1] + a[2])", 4, 12},
        {"array a(2) (1 2); return (a[x])", 1, 1},
        {"array a[*] p q r; p = 1; q = 2; r = 3; a[2] = 20; return (a[x] + q)", 2, 40},
        {"array a[2] p q (8 9); return (p * q)", 0, 72},
        {"array a[3]; a[x] = 1; return (a[1])", 2, NAN},
        {"array a[3] (1 1 1); do i = 1 to dim(a); a[i] = a[i] + i; end; return (a[3])", 0, 4},
        {"array a[3] (4 5 6); return (a[x + 0.9])", 2, 5},  // an index is truncated
        {"length t $ 3; array a[2] (1 2); a[2] = a[1] + x; return (a[2])", 5, 6},  // after an odd length
    };
    for (const LocalCase &c : cases) {
        Routine r;
        CompileError error;
        ASSERT_TRUE(r.compile(function({number("x")}), body_of(c.body), nullptr, error))
            << c.body << ": " << error.message;
        // The body that adds i to each element shows a missing reset: a[3] is 1 + 3 = 4 in both
        // rounds, but would be 7 in the second if the first round's values had stayed.
        for (int round = 0; round < 2; ++round) {  // a second call sees the declared values again
            ASSERT_TRUE(r.begin());
            r.set_number(0, c.x);
            ASSERT_EQ(r.run(), Outcome::returned) << c.body << ": " << r.run_error().message;
            r.finish();
            // NaN is unequal to itself, so a missing result needs isnan; EXPECT_EQ would fail on
            // the right answer.
            if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(r.number_result())) << c.body;
            else EXPECT_EQ(r.number_result(), c.expected) << c.body;
        }
    }
}

// A bad index must be caught in a RETURN, in an IF condition, on the right of an assignment and as
// its target. The message quotes the index as the routine computed it, before truncation: 3.5 is
// reported as 3.5, although it is the truncated 3 that lies outside 1 to 2. A missing index has a
// message of its own, since it has no number to show.
TEST(RoutineArraysTest, AnIndexOutsideItsArrayStopsTheRoutine) {
    struct {
        const char *body;
        double x;
        int line;
        const char *message;
    } cases[] = {
        {"array a[3];\nreturn (a[x])", 4, 2, "the index 4 of the array a is outside 1 to 3"},
        {"array a[3];\nreturn (a[x])", 0, 2, "the index 0 of the array a is outside 1 to 3"},
        {"array a[3];\nreturn (a[x])", NAN, 2, "the index of the array a is missing"},
        {"array a[3];\ny = 1;\na[x] = 2;\nreturn (1)", -1, 3, "the index -1 of the array a is outside 1 to 3"},
        {"array a[2];\nif a[x] then y = 1;\nreturn (1)", 3, 2, "the index 3 of the array a is outside 1 to 2"},
        {"array a[2];\na[1] = a[x] + 1;\nreturn (1)", 3.5, 2, "the index 3.5 of the array a is outside 1 to 2"},
    };
    for (auto &c : cases) {
        Routine r;
        CompileError error;
        ASSERT_TRUE(r.compile(function({number("x")}), body_of(c.body), nullptr, error)) << error.message;
        ASSERT_TRUE(r.begin());
        r.set_number(0, c.x);
        EXPECT_EQ(r.run(), Outcome::failed) << c.body;
        EXPECT_EQ(r.run_error().line, c.line) << c.body;
        EXPECT_STREQ(r.run_error().message, c.message);
        // A failed run leaves a missing result, not the value of an earlier statement.
        EXPECT_TRUE(std::isnan(r.number_result()));
        // finish is due after a failed run as well; without it the next begin would be refused.
        r.finish();
        // The fault is not left behind for the next call.
        ASSERT_TRUE(r.begin());
        // Index 1 lies inside each array of the table, so the same compiled routine must now get
        // through.
        r.set_number(0, 1);
        EXPECT_NE(r.run(), Outcome::failed) << c.body << ": " << r.run_error().message;
        r.finish();
    }
}

// The argument x is a plain number here, which is why x[1] and dim(x) are refused and why an array
// may not take its name. An assignment defines a name as well: after y = 1, y can no longer be an
// element of a new array.
TEST(RoutineArraysTest, ArrayMisuseIsACompileError) {
    struct {
        const char *body;
        const char *fragment;
    } cases[] = {
        {"array a[3]; return (a)", "The array a needs an index"},
        {"array a[3]; a = 1; return (1)", "The array a needs an index"},
        {"array a[3]; do a = 1 to 2; end; return (1)", "The array a needs an index"},
        {"return (x[1])", "x is not an array"},
        {"x[1] = 2; return (1)", "x is not an array"},
        {"return (dim(x))", "DIM takes the name of an array"},
        {"array a[3]; a['k'] = 1; return (1)", "must be a numeric value"},
        {"array a[3]; return (a['k'])", "An array index must be numeric"},
        {"array a; return (1)", "ARRAY needs a name and the number of elements"},
        {"array a[0]; return (1)", "must be 1 to"},
        {"array a[*]; return (1)", "needs its number of elements or its variables"},
        {"array a[2] p; return (1)", "has 2 elements but 1 variables"},
        {"array a[2] (1 2 3); return (1)", "more initial values than elements"},
        {"array a[2] (1 two); return (1)", "must be numbers in parentheses"},
        {"array a[2] $; return (1)", "character arrays are not supported"},
        {"array a[2]; array a[3]; return (1)", "already defined"},
        {"array x[2]; return (1)", "already defined"},
        {"y = 1; array a[1] y; return (1)", "already defined"},
        {"outargs x; return (1)", "OUTARGS names x, which is not an argument"},
        {"outargs; return (1)", "OUTARGS needs the names of arguments"},
    };
    for (auto &c : cases) {
        Routine r;
        CompileError error;
        EXPECT_FALSE(r.compile(function({number("x")}), body_of(c.body), nullptr, error)) << c.body;
        EXPECT_EQ(error.line, 1) << c.body;
        EXPECT_NE(error.message.find(c.fragment), std::string::npos) << c.body << ": " << error.message;
    }
}

// A compiled routine others can CALL: the fixture stands for the function
// library's side of it.
class CompiledCallee final : public expr::Callable, public Callee {
public:
    // Compiles from signature_, because the parameter has been moved from by then. The null
    // resolver means that a callee cannot call other routines. A failure is reported with EXPECT,
    // as ASSERT cannot be used in a constructor; ok_ then keeps call from running the routine.
    CompiledCallee(Signature signature, const char *body) : signature_(std::move(signature)) {
        CompileError error;
        ok_ = routine_.compile(signature_, body_of(body), nullptr, error);
        EXPECT_TRUE(ok_) << error.message;
    }
    bool returns_text() const override { return signature_.returns_text; }
    // Minimum and maximum are both the number of parameters, so there are no optional arguments.
    size_t min_arguments() const override { return signature_.parameters.size(); }
    size_t max_arguments() const override { return signature_.parameters.size(); }
    bool takes_array(size_t i) const override { return signature_.parameters.at(i).is_array; }
    bool gives_value() const override { return signature_.returns_value; }
    // Clears completed_ first, so that both early exits count as not completed. begin also refuses
    // while the routine is still running; this call then gives missing and must not call finish,
    // since the run belongs to someone else.
    expr::Value call(const expr::Value *arguments, size_t count, std::string &) const override {
        completed_ = false;
        if (!ok_ || !routine_.begin()) return expr::Value::of_number(NAN);
        for (size_t i = 0; i < count; ++i) {
            const Parameter &p = signature_.parameters[i];
            // Hands over the caller's own elements and count, so what the callee writes is in the
            // caller's array at once, without being copied back.
            if (p.is_array) routine_.set_array(i, arguments[i].array->elements, arguments[i].array->count);
            else if (p.is_text) routine_.set_text(i, arguments[i].text);
            else routine_.set_number(i, arguments[i].number);
        }
        // Both returned and ended count as completed, because a subroutine may run off its end
        // without RETURN.
        completed_ = routine_.run() != Outcome::failed;
        // The outputs can be fetched only once call has returned, so number_of and text_of are
        // read after finish and before the next begin.
        routine_.finish();
        return expr::Value::of_number(routine_.number_result());
    }
    const Signature &callee_signature() const override { return signature_; }
    // Speaks of the latest call only. A caller has to ask before it takes any output, as after a
    // failure the parameters may hold half-done values.
    bool last_call_completed() const override { return completed_; }
    double output_number(size_t i) const override { return routine_.number_of(i); }
    std::string_view output_text(size_t i) const override { return routine_.text_of(i); }

private:
    Signature signature_;
    // call is const in the interface, yet running changes the routine and the completed flag,
    // hence mutable for both.
    mutable Routine routine_;
    mutable bool completed_ = false;
    bool ok_ = false;
};

// Holds plain pointers and owns nothing: the callees must outlive the library and the routines
// compiled against it. A null from find is what leads to the "is unknown" compile error.
class Library final : public expr::FunctionResolver {
public:
    const expr::Callable *find(std::string_view name) const override {
        auto it = callees.find(std::string(name));
        return it == callees.end() ? nullptr : it->second;
    }
    std::map<std::string, const expr::Callable *, kernel::NameLess> callees;
};

// Without a value the routine may end without RETURN, and using it inside an expression becomes a
// compile error.
Signature subroutine(std::vector<Parameter> parameters) {
    Signature s = function(std::move(parameters));
    s.returns_value = false;
    return s;
}

// For v = 2.5, split stores whole = 2.5 - 0.5 = 2, and part = 2.5 - 2 = 0.5, so the body returns 2
// * 10 + 0.5 = 20.5. Text is cut to the receiving variable: 'hi ann' becomes 'hi a' in a variable
// of length 4. Two calls of twice turn 1+2+3 = 6 into 24.
TEST(RoutineCallTest, OutputArgumentsAreCopiedBack) {
    CompiledCallee split(subroutine({number("v"), number("whole", true), number("part", true)}),
                         "outargs whole, part; whole = v - 0.5; part = v - whole");
    CompiledCallee label(subroutine({text("who", 10), text("said", 12, true)}),
                         "outargs said; said = 'hi ' || who");
    // Sets v to 99 before the missing loop limit stops it, so a copy made despite the failure
    // would show as 99 in place of 7.
    CompiledCallee fail(subroutine({number("v", true)}), "outargs v; v = 99; do i = 1 to .; end");
    CompiledCallee doubled(subroutine({array("a", true)}),
                           "outargs a; do i = 1 to dim(a); a[i] = a[i] * 2; end");
    Library library;
    library.callees = {{"SPLIT", &split}, {"LABEL", &label}, {"FAIL", &fail}, {"TWICE", &doubled}};
    struct {
        const char *body;
        double x;
        double expected;
    } cases[] = {
        {"call split(x, w, p); return (w * 10 + p)", 2.5, 20.5},
        {"w = 7; call fail(w); return (w)", 0, 7},  // a failed call copies nothing back
        {"call label('ann', s); if s = 'hi ann' then return (1); return (0)", 0, 1},
        {"length s $ 4; call label('ann', s); if s = 'hi a' then return (1); return (0)", 0, 1},
        {"array b[3] (1 2 3); call twice(b); call twice(b); return (b[1] + b[2] + b[3])", 0, 24},
        {"array b[2] (1 2); call split(b[2] + x, w, p); return (w)", 0.5, 2},
    };
    for (auto &c : cases) {
        Routine r;
        CompileError error;
        // The library is given to compile, which looks the called names up there.
        ASSERT_TRUE(r.compile(function({number("x")}), body_of(c.body), &library, error))
            << c.body << ": " << error.message;
        ASSERT_TRUE(r.begin());
        r.set_number(0, c.x);
        ASSERT_EQ(r.run(), Outcome::returned) << c.body << ": " << r.run_error().message;
        r.finish();
        EXPECT_EQ(r.number_result(), c.expected) << c.body;
    }
}

// An output argument needs a variable of the parameter's own type, so a constant, an array and a
// character variable are each refused. A name not seen before takes its type from the output
// parameter: n becomes character through label, and n + 1 then fails.
TEST(RoutineCallTest, CallsThatCannotBeCompiled) {
    CompiledCallee split(subroutine({number("v"), number("whole", true)}), "outargs whole; whole = v");
    CompiledCallee label(subroutine({text("who", 10), text("said", 12, true)}), "outargs said; said = who");
    // Unlike the two subroutines, this one gives a value and may stand in an expression; only its
    // plain numeric argument is wrong in the case below.
    CompiledCallee total(function({array("a")}), "return (dim(a))");
    Library library;
    library.callees = {{"SPLIT", &split}, {"LABEL", &label}, {"TOTAL", &total}};
    struct {
        const char *body;
        const char *fragment;
    } cases[] = {
        {"call split(x, 1); return (1)", "Argument 2 of split is an output argument: it must be a variable"},
        {"array a[2]; call split(x, a); return (1)", "it must be a variable"},
        {"length s $ 3; call split(x, s); return (1)", "Argument 2 of split must be a numeric variable"},
        {"call label('a', n); n = n + 1; return (1)", "Arithmetic on a character value"},  // n became character
        {"call nosuch(x); return (1)", "The routine nosuch is unknown"},
        {"call x + 1; return (1)", "CALL needs the name of a routine"},
        {"call split(x; return (1)", "is not valid"},
        {"return (total(x))", "Argument 1 of total must be the name of an array"},
        {"y = split(x, w); return (1)", "split is a subroutine: it gives no value (run it with CALL)"},
        {"call split(split(x, w), v); return (1)", "split is a subroutine"},
    };
    for (auto &c : cases) {
        Routine r;
        CompileError error;
        EXPECT_FALSE(r.compile(function({number("x")}), body_of(c.body), &library, error)) << c.body;
        EXPECT_NE(error.message.find(c.fragment), std::string::npos) << c.body << ": " << error.message;
    }
}

}  // namespace
}  // namespace qor::compiler
