// Call routines: they may change the arguments they are given.
// STREAMINIT(seed) seeds RAND's stream and returns the seed used;
// RANUNI(seed, x) steps the stream kept in the seed variable and puts its
// value in x; MISSING(...) sets every argument missing (numbers) or blank
// (texts); SORTN(...) sorts its numeric arguments, missing values first.

#include <algorithm>
#include <cstring>

#include "funcs/arguments.h"
#include "funcs/random.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

qor_status call_streaminit(const void *in, void *out) {
    Arguments a(in);
    if (a.count() < 1) return QOR_ERR_BAD_ARGUMENT;
    return put_number(out, seed_rand_stream(a.number(0)));
}

qor_status call_ranuni(const void *in, void *out) {
    Arguments a(in);
    double *seed = a.number_address(0), *x = a.number_address(1);
    if (!seed || !x) return QOR_ERR_BAD_ARGUMENT;
    int64_t state = ranuni_state_from_seed(*seed);
    *x = ranuni_step(state);
    *seed = static_cast<double>(state);
    return put_number(out, *x);
}

qor_status call_missing(const void *in, void *out) {
    Arguments a(in);
    for (int i = 0; i < a.count(); ++i) {
        if (double *n = a.number_address(i))
            *n = missing();
        else if (qor_char_arg *c = a.char_record(i); c && c->text)
            std::memset(c->text, ' ', c->length);
    }
    return put_number(out, 0);
}

// Missing values sort before every number, in the order ._ . .A ... .Z.
bool sorts_before(double x, double y) {
    bool mx = is_missing(x), my = is_missing(y);
    if (mx != my) return mx;
    if (mx) {
        auto rank = [](double v) {
            char c = missing_letter(v);
            return c == '_' ? 0 : c == '.' ? 1 : 2 + (c - 'A');
        };
        return rank(x) < rank(y);
    }
    return x < y;
}

qor_status call_sortn(const void *in, void *out) {
    Arguments a(in);
    int n = a.count();
    for (int i = 0; i < n; ++i)
        if (!a.number_address(i)) return QOR_ERR_BAD_ARGUMENT;
    // Insertion sort through the slots' addresses: no allocation.
    for (int i = 1; i < n; ++i) {
        double v = *a.number_address(i);
        int j = i - 1;
        while (j >= 0 && sorts_before(v, *a.number_address(j))) {
            *a.number_address(j + 1) = *a.number_address(j);
            --j;
        }
        *a.number_address(j + 1) = v;
    }
    return put_number(out, 0);
}

const FunctionDef kCallRoutines[] = {
    {"STREAMINIT", 1, 1, 0, arg_types({N}), call_streaminit},
    {"RANUNI", 2, 2, 0, arg_types({N}), call_ranuni},
    {"MISSING", 1, 0, 0, arg_types({E}), call_missing},
    {"SORTN", 1, 0, 0, arg_types({N}), call_sortn},
};

}  // namespace

std::span<const FunctionDef> call_routines() {
    return kCallRoutines;
}

}  // namespace qor::funcs
