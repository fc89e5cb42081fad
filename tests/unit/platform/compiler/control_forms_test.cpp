// The statement forms beyond the function body's own: SELECT, LEAVE,
// CONTINUE, and the forms an extension compiles (the subsetting IF, the
// sum statement, keyword statements run as actions).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "compiler/routine.h"
#include "compiler/statements.h"

namespace qor::compiler {
namespace {

// Checks statement forms at three levels: classify_statement() and split_list() on bare text,
// whole bodies compiled and run by Routine, and bodies whose extra statements an Extension turns
// into actions. body_of() cuts a body into numbered statements and of_x() supplies the
// one-parameter signature. A run goes through compile(), begin(), set_number(), run() and
// finish(), with results read before finish(). Compile failures are judged by line and message.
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

// The single parameter x has index 0, which is the index the tests give to set_number().
Signature of_x() {
    Signature s;
    s.name = "F";
    s.parameters.push_back({"x", false, 8});
    return s;
}

TEST(ControlForms, ClassifiesTheNewForms) {
    const struct {
        const char *text;
        Form form;
        const char *first;
        const char *second;
    } cases[] = {
        {"if x > 1", Form::subsetting_if, "x > 1", ""},
        {"total + x * 2", Form::sum, "x * 2", ""},
        {"a{i} + 1", Form::sum, "1", ""},
        {"select (x)", Form::select_block, "x", ""},
        {"select", Form::select_block, "", ""},
        {"when (1, 2) y = 3", Form::when_branch, "1, 2", "y = 3"},
        {"when ('a,b') y = 3", Form::when_branch, "'a,b'", "y = 3"},
        {"otherwise y = 4", Form::otherwise_branch, "", "y = 4"},
        {"otherwise", Form::otherwise_branch, "", ""},
        {"leave", Form::leave_loop, "", ""},
        {"continue", Form::continue_loop, "", ""},
        {"when = 5", Form::assignment, "5", ""},
        {"select = 'x'", Form::assignment, "'x'", ""},
        {"set a(where=(x > 1)) end=last", Form::other, "", ""},
        {"x(2) = 1", Form::assignment, "1", ""},
    };
    // A word such as WHEN or SELECT is no keyword when "=" follows it: "when = 5" is an
    // assignment. For assignments and sums, first holds the right-hand side only, so "a{i} + 1"
    // gives "1". An equals sign inside the options of SET does not make it an assignment.
    for (const auto &c : cases) {
        StatementForm form;
        std::string error;
        ASSERT_TRUE(classify_statement(c.text, form, error)) << c.text << ": " << error;
        EXPECT_EQ(form.form, c.form) << c.text;
        EXPECT_EQ(form.first, c.first) << c.text;
        EXPECT_EQ(form.second, c.second) << c.text;
    }
    // A rejected statement must also leave a text in error, not just return false.
    for (const char *bad : {"if", "when x", "when () y = 1", "select x", "total +", "3 = x"}) {
        StatementForm form;
        std::string error;
        EXPECT_FALSE(classify_statement(bad, form, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(ControlForms, SplitsListsOutsideQuotesAndParentheses) {
    // Commas inside parentheses or quotes do not split. Pieces are trimmed, and an empty one is
    // kept, so "a,,b" gives three.
    EXPECT_EQ(split_list("1, f(2, 3), 'a,b'"), (std::vector<std::string>{"1", "f(2, 3)", "'a,b'"}));
    EXPECT_EQ(split_list(" x "), (std::vector<std::string>{"x"}));
    EXPECT_EQ(split_list("a,,b"), (std::vector<std::string>{"a", "", "b"}));
}

TEST(ControlForms, LoopsLeaveAndContinue) {
    const struct {
        const char *body;
        double x;
        double expected;
    } cases[] = {
        {"s = 0; do i = 1 to 10; if i > x then leave; s = s + i; end; return (s)", 3, 6},
        {"s = 0; do i = 1 to 5; if i = x then continue; s = s + i; end; return (s)", 2, 13},
        {"s = 0; do i = 1 to 5; if i = x then continue; s = s + i; end; return (i)", 2, 6},
        {"k = 0; do while (k < 100); k = k + 1; if k = x then leave; end; return (k)", 7, 7},
        {"k = 0; n = 0; do while (k < 5); k = k + 1; if k <= x then continue; n = n + 1; end; return (n)", 3, 2},
        {"k = 0; do until (k >= 10); k = k + 1; if k = x then leave; end; return (k)", 4, 4},
        {"k = 0; n = 0; do until (k >= 4); k = k + 1; if k = x then continue; n = n + 1; end; return (n)", 2, 3},
        // LEAVE ends only the innermost loop.
        {"n = 0; do i = 1 to 3; do j = 1 to 3; if j = 2 then leave; n = n + 1; end; end; return (n)", 0, 3},
    };
    // CONTINUE still steps the loop: with x = 2 the sum is 1 + 3 + 4 + 5 = 13, and i ends at 6,
    // one past the limit. In DO UNTIL it goes on to the condition, so k still reaches 4 while n
    // counts 3.
    for (const auto &c : cases) {
        Routine r;
        CompileError error;
        ASSERT_TRUE(r.compile(of_x(), body_of(c.body), nullptr, error)) << c.body << ": " << error.message;
        ASSERT_TRUE(r.begin());
        r.set_number(0, c.x);
        EXPECT_EQ(r.run(), Outcome::returned) << c.body;
        EXPECT_EQ(r.number_result(), c.expected) << c.body;
        r.finish();
    }
}

TEST(ControlForms, SelectRunsTheFirstMatchingBranch) {
    // With x = 3 the DO group runs as one branch: 30, then 31. Both values of the first WHEN list
    // lead to 10.
    const char *with_value =
        "select (x); when (1, 2) y = 10; when (3) do; y = 30; y = y + 1; end; otherwise y = 99; end; return (y)";
    // Without a value after SELECT each WHEN holds a condition. For x = 4 the empty OTHERWISE is
    // taken, so y is never assigned and the result is a NaN.
    const char *conditions = "select; when (x < 0) y = -1; when (x = 0) y = 0; otherwise; end; return (y)";
    const struct {
        const char *body;
        double x;
        double expected;
    } cases[] = {
        {with_value, 1, 10}, {with_value, 2, 10}, {with_value, 3, 31}, {with_value, 7, 99},
        {conditions, -5, -1}, {conditions, 0, 0}, {conditions, 4, NAN},
    };
    for (const auto &c : cases) {
        Routine r;
        CompileError error;
        ASSERT_TRUE(r.compile(of_x(), body_of(c.body), nullptr, error)) << c.body << ": " << error.message;
        ASSERT_TRUE(r.begin());
        r.set_number(0, c.x);
        EXPECT_EQ(r.run(), Outcome::returned) << c.body;
        // NaN compares unequal to itself, so EXPECT_EQ could not check this case.
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(r.number_result())) << c.body;
        else EXPECT_EQ(r.number_result(), c.expected) << c.body;
        r.finish();
    }
    // No WHEN matches and there is no OTHERWISE: a run-time error.
    Routine r;
    CompileError error;
    ASSERT_TRUE(r.compile(of_x(), body_of("select (x); when (1) y = 1; end; return (y)"), nullptr, error));
    ASSERT_TRUE(r.begin());
    r.set_number(0, 5);
    EXPECT_EQ(r.run(), Outcome::failed);
    // Stops the test before a null pointer is turned into a std::string.
    ASSERT_NE(r.run_error().message, nullptr);
    EXPECT_NE(std::string(r.run_error().message).find("no WHEN"), std::string::npos);
    r.finish();
}

TEST(ControlForms, MisplacedFormsAreCompileErrors) {
    const struct {
        const char *body;
        int line;
        const char *message;
    } cases[] = {
        {"leave; return (1)", 1, "LEAVE outside a DO loop"},
        {"do; continue; end; return (1)", 2, "CONTINUE outside a DO loop"},
        {"when (1) y = 1; return (1)", 1, "WHEN without SELECT"},
        {"otherwise y = 1; return (1)", 1, "OTHERWISE without SELECT"},
        {"select (x); y = 1; end; return (1)", 2, "Only WHEN and OTHERWISE"},
        {"select (x); when (1) y = 1", 1, "SELECT without END"},
        {"select; otherwise y = 1; otherwise y = 2; end; return (1)", 3, "two OTHERWISE"},
        {"select; otherwise y = 1; when (1) y = 2; end; return (1)", 3, "WHEN after OTHERWISE"},
        {"if x > 1; return (1)", 1, "IF needs THEN"},
        {"t + 1; return (1)", 1, "sum statement is not valid here"},
    };
    // The line is that of the offending statement, counted by body_of(). A missing END is reported
    // at the SELECT that lacks it, hence 1 and not the last statement.
    for (const auto &c : cases) {
        Routine r;
        CompileError error;
        EXPECT_FALSE(r.compile(of_x(), body_of(c.body), nullptr, error)) << c.body;
        EXPECT_EQ(error.line, c.line) << c.body;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.body << ": " << error.message;
    }
}

// An extension that compiles COUNT (adds one to n), SKIP (ends the run as
// deleted) and HALT (stopped), and the sum statement.
class Counting final : public Extension {
public:
    // The answer yes means an action was emitted for the statement, no leaves the statement to the
    // compiler, and failed ends the compilation.
    Handled compile(Routine &routine, const StatementForm &form, int line) override {
        if (form.form == Form::sum) {
            sum_target = routine.declare(form.target, false, 8);
            sum_value = routine.bind_expression(form.first, line, 0, "value");
            // A negative index means the expression did not compile, so no action is emitted.
            if (sum_value < 0) return Handled::failed;
            routine.emit_action(3, line);
            return Handled::yes;
        }
        if (form.form != Form::other) return Handled::no;
        if (form.keyword == "COUNT") {
            // Each COUNT declares n again and overwrites the member. run_action() reads the offset
            // only at run time, so all COUNT actions use the column declared last.
            n = routine.declare("n", false, 8);
            routine.set_initial(n, 0, {});
            routine.emit_action(0, line);
            return Handled::yes;
        }
        if (form.keyword == "SKIP") return routine.emit_action(1, line), Handled::yes;
        if (form.keyword == "HALT") return routine.emit_action(2, line), Handled::yes;
        if (form.keyword == "BROKEN") {
            routine.fail_at(line, "BROKEN is broken");
            return Handled::failed;
        }
        return Handled::no;
    }
    // An action that returns ended lets the run go on with the next statement; deleted and stopped
    // end it and become the result of run().
    Outcome run_action(int32_t id, unsigned char *frame) override {
        ++calls;
        if (id == 0) {
            double v;
            // The frame is raw bytes, so the number is copied out and back instead of being
            // reached through a cast pointer.
            std::memcpy(&v, frame + n.offset, 8);
            v += 1;
            std::memcpy(frame + n.offset, &v, 8);
            return Outcome::ended;
        }
        // The sum action changes nothing in the frame: the test needs only that the statement
        // compiles and the run continues past it.
        if (id == 3) {
            (void)frame;
            return Outcome::ended;
        }
        return id == 1 ? Outcome::deleted : Outcome::stopped;
    }
    expr::Column n, sum_target;
    int32_t sum_value = -1;
    int calls = 0;
};

TEST(ControlForms, AnExtensionCompilesItsOwnStatementsAsActions) {
    Signature s = of_x();
    // With no value to return, a body may run off its end, which gives ended, or use a bare
    // RETURN, which gives returned.
    s.returns_value = false;
    const struct {
        const char *body;
        double x;
        Outcome outcome;
        double n;
    } cases[] = {
        {"count; count; if x then skip; count", 1, Outcome::deleted, 2},
        {"count; count; if x then skip; count", 0, Outcome::ended, 3},
        {"do i = 1 to 5; count; if i = x then halt; end", 3, Outcome::stopped, 3},
        {"count; t + x; return; count", 2, Outcome::returned, 1},
    };
    for (const auto &c : cases) {
        // run() is not handed the extension again but still calls its actions, so the extension
        // has to outlive the routine's runs; declared first, it is destroyed last.
        Counting extension;
        Routine r;
        CompileError error;
        ASSERT_TRUE(r.compile(s, body_of(c.body), nullptr, error, &extension)) << c.body << ": " << error.message;
        ASSERT_TRUE(r.begin());
        r.set_number(0, c.x);
        EXPECT_EQ(r.run(), c.outcome) << c.body;
        double n;
        // There is no result to ask for, so n is read straight from the frame, before finish().
        // With HALT at i = 3 three counts have run; after RETURN the last COUNT does not, leaving
        // 1.
        std::memcpy(&n, r.frame() + extension.n.offset, 8);
        EXPECT_EQ(n, c.n) << c.body;
        r.finish();
    }
    Counting extension;
    Routine r;
    CompileError error;
    EXPECT_FALSE(r.compile(s, body_of("count; broken"), nullptr, error, &extension));
    EXPECT_EQ(error.line, 2);
    // The text given to fail_at() arrives unchanged, with the line of the second statement.
    EXPECT_EQ(error.message, "BROKEN is broken");
    Routine fresh;
    // The extension answers no to an unknown keyword, and the compiler then rejects it, naming it
    // in capitals.
    EXPECT_FALSE(fresh.compile(s, body_of("frobnicate"), nullptr, error, &extension));
    EXPECT_NE(error.message.find("FROBNICATE"), std::string::npos);
}

}  // namespace
}  // namespace qor::compiler
