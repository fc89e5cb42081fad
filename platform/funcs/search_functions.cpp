// Searching text: INDEX, FIND, SCAN and COUNTW. Positions count from 1;
// 0 means not found.

#include <cmath>

#include "funcs/arguments.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

// The delimiters of SCAN and COUNTW when none are given.
constexpr std::string_view kWordDelimiters = " !$%&()*+,-./;<^|";

qor_status fn_index(const void *in, void *out) {
    Arguments a(in);
    std::string_view s = a.text(0), excerpt = a.text(1);
    size_t at = excerpt.empty() ? std::string_view::npos : s.find(excerpt);
    return put_number(out, at == std::string_view::npos ? 0.0 : static_cast<double>(at + 1));
}

bool equal_at(std::string_view s, size_t at, std::string_view sub, bool ignore_case) {
    for (size_t i = 0; i < sub.size(); ++i) {
        char a = s[at + i], b = sub[i];
        if (ignore_case ? ascii_upper(a) != ascii_upper(b) : a != b) return false;
    }
    return true;
}

// FIND(text, sub [, modifiers] [, start]): modifiers i (ignore case) and
// t (trailing blanks of both texts dropped); a negative start searches
// leftwards from that position.
qor_status fn_find(const void *in, void *out) {
    Arguments a(in);
    std::string_view s = a.text(0), sub = a.text(1), modifiers;
    double start = 1;
    for (int i = 2; i < a.count(); ++i) {
        if (a.is_character(i))
            modifiers = a.text(i);
        else
            start = a.number(i);
    }
    if (is_missing(start)) return put_number(out, missing());
    bool ignore_case = false;
    for (char m : modifiers) {
        if (ascii_lower(m) == 'i') ignore_case = true;
        if (ascii_lower(m) == 't') s = trim_right(s), sub = trim_right(sub);
    }
    start = std::trunc(start);
    if (sub.empty() || sub.size() > s.size() || start == 0) return put_number(out, 0);
    double last = static_cast<double>(s.size() - sub.size() + 1);
    if (start > 0) {
        for (double p = start; p <= last; ++p)
            if (equal_at(s, static_cast<size_t>(p) - 1, sub, ignore_case))
                return put_number(out, p);
    } else {
        for (double p = std::fmin(-start, last); p >= 1; --p)
            if (equal_at(s, static_cast<size_t>(p) - 1, sub, ignore_case))
                return put_number(out, p);
    }
    return put_number(out, 0);
}

// Calls `visit(word)` for each word; stops when it returns false.
template <class Visit>
void for_each_word(std::string_view s, std::string_view delimiters, Visit visit) {
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && delimiters.find(s[i]) != std::string_view::npos) ++i;
        size_t start = i;
        while (i < s.size() && delimiters.find(s[i]) == std::string_view::npos) ++i;
        if (i > start && !visit(s.substr(start, i - start))) return;
    }
}

std::string_view delimiters_of(const Arguments &a, int index) {
    return a.count() > index ? a.text(index) : kWordDelimiters;
}

qor_status fn_countw(const void *in, void *out) {
    Arguments a(in);
    double count = 0;
    for_each_word(a.text(0), delimiters_of(a, 1), [&](std::string_view) { return ++count, true; });
    return put_number(out, count);
}

// SCAN(text, n [, delimiters]): the n-th word, counted from the end for a
// negative n; empty when there is no such word.
qor_status fn_scan(const void *in, void *out) {
    Arguments a(in);
    double n = a.number(1);
    if (is_missing(n) || n == 0) return put_text(out, {});
    std::string_view text = a.text(0), delimiters = delimiters_of(a, 2);
    int64_t wanted = static_cast<int64_t>(std::trunc(n));
    if (wanted < 0) {
        int64_t total = 0;
        for_each_word(text, delimiters, [&](std::string_view) { return ++total, true; });
        wanted = total + wanted + 1;
        if (wanted < 1) return put_text(out, {});
    }
    std::string_view found;
    int64_t index = 0;
    for_each_word(text, delimiters, [&](std::string_view word) {
        if (++index == wanted) found = word;
        return index < wanted;
    });
    return put_text(out, found);
}

const FunctionDef kSearchFunctions[] = {
    {"INDEX", 2, 2, QOR_FUNC_NIL_AS_EMPTY, arg_types({C}), fn_index},
    {"FIND", 2, 4, QOR_FUNC_NIL_AS_EMPTY, arg_types({C, C, E}), fn_find},
    {"SCAN", 2, 3, QOR_FUNC_CHAR_RESULT | QOR_FUNC_NIL_AS_EMPTY, arg_types({C, N, C}), fn_scan},
    {"COUNTW", 1, 2, QOR_FUNC_NIL_AS_EMPTY, arg_types({C}), fn_countw},
};

}  // namespace

std::span<const FunctionDef> search_functions() {
    return kSearchFunctions;
}

}  // namespace qor::funcs
