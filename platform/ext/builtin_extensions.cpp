/*
 * Hands the process's extension loader one table of entry points for each built-in module, under
 * the name the module is known by.
 */
#include "ext/builtin_extensions.h"

#include "transcode/transcode_entries.h"
#include "xml/xml_parser.h"

namespace qor::ext {

void register_builtin_extensions() {
    kernel::ExtensionLoader &loader = kernel::ExtensionLoader::instance();
    loader.register_builtin("vnlua", vnlua_entries());
    loader.register_builtin("vnefnc", vnefnc_entries());
    // The string services and the session transcoders share one extension.
    kernel::EntryTable string_entries = vnstring_entries();
    // Has to happen before string_entries is moved into the loader below, as its contents cannot
    // be relied on afterwards.
    string_entries.merge(transcode::vnstring_transcode_entries());
    loader.register_builtin("vnstring", std::move(string_entries));
    loader.register_builtin("vnitcp", vnitcp_entries());
    loader.register_builtin("vnexml", xml::vnexml_entries());
}

}  // namespace qor::ext
