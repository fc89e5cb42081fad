// The routine catalogue: every function, call routine, format and
// informat of the library, found by kind and name (case-insensitive).
// A routine handle is the routine's position in the catalogue plus one.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "funcs/routine_table.h"

namespace qor::funcs {

struct Routine {
    int32_t kind;
    std::string_view name;                       // upper case, as in the group's table
    char padded_name[QOR_FORMAT_NAME_SIZE + 1];  // blank-padded, zero after
    const FunctionDef *function = nullptr;       // functions and call routines
    const FormatDef *format = nullptr;
    const InformatDef *informat = nullptr;
};

class Catalogue {
  public:
    static const Catalogue &instance();

    // 0 when there is no routine of that kind and name. Trailing blanks
    // are ignored; an empty name (or blanks) is the unnamed format w.d.
    qor_routine_handle find(int32_t kind, std::string_view name) const;
    const Routine *routine(qor_routine_handle handle) const;
    std::span<const Routine> routines() const { return routines_; }
    size_t count(int32_t kind) const;

    void describe(const Routine &routine, qor_routine_info &info) const;

  private:
    Catalogue();
    void add(int32_t kind, const char *name, const FunctionDef *f, const FormatDef *fmt,
             const InformatDef *inf);
    std::vector<Routine> routines_;
    std::vector<qor_routine_handle> sorted_;  // handles by kind, then name
};

// Upper-cases an ASCII name into `out` (at least QOR_FORMAT_NAME_SIZE
// bytes), dropping trailing blanks; false when it is too long.
bool normalise_routine_name(std::string_view name, char *out, size_t &length);

}  // namespace qor::funcs
