// Concatenation: CAT (as given), CATT (trailing blanks dropped), CATS
// (both ends stripped) and CATX (stripped, joined by a separator, empty
// items left out). Numbers join in their BEST12 rendering.

#include "funcs/arguments.h"
#include "funcs/best.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

enum class Strip { none, trailing, both };

// The text of item i: a character argument, or a number's rendering in
// `scratch`.
std::string_view item(const Arguments &a, int i, char *scratch) {
    if (a.is_character(i)) return a.text(i);
    return std::string_view(scratch, render_best_trimmed(a.number(i), 12, scratch));
}

std::string_view stripped(std::string_view s, Strip strip) {
    if (strip == Strip::trailing) return trim_right(s);
    if (strip == Strip::both) return trim(s);
    return s;
}

template <Strip strip>
qor_status concatenate(const void *in, void *out) {
    Arguments a(in);
    TextResult r(out);
    char scratch[kBestMaxWidth + 1];
    for (int i = 0; i < a.count(); ++i) r.append(stripped(item(a, i, scratch), strip));
    return r.status();
}

qor_status fn_catx(const void *in, void *out) {
    Arguments a(in);
    TextResult r(out);
    std::string_view separator = a.text(0);
    char scratch[kBestMaxWidth + 1];
    bool first = true;
    for (int i = 1; i < a.count(); ++i) {
        std::string_view s = trim(item(a, i, scratch));
        if (s.empty()) continue;
        if (!first) r.append(separator);
        r.append(s);
        first = false;
    }
    return r.status();
}

constexpr uint32_t kFlags = QOR_FUNC_CHAR_RESULT | QOR_FUNC_NIL_AS_EMPTY;

const FunctionDef kConcatenationFunctions[] = {
    {"CAT", 1, 0, kFlags, arg_types({E}), concatenate<Strip::none>},
    {"CATT", 1, 0, kFlags, arg_types({E}), concatenate<Strip::trailing>},
    {"CATS", 1, 0, kFlags, arg_types({E}), concatenate<Strip::both>},
    {"CATX", 1, 0, kFlags, arg_types({C, E}), fn_catx},
};

}  // namespace

std::span<const FunctionDef> concatenation_functions() {
    return kConcatenationFunctions;
}

}  // namespace qor::funcs
