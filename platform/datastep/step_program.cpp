/*
 * Compiles the statements of a DATA step into a routine and a list of actions, and carries those
 * actions out when the step runs. set_outputs reads the DATA statement first, since OUTPUT looks
 * its names up. compile then declares the arrays, rewrites the expressions and gives the body to
 * the routine, which comes back through the second compile for the statements that are the step's
 * own. A handler there binds its expressions, stores an Action and emits its number at the
 * statement's place; run_action finds it by that number and works on the frame. Attributes and
 * name lists gather in pdv_, which is finished last.
 */
#include "datastep/step_program.h"

#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstring>

#include "compiler/statements.h"
#include "data/catalog.h"
#include "datastep/step_text.h"
#include "expr/missing.h"
#include "funcs/best.h"
#include "funcs/format_lookup.h"
#include "expr/parser.h"
#include "kernel/names.h"
#include "kernel/references.h"
#include "lang/language.h"
#include "lang/tokens.h"
#include "qorhost/status.h"

namespace qor::datastep {

namespace {

using compiler::Outcome;
using Handled = compiler::Extension::Handled;

// The bytes are copied instead of read through a cast pointer, so the offset need not be aligned
// for a double.
double read_number(const unsigned char *at) {
    double d;
    std::memcpy(&d, at, 8);
    return d;
}

void write_number(unsigned char *at, double v) { std::memcpy(at, &v, 8); }

// Fills the column exactly: "abc" in 5 bytes gets two blanks, and "abcdef" in 4 bytes is cut to
// "abcd". An empty value may have a null pointer, so nothing is copied from it.
void write_text(unsigned char *at, int32_t length, std::string_view value) {
    size_t n = value.size() < static_cast<size_t>(length) ? value.size() : static_cast<size_t>(length);
    if (n) std::memcpy(at, value.data(), n);
    std::memset(at + n, ' ', static_cast<size_t>(length) - n);
}

// A text that cannot be split gives an empty list with error set. Callers must look at error
// before they take an empty list for an empty statement, which has a meaning of its own in RETAIN
// and OUTPUT.
std::vector<lang::Token> tokens_of(const std::string &text, std::string &error) {
    std::vector<lang::Token> tokens;
    if (!lang::tokenize(text, tokens, error)) tokens.clear();
    return tokens;
}

bool name_token(const lang::Token &t) { return t.type == lang::TokenType::name && is_valid_name(t.text); }

}  // namespace

// The resolver keeps the address of arrays_, so arrays declared later are found without telling it
// again.
StepProgram::StepProgram() : functions_(routine_) { functions_.set_arrays(&arrays_); }

StepProgram::~StepProgram() = default;

// Makes one Output for each data set named, without opening it. _NULL_ makes none, but it does
// prevent the default name below from being chosen.
bool StepProgram::set_outputs(std::string_view text, std::string &error) {
    std::vector<DataSetSpec> sets;
    std::vector<std::pair<std::string, std::string>> options;
    if (!parse_data_set_list(text, sets, options, error)) return false;
    if (!options.empty()) {
        error = "The DATA statement takes no option " + options.front().first + "=";
        return false;
    }
    for (const DataSetSpec &s : sets) {
        if (kernel::same_name(s.name, "_NULL_")) {
            null_output_ = true;
            continue;
        }
        auto out = std::make_unique<Output>();
        out->spec = s.name + s.options;
        // The full upper case name is what duplicates and OUTPUT statements are compared by: "a"
        // and "work.A" both become WORK.A, so naming both is an error.
        out->display_name = upper(s.name.find('.') == std::string::npos ? "WORK." + s.name : s.name);
        for (const auto &o : outputs_)
            if (o->display_name == out->display_name) {
                error = "The data set " + out->display_name + " is named twice in the DATA statement";
                return false;
            }
        outputs_.push_back(std::move(out));
    }
    if (outputs_.empty() && !null_output_) {
        // DATA; with no name writes WORK.DATAn, the first free n.
        for (int n = 1; n < 10000; ++n) {
            std::string name = "DATA" + std::to_string(n);
            // QOR_OK means that the member exists, so the number is taken and the next one is
            // tried.
            if (data::member_exists("WORK", name, "DATA") == QOR_OK) continue;
            auto out = std::make_unique<Output>();
            out->spec = "WORK." + name;
            out->display_name = out->spec;
            outputs_.push_back(std::move(out));
            break;
        }
    }
    return true;
}

// The position in actions_ is the number the routine hands back to run_action, so actions may be
// appended but not removed or reordered.
int32_t StepProgram::add_action(Action action) {
    actions_.push_back(std::move(action));
    return static_cast<int32_t>(actions_.size() - 1);
}

// Records the error in the routine and gives the answer that a handler returns, so a handler can
// report and leave in one statement.
Handled StepProgram::failed(int line, std::string message) {
    routine_.fail_at(line, std::move(message));
    return Handled::failed;
}

// ARRAY statements are read before the rest: an element a{i} is rewritten
// into a call wherever it appears.
bool StepProgram::declare_arrays(const std::vector<compiler::SourceStatement> &body, std::string &error, int &line) {
    // Only the description of each array is gathered here. No variable is declared, because
    // compile_array does that at the statement's own place and so keeps the order of the row.
    for (const compiler::SourceStatement &s : body) {
        std::string_view text = trim(s.text);
        // At least six characters are needed before text[5] can be read. The space asked for there
        // keeps a longer word that begins with ARRAY from matching.
        if (text.size() < 6 || !kernel::same_name(text.substr(0, 5), "ARRAY") || !std::isspace(static_cast<unsigned char>(text[5])))
            continue;
        // Set before anything can fail, so that the caller can report the line of the statement at
        // fault.
        line = s.line;
        std::vector<lang::Token> t = tokens_of(std::string(text.substr(5)), error);
        if (t.empty()) {
            if (error.empty()) error = "ARRAY needs a name";
            return false;
        }
        size_t i = 0;
        if (!name_token(t[0])) {
            error = "ARRAY needs a name";
            return false;
        }
        ArrayDef array;
        array.name = upper(t[i++].text);
        for (const ArrayDef &a : arrays_)
            if (a.name == array.name) {
                error = "The array " + array.name + " is defined twice";
                return false;
            }
        long size = -1;  // -1: {*}, the count of the names
        if (i < t.size() && (t[i].text == "{" || t[i].text == "[" || t[i].text == "(")) {
            // The size must be closed by the partner of the bracket that opened it: {3}, [3] and
            // (3) are accepted, {3) is not.
            std::string close = t[i].text == "{" ? "}" : t[i].text == "[" ? "]" : ")";
            ++i;
            if (i < t.size() && t[i].text == "*") size = -1;
            else if (i < t.size() && t[i].type == lang::TokenType::integer) size = std::atol(t[i].text.c_str());
            else {
                error = "The size of the array " + array.name + " is not valid";
                return false;
            }
            ++i;
            // A size given as a number must be from 1 to 100000; {*} passes here and is settled
            // once the names are counted.
            if (i >= t.size() || t[i].text != close || (size != -1 && (size < 1 || size > 100000))) {
                error = "The size of the array " + array.name + " is not valid";
                return false;
            }
            ++i;
        } else {
            error = "The array " + array.name + " needs its size in braces";
            return false;
        }
        int32_t length = 8;
        // A $ makes the elements character. The number after it is optional, and without one the
        // length stays at 8.
        if (i < t.size() && t[i].text == "$") {
            array.is_text = true;
            ++i;
            if (i < t.size() && t[i].type == lang::TokenType::integer) length = std::atoi(t[i++].text.c_str());
            if (length < 1 || length > 32767) {
                error = "The length of the array " + array.name + " is not valid";
                return false;
            }
        }
        bool temporary = i < t.size() && kernel::same_name(t[i].text, "_TEMPORARY_");
        if (temporary) ++i;
        std::vector<std::string> names;
        while (i < t.size() && name_token(t[i])) {
            // A range takes three tokens, so x1-x3 is seen as x1, -, x3 and becomes x1, x2, x3. An
            // empty expansion means that the two ends do not form a range.
            if (i + 2 < t.size() && t[i + 1].text == "-" && name_token(t[i + 2])) {
                std::vector<std::string> range = expand_range(t[i].text, t[i + 2].text);
                if (range.empty()) {
                    error = "The range " + t[i].text + "-" + t[i + 2].text + " is not valid";
                    return false;
                }
                names.insert(names.end(), range.begin(), range.end());
                i += 3;
                continue;
            }
            names.push_back(t[i++].text);
        }
        std::vector<std::string> initial;
        if (i < t.size() && t[i].text == "(") {
            ++i;
            while (i < t.size() && t[i].text != ")") {
                // Quoted values are put back in single quotes so that compile_array can tell them
                // from bare tokens. Commas are passed over, which makes (1,2) and (1 2) the same.
                if (t[i].text != ",") initial.push_back(t[i].type == lang::TokenType::quoted ? "'" + t[i].text + "'" : t[i].text);
                ++i;
            }
            if (i == t.size()) {
                error = "The initial values of the array " + array.name + " need a closing parenthesis";
                return false;
            }
            ++i;
        }
        // Tokens left over here fit no part of the statement, and the first of them is shown in
        // the message.
        if (i != t.size()) {
            error = "The ARRAY statement for " + array.name + " is not valid at \"" + t[i].text + "\"";
            return false;
        }
        // {*} takes its size from the names. A _TEMPORARY_ array with {*} has no names to count,
        // so it gets size 0 and is refused by the next test.
        if (size == -1) size = static_cast<long>(names.size());
        if (size < 1) {
            error = "The array " + array.name + " has no elements";
            return false;
        }
        // With no names given, they are made from the array's name as it was written: q{3} stands
        // for q1, q2 and q3.
        if (names.empty() && !temporary)
            for (long k = 1; k <= size; ++k) names.push_back(t[0].text + std::to_string(k));
        if (!temporary && static_cast<long>(names.size()) != size) {
            error = "The array " + array.name + " has " + std::to_string(size) + " elements but names " +
                    std::to_string(names.size()) + " variables";
            return false;
        }
        // Fewer initial values than elements are allowed; compile_array leaves the remaining
        // elements without one.
        if (static_cast<long>(initial.size()) > size) {
            error = "The array " + array.name + " has more initial values than elements";
            return false;
        }
        array.names = std::move(names);
        array.initial = std::move(initial);
        array.temporary = temporary;
        array.length = length;
        array.size = static_cast<size_t>(size);
        // rewrite_expression_text uses this list to recognise the arrays, so it must be complete
        // before any statement is rewritten.
        array_sizes_.emplace_back(array.name, static_cast<int>(size));
        arrays_.push_back(std::move(array));
    }
    return true;
}

bool StepProgram::compile(std::vector<compiler::SourceStatement> body, compiler::CompileError &error) {
    // These two are declared before any statement is compiled, and their offsets are kept because
    // the step writes to them directly in the frame. Being automatic, they are neither written to
    // an output nor reset with the other variables.
    n_offset_ = routine_.declare("_N_", false, 8).offset;
    error_offset_ = routine_.declare("_ERROR_", false, 8).offset;
    for (const char *name : {"_N_", "_ERROR_"}) {
        pdv_.attributes(name).automatic = true;
        pdv_.attributes(name).retained = true;
    }
    std::string message;
    int line = 0;
    // The arrays come before the rewriting below because an element may appear in a statement that
    // stands ahead of its ARRAY statement.
    if (!declare_arrays(body, message, line)) {
        error.line = line;
        error.message = message;
        return false;
    }
    for (compiler::SourceStatement &s : body) {
        std::vector<std::pair<std::string, bool>> formats;
        // The text is replaced in place, so the routine compiles the rewritten statements. The
        // formats found on the way come back with a flag that is true for an informat.
        s.text = rewrite_expression_text(s.text, array_sizes_, &formats);
        // The formats PUT() and INPUT() name must exist.
        for (const auto &[spec, informat] : formats) {
            funcs::FoundFormat found;
            // Checking here makes an unknown name a compile error with its line; at run time PUT
            // and INPUT would quietly give an empty or missing value. The casts give both branches
            // of the choice one pointer type.
            if (funcs::lookup_format(spec, informat ? QOR_ROUTINE_INFORMAT : QOR_ROUTINE_FORMAT, found) != QOR_OK ||
                !(informat ? static_cast<const void *>(found.informat) : static_cast<const void *>(found.format))) {
                error.line = s.line;
                error.message = std::string("The ") + (informat ? "informat " : "format ") + spec + " is not known";
                return false;
            }
        }
    }
    compiler::Signature signature;
    signature.name = "DATA";
    signature.returns_value = false;
    // Passing this makes the step the routine's extension, and functions_ resolves the names
    // called in its expressions.
    if (!routine_.compile(signature, body, &functions_, error, this)) return false;
    // This has to wait for the compile, since only then are all variables known, and must come
    // before finish, which reads the retained flags to choose what to reset.
    if (retain_all_)  // RETAIN with no names keeps every variable
        for (const auto &v : routine_.variables_in_order()) pdv_.attributes(v.first).retained = true;
    pdv_.finish(routine_);
    return true;
}

// Works out a length for a new character variable from the expression given to it by walking its
// tree. 'abc' needs 3, a character variable its own length, and 'abc' joined to a variable of
// length 10 needs 13. Anything else, an expression without a root included, gets the default
// length.
int32_t StepProgram::new_text_length(const expr::Expression &value) const {
    std::function<int32_t(int32_t)> length_of = [&](int32_t index) -> int32_t {
        const expr::Node &n = value.nodes[static_cast<size_t>(index)];
        switch (n.op) {
        case expr::Op::text:
            // A column needs at least one byte, so an empty literal counts as 1.
            return n.text.empty() ? 1 : static_cast<int32_t>(n.text.size());
        case expr::Op::variable: {
            std::optional<expr::Column> c = routine_.variable(n.text);
            return c && c->is_text ? c->length : compiler::kDefaultTextLength;
        }
        case expr::Op::concat: {
            // The sum is kept in 64 bits so that many long operands cannot overflow it before it
            // is capped at the longest text.
            int64_t total = 0;
            for (int32_t o : n.operands) total += length_of(o);
            return total > compiler::kLongestText ? compiler::kLongestText : static_cast<int32_t>(total);
        }
        default:
            return compiler::kDefaultTextLength;
        }
    };
    return value.root < 0 ? compiler::kDefaultTextLength : length_of(value.root);
}

// Decides which statements the step takes. no leaves the statement to the routine, yes means that
// it is dealt with, and failed means that an error has been recorded. An action is emitted only
// after its expressions are bound, so a failed statement leaves none behind.
Handled StepProgram::compile(compiler::Routine &routine, const compiler::StatementForm &form, int line) {
    using compiler::Form;
    switch (form.form) {
    case Form::subsetting_if: {
        Action a(Kind::subset);
        a.line = line;
        a.program = routine.bind_expression(form.first, line, 0, "condition");
        if (a.program < 0) return Handled::failed;
        routine.emit_action(add_action(std::move(a)), line);
        return Handled::yes;
    }
    case Form::sum: {
        std::string target = form.target;
        if (!is_valid_name(target)) return failed(line, "The sum statement adds to a variable: " + target);
        std::optional<expr::Column> c = routine.variable(target);
        if (c && c->is_text) return failed(line, "The sum statement's variable " + target + " is character");
        // A total not seen before becomes a numeric variable that starts at 0, not missing. A
        // variable that already exists keeps the starting value it has.
        if (!c) {
            c = routine.declare(target, false, 8);
            routine.set_initial(*c, 0, {});
        }
        // Without this the reset at the top of each iteration would wipe out the running total.
        pdv_.attributes(target).retained = true;
        Action a(Kind::sum);
        a.line = line;
        a.offset = c->offset;
        a.program = routine.bind_expression(form.first, line, 0, "value");
        if (a.program < 0) return Handled::failed;
        routine.emit_action(add_action(std::move(a)), line);
        return Handled::yes;
    }
    case Form::assignment:
        // Elements have normally been rewritten to start with _ELEMENT_. A target that still holds
        // a bracket is sent the same way, where it is refused with a message about array elements.
        if (form.target.rfind("_ELEMENT_", 0) == 0 || form.target.find_first_of("{[(") != std::string::npos)
            return compile_element_assignment(form, line);
        return compile_converting_assignment(form, line);
    case Form::other:
        return compile_keyword(routine, form, line);
    default:
        return Handled::no;
    }
}

// A value of the other type than its variable's is converted: a number to
// the text BEST12. writes, a text to the number it holds (else missing,
// with a note). The step says where it converts, once for each line.
Handled StepProgram::compile_converting_assignment(const compiler::StatementForm &form, int line) {
    // A target that is not a plain name, or is not a variable yet, is left to the routine, because
    // a new variable has no type to convert to.
    if (!is_valid_name(form.target)) return Handled::no;
    std::optional<expr::Column> target = routine_.variable(form.target);
    if (!target) return Handled::no;
    expr::Expression parsed;
    if (expr::parse_expression(form.first, parsed).status) return Handled::no;  // the routine reports it
    int32_t program = routine_.bind_expression(form.first, line, -1, "value");
    if (program < 0) return Handled::failed;
    // Of the same type, the routine compiles it as its own assignment (this
    // bound copy is never run).
    if (routine_.program(program).result_is_text() == target->is_text) return Handled::no;
    Action a(Kind::convert);
    a.line = line;
    a.program = program;
    a.offset = target->offset;
    a.length = target->length;
    a.is_text = target->is_text;
    lang::Language::current().note(std::string(target->is_text ? "Numeric values are converted to character values"
                                                                : "Character values are converted to numeric values") +
                                   " at line " + std::to_string(line) + ".");
    routine_.emit_action(add_action(std::move(a)), line);
    return Handled::yes;
}

Handled StepProgram::compile_element_assignment(const compiler::StatementForm &form, int line) {
    // The target was rewritten into _ELEMENT_A(index).
    std::string_view target = form.target;
    // The prefix is 9 characters long. In "_ELEMENT_A(i+1)" the parenthesis is at 10, so the name
    // is the one character at 9 and the index is the 15 - 10 - 2 = 3 characters "i+1".
    size_t open = target.find('(');
    if (target.rfind("_ELEMENT_", 0) != 0 || open == std::string_view::npos || target.back() != ')')
        return failed(line, "The target " + form.target + " is not an array element");
    std::string name(target.substr(9, open - 9));
    const ArrayDef *array = nullptr;
    int32_t index = -1;
    for (size_t i = 0; i < arrays_.size(); ++i)
        if (arrays_[i].name == name) {
            // The action keeps the array's position instead of a pointer, and run_action uses it
            // to look the array up again.
            array = &arrays_[i];
            index = static_cast<int32_t>(i);
        }
    if (!array) return failed(line, "The array " + name + " is not defined");
    Action a(Kind::element_assign);
    a.line = line;
    a.program = routine_.bind_expression(std::string(target.substr(open + 1, target.size() - open - 2)), line, 0, "index");
    if (a.program < 0) return Handled::failed;
    // The type asked of the value follows the array, 1 for character and 0 for numeric, so no
    // conversion is needed when the element is stored.
    a.program2 = routine_.bind_expression(form.first, line, array->is_text ? 1 : 0, "value");
    if (a.program2 < 0) return Handled::failed;
    a.index = index;
    routine_.emit_action(add_action(std::move(a)), line);
    return Handled::yes;
}

Handled StepProgram::compile_keyword(compiler::Routine &routine, const compiler::StatementForm &form, int line) {
    const std::string &k = form.keyword;
    std::string error;
    if (k == "SET" || k == "MERGE") {
        // The input is opened while the step compiles, with the routine and pdv_ passed to it, so
        // an input that cannot be opened is a compile error. The action holds only its position in
        // inputs_ and does the reading at the statement's place.
        auto input = std::make_unique<InputStatement>();
        if (!input->open(k == "SET" ? InputStatement::Kind::set : InputStatement::Kind::merge, form.rest, routine, pdv_,
                         error))
            return failed(line, error);
        Action a(Kind::read_input);
        a.line = line;
        a.index = static_cast<int32_t>(inputs_.size());
        inputs_.push_back(std::move(input));
        reads_ = true;
        routine.emit_action(add_action(std::move(a)), line);
        return Handled::yes;
    }
    // BY and WHERE change inputs that are already open and emit no action. BY goes to the first
    // input only, while WHERE is added to each input opened so far.
    if (k == "BY") {
        if (inputs_.empty()) return failed(line, "BY needs a SET or MERGE statement before it");
        if (!inputs_.front()->set_by(form.rest, routine, pdv_, error)) return failed(line, error);
        return Handled::yes;
    }
    if (k == "WHERE") {
        if (inputs_.empty()) return failed(line, "WHERE needs a SET or MERGE statement before it");
        for (auto &input : inputs_)
            if (!input->add_where(form.rest, error)) return failed(line, error);
        return Handled::yes;
    }
    if (k == "OUTPUT") return compile_output(form.rest, line);
    if (k == "DELETE" || k == "STOP") {
        // The rest must be blank, so a DELETE or STOP followed by a name is an error and is not
        // silently cut short.
        if (!trim(form.rest).empty()) return failed(line, k + " takes nothing after it");
        Action a(k == "DELETE" ? Kind::delete_row : Kind::stop);
        a.line = line;
        routine.emit_action(add_action(std::move(a)), line);
        return Handled::yes;
    }
    if (k == "RETAIN") return compile_retain(form.rest, line);
    if (k == "LENGTH") return compile_length(form.rest, line);
    if (k == "FORMAT" || k == "INFORMAT" || k == "LABEL") return compile_attribute(k, form.rest, line);
    if (k == "KEEP" || k == "DROP") return compile_names(k, form.rest, line);
    if (k == "RENAME") return compile_rename(form.rest, line);
    if (k == "ARRAY") return compile_array(line);
    if (k == "CALL") return compile_call(form.rest, line);
    if (k == "PUT") return compile_put(form.rest, line);
    if (k == "FILE" || k == "INFILE") return compile_infile(form.rest, line, k == "FILE");
    if (k == "INPUT") return compile_input(form.rest, line);
    if (k == "DATALINES" || k == "CARDS" || k == "LINES" || k == "DATALINES4" || k == "CARDS4")
        return Handled::yes;  // their lines were read with the step's statements
    return failed(line, "Statement " + k + " is not valid in the DATA step");
}

// Names are completed as in set_outputs, so "a" finds WORK.A. With no names the row goes to each
// output; when the step has only _NULL_, that list is empty and the action writes nothing.
Handled StepProgram::compile_output(const std::string &rest, int line) {
    std::string error;
    std::vector<lang::Token> t = tokens_of(rest, error);
    if (!error.empty()) return failed(line, error);
    Action a(Kind::output);
    a.line = line;
    for (const lang::Token &tok : t) {
        std::string wanted = upper(tok.text.find('.') == std::string::npos ? "WORK." + tok.text : tok.text);
        int32_t found = -1;
        for (size_t i = 0; i < outputs_.size(); ++i)
            if (outputs_[i]->display_name == wanted) found = static_cast<int32_t>(i);
        if (found < 0) return failed(line, "OUTPUT names " + tok.text + ", which the DATA statement does not");
        a.list.push_back(found);
    }
    if (t.empty())
        for (size_t i = 0; i < outputs_.size(); ++i) a.list.push_back(static_cast<int32_t>(i));
    // Records that the step says itself when to write, whether or not the statement is reached at
    // run time.
    explicit_output_ = true;
    routine_.emit_action(add_action(std::move(a)), line);
    return Handled::yes;
}

// Names wait in pending until a value comes, and the value then goes to all of them. RETAIN a b 0
// c starts a and b at 0 and retains c without giving it a value. With no names at all, the whole
// row is marked after the compile.
Handled StepProgram::compile_retain(const std::string &rest, int line) {
    std::string error;
    std::vector<lang::Token> t = tokens_of(rest, error);
    if (!error.empty()) return failed(line, error);
    if (t.empty()) {
        retain_all_ = true;
        return Handled::yes;
    }
    std::vector<std::string> pending;
    auto give = [&](const lang::Token *value) -> bool {
        for (const std::string &name : pending) {
            std::optional<expr::Column> c = routine_.variable(name);
            bool text = value && value->type == lang::TokenType::quoted;
            // A new variable takes its type and length from the value: 'abc' makes a character
            // variable of length 3, an empty quoted text one of length 1, and a number or no value
            // makes a numeric one.
            if (!c) c = routine_.declare(name, text, text ? static_cast<int32_t>(value->text.empty() ? 1 : value->text.size()) : 8);
            if (value) {
                // A variable that exists keeps its type, so a value of the other type is an error
                // and is not converted.
                if (c->is_text != text) {
                    routine_.fail_at(line, "The initial value of " + name + " has the wrong type");
                    return false;
                }
                if (text) routine_.set_initial(*c, 0, value->text);
                else {
                    // A special missing value such as .A passes its second character on; a plain
                    // dot has none and passes 0.
                    double v = value->type == lang::TokenType::missing ? expr::special_missing(value->text.size() > 1 ? value->text[1] : 0)
                                                                       : std::atof(value->text.c_str());
                    routine_.set_initial(*c, v, {});
                }
            }
            pdv_.attributes(name).retained = true;
        }
        pending.clear();
        return true;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const lang::Token &tok = t[i];
        if (name_token(tok)) {
            pending.push_back(tok.text);
            continue;
        }
        // The minus sign is a token of its own, so it is joined to the value after it: - and 5 are
        // stored as "-5". The work is done on a copy of the token, which leaves the list
        // unchanged.
        bool negative = tok.text == "-" && i + 1 < t.size();
        const lang::Token &value = negative ? t[++i] : tok;
        if (value.type == lang::TokenType::integer || value.type == lang::TokenType::number ||
            value.type == lang::TokenType::quoted || value.type == lang::TokenType::missing) {
            lang::Token v = value;
            if (negative) v.text = "-" + v.text;
            if (pending.empty()) return failed(line, "RETAIN gives the value " + v.text + " to no variable");
            if (!give(&v)) return Handled::failed;
            continue;
        }
        return failed(line, "RETAIN cannot take \"" + tok.text + "\"");
    }
    // Names still waiting at the end are retained with no starting value of their own.
    give(nullptr);
    return Handled::yes;
}

// Collects names until a length comes and gives it to all of them, as in LENGTH a b $ 20 c 8.
// Names left without a length at the end are an error.
Handled StepProgram::compile_length(const std::string &rest, int line) {
    std::string error;
    std::vector<lang::Token> t = tokens_of(rest, error);
    if (!error.empty()) return failed(line, error);
    std::vector<std::string> pending;
    for (size_t i = 0; i < t.size(); ++i) {
        if (name_token(t[i])) {
            pending.push_back(t[i].text);
            continue;
        }
        bool text = t[i].text == "$";
        if (text) ++i;
        if (i >= t.size() || t[i].type != lang::TokenType::integer || pending.empty())
            return failed(line, "LENGTH needs names and then a length, such as LENGTH name $ 20");
        long length = std::atol(t[i].text.c_str());
        // Character lengths run from 1 to the longest text, numeric ones from 3 to 8.
        if (text ? (length < 1 || length > compiler::kLongestText) : (length < 3 || length > 8))
            return failed(line, "The length " + t[i].text + " is not valid");
        for (const std::string &name : pending) {
            std::optional<expr::Column> c = routine_.variable(name);
            if (c) {
                // A column that is already in the frame cannot change its size, so a character
                // variable must be given the very length it has. Another numeric length is
                // accepted, because a number takes 8 bytes in the frame in any case.
                if (c->is_text != text || (text && c->length != length))
                    return failed(line, "The variable " + name + " is already defined with another type or length");
                continue;
            }
            routine_.declare(name, text, text ? static_cast<int32_t>(length) : 8);
        }
        pending.clear();
    }
    if (!pending.empty()) return failed(line, "LENGTH gives no length to " + pending.front());
    return Handled::yes;
}

Handled StepProgram::compile_attribute(const std::string &keyword, const std::string &rest, int line) {
    std::string error;
    std::vector<lang::Token> t = tokens_of(rest, error);
    if (!error.empty()) return failed(line, error);
    if (keyword == "LABEL") {
        // Each pair is exactly three tokens, so the loop moves by three and checks that the third
        // exists before it looks at the second and third.
        for (size_t i = 0; i < t.size(); i += 3) {
            if (!name_token(t[i]) || i + 2 >= t.size() || t[i + 1].text != "=" || t[i + 2].type != lang::TokenType::quoted)
                return failed(line, "LABEL takes name = 'label' pairs");
            pdv_.attributes(t[i].text).label = t[i + 2].text;
        }
        return Handled::yes;
    }
    std::vector<std::string> pending;
    for (const lang::Token &tok : t) {
        if (name_token(tok)) {
            pending.push_back(tok.text);
            continue;
        }
        FormatParts parts;
        // A format without a name, such as 8.2, reads as a number, so tokens of that type are
        // accepted as well.
        bool format = tok.type == lang::TokenType::format || tok.type == lang::TokenType::number;
        if (!format || !split_format(tok.text, parts) || pending.empty())
            return failed(line, keyword + " needs names and then a format, such as " + keyword + " x comma10.2");
        // Splitting and joining stores one spelling whatever the statement used: comma10.2 becomes
        // COMMA10.2 and $8. becomes $CHAR8.
        for (const std::string &name : pending)
            (keyword == "FORMAT" ? pdv_.attributes(name).format : pdv_.attributes(name).informat) =
                join_format(parts.name, parts.width, parts.decimals);
        pending.clear();
    }
    for (const std::string &name : pending)  // FORMAT x; takes the format away
        (keyword == "FORMAT" ? pdv_.attributes(name).format : pdv_.attributes(name).informat).clear();
    return Handled::yes;
}

// The elements of the next ARRAY statement join the row here, in the
// order of the statements (the array's name was known before).
Handled StepProgram::compile_array(int line) {
    // declare_arrays read the statements in the same order, so the count of those compiled so far
    // picks the description that belongs to this one.
    if (arrays_compiled_ >= arrays_.size()) return failed(line, "The ARRAY statement is not valid");
    ArrayDef &array = arrays_[arrays_compiled_++];
    for (size_t k = 0; k < array.size; ++k) {
        expr::Column c;
        if (array.temporary) {
            // Temporary elements are declared with an empty name. They have places in the frame
            // but cannot be named as variables.
            c = routine_.declare({}, array.is_text, array.is_text ? array.length : 8);
        } else {
            const std::string &name = array.names[k];
            // A variable that is already in the row is taken over with the length it has; the
            // array's length applies only to variables made here.
            std::optional<expr::Column> existing = routine_.variable(name);
            if (existing && existing->is_text != array.is_text)
                return failed(line, "The variable " + name + " of the array " + array.name + " has another type");
            c = existing ? *existing : routine_.declare(name, array.is_text, array.is_text ? array.length : 8);
        }
        if (k < array.initial.size()) {
            const std::string &v = array.initial[k];
            // Removes the quotes that declare_arrays put around a quoted value: "'abc'" has 5
            // characters, of which the middle 3 are used. A bare token is taken whole.
            if (array.is_text)
                routine_.set_initial(c, 0, v.size() >= 2 && v[0] == '\'' ? std::string_view(v).substr(1, v.size() - 2) : std::string_view(v));
            else
                routine_.set_initial(c, std::atof(v.c_str()), {});
            // An element with a starting value is also retained, so the reset does not put that
            // value back at each iteration. Elements without one keep the setting they had.
            if (!array.temporary) pdv_.attributes(array.names[k]).retained = true;
        }
        array.elements.push_back(c);
    }
    return Handled::yes;
}

// Only gathers names in pdv_. They take effect in finish, after the whole step has compiled, so
// the place of the statement in the step does not matter.
Handled StepProgram::compile_names(const std::string &keyword, const std::string &rest, int line) {
    std::string error;
    std::vector<lang::Token> t = tokens_of(rest, error);
    if (!error.empty() || t.empty()) return failed(line, keyword + " needs variable names");
    for (size_t i = 0; i < t.size(); ++i) {
        const lang::Token &tok = t[i];
        if (!name_token(tok)) return failed(line, keyword + " takes variable names, not \"" + tok.text + "\"");
        std::vector<std::string> names{tok.text};
        if (i + 2 < t.size() && t[i + 1].text == "-" && name_token(t[i + 2])) {
            names = expand_range(tok.text, t[i + 2].text);
            if (names.empty()) return failed(line, "The range " + tok.text + "-" + t[i + 2].text + " is not valid");
            // With the step of the loop itself this passes all three tokens of the range.
            i += 2;
        }
        for (const std::string &name : names) {
            if (keyword == "KEEP") pdv_.keep(name);
            else pdv_.drop(name);
        }
    }
    return Handled::yes;
}

// Records the pairs in pdv_ and leaves the row alone, so the step's own statements still use the
// old names.
Handled StepProgram::compile_rename(const std::string &rest, int line) {
    std::string error;
    std::vector<lang::Token> t = tokens_of(rest, error);
    if (!error.empty() || t.empty()) return failed(line, "RENAME needs old = new pairs");
    for (size_t i = 0; i < t.size(); i += 3) {
        if (!name_token(t[i]) || i + 2 >= t.size() || t[i + 1].text != "=" || !name_token(t[i + 2]))
            return failed(line, "RENAME needs old = new pairs");
        pdv_.rename(t[i].text, t[i + 2].text);
    }
    return Handled::yes;
}

Handled StepProgram::compile_call(const std::string &rest, int line) {
    std::string_view text = trim(rest);
    size_t open = text.find('(');
    // An empty text has no parenthesis, so the first test ends the condition before back() is
    // asked for a character that is not there.
    if (open == std::string_view::npos || text.back() != ')') return failed(line, "CALL needs a routine and its arguments");
    std::string name = upper(trim(text.substr(0, open)));
    std::vector<std::string> args = compiler::split_list(text.substr(open + 1, text.size() - open - 2));
    if (name == "MISSING") {
        Action a(Kind::call_missing);
        a.line = line;
        for (const std::string &arg : args) {
            // Elements were rewritten into calls before this point, so a single element such as
            // a{2} arrives in that form and is refused, while the bare name of an array stands for
            // its elements.
            if (arg.rfind("_ELEMENT_", 0) == 0) {
                return failed(line, "CALL MISSING takes variables or whole arrays");
            }
            const ArrayDef *array = nullptr;
            for (const ArrayDef &ad : arrays_)
                if (kernel::same_name(ad.name, arg)) array = &ad;
            if (array) {
                for (const expr::Column &c : array->elements) a.columns.push_back(c);
                continue;
            }
            if (!is_valid_name(arg)) return failed(line, "CALL MISSING takes variable names, not " + arg);
            std::optional<expr::Column> c = routine_.variable(arg);
            // A name not seen before becomes a numeric variable, so CALL MISSING can bring a
            // variable into the row.
            if (!c) c = routine_.declare(arg, false, 8);
            a.columns.push_back(*c);
        }
        routine_.emit_action(add_action(std::move(a)), line);
        return Handled::yes;
    }
    if (name == "SYMPUTX" || name == "SYMPUT") {
        if (args.size() != 2) return failed(line, "CALL " + name + " takes a name and a value");
        Action a(Kind::symput);
        a.line = line;
        a.trim = name == "SYMPUTX";
        // The name must be a text, but the value may be of either type; run_action looks at the
        // type of the result and turns a number into text itself.
        a.program = routine_.bind_expression(args[0], line, 1, "macro variable name");
        if (a.program < 0) return Handled::failed;
        a.program2 = routine_.bind_expression(args[1], line, -1, "value");
        if (a.program2 < 0) return Handled::failed;
        routine_.emit_action(add_action(std::move(a)), line);
        return Handled::yes;
    }
    return failed(line, "CALL " + name + " is not a routine the DATA step knows");
}

// The statement is compiled before its action is made, so one with an error leaves nothing in
// puts_. The action refers to it by position.
Handled StepProgram::compile_put(const std::string &rest, int line) {
    auto put = std::make_unique<PutStatement>();
    std::string error;
    if (!put->compile(rest, routine_, pdv_, error)) return failed(line, error);
    Action a(Kind::put);
    a.line = line;
    a.index = static_cast<int32_t>(puts_.size());
    puts_.push_back(std::move(put));
    routine_.emit_action(add_action(std::move(a)), line);
    return Handled::yes;
}

// Serves both FILE and INFILE. A quoted name is a path. A bare name is DATALINES or CARDS when
// reading, LOG when writing, or else a file reference that must already be assigned. What follows
// the name is read as options.
Handled StepProgram::compile_infile(const std::string &rest, int line, bool file) {
    std::string_view text = trim(rest);
    auto f = std::make_unique<TextFile>();
    f->for_output = file;
    size_t end;
    if (!text.empty() && (text[0] == '\'' || text[0] == '"')) {
        // The closing quote must be of the same kind as the opening one. end is then moved past
        // it, so the options start just after the quote.
        end = text.find(text[0], 1);
        if (end == std::string_view::npos) return failed(line, "The file name has no closing quote");
        f->path = std::string(text.substr(1, end - 1));
        ++end;
    } else {
        end = 0;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        f->name = std::string(text.substr(0, end));
        if (f->name.empty()) return failed(line, std::string(file ? "FILE" : "INFILE") + " needs a file");
        if (!file && (kernel::same_name(f->name, "DATALINES") || kernel::same_name(f->name, "CARDS"))) {
            f->lines = &datalines_;
        } else if (kernel::same_name(f->name, "LOG") && file) {
            current_file_ = nullptr;
            Action a(Kind::file_select);
            a.line = line;
            // The index -1 selects no file, and a PUT without a file writes to the log.
            a.index = -1;
            routine_.emit_action(add_action(std::move(a)), line);
            return Handled::yes;
        } else {
            const kernel::FileRef *ref = kernel::find_fileref(f->name);
            if (!ref) return failed(line, "The file reference " + f->name + " is not assigned");
            f->path = ref->path;
        }
    }
    std::string error;
    if (!f->parse_options(text.substr(end), error)) return failed(line, error);
    // A file to read is opened now; one to write when the step runs, so that
    // a step that does not compile leaves it as it was.
    if (!file && !f->open(error)) return failed(line, error);
    // Noting the INFILE keeps a later INPUT from setting up the DATALINES by itself.
    if (!file) reads_ = infile_declared_ = true;
    Action a(file ? Kind::file_select : Kind::infile_select);
    a.line = line;
    a.index = static_cast<int32_t>(files_.size());
    files_.push_back(std::move(f));
    routine_.emit_action(add_action(std::move(a)), line);
    return Handled::yes;
}

Handled StepProgram::compile_input(const std::string &rest, int line) {
    auto spec = std::make_unique<InputSpec>();
    std::string error;
    if (!spec->compile(rest, routine_, pdv_, error)) return failed(line, error);
    Action a(Kind::input);
    a.line = line;
    a.index = static_cast<int32_t>(input_specs_.size());
    if (!infile_declared_) {
        // INPUT with no INFILE before it reads the DATALINES.
        bool found = false;
        for (const auto &f : files_)
            if (f->lines) found = true;
        // Set here so that a second INPUT does not add another source; both go on reading the same
        // one.
        infile_declared_ = true;
        if (!found) {
            auto f = std::make_unique<TextFile>();
            f->name = "DATALINES";
            f->lines = &datalines_;
            files_.push_back(std::move(f));
            // This action is emitted before that of the INPUT itself, so current_infile_ is set by
            // the time the first record is read.
            Action select(Kind::infile_select);
            select.line = line;
            select.index = static_cast<int32_t>(files_.size() - 1);
            routine_.emit_action(add_action(std::move(select)), line);
        }
    }
    reads_ = true;
    input_specs_.push_back(std::move(spec));
    routine_.emit_action(add_action(std::move(a)), line);
    return Handled::yes;
}

// Reports an error that does not stop the step. _ERROR_ is set to 1 each time, but only the first
// 20 errors are logged, each with the values of the row on one line, such as "x=3 name=Ann".
// _ERROR_ is set first so that the listing shows it.
void StepProgram::run_time_error(int line, const std::string &message, unsigned char *frame) {
    write_number(frame + error_offset_, 1);
    lang::Language &language = lang::Language::current();
    if (error_notes_++ < 20) {
        language.host().log().note(line > 0 ? message + " at line " + std::to_string(line) + "." : message + ".");
        std::string values;
        // all() is used here, not written(), so automatic and dropped variables are listed too.
        for (const RowVariable &v : pdv_.all()) {
            const unsigned char *at = frame + v.column.offset;
            values += v.name + "=";
            if (v.column.is_text) {
                values += expr::trim_trailing_blanks(std::string_view(reinterpret_cast<const char *>(at), static_cast<size_t>(v.column.length)));
            } else {
                double d = read_number(at);
                if (expr::is_missing(d)) values += ".";
                else {
                    char buffer[32];
                    std::snprintf(buffer, sizeof buffer, "%.12g", d);
                    values += buffer;
                }
            }
            values += ' ';
        }
        if (!values.empty()) values.pop_back();
        language.host().log().plain(values);
    }
}

// Carries out the action with the number that compile emitted. ended is the answer of an action
// that simply finished; deleted, stopped and failed tell the routine to leave the iteration or the
// step. For a failure, run_error_ and its line are set before returning.
Outcome StepProgram::run_action(int32_t id, unsigned char *frame) {
    const Action &a = actions_[static_cast<size_t>(id)];
    switch (a.kind) {
    case Kind::read_input: {
        // Set before the read, so an iteration that finds no more data still counts as one that
        // tried to read.
        read_this_iteration_ = true;
        InputStatement &input = *inputs_[static_cast<size_t>(a.index)];
        Outcome o = input.execute(frame);
        if (o == Outcome::failed) {
            run_error_ = input.run_error();
            run_error_line_ = a.line;
        }
        return o;
    }
    case Kind::output:
        // The first output that fails ends the action, and the outputs after it in the list do not
        // get the row.
        for (int32_t i : a.list)
            if (outputs_[static_cast<size_t>(i)]->write(frame) != QOR_OK) {
                run_error_ = "The data set " + outputs_[static_cast<size_t>(i)]->display_name + " could not be written";
                run_error_line_ = a.line;
                return Outcome::failed;
            }
        return Outcome::ended;
    case Kind::delete_row:
        return Outcome::deleted;
    case Kind::stop:
        return Outcome::stopped;
    case Kind::subset:
        // A condition that does not hold has the same result as a DELETE statement.
        return routine_.program(a.program).test(frame) ? Outcome::ended : Outcome::deleted;
    case Kind::sum: {
        double add = routine_.program(a.program).evaluate(frame).number;
        // A missing value adds nothing, so 5 plus missing stays 5. A total that is itself missing
        // is replaced, so missing plus 3 gives 3.
        if (!expr::is_missing(add)) {
            double now = read_number(frame + a.offset);
            write_number(frame + a.offset, expr::is_missing(now) ? add : now + add);
        }
        return Outcome::ended;
    }
    case Kind::call_missing:
        for (const expr::Column &c : a.columns) {
            if (c.is_text) std::memset(frame + c.offset, ' ', static_cast<size_t>(c.length));
            else write_number(frame + c.offset, expr::ordinary_missing());
        }
        return Outcome::ended;
    case Kind::symput: {
        // The name is stripped of blanks on both sides for SYMPUT as well as SYMPUTX; the two
        // differ only in how they treat the value.
        std::string name(expr::trim_trailing_blanks(routine_.program(a.program).evaluate(frame).text));
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        expr::Value v = routine_.program(a.program2).evaluate(frame);
        std::string value;
        if (v.is_text) {
            value = std::string(a.trim ? trim(v.text) : v.text);
        } else {
            char buffer[64];
            if (expr::is_missing(v.number)) value = ".";
            else {
                std::snprintf(buffer, sizeof buffer, "%.12g", v.number);
                value = buffer;
            }
            // SYMPUT right-aligns a number in 12 characters, so 42 gets ten blanks before it. The
            // comparison comes first because the subtraction is unsigned and would wrap round for
            // a longer value.
            if (!a.trim) value = std::string(12 > value.size() ? 12 - value.size() : 0, ' ') + value;
        }
        lang::Language &language = lang::Language::current();
        // A name that is refused is reported and the step goes on; the row is not given up for it.
        if (language.macros().variables().assign_global(language.active_scope(), name, value) != lang::Assign::ok) {
            run_time_error(a.line, "The macro variable name \"" + name + "\" is not valid", frame);
        }
        return Outcome::ended;
    }
    case Kind::convert: {
        expr::Value v = routine_.program(a.program).evaluate(frame);
        if (a.is_text) {
            char buffer[64];
            // The length 1 belongs to the single dot that a missing number is written as;
            // otherwise the renderer gives the length. write_text then pads or cuts the text to
            // the column.
            size_t n = 1;
            if (expr::is_missing(v.number)) buffer[0] = '.';
            else n = funcs::render_best_trimmed(v.number, 12, buffer);
            write_text(frame + a.offset, a.length, std::string_view(buffer, n));
        } else {
            std::string_view text = trim(v.text);
            double number = expr::ordinary_missing();
            // A blank text or a single dot is a proper way to write a missing value, so neither is
            // reported as invalid.
            if (!text.empty() && text != ".") {
                char buffer[64];
                char *end = nullptr;
                // strtod needs a closing zero, which the view does not have, so the text is
                // copied. One of 64 characters or more is not copied; end then stays null and the
                // text is reported as invalid.
                if (text.size() < sizeof buffer) {
                    std::memcpy(buffer, text.data(), text.size());
                    buffer[text.size()] = 0;
                    number = std::strtod(buffer, &end);
                }
                // The whole text must be used up: "12" gives 12, but for "12a" end stops after the
                // 2 and the value is refused. strtod also accepts words such as "inf" and "nan",
                // which the last two tests turn away.
                if (!end || end != buffer + text.size() || std::isnan(number) || std::isinf(number)) {
                    // The missing value is stored before the report, so that the listing of the
                    // row shows what the variable now holds.
                    write_number(frame + a.offset, expr::ordinary_missing());
                    run_time_error(a.line, "Invalid numeric value \"" + std::string(text) + "\"", frame);
                    return Outcome::ended;
                }
            }
            write_number(frame + a.offset, number);
        }
        return Outcome::ended;
    }
    case Kind::element_assign: {
        const ArrayDef &array = arrays_[static_cast<size_t>(a.index)];
        double i = routine_.program(a.program).evaluate(frame).number;
        // The index must be a whole number from 1 to the number of elements. Otherwise the error
        // is noted, nothing is stored, the value is not even evaluated, and the step goes on.
        if (expr::is_missing(i) || i < 1 || i > static_cast<double>(array.elements.size()) || i != std::floor(i)) {
            run_time_error(a.line, "Array subscript out of range for " + array.name, frame);
            return Outcome::ended;
        }
        const expr::Column &c = array.elements[static_cast<size_t>(i) - 1];
        expr::Value v = routine_.program(a.program2).evaluate(frame);
        if (c.is_text) write_text(frame + c.offset, c.length, v.text);
        else write_number(frame + c.offset, v.number);
        return Outcome::ended;
    }
    case Kind::put:
        // A null current_file_ stands for the log, which is why the message tests it before asking
        // for a path.
        if (!puts_[static_cast<size_t>(a.index)]->run(frame, current_file_)) {
            run_error_ = "PUT could not write to " + (current_file_ ? current_file_->path : std::string("the log"));
            run_error_line_ = a.line;
            return Outcome::failed;
        }
        return Outcome::ended;
    case Kind::file_select:
        // The choice holds for the PUT statements that run after this one, not for those that
        // merely stand below it, because it is made when the FILE statement is reached.
        current_file_ = a.index < 0 ? nullptr : files_[static_cast<size_t>(a.index)].get();
        return Outcome::ended;
    case Kind::infile_select:
        current_infile_ = files_[static_cast<size_t>(a.index)].get();
        return Outcome::ended;
    case Kind::input: {
        read_this_iteration_ = true;
        // An INFILE that was compiled but has not been reached leaves this null, so it must be
        // tested before the record is read.
        if (!current_infile_) {
            run_error_ = "INPUT has no INFILE to read";
            run_error_line_ = a.line;
            return Outcome::failed;
        }
        std::string invalid;
        Outcome o = input_specs_[static_cast<size_t>(a.index)]->run(frame, *current_infile_, invalid);
        // Invalid data is noted and the outcome of the read is still returned, so a bad field by
        // itself does not end the step.
        if (!invalid.empty())
            run_time_error(a.line, "Invalid data for " + invalid + " in record " + std::to_string(current_infile_->line_number()), frame);
        return o;
    }
    }
    return Outcome::ended;
}

}  // namespace qor::datastep
