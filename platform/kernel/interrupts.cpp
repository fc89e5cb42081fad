#include "kernel/interrupts.h"

#include <signal.h>

#include <atomic>

namespace qor::kernel {

namespace {

// Touched by the signal handler: lock-free atomics only.
std::atomic<bool> g_step_running{false};
std::atomic<bool> g_step_interrupt{false};    // waits for the step's hook
std::atomic<bool> g_step_interrupted{false};  // this step had one already
std::atomic<bool> g_end_session{false};
std::atomic<void (*)()> g_exit_cleanup{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free);

void on_interrupt(int) {
    if (g_end_session.load()) {
        // A third interrupt: the signal's default, at once.
        if (void (*cleanup)() = g_exit_cleanup.load()) cleanup();
        ::signal(SIGINT, SIG_DFL);
        ::raise(SIGINT);
        return;
    }
    if (g_step_running.load() && !g_step_interrupted.load()) {
        g_step_interrupted.store(true);
        g_step_interrupt.store(true);
        return;
    }
    // The second of a step, or one no step can take. The running step is
    // stopped too.
    g_end_session.store(true);
    g_step_interrupt.store(true);
}

}  // namespace

void install_interrupt_handler() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
}

void set_interrupt_exit_cleanup(void (*cleanup)()) {
    g_exit_cleanup.store(cleanup);
}

bool take_step_interrupt() {
    return g_step_interrupt.exchange(false);
}

void set_interruptible_step(bool running) {
    // An interrupt a step never took does not carry over to the next.
    g_step_interrupt.store(false);
    g_step_interrupted.store(false);
    g_step_running.store(running);
}

bool interrupt_ended_session() {
    return g_end_session.load();
}

}  // namespace qor::kernel
