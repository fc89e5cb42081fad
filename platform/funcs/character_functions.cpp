// Character functions on exact texts: case, substrings, lengths, blanks,
// COMPRESS, REPEAT, REVERSE, TRANSLATE, TRANWRD, QUOTE and DEQUOTE.
// Results go straight into the caller's result buffer and are cut to it
// (with the condition QOR_RESULT_TRUNCATED).

#include <cctype>
#include <cmath>
#include <cstring>

#include "funcs/arguments.h"
#include "funcs/routine_table.h"

namespace qor::funcs {

namespace {

qor_status fn_upcase(const void *in, void *out) {
    Arguments a(in);
    TextResult r(out);
    for (char c : a.text(0)) r.append(ascii_upper(c));
    return r.status();
}

qor_status fn_lowcase(const void *in, void *out) {
    Arguments a(in);
    TextResult r(out);
    for (char c : a.text(0)) r.append(ascii_lower(c));
    return r.status();
}

// Words start after a delimiter (by default blank, "/", "-", "(", "." and
// tab): their first letter upper case, the rest lower case.
qor_status fn_propcase(const void *in, void *out) {
    Arguments a(in);
    std::string_view delimiters = a.count() > 1 ? a.text(1) : std::string_view(" /-(.\t");
    TextResult r(out);
    bool start = true;
    for (char c : a.text(0)) {
        r.append(start ? ascii_upper(c) : ascii_lower(c));
        start = delimiters.find(c) != std::string_view::npos;
    }
    return r.status();
}

// SUBSTR(text, position [, length]); a position outside the text or a
// negative length is a domain error with an empty result.
qor_status fn_substr(const void *in, void *out) {
    Arguments a(in);
    std::string_view s = a.text(0);
    double position = a.number(1);
    double length = a.count() > 2 ? a.number(2) : static_cast<double>(s.size());
    TextResult r(out);
    if (is_missing(position) || is_missing(length)) return QOR_OK;
    position = std::floor(position);
    length = std::floor(length);
    if (position < 1 || position > static_cast<double>(s.size()) || length < 0)
        return QOR_INVALID_ARGUMENT_VALUE;
    size_t start = static_cast<size_t>(position) - 1;
    r.append(
        s.substr(start, static_cast<size_t>(std::fmin(length, static_cast<double>(s.size())))));
    return r.status();
}

// LENGTH: up to the last non-blank, 1 for a blank text; LENGTHN: 0 then.
qor_status fn_length(const void *in, void *out) {
    size_t n = trim_right(Arguments(in).text(0)).size();
    return put_number(out, n ? static_cast<double>(n) : 1.0);
}
qor_status fn_lengthn(const void *in, void *out) {
    return put_number(out, static_cast<double>(trim_right(Arguments(in).text(0)).size()));
}
// LENGTHC counts trailing blanks too. A host field is never empty, so an
// empty value from compiled code is one blank; marked (exact) texts are
// counted as they are.
qor_status fn_lengthc(const void *in, void *out) {
    Arguments a(in);
    size_t n = a.text(0).size();
    if (n == 0 && !a.is_marked(0)) n = 1;
    return put_number(out, static_cast<double>(n));
}

qor_status fn_trim(const void *in, void *out) {
    return put_text(out, trim_right(Arguments(in).text(0)));
}
qor_status fn_strip(const void *in, void *out) {
    return put_text(out, trim(Arguments(in).text(0)));
}

// LEFT moves leading blanks to the end, RIGHT trailing blanks to the front.
qor_status fn_left(const void *in, void *out) {
    std::string_view s = Arguments(in).text(0);
    std::string_view body = trim_left(s);
    TextResult r(out);
    r.append(body);
    for (size_t i = body.size(); i < s.size(); ++i) r.append(' ');
    return r.status();
}
qor_status fn_right(const void *in, void *out) {
    std::string_view s = Arguments(in).text(0);
    std::string_view body = trim_right(s);
    TextResult r(out);
    for (size_t i = body.size(); i < s.size(); ++i) r.append(' ');
    r.append(body);
    return r.status();
}

// COMPRESS(text [, characters [, modifiers]]): removes blanks, or the
// characters given, or the classes of the modifiers (a letters, d digits,
// s space characters, p punctuation, u upper case, l lower case); i
// ignores case, k keeps the selected characters instead.
qor_status fn_compress(const void *in, void *out) {
    Arguments a(in);
    std::string_view chars = a.count() > 1 ? a.text(1) : std::string_view();
    std::string_view modifiers = a.count() > 2 ? a.text(2) : std::string_view();
    bool has = false, keep = false, ignore_case = false, alpha = false, digit = false,
         space = false, punct = false, upper = false, lower = false;
    for (char m : modifiers) {
        switch (ascii_lower(m)) {
            case 'a':
                alpha = has = true;
                break;
            case 'd':
                digit = has = true;
                break;
            case 's':
                space = has = true;
                break;
            case 'p':
                punct = has = true;
                break;
            case 'u':
                upper = has = true;
                break;
            case 'l':
                lower = has = true;
                break;
            case 'k':
                keep = true;
                break;
            case 'i':
                ignore_case = true;
                break;
            default:
                break;
        }
    }
    bool default_blank = a.count() < 2 && !has;
    auto selected = [&](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        if (default_blank) return c == ' ';
        if (alpha && std::isalpha(u)) return true;
        if (digit && std::isdigit(u)) return true;
        if (space && std::isspace(u)) return true;
        if (punct && std::ispunct(u)) return true;
        if (upper && std::isupper(u)) return true;
        if (lower && std::islower(u)) return true;
        for (char k : chars)
            if (k == c || (ignore_case && ascii_upper(k) == ascii_upper(c))) return true;
        return false;
    };
    TextResult r(out);
    for (char c : a.text(0))
        if (selected(c) == keep) r.append(c);
    return r.status();
}

// REPEAT(text, n): the text n + 1 times.
qor_status fn_repeat(const void *in, void *out) {
    Arguments a(in);
    double n = a.number(1);
    TextResult r(out);
    if (is_missing(n)) return QOR_OK;
    if (n < 0) return QOR_INVALID_ARGUMENT_VALUE;
    std::string_view s = a.text(0);
    if (s.empty()) return QOR_OK;
    for (double i = 0; i <= std::floor(n) && r.status() == QOR_OK; ++i) r.append(s);
    return r.status();
}

qor_status fn_reverse(const void *in, void *out) {
    std::string_view s = Arguments(in).text(0);
    TextResult r(out);
    for (size_t i = s.size(); i > 0; --i) r.append(s[i - 1]);
    return r.status();
}

// TRANSLATE(text, to1, from1 [, to2, from2 ...]): each character of a
// "from" text becomes the character at its place in the "to" text, a
// blank when "to" is shorter. Earlier pairs win.
qor_status fn_translate(const void *in, void *out) {
    Arguments a(in);
    TextResult r(out);
    for (char c : a.text(0)) {
        char mapped = c;
        for (int i = 1; i + 1 < a.count(); i += 2) {
            std::string_view to = a.text(i), from = a.text(i + 1);
            size_t at = from.find(c);
            if (at == std::string_view::npos) continue;
            mapped = at < to.size() ? to[at] : ' ';
            break;
        }
        r.append(mapped);
    }
    return r.status();
}

// TRANWRD(text, target, replacement): every occurrence, left to right.
qor_status fn_tranwrd(const void *in, void *out) {
    Arguments a(in);
    std::string_view s = a.text(0), target = a.text(1), replacement = a.text(2);
    TextResult r(out);
    if (target.empty()) {
        r.append(s);
        return r.status() ? r.status() : QOR_INVALID_ARGUMENT_VALUE;
    }
    size_t at = 0;
    for (size_t found; (found = s.find(target, at)) != std::string_view::npos;
         at = found + target.size()) {
        r.append(s.substr(at, found - at));
        r.append(replacement);
    }
    r.append(s.substr(at));
    return r.status();
}

// QUOTE(text [, quote]): the quote character (double by default) around
// the text without trailing blanks, inner quotes doubled.
qor_status fn_quote(const void *in, void *out) {
    Arguments a(in);
    char q = '"';
    if (a.count() > 1 && !a.text(1).empty()) q = a.text(1)[0];
    TextResult r(out);
    r.append(q);
    for (char c : trim_right(a.text(0))) {
        r.append(c);
        if (c == q) r.append(q);
    }
    r.append(q);
    return r.status();
}

// DEQUOTE: a text that starts with a quote loses it, its matching closing
// quote and what follows that; doubled inner quotes become single.
qor_status fn_dequote(const void *in, void *out) {
    std::string_view s = Arguments(in).text(0);
    TextResult r(out);
    if (s.empty() || (s[0] != '"' && s[0] != '\'')) {
        r.append(s);
        return r.status();
    }
    char q = s[0];
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                r.append(q);
                ++i;
                continue;
            }
            break;
        }
        r.append(s[i]);
    }
    return r.status();
}

constexpr uint32_t kText = QOR_FUNC_CHAR_RESULT | QOR_FUNC_NIL_AS_EMPTY;
constexpr uint32_t kCount = QOR_FUNC_NIL_AS_EMPTY;
const uint32_t kOneText = arg_types({C});
const uint32_t kTextNumbers = arg_types({C, N});

const FunctionDef kCharacterFunctions[] = {
    {"UPCASE", 1, 1, kText, kOneText, fn_upcase},
    {"LOWCASE", 1, 1, kText, kOneText, fn_lowcase},
    {"PROPCASE", 1, 2, kText, kOneText, fn_propcase},
    {"SUBSTR", 2, 3, kText, kTextNumbers, fn_substr},
    {"LENGTH", 1, 1, kCount, kOneText, fn_length},
    {"LENGTHN", 1, 1, kCount, kOneText, fn_lengthn},
    {"LENGTHC", 1, 1, kCount | QOR_FUNC_MARK_ARGS, kOneText, fn_lengthc},
    {"TRIM", 1, 1, kText, kOneText, fn_trim},
    {"STRIP", 1, 1, kText, kOneText, fn_strip},
    {"LEFT", 1, 1, kText, kOneText, fn_left},
    {"RIGHT", 1, 1, kText, kOneText, fn_right},
    {"COMPRESS", 1, 3, kText, kOneText, fn_compress},
    {"REPEAT", 2, 2, kText, kTextNumbers, fn_repeat},
    {"REVERSE", 1, 1, kText, kOneText, fn_reverse},
    {"TRANSLATE", 3, 0, kText | QOR_FUNC_ODD_ARGS, kOneText, fn_translate},
    {"TRANWRD", 3, 3, kText, kOneText, fn_tranwrd},
    {"QUOTE", 1, 2, kText, kOneText, fn_quote},
    {"DEQUOTE", 1, 1, kText, kOneText, fn_dequote},
};

}  // namespace

std::span<const FunctionDef> character_functions() {
    return kCharacterFunctions;
}

}  // namespace qor::funcs
