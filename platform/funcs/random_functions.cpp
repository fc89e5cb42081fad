// Random numbers: RAND(distribution [, parameters]) and RANUNI(seed).
// Distributions of RAND: UNIFORM [a, b], NORMAL [mean, sd], EXPONENTIAL
// [mean], BERNOULLI p, INTEGER a, b (names in any case, shortened to
// their first three letters at least).

#include <cmath>

#include "funcs/arguments.h"
#include "funcs/random.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

bool is_distribution(std::string_view given, std::string_view name) {
    given = trim(given);
    if (given.size() < 3 || given.size() > name.size()) return false;
    for (size_t i = 0; i < given.size(); ++i)
        if (ascii_upper(given[i]) != name[i]) return false;
    return true;
}

qor_status fn_rand(const void *in, void *out) {
    Arguments a(in);
    std::string_view d = a.text(0);
    double p1 = a.count() > 1 ? a.number(1) : missing();
    double p2 = a.count() > 2 ? a.number(2) : missing();
    RandomStream &s = rand_stream();
    if (is_distribution(d, "UNIFORM")) {
        // (0, 1); (0, b) with one parameter; (a, b) with two.
        double lo = 0, hi = 1;
        if (!is_missing(p1) && is_missing(p2)) hi = p1;
        if (!is_missing(p1) && !is_missing(p2)) lo = p1, hi = p2;
        if (hi < lo) return put_invalid(out);
        return put_number(out, lo + (hi - lo) * s.uniform());
    }
    if (is_distribution(d, "NORMAL")) {
        double mean = is_missing(p1) ? 0 : p1, sd = is_missing(p2) ? 1 : p2;
        if (sd < 0) return put_invalid(out);
        return put_number(out, mean + sd * s.normal());
    }
    if (is_distribution(d, "EXPONENTIAL")) {
        double mean = is_missing(p1) ? 1 : p1;
        if (mean <= 0) return put_invalid(out);
        return put_number(out, -mean * std::log(s.uniform()));
    }
    if (is_distribution(d, "BERNOULLI")) {
        if (is_missing(p1) || p1 < 0 || p1 > 1) return put_invalid(out);
        return put_number(out, s.uniform() < p1 ? 1 : 0);
    }
    if (is_distribution(d, "INTEGER")) {
        if (is_missing(p1) || is_missing(p2)) return put_invalid(out);
        double lo = std::ceil(p1), hi = std::floor(p2);
        if (hi < lo || hi - lo > 9e15) return put_invalid(out);
        return put_number(out, lo + std::floor(s.uniform() * (hi - lo + 1)));
    }
    return put_invalid(out);
}

// The seed of the first call starts the stream; later seeds are ignored.
qor_status fn_ranuni(const void *in, void *out) {
    double seed = *static_cast<const double *>(in);
    RanuniStream &stream = ranuni_stream();
    if (!stream.started) {
        stream.state = ranuni_state_from_seed(seed);
        stream.started = true;
    }
    return put_number(out, ranuni_step(stream.state));
}

const FunctionDef kRandomFunctions[] = {
    {"RAND", 1, 3, 0, arg_types({C, N}), fn_rand},
    {"RANUNI", 1, 1, QOR_FUNC_BY_VALUE, arg_types({N}), fn_ranuni},
};

}  // namespace

std::span<const FunctionDef> random_functions() {
    return kRandomFunctions;
}

}  // namespace qor::funcs
