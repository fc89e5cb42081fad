// "hostobjects": the host extension that hands Lua code the host's
// objects, as light userdata for the object library.
//   hostobjects.stream(path)  a stream writing to a new file; or nil, message
//   hostobjects.store()       an empty key/value store
//   hostobjects.release(obj)  frees the object; true, or nil and a message

#include <lua.hpp>
#include <string>

#include "kernel/extensions.h"
#include "kernel/messages.h"
#include "objects/host_classes.h"
#include "objects/object_routines.h"

namespace qor::objects {

namespace {

int stream(lua_State *L) {
    size_t length = 0;
    const char *path = luaL_checklstring(L, 1, &length);
    std::string error;
    qor_object *object = nullptr;
    {
        std::string name(path, length);
        if (name.find('\0') == std::string::npos)
            object = make_stream(name, error);
        else
            error = "the path holds a zero byte";
    }
    if (object) {
        lua_pushlightuserdata(L, object);
        return 1;
    }
    lua_pushnil(L);
    std::string message = "cannot create stream " + std::string(path, length) + ": " + error;
    lua_pushlstring(L, message.data(), message.size());
    return 2;
}

int store(lua_State *L) {
    lua_pushlightuserdata(L, make_store());
    return 1;
}

int release(lua_State *L) {
    luaL_checktype(L, 1, LUA_TLIGHTUSERDATA);
    qor_status status = object_routines()->release(static_cast<qor_object *>(lua_touserdata(L, 1)));
    if (status >= 0) {
        lua_pushboolean(L, 1);
        return 1;
    }
    std::string text = kernel::MessageCatalogue::instance().status_text(status);
    if (text.starts_with("ERROR: ")) text.erase(0, 7);
    lua_pushnil(L);
    lua_pushlstring(L, text.data(), text.size());
    return 2;
}

int luaopen_hostobjects(lua_State *L) {
    object_routines();  // classes and symbols exist before the first object
    static const luaL_Reg functions[] = {
        {"stream", stream}, {"store", store}, {"release", release}, {nullptr, nullptr}};
    luaL_newlib(L, functions);
    return 1;
}

}  // namespace

void register_object_extension() {
    kernel::ExtensionLoader::instance().register_lua_builtin(
        "hostobjects", {{"luaopen_hostobjects", reinterpret_cast<void *>(&luaopen_hostobjects)}});
}

}  // namespace qor::objects
