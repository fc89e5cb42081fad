// The XML path of the Lua procedure, run by the real module in a PROC LUA
// step of the whole host (see lua_targets.h for the code).
#include "fuzz_host.h"
#include "lua_targets.h"

// The module is loaded before fuzzing starts, so that its coverage counts.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor::fuzz::FuzzHost::get(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static qor::fuzz::FuzzHost &host = qor::fuzz::FuzzHost::get(true);
    qor::fuzz::run_lua_on(host, qor::fuzz::kXmlCode, data, size);
    return 0;
}
