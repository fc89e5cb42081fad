// Renaming a member of a library in place (the same directory, the same
// type), never over a member that exists.
#pragma once

#include <string_view>

#include "qorhost/data.h"

namespace qor::data {

// QOR_ERR_MEMBER_NOT_FOUND when `from` is not there; QOR_ERR_MEMBER_IN_USE
// or QOR_ERR_MEMBER_LOCKED while it is being written; QOR_ERR_PASSWORD_REQUIRED
// for a data member with an ALTER password. `taken` is set, and nothing
// changes, when the library already has a member `to` of the type.
qor_status rename_member(std::string_view libref, std::string_view from, std::string_view to,
                         std::string_view type, bool &taken);

}  // namespace qor::data
