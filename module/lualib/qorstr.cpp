/*
 * Registers the library: luaopen_qorstr builds a new table from the name and function pairs, up to
 * the null entry, and leaves it on the stack as its one result, setting no global itself.
 */
#include "lualib/qorstr.h"

namespace qor::lualib {

namespace {

const luaL_Reg kFunctions[] = {
    {"len", qorstr_len},       {"sub", qorstr_sub},     {"reverse", qorstr_reverse},
    {"lower", qorstr_lower},   {"upper", qorstr_upper}, {"bytes", qorstr_bytes},
    {"byte", qorstr_byte},     {"char", qorstr_char},   {"rep", qorstr_rep},
    {"dump", qorstr_dump},     {"find", qorstr_find},   {"match", qorstr_match},
    {"gmatch", qorstr_gmatch}, {"gsub", qorstr_gsub},   {"format", qorstr_format},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_qorstr(lua_State *L) {
    luaL_newlib(L, kFunctions);
    return 1;
}

}  // namespace qor::lualib
