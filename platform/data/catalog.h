// Library members without opening them: listing, existence, deletion, locks.
#pragma once

#include <string_view>

#include "qorhost/data.h"

namespace qor::data {

qor_status list_members(std::string_view libref, std::string_view type, qor_member_list *&out);
void free_member_list(qor_member_list *list);
qor_status member_exists(std::string_view libref, std::string_view member, std::string_view type);
qor_status delete_member(std::string_view libref, std::string_view member, std::string_view type);
qor_status lock_member(std::string_view libref, std::string_view member, int32_t mode);

}  // namespace qor::data
