/*
 * Shows values by finding a format definition in the function catalogue and applying it into the
 * caller's string. When the name is unknown, numbers fall back to BEST and texts to the plain $
 * format.
 */
#include "services/library_formats.h"

#include <algorithm>

#include "funcs/catalogue.h"
#include "funcs/format_apply.h"
#include "qorhost/func.h"
#include "qorhost/status.h"

namespace qor::services {

namespace {

const funcs::FormatDef *find_format(std::string_view name) {
    const funcs::Catalogue &catalogue = funcs::Catalogue::instance();
    const funcs::Routine *r = catalogue.routine(catalogue.find(QOR_ROUTINE_FORMAT, name));
    return r ? r->format : nullptr;
}

// Applies `format` into `out`, grown to hold the field; false when the
// format cannot show the value.
bool apply(const funcs::FormatDef &format, const double *number, std::string_view text, int width,
           int decimals, std::string &out) {
    // Takes the largest of the three: 10 characters in width 20 get 64 bytes, 100 characters get
    // 202.
    size_t capacity = std::max({static_cast<size_t>(width > 0 ? width : 0), 2 * text.size() + 2,
                                size_t{64}});
    out.resize(capacity);  // keeps its storage: no allocation once grown
    size_t length = 0;
    if (funcs::apply_format(format, number, text, width, decimals, out.data(), out.size(),
                            length) != QOR_OK)
        return false;
    out.resize(length);
    return true;
}

}  // namespace

bool LibraryFormats::format_number(std::string_view name, int width, int decimals, double value,
                                   std::string &out) const {
    // With neither name nor width the lookup is skipped, which leads to BEST in width 12. An
    // unknown name with width 8 gives BEST in width 8, and its decimals are dropped.
    const funcs::FormatDef *format = name.empty() && width <= 0 ? nullptr : find_format(name);
    // A known format that fails is reported as false, without trying BEST.
    if (format) return apply(*format, &value, {}, width, decimals, out);
    static const funcs::FormatDef *best = find_format("BEST");
    return best && apply(*best, &value, {}, width > 0 ? width : 12, 0, out);
}

bool LibraryFormats::format_text(std::string_view name, int width, std::string_view value,
                                 std::string &out) const {
    const funcs::FormatDef *format = find_format(name.empty() ? "$" : name);
    // Unlike numbers, text also falls back when a known format fails.
    if (format && apply(*format, nullptr, value, width, 0, out)) return true;
    static const funcs::FormatDef *plain = find_format("$");
    return plain && apply(*plain, nullptr, value, width, 0, out);
}

}  // namespace qor::services
