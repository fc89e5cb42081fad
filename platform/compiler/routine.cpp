/*
 * Compiles statement text into a flat list of instructions and runs that list over a byte frame.
 * compile classifies each statement and passes it to compile_statement, which binds expressions
 * into programs_, gives new variables their place in initial_ and emits instructions, filling in
 * forward jump targets once they are known. A call goes through begin, then set_number or
 * set_text, then run, and afterwards number_of or text_of; begin copies initial_ over frame_, so
 * arguments set before it are lost. Compile errors are collected by fail, run-time errors in
 * run_error_.
 */
#include "compiler/routine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "compiler/frame.h"
#include "expr/missing.h"
#include "expr/parser.h"

namespace qor::compiler {

namespace {

// Accepts 1 to 32 letters, digits and underscores, not starting with a digit: x1 and _n pass, 1x
// does not. compile_statement also uses it to tell a variable from an array element, since a(i)
// fails on its parentheses.
bool is_name(std::string_view s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return s.size() <= 32;
}

}  // namespace

// This lookup can change the routine: binding an expression that mentions an unknown name adds the
// variable, so variables_ and initial_ may both grow during any bind.
std::optional<expr::Column> Routine::Layout::find(std::string_view name) const {
    auto it = owner_.variables_.find(std::string(name));
    if (it != owner_.variables_.end()) return it->second;
    // A variable first met in an expression is numeric and starts missing.
    if (!is_name(name)) return std::nullopt;
    return owner_.add_variable(name, false, 8);
}

// Appends the variable's start value to initial_ and uses the old size as its offset. A number, a
// text of length 5 and another number get offsets 0, 8 and 13, so numbers may lie unaligned and
// have to be read through read_number. The name must be new: emplace would keep the old column and
// leave the added bytes unused.
expr::Column Routine::add_variable(std::string_view name, bool is_text, int32_t length) {
    expr::Column column;
    column.is_text = is_text;
    column.length = is_text ? length : 8;
    column.offset = static_cast<int32_t>(initial_.size());
    if (is_text) {
        initial_.insert(initial_.end(), static_cast<size_t>(length), ' ');
    } else {
        unsigned char bytes[8];
        write_number(bytes, expr::ordinary_missing());
        initial_.insert(initial_.end(), bytes, bytes + 8);
    }
    if (!name.empty()) variables_.emplace(std::string(name), column);
    return column;
}

// Reserves a number without a name, which no expression can reach. Iterative DO loops keep their
// stop and step in such slots, a separate pair for each loop.
int32_t Routine::hidden_number() { return add_variable({}, false, 8).offset; }

std::optional<expr::Column> Routine::variable(std::string_view name) const {
    auto it = variables_.find(std::string(name));
    if (it == variables_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::pair<std::string, expr::Column>> Routine::variables_in_order() const {
    std::vector<std::pair<std::string, expr::Column>> out(variables_.begin(), variables_.end());
    // Offsets only grow as variables are added, so this is also the order of their creation.
    std::sort(out.begin(), out.end(),
              [](const auto &a, const auto &b) { return a.second.offset < b.second.offset; });
    return out;
}

// A negative want accepts either type, 1 asks for text and another value for a number. Returns the
// index into programs_, or -1 once fail has recorded the reason.
int32_t Routine::bind_expression(const std::string &text, int line, int want, const char *what) {
    if (want >= 0) return bind(text, line, want == 1, what);
    expr::Expression parsed;
    expr::ParseError parse = expr::parse_expression(text, parsed);
    if (parse.status) {
        fail(line, std::string("The ") + what + " \"" + text + "\" is not valid: " + parse.message);
        return -1;
    }
    Layout layout(*this);
    programs_.emplace_back();
    // Grows in step with programs_, so that one index finds both a program and its source line.
    program_lines_.push_back(line);
    expr::BindError bound = programs_.back().bind(parsed, layout, functions_);
    if (bound.status) {
        fail(line, std::string("The ") + what + " \"" + text + "\" is not valid: " + bound.message);
        return -1;
    }
    return static_cast<int32_t>(programs_.size() - 1);
}

void Routine::emit_action(int32_t id, int line) {
    Instruction step;
    step.code = Code::action;
    step.line = line;
    // The id travels in the offset field; run hands it back to the extension's run_action.
    step.offset = id;
    emit(step);
}

// Writes to initial_ and not to frame_, so the value is seen from the next begin onwards and again
// in each later call.
void Routine::set_initial(const expr::Column &column, double number, std::string_view text) {
    unsigned char *at = initial_.data() + column.offset;
    if (column.is_text) write_text(at, column.length, text);
    else write_number(at, number);
}

// Fills in the jumps that CONTINUE and LEAVE left open in the innermost loop and drops that loop.
// It has to come after the loop's last instruction is emitted, when both targets are known, and
// once for each entry pushed on loops_.
void Routine::close_loop(int32_t continue_target, int32_t leave_target) {
    for (int32_t at : loops_.back().continue_jumps) code_[static_cast<size_t>(at)].target = continue_target;
    for (int32_t at : loops_.back().leave_jumps) code_[static_cast<size_t>(at)].target = leave_target;
    loops_.pop_back();
}

// Keeps the first message only, so a general error reported further out does not hide the precise
// one from further in. It returns false so that callers can report and leave in one statement.
// error_ is null after a successful compile, and then nothing is recorded.
bool Routine::fail(int line, std::string message) {
    if (error_ && error_->message.empty()) {
        error_->line = line;
        error_->message = std::move(message);
    }
    return false;
}

// Returns the index of the new instruction. Code that fills in a target later must hold this
// index, not a reference, because code_ can move when it grows.
int32_t Routine::emit(Instruction instruction) {
    code_.push_back(instruction);
    return static_cast<int32_t>(code_.size() - 1);
}

// Parses and binds an expression; -1 (with the error set) when it is not
// valid or not of the type wanted (want_text: true text, false number).
int32_t Routine::bind(const std::string &text, int line, bool want_text, const char *what) {
    expr::Expression parsed;
    expr::ParseError parse = expr::parse_expression(text, parsed);
    if (parse.status) {
        fail(line, std::string("The ") + what + " \"" + text + "\" is not valid: " + parse.message);
        return -1;
    }
    Layout layout(*this);
    programs_.emplace_back();
    program_lines_.push_back(line);
    expr::BindError bound = programs_.back().bind(parsed, layout, functions_);
    if (bound.status) {
        fail(line, std::string("The ") + what + " \"" + text + "\" is not valid: " + bound.message);
        return -1;
    }
    // The result type is known only after binding, which is why a wrong type is reported later
    // than a syntax error.
    if (programs_.back().result_is_text() != want_text) {
        fail(line, std::string("The ") + what + " \"" + text + "\" must be " +
                       (want_text ? "a character value" : "a numeric value"));
        return -1;
    }
    return static_cast<int32_t>(programs_.size() - 1);
}

bool Routine::compile(const Signature &signature, const std::vector<SourceStatement> &body,
                      const expr::FunctionResolver *functions, CompileError &error,
                      Extension *extension) {
    signature_ = signature;
    functions_ = functions;
    extension_ = extension;
    error = CompileError{};
    error_ = &error;
    // Parameters are added before the body is read, so its statements find them with their
    // declared types, and parameters_ has the order of the signature that set_number and number_of
    // index by.
    for (const Parameter &p : signature_.parameters) {
        if (variables_.count(p.name) || arrays_.count(p.name))
            return fail(body.empty() ? 0 : body.front().line, "The argument " + p.name + " is named twice");
        if (p.is_array) parameters_.push_back(expr::Column{false, add_array_reference(p.name), 16});
        else parameters_.push_back(add_variable(p.name, p.is_text, p.is_text ? p.length : 8));
    }
    size_t next = 0;
    // compile_statement gets next by reference: IF, DO and SELECT consume the statements that
    // belong to them, and this loop goes on after those.
    while (next < body.size()) {
        const SourceStatement &s = body[next++];
        StatementForm form;
        std::string message;
        if (!classify_statement(s.text, form, message)) return fail(s.line, message);
        // A matched END is consumed by compile_block or compile_select, so one that arrives here
        // has no opening statement.
        if (form.form == Form::end_block) return fail(s.line, "END without DO");
        if (!compile_statement(form, s.line, body, next)) return false;
    }
    // run does not check pc against the end of code_, so the list must close with an instruction
    // that stops it. It is also where jumps past the last statement land, such as the target of an
    // IF without ELSE at the end of the body.
    Instruction last;
    last.code = Code::end_of_body;
    last.line = body.empty() ? 0 : body.back().line;
    emit(last);
    // Binding may add variables up to the last statement, so the frame takes its size from
    // initial_ only here. begin later copies the same number of bytes.
    frame_ = initial_;
    place_local_arrays();
    // run cuts a text result to result_length, so this much room is enough for each call.
    if (signature_.returns_text) text_result_.reserve(static_cast<size_t>(signature_.result_length));
    error_ = nullptr;
    return true;
}

// Compiles the statement behind THEN, ELSE, WHEN or OTHERWISE. It may be a DO whose block stands
// in the following statements, hence body and next.
bool Routine::compile_inline(const std::string &text, int line,
                             const std::vector<SourceStatement> &body, size_t &next) {
    StatementForm form;
    std::string message;
    if (!classify_statement(text, form, message)) return fail(line, message);
    if (form.form == Form::else_branch) return fail(line, "ELSE without IF");
    if (form.form == Form::end_block) return fail(line, "END without DO");
    return compile_statement(form, line, body, next);
}

// The statements up to the END of a DO at `line`.
bool Routine::compile_block(int line, const std::vector<SourceStatement> &body, size_t &next) {
    // Leaves next just past the matching END. A nested DO or SELECT consumes its own END inside
    // compile_statement, so the first END seen here closes this block.
    while (next < body.size()) {
        const SourceStatement &s = body[next++];
        StatementForm form;
        std::string message;
        if (!classify_statement(s.text, form, message)) return fail(s.line, message);
        if (form.form == Form::end_block) return true;
        if (!compile_statement(form, s.line, body, next)) return false;
    }
    return fail(line, "DO without END");
}

// LENGTH name [$] n ...: declares variables before their first use.
bool Routine::compile_length(const std::string &rest, int line) {
    size_t at = 0;
    auto skip = [&] {
        while (at < rest.size() && std::isspace(static_cast<unsigned char>(rest[at]))) ++at;
    };
    // A word stops at a blank or at the dollar sign, so "name $20" and "name$20" are read alike.
    auto word = [&] {
        skip();
        size_t start = at;
        while (at < rest.size() && !std::isspace(static_cast<unsigned char>(rest[at])) && rest[at] != '$')
            ++at;
        return rest.substr(start, at - start);
    };
    skip();
    if (at >= rest.size()) return fail(line, "LENGTH needs a variable and a length");
    while (skip(), at < rest.size()) {
        std::string name = word();
        skip();
        bool text = at < rest.size() && rest[at] == '$';
        if (text) ++at;
        std::string digits = word();
        char *end = nullptr;
        long length = std::strtol(digits.c_str(), &end, 10);
        // Text may be 1 to kLongestText long, a number 3 to 8. The test of *end refuses digits
        // with something behind them, such as 20x.
        if (!is_name(name) || digits.empty() || *end || length < 1 ||
            length > (text ? kLongestText : 8) || (!text && length < 3))
            return fail(line, "LENGTH " + name + " " + (text ? "$" : "") + digits + " is not valid");
        if (variables_.count(name) || arrays_.count(name))
            return fail(line, "The variable " + name + " is already defined");
        // A numeric length is only checked: the frame holds each number as a full 8-byte double,
        // whatever length was given.
        add_variable(name, text, text ? static_cast<int32_t>(length) : 8);
    }
    return true;
}

bool Routine::compile_statement(const StatementForm &form, int line,
                                const std::vector<SourceStatement> &body, size_t &next) {
    // The extension sees each statement first and can take it over or refuse it; with another
    // answer the normal handling below goes on. If it has reported its own error, fail keeps that
    // one instead of the general message.
    if (extension_) {
        Extension::Handled handled = extension_->compile(*this, form, line);
        if (handled == Extension::Handled::yes) return true;
        if (handled == Extension::Handled::failed)
            return fail(line, "The statement " + form.keyword + " is not valid");
    }
    switch (form.form) {
    case Form::empty:
        return true;
    case Form::assignment: {
        if (!is_name(form.target)) return compile_element_assignment(form, line);
        if (arrays_.count(form.target)) return fail(line, "The array " + form.target + " needs an index");
        auto found = variables_.find(form.target);
        Instruction step;
        step.line = line;
        if (found != variables_.end()) {
            step.program = bind(form.first, line, found->second.is_text, "value");
            if (step.program < 0) return false;
            // Binding can add variables, so the iterator found before it is not used any further.
            found = variables_.find(form.target);
        } else {
            // A new variable takes the type of its first value.
            expr::Expression parsed;
            expr::ParseError parse = expr::parse_expression(form.first, parsed);
            if (parse.status)
                return fail(line, "The value \"" + form.first + "\" is not valid: " + parse.message);
            Layout layout(*this);
            programs_.emplace_back();
            program_lines_.push_back(line);
            expr::BindError bound = programs_.back().bind(parsed, layout, functions_);
            if (bound.status)
                return fail(line, "The value \"" + form.first + "\" is not valid: " + bound.message);
            step.program = static_cast<int32_t>(programs_.size() - 1);
            // Looked up again because the value may mention the target itself: in y = y + 1 with a
            // new y, binding has already created y as a number that starts missing. Only when it
            // is still unknown does the type of the value decide.
            found = variables_.find(form.target);
            if (found == variables_.end()) {
                bool text = programs_.back().result_is_text();
                int32_t length = text && extension_ ? extension_->new_text_length(parsed) : kDefaultTextLength;
                add_variable(form.target, text, text ? length : 8);
                found = variables_.find(form.target);
            }
        }
        step.code = found->second.is_text ? Code::assign_text : Code::assign_number;
        step.offset = found->second.offset;
        step.length = found->second.length;
        emit(step);
        return true;
    }
    case Form::if_then: {
        Instruction test;
        test.code = Code::jump_unless;
        test.line = line;
        test.program = bind(form.first, line, false, "condition");
        if (test.program < 0) return false;
        // The target is filled in below. With the test at 4 and a THEN statement of one
        // instruction at 5, the target is 6 when there is no ELSE. With one, a jump stands at 6,
        // the ELSE statement starts at 7, the test goes to 7 and the jump to 8.
        int32_t branch = emit(test);
        if (form.second.empty()) return fail(line, "THEN needs a statement");
        if (!compile_inline(form.second, line, body, next)) return false;
        StatementForm other;
        std::string message;
        // Looks at the next statement without consuming it. An inner IF gets to look before the
        // outer one, so ELSE belongs to the nearest IF. A statement that cannot be classified
        // counts as no ELSE here, and the caller reports it when it reaches it.
        bool has_else = next < body.size() && classify_statement(body[next].text, other, message) &&
                        other.form == Form::else_branch;
        if (!has_else) {
            code_[branch].target = static_cast<int32_t>(code_.size());
            return true;
        }
        int else_line = body[next++].line;
        Instruction skip;
        skip.code = Code::jump;
        skip.line = else_line;
        int32_t over = emit(skip);
        code_[branch].target = static_cast<int32_t>(code_.size());
        if (other.second.empty()) return fail(else_line, "ELSE needs a statement");
        if (!compile_inline(other.second, else_line, body, next)) return false;
        code_[over].target = static_cast<int32_t>(code_.size());
        return true;
    }
    case Form::else_branch:
        return fail(line, "ELSE without IF");
    case Form::end_block:
        return fail(line, "END without DO");
    case Form::do_block:
        return compile_block(line, body, next);
    // The test stands at the top, so the body may run zero times. With the test at 10 and the body
    // at 11 and 12, the jump back is at 13; a failed test and LEAVE go to 14, CONTINUE to 10.
    case Form::do_while: {
        int32_t top = static_cast<int32_t>(code_.size());
        Instruction test;
        test.code = Code::jump_unless;
        test.line = line;
        test.program = bind(form.first, line, false, "condition");
        if (test.program < 0) return false;
        int32_t exit = emit(test);
        loops_.emplace_back();
        if (!compile_block(line, body, next)) return false;
        Instruction back;
        back.code = Code::jump;
        back.line = line;
        back.target = top;
        emit(back);
        code_[exit].target = static_cast<int32_t>(code_.size());
        close_loop(top, static_cast<int32_t>(code_.size()));
        return true;
    }
    // The body comes before the test and so runs at least once. The condition is also bound after
    // the body, so variables that the body creates already have their type.
    case Form::do_until: {
        int32_t top = static_cast<int32_t>(code_.size());
        loops_.emplace_back();
        if (!compile_block(line, body, next)) return false;
        // The loop ends when the condition holds: jump back while it does not.
        Instruction test;
        test.code = Code::jump_unless;
        test.line = line;
        test.program = bind(form.first, line, false, "condition");
        if (test.program < 0) return false;
        test.target = top;
        int32_t at = emit(test);
        // CONTINUE goes to the test and not to the top, otherwise it would skip the check of the
        // condition.
        close_loop(at, static_cast<int32_t>(code_.size()));
        return true;
    }
    case Form::do_iterative: {
        if (arrays_.count(form.target)) return fail(line, "The array " + form.target + " needs an index");
        auto found = variables_.find(form.target);
        if (found == variables_.end()) {
            add_variable(form.target, false, 8);
            found = variables_.find(form.target);
        }
        if (found->second.is_text) return fail(line, "The DO loop variable " + form.target + " must be numeric");
        int32_t index = found->second.offset;
        // Stop and step are evaluated once, before the first pass; changing their variables inside
        // the loop does not change the number of passes. The index is assigned first, so a stop of
        // i + 2 for index i sees the start value: starting at 1, it stops at 3.
        int32_t stop = hidden_number(), step = hidden_number();
        Instruction start;
        start.code = Code::assign_number;
        start.line = line;
        start.offset = index;
        if ((start.program = bind(form.first, line, false, "start")) < 0) return false;
        emit(start);
        start.offset = stop;
        if ((start.program = bind(form.second, line, false, "stop")) < 0) return false;
        emit(start);
        start.offset = step;
        if ((start.program = bind(form.third.empty() ? "1" : form.third, line, false, "step")) < 0)
            return false;
        emit(start);
        // loop_test at the top leaves the loop once the index is past the stop, and loop_step at
        // the bottom adds the step and returns to the test. From 1 to 3 by 1 the body runs for 1,
        // 2 and 3, and the index is 4 afterwards.
        Instruction test;
        test.code = Code::loop_test;
        test.line = line;
        test.offset = index;
        test.stop = stop;
        test.step = step;
        int32_t top = emit(test);
        loops_.emplace_back();
        if (!compile_block(line, body, next)) return false;
        Instruction advance = test;
        advance.code = Code::loop_step;
        advance.target = top;
        int32_t step_at = emit(advance);
        code_[top].target = static_cast<int32_t>(code_.size());
        // CONTINUE lands on loop_step, so the index still advances; a jump straight to the test
        // would repeat the same pass.
        close_loop(step_at, static_cast<int32_t>(code_.size()));
        return true;
    }
    case Form::return_value: {
        Instruction ret;
        ret.line = line;
        if (form.first.empty()) {
            if (signature_.returns_value) return fail(line, "RETURN needs a value in a function");
            ret.code = Code::return_none;
        } else {
            if (!signature_.returns_value) return fail(line, "RETURN takes no value in a subroutine");
            ret.code = Code::return_value;
            ret.program = bind(form.first, line, signature_.returns_text, "returned value");
            if (ret.program < 0) return false;
        }
        emit(ret);
        return true;
    }
    case Form::other:
        if (form.keyword == "LENGTH") return compile_length(form.rest, line);
        if (form.keyword == "ARRAY") return compile_array(form.rest, line);
        if (form.keyword == "OUTARGS") return compile_outargs(form.rest, line);
        if (form.keyword == "CALL") return compile_call(form.rest, line);
        return fail(line, "Statement " + form.keyword + " is not valid here");
    case Form::subsetting_if:
        return fail(line, "IF needs THEN");
    case Form::sum:
        return fail(line, "The sum statement is not valid here");
    case Form::select_block:
        return compile_select(form, line, body, next);
    case Form::when_branch:
        return fail(line, "WHEN without SELECT");
    case Form::otherwise_branch:
        return fail(line, "OTHERWISE without SELECT");
    case Form::leave_loop:
    case Form::continue_loop: {
        bool leave = form.form == Form::leave_loop;
        // Only the three repeating DO forms push on loops_. Inside a plain DO or a SELECT, LEAVE
        // and CONTINUE therefore act on the loop around it.
        if (loops_.empty()) return fail(line, std::string(leave ? "LEAVE" : "CONTINUE") + " outside a DO loop");
        Instruction jump;
        jump.code = Code::jump;
        jump.line = line;
        // The target stays open until close_loop fills it in, since the end of the loop is not
        // compiled yet.
        int32_t at = emit(jump);
        (leave ? loops_.back().leave_jumps : loops_.back().continue_jumps).push_back(at);
        return true;
    }
    }
    return fail(line, "The statement is not valid");
}

// SELECT [(value)]; WHEN (v, ...) statement; ... [OTHERWISE statement;] END;
// Each WHEN tests its values in turn (against the SELECT value when there
// is one, else as conditions); the first that holds runs its statement.
bool Routine::compile_select(const StatementForm &form, int line,
                             const std::vector<SourceStatement> &body, size_t &next) {
    // The jumps that end each WHEN branch. All are pointed behind the SELECT when its END is
    // found.
    std::vector<int32_t> to_end;
    bool has_otherwise = false;
    while (next < body.size()) {
        const SourceStatement &s = body[next++];
        StatementForm branch;
        std::string message;
        if (!classify_statement(s.text, branch, message)) return fail(s.line, message);
        if (branch.form == Form::end_block) {
            // Control gets here only when no WHEN held. Without an OTHERWISE that is a run-time
            // error, raised by no_branch; an empty OTHERWISE is enough to make it do nothing.
            if (!has_otherwise) {
                Instruction none;
                none.code = Code::no_branch;
                none.line = line;
                emit(none);
            }
            // Set after no_branch is emitted, so a branch that has run jumps over it.
            for (int32_t at : to_end) code_[static_cast<size_t>(at)].target = static_cast<int32_t>(code_.size());
            return true;
        }
        if (branch.form == Form::otherwise_branch) {
            if (has_otherwise) return fail(s.line, "SELECT has two OTHERWISE statements");
            has_otherwise = true;
            if (!branch.second.empty() && !compile_inline(branch.second, s.line, body, next)) return false;
            continue;
        }
        if (branch.form != Form::when_branch) return fail(s.line, "Only WHEN and OTHERWISE belong in a SELECT");
        if (has_otherwise) return fail(s.line, "WHEN after OTHERWISE");
        std::string condition;
        // Builds one condition as text. SELECT (x) with WHEN (1, 2) gives "(x) = (1) or (x) =
        // (2)"; without a SELECT value it is "(1) or (2)". The parentheses keep operators within a
        // value from binding to the comparison. The SELECT expression is repeated in each test, so
        // it is evaluated again for each WHEN that is reached.
        for (const std::string &value : split_list(branch.first)) {
            if (value.empty()) return fail(s.line, "WHEN has an empty value");
            if (!condition.empty()) condition += " or ";
            condition += form.first.empty() ? "(" + value + ")" : "(" + form.first + ") = (" + value + ")";
        }
        Instruction test;
        test.code = Code::jump_unless;
        test.line = s.line;
        test.program = bind(condition, s.line, false, "WHEN condition");
        if (test.program < 0) return false;
        int32_t skip = emit(test);
        if (branch.second.empty()) return fail(s.line, "WHEN needs a statement");
        if (!compile_inline(branch.second, s.line, body, next)) return false;
        Instruction done;
        done.code = Code::jump;
        done.line = s.line;
        to_end.push_back(emit(done));
        // A failed test goes on to whatever follows this branch: the next WHEN, the OTHERWISE code
        // or no_branch.
        code_[static_cast<size_t>(skip)].target = static_cast<int32_t>(code_.size());
    }
    return fail(line, "SELECT without END");
}

// Refuses while running_ is set. A routine has a single frame, so starting it again from within
// its own call would overwrite the values still in use.
bool Routine::begin() {
    if (running_) return false;
    running_ = true;
    if (!initial_.empty()) std::memcpy(frame_.data(), initial_.data(), initial_.size());
    return true;
}

// The parameter counts from zero in signature order and is not checked against the number of
// parameters. Call it after begin.
void Routine::set_number(size_t parameter, double value) {
    write_number(frame_.data() + parameters_[parameter].offset, value);
}

// A longer value is cut to the parameter's length, a shorter one filled with blanks.
void Routine::set_text(size_t parameter, std::string_view value) {
    const expr::Column &c = parameters_[parameter];
    write_text(frame_.data() + c.offset, c.length, value);
}

double Routine::number_of(size_t parameter) const {
    return read_number(frame_.data() + parameters_[parameter].offset);
}

// The view points into frame_, so it changes with the next begin or write; copy the text to keep
// it.
std::string_view Routine::text_of(size_t parameter) const {
    const expr::Column &c = parameters_[parameter];
    return expr::trim_trailing_blanks(std::string_view(
        reinterpret_cast<const char *>(frame_.data() + c.offset), static_cast<size_t>(c.length)));
}

Outcome Routine::run() {
    unsigned char *frame = frame_.data();
    // Clears what an earlier call left, so a run that fails does not present an old result as its
    // own.
    run_error_ = RunError{};
    number_result_ = expr::ordinary_missing();
    text_result_.clear();
    size_t pc = 0;
    uint64_t passes = 0;
    // Counts passes over all loops of one run together, not per loop; a limit of zero means none.
    // With a limit of 1000 the 1001st pass fails. The message is kept in run_message_ because
    // run_error_ holds only a pointer to its characters.
    auto past_loop_limit = [&](const Instruction &in) {
        if (!loop_limit_ || ++passes <= loop_limit_) return false;
        run_message_ = "the loops ran more than " + std::to_string(loop_limit_) + " passes";
        run_error_ = {in.line, run_message_.c_str()};
        return true;
    };
    for (;;) {
        const Instruction &in = code_[pc];
        switch (in.code) {
        case Code::assign_number: {
            const expr::Program &p = programs_[in.program];
            write_number(frame + in.offset, p.evaluate_number(frame));
            if (stopped_by(p, in.line)) return Outcome::failed;
            ++pc;
            break;
        }
        case Code::assign_text: {
            const expr::Program &p = programs_[in.program];
            expr::Value v = p.evaluate(frame);
            // Checked before the write, so the variable keeps its old text when the evaluation was
            // stopped.
            if (stopped_by(p, in.line)) return Outcome::failed;
            write_text(frame + in.offset, in.length, v.text);
            ++pc;
            break;
        }
        case Code::assign_element:
            if (!assign_element(in, frame)) return Outcome::failed;
            ++pc;
            break;
        case Code::call: {
            const expr::Program &p = programs_[in.program];
            // The value itself is not used: the call is made for its effects, and outputs are
            // copied back only when it was not stopped.
            p.evaluate(frame);
            if (stopped_by(p, in.line)) return Outcome::failed;
            copy_outputs(in, frame);
            ++pc;
            break;
        }
        case Code::jump:
            // Only a jump backwards, or to itself, counts as a pass. The forward jumps of IF,
            // SELECT and LEAVE cost nothing against the limit.
            if (static_cast<size_t>(in.target) <= pc && past_loop_limit(in)) return Outcome::failed;
            pc = static_cast<size_t>(in.target);
            break;
        case Code::jump_unless: {
            const expr::Program &p = programs_[in.program];
            bool go_on = p.test(frame);
            if (stopped_by(p, in.line)) return Outcome::failed;
            // Reached with a backward target by DO UNTIL, whose test jumps to the top while the
            // condition is false.
            if (!go_on && static_cast<size_t>(in.target) <= pc && past_loop_limit(in)) return Outcome::failed;
            pc = go_on ? pc + 1 : static_cast<size_t>(in.target);
            break;
        }
        case Code::loop_test: {
            double index = read_number(frame + in.offset), stop = read_number(frame + in.stop),
                   step = read_number(frame + in.step);
            // Comparisons with a NaN are false, so with a missing index or stop the loop would
            // never count as past its end.
            if (std::isnan(index) || std::isnan(stop)) {
                run_error_ = {in.line, "the DO loop's start or stop is missing"};
                return Outcome::failed;
            }
            // A zero step would never bring the index closer to the stop.
            if (std::isnan(step) || step == 0) {
                run_error_ = {in.line, "the DO loop's step is zero or missing"};
                return Outcome::failed;
            }
            // The sign of the step gives the direction: from 5 to 1 by -2 the body runs for 5, 3
            // and 1, and -1 ends the loop.
            bool past = step > 0 ? index > stop : index < stop;
            pc = past ? static_cast<size_t>(in.target) : pc + 1;
            break;
        }
        case Code::loop_step: {
            double index = read_number(frame + in.offset);
            // The body may assign the index. Checking here lets the message name the loop
            // variable, before loop_test would report a missing start or stop.
            if (std::isnan(index)) {
                run_error_ = {in.line, "the DO loop's variable became missing"};
                return Outcome::failed;
            }
            write_number(frame + in.offset, index + read_number(frame + in.step));
            if (past_loop_limit(in)) return Outcome::failed;
            pc = static_cast<size_t>(in.target);
            break;
        }
        case Code::return_value: {
            const expr::Program &p = programs_[in.program];
            if (!signature_.returns_text) {
                double number = p.evaluate_number(frame);
                if (stopped_by(p, in.line)) return Outcome::failed;
                number_result_ = number;
                return Outcome::returned;
            }
            expr::Value v = p.evaluate(frame);
            if (stopped_by(p, in.line)) return Outcome::failed;
            if (signature_.returns_text) {
                // Trailing blanks go first, then the cut: with a result length of 3, "abcd  " is
                // returned as "abc".
                std::string_view t = expr::trim_trailing_blanks(v.text);
                if (t.size() > static_cast<size_t>(signature_.result_length))
                    t = t.substr(0, static_cast<size_t>(signature_.result_length));
                text_result_.assign(t.data(), t.size());
            } else {
                number_result_ = v.number;
            }
            return Outcome::returned;
        }
        case Code::return_none:
            return Outcome::returned;
        case Code::action: {
            Outcome outcome = extension_->run_action(in.offset, frame);
            // From an action, ended means carry on with the next instruction; another outcome ends
            // the whole run and is passed to the caller.
            if (outcome != Outcome::ended) return outcome;
            ++pc;
            break;
        }
        case Code::no_branch:
            run_error_ = {in.line, "no WHEN matched the SELECT value and there is no OTHERWISE"};
            return Outcome::failed;
        case Code::end_of_body:
            // Falling off the end is an error in a function, which owes a value, but the normal
            // finish of a subroutine. It is reported as ended, distinct from returned after a
            // RETURN.
            if (signature_.returns_value) {
                run_error_ = {in.line, "the function ended without RETURN"};
                return Outcome::failed;
            }
            return Outcome::ended;
        }
    }
}

}  // namespace qor::compiler
