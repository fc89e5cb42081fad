#include "driver/step_record.h"

#include "host/step.h"

namespace qor::driver {

StepRecord *current_step() {
    qor_task *task = host::host_current_task();
    return task ? static_cast<StepRecord *>(task->step_record) : nullptr;
}

state::SessionRecord *current_session() {
    StepRecord *step = current_step();
    return step ? step->session : nullptr;
}

}  // namespace qor::driver
