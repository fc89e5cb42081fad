// A generic caller of the library's functions and call routines, driven
// only by the routine information, as a dynamic caller (the Lua bridge)
// calls them; and helpers that apply formats and informats through the
// kernel routine table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qorhost/func.h"

namespace qor::funcs::testing {

struct Nil {};
using Value = std::variant<Nil, double, std::string>;

enum class Refusal {
    none,
    not_found,
    not_callable,
    wrong_count,
    parity,
    expecting_number,
    expecting_string,
};

struct CallResult {
    Refusal refusal = Refusal::none;
    qor_status status = 0;
    bool is_text = false;
    double number = 0;
    std::string text;
    std::vector<Value> arguments;  // after the call (call routines change them)
};

CallResult call(std::string_view name, std::vector<Value> arguments,
                int32_t kind = QOR_ROUTINE_FUNCTION, void *call_site = nullptr);

// The number a function returns; fails the test when it refuses.
double number_of(std::string_view name, std::vector<Value> arguments);
std::string text_of(std::string_view name, std::vector<Value> arguments);

const qor_func_routines &routines();

struct Formatted {
    qor_status status;
    std::string field;   // output_length bytes
    std::string output;  // the whole output area
};
Formatted format_number(std::string_view name, double value, int width, int decimals,
                        size_t output_size = QOR_FORMAT_OUTPUT_SIZE);
Formatted format_text(std::string_view name, std::string_view text, int width, int decimals,
                      size_t output_size = QOR_FORMAT_OUTPUT_SIZE);

struct Read {
    qor_status status;
    double number = 0;
    std::string text;
};
Read read_number(std::string_view name, std::string_view text, int width, int decimals);
Read read_text(std::string_view name, std::string_view text, int width, size_t output_size = 200);

// Bit-exact comparison of doubles (missing values included).
bool same_bits(double a, double b);
uint64_t bits_of(double value);

}  // namespace qor::funcs::testing
