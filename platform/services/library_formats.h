// The data engine shows stored values through the function library's
// formats: this is the connection, installed with the other host services.
#pragma once

#include "data/value_format.h"

namespace qor::services {

// Formats through the library. A numeric value with no format name and no
// width shows as BEST12.; a format name the library does not know shows
// the value as BEST (numbers) or as it is (text) in the variable's width.
class LibraryFormats final : public data::FormatLibrary {
public:
    bool format_number(std::string_view name, int width, int decimals, double value,
                       std::string &out) const override;
    bool format_text(std::string_view name, int width, std::string_view value,
                     std::string &out) const override;
};

}  // namespace qor::services
