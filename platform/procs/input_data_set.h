// The data set a procedure reads: the value of DATA= in its statement (a
// name and its options in parentheses), else the last data set created
// (the _LAST_ option). DATA=_LAST_ names that one too.
#pragma once

#include <string>
#include <string_view>

namespace qor::procs {

// The data set to read, with its options, in `data_set`. False, with the
// reason in `error`, when DATA= has no value or nothing was created yet.
bool input_data_set(std::string_view statement, std::string &data_set, std::string &error);

}  // namespace qor::procs
