// Functions that ask the host: EXIST, FILEEXIST, FEXIST, GETOPTION,
// SYMGET, SLEEP; and LAG, which only compiled code can call: it keeps
// the previous value of its call site in the state the compiled code
// hands over in the argument vector.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "funcs/arguments.h"
#include "funcs/host_queries.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

HostQueries *installed = nullptr;

qor_status fn_exist(const void *in, void *out) {
    Arguments a(in);
    HostQueries *q = installed;
    if (!q) return put_number(out, 0, QOR_SERVICE_UNAVAILABLE);
    std::string_view type = a.count() > 1 ? trim(a.text(1)) : std::string_view();
    if (type.empty()) type = "DATA";
    return put_number(out, q->member_exists(trim(a.text(0)), type) ? 1 : 0);
}

qor_status fn_fexist(const void *in, void *out) {
    HostQueries *q = installed;
    if (!q) return put_number(out, 0, QOR_SERVICE_UNAVAILABLE);
    return put_number(out, q->file_reference_exists(trim(Arguments(in).text(0))) ? 1 : 0);
}

// FILEEXIST takes the zero-terminated path itself (QOR_FUNC_BY_TEXT).
qor_status fn_fileexist(const void *in, void *out) {
    const char *path = static_cast<const char *>(in);
    struct stat st {};
    return put_number(out, path && *path && ::stat(path, &st) == 0 ? 1 : 0);
}

using ValueQuery = std::optional<size_t> (HostQueries::*)(std::string_view, char *, size_t);

// A text from the host into the result; unknown names give an empty text
// and the condition QOR_INVALID_ARGUMENT_VALUE.
qor_status host_text(const void *in, void *out, ValueQuery query) {
    auto *record = static_cast<qor_char_arg *>(out);
    record->length = 0;
    HostQueries *q = installed;
    if (!q) return QOR_SERVICE_UNAVAILABLE;
    std::optional<size_t> length =
        (q->*query)(trim(Arguments(in).text(0)), record->text, record->capacity);
    if (!length) return QOR_INVALID_ARGUMENT_VALUE;
    record->length = std::min(*length, record->capacity);
    return *length > record->capacity ? QOR_RESULT_TRUNCATED : QOR_OK;
}

qor_status fn_getoption(const void *in, void *out) {
    return host_text(in, out, &HostQueries::option_value);
}
qor_status fn_symget(const void *in, void *out) {
    return host_text(in, out, &HostQueries::macro_value);
}

// SLEEP(amount [, unit]): sleeps amount * unit seconds (unit 1 by
// default) and returns the seconds slept.
qor_status fn_sleep(const void *in, void *out) {
    Arguments a(in);
    double amount = a.number(0);
    double unit = a.count() > 1 ? a.number(1) : 1.0;
    if (is_missing(amount) || is_missing(unit)) return put_number(out, missing());
    double seconds = amount * unit;
    if (!(seconds >= 0) || !std::isfinite(seconds) || unit <= 0) return put_invalid(out);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return put_number(out, seconds);
}

// LAG(x): the value given at the previous call of this call site
// (missing the first time).
qor_status fn_lag(const void *in, void *out) {
    Arguments a(in);
    auto *previous = a.vector() ? static_cast<double *>(a.vector()->call_site) : nullptr;
    if (!previous) return put_number(out, missing(), QOR_ERR_NEEDS_CALL_SITE);
    double value = a.number(0);
    put_number(out, *previous);
    *previous = value;
    return QOR_OK;
}

const FunctionDef kHostFunctions[] = {
    {"EXIST", 1, 2, 0, arg_types({C}), fn_exist},
    {"FILEEXIST", 1, 1, QOR_FUNC_BY_TEXT, arg_types({C}), fn_fileexist},
    {"FEXIST", 1, 1, 0, arg_types({C}), fn_fexist},
    {"GETOPTION", 1, 1, QOR_FUNC_CHAR_RESULT, arg_types({C}), fn_getoption},
    {"SYMGET", 1, 1, QOR_FUNC_CHAR_RESULT, arg_types({C}), fn_symget},
    {"SLEEP", 1, 2, 0, arg_types({N}), fn_sleep},
    {"LAG", 1, 1, QOR_FUNC_NOT_DYNAMIC, arg_types({N}), fn_lag},
};

}  // namespace

HostQueries *install_host_queries(HostQueries *queries) {
    HostQueries *before = installed;
    installed = queries;
    return before;
}

HostQueries *host_queries() {
    return installed;
}

std::span<const FunctionDef> host_functions() {
    return kHostFunctions;
}

}  // namespace qor::funcs
