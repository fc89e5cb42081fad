/*
 * Lets require find modules that are built in or come from host extensions. Each searcher follows
 * Lua's protocol: a function is the loader, a string is added to require's error message, and no
 * result passes the name on. The embedded searcher is tried before the native one, which records
 * the extensions it loads in the current session so that they can be released when it ends.
 */
#include "state/searchers.h"

#include <cstring>
#include <string>
#include <string_view>

#include "debuggers/embedded_debuggers.h"
#include "driver/step_record.h"
#include "host/extension.h"
#include "host/log.h"
#include "host/pool.h"
#include "qorext/embedded_qorext.h"

namespace qor::state {

namespace {

// "qorext", ignoring trailing blanks.
bool is_qorext(std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name == "qorext";
}

constexpr size_t kLongestExtensionName = 248;

void append_extension(qor_extension *module) {
    SessionRecord *s = driver::current_session();
    if (!s) return;
    auto *node = host::host_pool_new<ExtensionNode>(s->pool);
    if (!node) return;
    node->module = module;
    // tail points at a link, not a node, so an empty list needs no case of its own.
    ExtensionNode **tail = &s->extensions;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
}

}  // namespace

int embedded_module_searcher(lua_State *L) {
    size_t length = 0;
    const char *name = luaL_checklstring(L, 1, &length);
    std::string_view text_name(name, length);
    const char *text = nullptr;
    const char *chunk_name = "@qorext.lua";
    if (is_qorext(text_name)) {
        text = qorext::embedded_text();
    } else if (const debuggers::EmbeddedModule *m = debuggers::embedded_debugger(text_name)) {
        text = m->text;
        chunk_name = m->chunk_name;
    } else {
        return 0;
    }
    // strlen sets the chunk's size, so an embedded text must end in a zero byte and hold none
    // before it.
    int status = luaL_loadbufferx(L, text, std::strlen(text), chunk_name, nullptr);
    if (status == LUA_ERRMEM) return 0;
    return 1;  // the chunk, or the syntax error message
}

int native_extension_searcher(lua_State *L) {
    size_t length = 0;
    const char *name = luaL_checklstring(L, 1, &length);
    std::string_view text(name, length);
    // The host is not asked for qorext, which the embedded searcher answers.
    if (is_qorext(text) || length > kLongestExtensionName) return 0;
    // The loader takes the name as a C string: a zero byte would name
    // another library.
    if (std::memchr(name, '\0', length)) {
        lua_pushliteral(L, "\n\tno host extension: the name holds a zero byte");
        return 1;
    }
    qor_extension *module = host::host_load_extension(text, 1);
    if (!module) {
        host::host_log_message("%1zLibrary %s not found.", name);
        return 0;
    }
    host::host_log_message("looking for entry point %s", name);
    // The name is used as it is: a.b gives luaopen_a.b, with the dot kept.
    std::string entry = "luaopen_" + std::string(text);
    auto open = reinterpret_cast<lua_CFunction>(host::host_extension_entry(module, entry));
    if (!open) {
        host::host_release_extension(module);
        host::host_log_message("%1zFailed to load entry point for library %s", name);
        return 0;
    }
    // The extension holds the code of open, so it has to stay loaded until the state has closed.
    append_extension(module);
    lua_pushcfunction(L, open);
    return 1;
}

void add_searchers(lua_State *L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    int n = static_cast<int>(lua_rawlen(L, -1));
    lua_pushcfunction(L, embedded_module_searcher);
    // With four searchers present, the new ones take slots 5 and 6.
    lua_rawseti(L, -2, n + 1);
    lua_pushcfunction(L, native_extension_searcher);
    lua_rawseti(L, -2, n + 2);
    lua_pop(L, 2);
}

}  // namespace qor::state
