/*
 * Turns the source of a macro definition into a flat program of instructions with jump targets,
 * which MacroRun later steps through. A definition is split at its first ";": the header yields
 * name and parameters, the body goes through one left-to-right pass. In that pass plain text
 * gathers in a buffer and is flushed as an instruction before whatever follows it, so program
 * order matches source order. Blocks and conditions recurse and patch their forward jumps once the
 * end is known. The first error is kept and moves the read position to the end, which unwinds the
 * recursion without exceptions.
 */
#include "lang/macro_program.h"

#include "kernel/names.h"
#include "lang/macro_text.h"

namespace qor::lang {

bool macro_keyword_at(std::string_view text, size_t at, std::string_view keyword) {
    if (at >= text.size() || text[at] != '%') return false;
    // A quote mark in front of the "%" masks it, so quoted text such as a masked %let is never
    // taken for a statement.
    if (at > 0 && text[at - 1] == kQuoteMark) return false;
    // The subtraction cannot wrap, because the first test has already established at < size.
    if (text.size() - at - 1 < keyword.size()) return false;
    if (!kernel::same_name(text.substr(at + 1, keyword.size()), keyword)) return false;
    size_t end = at + 1 + keyword.size();
    // The character after the keyword must not continue a name: "%do;" matches "do", while "%done"
    // does not. The end of the text also counts as a word end.
    return end >= text.size() || !is_name_char(static_cast<unsigned char>(text[end]));
}

// Counts nested definitions so that each inner %MEND closes its own %MACRO. In "a; %macro b;
// %mend; %mend;" depth goes to 1 at the inner %macro and back to 0 at the first %mend, so the
// second one is returned. `from` must lie after the opening %MACRO, or that keyword would be
// counted too.
size_t find_matching_mend(std::string_view text, size_t from) {
    int depth = 0;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (macro_keyword_at(text, i, "macro"))
            ++depth;
        else if (macro_keyword_at(text, i, "mend")) {
            if (depth == 0) return i;
            --depth;
        }
    }
    return std::string_view::npos;
}

bool split_definition(std::string_view definition, std::string_view &header,
                      std::string_view &body) {
    // A plain search: quotes and parentheses do not protect a ";" here, so the header ends at the
    // very first one. Both results are views into `definition` and live only as long as its text.
    size_t semi = definition.find(';');
    if (semi == std::string_view::npos) return false;
    header = definition.substr(0, semi);
    body = definition.substr(semi + 1);
    return true;
}

// Appends to out.parameters and checks duplicates against what is already there, so `out` should
// come in with no parameters. On failure it may be left with the name and some of the parameters
// filled in.
bool parse_macro_header(std::string_view header, MacroDefinition &out, std::string &error) {
    std::string_view h = trim(header);
    size_t i = 0;
    while (i < h.size() && is_name_char(static_cast<unsigned char>(h[i]))) ++i;
    std::string name(h.substr(0, i));
    if (!valid_macro_name(name)) {
        // When the header does not begin with a name character, i is 0 and the message quotes the
        // whole header instead of an empty name.
        error = "The macro name '" + std::string(h.substr(0, i ? i : h.size())) + "' is not valid.";
        return false;
    }
    out.name = kernel::upper_name(name);
    std::string_view rest = trim(h.substr(i));
    // A name with no parentheses is a complete header; the macro then has no parameters.
    if (rest.empty()) return true;
    if (rest.front() != '(' || rest.back() != ')') {
        error = "Expected a parameter list in parentheses after the macro name " + out.name + ".";
        return false;
    }
    // The first and last characters differ, so `rest` has at least two characters and size() - 2
    // cannot wrap.
    rest = rest.substr(1, rest.size() - 2);
    // Parameters are separated by commas outside parentheses and quotes.
    std::vector<std::string_view> parts;
    int depth = 0;
    char quote = 0;
    size_t start = 0;
    for (size_t k = 0; k < rest.size(); ++k) {
        char c = rest[k];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"')
            quote = c;
        else if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == ',' && depth == 0) {
            parts.push_back(rest.substr(start, k - start));
            start = k + 1;
        }
    }
    // The last parameter has no comma after it, so it is added here. This also means there is one
    // part even for an empty list.
    parts.push_back(rest.substr(start));
    for (std::string_view part : parts) {
        part = trim(part);
        // "()" gives a single blank part and means no parameters. A blank part among several is
        // not skipped and goes on to the name check.
        if (part.empty() && parts.size() == 1) break;
        MacroParameter p;
        size_t eq = part.find('=');
        // Without "=", eq is npos and substr takes the whole part as the name.
        std::string_view pname = trim(part.substr(0, eq));
        if (!valid_macro_name(pname)) {
            error = "The parameter '" + std::string(pname) + "' of macro " + out.name +
                    " is not a valid name.";
            return false;
        }
        p.name = kernel::upper_name(pname);
        // The "=" alone makes a keyword parameter: "x=" is one with an empty default, while "x" is
        // positional. A later "=" stays part of the default.
        if (eq != std::string_view::npos) {
            p.keyword = true;
            p.default_value = std::string(trim(part.substr(eq + 1)));
        }
        // Both names are in upper case by now, so "a" and "A" count as the same parameter.
        for (const MacroParameter &q : out.parameters)
            if (q.name == p.name) {
                error = "The parameter " + p.name + " appears twice in macro " + out.name + ".";
                return false;
            }
        out.parameters.push_back(std::move(p));
    }
    return true;
}

namespace {

// Spellings must stay in lower case: keyword_here returns the entry from this table, not the
// source text, and the compiler compares it with lower-case literals. Words such as "then", "to"
// and "mend" start no statement, but are listed so that a stray one is reported rather than passed
// on as text.
const char *const kStatementKeywords[] = {
    "let",   "put",  "global", "local", "include", "if",    "do",    "end",    "else",  "then",
    "macro", "mend", "return", "to",    "by",      "while", "until", "symdel", "abort", "goto"};

// A single-use, single-pass compiler for one body. It reads s_ through a view, so the body text
// must outlive it, and writes program, labels and loop_slots straight into `out`, which on failure
// holds a partial result.
class Compiler {
  public:
    Compiler(std::string_view body, MacroDefinition &out) : s_(body), out_(out) {}

    bool run(std::string &error) {
        compile_until_end(false);
        // Text after the last statement is still in the buffer at this point and would be lost
        // without this flush.
        flush();
        if (!error_.empty()) {
            error = error_;
            return false;
        }
        return true;
    }

  private:
    // %IF and %DO blocks compile by recursion: one level each.
    static constexpr int kMaxDepth = 200;
    // Counts a level for as long as the object lives, so every early return gives its level back.
    // "%IF ... %THEN %DO;" uses two levels, one for the condition and one for the block.
    struct Level {
        Compiler &compiler;
        explicit Level(Compiler &c) : compiler(c) { ++compiler.depth_; }
        ~Level() { --compiler.depth_; }
        bool too_deep() const { return compiler.depth_ > kMaxDepth; }
    };
    void nested_too_deeply() {
        fail("The %IF and %DO statements are nested more than " + std::to_string(kMaxDepth) +
             " levels deep.");
    }

    std::vector<Instruction> &code() { return out_.program; }

    // Keeps the first message, since later ones may only follow from it. Moving at_ to the end
    // lets the scanning loops run out, so callers need not check after each step.
    void fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        at_ = s_.size();
    }

    // Text between macro statements that is only blanks and line ends is layout, not output.
    void flush() {
        // Text with any visible character is stored whole, including its leading and trailing
        // blanks.
        if (text_.find_first_not_of(" \t\r\n") != std::string::npos)
            code().push_back({Instruction::text, text_, {}, {}, {}});
        text_.clear();
    }

    // The keyword after "%" at the current position, or empty.
    std::string_view keyword_here() const {
        if (at_ >= s_.size() || s_[at_] != '%') return {};
        if (at_ > 0 && s_[at_ - 1] == kQuoteMark) return {};
        // At most one entry can match, because macro_keyword_at wants a whole word; the order of
        // the table does not matter.
        for (const char *k : kStatementKeywords)
            if (macro_keyword_at(s_, at_, k)) return k;
        return {};
    }

    void skip_blanks() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            ++at_;
    }

    // The next ";" that is outside quotes and parentheses (as in "%str(a;b)").
    size_t statement_end(size_t from) const {
        int depth = 0;
        char quote = 0;
        for (size_t i = from; i < s_.size(); ++i) {
            char c = s_[i];
            if (quote) {
                // Inside quotes only the same quote character matters, so an apostrophe within
                // double quotes does not end them.
                if (c == quote) quote = 0;
            } else if ((c == '\'' || c == '"') && !(i > 0 && s_[i - 1] == '%')) {
                quote = c;
            } else if (c == '(' && !(i > 0 && s_[i - 1] == '%')) {
                ++depth;
            } else if (c == ')' && !(i > 0 && s_[i - 1] == '%') && depth > 0) {
                --depth;
            } else if (c == ';' && depth == 0) {
                return i;
            }
        }
        return std::string_view::npos;
    }

    // Text up to the end of the statement (the ";" is consumed, not returned).
    std::string take_to_semicolon(std::string_view what) {
        // On failure the empty result looks like an empty statement, so error_ tells them apart;
        // emit checks it before storing anything.
        size_t semi = statement_end(at_);
        if (semi == std::string_view::npos) {
            fail("The " + std::string(what) + " statement is not ended by ';'.");
            return {};
        }
        std::string text(s_.substr(at_, semi - at_));
        at_ = semi + 1;
        return text;
    }

    // Text up to the keyword `stop` (consumed); npos when missing.
    bool take_to_keyword(std::string_view stop, std::string &text) {
        for (size_t i = at_; i < s_.size(); ++i) {
            // This looks only for the keyword itself, so a ";" on the way does not stop the
            // search. On failure neither at_ nor `text` changes.
            if (macro_keyword_at(s_, i, stop)) {
                text = std::string(s_.substr(at_, i - at_));
                at_ = i + 1 + stop.size();
                return true;
            }
        }
        return false;
    }

    // A %DO block, after its "%DO ...;": compiles up to its "%END;".
    void compile_block() {
        Level level(*this);
        if (level.too_deep()) return nested_too_deeply();
        compile_until_end(true);
    }

    // Compiles until "%END;" (when inside a %DO block) or the end of the body.
    void compile_until_end(bool in_block) {
        while (at_ < s_.size() && error_.empty()) {
            std::string_view k = keyword_here();
            if (k.empty()) {
                // A "%*" comment is dropped up to its ";" found by statement_end, so quotes and
                // parentheses in it must balance.
                if (s_[at_] == '%' && at_ + 1 < s_.size() && s_[at_ + 1] == '*') {
                    take_to_semicolon("%* comment");
                    continue;
                }
                if (take_label()) continue;
                // A "%" that starts no statement, comment or label, such as a macro call or a
                // %name function, is kept as text like any other character.
                text_ += s_[at_++];
                continue;
            }
            if (k == "end") {
                if (!in_block) return fail("There is a %END statement without a matching %DO.");
                // The pending text belongs to the block and must be stored before the caller adds
                // the jump or step that closes the loop.
                flush();
                // Skips the four characters of "%end"; anything else before the ";" is read and
                // dropped.
                at_ += 4;
                take_to_semicolon("%END");
                return;
            }
            compile_statement(k);
        }
        if (in_block && error_.empty()) fail("A %DO block is not ended by %END.");
    }

    // One macro statement starting at "%keyword".
    void compile_statement(std::string_view k) {
        // Text gathered so far comes before this statement, and jump targets are taken from
        // code().size(), so it has to be in the program first.
        flush();
        at_ += 1 + k.size();
        if (k == "let") return emit(Instruction::let, take_to_semicolon("%LET"));
        if (k == "put") return emit(Instruction::put, take_to_semicolon("%PUT"));
        if (k == "global") return emit(Instruction::global, take_to_semicolon("%GLOBAL"));
        if (k == "local") return emit(Instruction::local, take_to_semicolon("%LOCAL"));
        if (k == "include") return emit(Instruction::include, take_to_semicolon("%INCLUDE"));
        if (k == "symdel") return emit(Instruction::symdel, take_to_semicolon("%SYMDEL"));
        if (k == "abort") return emit(Instruction::abort, take_to_semicolon("%ABORT"));
        if (k == "goto") return emit(Instruction::go_to, take_to_semicolon("%GOTO"));
        if (k == "return") {
            take_to_semicolon("%RETURN");
            return emit(Instruction::leave, {});
        }
        if (k == "if") return compile_if();
        if (k == "do") return compile_do();
        if (k == "macro") return compile_nested_definition();
        // Left over are the words that only have meaning inside another statement, such as %THEN,
        // %TO or %MEND.
        std::string name = kernel::upper_name(k);
        fail("The %" + name + " statement is not valid here.");
    }

    // "%name:" where a statement may start: a label for %GOTO.
    bool take_label() {
        if (s_[at_] != '%' || (at_ > 0 && s_[at_ - 1] == kQuoteMark)) return false;
        size_t end = at_ + 1;
        while (end < s_.size() && is_name_char(static_cast<unsigned char>(s_[end]))) ++end;
        if (end == at_ + 1 || end >= s_.size() || s_[end] != ':' ||
            !is_name_start(static_cast<unsigned char>(s_[at_ + 1])))
            return false;
        std::string label(s_.substr(at_ + 1, end - at_ - 1));
        // The flush puts earlier text in front of the label, so a jump to it does not produce that
        // text again. The label then holds the index of the next instruction, which equals the
        // program size if nothing follows.
        flush();
        if (!out_.labels.emplace(label, code().size()).second) {
            fail("The label %" + kernel::upper_name(label) + ": is defined twice.");
            // Returns true although it failed, so the caller's loop goes round again and stops on
            // error_.
            return true;
        }
        at_ = end + 1;
        return true;
    }

    void emit(Instruction::Op op, std::string a) {
        // Lets compile_statement pass on the result of take_to_semicolon directly: after a failure
        // nothing is added.
        if (!error_.empty()) return;
        code().push_back({op, std::move(a), {}, {}, {}});
    }

    // The inner definition is kept as source and not compiled here; it is handed to the processor
    // when the outer macro reaches it. Skipping to the matching %MEND keeps its statements out of
    // the outer program.
    void compile_nested_definition() {
        size_t mend = find_matching_mend(s_, at_);
        if (mend == std::string_view::npos)
            return fail("A nested macro definition is not ended by %MEND.");
        std::string text(s_.substr(at_, mend - at_));
        at_ = mend + 5;
        take_to_semicolon("%MEND");
        emit(Instruction::define, std::move(text));
    }

    // The action after %THEN or %ELSE: a %DO block, one macro statement, or text to ";".
    void compile_action() {
        skip_blanks();
        std::string_view k = keyword_here();
        if (k == "do") {
            // Only "%DO;" is handled here. For a loop the position goes back to the "%", because
            // compile_statement skips the keyword itself.
            size_t save = at_;
            at_ += 3;
            skip_blanks();
            if (at_ < s_.size() && s_[at_] == ';') {
                ++at_;
                compile_block();
                return;
            }
            at_ = save;
        }
        if (!k.empty()) {
            if (k == "end" || k == "else" || k == "then" || k == "mend")
                return fail("Expected a statement after %THEN or %ELSE.");
            compile_statement(k);
            return;
        }
        // Text up to the first ";", which ends the clause and is not part of the text.
        size_t semi = statement_end(at_);
        // Without a ";" the clause takes the rest of the body.
        if (semi == std::string_view::npos) semi = s_.size();
        text_ = std::string(s_.substr(at_, semi - at_));
        at_ = semi < s_.size() ? semi + 1 : semi;
        flush();
    }

    // "%IF ... %THEN ...", with an %ELSE; a chain of "%ELSE %IF" is read here
    // in turn rather than nested, however long it is.
    void compile_if() {
        Level level(*this);
        if (level.too_deep()) return nested_too_deeply();
        std::vector<size_t> exits;  // the jumps from the end of each branch taken
        for (;;) {
            std::string condition;
            if (!take_to_keyword("then", condition)) return fail("A %IF statement has no %THEN.");
            size_t branch = code().size();
            code().push_back({Instruction::jump_if_false, condition, {}, {}, {}});
            compile_action();
            if (!error_.empty()) return;
            // The blanks are skipped only to look for %ELSE. If there is none they are given back,
            // as they may belong to the text that follows.
            size_t save = at_;
            skip_blanks();
            if (keyword_here() != "else") {
                at_ = save;
                code()[branch].target = code().size();
                break;
            }
            at_ += 5;
            exits.push_back(code().size());
            code().push_back({Instruction::jump, {}, {}, {}, {}});
            // The false jump lands behind the exit jump just added, at the start of the %ELSE
            // branch.
            code()[branch].target = code().size();
            skip_blanks();
            if (keyword_here() == "if") {
                at_ += 3;
                continue;
            }
            compile_action();
            break;
        }
        // Only now is the end of the whole chain known, so the exits of all branches are patched
        // together.
        for (size_t exit : exits) code()[exit].target = code().size();
    }

    void compile_do() {
        skip_blanks();
        if (at_ < s_.size() && s_[at_] == ';') {  // a plain block
            ++at_;
            compile_block();
            return;
        }
        std::string_view k = keyword_here();
        if (k == "while" || k == "until") {
            at_ += 1 + k.size();
            std::string condition = take_to_semicolon(k == "while" ? "%DO %WHILE" : "%DO %UNTIL");
            size_t top = code().size();
            // %WHILE tests before the body and leaves when the condition is false. %UNTIL tests
            // after it and jumps back while the condition is false, so its body runs at least
            // once.
            if (k == "while") {
                code().push_back({Instruction::jump_if_false, condition, {}, {}, {}});
                compile_block();
                code().push_back({Instruction::jump, {}, {}, {}, {}});
                code().back().target = top;
                // The instruction at `top` is the test itself; its exit is the place after the
                // backward jump.
                code()[top].target = code().size();
            } else {
                compile_block();
                code().push_back({Instruction::jump_if_false, condition, {}, {}, {}});
                code().back().target = top;
            }
            return;
        }
        std::string header = take_to_semicolon("%DO");
        std::string_view h = header;
        size_t eq = h.find('=');
        if (eq == std::string_view::npos)
            return fail("Expected '=' in the iterative %DO statement.");
        std::string var(trim(h.substr(0, eq)));
        std::string_view rest = h.substr(eq + 1);
        size_t to = std::string_view::npos, by = std::string_view::npos;
        for (size_t i = 0; i < rest.size(); ++i) {
            // For "i = 1 %to 10 %by 2" the text after "=" has %to at 3 and %by at 10, giving the
            // bounds " 1 " and " 10 " and the step " 2". A %BY counts only after %TO.
            if (to == std::string_view::npos && macro_keyword_at(rest, i, "to"))
                to = i;
            else if (to != std::string_view::npos && macro_keyword_at(rest, i, "by"))
                by = i;
        }
        if (to == std::string_view::npos) return fail("The iterative %DO statement has no %TO.");
        // The step is "1" unless a %BY replaces it. The bounds are stored as text and evaluated
        // when the loop starts.
        Instruction start{Instruction::do_start, var, std::string(rest.substr(0, to)), {}, "1"};
        if (by == std::string_view::npos) {
            start.c = std::string(rest.substr(to + 3));
        } else {
            start.c = std::string(rest.substr(to + 3, by - to - 3));
            start.d = std::string(rest.substr(by + 3));
        }
        // Each iterative loop in the source gets its own slot, in which the running macro keeps
        // the evaluated bound and step. Nested loops therefore do not disturb each other.
        size_t slot = out_.loop_slots++;
        start.slot = slot;
        code().push_back(start);
        size_t test = code().size();
        code().push_back({Instruction::do_test, var, {}, {}, {}});
        code().back().slot = slot;
        compile_block();
        code().push_back({Instruction::do_step, var, {}, {}, {}});
        code().back().slot = slot;
        code().push_back({Instruction::jump, {}, {}, {}, {}});
        // The jump goes to do_test and not to do_start, so the bounds are evaluated once per loop
        // and the index is not reset.
        code().back().target = test;
        code()[test].target = code().size();
    }

    std::string_view s_;
    MacroDefinition &out_;
    size_t at_ = 0;
    int depth_ = 0;
    std::string text_;
    std::string error_;
};

}  // namespace

// `out` should have an empty program: jump targets and labels are absolute indexes into it. Use it
// only when this returns true.
bool compile_macro_body(std::string_view body, MacroDefinition &out, std::string &error) {
    Compiler compiler(body, out);
    return compiler.run(error);
}

}  // namespace qor::lang
