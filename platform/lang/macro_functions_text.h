// The macro functions that work on the text of their arguments: %SCAN,
// %SUBSTR, %INDEX and %LOWCASE. Arguments arrive resolved, quoting marks
// removed; numeric arguments are integer expressions as %EVAL reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::lang {

struct TextFunctionResult {
    bool ok = false;
    std::string value;
    std::string error;    // set when !ok
    std::string warning;  // a note about the arguments when ok
};

// True for the names handled here (upper case).
bool is_text_function(std::string_view upper);

// Runs `upper` (one of the names above) on its arguments.
TextFunctionResult run_text_function(std::string_view upper, const std::vector<std::string> &args);

}  // namespace qor::lang
