// A macro definition compiled into a small program: texts that the macro
// hands to the runner, and macro statements that run when the macro runs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/names.h"

namespace qor::lang {

struct Instruction {
    enum Op {
        text,           // a: text handed on
        let,            // a: "name = value" as written
        put,            // a: the text of %PUT
        global,         // a: names
        local,          // a: names
        include,        // a: the %INCLUDE operand
        jump_if_false,  // a: condition; target
        jump,           // target
        do_start,       // a: variable, b: from, c: to, d: by; slot
        do_test,        // a: variable; slot, target (exit)
        do_step,        // a: variable; slot
        define,         // a: the whole nested definition after "%MACRO"
        leave,          // %RETURN
        symdel,         // a: the %SYMDEL text
        abort,          // a: the %ABORT text
        go_to           // a: the label as written
    };
    Op op;
    std::string a, b, c, d;
    size_t target = 0;
    size_t slot = 0;
};

struct MacroParameter {
    std::string name;
    bool keyword = false;
    std::string default_value;
};

struct MacroDefinition {
    std::string name;
    std::vector<MacroParameter> parameters;
    std::vector<Instruction> program;
    size_t loop_slots = 0;
    // "%label:" places in the program, for %GOTO.
    std::map<std::string, size_t, kernel::NameLess> labels;
};

// Parses "name(params)" of a %MACRO header; false and `error` on bad input.
bool parse_macro_header(std::string_view header, MacroDefinition &out, std::string &error);

// Compiles a body; false and `error` (naming the fault) on bad input.
bool compile_macro_body(std::string_view body, MacroDefinition &out, std::string &error);

// Splits a definition text (everything after "%MACRO" up to its "%MEND")
// into header and body: the header runs to the first ";".
bool split_definition(std::string_view definition, std::string_view &header,
                      std::string_view &body);

// Finds the end of a nested definition that starts after "%MACRO" at `from`:
// the position of its "%MEND" keyword, or npos.
size_t find_matching_mend(std::string_view text, size_t from);

// True when `text` at `at` holds "%" followed by `keyword` as a whole word.
bool macro_keyword_at(std::string_view text, size_t at, std::string_view keyword);

}  // namespace qor::lang
