// Programs that would run away in the macro processor: calls that repeat
// for ever, recursion without end, and text nested deeper than the stack
// allows. Each is stopped with one error and the program goes on.
//
// Macro text nested past its limit is read again at every level up to the
// limit, so those cases nest only a few times past it: enough to show the
// limit holds, without making the sanitizer build slow.
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "lang_fixture.h"

namespace qor::lang::testing {

namespace {

std::string repeat(const std::string &piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// "%put [<text>];" then "%put after;" on the next line.
std::string put_then_after(const std::string &text) {
    return "%put [" + text + "];\n%put after;\n";
}

const std::string kTooDeepText =
    "The macro text is nested more than 500 levels deep in macro functions, macro arguments or "
    "macro statements. The running macros are stopped.";
const std::string kTooDeepExpression = "The expression is nested more than 200 levels deep.";
const std::string kTooDeepBlocks =
    "The %IF and %DO statements are nested more than 200 levels deep.";

// A log that grows past this many lines means the program ran away: the
// log handler stops it by throwing, so that no case here can run for ever.
constexpr size_t kRunawayLines = 2000;
struct RanAway {};

// A host for one program at a time, whose log must stay short.
class BoundedLangTest : public LangTest {
  protected:
    BoundedLangTest() {
        host_.log().push_handler([this](std::string_view line) {
            log_.emplace_back(line);
            if (log_.size() > kRunawayLines) throw RanAway{};
        });
    }
    ~BoundedLangTest() override { host_.log().pop_handler(); }

    // Runs a program; false when it ran away.
    bool run_bounded(const std::string &program) {
        try {
            run(program);
            return true;
        } catch (const RanAway &) {
            return false;
        }
    }

    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const std::string &l : log_)
            if (l.rfind("ERROR:", 0) == 0) out.push_back(l);
        return out;
    }
};

// A program that is stopped with one error and goes on.
struct Stopped {
    const char *name;
    std::string program;
    std::string error;                // the one error line
    std::vector<std::string> logged;  // lines the log holds after it, in this order
    std::vector<std::string> never;   // lines the log never holds
};

void PrintTo(const Stopped &c, std::ostream *os) {
    *os << c.name;
}

std::string case_name(const ::testing::TestParamInfo<Stopped> &info) {
    return info.param.name;
}

class StoppedOnce : public BoundedLangTest, public ::testing::WithParamInterface<Stopped> {};

TEST_P(StoppedOnce, WithOneErrorAndTheProgramGoesOn) {
    const Stopped &c = GetParam();
    ASSERT_TRUE(run_bounded(c.program)) << "the program ran away";
    std::vector<std::string> found = errors();
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
    EXPECT_EQ(found[0], c.error);
    size_t at = 0;
    for (const std::string &want : c.logged) {
        while (at < log_.size() && log_[at] != want) ++at;
        EXPECT_LT(at, log_.size()) << "no log line '" << want << "' in order:\n" << log_text();
        ++at;
    }
    for (const std::string &line : c.never) EXPECT_FALSE(logged(line)) << line;
    // Macros run again once the stopped ones are gone.
    run("%macro ok; %put runs again; %mend;\n%ok\n");
    EXPECT_TRUE(logged("runs again"));
}

const std::string kUnclosed = "A parenthesis that opens on this line is never closed.";
const std::string kEndless =
    "The macro R was called 200 levels deep; it calls itself without end. The running macros are "
    "stopped.";

INSTANTIATE_TEST_SUITE_P(EndlessCalls, StoppedOnce,
                         ::testing::Values(
                             // The call's arguments run past the end of the macro's text, which
                             // holds the same unended call: the macro is not called again.
                             Stopped{"UnendedCallToItself",
                                     "%macro r; %r( %mend;\n%put [%str(%r)];\n%put after;\n",
                                     "ERROR: Line 2: " + kUnclosed,
                                     {"after"},
                                     {}},
                             Stopped{"UnendedCallWithParameters",
                                     "%macro r(a); %r( %mend;\n%put [%str(%r(1))];\n%put after;\n",
                                     "ERROR: Line 2: " + kUnclosed,
                                     {"after"},
                                     {}},
                             Stopped{"UnendedCallAtTheEnd",
                                     "%macro r; %r( %mend;\n%r\n",
                                     "ERROR: Line 2: " + kUnclosed,
                                     {},
                                     {}},
                             Stopped{"CallToItself",
                                     "%macro r; %r %mend;\n%r\n%put after;\n",
                                     "ERROR: Line 2: " + kEndless,
                                     {"after"},
                                     {}},
                             Stopped{"CallToItselfInItsArguments",
                                     "%macro r(a); %r(%r(&a)) %mend;\n%r(1)\n%put after;\n",
                                     "ERROR: Line 2: " + kEndless,
                                     {"after"},
                                     {}},
                             Stopped{"CallToItselfInEval",
                                     "%macro r;%eval(1 + %r)%mend;\n%put [%r];\n%put after;\n",
                                     "ERROR: Line 2: " + kEndless,
                                     {"[]", "after"},
                                     {}},
                             Stopped{
                                 "CallToItselfInItsCondition",
                                 "%macro r; %if %r %then yes; %mend;\n%put [%r];\n%put after;\n",
                                 "ERROR: Line 2: " + kEndless,
                                 {"[]", "after"},
                                 {}}),
                         case_name);

// The newer macro functions hold the same limits: arguments nest through
// the macro processor, expressions of %SYSEVALF as those of %EVAL.
INSTANTIATE_TEST_SUITE_P(
    TooDeepInFunctions, StoppedOnce,
    ::testing::Values(
        Stopped{"ParenthesesInSysevalf",
                put_then_after("%sysevalf(" + repeat("(", 5000) + "1.5" + repeat(")", 5000) + ")"),
                "ERROR: Line 1: %SYSEVALF: " + kTooDeepExpression,
                {"[]", "after"},
                {}},
        Stopped{"SignsInSysevalf",
                put_then_after("%sysevalf(" + repeat("-", 20000) + "1)"),
                "ERROR: Line 1: %SYSEVALF: " + kTooDeepExpression,
                {"[]", "after"},
                {}},
        Stopped{"PowersInSysevalf",
                put_then_after("%sysevalf(" + repeat("1**", 20000) + "1)"),
                "ERROR: Line 1: %SYSEVALF: " + kTooDeepExpression,
                {"[]", "after"},
                {}},
        Stopped{"ScanInScan",
                put_then_after(repeat("%scan(", 600) + "x" + repeat(", 1)", 600)),
                "ERROR: Line 1: " + kTooDeepText,
                {"[]", "after"},
                {}},
        Stopped{"SubstrInSubstr",
                put_then_after(repeat("%substr(", 600) + "x" + repeat(", 1)", 600)),
                "ERROR: Line 1: " + kTooDeepText,
                {"[]", "after"},
                {}},
        Stopped{"SysfuncInSysfunc",
                put_then_after(repeat("%sysfunc(upcase(", 600) + "x" + repeat("))", 600)),
                "ERROR: Line 1: " + kTooDeepText,
                {"[]", "after"},
                {}},
        Stopped{
            "UnquoteInSuperq",
            put_then_after("%superq(" + repeat("%unquote(", 600) + "x" + repeat(")", 600) + ")"),
            "ERROR: Line 1: " + kTooDeepText,
            {"[]", "after"},
            {}}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    TooDeep, StoppedOnce,
    ::testing::Values(
        Stopped{"ParenthesesInEval",
                put_then_after("%eval(" + repeat("(", 5000) + "1" + repeat(")", 5000) + ")"),
                "ERROR: Line 1: %EVAL: " + kTooDeepExpression,
                {"[]", "after"},
                {}},
        Stopped{"NotInEval",
                put_then_after("%eval(" + repeat("not ", 20000) + "1)"),
                "ERROR: Line 1: %EVAL: " + kTooDeepExpression,
                {"[]", "after"},
                {}},
        Stopped{"SignsInEval",
                put_then_after("%eval(" + repeat("-", 20000) + "1)"),
                "ERROR: Line 1: %EVAL: " + kTooDeepExpression,
                {"[]", "after"},
                {}},
        Stopped{"PowersInEval",
                put_then_after("%eval(" + repeat("1**", 20000) + "1)"),
                "ERROR: Line 1: %EVAL: " + kTooDeepExpression,
                {"[]", "after"},
                {}},
        Stopped{"StrInStr",
                put_then_after(repeat("%str(", 1500) + "x" + repeat(")", 1500)),
                "ERROR: Line 1: " + kTooDeepText,
                {"[]", "after"},
                {}},
        Stopped{"EvalInEval",
                put_then_after(repeat("%eval(", 1000) + "1" + repeat(")", 1000)),
                "ERROR: Line 1: " + kTooDeepText,
                {"[]", "after"},
                {}},
        Stopped{"UpcaseInQuote",
                put_then_after(repeat("%upcase(%quote(", 500) + "x" + repeat("))", 500)),
                "ERROR: Line 1: " + kTooDeepText,
                {"[]", "after"},
                {}},
        Stopped{"MacroCallsInArguments",
                "%macro m(a);&a%mend;\n" +
                    put_then_after(repeat("%m(", 1000) + "x" + repeat(")", 1000)),
                "ERROR: Line 2: " + kTooDeepText,
                {"[]", "after"},
                {}},
        // The statements share one ";": none of them runs, and nothing after it is lost.
        Stopped{"LetInLet",
                repeat("%let a=", 20000) + "1;\n%put after [&syserr] [&a];\n",
                "ERROR: Line 1: " + kTooDeepText,
                {"after [3000] [&a]"},
                {}},
        Stopped{"IfInIf",
                "%macro m;\n" + repeat("%if 1 %then ", 20000) + "%put deep;\n%mend;\n%put after;\n",
                "ERROR: Line 1: The macro M is not defined: " + kTooDeepBlocks,
                {"after"},
                {}},
        Stopped{"DoInDo",
                "%macro m;\n" + repeat("%do;\n", 20000) + "%put deep;\n" +
                    repeat("%end;\n", 20000) + "%mend;\n%put after;\n",
                "ERROR: Line 1: The macro M is not defined: " + kTooDeepBlocks,
                {"after"},
                {}},
        Stopped{"DoInIf",
                "%macro m;\n" + repeat("%if 1 %then %do; ", 10000) + "%put deep;\n" +
                    repeat("%end; ", 10000) + "%mend;\n%put after;\n",
                "ERROR: Line 1: The macro M is not defined: " + kTooDeepBlocks,
                {"after"},
                {}},
        // The condition fails: the macro stops before its next statement.
        Stopped{"ParenthesesInACondition",
                "%macro c;\n%if " + repeat("(", 5000) + "1" + repeat(")", 5000) +
                    " %then %put yes;\n%put rest of c;\n%mend;\n%c\n%put after;\n",
                "ERROR: Line 5: In macro C: " + kTooDeepExpression,
                {"after"},
                {"yes", "rest of c"}}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    OneLevelPastTheLimits, StoppedOnce,
    ::testing::Values(Stopped{"Parentheses201",
                              "%put [%eval(" + repeat("(", 201) + "1" + repeat(")", 201) + ")];\n",
                              "ERROR: Line 1: %EVAL: " + kTooDeepExpression,
                              {"[]"},
                              {}},
                      Stopped{"MacroFunctions500",
                              "%put [" + repeat("%str(", 500) + "x" + repeat(")", 500) + "];\n",
                              "ERROR: Line 1: " + kTooDeepText,
                              {"[]"},
                              {}},
                      Stopped{"Blocks201",
                              "%macro m;\n" + repeat("%do;\n", 201) + repeat("%end;\n", 201) +
                                  "%mend;\n",
                              "ERROR: Line 1: The macro M is not defined: " + kTooDeepBlocks,
                              {},
                              {}}),
    case_name);

// Stopping the running macros drops the rest of a file one of them
// included; a file included by open code reads on.
using StoppingMacros = BoundedLangTest;

TEST_F(StoppingMacros, DropsTheFilesTheyIncludedOnly) {
    std::string path = ::testing::TempDir() + "macro_limits_endless.inc";
    {
        std::ofstream file(path);
        file << "%endless\n%put rest of the file;\n";
    }
    ASSERT_TRUE(
        run_bounded("%macro endless; %endless %mend;\n"
                    "%macro includer; %include '" +
                    path +
                    "'; %put rest of includer; %mend;\n"
                    "%includer\n%put after the macro;\n"
                    "%include '" +
                    path + "';\n%put after the file;\n"));
    std::remove(path.c_str());
    EXPECT_EQ(errors().size(), 2u) << log_text();
    int macro = find("after the macro"), rest = find("rest of the file");
    EXPECT_FALSE(logged("rest of includer"));
    ASSERT_GE(macro, 0);
    EXPECT_GT(rest, macro) << "only the file open code included reads on:\n" << log_text();
    EXPECT_GT(find("after the file"), rest);
}

// A program nested up to the limits that resolves as written.
struct Accepted {
    const char *name;
    std::string program;
    std::string logged;
};

void PrintTo(const Accepted &c, std::ostream *os) {
    *os << c.name;
}

std::string accepted_name(const ::testing::TestParamInfo<Accepted> &info) {
    return info.param.name;
}

std::string else_if_chain(int branches) {
    std::string chain;
    for (int i = 1; i <= branches; ++i)
        chain += "%else %if &n = " + std::to_string(i) + " %then n" + std::to_string(i) + ";\n";
    return chain;
}

class NestedUpToTheLimits : public BoundedLangTest,
                            public ::testing::WithParamInterface<Accepted> {};

TEST_P(NestedUpToTheLimits, Resolves) {
    const Accepted &c = GetParam();
    ASSERT_TRUE(run_bounded(c.program)) << "the program ran away";
    EXPECT_TRUE(errors().empty()) << log_text();
    EXPECT_TRUE(logged(c.logged)) << log_text();
}

INSTANTIATE_TEST_SUITE_P(
    Limits, NestedUpToTheLimits,
    ::testing::Values(
        Accepted{"Parentheses200",
                 "%put [%eval(" + repeat("(", 200) + "1+1" + repeat(")", 200) + ")];", "[2]"},
        Accepted{"Nots200", "%put [%eval(" + repeat("not ", 200) + "5)];", "[1]"},
        Accepted{"Signs200", "%put [%eval(" + repeat("-", 199) + "+7)];", "[-7]"},
        Accepted{"Powers200", "%put [%eval(" + repeat("1**", 200) + "3)];", "[1]"},
        // The %PUT statement is one level of the 500, its macro functions the others.
        Accepted{"MacroFunctions499",
                 "%put [" + repeat("%str(", 499) + "x" + repeat(")", 499) + "];", "[x]"},
        Accepted{
            "MacroArguments499",
            "%macro m(a);&a%mend;\n%put [" + repeat("%m(", 499) + "x" + repeat(")", 499) + "];",
            "[x]"},
        Accepted{"Blocks200",
                 "%macro m;\n" + repeat("%if 1 %then %do;\n", 50) + repeat("%do;\n", 100) +
                     "%put deep;\n" + repeat("%end;\n", 150) + "%mend;\n%m\n",
                 "deep"},
        // The deepest text accepted: 499 nested %EVALs whose innermost
        // expression nests 200 parentheses deep.
        Accepted{"EveryLimitAtOnce",
                 "%put [" + repeat("%eval(", 499) + repeat("(", 200) + "1" + repeat(")", 200) +
                     repeat(")", 499) + "];",
                 "[1]"},
        // A long %ELSE %IF chain is not nesting.
        Accepted{"ElseIfChain1000",
                 "%macro pick(n);\n%if &n = 0 %then zero;\n" + else_if_chain(1000) +
                     "%else other;\n%mend;\n%put [%pick(999)] [%pick(0)] [%pick(5000)];",
                 "[n999] [zero] [other]"},
        // Recursion through arguments, 151 calls deep.
        Accepted{"RecursiveSum",
                 "%macro sum(n);\n%if &n = 0 %then 0;\n%else %eval(&n + %sum(%eval(&n - 1)));\n"
                 "%mend;\n%put [%sum(150)];",
                 "[11325]"}),
    accepted_name);

}  // namespace

}  // namespace qor::lang::testing
