// The native call stack of the running thread, frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qorhost/system.h"

namespace qor::system {

// Frames walked at most, after skipping and in total.
inline constexpr int32_t kMaxStackFrames = 256;

// Frame 0 is this function itself; `skip` frames are passed over, then at
// most `depth` frames are described to `writer`, innermost first. Returns
// the number described.
int32_t walk_native_stack(int32_t depth, int32_t skip, qor_stack_frame_writer writer,
                          void *context);

// Text of one return address: "symbol+0xOFFSET [module]", "0xOFFSET [module]"
// when the module names no symbol there, or the bare address. Returns the
// length written (at most size - 1; the text is zero-terminated).
size_t describe_frame(void *address, char *text, size_t size);

}  // namespace qor::system
