/*
 * Hands three texts of the running step to Lua in a fixed order, pushing nil for a missing one so
 * that the later results keep their positions.
 */
#include "debuggers/step_code.h"

#include "driver/step_record.h"

namespace qor::debuggers {

int qorcore_step_code(lua_State *L) {
    const driver::StepRecord *step = driver::current_step();
    if (!step) return 0;
    if (step->submit_block)
        lua_pushlstring(L, step->submit_block, step->submit_block_length);
    else
        lua_pushnil(L);
    if (step->assignments)
        lua_pushstring(L, step->assignments);
    else
        lua_pushnil(L);
    // A name of length zero also becomes nil.
    if (step->script_name && step->script_name_length > 0)
        lua_pushlstring(L, step->script_name, step->script_name_length);
    else
        lua_pushnil(L);
    return 3;
}

}  // namespace qor::debuggers
