/*
 * Turns a text into a list of tokens in one pass and then serves reads from that list.
 * scanner_set_text fills it and puts the position before the first token; scanner_next and
 * scanner_move_to change the position, and the peek functions only look. Reads go through
 * scanner_peek, which applies the scan mode, so the end a reader sees can come before the end of
 * the list.
 */
#include "data/scanner.h"

#include <cmath>

#include "expr/lexer.h"
#include "qorhost/parse.h"
#include "qorhost/status.h"

namespace qor::data {

namespace {

int32_t token_type(const expr::Token &t) {
    switch (t.kind) {
    case expr::TokenKind::name: return QOR_TOKEN_NAME;
    case expr::TokenKind::number:
        // 12 is an integer, while 12.0 and 1e3 are numbers, judged by the source text and not by
        // the value.
        return t.source.find_first_of(".eE") == std::string_view::npos ? QOR_TOKEN_INTEGER
                                                                       : QOR_TOKEN_NUMBER;
    case expr::TokenKind::text: return QOR_TOKEN_QUOTED;
    case expr::TokenKind::date: return QOR_TOKEN_DATE;
    case expr::TokenKind::time: return QOR_TOKEN_TIME;
    case expr::TokenKind::datetime: return QOR_TOKEN_DATETIME;
    case expr::TokenKind::name_literal: return QOR_TOKEN_VLITERAL;
    case expr::TokenKind::missing: return QOR_TOKEN_MISSING;
    case expr::TokenKind::symbol: return QOR_SCAN_SPECIAL;
    case expr::TokenKind::end: return QOR_SCAN_END;
    case expr::TokenKind::error: return 0;
    }
    return 0;
}

}  // namespace

// Tokens point into the scanner's own copy of the text, so s.text must not change while they are
// in use. tokens and texts have matching indexes. An error token sets the status but does not stop
// the scan, so the list still finishes with an end token.
qor_status scanner_set_text(qor_scanner &s, const char *text, size_t length) {
    s.text.assign(text ? text : "", text ? length : 0);
    s.tokens.clear();
    s.texts.clear();
    s.current = -1;
    s.status = QOR_OK;
    expr::Lexer lexer(s.text);
    expr::Token token;
    for (;;) {
        lexer.next(token);
        qor_token out{token_type(token), s.text.data() + token.offset, token.source.size(),
                      token.offset};
        if (token.kind == expr::TokenKind::error) s.status = QOR_ERR_UNTERMINATED_TEXT;
        s.tokens.push_back(out);
        s.texts.push_back(token.text);
        if (token.kind == expr::TokenKind::end) break;
    }
    return s.status;
}

int32_t scanner_next(qor_scanner &s) {
    if (s.tokens.empty()) scanner_set_text(s, "", 0);
    // Stays on the last token once it is reached, so further calls keep returning the end type.
    if (s.current + 1 < static_cast<ptrdiff_t>(s.tokens.size())) ++s.current;
    return scanner_current(s).type;
}

namespace {

// One past the last token the mode lets a reader see: in normal mode a ";"
// ends the input, and reads as the end token.
ptrdiff_t visible_end(const qor_scanner &s) {
    ptrdiff_t end = static_cast<ptrdiff_t>(s.tokens.size()) - 1;  // the end token
    if (s.mode != QOR_SCAN_MODE_NORMAL) return end;
    for (ptrdiff_t i = 0; i < end; ++i) {
        const qor_token &t = s.tokens[static_cast<size_t>(i)];
        // A ";" inside quoted text is part of a quoted token and does not end the input.
        if (t.type == QOR_SCAN_SPECIAL && t.length == 1 && t.text[0] == ';') return i;
    }
    return end;
}

}  // namespace

const qor_token &scanner_peek(const qor_scanner &s, ptrdiff_t ahead) {
    static const qor_token kEnd{QOR_SCAN_END, "", 0, 0};
    if (s.tokens.empty()) return kEnd;
    ptrdiff_t at = s.current + ahead;
    // Before the first scanner_next the position is -1, so a peek at 0 shows the first token.
    if (at < 0) at = 0;
    ptrdiff_t end = visible_end(s);
    // When a ";" hides the rest, the static end token stands in for it, with empty text and offset
    // 0; otherwise the list's own end token is returned with its real offset.
    if (at >= end) return end == static_cast<ptrdiff_t>(s.tokens.size()) - 1 ? s.tokens.back() : kEnd;
    return s.tokens[static_cast<size_t>(at)];
}

const std::string &scanner_peek_text(const qor_scanner &s, ptrdiff_t ahead) {
    static const std::string kEmpty;
    const qor_token &t = scanner_peek(s, ahead);
    // Finds the index by comparing addresses, since scanner_peek returns a reference into the
    // list. The static end token is not in it and gives the empty string.
    for (size_t i = 0; i < s.tokens.size(); ++i)
        if (&s.tokens[i] == &t) return s.texts[i];
    return kEmpty;
}

const qor_token &scanner_current(const qor_scanner &s) { return scanner_peek(s, 0); }

void scanner_move_to(qor_scanner &s, ptrdiff_t ahead) {
    ptrdiff_t at = s.current + ahead;
    if (at < 0) at = 0;
    // On an empty scanner this gives -1, the position before the first token.
    if (at >= static_cast<ptrdiff_t>(s.tokens.size())) at = static_cast<ptrdiff_t>(s.tokens.size()) - 1;
    s.current = at;
}

}  // namespace qor::data
