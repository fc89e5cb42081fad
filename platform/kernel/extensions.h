// The extension loader: the host's built-in extension modules by name, and
// any other extension module from the host's extension path.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qorhost/kernel.h"

namespace qor::kernel {

// Entry points of a built-in extension, by name.
using EntryTable = std::map<std::string, void *, std::less<>>;

class ExtensionLoader {
public:
    static ExtensionLoader &instance();

    void register_builtin(std::string name, EntryTable entries);
    // A built-in extension for Lua code (its entry points are "luaopen_"
    // functions); found before the extension path is searched.
    void register_lua_builtin(std::string name, EntryTable entries);
    void set_search_path(std::vector<std::string> directories) { path_ = std::move(directories); }
    const std::vector<std::string> &search_path() const { return path_; }

    // Loads by name (case-insensitive for built-ins); null when there is none.
    qor_extension *load(std::string_view name, bool requested_by_lua);
    // Names that never become a file name: only letters, digits, "_", "-"
    // and "." (not first, never two in a row).
    static bool valid_module_name(std::string_view name);

    // Loads that were refused because a built-in extension was switched off.
    void set_disabled(std::string name, bool disabled);

private:
    qor_extension *load_file(std::string_view name);

    std::map<std::string, EntryTable, std::less<>> builtins_;
    std::map<std::string, EntryTable, std::less<>> lua_builtins_;
    std::vector<std::string> disabled_;
    std::vector<std::string> path_;
};

// The C routine table the kernel object points at.
const qor_extension_loader *extension_loader_routines();

}  // namespace qor::kernel
