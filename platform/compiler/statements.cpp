/*
 * Sorts the text of one statement into a StatementForm: which kind it is, and the pieces of text
 * that belong to it. classify_statement tests the keywords in a fixed order and falls back to
 * assignment, then sum, then a general form with keyword and rest. Nothing is parsed as an
 * expression here; conditions and values are cut out as trimmed text. The helpers find the cutting
 * points by scanning characters, most of them stepping over quoted text and brackets. split_list
 * and find_word are shared with other code and follow the same quoting rules.
 */
#include "compiler/statements.h"

#include <cctype>

namespace qor::compiler {

namespace {

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Compares without regard to case and without building the upper-case copies that upper() would.
bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The first word (letters, digits, underscores) of `s`.
std::string_view first_word(std::string_view s) {
    // Stays 0 when `s` starts with another character, such as a bracket or a quote, and the word
    // is then empty. A word may start with a digit, so callers that need a name test for that
    // themselves.
    size_t n = 0;
    while (n < s.size() && is_name_char(s[n])) ++n;
    return s.substr(0, n);
}

// The "=" of an assignment: outside quotes and brackets, not part of a
// comparison operator.
size_t assignment_equals(std::string_view s) {
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            // A doubled quote inside a text needs no special case: 'it''s' closes and opens again
            // at once, with nothing between to misread.
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        else if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') --depth;
        else if (c == '=' && depth == 0) {
            char before = i ? s[i - 1] : ' ';
            // A comparison at the outer level ends the search with npos instead of being skipped:
            // "a <= b" has no assignment. In "x = a = b" the first "=" is taken and "a = b" is the
            // value.
            if (before == '<' || before == '>' || before == '^' || before == '~' || before == '!' ||
                before == '=')
                return std::string_view::npos;
            if (i + 1 < s.size() && s[i + 1] == '=') return std::string_view::npos;
            return i;
        }
    }
    return std::string_view::npos;
}

// A parenthesised condition that is the whole of `s`.
bool parenthesised(std::string_view s, std::string &out) {
    s = trim(s);
    if (s.size() < 2 || s.front() != '(' || s.back() != ')') return false;
    out = std::string(trim(s.substr(1, s.size() - 2)));
    // Empty parentheses count as no condition, so DO WHILE () is refused.
    return !out.empty();
}

bool valid_target(std::string_view t) {
    std::string_view name = first_word(t);
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    // What follows the name must be empty or bracketed. "x y" is therefore no target, which is how
    // classify_statement tells options from assignments.
    std::string_view after = trim(t.substr(name.size()));
    return after.empty() || (after.front() == '[' && after.back() == ']') ||
           (after.front() == '{' && after.back() == '}') || (after.front() == '(' && after.back() == ')');
}

// The index of the ")" that closes the "(" `s` starts with, or npos.
size_t matching_parenthesis(std::string_view s) {
    if (s.empty() || s.front() != '(') return std::string_view::npos;
    // Counting the depth finds the partner of the first "(", not merely the next ")": for "((a) +
    // b) c" the result is 8. Parentheses inside quotes are not counted.
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        else if (c == '(') ++depth;
        else if (c == ')' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// The "+" of a sum statement "target + value": right after a variable or
// an array element at the start of the statement.
size_t sum_plus(std::string_view s) {
    std::string_view name = first_word(s);
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return std::string_view::npos;
    size_t at = name.size();
    while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    if (at < s.size() && (s[at] == '[' || s[at] == '{' || s[at] == '(')) {
        char open = s[at], close = open == '[' ? ']' : open == '{' ? '}' : ')';
        size_t end = s.find(close, at);
        if (end == std::string_view::npos) return std::string_view::npos;
        at = end + 1;
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    }
    // For "total + x" the result is 6, the position of the "+". Any other character there, as in
    // "total - x", gives npos.
    return at < s.size() && s[at] == '+' ? at : std::string_view::npos;
}

}  // namespace

std::vector<std::string> split_list(std::string_view text) {
    std::vector<std::string> parts;
    int depth = 0;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // An imaginary comma past the end closes the last part, so an empty text gives one empty
        // part and "a,,b" three parts with an empty one in the middle.
        char c = i < text.size() ? text[i] : ',';
        if (quote) {
            if (c == quote) quote = 0;
            // At the end the code goes on even inside an open quote, so that the last part is
            // still added.
            if (i < text.size()) continue;
        }
        if (c == '\'' || c == '"') quote = c;
        else if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') --depth;
        else if (c == ',' && (depth == 0 || i == text.size())) {
            parts.emplace_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

size_t find_word(std::string_view text, std::string_view word, size_t from) {
    int depth = 0;
    char quote = 0;
    // The scan starts at 0 even when `from` is larger, because the quote and bracket depth at
    // `from` depend on all the text before it.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') { quote = c; continue; }
        if (c == '(' || c == '[' || c == '{') { ++depth; continue; }
        if (c == ')' || c == ']' || c == '}') { --depth; continue; }
        if (i < from || depth != 0) continue;
        // The word must stand alone: TO is not found in "total" or "into".
        if (i > 0 && is_name_char(text[i - 1])) continue;
        if (i + word.size() > text.size() || !same_word(text.substr(i, word.size()), word)) continue;
        if (i + word.size() < text.size() && is_name_char(text[i + word.size()])) continue;
        return i;
    }
    return std::string_view::npos;
}

bool classify_statement(std::string_view text, StatementForm &out, std::string &error) {
    // On failure `error` is set and `out` may be partly filled; on success `error` is left alone.
    // An empty statement succeeds with the default form.
    out = StatementForm{};
    text = trim(text);
    if (text.empty()) return true;
    std::string keyword = upper(first_word(text));
    std::string_view after = trim(text.substr(keyword.size()));

    if (keyword == "IF") {
        // The search starts after the two letters of IF. In "IF a THEN x = 1" it finds 5, which
        // gives the condition "a" and the statement "x = 1". Without THEN the whole rest is the
        // condition of a subsetting IF.
        size_t then = find_word(text, "THEN", 2);
        if (then == std::string_view::npos) {
            out.form = Form::subsetting_if;
            out.first = std::string(after);
            if (out.first.empty()) {
                error = "IF needs a condition";
                return false;
            }
            return true;
        }
        out.form = Form::if_then;
        out.first = std::string(trim(text.substr(2, then - 2)));
        out.second = std::string(trim(text.substr(then + 4)));
        if (out.first.empty()) {
            error = "IF needs a condition";
            return false;
        }
        return true;
    }
    if (keyword == "ELSE") {
        out.form = Form::else_branch;
        // The branch is kept as text, so in "ELSE IF a THEN b" the inner IF is not classified
        // here.
        out.second = std::string(after);
        return true;
    }
    // Only a bare END closes a block; "END = 1" goes on to be an assignment.
    if (keyword == "END" && after.empty()) {
        out.form = Form::end_block;
        return true;
    }
    // "RETURN = 5" assigns to a variable of that name, while "RETURN x + 1" and "RETURN (a = b)"
    // return a value.
    if (keyword == "RETURN" && (after.empty() || after.front() == '(' || assignment_equals(text) == std::string_view::npos)) {
        out.form = Form::return_value;
        out.first = std::string(after);
        return true;
    }
    if (keyword == "DO") {
        if (after.empty()) {
            out.form = Form::do_block;
            return true;
        }
        std::string_view second = first_word(after);
        if (same_word(second, "WHILE") || same_word(second, "UNTIL")) {
            out.form = same_word(second, "WHILE") ? Form::do_while : Form::do_until;
            if (!parenthesised(after.substr(second.size()), out.first)) {
                error = "DO " + upper(second) + " needs a condition in parentheses";
                return false;
            }
            return true;
        }
        size_t eq = assignment_equals(after);
        // find_word ignores a TO inside quotes or brackets. For "i = 1 TO 10 BY 2" the positions
        // are eq 2, to 6 and by 12, which cut out "i", "1", "10" and "2".
        size_t to = find_word(after, "TO");
        if (eq == std::string_view::npos || to == std::string_view::npos || to < eq) {
            error = "DO needs WHILE, UNTIL or name = start TO stop";
            return false;
        }
        out.form = Form::do_iterative;
        out.target = std::string(trim(after.substr(0, eq)));
        out.first = std::string(trim(after.substr(eq + 1, to - eq - 1)));
        size_t by = find_word(after, "BY", to);
        size_t stop_end = by == std::string_view::npos ? after.size() : by;
        out.second = std::string(trim(after.substr(to + 2, stop_end - to - 2)));
        if (by != std::string_view::npos) out.third = std::string(trim(after.substr(by + 2)));
        // The loop variable must be a plain name, so an array element is refused. A BY with
        // nothing after it is an error, but a missing BY is allowed and leaves `third` empty.
        if (first_word(out.target) != out.target || out.target.empty() || out.first.empty() ||
            out.second.empty() || (by != std::string_view::npos && out.third.empty())) {
            error = "DO name = start TO stop [BY step] is incomplete";
            return false;
        }
        return true;
    }
    // SELECT, WHEN and OTHERWISE followed by "=" are assignments to variables of those names.
    bool assigns = !after.empty() && after.front() == '=' && (after.size() < 2 || after[1] != '=');
    if (keyword == "SELECT" && !assigns) {
        out.form = Form::select_block;
        // SELECT without an expression is valid and leaves `first` empty.
        if (!after.empty() && !parenthesised(after, out.first)) {
            error = "SELECT takes an expression in parentheses";
            return false;
        }
        return true;
    }
    if (keyword == "WHEN" && !assigns) {
        // The matching parenthesis separates the values from the statement: "WHEN (1, 2) x = 3"
        // gives "1, 2" and "x = 3".
        size_t close = matching_parenthesis(after);
        if (close == std::string_view::npos) {
            error = "WHEN needs its values in parentheses";
            return false;
        }
        out.form = Form::when_branch;
        out.first = std::string(trim(after.substr(1, close - 1)));
        out.second = std::string(trim(after.substr(close + 1)));
        if (out.first.empty()) {
            error = "WHEN needs at least one value";
            return false;
        }
        return true;
    }
    if (keyword == "OTHERWISE" && !assigns) {
        out.form = Form::otherwise_branch;
        out.second = std::string(after);
        return true;
    }
    if ((keyword == "LEAVE" || keyword == "CONTINUE") && after.empty()) {
        out.form = keyword == "LEAVE" ? Form::leave_loop : Form::continue_loop;
        return true;
    }
    size_t eq = assignment_equals(text);
    // "word rest=value" is a keyword statement with options, not an assignment.
    bool keyword_with_options = eq != std::string_view::npos && !keyword.empty() &&
                                !std::isdigit(static_cast<unsigned char>(keyword[0])) &&
                                !valid_target(trim(text.substr(0, eq))) && text.size() > keyword.size() &&
                                std::isspace(static_cast<unsigned char>(text[keyword.size()]));
    // "SET a end=b" is passed over here, because "SET a end" is no target and a blank follows the
    // first word. "n + x = 1" is passed over for the same reason and becomes a sum that adds "x =
    // 1". "a+b = 3" has no blank after "a", so it stays an assignment and fails on its target.
    if (eq != std::string_view::npos && !keyword_with_options) {
        out.form = Form::assignment;
        out.target = std::string(trim(text.substr(0, eq)));
        out.first = std::string(trim(text.substr(eq + 1)));
        if (!valid_target(out.target)) {
            error = "The target of an assignment must be a variable or an array element";
            return false;
        }
        if (out.first.empty()) {
            error = "The assignment has no value";
            return false;
        }
        return true;
    }
    // Reached when the text starts with something other than a letter, digit or underscore and
    // holds no assignment.
    if (keyword.empty()) {
        error = "The statement is not valid";
        return false;
    }
    size_t plus = sum_plus(text);
    if (plus != std::string_view::npos) {
        out.form = Form::sum;
        out.target = std::string(trim(text.substr(0, plus)));
        out.first = std::string(trim(text.substr(plus + 1)));
        if (out.first.empty()) {
            error = "The sum statement has no value to add";
            return false;
        }
        return true;
    }
    out.form = Form::other;
    // Set only for this form, in upper case; `rest` keeps its original case.
    out.keyword = keyword;
    out.rest = std::string(after);
    return true;
}

}  // namespace qor::compiler
