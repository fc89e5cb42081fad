/*
 * Carries out three statements by splitting their text into tokens, dropping the keyword and
 * walking the rest by index. LIBNAME and FILENAME hand an upper-cased reference to the single
 * kernel::References instance, while OPTIONS changes the option table of the language object it
 * was given. Lists and trailing options are cut from the statement text by token offsets. Problems
 * are reported through the macro processor with the statement's line, and the functions then
 * return normally, so a caller gets no failure result.
 */
#include "lang/global_statements.h"

#include <vector>

#include "kernel/names.h"
#include "kernel/references.h"
#include "lang/language.h"
#include "lang/macro_text.h"
#include "lang/tokens.h"
#include "qorhost/status.h"

namespace qor::lang {

namespace {

// Tokens after the statement's keyword; false (reported) when they cannot be read.
bool statement_tokens(Language &language, const Statement &s, std::vector<Token> &tokens) {
    std::string error;
    if (!tokenize(s.text, tokens, error)) {
        language.macros().error(s.line, error);
        return false;
    }
    // Index 0 is then the first operand for the callers. The statement must hold at least its
    // keyword, since erasing begin() of an empty vector is undefined.
    tokens.erase(tokens.begin());
    return true;
}

bool is_word(const Token &t, std::string_view word) {
    return t.type == TokenType::name && kernel::same_name(t.text, word);
}

// The text of a parenthesised list starting at token `at` (an "(" symbol); `at` moves past it.
bool list_text(const Statement &s, const std::vector<Token> &tokens, size_t &at, std::string &out) {
    // Counts nesting on symbol tokens, so a parenthesis inside a quoted string does not count. For
    // "(a (b) c) d" the depth goes 1, 2, 1, 0 and `out` becomes "(a (b) c)", outer parentheses
    // included. When the list is not closed, `out` is untouched and `at` stands at the end of the
    // tokens.
    int depth = 0;
    size_t start = tokens[at].offset;
    for (; at < tokens.size(); ++at) {
        const Token &t = tokens[at];
        if (t.type == TokenType::symbol && t.text == "(") ++depth;
        if (t.type == TokenType::symbol && t.text == ")" && --depth == 0) {
            out = s.text.substr(start, t.offset + 1 - start);
            ++at;
            return true;
        }
    }
    return false;
}

// Cuts from the statement text instead of joining tokens, so spacing and quoting stay as written.
// Gives an empty string when `at` is past the last token.
std::string rest_text(const Statement &s, const std::vector<Token> &tokens, size_t at) {
    return at < tokens.size()
               ? std::string(trim(std::string_view(s.text).substr(tokens[at].offset)))
               : std::string();
}

}  // namespace

void run_libname(Language &language, const Statement &s) {
    MacroProcessor &macros = language.macros();
    std::vector<Token> t;
    if (!statement_tokens(language, s, t)) return;
    if (t.empty() || t[0].type != TokenType::name) {
        macros.error(s.line, "The LIBNAME statement needs a library reference.");
        return;
    }
    std::string ref = kernel::upper_name(t[0].text);
    kernel::References &refs = kernel::References::instance();
    std::string error;
    // A reference alone clears the library just as CLEAR does. Past this block there are at least
    // two tokens, which is what makes reading t[1] below valid.
    if (t.size() == 1 || (t.size() == 2 && is_word(t[1], "CLEAR"))) {
        if (refs.clear_libref(ref, error) != QOR_OK) return macros.error(s.line, error);
        language.note("Library " + ref + " is no longer assigned.");
        return;
    }
    size_t at = 1;
    std::string engine;
    // A name counts as an engine only when something follows it. This keeps t[at] in range after
    // the step, and "LIBNAME a b" ends in the error for a missing directory.
    if (t[at].type == TokenType::name && at + 1 < t.size())
        engine = kernel::upper_name(t[at++].text);
    std::vector<std::string> directories;
    if (t[at].type == TokenType::quoted) {
        directories.push_back(t[at++].text);
    } else if (t[at].type == TokenType::symbol && t[at].text == "(") {
        // list_text moves `at` past the closing parenthesis, so both ways of writing the
        // directories leave it at the first option.
        std::string list;
        if (!list_text(s, t, at, list) || !kernel::parse_path_list(list, directories))
            return macros.error(s.line,
                                "The list of directories of library " + ref +
                                    " is not valid: write quoted directories in parentheses.");
    } else {
        return macros.error(
            s.line,
            "Expected a quoted directory or a list of directories after LIBNAME " + ref + ".");
    }
    // The options are not interpreted here: they go to assign_libref as one trimmed string, empty
    // when nothing follows the directories.
    std::string options = rest_text(s, t, at);
    if (refs.assign_libref(ref, directories, engine, options, error) != QOR_OK)
        return macros.error(s.line, error);
    // Directories "x" and "y" give "x y". This is only the default for the note; the text kept
    // with the new assignment replaces it when there is one.
    std::string names;
    for (const std::string &d : directories) names += (names.empty() ? "" : " ") + d;
    // An engine's location may hold secrets: the note shows what the engine lets it.
    if (const kernel::LibraryRef *assigned = refs.find_libref(ref); assigned && !assigned->shown.empty())
        names = assigned->shown;
    language.note("Library " + ref + " is assigned to " + names +
                  (engine.empty() ? std::string() : " with the engine " + engine) + ".");
}

void run_filename(Language &language, const Statement &s) {
    MacroProcessor &macros = language.macros();
    std::vector<Token> t;
    if (!statement_tokens(language, s, t)) return;
    if (t.empty() || t[0].type != TokenType::name) {
        macros.error(s.line, "The FILENAME statement needs a file reference.");
        return;
    }
    std::string ref = kernel::upper_name(t[0].text);
    kernel::References &refs = kernel::References::instance();
    std::string error;
    // Only the exact form "ref CLEAR" clears. A reference alone is not a clear here, unlike in
    // LIBNAME: the loop below finds nothing and the missing path is reported. A successful clear
    // writes no note.
    if (t.size() == 2 && is_word(t[1], "CLEAR")) {
        if (refs.clear_fileref(ref, error) != QOR_OK) return macros.error(s.line, error);
        return;
    }
    std::string path, device;
    // A flag of its own, so that an empty quoted path still counts as given and a second one is
    // refused.
    bool have_path = false;
    // The path and the device may come in either order, at most one of each. A second quoted
    // string, a second name or any symbol ends the statement before anything is assigned.
    for (size_t i = 1; i < t.size(); ++i) {
        if (t[i].type == TokenType::quoted && !have_path) {
            path = t[i].text;
            have_path = true;
        } else if (t[i].type == TokenType::name && device.empty()) {
            device = kernel::upper_name(t[i].text);
        } else {
            return macros.error(s.line, "Unexpected '" + t[i].text +
                                            "' in the FILENAME statement for " + ref + ".");
        }
    }
    if (!have_path)
        return macros.error(s.line, "The FILENAME statement for " + ref + " needs a quoted path.");
    if (refs.assign_fileref(ref, path, device, error) != QOR_OK) return macros.error(s.line, error);
}

void run_options(Language &language, const Statement &s) {
    MacroProcessor &macros = language.macros();
    std::vector<Token> t;
    if (!statement_tokens(language, s, t)) return;
    OptionTable &options = language.options();
    // The loop header has no step: each branch moves `i` past the tokens it used, and a new branch
    // must do the same or the loop will not end.
    for (size_t i = 0; i < t.size();) {
        if (t[i].type != TokenType::name) {
            // A syntax error stops the statement, but options already set to its left stay set. An
            // option refused by the table is only reported, and the next one is still tried.
            macros.error(
                s.line, "Expected an option name in the OPTIONS statement at '" + t[i].text + "'.");
            return;
        }
        std::string name = t[i++].text, error;
        if (i < t.size() && t[i].type == TokenType::symbol && t[i].text == "=") {
            ++i;
            if (i >= t.size())
                return macros.error(
                    s.line, "The option " + kernel::upper_name(name) + " has no value after '='.");
            std::string value;
            // A value takes one of three forms: a list, kept with its parentheses; a sign joined
            // to the next token, so "-" and "5" give "-5"; or one token of any kind. A sign with
            // nothing after it falls to the last form and is itself the value.
            if (t[i].type == TokenType::symbol && t[i].text == "(") {
                if (!list_text(s, t, i, value))
                    return macros.error(s.line, "A parenthesis in the value of option " +
                                                    kernel::upper_name(name) + " is not closed.");
            } else if (t[i].type == TokenType::symbol && (t[i].text == "-" || t[i].text == "+") &&
                       i + 1 < t.size()) {
                value = t[i].text + t[i + 1].text;
                i += 2;
            } else {
                value = t[i++].text;
            }
            if (options.set(name, value, error) != QOR_OK) macros.error(s.line, error);
        } else if (options.set_flag(name, error) != QOR_OK) {
            macros.error(s.line, error);
        }
    }
}

}  // namespace qor::lang
