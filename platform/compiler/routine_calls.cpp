// CALL: runs a compiled routine (or any function, its result dropped) and
// copies the callee's scalar output arguments back into the caller's
// variables. Array arguments are passed by reference and need no copy.
#include "compiler/callee.h"
#include "compiler/frame.h"
#include "compiler/routine.h"
#include "expr/parser.h"

namespace qor::compiler {

// Plans the copies back first and binds the call afterwards. The order matters because an output
// variable may first be created here, and binding looks names up through Layout.
bool Routine::compile_call(const std::string &rest, int line) {
    expr::Expression parsed;
    expr::ParseError parse = expr::parse_expression(rest, parsed);
    if (parse.status) return fail(line, "The CALL \"" + rest + "\" is not valid: " + parse.message);
    const expr::Node &root = parsed.nodes[static_cast<size_t>(parsed.root)];
    if (root.op != expr::Op::call)
        return fail(line, "CALL needs the name of a routine and its arguments in parentheses");
    const expr::Callable *target = functions_ ? functions_->find(root.text) : nullptr;
    if (!target) return fail(line, "The routine " + root.text + " is unknown");
    CallPlan plan;
    // A null callee marks a function without outputs; copy_outputs then has nothing to do.
    plan.callee = dynamic_cast<const Callee *>(target);
    // The copies of one call lie side by side in outputs_, so the plan needs only a start and a
    // count. If the second and third parameters of r are outputs, CALL r(a, x, y) adds {1, x} and
    // {2, y}.
    plan.first_output = static_cast<int32_t>(outputs_.size());
    if (plan.callee) {
        const Signature &called = plan.callee->callee_signature();
        for (size_t i = 0; i < called.parameters.size() && i < root.operands.size(); ++i) {
            const Parameter &p = called.parameters[i];
            if (!p.is_output || p.is_array) continue;
            const expr::Node &arg = parsed.nodes[static_cast<size_t>(root.operands[i])];
            std::string position = "Argument " + std::to_string(i + 1) + " of " + root.text;
            // An output needs a place to be written to, so an expression such as x + 1 or the name
            // of an array is refused for a scalar output.
            if (arg.op != expr::Op::variable || arrays_.count(arg.text))
                return fail(line, position + " is an output argument: it must be a variable");
            auto found = variables_.find(arg.text);
            if (found == variables_.end()) {
                // An unknown variable takes its type and length from the callee's parameter.
                add_variable(arg.text, p.is_text, p.is_text ? p.length : 8);
                found = variables_.find(arg.text);
            }
            if (found->second.is_text != p.is_text)
                return fail(line, position + " must be a " + (p.is_text ? "character" : "numeric") +
                                      " variable");
            outputs_.push_back({static_cast<int32_t>(i), found->second});
            ++plan.output_count;
        }
    }
    Layout layout(*this);
    programs_.emplace_back();
    expr::BindError bound = programs_.back().bind(parsed, layout, functions_, true);
    if (bound.status) return fail(line, "The CALL \"" + rest + "\" is not valid: " + bound.message);
    calls_.push_back(plan);
    Instruction step;
    step.code = Code::call;
    step.line = line;
    step.program = static_cast<int32_t>(programs_.size() - 1);
    step.index = static_cast<int32_t>(calls_.size() - 1);
    emit(step);
    return true;
}

// Does nothing when the callee's last call did not complete, so the caller's variables keep their
// values. Copies run in parameter order: in CALL r(x, x) with two outputs, x ends with the second.
void Routine::copy_outputs(const Instruction &in, unsigned char *frame) {
    const CallPlan &plan = calls_[static_cast<size_t>(in.index)];
    if (!plan.callee || plan.output_count == 0 || !plan.callee->last_call_completed()) return;
    for (int32_t k = 0; k < plan.output_count; ++k) {
        const OutputCopy &o = outputs_[static_cast<size_t>(plan.first_output + k)];
        unsigned char *at = frame + o.target.offset;
        auto parameter = static_cast<size_t>(o.parameter);
        // Uses the length of the caller's variable, which may differ from the parameter's.
        if (o.target.is_text) write_text(at, o.target.length, plan.callee->output_text(parameter));
        else write_number(at, plan.callee->output_number(parameter));
    }
}

}  // namespace qor::compiler
