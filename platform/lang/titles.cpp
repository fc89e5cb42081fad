/*
 * Stores the heading lines set by TITLE and FOOTNOTE statements. The statement word gives the line
 * number, the quoted texts after it are joined into one line, and setting a line clears those
 * below it. A true result means the statement was dealt with here, even if only by reporting an
 * error.
 */
#include "lang/titles.h"

#include <vector>

#include "lang/language.h"
#include "lang/tokens.h"

namespace qor::lang {

int Headings::count(const Lines &lines) {
    for (int n = kLines; n > 0; --n)
        if (!lines[static_cast<size_t>(n - 1)].empty()) return n;
    return 0;
}

void Headings::set(Lines &lines, int n, std::string text) {
    lines[static_cast<size_t>(n - 1)] = std::move(text);
    for (size_t k = static_cast<size_t>(n); k < lines.size(); ++k) lines[k].clear();
}

namespace {

// The line number in a word such as TITLE3 (1 for TITLE); 0 when the
// rest is not a number from 1 to 10.
int line_number(const std::string &word, size_t prefix) {
    if (word.size() == prefix) return 1;
    // At most two digits are read: TITLE10 gives 10, while TITLE0, TITLE11 and TITLE100 give 0.
    if (word.size() > prefix + 2) return 0;
    int n = 0;
    for (size_t i = prefix; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return 0;
        n = n * 10 + (word[i] - '0');
    }
    return n >= 1 && n <= Headings::kLines ? n : 0;
}

}  // namespace

bool run_heading_statement(Language &language, const Statement &s, const std::string &word) {
    bool title = word.rfind("TITLE", 0) == 0;
    if (!title && word.rfind("FOOTNOTE", 0) != 0) return false;
    const char *kind = title ? "TITLE" : "FOOTNOTE";
    const size_t prefix = title ? 5 : 8;
    // TITLEX is not a heading statement; the runner says it does not know it.
    for (size_t i = prefix; i < word.size(); ++i)
        if (word[i] < '0' || word[i] > '9') return false;
    MacroProcessor &macros = language.macros();
    const int n = line_number(word, prefix);
    if (n == 0) {
        macros.error(s.line, "The " + std::string(kind) + " statement " + word +
                                 " names no line from 1 to 10.");
        return true;
    }
    std::vector<Token> tokens;
    std::string error;
    if (!tokenize(s.text, tokens, error)) {
        macros.error(s.line, error);
        return true;
    }
    std::string text;
    // Token 0 is the statement word. Without any text after it the line is set to empty, which
    // clears line n and those below.
    for (size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i].type != TokenType::quoted) {
            macros.error(s.line, "The " + word + " statement takes quoted text, not '" +
                                     tokens[i].text + "'.");
            return true;
        }
        if (i > 1) text += ' ';
        text += tokens[i].text;
    }
    Headings &headings = language.headings();
    if (title)
        headings.set_title(n, std::move(text));
    else
        headings.set_footnote(n, std::move(text));
    return true;
}

}  // namespace qor::lang
