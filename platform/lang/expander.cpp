/*
 * Reads program text character by character, resolves macro variables and runs macro statements on
 * the way, and returns plain statements or fully expanded text. One loop, run, does the reading;
 * on "&" and "%" it hands over to on_ampersand and on_percent. Text of a called macro or an
 * included source is pushed onto the input, so it passes through the same loop next. Macro
 * statements read their own text by calling the loop again, with the nesting limited. Live input
 * also has comments removed and macro definitions accepted, which other text does not.
 */
#include "lang/expander.h"

#include <vector>

#include "kernel/names.h"
#include "lang/input.h"
#include "lang/macro_arguments.h"
#include "lang/macro_eval.h"
#include "lang/macro_processor.h"
#include "lang/macro_text.h"

namespace qor::lang {

namespace {

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Whether the statement text read so far is all blanks. The text only
// grows (or is cleared, which calls reset()), so each character is looked
// at once however long a run of blank lines and macro statements gets.
class BlankPrefix {
  public:
    // The position is kept between calls, so it is right only while the text grows. If three
    // blanks were checked and the text was then cleared without reset, 3 would not equal 0 and the
    // empty text would count as not blank.
    bool all_blank(const std::string &s) {
        while (checked_ < s.size() && is_blank(static_cast<unsigned char>(s[checked_])))
            ++checked_;
        return checked_ == s.size();
    }
    void reset() { checked_ = 0; }

  private:
    size_t checked_ = 0;
};

// True for the words on_percent refuses when it meets them, as they are valid only inside a macro
// definition.
bool is_open_code_only_keyword(const std::string &upper) {
    for (const char *k :
         {"IF", "DO", "END", "ELSE", "THEN", "TO", "BY", "WHILE", "UNTIL", "RETURN", "GOTO"})
        if (upper == k) return true;
    return false;
}

}  // namespace

// Text that is not live has no line of its own, so messages about it use the fixed line it was
// given.
int Expander::line() const {
    return live_ ? in_.line() : line_;
}

Expander::Result Expander::read_statement(Statement &out) {
    out = Statement{};
    return run(out.text, true, true, &out);
}

void Expander::read_all(std::string &out) {
    run(out, false, false, nullptr);
}

// The order of the tests matters. Marked characters come first, then open quotes, so that a ";",
// comment or "%" inside them stays text. With stop_at_semicolon the ";" is consumed but not
// stored. At the end of the input, text without a ";" stays in `out` and Result::end is returned;
// on Result::failed `out` is empty.
Expander::Result Expander::run(std::string &out, bool stop_at_semicolon, bool statement,
                               Statement *info) {
    char quote = 0;
    int quote_line = 0;
    bool started = false;
    BlankPrefix blank;
    auto blank_text = [&blank](const std::string &s) { return blank.all_blank(s); };
    for (;;) {
        // After %ABORT nothing more of the program is read.
        if (live_ && macros_.program_aborted()) {
            out.clear();
            return Result::end;
        }
        int c = in_.get();
        // Reading program text again drops the macros being stopped: macros may run again.
        if (live_ && macros_.aborting() && in_.macro_name().empty()) macros_.clear_abort();
        if (c == Input::kEnd || c == Input::kSourceEnd) {
            if (quote) {
                macros_.error(quote_line,
                              "The quoted string that starts on this line is not terminated.");
                out.clear();
                return Result::failed;
            }
            if (c == Input::kEnd) return Result::end;
            // The end of one source is not the end of the input, so reading goes on with what
            // follows. Only an open quoted string may not cross it.
            continue;
        }
        // The line and macro of the first character that is not blank are recorded. `started` is
        // taken back below when a comment or macro statement leaves no text, so the position is
        // that of the real statement.
        if (!started && info && !is_blank(c)) {
            started = true;
            info->line = in_.line();
            info->macro_name = in_.macro_name();
        }
        // The mark and the character after it are copied together, so a marked "&", "%", quote or
        // ";" has no effect here and keeps its mark.
        if (c == kQuoteMark) {
            out += static_cast<char>(c);
            int d = in_.get();
            if (d >= 0) out += static_cast<char>(d);
            continue;
        }
        if (quote) {
            // Variables are resolved inside double quotes but not single ones. "%" is plain text
            // in both.
            if (c == '&' && quote == '"' && (in_.peek() == '&' || is_name_start(in_.peek()))) {
                on_ampersand(out);
                continue;
            }
            out += static_cast<char>(c);
            if (c == quote) {
                // A doubled quote does not end the string, and both characters are kept: 'it''s'
                // passes through as written.
                if (in_.peek() == quote)
                    out += static_cast<char>(in_.get());
                else
                    quote = 0;
            }
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = static_cast<char>(c);
            quote_line = line();
            out += static_cast<char>(c);
            continue;
        }
        if (live_ && c == '/' && in_.peek() == '*') {
            int start = line();
            in_.get();
            int previous = 0;
            for (;;) {
                int d = in_.get();
                if (d == Input::kEnd || d == Input::kSourceEnd) {
                    macros_.error(start,
                                  "The comment that starts on this line is not ended by '*/'.");
                    out.clear();
                    return Result::failed;
                }
                if (previous == '*' && d == '/') break;
                previous = d;
            }
            if (blank_text(out)) started = false;  // a comment does not begin the statement
            out += ' ';
            continue;
        }
        if (stop_at_semicolon && c == ';') return Result::statement;
        bool at_start = statement && blank_text(out);
        if (live_ && at_start && c == '*') {  // a comment statement
            // The comment is skipped as raw characters, so macro calls in it do not run and a ";"
            // inside quotes also ends it.
            skip_to_semicolon();
            out.clear();
            blank.reset();
            started = false;
            continue;
        }
        // An "&" without a name or another "&" after it is an ordinary character, as in "a & b".
        if (c == '&' && (in_.peek() == '&' || is_name_start(in_.peek()))) {
            on_ampersand(out);
            continue;
        }
        if (c == '%' && (is_name_start(in_.peek()) || in_.peek() == '*')) {
            if (!on_percent(out)) {
                out.clear();
                return Result::failed;
            }
            // Macro statements and calls that leave no text yet do not begin the statement.
            if (blank_text(out)) started = false;
            continue;
        }
        out += static_cast<char>(c);
    }
}

void Expander::skip_to_semicolon() {
    for (int c; (c = in_.get()) != Input::kEnd && c != Input::kSourceEnd;)
        if (c == ';') return;
}

bool Expander::rest_of_statement(std::string &text) {
    text.clear();
    int at = line();
    // A macro statement inside the text of another one is read by a nested
    // call. One nested too deeply is skipped unread, up to the ";" that ends
    // it and the statements around it, before the running macros are stopped.
    if (macros_.nesting() >= MacroProcessor::kMaxNesting && !macros_.aborting())
        skip_to_semicolon();
    // Counts this level for as long as the object lives, so every way out of the function lowers
    // the count again.
    MacroProcessor::Nesting nesting(macros_, at);
    if (!nesting.entered()) return false;
    // The text is expanded while it is read, so the statement runs on resolved text. Reaching the
    // end of the input without a ";" still counts as read.
    return run(text, true, false, nullptr) != Result::failed;
}

std::string Expander::read_name() {
    std::string name;
    while (is_name_char(in_.peek())) name += static_cast<char>(in_.get());
    return name;
}

// Takes the whole run of names, "&" and dots from the input, then resolves it in passes. In one
// pass "&&" becomes "&" and "&NAME" its value; a pass that met "&&" is followed by another. With
// I=2 and A2=x, "&&A&I" becomes "&A2" and then "x".
void Expander::on_ampersand(std::string &out) {
    std::string segment = "&";
    for (int c; (c = in_.peek()) >= 0;) {
        bool after_name =
            !segment.empty() && is_name_char(static_cast<unsigned char>(segment.back()));
        // A dot belongs to the reference only straight after a name. With LIB=A, "&LIB..T" takes
        // the first dot as the end of the name and leaves the second in the input, giving "A.T".
        if (!(is_name_char(c) || c == '&' || (c == '.' && after_name))) break;
        segment += static_cast<char>(in_.get());
    }
    // The limit stops values that keep producing "&&" from looping forever; after it the text is
    // used as it stands.
    for (int pass = 0; pass < 32; ++pass) {
        std::string resolved;
        bool rescan = false;
        for (size_t i = 0; i < segment.size();) {
            if (segment[i] != '&') {
                resolved += segment[i++];
                continue;
            }
            if (i + 1 < segment.size() && segment[i + 1] == '&') {
                resolved += '&';
                i += 2;
                rescan = true;
                continue;
            }
            size_t j = i + 1;
            while (j < segment.size() && is_name_char(static_cast<unsigned char>(segment[j]))) ++j;
            // An "&" with no name after it is copied, as the last one in "&&&" is.
            if (j == i + 1) {
                resolved += segment[i++];
                continue;
            }
            std::string name = segment.substr(i + 1, j - i - 1);
            const std::string *value = macros_.variables().lookup(in_.scope(), name);
            if (value) {
                if (macros_.option_on("SYMBOLGEN"))
                    macros_.log().plain("SYMBOLGEN:  Macro variable " + kernel::upper_name(name) +
                                        " resolves to " + unquote(*value));
                resolved += *value;
                if (j < segment.size() && segment[j] == '.') ++j;
            } else if (!rescan) {
                macros_.warning(line(), "Apparent symbolic reference " + kernel::upper_name(name) +
                                            " not resolved.");
                resolved += segment.substr(i, j - i);
            } else {
                resolved += segment.substr(i, j - i);  // resolved on the next pass
            }
            i = j;
        }
        if (!rescan) {
            out += resolved;
            return;
        }
        segment = std::move(resolved);
    }
    out += segment;
}

// Collects the text between the parentheses as written, without the outer pair and without
// expanding it: "(a,(b),c)" gives "a,(b),c". Blanks before "(" are consumed even when no "("
// follows, so a caller that cares has to look at them first. After an unclosed parenthesis the
// text read so far is gone from the input.
Expander::Parenthesised Expander::read_parenthesised(std::string &raw) {
    while (is_blank(in_.peek())) in_.get();
    if (in_.peek() != '(') return Parenthesised::absent;
    in_.get();
    int depth = 1, start = line();
    char quote = 0;
    bool quoted_next = false;  // a quoting mark ended the last text: the next character is quoted
    // The text is scanned a frame at a time rather than read character by
    // character; all of it up to the closing parenthesis goes to `raw`.
    for (;;) {
        // Depth and quote state carry over from one stretch of text to the next, so the closing
        // parenthesis may lie in a later one.
        if (in_.fill() != 0) {
            macros_.error(start, "A parenthesis that opens on this line is never closed.");
            return Parenthesised::unclosed;
        }
        std::string_view text = in_.unread();
        size_t i = quoted_next ? 1 : 0;
        quoted_next = false;
        for (; i < text.size(); ++i) {
            char c = text[i];
            // An escaped character is stepped over, so a marked or %-escaped parenthesis or quote
            // does not change the depth or open a string.
            if (c == kQuoteMark ||
                (c == '%' && i + 1 < text.size() && is_percent_escape(text[i + 1]))) {
                if (++i == text.size()) quoted_next = true;
                continue;
            }
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                raw.append(text.substr(0, i));
                in_.skip(i + 1);
                return Parenthesised::read;
            }
        }
        raw.append(text);
        in_.skip(text.size());
    }
}

// The macro must exist; on_percent checks that before calling. The macro's text does not go to
// `out` but is pushed onto the input for run to read.
void Expander::call_macro(const std::string &name) {
    auto definition = macros_.find_macro(name);
    int at = line();
    std::vector<std::string> arguments;
    bool blanks_after = is_blank(in_.peek());
    std::string raw;
    // For a macro without parameters only a "(" straight after the name is taken. In "%M (x)" the
    // blank and the parentheses remain ordinary text.
    bool has_arguments = definition->parameters.empty() ? in_.peek() == '(' : true;
    Parenthesised parenthesised = has_arguments ? read_parenthesised(raw) : Parenthesised::absent;
    // Arguments that never end are not a call: the macro does not run. (Its
    // text may well hold the same unended call again.)
    if (parenthesised == Parenthesised::unclosed) return;
    if (parenthesised == Parenthesised::read) {
        // The raw text is split before the arguments are expanded, so a comma in a variable's
        // value does not start a new argument.
        for (const std::string &arg : split_arguments(raw))
            arguments.push_back(macros_.expand(arg, in_.scope(), at));
    } else if (blanks_after && !definition->parameters.empty()) {
        // Pushed before the macro, so that it is read after the macro's text.
        in_.push_text(
            " ");  // the blanks looked at for "(" still separate the macro's text from what follows
    }
    auto run = macros_.start_macro(definition, arguments, in_.scope(), at);
    if (run) in_.push_macro(std::move(run));
}

// Stores the definition as raw characters, with nothing resolved or run until the macro is called.
// Nested definitions are kept whole by counting %MACRO and %MEND, and the definition ends at the
// %MEND met at depth 0.
void Expander::read_macro_definition() {
    int start = line();
    std::string definition;
    int depth = 0;
    size_t mend = std::string::npos;
    // Looks at the word that ends just before `end`: "%MACRO" nests, "%MEND" ends.
    auto check_word = [&](size_t end) {
        size_t p = end;
        while (p > 0 && is_name_char(static_cast<unsigned char>(definition[p - 1]))) --p;
        // The word has to follow a "%" that carries no quoting mark; otherwise it is ordinary
        // text.
        if (p == 0 || definition[p - 1] != '%' || (p >= 2 && definition[p - 2] == kQuoteMark))
            return false;
        std::string_view word(definition.data() + p, end - p);
        if (kernel::same_name(word, "macro")) ++depth;
        if (kernel::same_name(word, "mend")) {
            if (depth == 0) {
                // Points at the "%", so the text given to define stops just before %MEND.
                mend = p - 1;
                return true;
            }
            --depth;
        }
        return false;
    };
    int c;
    bool ended_by_input = false;
    for (;;) {
        c = in_.get();
        if (c == Input::kEnd || c == Input::kSourceEnd) {
            ended_by_input = true;
            // A word is normally checked when the character after it arrives. At the end of the
            // input there is none, so a closing %MEND as the very last word is checked here.
            check_word(definition.size());
            break;
        }
        definition += static_cast<char>(c);
        if (!is_name_char(c) && check_word(definition.size() - 1)) break;
    }
    if (mend == std::string::npos) {
        // The name is the first word before "(" or ";", so " m(a,b);" is reported as M.
        std::string head = definition.substr(0, definition.find_first_of("(;"));
        std::string_view header = trim(head);
        std::string name = kernel::upper_name(header.substr(0, header.find_first_of(" \t\n")));
        macros_.error(start, "The definition of macro " + name +
                                 " is not ended by %MEND; it is not defined.");
        return;
    }
    // Skips what may stand between %MEND and its ";", such as the macro's name.
    if (!ended_by_input && c != ';') skip_to_semicolon();
    macros_.define(std::string_view(definition).substr(0, mend), start);
}

// Handles what follows a "%" whose next character starts a name or is "*". False makes run drop
// its text and fail: that is the result of an unreadable statement and of %ABORT. Built-in words
// are tested before defined macros, so a macro named LET is not reached.
bool Expander::on_percent(std::string &out) {
    if (in_.peek() == '*') {  // a macro comment
        skip_to_semicolon();
        return true;
    }
    std::string name = read_name();
    std::string upper = kernel::upper_name(name);
    // Taken before the rest of the statement is read, so messages name the line where it begins
    // even if it runs over several.
    int at = line();
    std::string text;
    bool is_statement = upper == "LET" || upper == "PUT" || upper == "GLOBAL" || upper == "LOCAL" ||
                        upper == "INCLUDE" || upper == "SYMDEL" || upper == "ABORT";
    // A statement whose text cannot be read (an unterminated string, or
    // statements nested too deeply) is not run, nor the statement around it.
    // Reading it may end the macro it began in (its scope with it), so the
    // scope is the one in force once the statement is read.
    if (is_statement && !rest_of_statement(text)) return false;
    Scope *scope = in_.scope();
    if (upper == "LET") return macros_.run_let(text, in_.scope(), at), true;
    if (upper == "PUT") return macros_.run_put(text, in_.scope(), at), true;
    if (upper == "SYMDEL") return macros_.run_symdel(text, at), true;
    if (upper == "ABORT") return macros_.run_abort(text, at), false;
    if (upper == "GLOBAL") return macros_.run_global(text, scope, at), true;
    if (upper == "LOCAL") return macros_.run_local(text, scope, at), true;
    if (upper == "INCLUDE") {
        Inclusion include;
        // The limit stops a file that includes itself. The text of the %INCLUDE has been read by
        // then, so reading goes on after its ";".
        if (in_.source_depth() >= MacroProcessor::kMaxIncludes) {
            macros_.error(at, "The %INCLUDE files are nested too deeply.");
        } else if (macros_.read_include(text, at, include)) {
            in_.push_sources(std::move(include));
        }
        return true;
    }
    if (upper == "MACRO") {
        // Raw definitions are read only from live input; in other text %MACRO is reported and
        // skipped to its ";".
        if (live_) return read_macro_definition(), true;
        macros_.error(at, "A %MACRO definition is not valid here.");
        return skip_to_semicolon(), true;
    }
    if (upper == "MEND") {
        macros_.error(at, "There is a %MEND statement without a matching %MACRO.");
        return skip_to_semicolon(), true;
    }
    if (is_open_code_only_keyword(upper)) {
        macros_.error(at, "The %" + upper + " statement is valid only inside a macro definition.");
        return skip_to_semicolon(), true;
    }
    if (is_macro_function(upper)) {
        std::string raw;
        Parenthesised parenthesised = read_parenthesised(raw);
        if (parenthesised == Parenthesised::absent)
            macros_.error(at,
                          "The macro function %" + upper + " needs its argument in parentheses.");
        // The value goes straight to the output, not back to the input, so the loop does not scan
        // it again.
        if (parenthesised == Parenthesised::read) out += function_value(upper, raw);
        return true;
    }
    if (macros_.find_macro(name)) return call_macro(name), true;
    macros_.warning(at, "Apparent invocation of macro " + upper + " not resolved.");
    // An unknown name stays in the text with its "%". Anything after it, such as arguments in
    // parentheses, is still in the input and is read as ordinary text.
    out += '%';
    out += name;
    return true;
}

}  // namespace qor::lang
