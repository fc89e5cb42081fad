// The native functions on data set handles: methods of the metatable
// "qorcore.dataset" and entries of the `qor` table.
#pragma once

#include <lua.hpp>

namespace qor::data {

// Opening (dataset_open.cpp).
int qor_open(lua_State *L);

// Handles: reading, counts, where clauses, closing (dataset_handle.cpp).
int ds_close(lua_State *L);
int ds_next(lua_State *L);
int ds_rewind(lua_State *L);
int ds_nobs(lua_State *L);
int ds_nvars(lua_State *L);
int ds_delobs(lua_State *L);
int ds_where(lua_State *L);
int ds_gc(lua_State *L);
int ds_tostring(lua_State *L);

// Values (dataset_values.cpp).
int ds_get_value(lua_State *L);
int ds_getfvar(lua_State *L);
int ds_getfvarbyname(lua_State *L);
int ds_put_value(lua_State *L);
int ds_update(lua_State *L);
int ds_append(lua_State *L);
int qor_is_missing(lua_State *L);

// Variable metadata (dataset_metadata.cpp).
int ds_varinfo(lua_State *L);
int ds_varname(lua_State *L);
int ds_varlen(lua_State *L);
int ds_vartype(lua_State *L);
int ds_varlabel(lua_State *L);
int ds_varnum(lua_State *L);

// Data set attributes (dataset_attributes.cpp).
int ds_attr(lua_State *L);
int ds_set_attr(lua_State *L);

// Variable definitions (add_vars.cpp).
int ds_add_vars(lua_State *L);

// Registers the methods into the metatable on top of the stack; each
// function carries the metatable as its one upvalue.
void register_dataset_methods(lua_State *L);

// Adds the same functions (the same closures, without `get` and `put`) and
// `open` and `is_missing` to the table on top of the stack (`qor`).
void register_dataset_functions(lua_State *L);

}  // namespace qor::data
