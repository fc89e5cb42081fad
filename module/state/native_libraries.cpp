/*
 * Fills a new Lua state with native code and lends it a scratch buffer from the session's pool.
 * open_native_libraries opens the libraries and builds the module tables from the arrays below;
 * set_print_and_missing replaces the standard print, so it has to run after the standard libraries
 * are opened. The buffer lives from allocate_scratch_buffer to free_scratch_buffer, and is reached
 * through both the registry and the session record.
 */
#include "state/native_libraries.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "data/code_submission.h"
#include "data/dataset_library.h"
#include "data/library_utilities.h"
#include "data/macro_variables.h"
#include "data/metadata_requests.h"
#include "data/system_options.h"
#include "data/xml_parse.h"
#include "debuggers/step_code.h"
#include "driver/step_end.h"
#include "funcs/qorf.h"
#include "funcs/qorfuncs.h"
#include "funcs/stream_seed.h"
#include "host/pool.h"
#include "io/qorxaa.h"
#include "io/qorxc.h"
#include "io/qorxj.h"
#include "io/qorxx.h"
#include "io/tcp_sockets.h"
#include "io/xob.h"
#include "logout/debug_log.h"
#include "logout/print.h"
#include "logout/qorxp.h"
#include "lualib/qorstr.h"
#include "lualib/qorz.h"
#include "state/registry_keys.h"

extern "C" int luaopen_mime_core(lua_State *L);  // LuaSocket's MIME core

namespace qor::state {

namespace {

// One entry of kLibraries; name becomes both the key in package.loaded and the name of the global.
struct Library {
    const char *name;
    lua_CFunction open;
};

// Opened with luaL_requiref, each as a global, in this order.
constexpr Library kLibraries[] = {
    {"qorz", lualib::luaopen_qorz},
    {"qorf", funcs::luaopen_qorf},
    {"xob", io::luaopen_xob},
    {"qorxj", io::luaopen_qorxj},
    {"qorxc", io::luaopen_qorxc},
    {"qorxx", io::luaopen_qorxx},
    {"qorxaa", io::luaopen_qorxaa},
    {"qorxp", logout::luaopen_qorxp},
    {"qorfuncs", funcs::luaopen_qorfuncs},
    {"qorstr", lualib::luaopen_qorstr},
    {"mime.core", luaopen_mime_core},
};

// Functions of the module tables; libraries add theirs here.
constexpr luaL_Reg kQorcoreFunctions[] = {
    {"submit", data::qorcore_submit},
    {"libname", data::qorcore_libname},
    {"memlist", data::qorcore_memlist},
    {"exist", data::qorcore_exist},
    {"_bind", io::qorcore_bind},
    {"_accept", io::qorcore_accept},
    {"_connect", io::qorcore_connect},
    {"_send", io::qorcore_send},
    {"_receive", io::qorcore_receive},
    {"_settimeout", io::qorcore_settimeout},
    {"_close", io::qorcore_close},
    {"install_debug_log_handler", logout::qorcore_install_debug_log_handler},
    {"step_code", debuggers::qorcore_step_code},
    {"close_debug_log", logout::qorcore_close_debug_log},
    {"exit", driver::qorcore_exit},
    {nullptr, nullptr},
};

// glibname runs the same C function as qorcore.libname. The null pair ends the array for
// luaL_register.
constexpr luaL_Reg kQorFunctions[] = {
    {"print", logout::qorxp_logf},
    {"symget", data::qor_symget},
    {"symput", data::qor_symput},
    {"gsymput", data::qor_gsymput},
    {"getoption", data::qor_getoption},
    {"setoption", data::qor_setoption},
    {"glibname", data::qorcore_libname},
    {"gfilename", data::qor_gfilename},
    {"delete", data::qor_delete},
    {"lock_ds", data::qor_lock_ds},
    {"unlock_ds", data::qor_unlock_ds},
    {"split_date", lualib::qorz_date},
    {"xml_parse", data::qor_xml_parse},
    {"streaminit", funcs::qor_streaminit},
    {nullptr, nullptr},
};

constexpr luaL_Reg kVupacoreFunctions[] = {
    {"init", data::vupacore_init},
    {"dorequest", data::vupacore_dorequest},
    {nullptr, nullptr},
};

void open_dataset_metatable(lua_State *L) {
    luaL_newmetatable(L, keys::kDatasetMetatable);
    lua_pushvalue(L, -1);
    // The metatable is its own __index, so a method registered in it is found on the objects that
    // carry it.
    lua_setfield(L, -2, "__index");
    data::register_dataset_methods(L);
    lua_pop(L, 1);
}

}  // namespace

// Copying the bytes gives the exact bit pattern without a numeric conversion. As a NaN the value
// differs from itself, so in Lua MISSING == MISSING is false.
double missing_value() {
    const uint64_t bits = 0xFFFFD10000000000ull;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void open_native_libraries(lua_State *L) {
    open_dataset_metatable(L);
    for (const Library &library : kLibraries) {
        luaL_requiref(L, library.name, library.open, 1);
        lua_pop(L, 1);
    }
    luaL_register(L, "qorcore", kQorcoreFunctions);
    luaL_register(L, "qor", kQorFunctions);
    // The qor table is on top of the stack here, and the call has to leave the stack height
    // unchanged for the final pop of three tables to balance.
    data::register_dataset_functions(L);
    luaL_register(L, "vupacore", kVupacoreFunctions);
    lua_pop(L, 3);
}

void set_print_and_missing(lua_State *L) {
    lua_pushcfunction(L, logout::print);
    lua_setglobal(L, "print");
    lua_pushnumber(L, missing_value());
    lua_setglobal(L, "MISSING");
}

void allocate_scratch_buffer(lua_State *L, SessionRecord &session) {
    qor_pool *pool = session.pool;
    void *buffer = host::host_pool_alloc(pool, keys::kScratchSize);
    auto **cell = static_cast<void **>(host::host_pool_alloc(pool, sizeof(void *)));
    auto *length = static_cast<size_t *>(host::host_pool_alloc(pool, sizeof(size_t)));
    if (cell) *cell = buffer;
    // One byte of the block, 32768 - 32767, stays outside the length given to readers.
    if (length) *length = keys::kScratchUsable;
    session.scratch_buffer = buffer;
    session.scratch_cell = cell;
    session.scratch_length_cell = length;
    // The registry gets the cells' addresses, so a reader follows the cell to reach the buffer. A
    // cell that could not be allocated is stored as a null pointer.
    lua_pushlightuserdata(L, cell);
    lua_setfield(L, LUA_REGISTRYINDEX, keys::kScratchBuffer);
    lua_pushlightuserdata(L, length);
    lua_setfield(L, LUA_REGISTRYINDEX, keys::kScratchBufferLength);
}

void free_scratch_buffer(SessionRecord &session) {
    for (void **block :
         {&session.scratch_buffer, &session.scratch_cell, &session.scratch_length_cell}) {
        // Blocks that were not allocated are skipped, and the reset pointers make a second call
        // free nothing.
        if (*block) host::host_pool_free(session.pool, *block);
        *block = nullptr;
    }
}

}  // namespace qor::state
