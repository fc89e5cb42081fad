/*
 * Turns a configured text into Lua's package.path: set_module_path picks a source, parse_path_list
 * splits it into directories and path_templates makes search templates of them. LUA_PATH skips the
 * last two steps because it already has the form of package.path. The package library must be open
 * before set_module_path runs.
 */
#include "state/module_path.h"

#include "host/system.h"
#include "state/logical_names.h"

namespace qor::state {

std::vector<std::string> parse_path_list(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    if (text.front() != '(') {
        out.emplace_back(text);
        return out;
    }
    size_t at = 1;
    while (at < text.size()) {
        size_t open = text.find_first_of("'\"", at);
        if (open == std::string_view::npos) break;
        char quote = text[open];
        size_t start = open + 1, close = start;
        // A quote ends the name only before a blank, ')' or ',' or at the end of the text: ('it's'
        // 'b') gives it's and b.
        while (true) {
            close = text.find(quote, close);
            if (close == std::string_view::npos) break;
            char after = close + 1 < text.size() ? text[close + 1] : ' ';
            if (close + 1 >= text.size() || after == ' ' || after == ')' || after == ',') break;
            ++close;
        }
        // Without a closing quote the rest of the text is the last name.
        if (close == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            break;
        }
        out.emplace_back(text.substr(start, close - start));
        at = close + 1;
    }
    return out;
}

std::string path_templates(const std::vector<std::string> &directories) {
    std::string path;
    for (const std::string &d : directories) {
        path += d;
        path += "/?.lua;";
        path += d;
        path += "/?.luc;";
    }
    return path;
}

namespace {

void set_package_path(lua_State *L, const std::string &path) {
    lua_getglobal(L, "package");
    lua_pushlstring(L, path.data(), path.size());
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
}

}  // namespace

void set_module_path(lua_State *L, qor_session *top_handle, qor_pool *) {
    std::string text;
    bool found = logical_name_path("LUAPATH ", top_handle, text) ||
                 logical_name_path("RISKEXEC", top_handle, text) ||
                 host::host_getenv_text("QORLUA", text);
    if (found) {
        std::vector<std::string> directories = parse_path_list(text);
        // A list with no quoted name, such as (), yields no directory, and LUA_PATH is tried next.
        if (!directories.empty()) {
            set_package_path(L, path_templates(directories));
            return;
        }
    }
    if (host::host_getenv_text("LUA_PATH", text)) set_package_path(L, text);
}

}  // namespace qor::state
