// Removal of a directory with everything below it.
#pragma once

#include <lua.hpp>
#include <string_view>

#include "qorhost/kernel.h"

namespace qor::io {

// Empties the directory that `name` is assigned to (its path is `path`),
// deepest entries first. A symbolic link is removed, never followed, with a
// note in the log. The first failure ends the walk; what was removed stays
// removed. 0 at the end of the directory.
qor_status empty_directory(const void *handle, const char name[8], std::string_view path);

}  // namespace qor::io
