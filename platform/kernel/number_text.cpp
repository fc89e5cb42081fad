/*
 * Renders a number by trying the most exact form first and shortening it until it fits the width.
 */
#include "kernel/number_text.h"

#include <cmath>
#include <cstdio>

namespace qor::kernel {


void render_number(std::string &out, double value, int width) {
    if (width < 1) width = 1;
    if (width > 32) width = 32;
    if (std::isnan(value)) {
        out += '.';
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "I" : "-I";
        return;
    }
    char buffer[64];
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        // Replaces negative zero with plain zero, which would otherwise print as "-0".
        int n = std::snprintf(buffer, sizeof buffer, "%.0f", value == 0 ? 0.0 : value);
        if (n <= width) {
            out.append(buffer, static_cast<size_t>(n));
            return;
        }
    }
    // As many significant digits as fit in the width, best of fixed and E.
    for (int digits = 15; digits >= 1; --digits) {
        int n = std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
        if (n <= width) {
            out.append(buffer, static_cast<size_t>(n));
            return;
        }
    }
    out.append(static_cast<size_t>(width), '*');
}

}  // namespace qor::kernel
