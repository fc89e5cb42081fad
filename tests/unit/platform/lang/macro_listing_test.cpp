// %PUT _USER_, _LOCAL_, _GLOBAL_ and _AUTOMATIC_ list the variables of each
// scope in name order, ignoring case, whatever order they were made, deleted
// and made again in; names are found whatever their case.
#include <string>
#include <vector>

#include "lang_fixture.h"

namespace qor::lang::testing {

namespace {

class MacroListingTest : public LangTest {
  protected:
    // The log lines that start with one of `prefixes`, in order.
    std::vector<std::string> lines_starting(std::initializer_list<const char *> prefixes) const {
        std::vector<std::string> out;
        for (const std::string &l : log_)
            for (const char *p : prefixes)
                if (l.rfind(p, 0) == 0) out.push_back(l);
        return out;
    }
};

TEST_F(MacroListingTest, ScopesListInNameOrderAfterDeletesAndCaseChanges) {
    run("%let zeta = 1; %let Alpha = 2; %let mid = 3; %let beta = 4;\n"
        "%symdel alpha;\n"
        "%let ALPHA = 5; %let Mid = 6;\n"
        "%macro inner(y, x=0); %local c B; %let b = &mid; %put _user_; %mend;\n"
        "%inner(7)\n");
    EXPECT_EQ(lines_starting({"INNER ", "GLOBAL "}),
              (std::vector<std::string>{"INNER B 6", "INNER C ", "INNER X 0", "INNER Y 7",
                                        "GLOBAL ALPHA 5", "GLOBAL BETA 4", "GLOBAL MID 6",
                                        "GLOBAL ZETA 1"}))
        << log_text();
}

TEST_F(MacroListingTest, AutomaticVariablesListInNameOrderAndStayReadOnly) {
    run("%let sysdate = x;\n%symdel SysDay;\n%put _automatic_;\n");
    std::vector<std::string> automatic = lines_starting({"AUTOMATIC "});
    ASSERT_GE(automatic.size(), 5u) << log_text();
    for (size_t i = 1; i < automatic.size(); ++i)
        EXPECT_LT(automatic[i - 1], automatic[i]) << log_text();
    EXPECT_NE(find("AUTOMATIC SYSDAY "), -1) << log_text();
    EXPECT_TRUE(
        logged("ERROR: Line 1: The macro variable SYSDATE is read-only and cannot be "
               "assigned."))
        << log_text();
    EXPECT_NE(find("The automatic variable SYSDAY cannot be deleted."), -1) << log_text();
    EXPECT_EQ(lines_starting({"GLOBAL "}).size(), 0u) << log_text();
}

}  // namespace

}  // namespace qor::lang::testing
