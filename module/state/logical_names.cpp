#include "state/logical_names.h"

#include "host/kernel_access.h"

namespace qor::state {

bool logical_name_path(const char *, qor_session *, std::string &) {
    // The host's file references are reached through its library family.
    if (!host::kernel()->library) return false;
    return false;
}

}  // namespace qor::state
