#include "data/value_format.h"

#include <cmath>
#include <cstdio>

#include "data/names.h"
#include "expr/dates.h"
#include "expr/missing.h"

namespace qor::data {

namespace {

const FormatLibrary *g_formats = nullptr;

void right_align(std::string &out, const std::string &text, int width) {
    out.clear();
    if (static_cast<int>(text.size()) > width) {
        out.assign(static_cast<size_t>(width), '*');
        return;
    }
    out.assign(static_cast<size_t>(width) - text.size(), ' ');
    out += text;
}

std::string best(double value, int width) {
    char buffer[64];
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        if (static_cast<int>(std::string_view(buffer).size()) <= width) return buffer;
    }
    for (int precision = width; precision >= 1; --precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (static_cast<int>(std::string_view(buffer).size()) <= width) return buffer;
    }
    return std::string(static_cast<size_t>(width), '*');
}

std::string with_commas(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value));
    std::string digits(buffer);
    size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string out;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    if (point != std::string::npos) out += digits.substr(point);
    return value < 0 ? "-" + out : out;
}

std::string date_text(double days, int width) {
    expr::CivilDate d = expr::civil_from_days(static_cast<int64_t>(std::floor(days)));
    char buffer[32];
    if (width >= 9)
        std::snprintf(buffer, sizeof buffer, "%02d%s%04d", d.day, expr::month_abbreviation(d.month), d.year);
    else
        std::snprintf(buffer, sizeof buffer, "%02d%s%02d", d.day, expr::month_abbreviation(d.month),
                      ((d.year % 100) + 100) % 100);
    return buffer;
}

std::string yymmdd_text(double days, int width) {
    expr::CivilDate d = expr::civil_from_days(static_cast<int64_t>(std::floor(days)));
    char buffer[32];
    if (width >= 10) std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
    else std::snprintf(buffer, sizeof buffer, "%02d-%02d-%02d", ((d.year % 100) + 100) % 100, d.month, d.day);
    return buffer;
}

std::string time_text(double seconds) {
    bool negative = seconds < 0;
    double s = std::fabs(seconds);
    long long whole = static_cast<long long>(std::floor(s));
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld:%02lld", negative ? "-" : "", whole / 3600,
                  (whole / 60) % 60, whole % 60);
    return buffer;
}

std::string datetime_text(double seconds, int width) {
    double days = std::floor(seconds / 86400.0);
    double rest = seconds - days * 86400.0;
    std::string date = date_text(days, width >= 18 ? 9 : 7);
    std::string time = time_text(rest);
    if (time.size() < 8) time = "0" + time;
    if (width < 18 && width >= 13) time = time.substr(0, 5);
    return date + ":" + time;
}

}  // namespace

void set_format_library(const FormatLibrary *library) { g_formats = library; }

void format_number(std::string_view name, int width, int decimals, double value,
                   std::string &out) {
    if (g_formats && !name.empty() && g_formats->format_number(name, width, decimals, value, out))
        return;
    std::string n = upper(name);
    int w = width;
    std::string text;
    if (expr::is_missing(value)) {
        char letter = expr::missing_letter(value);
        text = letter ? std::string(1, letter) : std::string(".");
        if (w <= 0) w = n == "DATE" ? 9 : (n == "DATETIME" ? 16 : (n == "YYMMDD" ? 10 : 12));
        right_align(out, text, w);
        return;
    }
    char buffer[64];
    if (n.empty() && w > 0) {
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
        text = buffer;
        if (static_cast<int>(text.size()) > w) text = best(value, w);
    } else if (n == "F") {
        if (w <= 0) w = 12;
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
        text = buffer;
        if (static_cast<int>(text.size()) > w) text = best(value, w);
    } else if (n == "COMMA" || n == "DOLLAR") {
        if (w <= 0) w = 12;
        text = with_commas(value, decimals);
        if (n == "DOLLAR") text = value < 0 ? "-$" + text.substr(1) : "$" + text;
        if (static_cast<int>(text.size()) > w) {  // too wide: without separators, then BEST
            std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
            text = buffer;
            if (static_cast<int>(text.size()) > w) text = best(value, w);
        }
    } else if (n == "E") {
        if (w <= 0) w = 12;
        int digits = w - 7 > 0 ? w - 7 : 1;
        std::snprintf(buffer, sizeof buffer, "%.*E", digits, value);
        text = buffer;
    } else if (n == "PERCENT") {
        if (w <= 0) w = 6;
        std::snprintf(buffer, sizeof buffer, "%.*f%%", decimals, value * 100);
        text = buffer;
    } else if (n == "Z") {
        if (w <= 0) w = 1;
        std::snprintf(buffer, sizeof buffer, "%0*.*f", w, decimals, value);
        text = buffer;
    } else if (n == "DATE") {
        if (w <= 0) w = 9;
        text = date_text(value, w);
    } else if (n == "YYMMDD") {
        if (w <= 0) w = 10;
        text = yymmdd_text(value, w);
    } else if (n == "DATETIME") {
        if (w <= 0) w = 16;
        text = datetime_text(value, w);
    } else if (n == "TIME") {
        if (w <= 0) w = 8;
        text = time_text(value);
    } else {  // BEST and any name the engine does not know
        if (w <= 0) w = 12;
        text = best(value, w);
    }
    right_align(out, text, w);
}

void format_text(std::string_view name, int width, std::string_view value, std::string &out) {
    if (g_formats && !name.empty() && g_formats->format_text(name, width, value, out)) return;
    out.assign(value.substr(0, width > 0 ? static_cast<size_t>(width) : value.size()));
    if (width > 0 && out.size() < static_cast<size_t>(width))
        out.append(static_cast<size_t>(width) - out.size(), ' ');
}

}  // namespace qor::data
