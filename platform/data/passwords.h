// Member passwords: stored as SHA-256 of a random salt and the password,
// never in the clear. Passwords are names and compare ignoring case.
#pragma once

#include <string_view>

#include "data/member_header.h"

namespace qor::data {

PasswordHash hash_password(std::string_view password);
bool password_matches(const PasswordHash &stored, std::string_view password);

}  // namespace qor::data
