// Member information codes: reading attributes of an open member, and the
// two codes that set its type and label.
#pragma once

#include "data/member.h"

namespace qor::data {

qor_status member_info(Member &m, int32_t code, void *buffer);

}  // namespace qor::data
