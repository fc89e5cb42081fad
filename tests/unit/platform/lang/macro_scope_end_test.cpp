// A macro statement whose text runs past the end of the macro it began in
// (found by the macro fuzz target): reading the statement ends the macro
// and frees its scope, so the statement runs in the scope in force once it
// is read, never in the freed one.
#include <string>

#include "lang_fixture.h"

namespace qor::lang::testing {

namespace {

class MacroScopeEndTest : public LangTest {};

TEST_F(MacroScopeEndTest, AStatementReadPastTheMacroEndRunsInTheOuterScope) {
    struct Case {
        const char *program;
        const char *error;  // expected among the log lines, or null
        const char *macro, *value;
    } cases[] = {
        // %LOCAL read past %MEND lands in open code.
        {"%macro outer;%if p=x%then;%else x%local v%mend;%outer\n; %put after;\n",
         "ERROR: Line 1: The %LOCAL statement is not valid in open code.", nullptr, nullptr},
        // %GLOBAL likewise makes a global variable.
        {"%macro outer2;%if p=x%then;%else x%global g%mend;%outer2\n; %let g = set;\n"
         "%put after;\n",
         nullptr, "G", "set"},
    };
    for (const Case &c : cases) {
        log_.clear();
        run(c.program);
        EXPECT_TRUE(logged("after")) << c.program << "\n" << log_text();
        if (c.error) {
            EXPECT_TRUE(logged(c.error)) << log_text();
        }
        if (c.macro) {
            EXPECT_EQ(macro(c.macro), c.value);
        }
    }
}

}  // namespace

}  // namespace qor::lang::testing
