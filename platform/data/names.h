// Library, member and variable names: validated before they are used, and
// compared ignoring case. A valid name starts with a letter or "_" and goes
// on with letters, digits and "_": it can never hold a path separator, a
// "." or any other character that would change what a path means.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "qorhost/data.h"
#include "qorhost/kernel.h"

namespace qor::data {

bool valid_name(std::string_view name, size_t max_length);
inline bool valid_libref(std::string_view name) { return valid_name(name, QOR_LIBREF_WIDTH); }
inline bool valid_member_name(std::string_view name) {
    return valid_name(name, QOR_MEMBER_NAME_WIDTH);
}
inline bool valid_variable_name(std::string_view name) { return valid_name(name, 32); }

std::string upper(std::string_view name);
std::string lower(std::string_view name);
bool same_name(std::string_view a, std::string_view b);

// A blank-padded fixed field without its trailing blanks (and zero bytes).
std::string_view field_text(const char *field, size_t width);
// Writes `text` into a blank-padded field (cut at `width`).
void fill_field(char *field, size_t width, std::string_view text);
// The text of a counted name record; empty when its length is out of range.
std::string_view name_text(const qor_member_name &name);
void set_name(qor_member_name &out, std::string_view text);

// Splits "lib.member" or "member"; names validated and upper-cased.
qor_status split_member_name(std::string_view text, int32_t &kind, std::string &libref,
                             std::string &member);

}  // namespace qor::data
