// The texts of the data engine's statuses, for the host's message catalogue.
#pragma once

#include <string>

#include "qorhost/kernel.h"

namespace qor::data {

void register_status_texts();

// Returns `status`; when it is reported, `text` stands in for the status's
// own, naming what it is about (the variable, the data set, the library).
qor_status named(qor_status status, std::string text);
// A routine starts with no status named.
void forget_named();
// The text of a failed open of the data set LIB.MEMBER that names it, or
// empty for a status whose text needs no name.
std::string open_failure_text(qor_status status, const std::string &data_set);

}  // namespace qor::data
