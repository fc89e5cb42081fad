#include "ext/builtin_extensions.h"

namespace qor::ext {

void register_builtin_extensions() {
    kernel::ExtensionLoader &loader = kernel::ExtensionLoader::instance();
    loader.register_builtin("vnlua", vnlua_entries());
    loader.register_builtin("vnefnc", vnefnc_entries());
    loader.register_builtin("vnstring", vnstring_entries());
    loader.register_builtin("vnitcp", vnitcp_entries());
}

}  // namespace qor::ext
