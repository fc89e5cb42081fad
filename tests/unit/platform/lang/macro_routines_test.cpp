// The macro family: reading and setting macro variables from a module,
// with the status codes of each refusal.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "lang_fixture.h"
#include "qorhost/macro.h"

namespace qor::lang::testing {

namespace {

const qor_macro_routines &macros() {
    return *kernel::Host::current().kernel().macro;
}

struct Read {
    int32_t status;
    std::string text;
};

// Brackets get_text between the BEGIN and END access calls, and gives the text back through
// free_text only when the status is 0. A refusal therefore returns its code with an empty string,
// and nothing is freed.
Read read_text(qor_macro_env *env, const std::string &name) {
    char *text = nullptr;
    size_t length = 0;
    char work[QOR_MACRO_WORK_SIZE];
    macros().access(env, QOR_MACRO_ACCESS_BEGIN);
    int32_t status =
        macros().get_text(env, name.data(), name.size(), &text, &length, QOR_MACRO_READ, work);
    macros().access(env, QOR_MACRO_ACCESS_END);
    // The copy is made before free_text takes the buffer back, and by length, so it does not
    // depend on a terminating null.
    Read r{status, status == 0 ? std::string(text, length) : std::string()};
    if (status == 0) macros().free_text(env, text);
    return r;
}

int32_t set_text(qor_macro_env *env, const std::string &name, const std::string &value,
                 int32_t scope) {
    return macros().set_text(env, name.data(), name.size(), value.data(), value.size(), scope, 0);
}

// Results of the assignments a step makes while a macro with a local variable runs.
std::vector<int32_t> step_results;

// Runs as a procedure step while macro M is active, so its assignments meet M's local scope. The
// three statuses are pushed in a fixed order because the test reads them by index.
int32_t setter_step(const ProcedureCall &) {
    qor_macro_env *env = macros().current_env();
    step_results.push_back(set_text(env, "loc", "global try", QOR_MACRO_SCOPE_GLOBAL));
    step_results.push_back(set_text(env, "loc", "set from the step", QOR_MACRO_SCOPE_NEAREST));
    step_results.push_back(set_text(env, "fresh", "global from the step", QOR_MACRO_SCOPE_GLOBAL));
    // The step ends with 0 even when an assignment was refused; a refusal shows only in
    // step_results.
    return 0;
}

using MacroRoutinesTest = LangTest;

}  // namespace

TEST_F(MacroRoutinesTest, ValuesReadBackAsNumbersAndTexts) {
    qor_macro_env *env = macros().env(&host_.session());
    ASSERT_NE(env, nullptr);
    run("%let twelve = 12;\n%let word = abc;\n%let dot = .;\n%let q = %str(a;b);\n");
    double v = 0;
    char work[QOR_MACRO_WORK_SIZE];
    EXPECT_EQ(macros().get_number(env, "twelve", 6, &v, QOR_MACRO_READ, work), 0);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(macros().get_number(env, "WORD", 4, &v, QOR_MACRO_READ, work), 0);
    // A value that is not a number is no refusal: the status stays 0 and the result is a NaN.
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(macros().get_number(env, "dot", 3, &v, QOR_MACRO_READ, work), 0);
    // Compared as bits because a NaN is unequal even to itself, and isnan could not tell this
    // pattern from another NaN.
    EXPECT_EQ(std::bit_cast<uint64_t>(v), 0xFFFFD10000000000u);
    EXPECT_EQ(read_text(env, "dot").text, ".");
    EXPECT_EQ(read_text(env, "q").text, "a;b");  // quoting marks never leave the host
    EXPECT_EQ(read_text(env, "sysscp").text, "LINUX");

    // The same bits that reading "." gave above, so n3 checks the opposite direction: stored as a
    // number, it reads back as ".".
    double missing = std::bit_cast<double>(uint64_t{0xFFFFD10000000000u});
    EXPECT_EQ(macros().set_number(env, "n1", 2, 1.5, QOR_MACRO_SCOPE_NEAREST, 0), 0);
    EXPECT_EQ(macros().set_number(env, "n2", 2, 42, QOR_MACRO_SCOPE_NEAREST, 0), 0);
    EXPECT_EQ(macros().set_number(env, "n3", 2, missing, QOR_MACRO_SCOPE_NEAREST, 0), 0);
    EXPECT_EQ(read_text(env, "n1").text, "1.5");
    EXPECT_EQ(read_text(env, "n2").text, "42");
    EXPECT_EQ(read_text(env, "n3").text, ".");
    // Read once more through the language itself, to show that set_number stores an ordinary macro
    // variable.
    run("%put n2=&n2;\n");
    EXPECT_TRUE(logged("n2=42"));
}

TEST_F(MacroRoutinesTest, RefusalsHaveTheirCodes) {
    qor_macro_env *env = macros().env(&host_.session());
    EXPECT_EQ(read_text(env, "nosuchvariable").status, QOR_MACRO_NO_SUCH_VARIABLE);
    EXPECT_EQ(read_text(env, "bad name").status, QOR_MACRO_BAD_NAME_READ);
    // An empty name counts as a malformed name, not as a variable that does not exist.
    EXPECT_EQ(read_text(env, "").status, QOR_MACRO_BAD_NAME_READ);
    EXPECT_EQ(read_text(nullptr, "x").status, QOR_MACRO_NO_ENVIRONMENT);
    EXPECT_EQ(set_text(env, "1bad", "x", QOR_MACRO_SCOPE_NEAREST), QOR_MACRO_BAD_NAME_SET);
    EXPECT_EQ(set_text(env, "syserr", "0", QOR_MACRO_SCOPE_NEAREST), QOR_MACRO_READ_ONLY);
    EXPECT_EQ(set_text(env, "SYSSCP", "WIN", QOR_MACRO_SCOPE_GLOBAL), QOR_MACRO_READ_ONLY);
    EXPECT_EQ(set_text(nullptr, "x", "1", QOR_MACRO_SCOPE_NEAREST), QOR_MACRO_NO_ENVIRONMENT);
    // The address of a plain int stands for a pointer that is no session: env must answer null for
    // it.
    int not_an_object = 0;
    EXPECT_EQ(macros().env(&not_an_object), nullptr);
    EXPECT_EQ(read_text(env, "sysscp").text, "LINUX");  // the refused assignment changed nothing
}

TEST_F(MacroRoutinesTest, AssignmentsInsideARunningMacroSeeItsLocalScope) {
    // The vector outlives a single test run, so results left from an earlier run would break the
    // count and the indexes below.
    step_results.clear();
    // The procedure has to be registered before run, since the program calls it by name.
    language().procedures().add("SETTER", setter_step);
    run("%let loc = global value;\n"
        "%macro m;\n%local loc;\n%let loc = local value;\nproc setter;\nrun;\n%put inside: "
        "loc=&loc;\n%mend;\n"
        "%m\n%put outside: loc=&loc fresh=&fresh;\n");
    ASSERT_EQ(step_results.size(), 3u) << log_text();
    // loc is local to the running macro, so setting it in the global scope is refused. The nearest
    // scope then takes "set from the step" in place of "local value", while the global loc keeps
    // "global value" for the %put after the macro ends.
    EXPECT_EQ(step_results[0], QOR_MACRO_GLOBAL_IS_LOCAL);
    EXPECT_EQ(step_results[1], 0);
    EXPECT_EQ(step_results[2], 0);
    EXPECT_TRUE(logged("inside: loc=set from the step")) << log_text();
    EXPECT_TRUE(logged("outside: loc=global value fresh=global from the step")) << log_text();
}

}  // namespace qor::lang::testing
