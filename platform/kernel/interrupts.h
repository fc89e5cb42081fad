// SIGINT while qor runs. The first interrupt during a Lua step is handed to
// the step (its Lua hook raises "interrupted" in the running code, so the
// step ends with an error and the session goes on); an interrupt when no
// step can take it, or a second one in the same step, ends the session
// cleanly after what runs now (exit status 130; the step is interrupted
// too); one more ends qor at once, as the signal's default does.
#pragma once

namespace qor::kernel {

// Installs the handler (once; the command's main calls it).
void install_interrupt_handler();

// Whether an interrupt waits for the running step, and takes it (clears it).
bool take_step_interrupt();

// Set while a step that takes interrupts runs (PROC LUA steps).
void set_interruptible_step(bool running);

// True once an interrupt asked the session to end.
bool interrupt_ended_session();

// `cleanup` runs in the signal handler just before an interrupt ends qor
// at once (so it must be async-signal-safe); null for none.
void set_interrupt_exit_cleanup(void (*cleanup)());

// Exit status of a session ended by an interrupt.
inline constexpr int kInterruptedExitStatus = 130;

}  // namespace qor::kernel
