/*
 * Turns floating-point exceptions into calls to a registered handler while at least one enabled
 * scope is alive. The outermost scope installs the SIGFPE action and the last one to end puts the
 * old one back, counted in active_scopes. A trap masks further exceptions in the interrupted code
 * before the handler is called, so math_recover has to arm them again.
 */
#include "kernel/math_traps.h"

#include <cfenv>
#include <csignal>
#include <ucontext.h>

namespace qor::kernel {

namespace {

constexpr int kTraps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

qor_math_handler the_handler = nullptr;
void *the_data = nullptr;
int active_scopes = 0;
struct sigaction previous_action;

int32_t exception_kind(int code) {
    switch (code) {
        case FPE_FLTINV: return QOR_MATH_INVALID;
        case FPE_FLTDIV: return QOR_MATH_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return QOR_MATH_OVERFLOW;
        default: return QOR_MATH_OTHER;
    }
}

// Masks the traps in the interrupted context, so the faulting instruction
// completes with its default result when the handler returns.
bool mask_in_context(void *context) {
#if defined(__x86_64__)
    // Edits the register state saved for the signal, because that is what gets restored on return;
    // a change to the live registers would be lost.
    auto *uc = static_cast<ucontext_t *>(context);
    if (!uc->uc_mcontext.fpregs) return false;
    uc->uc_mcontext.fpregs->mxcsr |= 0x1F80;  // exception masks
    uc->uc_mcontext.fpregs->mxcsr &= ~0x3Fu;  // pending flags
    uc->uc_mcontext.fpregs->cwd |= 0x3F;      // x87 masks
    uc->uc_mcontext.fpregs->swd &= ~0xFFu;
    return true;
#else
    (void)context;
    return false;
#endif
}

void on_fpe(int signal, siginfo_t *info, void *context) {
    bool floating = info->si_code == FPE_FLTINV || info->si_code == FPE_FLTDIV ||
                    info->si_code == FPE_FLTOVF || info->si_code == FPE_FLTUND ||
                    info->si_code == FPE_FLTRES;
    if (!floating || !mask_in_context(context)) {
        // Integer faults and unknown platforms keep the default outcome.
        sigaction(signal, &previous_action, nullptr);
        return;
    }
    if (the_handler) the_handler(the_data, exception_kind(info->si_code));
}

}  // namespace

bool math_traps_supported() {
#if defined(__x86_64__)
    return true;
#else
    return false;
#endif
}

MathTrapScope::MathTrapScope(bool enabled) : enabled_(enabled && math_traps_supported()) {
    if (!enabled_) return;
    if (active_scopes++ == 0) {
        struct sigaction action {};
        action.sa_sigaction = on_fpe;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGFPE, &action, &previous_action);
    }
    // Flags left by earlier arithmetic must go first, or unmasking could raise a trap for an old
    // x87 exception.
    std::feclearexcept(FE_ALL_EXCEPT);
    previous_traps_ = fegetexcept();
    feenableexcept(kTraps);
}

MathTrapScope::~MathTrapScope() {
    if (!enabled_) return;
    // Traps go back to their earlier state before the SIGFPE action does, so none armed here
    // outlives its handler.
    fedisableexcept(kTraps);
    feenableexcept(previous_traps_);
    if (--active_scopes == 0) sigaction(SIGFPE, &previous_action, nullptr);
}

void set_math_handler(qor_math_handler handler, void *data) {
    the_handler = handler;
    the_data = data;
}

void math_recover(qor_recovery_point *point, int32_t value) {
    if (point) point->value = value;
    if (active_scopes > 0) {
        std::feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(kTraps);
    }
}

}  // namespace qor::kernel
