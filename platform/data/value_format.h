// Formatting stored values for display with a variable's format: the
// engine's own small set (BEST, w.d, F, COMMA, DOLLAR, E, PERCENT, Z, DATE,
// YYMMDD, DATETIME, TIME, $, $CHAR), with a hook for the host's format
// library to take over any name it knows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor::data {

class FormatLibrary {
public:
    virtual ~FormatLibrary() = default;
    // Formats into `out` and returns true when the library knows `name`.
    virtual bool format_number(std::string_view name, int width, int decimals, double value,
                               std::string &out) const = 0;
    virtual bool format_text(std::string_view name, int width, std::string_view value,
                             std::string &out) const = 0;
};

// Installs the host's format library (null: only the engine's own formats).
void set_format_library(const FormatLibrary *library);

// `width` 0 means the format's default width. The result is right-aligned
// in the width for numbers, left-aligned for text.
void format_number(std::string_view name, int width, int decimals, double value,
                   std::string &out);
void format_text(std::string_view name, int width, std::string_view value, std::string &out);

}  // namespace qor::data
