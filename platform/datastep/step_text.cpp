/*
 * Scans statement text character by character, with no tokenizer, and produces data set lists,
 * single option values, numbered names or rewritten expression text. The scanners step over quoted
 * text with skip_quoted(), so a bracket, comma or name inside quotes does not count as syntax.
 * Brackets are paired by matching(), and rewrite() calls itself on the text inside the array
 * subscripts and PUT or INPUT arguments it recognises. Nothing is kept between calls: results go
 * into strings and into the vectors the caller passes. Names are compared without regard to case.
 */
#include "datastep/step_text.h"

#include <algorithm>
#include <cctype>

namespace qor::datastep {

namespace {

bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

// The index after the quoted text starting at `at` (doubled quotes inside).
size_t skip_quoted(std::string_view s, size_t at) {
    // The character at `at` must be the opening quote, since it decides which quote closes the
    // text. For 'it''s' starting at 0 the doubled quote is stepped over as a pair and the answer
    // is 7, just past the last quote. Text that is not closed runs to the end of the string.
    char q = s[at];
    size_t i = at + 1;
    while (i < s.size()) {
        if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

// The index of the bracket closing the one at `at`, or npos.
size_t matching(std::string_view s, size_t at) {
    // One counter serves all three kinds of bracket. In "a(b(1),2)" from index 1 the depth goes 1,
    // 2, back to 1 at index 5, and reaches 0 at index 8, which is returned.
    int depth = 0;
    for (size_t i = at; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\'' || c == '"') {
            // One less than the index after the quotes, because the loop's own ++i supplies the
            // last step.
            i = skip_quoted(s, i) - 1;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') ++depth;
        else if ((c == ')' || c == ']' || c == '}') && --depth == 0) return i;
    }
    return std::string_view::npos;
}

bool same(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal is given only the start of `b` and would
    // otherwise read past a shorter text.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string upper(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    // The result is a view into the caller's characters, so it must not outlive them.
    return s;
}

bool is_valid_name(std::string_view name) {
    // The test for an empty name has to come before name[0] is read.
    if (name.empty() || name.size() > 32 || !name_start(name[0])) return false;
    return std::all_of(name.begin(), name.end(), name_char);
}

bool parse_data_set_list(std::string_view text, std::vector<DataSetSpec> &sets,
                         std::vector<std::pair<std::string, std::string>> &options,
                         std::string &error) {
    size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    };
    // Each pass takes one word and then looks past the blanks: an equals sign makes it a statement
    // option, anything else a data set. On an error the entries already added stay in `sets` and
    // `options`, so a caller should use them only after true.
    for (;;) {
        skip();
        if (i >= text.size()) return true;
        size_t start = i;
        while (i < text.size() && (name_char(text[i]) || text[i] == '.')) ++i;
        std::string_view word = text.substr(start, i - start);
        // An empty word means the text stands at a character that cannot be part of a name, such
        // as a stray parenthesis; without this exit the loop would never advance.
        if (word.empty()) {
            error = "Expected a data set name at \"" + std::string(trim(text.substr(start))) + "\"";
            return false;
        }
        size_t after = i;
        skip();
        if (i < text.size() && text[i] == '=') {
            // A statement option NAME=value.
            ++i;
            skip();
            size_t vstart = i;
            while (i < text.size() && (name_char(text[i]) || text[i] == '.')) ++i;
            // The name is checked here because the scan also accepts periods, so "lib.a=1" is
            // refused as an option although lib.a is a good data set name.
            if (i == vstart || !is_valid_name(word)) {
                error = "The option " + std::string(word) + "= needs a value";
                return false;
            }
            options.emplace_back(upper(word), std::string(text.substr(vstart, i - vstart)));
            continue;
        }
        i = after;
        DataSetSpec spec;
        spec.name = std::string(word);
        skip();
        if (i < text.size() && text[i] == '(') {
            size_t close = matching(text, i);
            if (close == std::string_view::npos) {
                error = "The options of " + spec.name + " have no closing parenthesis";
                return false;
            }
            // The parentheses are kept, which is the shape take_option() expects. For "b(keep=x)"
            // the bracket is at 1 and its partner at 8, so 8 characters are stored: "(keep=x)".
            spec.options = std::string(text.substr(i, close - i + 1));
            i = close + 1;
        }
        sets.push_back(std::move(spec));
    }
}

std::optional<std::string> take_option(std::string &options, std::string_view key) {
    // Anything shorter than a pair of parentheses holds no option.
    if (options.size() < 2) return std::nullopt;
    int depth = 0;
    for (size_t i = 0; i < options.size(); ++i) {
        char c = options[i];
        if (c == '\'' || c == '"') {
            i = skip_quoted(options, i) - 1;
            continue;
        }
        if (c == '(') { ++depth; continue; }
        if (c == ')') { --depth; continue; }
        // A key is looked for only directly inside the outer parentheses and only at the start of
        // a word, so the same word in a nested parenthesis, or as the tail of a longer name, is
        // passed over.
        if (depth != 1 || !name_start(c) || (i > 0 && name_char(options[i - 1]))) continue;
        size_t end = i;
        while (end < options.size() && name_char(options[end])) ++end;
        if (!same(std::string_view(options).substr(i, end - i), key)) {
            // Jumps to the last character of the word, so that ++i continues right behind it.
            i = end - 1;
            continue;
        }
        size_t eq = end;
        while (eq < options.size() && options[eq] == ' ') ++eq;
        // The key without an equals sign is just a name, perhaps one in another option's list, and
        // the search goes on.
        if (eq >= options.size() || options[eq] != '=') {
            i = end - 1;
            continue;
        }
        size_t v = eq + 1;
        while (v < options.size() && options[v] == ' ') ++v;
        size_t vend = v;
        while (vend < options.size() && name_char(options[vend])) ++vend;
        std::string value = options.substr(v, vend - v);
        // Key, sign and value leave together. With key IN, "(in=a keep=x)" has i = 1 and vend = 5;
        // it becomes "( keep=x)" and "a" is returned.
        options.erase(i, vend - i);
        if (trim(std::string_view(options).substr(1, options.size() - 2)).empty()) options.clear();
        return value;
    }
    return std::nullopt;
}

std::vector<std::string> expand_range(std::string_view from, std::string_view to) {
    auto split = [](std::string_view name, std::string_view &prefix, long &number) {
        size_t digits = name.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
        // A name needs a number at its end, and at most six digits of it, which keeps std::stol
        // well within range.
        if (digits == name.size() || name.size() - digits > 6) return false;
        prefix = name.substr(0, digits);
        number = std::stol(std::string(name.substr(digits)));
        return true;
    };
    std::string_view p1, p2;
    long a = 0, b = 0;
    std::vector<std::string> names;
    // Every refusal gives the same empty list, which callers treat as a bad range. The limit on b
    // - a bounds how many names one short text can produce.
    if (!split(from, p1, a) || !split(to, p2, b) || !same(p1, p2) || b < a || b - a > 100000) return names;
    // The prefix is spelled as in the first name: X1 to x3 gives X1, X2, X3.
    for (long n = a; n <= b; ++n) names.push_back(std::string(p1) + std::to_string(n));
    return names;
}

std::string element_function_name(std::string_view array) { return "_ELEMENT_" + upper(array); }

namespace {

// `statement`: the text is a whole statement, whose first word may be the
// PUT or INPUT statement rather than a call.
std::string rewrite(std::string_view text, const std::vector<std::pair<std::string, int>> &arrays,
                    std::vector<std::pair<std::string, bool>> *formats, bool statement) {
    // Copies the text from left to right and replaces only the forms it recognises. A form that
    // does not complete, for example one with no closing bracket, falls through to the plain copy
    // of its word at the end of the loop, and the scan then continues with what follows the word.
    std::string out;
    out.reserve(text.size() + 16);
    // Answers the entry rather than a yes or no, because DIM also needs the size held in it.
    auto is_array = [&](std::string_view name) {
        for (const auto &a : arrays)
            if (same(a.first, name)) return &a;
        return static_cast<const std::pair<std::string, int> *>(nullptr);
    };
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\'' || c == '"') {
            size_t end = skip_quoted(text, i);
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        // A letter after a name character or a period does not begin a word, so the second part of
        // "lib.a" is never taken for the array a.
        if (!name_start(c) || (i > 0 && (name_char(text[i - 1]) || text[i - 1] == '.'))) {
            out += c;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && name_char(text[end])) ++end;
        std::string_view word = text.substr(i, end - i);
        // FIRST.name and LAST.name
        if ((same(word, "FIRST") || same(word, "LAST")) && end + 1 < text.size() && text[end] == '.' &&
            name_start(text[end + 1])) {
            size_t stop = end + 1;
            while (stop < text.size() && name_char(text[stop])) ++stop;
            // first.x becomes 'FIRST.X'n; the upper case gives one spelling however the statement
            // wrote it.
            out += '\'';
            out += upper(text.substr(i, stop - i));
            out += "'n";
            i = stop;
            continue;
        }
        size_t next = end;
        while (next < text.size() && text[next] == ' ') ++next;
        bool opens = next < text.size() && (text[next] == '(' || text[next] == '[' || text[next] == '{');
        if (opens && is_array(word)) {
            size_t close = matching(text, next);
            if (close != std::string_view::npos) {
                out += element_function_name(word);
                out += '(';
                // Subscripts may hold array elements themselves: a{b{1}} becomes
                // _ELEMENT_A(_ELEMENT_B(1)).
                out += rewrite(text.substr(next + 1, close - next - 1), arrays, formats, false);
                out += ')';
                i = close + 1;
                continue;
            }
        }
        // DIM(array) is the array's size; PUT and INPUT take a format name.
        if (opens && text[next] == '(' && same(word, "DIM")) {
            size_t close = matching(text, next);
            if (close != std::string_view::npos) {
                if (const auto *array = is_array(trim(text.substr(next + 1, close - next - 1)))) {
                    out += std::to_string(array->second);
                    i = close + 1;
                    continue;
                }
            }
        }
        if (opens && text[next] == '(' && (same(word, "PUT") || same(word, "INPUT")) && (i > 0 || !statement)) {
            size_t close = matching(text, next);
            if (close != std::string_view::npos) {
                std::string_view inside = text.substr(next + 1, close - next - 1);
                int depth = 0;
                // The last comma outside round parentheses wins, so commas within the value, as in
                // put(max(a, b), 8.2), do not split it.
                size_t comma = std::string_view::npos;
                for (size_t k = 0; k < inside.size(); ++k) {
                    char d = inside[k];
                    if (d == '\'' || d == '"') {
                        k = skip_quoted(inside, k) - 1;
                        continue;
                    }
                    if (d == '(') ++depth;
                    else if (d == ')') --depth;
                    else if (d == ',' && depth == 0) comma = k;
                }
                if (comma != std::string_view::npos) {
                    std::string_view format = trim(inside.substr(comma + 1));
                    bool quoted = !format.empty() && (format[0] == '\'' || format[0] == '"');
                    std::string_view bare = quoted ? format.substr(1) : format;
                    // A $ informat yields text, so the call goes to a function of a different
                    // name: input(s, $5.) becomes _INPUTC(s, '$5.'), while put(x, 8.2) becomes
                    // PUT(x, '8.2').
                    bool text_informat = same(word, "INPUT") && !bare.empty() && bare[0] == '$';
                    out += text_informat ? "_INPUTC" : upper(word);
                    out += '(';
                    out += rewrite(inside.substr(0, comma), arrays, formats, false);
                    out += ", ";
                    if (formats && !bare.empty()) {
                        // The caller receives the format without quotes, whether or not it was
                        // written with them; the opening quote is already gone from `bare`, the
                        // closing one goes here.
                        std::string_view spec = quoted && bare.size() > 0 ? bare.substr(0, bare.size() - 1) : bare;
                        formats->emplace_back(std::string(spec), same(word, "INPUT"));
                    }
                    if (quoted) {
                        out += format;
                    } else {
                        out += '\'';
                        out += format;
                        out += '\'';
                    }
                    out += ')';
                    i = close + 1;
                    continue;
                }
            }
        }
        // Only the word is consumed, so the arguments of an ordinary function call are still
        // scanned by this same loop.
        out.append(word);
        i = end;
    }
    return out;
}

}  // namespace

std::string rewrite_expression_text(std::string_view text, const std::vector<std::pair<std::string, int>> &arrays,
                                    std::vector<std::pair<std::string, bool>> *formats) {
    return rewrite(text, arrays, formats, true);
}

}  // namespace qor::datastep
