// INTCK(interval, from, to [, method]) and INTNX(interval, start, n
// [, alignment]). Intervals: DAY, WEEK, MONTH, QTR, SEMIYEAR, YEAR, with
// an optional multiple (MONTH3) and the DT prefix for datetimes; HOUR,
// MINUTE, SECOND on times and datetimes. Methods DISCRETE (D, the
// default) and CONTINUOUS (C); alignments BEGINNING (B, the default),
// MIDDLE, END, SAME.

#include <cmath>

#include "funcs/arguments.h"
#include "funcs/intervals.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

bool numbers_missing(const Arguments &a, int first, int last, double &value) {
    for (int i = first; i <= last; ++i)
        if (is_missing(a.number(i))) {
            value = a.number(i);
            return true;
        }
    return false;
}

qor_status fn_intck(const void *in, void *out) {
    Arguments a(in);
    double m;
    if (numbers_missing(a, 1, 2, m)) return put_number(out, m);
    Interval iv;
    if (!parse_interval(a.text(0), iv)) return put_invalid(out);
    bool continuous = false;
    if (a.count() > 3) {
        std::string_view method = trim(a.text(3));
        if (method.empty()) return put_invalid(out);
        char c = ascii_upper(method[0]);
        if (c != 'C' && c != 'D') return put_invalid(out);
        continuous = c == 'C';
    }
    double count = 0;
    if (!interval_count(iv, a.number(1), a.number(2), continuous, count)) return put_invalid(out);
    return put_number(out, count);
}

qor_status fn_intnx(const void *in, void *out) {
    Arguments a(in);
    double m;
    if (numbers_missing(a, 1, 2, m)) return put_number(out, m);
    Interval iv;
    if (!parse_interval(a.text(0), iv)) return put_invalid(out);
    Alignment alignment = Alignment::beginning;
    if (a.count() > 3 && !parse_alignment(a.text(3), alignment)) return put_invalid(out);
    double n = std::trunc(a.number(2));
    if (std::fabs(n) > 1e7) return put_invalid(out);
    double result = 0;
    if (!interval_advance(iv, a.number(1), static_cast<int64_t>(n), alignment, result))
        return put_invalid(out);
    return put_number(out, result);
}

const FunctionDef kIntervalFunctions[] = {
    {"INTCK", 3, 4, 0, arg_types({C, N, N, C}), fn_intck},
    {"INTNX", 3, 4, 0, arg_types({C, N, N, C}), fn_intnx},
};

}  // namespace

std::span<const FunctionDef> interval_functions() {
    return kIntervalFunctions;
}

}  // namespace qor::funcs
