// The shapes of the library's routine tables. Each group of routines
// (mathematics, character, date formats, ...) offers one table; the
// catalogue gathers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "qorhost/func.h"

namespace qor::funcs {

struct FunctionDef {
    const char *name;  // upper case
    int16_t min_args;
    int16_t max_args;  // 0: variable
    uint32_t flags;
    uint32_t arg_types;
    qor_routine_entry entry;
};

// Writes exactly `width` bytes of a numeric format's field to `out`.
using NumberFormatter = void (*)(double value, int width, int decimals, char *out);
// Writes the field of a character format; returns its length (at most
// `capacity`). A width of 0 means the natural width of the text.
using TextFormatter = size_t (*)(std::string_view text, int width, int decimals, char *out,
                                 size_t capacity);

struct FormatDef {
    const char *name;
    int16_t min_width, max_width, default_width;
    int16_t min_decimals, max_decimals, default_decimals;
    NumberFormatter number;  // numeric formats
    TextFormatter text;      // character formats
};

// Reads a number; returns false for text the informat cannot read.
using NumberReader = bool (*)(std::string_view text, int width, int decimals, double &out);
// Reads text into `out` (capacity bytes); returns false for unreadable
// text; `length` receives the bytes written.
using TextReader = bool (*)(std::string_view text, int width, char *out, size_t capacity,
                            size_t &length);

struct InformatDef {
    const char *name;
    int16_t min_width, max_width, default_width;
    int16_t min_decimals, max_decimals, default_decimals;
    NumberReader number;
    TextReader text;
};

// Argument type fields, argument 1 first: arg_types(1, 2) is numeric, character.
constexpr uint32_t arg_types(std::initializer_list<int> fields) {
    uint32_t bits = 0;
    int shift = 0;
    for (int f : fields) {
        bits |= static_cast<uint32_t>(f) << shift;
        shift += QOR_ARG_TYPE_BITS;
    }
    return bits;
}
inline constexpr int N = QOR_ARGTYPE_NUMERIC;
inline constexpr int C = QOR_ARGTYPE_CHARACTER;
inline constexpr int E = QOR_ARGTYPE_EITHER;

// The groups' tables.
std::span<const FunctionDef> math_functions();
std::span<const FunctionDef> statistics_functions();
std::span<const FunctionDef> conversion_functions();
std::span<const FunctionDef> character_functions();
std::span<const FunctionDef> search_functions();
std::span<const FunctionDef> concatenation_functions();
std::span<const FunctionDef> datetime_functions();
std::span<const FunctionDef> interval_functions();
std::span<const FunctionDef> random_functions();
std::span<const FunctionDef> host_functions();
std::span<const FunctionDef> call_routines();

std::span<const FormatDef> numeric_formats();
std::span<const FormatDef> date_formats();
std::span<const FormatDef> character_formats();
std::span<const InformatDef> numeric_informats();
std::span<const InformatDef> date_informats();
std::span<const InformatDef> character_informats();

}  // namespace qor::funcs
