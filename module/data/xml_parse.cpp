// The tree is built on the Lua stack while the host's parser calls back:
// for the document and for every open element a table and the index at
// which its next content item goes (the document level is a container
// table and 1, made when the root starts). The root element is left on top.

#include "data/xml_parse.h"

#include <cstddef>

#include "host/extension.h"
#include "host/log.h"
#include "host/pool.h"
#include "host/step.h"
#include "host/transcode.h"
#include "qorhost/xml.h"

namespace qor::data {

namespace {

// A parse in progress: the handler block first, so the callbacks find the rest.
struct TreeBuild {
    qor_xml_handlers handlers;
    bool failed = false;        // the tree is incomplete: the result is nil
    bool raised = false;        // a Lua error stopped a callback
    char *scratch = nullptr;    // pool buffer for text on its way back
    size_t scratch_size = 0;
};
static_assert(offsetof(TreeBuild, handlers) == 0);

TreeBuild &build_of(const qor_xml_handlers *h) {
    return *reinterpret_cast<TreeBuild *>(const_cast<qor_xml_handlers *>(h));
}

lua_State *state_of(const TreeBuild &b) { return static_cast<lua_State *>(b.handlers.user_state); }

// Pushes wide text in the session encoding; false when it cannot be converted.
bool push_session_text(TreeBuild &b, const qor_wchar *text, size_t bytes) {
    size_t need = bytes * 2;  // 4 bytes for every 2-byte unit
    if (need > b.scratch_size) {
        host::host_pool_free(b.handlers.pool, b.scratch);
        size_t grown = need < 256 ? 256 : need;
        b.scratch = static_cast<char *>(host::host_pool_alloc(b.handlers.pool, grown));
        b.scratch_size = b.scratch ? grown : 0;
        if (!b.scratch) return false;
    }
    size_t length = 0;
    if (host::host_transcode_from_wide(text, bytes, b.scratch, b.scratch_size, &length) != 0)
        return false;
    lua_pushlstring(state_of(b), b.scratch, length);
    return true;
}

bool all_white_space(const qor_wchar *text, size_t units) {
    for (size_t i = 0; i < units; ++i)
        if (text[i] != u' ' && text[i] != u'\t' && text[i] != u'\n' && text[i] != u'\r')
            return false;
    return true;
}

// Stores the value on top at the parent's next index (the parent's table
// and index lie just below it) and advances that index.
void store_in_parent(lua_State *L) {
    lua_Integer next = luaL_checkinteger(L, -2);
    lua_rawseti(L, -3, static_cast<int>(next));
    lua_pushinteger(L, next + 1);
    lua_replace(L, -2);
}

void build_start(TreeBuild &b, const qor_wchar *name, size_t name_bytes, bool empty, bool root,
                 size_t count, const qor_xml_attribute *attrs) {
    lua_State *L = state_of(b);
    if (root) {
        if (!lua_checkstack(L, 2)) {
            b.failed = true;
            return;
        }
        lua_newtable(L);
        lua_pushinteger(L, 1);
    }
    if (!lua_checkstack(L, 3)) {
        host::host_log_message("%2z No more room on the Lua stack");
        b.failed = true;
        return;
    }
    lua_createtable(L, 0, 2);
    if (!push_session_text(b, name, name_bytes)) {
        b.failed = true;
        return;
    }
    lua_setfield(L, -2, "name");
    lua_createtable(L, 0, static_cast<int>(count));
    for (size_t i = 0; i < count; ++i) {
        if (!lua_checkstack(L, 2)) {
            host::host_log_message("%2z Attributes dropped because of lack of space on Lua stack");
            break;
        }
        if (!push_session_text(b, attrs[i].name, attrs[i].name_bytes) ||
            !push_session_text(b, attrs[i].value, attrs[i].value_bytes)) {
            b.failed = true;
            return;
        }
        lua_rawset(L, -3);
    }
    lua_setfield(L, -2, "attrs");
    lua_pushinteger(L, 1);
    if (empty) {
        lua_pop(L, 1);
        if (!root) store_in_parent(L);
    }
}

void build_end(TreeBuild &b, bool root) {
    lua_State *L = state_of(b);
    lua_pop(L, 1);
    if (!root) store_in_parent(L);
}

void build_text(TreeBuild &b, const qor_wchar *text, size_t bytes, bool keep) {
    size_t units = bytes / 2;
    if (!keep && all_white_space(text, units)) return;
    lua_State *L = state_of(b);
    if (!lua_checkstack(L, 1) || !push_session_text(b, text, units * 2)) {
        b.failed = true;
        return;
    }
    store_in_parent(L);
}

// The callbacks run beneath the host's parser: no Lua error may leave them.
// One that stops them is kept and raised once the parser is gone.
template <typename Work>
void guarded(const qor_xml_handlers *h, Work work) {
    TreeBuild &b = build_of(h);
    if (b.failed) return;
    try {
        work(b);
    } catch (...) {
        b.failed = b.raised = true;
    }
}

void on_start(const qor_xml_handlers *h, const qor_wchar *name, size_t name_bytes, int32_t empty,
              int32_t root, size_t count, const qor_xml_attribute *attrs) {
    guarded(h, [&](TreeBuild &b) { build_start(b, name, name_bytes, empty, root, count, attrs); });
}

void on_end(const qor_xml_handlers *h, int32_t root) {
    guarded(h, [&](TreeBuild &b) { build_end(b, root); });
}

void on_characters(const qor_xml_handlers *h, const qor_wchar *text, size_t bytes, int32_t keep) {
    guarded(h, [&](TreeBuild &b) { build_text(b, text, bytes, keep); });
}

// Everything one call holds, released in reverse order whatever happens.
struct ParseResources {
    qor_pool *pool = nullptr;
    qor_extension *xml = nullptr;
    qor_extension *strings = nullptr;
    qor_callback *callbacks[3] = {};
    qor_xml_parser *parser = nullptr;

    ~ParseResources() {
        if (parser) parser->ops->destroy(parser);
        for (qor_callback *c : callbacks)
            if (c) host::kernel()->step->free_callback(c);
        host::host_release_extension(strings);
        host::host_release_extension(xml);
        if (pool) host::host_pool_close(pool);
    }
};

template <typename Handler>
bool make_callback(Handler handler, qor_callback **out) {
    void *owner = host::host_current_task()->session;
    return host::host_make_callback(reinterpret_cast<void (*)(void)>(handler), out, owner) == 0;
}

}  // namespace

int qor_xml_parse(lua_State *L) {
    if (lua_gettop(L) != 1)
        return luaL_error(L, "bad argument count to 'xml_parse' (one string expected, got %d)",
                          lua_gettop(L));
    luaL_checktype(L, 1, LUA_TSTRING);
    int base = lua_gettop(L);
    int outcome = 0;  // 1 the tree, 0 nil, -1 a stopping error
    {
        ParseResources r;
        const uint32_t pool_parameters[4] = {0x80000000u, 0, 0, 0};
        r.pool = host::host_create_named_pool(pool_parameters, "Lua XML parsing pool");
        if (!r.pool) return luaL_error(L, "Could not allocate XML memory pool");
        r.xml = host::host_load_extension("vnexml");
        if (!r.xml) return luaL_error(L, "Failed to load Vn extension for XML");
        r.strings = host::host_load_extension("vnstring");
        if (!r.strings) return luaL_error(L, "Could not load required string extension.");

        size_t length = 0;
        const char *text = lua_tolstring(L, -1, &length);
        auto *wide = static_cast<qor_wchar *>(host::host_pool_alloc(r.pool, length * 2 + 2));
        size_t wide_bytes = 0;
        if (!wide ||
            host::host_transcode_to_wide(text, length, wide, length * 2, &wide_bytes) != 0)
            return luaL_error(L, "Failed to transcode XML input");

        TreeBuild build;
        build.handlers.user_state = L;
        build.handlers.pool = r.pool;
        qor_xml_setup setup{QOR_XML_INTERFACE_LEVEL, QOR_XML_INTERFACE_LEVEL, QOR_XML_WIDE_INPUT,
                            r.pool, &build.handlers};
        auto create = reinterpret_cast<qor_xml_create_parser>(
            host::host_extension_entry(r.xml, "create_parser"));
        if (make_callback(&on_characters, &r.callbacks[0]) &&
            make_callback(&on_end, &r.callbacks[1]) && make_callback(&on_start, &r.callbacks[2])) {
            build.handlers.characters = r.callbacks[0];
            build.handlers.end_element = r.callbacks[1];
            build.handlers.start_element = r.callbacks[2];
            if (create) r.parser = create(r.xml, &setup, nullptr, nullptr);
        }
        if (!r.parser) return luaL_error(L, "Failed to create parser instance");

        qor_status status = r.parser->ops->parse(r.parser, wide, wide_bytes, 0, 0);
        bool parsed = status == 0 || status == static_cast<qor_status>(0x803FC064u);
        if (build.raised) outcome = -1;
        else if (parsed && !build.failed && lua_gettop(L) == base + 3) outcome = 1;
    }
    // The parser and pool are gone: now the stack may be cut back or an error raised.
    if (outcome == -1) {
        lua_settop(L, base);
        return luaL_error(L, "XML tables could not be built (out of memory, or a finalizer failed)");
    }
    if (outcome == 1) return 1;
    lua_settop(L, base);
    lua_pushnil(L);
    return 1;
}

}  // namespace qor::data
