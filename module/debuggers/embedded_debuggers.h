// The debugger modules carried inside the procedure as Lua source text.
#pragma once

#include <string_view>

namespace qor::debuggers {

struct EmbeddedModule {
    const char *text;        // zero-terminated Lua source
    const char *chunk_name;  // "@name.lua"
};

// The embedded module of that name (trailing blanks ignored), or null.
const EmbeddedModule *embedded_debugger(std::string_view name);

}  // namespace qor::debuggers
