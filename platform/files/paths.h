// Path texts: joining, splitting, and the checks that keep a member name
// inside its directory. Paths use "/"; nothing here touches the file system.
#pragma once

#include <string>
#include <string_view>

#include "qorhost/kernel.h"

namespace qor::files {

// A member name is one path component: not empty, not "." or "..", no "/"
// and no zero byte.
bool valid_member_name(std::string_view name);

// A path handed to the operating system holds no zero byte.
bool valid_path(std::string_view path);

// dir + "/" + name ("/" not doubled; an empty dir gives name).
std::string join_path(std::string_view dir, std::string_view name);

// Splits at the last "/" (trailing slashes ignored): "a/b/c" gives "a/b" and
// "c"; "c" gives "" and "c"; "/c" gives "/" and "c".
void split_path(std::string_view path, std::string &dir, std::string &final_part);

// Copies text into a host path buffer; QOR_ERR_PATH_TOO_LONG when it does not fit.
qor_status copy_to_path_buffer(std::string_view text, char *out, size_t capacity,
                               size_t *out_length);

}  // namespace qor::files
