// Running a macro: its program, one piece of text at a time.

#include <optional>

#include "lang/macro_eval.h"
#include "lang/macro_processor.h"
#include "lang/macro_text.h"

namespace qor::lang {

// One run of a macro. It shares ownership of the definition, so the instructions stay valid even
// if the macro is redefined while it runs. The destructor takes back the depth counted here.
MacroRun::MacroRun(MacroProcessor &macros, std::shared_ptr<const MacroDefinition> definition,
                   std::unique_ptr<Scope> scope, int line)
    : macros_(macros), definition_(std::move(definition)), scope_(std::move(scope)), line_(line) {
    ++macros_.depth_;
    // New slots start as zeros; do_test relies on a step of 0 to recognise a loop whose %DO has
    // not run.
    loops_.resize(definition_->loop_slots);
}

MacroRun::~MacroRun() {
    --macros_.depth_;
}

// False stands for three outcomes: a value of 0, an abort during expansion, and an expression that
// cannot be evaluated. Only the last reports an error and moves pc_.
bool MacroRun::condition(const std::string &text) {
    std::string resolved = macros_.expand(text, scope_.get(), line_);
    if (macros_.aborting()) return false;  // the macro is being stopped
    EvalResult r = evaluate(resolved);
    if (!r.ok) {
        macros_.error(line_, "In macro " + name() + ": " + r.error);
        pc_ = definition_->program.size();  // the macro stops
        return false;
    }
    return r.value != 0;
}

// `value` is set only when this returns true, so the caller must not read it otherwise.
bool MacroRun::loop_bound(const std::string &text, int64_t &value) {
    std::string resolved = macros_.expand(text, scope_.get(), line_);
    if (macros_.aborting()) return false;
    EvalResult r = evaluate(resolved);
    if (!r.ok) {
        macros_.error(line_, "In macro " + name() + ": bad %DO bound: " + r.error);
        pc_ = definition_->program.size();
        return false;
    }
    value = r.value;
    return true;
}

std::optional<std::string> MacroRun::resolve(const std::string &text) {
    std::string resolved = macros_.expand(text, scope_.get(), line_);
    // An empty optional means the macro is being stopped, which differs from text that resolves to
    // nothing; the latter is still passed to the statement.
    if (macros_.aborting()) return std::nullopt;
    return resolved;
}

void MacroRun::go_to(const std::string &resolved) {
    std::string label = unquote(trim(resolved));
    auto it = definition_->labels.find(label);
    if (it == definition_->labels.end()) {
        macros_.error(line_, "In macro " + name() + ": the %GOTO label " +
                                 kernel::upper_name(label) + " is not defined in the macro.");
        pc_ = definition_->program.size();  // the macro stops
        return;
    }
    // The index may equal the program size when the label ends the body; the macro then simply
    // finishes.
    pc_ = it->second;
}

// Runs until there is something to hand over and then returns. pc_ stays in the object, so the
// next call goes on with the instruction after it. Statements that produce nothing are worked off
// inside the loop.
MacroRun::Produced MacroRun::produce(std::string &out, Inclusion &include) {
    const std::vector<Instruction> &code = definition_->program;
    while (pc_ < code.size() && !macros_.aborting()) {
        // pc_ moves on before the instruction runs, so a jump only has to overwrite it.
        const Instruction &in = code[pc_++];
        Scope *scope = scope_.get();
        switch (in.op) {
            case Instruction::text:
                // The text is handed over as written; unlike the operands of statements, it is not
                // expanded here.
                out = in.a;
                return Produced::text;
            case Instruction::let:
                if (auto text = resolve(in.a)) macros_.run_let(*text, scope, line_);
                break;
            case Instruction::put:
                if (auto text = resolve(in.a)) macros_.run_put(*text, scope, line_);
                break;
            case Instruction::symdel:
                if (auto text = resolve(in.a)) macros_.run_symdel(*text, line_);
                break;
            case Instruction::abort:
                if (auto text = resolve(in.a)) macros_.run_abort(*text, line_);
                break;
            case Instruction::go_to:
                if (auto text = resolve(in.a)) go_to(*text);
                break;
            case Instruction::global:
                if (auto text = resolve(in.a)) macros_.run_global(*text, scope, line_);
                break;
            case Instruction::local:
                if (auto text = resolve(in.a)) macros_.run_local(*text, scope, line_);
                break;
            case Instruction::include:
                // If read_include returns false there is nothing to hand over, and the macro goes
                // on with the next instruction.
                if (auto text = resolve(in.a); text && macros_.read_include(*text, line_, include))
                    return Produced::include;
                break;
            case Instruction::jump_if_false: {
                size_t next = pc_;
                if (!condition(in.a) && pc_ == next)
                    pc_ = in.target;  // an error has already stopped the macro
                break;
            }
            case Instruction::jump:
                pc_ = in.target;
                break;
            case Instruction::do_start: {
                int64_t from, to, by;
                // The bounds are evaluated in the order from, to, by, and the first failure skips
                // the rest, leaving the index variable unassigned.
                if (!loop_bound(in.b, from) || !loop_bound(in.c, to) || !loop_bound(in.d, by))
                    break;
                if (by == 0) {
                    macros_.error(line_,
                                  "In macro " + name() + ": the %BY value of a %DO loop is 0.");
                    pc_ = code.size();
                    break;
                }
                // The evaluated values are kept for the whole loop, so changing a variable used in
                // a bound does not affect a loop already running.
                loops_[in.slot] = {to, by};
                macros_.variables().assign(scope, unquote(trim(macros_.expand(in.a, scope, line_))),
                                           std::to_string(from));
                break;
            }
            case Instruction::do_test: {
                auto [to, by] = loops_[in.slot];
                // do_start never stores a step of 0, so a 0 here can only be the initial value of
                // the slot.
                if (by == 0) {  // a %GOTO went into the loop past its %DO
                    macros_.error(line_, "In macro " + name() +
                                             ": a %GOTO leads into a %DO loop; the macro stops.");
                    pc_ = code.size();
                    break;
                }
                std::string var = unquote(trim(macros_.expand(in.a, scope, line_)));
                const std::string *value = macros_.variables().lookup(scope, var);
                int64_t i = 0;
                EvalResult r = evaluate(value ? *value : std::string());
                if (r.ok) i = r.value;
                // The sign of the step decides the direction. With 1 to 10 by 2 the body sees 1,
                // 3, 5, 7 and 9; at 11 the loop exits and the variable keeps 11. With 3 to 1 by -1
                // it exits at 0. An index that cannot be evaluated also ends the loop, without a
                // message.
                if (!r.ok || (by > 0 ? i > to : i < to)) pc_ = in.target;
                break;
            }
            case Instruction::do_step: {
                int64_t by = loops_[in.slot].second;
                std::string var = unquote(trim(macros_.expand(in.a, scope, line_)));
                // The index is read back from the variable, so a value assigned to it in the body
                // changes how the loop continues.
                const std::string *value = macros_.variables().lookup(scope, var);
                EvalResult r = evaluate(value ? *value : std::string());
                int64_t next;
                // The sum is checked because signed overflow is undefined in C++. An index that
                // cannot be evaluated counts as 0, so the next value is then the step itself.
                if (__builtin_add_overflow(r.ok ? r.value : 0, by, &next)) {
                    macros_.error(line_, "In macro " + name() + ": the %DO index " + var +
                                             " runs out of the range of integers.");
                    pc_ = code.size();
                    break;
                }
                macros_.variables().assign(scope, var, std::to_string(next));
                break;
            }
            case Instruction::define:
                // The definition text goes in unexpanded, so its macro references are left for the
                // inner macro.
                macros_.define(in.a, line_);
                break;
            case Instruction::leave:
                pc_ = code.size();
                break;
        }
    }
    // Reached at the end of the program or on an abort. Further calls after the end return the
    // same, since pc_ stays there.
    return Produced::done;
}

}  // namespace qor::lang
