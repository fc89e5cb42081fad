// A member found damaged while its records are read: one error line names
// the member and what is wrong (the block whose checksum failed), once per
// opening, and the read is refused rather than giving altered values.
#pragma once

#include "data/member_file.h"
#include "qorhost/kernel.h"

namespace qor::data {

struct Member;

// Writes the error line the first time; returns QOR_ERR_MEMBER_DAMAGED.
// `kind` none: a record's marker is neither live nor deleted.
qor_status report_damage(Member &member, MemberFile::Damage kind);

}  // namespace qor::data
