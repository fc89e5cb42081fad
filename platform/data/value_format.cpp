/*
 * Passes values on to the one installed format library, held as an unowned pointer that must
 * outlive its use.
 */
#include "data/value_format.h"

namespace qor::data {

namespace {

const FormatLibrary *g_formats = nullptr;

}  // namespace

void set_format_library(const FormatLibrary *library) { g_formats = library; }

bool format_number(std::string_view name, int width, int decimals, double value,
                   std::string &out) {
    // Cleared first, so a reused string does not show the previous value when no library is
    // installed.
    out.clear();
    return g_formats && g_formats->format_number(name, width, decimals, value, out);
}

bool format_text(std::string_view name, int width, std::string_view value, std::string &out) {
    out.clear();
    return g_formats && g_formats->format_text(name, width, value, out);
}

}  // namespace qor::data
