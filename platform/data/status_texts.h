// The texts of the data engine's statuses, for the host's message catalogue.
#pragma once

namespace qor::data {

void register_status_texts();

}  // namespace qor::data
