/*
 * Builds the table that luaopen_qorz returns: the native functions are registered by name, then
 * the constants are added to that same table.
 */
#include "lualib/qorz.h"

#include "lualib/qorz_constants.h"
#include "lualib/qorz_functions.h"

namespace qor::lualib {

namespace {

// The null pair ends the list for luaL_newlib, so new entries go before it.
constexpr luaL_Reg kQorzFunctions[] = {
    {"putlog", qorz_putlog},
    {"date", qorz_date},
    {"time", qorz_time},
    {"today", qorz_today},
    {"qorver", qorz_qorver},
    {"getenv", qorz_getenv},
    {"getuid", qorz_getuid},
    {"getuuid", qorz_getuuid},
    {"getmessage", qorz_getmessage},
    {"traceback", qorz_traceback},
    {"abort", qorz_abort},
    {"b64encode", qorz_b64encode},
    {"b64decode", qorz_b64decode},
    {"toieee", qorz_toieee},
    {"tolocal", qorz_tolocal},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_qorz(lua_State *L) {
    luaL_newlib(L, kQorzFunctions);
    set_qorz_constants(L);
    return 1;
}

}  // namespace qor::lualib
