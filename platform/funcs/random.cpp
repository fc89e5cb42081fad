/*
 * Produces pseudo-random doubles from two independent process-wide generators. One holds four
 * state words that seeding fills and next() advances; uniform() scales its output and normal()
 * consumes pairs of uniforms. The other is a single integer that the caller passes to ranuni_step,
 * started from a usable seed or the clock.
 */
#include "funcs/random.h"

#include <chrono>
#include <cmath>

#include "funcs/missing.h"

namespace qor::funcs {

namespace {

uint64_t splitmix(uint64_t &x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

uint64_t clock_seed() {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace

void RandomStream::seed(uint64_t value) {
    // Successive splitmix outputs are distinct, so the state can't become all zeros, where next()
    // would stay at 0 for good.
    for (uint64_t &s : state_) s = splitmix(value);
    has_spare_ = false;
}

// xoshiro256**
uint64_t RandomStream::next() {
    uint64_t result = rotl(state_[1] * 5, 7) * 9;
    uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
}

double RandomStream::uniform() {
    // The top 53 bits fit a double exactly; 0 is redrawn because normal() and exponential draws
    // take logarithms.
    for (;;) {
        double u = static_cast<double>(next() >> 11) * 0x1.0p-53;
        if (u > 0) return u;
    }
}

// Normal deviates by the polar method: two uniforms inside the unit circle
// give two normals; the second value of each pair is kept.
double RandomStream::normal() {
    if (has_spare_) {
        has_spare_ = false;
        return spare_;
    }
    double u, v, s;
    do {
        u = 2 * uniform() - 1;
        v = 2 * uniform() - 1;
        s = u * u + v * v;
    } while (s >= 1 || s == 0);
    double factor = std::sqrt(-2 * std::log(s) / s);
    spare_ = v * factor;
    has_spare_ = true;
    return u * factor;
}

RandomStream &rand_stream() {
    static RandomStream stream = [] {
        RandomStream s;
        s.seed(clock_seed());
        return s;
    }();
    return stream;
}

double seed_rand_stream(double seed) {
    double used = seed;
    // The negated test also catches NaN. The upper limit lies below 2^53, so whole seeds stay
    // exact; 12.7 is used and returned as 12.
    if (is_missing(seed) || !(seed >= 1) || seed > 9.0e15)
        used = static_cast<double>(clock_seed() % 2147483646 + 1);
    used = std::floor(used);
    rand_stream().seed(static_cast<uint64_t>(used));
    return used;
}

double ranuni_step(int64_t &state) {
    // The product stays below 2^47, so it can't overflow. The modulus is prime, so a state in
    // range never reaches 0: state 1 becomes 48271.
    state = (state * 48271) % kRanuniModulus;
    return static_cast<double>(state) / static_cast<double>(kRanuniModulus);
}

int64_t ranuni_state_from_seed(double seed) {
    if (!is_missing(seed) && seed >= 1 && seed < static_cast<double>(kRanuniModulus))
        return static_cast<int64_t>(seed);
    return static_cast<int64_t>(clock_seed() % (kRanuniModulus - 1)) + 1;
}

RanuniStream &ranuni_stream() {
    static RanuniStream stream;
    return stream;
}

}  // namespace qor::funcs
