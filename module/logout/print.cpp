/*
 * Passes print's arguments to write_log_record, separated by a tab while a debugger stream is set,
 * otherwise by four spaces.
 */
#include "logout/print.h"

#include "driver/step_record.h"
#include "logout/log_record.h"

namespace qor::logout {

int print(lua_State *L) {
    state::SessionRecord *s = driver::current_session();
    qor_session *target = s ? s->print_target : nullptr;
    const bool debugger = s && s->debugger_stream;
    return write_log_record(L, target, debugger ? "\t" : "    ");
}

}  // namespace qor::logout
