// "vnefnc": the function extension. It answers the host's routine library
// version so that a procedure can tell which function library it runs on.

#include "ext/builtin_extensions.h"

namespace qor::ext {

namespace {

const char *library_version() { return "qor function library 1"; }

}  // namespace

kernel::EntryTable vnefnc_entries() {
    return {{"library_version", reinterpret_cast<void *>(&library_version)}};
}

}  // namespace qor::ext
