// A compiled function or subroutine of a compiler context: its definition,
// its compiled routine, the descriptor and argument vector callers use,
// and the expression-language view of it (so compiled code and where
// clauses can call it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "compiler/callee.h"
#include "compiler/routine.h"
#include "expr/functions.h"
#include "qorhost/zunc.h"
#include "zunc/definition.h"

namespace qor::zunc {

class CompiledFunction final : public expr::Callable, public compiler::Callee {
public:
    CompiledFunction(Definition definition, Header header);

    // Compiles the body; calls in it resolve through `functions`.
    bool compile(const expr::FunctionResolver *functions, compiler::CompileError &error);
    bool compiled() const { return compiled_; }
    const std::string &name() const { return header_.signature.name; }
    const qor_zunc_function *descriptor() const { return &descriptor_; }

    bool returns_text() const override { return header_.signature.returns_text; }
    size_t min_arguments() const override { return header_.arguments.size(); }
    size_t max_arguments() const override { return header_.arguments.size(); }
    bool gives_value() const override { return !definition_.subroutine; }
    bool takes_array(size_t position) const override {
        return position < header_.arguments.size() && header_.arguments[position].kind == 'm';
    }
    expr::Value call(const expr::Value *arguments, size_t count, std::string &scratch) const override;

    const compiler::Signature &callee_signature() const override { return header_.signature; }
    bool last_call_completed() const override { return completed_; }
    double output_number(size_t parameter) const override { return routine_.number_of(parameter); }
    std::string_view output_text(size_t parameter) const override { return routine_.text_of(parameter); }

    // The entry point of every compiled function: the vector is the
    // function's own, and names the function.
    static qor_status entry(const void *input, void *result);

private:
    void note_stop(const char *reason, int line) const;

    Definition definition_;
    Header header_;
    mutable compiler::Routine routine_;
    bool compiled_ = false;
    mutable bool completed_ = false;
    qor_zunc_definition record_{};
    std::vector<unsigned char> vector_bytes_;
    qor_arg_vector *vector_ = nullptr;
    qor_zunc_function descriptor_{};
};

}  // namespace qor::zunc
