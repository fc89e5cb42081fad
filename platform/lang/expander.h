// Reads text from the runner's input and resolves macro references as it
// goes: "&name" (also "&&" and a "." that ends a name) outside single
// quotes, and "%name" outside quotes: macro statements run at once, macro
// functions give their value, and defined macros start running in the input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::lang {

class Input;
class MacroProcessor;

// The names of the macro functions (upper case).
bool is_macro_function(std::string_view upper);

class Expander {
  public:
    // `live` text is program text read for the first time: comments are
    // removed and %MACRO definitions are read from it. Other text (stored
    // macro text resolved now) keeps its comments.
    Expander(MacroProcessor &macros, Input &input, bool live, int line = 0)
        : macros_(macros), in_(input), live_(live), line_(line) {}

    enum class Result { statement, end, failed };

    struct Statement {
        std::string text;        // resolved, quoting marks kept, without the ";"
        int line = 0;            // line of its first character
        std::string macro_name;  // the macro that produced its first character, or empty
    };

    // Reads up to an unquoted ";" (consumed). `end` when the input ended
    // first (the text read so far is in `out`); `failed` after an
    // unterminated comment or string (already reported).
    Result read_statement(Statement &out);
    // Reads everything.
    void read_all(std::string &out);

  private:
    Result run(std::string &out, bool stop_at_semicolon, bool statement, Statement *info);
    // False when the statement being read fails with it (already reported).
    bool on_percent(std::string &out);
    void on_ampersand(std::string &out);
    std::string read_name();
    enum class Parenthesised { absent, read, unclosed };
    // Reads "( ... )" after optional blanks into `raw`, without the outer
    // parentheses; `unclosed` (reported) when the input ends first.
    Parenthesised read_parenthesised(std::string &raw);
    void read_macro_definition();
    void call_macro(const std::string &name);
    std::string function_value(const std::string &name, const std::string &raw);
    // Each argument resolved, its unquoted blanks around it removed, then its quoting marks.
    std::vector<std::string> resolved_arguments(const std::string &raw);
    std::string symbol_value(const std::string &name, const std::string &raw);
    std::string sysfunc_value(const std::string &raw);
    bool rest_of_statement(std::string &text);
    void skip_to_semicolon();
    int line() const;

    MacroProcessor &macros_;
    Input &in_;
    bool live_;
    int line_;
};

}  // namespace qor::lang
