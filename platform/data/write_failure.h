// What happens when writing a member fails: the member is marked failed (its
// work file is thrown away at close, so the member stays as it was) and one
// error line names the member and the system's reason.
#pragma once

#include "qorhost/kernel.h"

namespace qor::data {

struct Member;

// What failed: the work file's writes, or its replacing the member at close.
enum class WriteStep { write, replace };

// Marks `member` failed; the first failure writes the error line. Returns
// `status` (QOR_ERR_IO when it is 0), for the caller to hand on.
qor_status fail_write(Member &member, WriteStep step, int error_number, qor_status status);

}  // namespace qor::data
