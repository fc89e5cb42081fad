/*
 * Lua-style patterns are matched by backtracking over characters of a host string handle.
 * match_here walks the pattern one item at a time and calls itself through the capture and repeat
 * helpers, which pass it the rest of the pattern, so one true result carries the final end
 * position back through them. MatchState carries the captures, their level and the remaining
 * depth; a helper that changes a capture undoes the change when the rest fails. The state must be
 * fresh for each try, as begin_try makes it, and after a success push_captures turns the captures
 * into Lua values.
 */
#include "lualib/pattern_matcher.h"

#include <cstring>

#include "host/string.h"
#include "lualib/string_library.h"

namespace qor::lualib {

namespace {

constexpr char kEscape = '%';

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
unsigned char lower_ascii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}
bool is_upper_ascii(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}

// Needs a position inside the text: a negative offset marks the end, so callers test the offset
// first.
unsigned char current_byte(const qor_string_position &s) {
    return static_cast<unsigned char>(s.text[s.offset]);
}

// Guards byte comparisons: without it a pattern byte could match the first byte of a wider
// character.
bool single_byte(MatchState &ms, const qor_string_position &s) {
    return host::host_str_char_width(ms.handle, &s) == 1;
}

void next(MatchState &ms, qor_string_position &s) {
    host::host_str_next(ms.handle, &s);
}

// The host judges the whole character at `s`; `c` is its first byte and serves just for "%z" and
// for escaped literals. The letter is lowered to pick the class, and an upper-case letter then
// inverts the answer, so "%D" takes what "%d" refuses.
bool match_class(MatchState &ms, const qor_string_position &s, unsigned char c, unsigned char cl) {
    qor_string_handle *h = ms.handle;
    bool result;
    switch (lower_ascii(cl)) {
        case 'a':
            result = host::host_str_is_alpha_class(h, &s, 259);
            break;
        case 'w':
            result = host::host_str_is_alpha_class(h, &s, 263);
            break;
        case 'p':
            result = host::host_str_is_alpha_class(h, &s, 16);
            break;
        case 'l':
            result = host::host_str_is_case_class(h, &s, 2);
            break;
        case 'u':
            result = host::host_str_is_case_class(h, &s, 1);
            break;
        case 'd':
            result = host::host_str_is_digit_class(h, &s, 4);
            break;
        case 'c':
            result = host::host_str_is_digit_class(h, &s, 64);
            break;
        case 's':
            result = host::host_str_is_space_class(h, &s, 40);
            break;
        case 'x':
            result = host::host_str_is_xdigit_class(h, &s, 128);
            break;
        case 'z':
            result = c == 0 && single_byte(ms, s);
            break;
        default:
            // An escaped character that names no class stands for itself. It returns here to skip
            // the inversion below, so an upper-case letter without a class is still a plain
            // literal.
            return c == cl && single_byte(ms, s);
    }
    return is_upper_ascii(cl) ? !result : result;
}

// A set [p, ec] where ec is its closing "]".
bool match_set(MatchState &ms, const qor_string_position &s, unsigned char c, const char *p,
               const char *ec) {
    // The value to return on a hit; "^" flips it. For "[^%d]" a digit returns false at once, and a
    // character that hits no member falls through to `!found`, which is true.
    bool found = true;
    if (*(p + 1) == '^') {
        found = false;
        ++p;
    }
    // Members and ranges compare the byte of a single-byte character only.
    int single = -1;  // not known yet
    // Asks the host for the width once at most per set, and not before a byte has compared equal
    // or in range.
    auto is_single = [&] {
        if (single < 0) single = single_byte(ms, s) ? 1 : 0;
        return single == 1;
    };
    // The increment comes before the test, so the first member is read even when it is "]";
    // class_end has already placed `ec` beyond it.
    while (++p < ec) {
        if (*p == kEscape) {
            ++p;
            if (match_class(ms, s, c, static_cast<unsigned char>(*p))) return found;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            // A "-" makes a range only with a member after it: "[a-c]" spans a to c, while in
            // "[a-]" the "-" is next to `ec` and is compared as a literal.
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p) &&
                is_single())
                return found;
        } else if (static_cast<unsigned char>(*p) == c && is_single()) {
            return found;
        }
    }
    return !found;
}

// Tests one item [p, ep) against one character without moving; the caller steps on. The end of the
// text matches no item, not even ".", and must be ruled out before the byte is read.
bool single_match(MatchState &ms, const qor_string_position &s, const char *p, const char *ep) {
    if (s.offset < 0) return false;
    unsigned char c = current_byte(s);
    switch (*p) {
        case '.':
            return true;
        case kEscape:
            return match_class(ms, s, c, static_cast<unsigned char>(*(p + 1)));
        case '[':
            return match_set(ms, s, c, p, ep - 1);
        default:
            return static_cast<unsigned char>(*p) == c && single_byte(ms, s);
    }
}

// Returns the place just after one item, where a quantifier may stand. It also checks that the
// item is complete, which lets single_match and match_set read it without bounds checks of their
// own.
const char *class_end(MatchState &ms, const char *p) {
    switch (*p++) {
        case kEscape:
            if (p >= ms.pattern_end) luaL_error(ms.L, "malformed pattern (ends with '%%')");
            return p + 1;
        case '[':
            if (*p == '^') ++p;
            // The first member is consumed before the test for "]", so "[]]" is a set holding "]".
            // An escape takes the next character along, so "%]" does not close the set.
            do {
                if (p >= ms.pattern_end) luaL_error(ms.L, "malformed pattern (missing ']')");
                if (*(p++) == kEscape && p < ms.pattern_end) ++p;
            } while (*p != ']');
            return p + 1;
        default:
            return p;
    }
}

// `p` points at the two delimiters after "%b". With "()" on "(a(b)c)d" the depth goes 1, 2, 1, 0
// and `*end` lands on "d". Text that ends before the depth reaches 0 is no match.
bool match_balance(MatchState &ms, const qor_string_position &s, const char *p,
                   qor_string_position *end) {
    if (p + 1 >= ms.pattern_end) luaL_error(ms.L, "unbalanced pattern");
    if (s.offset < 0 || current_byte(s) != static_cast<unsigned char>(*p) || !single_byte(ms, s))
        return false;
    auto open = static_cast<unsigned char>(p[0]), close = static_cast<unsigned char>(p[1]);
    int depth = 1;
    qor_string_position at = s;
    next(ms, at);
    while (at.offset >= 0) {
        unsigned char c = current_byte(at);
        if ((c == close || c == open) && single_byte(ms, at)) {
            // Closing is tested before opening, so equal delimiters work: in "%b''" the second
            // quote ends the match instead of nesting deeper.
            if (c == close) {
                if (--depth == 0) {
                    next(ms, at);
                    *end = at;
                    return true;
                }
            } else {
                ++depth;
            }
        }
        next(ms, at);
    }
    return false;
}

// The position `k` characters after `s`, given the position `e` that lies
// `count` characters after it.
qor_string_position back_off(MatchState &ms, const qor_string_position &s,
                             const qor_string_position &e, size_t count, size_t k) {
    size_t from = byte_offset(s);
    // As many bytes as characters means each step was one byte long. With `from` 10, `e` at 15 and
    // a count of 5, k = 3 gives offset 13 without walking the text again.
    if (byte_offset(e) - from == count) {
        // Only one-byte characters and no escapes between: plain arithmetic.
        qor_string_position p = s;
        size_t at = from + k;
        p.offset = at == s.total_length ? QOR_STRING_AT_END : static_cast<ptrdiff_t>(at);
        p.remaining = s.total_length - at;
        p.index = s.index + k;
        return p;
    }
    // Wider characters cannot be stepped over backwards here, so the position is found by walking
    // forward from `s`.
    qor_string_position p = s;
    host::host_str_advance(ms.handle, &p, k);
    return p;
}

// Greedy repeat: takes as many characters as match, then tries the rest of the pattern after the
// longest run and gives back one character at a time. Zero repeats are tried last, so "+" passes a
// start that is already one character on.
bool max_expand(MatchState &ms, const qor_string_position &s, const char *p, const char *ep,
                qor_string_position *end) {
    size_t count = 0;
    qor_string_position e = s;
    while (single_match(ms, e, p, ep)) {
        next(ms, e);
        ++count;
    }
    // The test decrements `k`, so the body sees count down to 0 and the unsigned value does not
    // wrap inside it.
    for (size_t k = count + 1; k-- > 0;) {
        qor_string_position at = k == count ? e : back_off(ms, s, e, count, k);
        if (match_here(ms, at, ep + 1, end)) return true;
    }
    return false;
}

// Lazy repeat: the rest of the pattern is tried first, and one more character is taken just when
// it fails.
bool min_expand(MatchState &ms, qor_string_position s, const char *p, const char *ep,
                qor_string_position *end) {
    for (;;) {
        if (match_here(ms, s, ep + 1, end)) return true;
        if (!single_match(ms, s, p, ep)) return false;
        next(ms, s);
    }
}

// Opens a capture at `s` and matches the rest inside this call. `what` is kUnfinished for "(" and
// kPositionCapture for "()", which needs no closing.
bool start_capture(MatchState &ms, const qor_string_position &s, const char *p, ptrdiff_t what,
                   qor_string_position *end) {
    int level = ms.level;
    if (level >= kMaxCaptures) luaL_error(ms.L, "too many captures");
    ms.capture[level].start = s;
    ms.capture[level].length = what;
    ms.capture[level].end_index = s.index;
    ms.level = level + 1;
    bool matched = match_here(ms, s, p, end);
    // Frees the slot again, so that another branch of the search numbers its captures from the
    // same level.
    if (!matched) --ms.level;
    return matched;
}

// Searches from the newest capture down, so ")" closes the innermost open one; position captures
// have a different mark and are passed over.
int capture_to_close(MatchState &ms) {
    int level = ms.level;
    for (--level; level >= 0; --level)
        if (ms.capture[level].length == kUnfinished) return level;
    return luaL_error(ms.L, "invalid pattern capture");
}

bool end_capture(MatchState &ms, const qor_string_position &s, const char *p,
                 qor_string_position *end) {
    int l = capture_to_close(ms);
    Capture &c = ms.capture[l];
    c.length = static_cast<ptrdiff_t>(byte_offset(s) - byte_offset(c.start));
    c.end_index = s.index;
    bool matched = match_here(ms, s, p, end);
    // Reopens the capture, because an earlier choice may be retried and reach a ")" at another
    // place.
    if (!matched) c.length = kUnfinished;
    return matched;
}

// Turns the digit into an index: "%1" gives 0, while "%0" gives -1 and raises the error, as does a
// capture that is still open.
int check_capture(MatchState &ms, unsigned char l) {
    int i = l - '1';
    if (i < 0 || i >= ms.level || ms.capture[i].length == kUnfinished)
        return luaL_error(ms.L, "invalid capture index");
    return i;
}

// Matches the text of an earlier capture again, byte for byte. The remaining length is compared
// first, so memcmp does not read past the text.
bool match_capture(MatchState &ms, const qor_string_position &s, unsigned char l,
                   qor_string_position *end) {
    const Capture &c = ms.capture[check_capture(ms, l)];
    if (c.length < 0) return false;  // a position capture holds no text
    auto length = static_cast<size_t>(c.length);
    size_t from = byte_offset(s);
    if (s.total_length - from < length ||
        std::memcmp(c.start.text + byte_offset(c.start), s.text + from, length) != 0)
        return false;
    // Whole characters, until the captured bytes are passed.
    qor_string_position at = s;
    while (at.offset >= 0 && byte_offset(at) - from < length) next(ms, at);
    *end = at;
    return true;
}

}  // namespace

bool match_here(MatchState &ms, qor_string_position s, const char *p, qor_string_position *end) {
    // Counts nested calls, not steps: with 200 at the start, the 201st nested call raises the
    // error. An error leaves the count as it is, so the state must be reset before it is used
    // again.
    if (ms.depth-- == 0) luaL_error(ms.L, "pattern too complex");
    bool result = false;
    for (;;) {
        // The end is known by the pointer, not by a zero byte, so a pattern may contain zero
        // bytes.
        if (p == ms.pattern_end) {
            *end = s;
            result = true;
            break;
        }
        switch (*p) {
            case '(':
                result = p[1] == ')' ? start_capture(ms, s, p + 2, kPositionCapture, end)
                                     : start_capture(ms, s, p + 1, kUnfinished, end);
                goto done;
            case ')':
                result = end_capture(ms, s, p + 1, end);
                goto done;
            case '$':
                // "$" is an anchor just as the last character of the pattern; elsewhere it goes on
                // to be matched as a literal.
                if (p + 1 == ms.pattern_end) {
                    result = s.offset < 0;
                    if (result) *end = s;
                    goto done;
                }
                break;
            case kEscape:
                if (p[1] == 'b') {
                    qor_string_position after;
                    if (!match_balance(ms, s, p + 2, &after)) goto done;
                    s = after;
                    // Skips "%b" and its two delimiters, then goes on in this loop without using
                    // up depth.
                    p += 4;
                    continue;
                }
                if (p[1] == 'f')
                    luaL_error(ms.L,
                               "The undocumented frontier pattern (%%f) is not supported "
                               "in this implementation");
                if (is_digit(static_cast<unsigned char>(p[1]))) {
                    qor_string_position after;
                    if (!match_capture(ms, s, static_cast<unsigned char>(p[1]), &after)) goto done;
                    s = after;
                    p += 2;
                    continue;
                }
                break;
            default:
                break;
        }
        // A single item with its quantifier.
        const char *ep = class_end(ms, p);
        bool matched = single_match(ms, s, p, ep);
        switch (*ep) {
            // Tries with the character first. If the rest then fails, the loop goes on after the
            // "?" from the unchanged `s`.
            case '?': {
                if (matched) {
                    qor_string_position after = s;
                    next(ms, after);
                    if (match_here(ms, after, ep + 1, end)) {
                        result = true;
                        goto done;
                    }
                }
                p = ep + 1;
                continue;
            }
            case '+':
                if (matched) {
                    qor_string_position after = s;
                    next(ms, after);
                    result = max_expand(ms, after, p, ep, end);
                }
                goto done;
            case '*':
                result = max_expand(ms, s, p, ep, end);
                goto done;
            case '-':
                result = min_expand(ms, s, p, ep, end);
                goto done;
            // No quantifier: the loop steps over the character and the item. Long runs of plain
            // items therefore cost no depth.
            default:
                if (!matched) goto done;
                next(ms, s);
                p = ep;
                continue;
        }
    }
done:
    // Each exit but an error passes here, which keeps the depth balanced for the caller.
    ++ms.depth;
    return result;
}

void push_span(MatchState &ms, const qor_string_position &from, const qor_string_position &to) {
    size_t a = byte_offset(from), b = byte_offset(to);
    if (ms.handle->kind != QOR_STRING_SHIFT_STATES) {
        lua_pushlstring(ms.L, from.text + a, b - a);
        return;
    }
    // A piece of stateful text becomes a text of its own.
    PoolBuffer buffer(ms.L, ms.pool, b - a + 10);
    qor_string_position source = from;
    qor_string_position target{buffer.data(), b - a + 10, b - a + 10, 0, 0, 0, 0};
    // The amount to copy is given in characters, which is why positions and closed captures carry
    // a character index beside the byte offset.
    size_t n = host::host_str_copy_chars(ms.handle, &source, &target, to.index - from.index);
    lua_pushlstring(ms.L, buffer.data(), n);
}

void push_capture(MatchState &ms, int i, const qor_string_position *s,
                  const qor_string_position *e) {
    // Index 0 stands for the whole match when the pattern has no captures and the caller gave its
    // bounds.
    if (i >= ms.level) {
        if (i == 0 && s)
            push_span(ms, *s, *e);
        else
            luaL_error(ms.L, "invalid capture index");
        return;
    }
    const Capture &c = ms.capture[i];
    if (c.length == kUnfinished) luaL_error(ms.L, "unfinished capture");
    if (c.length == kPositionCapture) {
        lua_pushinteger(ms.L, static_cast<lua_Integer>(byte_offset(c.start) + 1));
        return;
    }
    // Rebuilds the end position from the stored byte length and character index, since a capture
    // keeps just its start as a full position.
    qor_string_position to = c.start;
    size_t at = byte_offset(c.start) + static_cast<size_t>(c.length);
    to.offset = at == c.start.total_length ? QOR_STRING_AT_END : static_cast<ptrdiff_t>(at);
    to.remaining = c.start.total_length - at;
    to.index = c.end_index;
    push_span(ms, c.start, to);
}

// With no captures and a null `s` nothing is pushed and 0 is returned.
int push_captures(MatchState &ms, const qor_string_position *s, const qor_string_position *e) {
    int n = (ms.level == 0 && s) ? 1 : ms.level;
    luaL_checkstack(ms.L, n, "too many captures");
    for (int i = 0; i < n; ++i) push_capture(ms, i, s, e);
    return n;
}

}  // namespace qor::lualib
