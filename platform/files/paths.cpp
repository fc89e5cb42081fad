/*
 * Joins, splits and checks paths purely as text, so ".." and links inside a path stay as they are.
 * Zero bytes are refused because C file calls would stop at them and use a shorter name.
 */
#include "files/paths.h"

#include <cstring>

#include "qorhost/status.h"

namespace qor::files {

bool valid_member_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool valid_path(std::string_view path) {
    return !path.empty() && path.find('\0') == std::string_view::npos;
}

std::string join_path(std::string_view dir, std::string_view name) {
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out.append(dir);
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// Repeated slashes at the split go too: "a//b" gives "a" and "b". The path "/" gives "/" and an
// empty final part.
void split_path(std::string_view path, std::string &dir, std::string &final_part) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        dir.clear();
        final_part.assign(path);
        return;
    }
    final_part.assign(path.substr(slash + 1));
    std::string_view head = path.substr(0, slash);
    while (head.size() > 1 && head.back() == '/') head.remove_suffix(1);
    dir.assign(head.empty() ? std::string_view("/") : head);
}

qor_status copy_to_path_buffer(std::string_view text, char *out, size_t capacity,
                               size_t *out_length) {
    // Equality fails as well, since the closing zero needs a byte: a capacity of 260 takes 259. On
    // failure the outputs stay untouched.
    if (text.size() >= capacity) return QOR_ERR_PATH_TOO_LONG;
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    *out_length = text.size();
    return QOR_OK;
}

}  // namespace qor::files
