// Work files a writer left beside its members when its process died (a
// new member not yet in place, the copy an update or replacement works
// on): ".member.qdat.PID.N.tmp" whose PID no longer runs.
#pragma once

#include <string>

namespace qor::data {

// Removes every such file in `directory`; returns how many went.
int remove_stale_temporaries_in(const std::string &directory);

}  // namespace qor::data
