/*
 * Reads the header statement of a function or subroutine into a Header. split_header() cuts the
 * statement into name, argument list and trailing result type; defined_name() needs only the name,
 * while read_header() goes on to parse the other two. It fills the argument records and the
 * signature's parameters in step, and mark_outputs() relies on their equal indexes to flag outputs
 * named in the body. On failure the header may be left partly filled.
 */
#include "zunc/definition.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "kernel/names.h"

namespace qor::zunc {

namespace {

// A string of blanks finds no first character and gives an empty result. For "  ab " a is 2 and b
// is 3, so two characters are kept.
std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Accepts 1 to 32 letters, digits or underscores, not starting with a digit. The casts matter
// because the character tests are undefined for negative values.
bool valid_name(const std::string &s) {
    if (s.empty() || s.size() > 32 || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// After the keyword: the name and the text inside the parentheses.
bool split_header(const std::string &text, std::string &name, std::string &inside,
                  std::string &after) {
    // From "function f(a, b$) $ 20" come the name F, the inside "a, b$" and the rest "$ 20". The
    // last closing parenthesis ends the list, so any earlier one stays inside and fails the name
    // check later.
    const std::string statement = trim(text);
    size_t space = statement.find_first_of(" \t\n");
    if (space == std::string::npos) return false;
    std::string rest = trim(statement.substr(space));
    size_t open = rest.find('('), close = rest.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    name = kernel::upper_name(trim(rest.substr(0, open)));
    inside = rest.substr(open + 1, close - open - 1);
    after = trim(rest.substr(close + 1));
    return valid_name(name);
}

// "name[*]" or "name{*}", blanks allowed before the brackets.
bool is_array_item(const std::string &item) {
    // Four characters leave at least one for the name before the brackets.
    if (item.size() < 4) return false;
    std::string tail = item.substr(item.size() - 3);
    return tail == "[*]" || tail == "{*}";
}

// The arguments that OUTARGS statements name become output arguments.
// Names that are no argument are left to the statement compiler, which
// reports them with their line.
void mark_outputs(const Definition &definition, Header &header) {
    for (size_t s = 1; s < definition.statements.size(); ++s) {
        std::string text = trim(definition.statements[s].text);
        // The size test comes first because text[7] is read. The blank required there keeps a
        // longer word that begins with OUTARGS from matching.
        if (text.size() < 8 || !kernel::same_name(text.substr(0, 7), "OUTARGS") ||
            !std::isspace(static_cast<unsigned char>(text[7])))
            continue;
        for (char &c : text)
            if (c == ',') c = ' ';
        size_t at = 7;
        // In "outargs a,b", now "outargs a b", the scan takes a at 8 and b at 10, then stops at
        // the end of the text.
        while ((at = text.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
            size_t end = text.find_first_of(" \t\r\n", at);
            std::string name = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end;
            // Recorded even when no argument has this name.
            header.outargs.push_back(name);
            for (size_t i = 0; i < header.arguments.size(); ++i) {
                if (!kernel::same_name(header.signature.parameters[i].name, name)) continue;
                header.arguments[i].flags |= QOR_ZUNC_OUTPUT;
                header.signature.parameters[i].is_output = true;
            }
        }
    }
}

}  // namespace

// Empty when the header cannot be split; the argument list is not checked here.
std::string defined_name(const std::string &statement) {
    std::string name, inside, after;
    return split_header(statement, name, inside, after) ? name : std::string();
}

bool read_header(const Definition &definition, Header &out, std::string &error) {
    out = Header{};
    const std::string &statement = definition.statements.at(0).text;
    std::string name, inside, after;
    if (!split_header(statement, name, inside, after)) {
        error = "The " + std::string(definition.subroutine ? "SUBROUTINE" : "FUNCTION") +
                " statement needs a name and its arguments in parentheses";
        return false;
    }
    out.signature.name = name;
    out.signature.returns_value = !definition.subroutine;
    size_t at = 0;
    std::string list = trim(inside);
    // An empty list has no items, but "a," has two: after the comma at equals the size 2, so one
    // more pass reads an empty item, which is refused as a name.
    while (!list.empty() && at <= list.size()) {
        size_t comma = list.find(',', at);
        std::string item = trim(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        at = comma == std::string::npos ? list.size() + 1 : comma + 1;
        qor_zunc_argument arg{};
        compiler::Parameter p;
        arg.kind = 's';
        arg.element = 'n';
        // Brackets and '$' exclude each other: "x$[*]" loses its brackets, and the '$' left over
        // fails the name check.
        if (is_array_item(item)) {
            arg.kind = 'm';
            p.is_array = true;
            item = trim(item.substr(0, item.size() - 3));
        } else if (!item.empty() && item.back() == '$') {
            arg.element = 'c';
            p.is_text = true;
            item = trim(item.substr(0, item.size() - 1));
        }
        if (!valid_name(item)) {
            error = "The argument \"" + item + "\" of " + name + " is not a valid name";
            return false;
        }
        // The record was zeroed, so stopping one short of the field keeps the terminator. The
        // parameter below keeps the name as written.
        std::strncpy(arg.name, kernel::upper_name(item).c_str(), sizeof arg.name - 1);
        p.name = item;
        out.arguments.push_back(arg);
        out.signature.parameters.push_back(p);
    }
    // Runs once the whole list is known, as outputs are matched against it by name.
    mark_outputs(definition, out);
    if (out.arguments.size() > 50) {
        error = "A function takes at most 50 arguments";
        return false;
    }
    if (!after.empty()) {
        if (definition.subroutine) {
            error = "A subroutine has no result type";
            return false;
        }
        if (after[0] == '$') {
            out.signature.returns_text = true;
            after = trim(after.substr(1));
        }
        if (!after.empty()) {
            char *end = nullptr;
            long length = std::strtol(after.c_str(), &end, 10);
            // A length needs the '$' before it and nothing after it: "$ 20" gives 20, while "20"
            // and "$ 20x" are refused. A lone '$' never gets here and leaves result_length at its
            // default.
            if (!out.signature.returns_text || *end || length < 1 || length > compiler::kLongestText) {
                error = "The result type \"" + trim(statement.substr(statement.find(')') + 1)) +
                        "\" of " + name + " is not valid";
                return false;
            }
            out.signature.result_length = static_cast<int32_t>(length);
        }
    }
    return true;
}

}  // namespace qor::zunc
