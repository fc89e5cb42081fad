// Copying a data member into another library through the data engine:
// the variables with their attributes, every observation, the label, the
// data set type and the sort information. The copy replaces a member of
// its name only when it is complete. Passwords are not copied.
#pragma once

#include <string>

#include "qorhost/kernel.h"

namespace qor::procs {

// Copies `from_library`.`member` to `to_library`.`member`. `observations`
// is set to the number copied.
qor_status copy_data_member(const std::string &from_library, const std::string &member,
                            const std::string &to_library, int64_t &observations);

}  // namespace qor::procs
