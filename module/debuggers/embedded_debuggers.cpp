/*
 * Finds a debugger's Lua source by name in a fixed table. The result points into that table, so it
 * stays valid while the module is loaded and callers must not free it.
 */
#include "debuggers/embedded_debuggers.h"

namespace qor::qorext {
extern const char kLuadebugSource[];
extern const char kQordebugSource[];
extern const char kDebuggerQorSource[];
}  // namespace qor::qorext

namespace qor::debuggers {

namespace {

struct Entry {
    std::string_view name;
    EmbeddedModule module;
};

const Entry kModules[] = {
    {"luadebug", {qorext::kLuadebugSource, "@luadebug.lua"}},
    {"qordebug", {qorext::kQordebugSource, "@qordebug.lua"}},
    {"debugger_qor", {qorext::kDebuggerQorSource, "@debugger_qor.lua"}},
};

}  // namespace

const EmbeddedModule *embedded_debugger(std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // A name of blanks alone is empty by now and matches no entry.
    for (const Entry &e : kModules)
        if (e.name == name) return &e.module;
    return nullptr;
}

}  // namespace qor::debuggers
