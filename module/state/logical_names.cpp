/*
 * Asks the host for a logical name's path: the check for an assignment comes first, and path is
 * written only after both calls succeed.
 */
#include "state/logical_names.h"

#include "host/library.h"

namespace qor::state {

bool logical_name_path(const char *name8, qor_session *handle, std::string &path) {
    if (!host::kernel()->library) return false;  // a host without logical names
    if (host::host_fileref_check(name8, handle) != 0) return false;
    const char *text = nullptr;
    size_t length = 0;
    if (host::host_fileref_path(name8, handle, &text, &length) != 0 || !text) return false;
    path.assign(text, length);
    return true;
}

}  // namespace qor::state
