// %SYSFUNC: calls a function of the host's function library with texts as
// arguments and gives its result as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct qor_func_routines;

namespace qor::lang {

struct SysfuncResult {
    bool ok = false;
    std::string value;
    std::string error;  // set when !ok
};

// Calls `name` with `args` (resolved, quoting marks removed). Arguments the
// function takes as numbers are read as numbers ("." is a missing value);
// the result is written with `format` when one is given, else a number
// with BEST12., and its leading and trailing blanks removed.
SysfuncResult call_library_function(const qor_func_routines *library, std::string_view name,
                                    const std::vector<std::string> &args, std::string_view format);

}  // namespace qor::lang
