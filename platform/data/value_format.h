// Formatting stored values for display with a variable's format. The data
// engine has no formats of its own: the host installs its format library
// here when it starts.
#pragma once

#include <string>
#include <string_view>

namespace qor::data {

class FormatLibrary {
public:
    virtual ~FormatLibrary() = default;
    // Formats into `out` (its storage reused); false when the value cannot
    // be shown.
    virtual bool format_number(std::string_view name, int width, int decimals, double value,
                               std::string &out) const = 0;
    virtual bool format_text(std::string_view name, int width, std::string_view value,
                             std::string &out) const = 0;
};

// Installs the host's format library (null: none, and nothing formats).
void set_format_library(const FormatLibrary *library);

// `width` 0 means the format's default width. The result is right-aligned
// in the width for numbers, left-aligned for text. False, with `out`
// empty, when no format library is installed.
bool format_number(std::string_view name, int width, int decimals, double value,
                   std::string &out);
bool format_text(std::string_view name, int width, std::string_view value, std::string &out);

}  // namespace qor::data
