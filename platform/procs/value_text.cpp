/*
 * Formats values and statistics through the data formatting routines and strips the padding they
 * leave, so callers can align the text themselves. Counts that are not plain whole numbers fall
 * through to statistic_text.
 */
#include "procs/value_text.h"

#include <cmath>

#include "data/value_format.h"
#include "expr/missing.h"

namespace qor::procs {

namespace {

// Strips blanks only, at both ends; a text of nothing but blanks becomes empty.
std::string trimmed(std::string text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string shown_value(const RowVariable &variable, const unsigned char *row) {
    std::string out;
    if (variable.numeric) {
        data::format_number(variable.format, variable.format_width, variable.format_decimals,
                            row_number(row, variable.offset), out);
    } else {
        data::format_text(variable.format, variable.format_width,
                          std::string_view(reinterpret_cast<const char *>(row + variable.offset),
                                           static_cast<size_t>(variable.length)),
                          out);
    }
    return trimmed(std::move(out));
}

std::string statistic_text(double value, int decimals) {
    std::string out;
    // Tested before any formatting, so every kind of missing value shows as a single period.
    if (expr::is_missing(value)) return ".";
    if (decimals >= 0) {
        data::format_number("F", 32, decimals, value, out);
        // Too large for the width: the shortest exact form instead.
        if (out.find('*') == std::string::npos && !out.empty()) return trimmed(std::move(out));
        data::format_number("BEST", 12, 0, value, out);
    } else {
        data::format_number("BEST", 12, 0, value, out);
    }
    return trimmed(std::move(out));
}

std::string count_text(double value) {
    // Whole doubles below 1e15 are exact and fit int64_t, so 3.0 gives `3`. A NaN is not equal to
    // itself and infinity fails the size test, so neither reaches the cast.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<int64_t>(value));
    return statistic_text(value, -1);
}

}  // namespace qor::procs
