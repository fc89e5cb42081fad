// Floating-point traps for user code. Off by default, as in plain Lua; when
// a host option turns them on, the host enables the invalid, divide-by-zero
// and overflow traps while a procedure step runs and reports each exception
// to the procedure's math handler.
#pragma once

#include "qorhost/kernel.h"

namespace qor::kernel {

// Enables traps for the scope of a step when the host asks for them.
class MathTrapScope {
public:
    explicit MathTrapScope(bool enabled);
    ~MathTrapScope();
    MathTrapScope(const MathTrapScope &) = delete;
    MathTrapScope &operator=(const MathTrapScope &) = delete;

private:
    bool enabled_;
    int previous_traps_ = 0;
};

void set_math_handler(qor_math_handler handler, void *data);
void math_recover(qor_recovery_point *point, int32_t value);

// True on platforms where traps can be masked from the signal handler.
bool math_traps_supported();

}  // namespace qor::kernel
