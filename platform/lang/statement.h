// A statement as the runner reads it.
#pragma once

#include <string>

namespace qor::lang {

struct Statement {
    std::string text;        // resolved and unquoted, without its ";"
    int line = 0;            // line of its first character
    std::string macro_name;  // the macro that generated it, or empty
};

}  // namespace qor::lang
