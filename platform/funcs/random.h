// The host's random-number streams. RAND draws from one stream that
// STREAMINIT seeds; RANUNI keeps a stream of its own, started by the seed
// of its first call (as the function) or carried in the caller's seed
// variable (as the call routine). Everything runs on the host thread.
#pragma once

#include <cstdint>

namespace qor::funcs {

class RandomStream {
  public:
    RandomStream() { seed(1); }
    void seed(uint64_t value);
    uint64_t next();
    double uniform();  // in (0, 1)
    double normal();   // standard normal

  private:
    uint64_t state_[4];
    bool has_spare_ = false;
    double spare_ = 0;
};

// The stream of RAND; seeded with the clock until STREAMINIT seeds it.
RandomStream &rand_stream();

// STREAMINIT: a positive seed is used as it is; missing, 0 or negative
// asks for a seed from the clock. Returns the seed used.
double seed_rand_stream(double seed);

// One step of the RANUNI generator (multiplicative congruential, modulus
// 2^31 - 1) on `state` in 1 .. 2^31 - 2; returns the uniform value.
double ranuni_step(int64_t &state);
inline constexpr int64_t kRanuniModulus = 2147483647;
// A state from a seed: the seed itself when usable, else from the clock.
int64_t ranuni_state_from_seed(double seed);

// The state of the RANUNI function's own stream.
struct RanuniStream {
    bool started = false;
    int64_t state = 1;
};
RanuniStream &ranuni_stream();

}  // namespace qor::funcs
