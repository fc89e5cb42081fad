// The tables that register the data set functions.
#include "data/dataset_library.h"

#include "state/registry_keys.h"

namespace qor::data {

#define QOR_DATASET_ENTRIES                                                            \
    {"close", ds_close}, {"next", ds_next}, {"rewind", ds_rewind}, {"nobs", ds_nobs}, \
        {"nvars", ds_nvars}, {"delobs", ds_delobs}, {"where", ds_where},              \
        {"__gc", ds_gc}, {"__tostring", ds_tostring}, {"get_value", ds_get_value},    \
        {"getfvar", ds_getfvar}, {"getfvarbyname", ds_getfvarbyname},                 \
        {"put_value", ds_put_value}, {"update", ds_update}, {"append", ds_append},    \
        {"varinfo", ds_varinfo}, {"varnum", ds_varnum}, {"varname", ds_varname},      \
        {"varlen", ds_varlen}, {"vartype", ds_vartype}, {"varlabel", ds_varlabel},    \
        {"attr", ds_attr}, {"set_attr", ds_set_attr}, {"add_vars", ds_add_vars}

namespace {

const luaL_Reg kMethods[] = {
    QOR_DATASET_ENTRIES,
    {"get", ds_get_value},
    {"put", ds_put_value},
    {nullptr, nullptr},
};

const luaL_Reg kShared[] = {QOR_DATASET_ENTRIES, {nullptr, nullptr}};

const luaL_Reg kQorOnly[] = {
    {"open", qor_open},
    {"is_missing", qor_is_missing},
    {nullptr, nullptr},
};

#undef QOR_DATASET_ENTRIES

}  // namespace

void register_dataset_methods(lua_State *L) {
    lua_pushvalue(L, -1);
    luaL_setfuncs(L, kMethods, 1);
}

void register_dataset_functions(lua_State *L) {
    // The metatable's own closures, so that an argument error names the
    // function the same way whichever way it was called.
    luaL_getmetatable(L, state::keys::kDatasetMetatable);
    for (const luaL_Reg *entry = kShared; entry->name; ++entry) {
        lua_getfield(L, -1, entry->name);
        lua_setfield(L, -3, entry->name);
    }
    luaL_setfuncs(L, kQorOnly, 1);
}

}  // namespace qor::data
