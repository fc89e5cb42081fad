/*
 * Gathers the library's separate routine tables into one list and finds entries by kind and name.
 * The constructor appends every table entry through add, then sorts a second vector of handles,
 * which find searches by bisection after normalising the name. A handle from find leads through
 * routine to the entry, and describe turns that into the caller's information record. Nothing is
 * added after construction, so handles and entry pointers stay valid.
 */
#include "funcs/catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "funcs/arguments.h"

namespace qor::funcs {

// Length is checked after trimming, so trailing blanks never make a name too long. The output gets
// no terminating zero; callers must use length, and on false neither output is written.
bool normalise_routine_name(std::string_view name, char *out, size_t &length) {
    name = trim_right(name);
    if (name.size() > QOR_FORMAT_NAME_SIZE) return false;
    for (size_t i = 0; i < name.size(); ++i) out[i] = ascii_upper(name[i]);
    length = name.size();
    return true;
}

Catalogue::Catalogue() {
    // Table order fixes the handles, so inserting or moving an entry renumbers those after it. The
    // entries keep pointers into the tables, which must therefore outlive the catalogue.
    for (auto table :
         {math_functions(), statistics_functions(), conversion_functions(), character_functions(),
          search_functions(), concatenation_functions(), datetime_functions(), interval_functions(),
          random_functions(), host_functions()})
        for (const FunctionDef &f : table) add(QOR_ROUTINE_FUNCTION, f.name, &f, nullptr, nullptr);
    for (const FunctionDef &f : call_routines())
        add(QOR_ROUTINE_CALL, f.name, &f, nullptr, nullptr);
    for (auto table : {numeric_formats(), date_formats(), character_formats()})
        for (const FormatDef &f : table) add(QOR_ROUTINE_FORMAT, f.name, nullptr, &f, nullptr);
    for (auto table : {numeric_informats(), date_informats(), character_informats()})
        for (const InformatDef &f : table) add(QOR_ROUTINE_INFORMAT, f.name, nullptr, nullptr, &f);

    // Sorting handles instead of the routines leaves each routine at index handle - 1. Handles
    // start at 1 because find returns 0 for no match.
    sorted_.resize(routines_.size());
    for (size_t i = 0; i < routines_.size(); ++i)
        sorted_[i] = static_cast<qor_routine_handle>(i + 1);
    // Kind comes first in the key, so one name may serve several kinds, as "$HEX" does for a
    // format and an informat.
    auto key = [this](qor_routine_handle h) {
        const Routine &r = routines_[h - 1];
        return std::pair(r.kind, r.name);
    };
    std::sort(sorted_.begin(), sorted_.end(),
              [&](qor_routine_handle a, qor_routine_handle b) { return key(a) < key(b); });
    // A name given twice within a kind is a fault of the tables themselves.
    for (size_t i = 1; i < sorted_.size(); ++i)
        if (key(sorted_[i - 1]) == key(sorted_[i])) std::abort();
}

void Catalogue::add(int32_t kind, const char *name, const FunctionDef *f, const FormatDef *fmt,
                    const InformatDef *inf) {
    Routine r{};
    r.kind = kind;
    r.name = name;
    std::memset(r.padded_name, ' ', QOR_FORMAT_NAME_SIZE);
    std::memcpy(r.padded_name, name, std::min(r.name.size(), size_t{QOR_FORMAT_NAME_SIZE}));
    r.padded_name[QOR_FORMAT_NAME_SIZE] = '\0';
    r.function = f;
    r.format = fmt;
    r.informat = inf;
    routines_.push_back(r);
}

const Catalogue &Catalogue::instance() {
    // Built on the first call; C++ guarantees that concurrent first callers wait for the one
    // construction.
    static const Catalogue catalogue;
    return catalogue;
}

qor_routine_handle Catalogue::find(int32_t kind, std::string_view name) const {
    char upper[QOR_FORMAT_NAME_SIZE];
    size_t length = 0;
    if (!normalise_routine_name(name, upper, length)) return 0;
    std::pair wanted(kind, std::string_view(upper, length));
    // The search must order by the same kind and name pair as the constructor's sort. Table names
    // have to be upper case, because the wanted name is: "$hex " is looked up as "$HEX".
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), wanted,
                               [this](qor_routine_handle h, const auto &w) {
                                   const Routine &r = routines_[h - 1];
                                   return std::pair(r.kind, r.name) < w;
                               });
    if (it == sorted_.end()) return 0;
    const Routine &r = routines_[*it - 1];
    // lower_bound gives the first entry not below the wanted key, which may be a different
    // routine, so both parts are compared again.
    return r.kind == kind && r.name == wanted.second ? *it : 0;
}

const Routine *Catalogue::routine(qor_routine_handle handle) const {
    // Testing for values below 1 first keeps a negative handle from turning into a huge size_t in
    // the cast.
    if (handle < 1 || static_cast<size_t>(handle) > routines_.size()) return nullptr;
    return &routines_[handle - 1];
}

size_t Catalogue::count(int32_t kind) const {
    return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(),
                                             [kind](const Routine &r) { return r.kind == kind; }));
}

void Catalogue::describe(const Routine &r, qor_routine_info &info) const {
    std::memset(&info, 0, sizeof info);
    // Call routines take this branch too, since they also carry a FunctionDef; kind tells them
    // apart from functions. Past it, an entry without a format must have an informat, which is
    // dereferenced unchecked.
    if (r.function) {
        info.function.kind = r.kind;
        info.function.min_args = r.function->min_args;
        info.function.max_args = r.function->max_args;
        info.function.flags = r.function->flags;
        info.function.arg_types = r.function->arg_types;
        return;
    }
    qor_format_info &f = info.format;
    if (r.format) {
        f.min_width = r.format->min_width;
        f.max_width = r.format->max_width;
        f.default_width = r.format->default_width;
        f.min_decimals = r.format->min_decimals;
        f.max_decimals = r.format->max_decimals;
        f.default_decimals = r.format->default_decimals;
    } else {
        f.min_width = r.informat->min_width;
        f.max_width = r.informat->max_width;
        f.default_width = r.informat->default_width;
        f.min_decimals = r.informat->min_decimals;
        f.max_decimals = r.informat->max_decimals;
        f.default_decimals = r.informat->default_decimals;
    }
    // The leading "$" of the name alone marks a format or informat as character; the unnamed
    // format has an empty name, hence the check before front().
    if (!r.name.empty() && r.name.front() == '$') f.flags |= QOR_FORMAT_CHARACTER;
}

}  // namespace qor::funcs
