#include "driver/step_function.h"

#include "host/step.h"

namespace qor::driver {

void run_step() { host::host_end_step(0); }

}  // namespace qor::driver
