// The pattern matcher of qorstr: Lua's patterns over characters of the
// session encoding. Literals, sets and ranges match single-byte characters
// only; "." and the classes take whole characters; position captures give
// byte positions. Recursion is bounded: a pattern that nests too deep
// raises "pattern too complex".
#pragma once

#include <lua.hpp>

#include "qorhost/string.h"

namespace qor::lualib {

constexpr int kMaxCaptures = 32;
constexpr int kMaxMatchDepth = 200;

struct Capture {
    qor_string_position start;
    ptrdiff_t length;  // bytes, or kUnfinished / kPositionCapture
    size_t end_index;  // characters before the capture's end, once closed
};

struct MatchState {
    lua_State *L;
    qor_string_handle *handle;
    qor_pool *pool;
    const char *pattern_end;
    int level = 0;
    int depth = kMaxMatchDepth;
    Capture capture[kMaxCaptures];
};

constexpr ptrdiff_t kUnfinished = -1;
constexpr ptrdiff_t kPositionCapture = -2;

// Byte offset of a position in its text.
inline size_t byte_offset(const qor_string_position &pos) {
    return pos.offset < 0 ? pos.total_length : static_cast<size_t>(pos.offset);
}

// Tries the pattern [p, ms.pattern_end) at `s`; on success `*end` is where the match ends.
bool match_here(MatchState &ms, qor_string_position s, const char *p, qor_string_position *end);

// Resets the state for a new try.
inline void begin_try(MatchState &ms) {
    ms.level = 0;
    ms.depth = kMaxMatchDepth;
}

// Pushes the text between two positions of the subject.
void push_span(MatchState &ms, const qor_string_position &from, const qor_string_position &to);

// Pushes capture i (the whole match [s, e) when there are none and i is 0).
void push_capture(MatchState &ms, int i, const qor_string_position *s,
                  const qor_string_position *e);

// Pushes every capture (or the whole match); returns how many.
int push_captures(MatchState &ms, const qor_string_position *s, const qor_string_position *e);

}  // namespace qor::lualib
