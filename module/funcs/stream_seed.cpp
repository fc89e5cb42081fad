/*
 * Calls the host's STREAMINIT routine with one numeric seed from Lua and returns its numeric
 * result. The argument vector is built by hand, then the routine is found, its entry point
 * resolved and called.
 */
#include "funcs/stream_seed.h"

#include <cstddef>
#include <cstring>

#include "funcs/call_support.h"
#include "host/func.h"
#include "logout/argument_error.h"
#include "logout/status_message.h"
#include "qorhost/func.h"
#include "qorhost/status.h"

namespace qor::funcs {

namespace {

// The argument vector of a one-argument call routine and the seed it
// points at, in one full userdata so that an error raised later frees it.
struct SeedCall {
    qor_arg_vector vector;
    qor_arg_slot slot;
    double seed;
};
// The slot must directly follow the vector header, where the entry point looks for it; padding
// between them would break the call.
static_assert(offsetof(SeedCall, slot) == QOR_ARG_VECTOR_SIZE(0));

}  // namespace

int qor_streaminit(lua_State *L) {
    double seed = 0;
    // An explicit nil becomes a missing value, but a call without arguments is an error, since
    // is_number then stays 0.
    if (lua_gettop(L) >= 1 && lua_isnil(L, 1)) {
        seed = missing_value();
    } else {
        int is_number = 0;
        seed = lua_gettop(L) >= 1 ? lua_tonumberx(L, 1, &is_number) : 0;
        if (!is_number) logout::raise_argument_error(L, 1, "expecting number");
    }
    qor_session *top = logout::top_level_handle(L);
    if (!host::kernel()->func) logout::raise_status_message(L, top, QOR_ERR_NOT_SUPPORTED);
    auto *call = static_cast<SeedCall *>(lua_newuserdata(L, sizeof(SeedCall)));
    std::memset(call, 0, sizeof *call);
    call->vector.handle = top;
    call->vector.count = 1;
    call->slot.kind = QOR_ARG_NUMERIC;
    call->slot.value = &call->seed;
    call->seed = seed;

    qor_routine_info info{};
    qor_routine_handle routine = 0;
    qor_status status =
        host::host_find_routine(top, "STREAMINIT", 10, QOR_ROUTINE_CALL, &info, &routine);
    if (status < 0) logout::raise_status_message(L, top, status);
    qor_routine_entry entry = nullptr;
    status = host::host_routine_entry(top, routine, &entry);
    // A lookup that succeeds without giving an entry point is turned into an error, so a null
    // pointer is not called.
    if (status >= 0 && !entry) status = QOR_ERR_BAD_ROUTINE;
    if (status < 0) logout::raise_status_message(L, top, status);
    double result = 0;
    // Only a negative status raises an error; with a positive one the result is still returned.
    status = entry(&call->vector, &result);
    if (status < 0) logout::raise_status_message(L, top, status);
    lua_pushnumber(L, result);
    return 1;
}

}  // namespace qor::funcs
