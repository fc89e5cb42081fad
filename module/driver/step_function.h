// The procedure step function the host calls for every PROC LUA step.
#pragma once

namespace qor::driver {

void run_step();

}  // namespace qor::driver
