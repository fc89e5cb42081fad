#include "procs/input_data_set.h"

#include "kernel/names.h"
#include "lang/language.h"

namespace qor::procs {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the value of DATA= starts in the statement; npos when DATA= is not
// there. Quoted text and parentheses are passed over.
size_t data_value_at(std::string_view statement) {
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < statement.size(); ++i) {
        char c = statement[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (depth != 0 || quote || (i > 0 && !blank(statement[i - 1]))) continue;
        if (!kernel::same_name(statement.substr(i, 4), "DATA")) continue;
        size_t eq = statement.find_first_not_of(" \t\r\n", i + 4);
        if (eq != std::string::npos && statement[eq] == '=') return eq + 1;
    }
    return std::string::npos;
}

// The name and its parenthesised options from `i`, up to the first blank
// outside them; empty when unbalanced or absent.
std::string data_value(std::string_view statement, size_t i) {
    std::string out;
    int depth = 0;
    char quote = 0;
    for (i = statement.find_first_not_of(" \t\r\n", i);
         i != std::string::npos && i < statement.size(); ++i) {
        char c = statement[i];
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
            continue;
        }
        if (depth == 0 && c == ';') break;
        if (depth == 0 && blank(c) && !out.empty()) {
            // A blank before "(" still belongs to the name's options.
            size_t next = statement.find_first_not_of(" \t\r\n", i);
            if (next == std::string::npos || statement[next] != '(') break;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        out += c;
    }
    if (depth != 0 || quote) out.clear();
    return out;
}

}  // namespace

bool input_data_set(std::string_view statement, std::string &data_set, std::string &error) {
    data_set.clear();
    size_t at = data_value_at(statement);
    if (at != std::string::npos) {
        data_set = data_value(statement, at);
        if (data_set.empty() || data_set[0] == '(') {
            error = "DATA= names no data set.";
            return false;
        }
        size_t paren = data_set.find('(');
        std::string name = data_set.substr(0, paren);
        while (!name.empty() && blank(name.back())) name.pop_back();
        if (kernel::upper_name(name) != "_LAST_") return true;
        data_set.erase(0, name.size());  // the options stay with the name _LAST_ stands for
    }
    std::string last = lang::Language::current().options().text("_LAST_");
    if (last.empty() || last == "_NULL_") {
        error =
            "No data set to read: DATA= is not given and no data set has been created "
            "in this session (_LAST_=_NULL_).";
        return false;
    }
    data_set.insert(0, last);
    return true;
}

}  // namespace qor::procs
