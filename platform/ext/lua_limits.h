// Limits on the Lua states the host hands out: the memory they may hold
// together (an allocator that refuses past the limit, so Lua raises its
// "not enough memory" error and the state goes on), and for each step a
// hook that raises an error in the running code when the step is
// interrupted (SIGINT) or runs more instructions or seconds than allowed.
#pragma once

#include <cstdint>

struct lua_State;

namespace qor::ext {

struct StepLimits {
    uint64_t memory_bytes = 0;  // 0: no limit
    uint64_t instructions = 0;  // 0: no limit
    uint64_t seconds = 0;       // 0: no limit
};

// A new state whose memory is counted and limited, its hook installed.
lua_State *new_limited_state();

// Applies the limits for a step from now until the object is destroyed;
// nested steps run under the outermost one's limits.
class StepLimitScope {
  public:
    explicit StepLimitScope(const StepLimits &limits);
    ~StepLimitScope();
    StepLimitScope(const StepLimitScope &) = delete;
    StepLimitScope &operator=(const StepLimitScope &) = delete;

  private:
    bool outermost_;
};

// Bytes the host's Lua states hold now.
uint64_t lua_memory_in_use();

}  // namespace qor::ext
