/*
 * Checks registry names, splits paths into them and builds the folded form used for comparison.
 * split_path applies the key name rule to every part, and append_folded can then join the parts
 * one by one into a folded path.
 */
#include "registry/key_path.h"

#include "kernel/names.h"
#include "qorhost/registry.h"

namespace qor::registry {

namespace {

bool valid_characters(std::string_view name) {
    return name.find(kSeparator) == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

bool valid_key_name(std::string_view name) {
    return !name.empty() && name.size() <= QOR_REG_MAX_NAME && valid_characters(name);
}

bool valid_value_name(std::string_view name) {
    return name.size() <= QOR_REG_MAX_NAME && valid_characters(name);
}

// The names are views into `path`, so its characters must outlive them. On false, the valid names
// before the bad one remain in `names`.
bool split_path(std::string_view path, std::vector<std::string_view> &names) {
    names.clear();
    if (path.empty()) return true;
    size_t start = 0;
    for (;;) {
        // For `a\b` the first pass takes `a` and moves start to 2, the second takes `b` and
        // returns. For `a\` the second name is empty, hence false.
        size_t end = path.find(kSeparator, start);
        std::string_view name =
            path.substr(start, end == std::string_view::npos ? end : end - start);
        if (!valid_key_name(name)) return false;
        names.push_back(name);
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

void append_folded(std::string &folded_path, std::string_view name) {
    if (!folded_path.empty()) folded_path += kSeparator;
    for (char c : name) folded_path += kernel::ascii_lower(c);
}

std::string folded_name(std::string_view name) {
    std::string out;
    append_folded(out, name);
    return out;
}

}  // namespace qor::registry
