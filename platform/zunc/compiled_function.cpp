/*
 * Runs a compiled function for two kinds of caller: entry() serves calls through the descriptor,
 * call() serves the expression language. The constructor wires descriptor, argument vector and
 * object together, and compile() must succeed before either path can run the body. Both paths then
 * claim the one shared routine with begin(), load the arguments, run it, take the result and
 * release it with finish(). completed_ tells a finished run from a missing result.
 */
#include "zunc/compiled_function.h"

#include <cstring>

#include "expr/missing.h"
#include "kernel/host.h"
#include "qorhost/status.h"

namespace qor::zunc {

// The descriptor and the vector hold pointers into this object, so it has to stay at one address.
// The body reads header_ and definition_ because the parameters have been moved from.
CompiledFunction::CompiledFunction(Definition definition, Header header)
    : definition_(std::move(definition)), header_(std::move(header)) {
    const size_t n = header_.arguments.size();
    record_.arg_count = static_cast<int32_t>(n);
    record_.args = header_.arguments.data();
    // vector_ points into these bytes, so they must not be resized later.
    vector_bytes_.assign(QOR_ARG_VECTOR_SIZE(n), 0);
    vector_ = reinterpret_cast<qor_arg_vector *>(vector_bytes_.data());
    vector_->mode = 1;
    vector_->count = static_cast<int32_t>(n);
    // entry() is static and finds its object through this field alone.
    vector_->call_site = this;
    descriptor_.args = &vector_;
    descriptor_.arg_count = static_cast<int32_t>(n);
    descriptor_.result_kind = definition_.subroutine ? 0
                              : header_.signature.returns_text ? QOR_ZUNC_RESULT_CHARACTER
                                                               : QOR_ZUNC_RESULT_NUMERIC;
    descriptor_.definition = &record_;
    descriptor_.entry = &CompiledFunction::entry;
}

bool CompiledFunction::compile(const expr::FunctionResolver *functions,
                               compiler::CompileError &error) {
    // The first statement is the header, which is already parsed, so only the rest is compiled.
    // The list must hold at least that one.
    std::vector<compiler::SourceStatement> body(definition_.statements.begin() + 1,
                                                definition_.statements.end());
    compiled_ = routine_.compile(header_.signature, body, functions, error);
    return compiled_;
}

// Without a host there is no log, and the note is dropped.
void CompiledFunction::note_stop(const char *reason, int line) const {
    if (!kernel::Host::exists()) return;
    kernel::Host::current().log().note(std::string(definition_.subroutine ? "The compiled subroutine " : "The compiled function ") +
                                       name() + " stopped at line " + std::to_string(line) + ": " + reason +
                                       (definition_.subroutine ? "." : ". Its result is missing."));
}

qor_status CompiledFunction::entry(const void *input, void *result) {
    const auto *vector = static_cast<const qor_arg_vector *>(input);
    const auto *self = static_cast<const CompiledFunction *>(vector->call_site);
    compiler::Routine &r = self->routine_;
    const bool text = self->header_.signature.returns_text;
    // For text only the length is cleared, the buffer staying as it was. A subroutine has nothing
    // to write, and a null result is skipped.
    auto missing = [&] {
        if (!result) return;
        if (text) static_cast<qor_char_arg *>(result)->length = 0;
        else if (self->header_.signature.returns_value) *static_cast<double *>(result) = expr::ordinary_missing();
    };
    // Cleared before any early return, so a refused call cannot show the success of the one
    // before.
    self->completed_ = false;
    // This return skips finish(), because begin() gave this call no claim on the routine.
    if (!self->compiled_ || !r.begin()) {
        self->note_stop("a compiled function cannot call itself", self->definition_.statements.front().line);
        missing();
        return QOR_COMPILED_FUNCTION_STOPPED;
    }
    const qor_arg_slot *slots = qor_arg_slots_const(vector);
    for (size_t i = 0; i < self->header_.arguments.size(); ++i) {
        const qor_arg_slot &s = slots[i];
        // Kind is tested before element, since an array argument also carries element 'n'. A slot
        // without the array flag is passed as an array of no elements.
        if (self->header_.arguments[i].kind == 'm') {
            const auto *a = (s.flags & QOR_ZUNC_SLOT_ARRAY) ? static_cast<const qor_zunc_array *>(s.value) : nullptr;
            if (a) r.set_array(i, a->elements, a->count);
            else r.set_array(i, nullptr, 0);
        } else if (self->header_.arguments[i].element == 'c') {
            const auto *t = static_cast<const qor_char_arg *>(s.value);
            r.set_text(i, t && t->text ? std::string_view(t->text, t->length) : std::string_view());
        } else {
            // A null value pointer becomes a missing number, as null text above becomes empty
            // text.
            r.set_number(i, s.value ? *static_cast<const double *>(s.value) : expr::ordinary_missing());
        }
    }
    compiler::Outcome outcome = r.run();
    qor_status status = QOR_OK;
    if (outcome == compiler::Outcome::failed) {
        self->note_stop(r.run_error().message, r.run_error().line);
        missing();
        status = QOR_COMPILED_FUNCTION_STOPPED;
    } else {
        self->completed_ = true;
        if (result && text) {
            auto *out = static_cast<qor_char_arg *>(result);
            std::string_view value = r.text_result();
            // Text of 12 bytes with a capacity of 8 stores 8, sets the length to 8 and returns
            // QOR_RESULT_TRUNCATED. The run still counts as completed.
            size_t n = value.size() < out->capacity ? value.size() : out->capacity;
            if (n) std::memcpy(out->text, value.data(), n);
            out->length = n;
            if (n < value.size()) status = QOR_RESULT_TRUNCATED;
        } else if (result && self->header_.signature.returns_value) {
            *static_cast<double *>(result) = r.number_result();
        }
    }
    r.finish();
    return status;
}

expr::Value CompiledFunction::call(const expr::Value *arguments, size_t count,
                                   std::string &scratch) const {
    const bool text = returns_text();
    auto missing = [&] { return text ? expr::Value::of_text({}) : expr::Value::of_number(expr::ordinary_missing()); };
    completed_ = false;
    // A wrong argument count gives a missing result without a note in the log.
    if (!compiled_ || count != header_.arguments.size()) return missing();
    if (!routine_.begin()) {
        note_stop("a compiled function cannot call itself", definition_.statements.front().line);
        return missing();
    }
    // Nothing is converted between types: text given for a number becomes missing, and a number
    // given for text becomes empty.
    for (size_t i = 0; i < count; ++i) {
        bool wants_text = header_.arguments[i].element == 'c';
        if (header_.arguments[i].kind == 'm') {
            const expr::ArrayRef *a = arguments[i].array;
            routine_.set_array(i, a ? a->elements : nullptr, a ? a->count : 0);
        } else if (wants_text) routine_.set_text(i, arguments[i].is_text ? arguments[i].text : std::string_view());
        else routine_.set_number(i, arguments[i].is_text ? expr::ordinary_missing() : arguments[i].number);
    }
    compiler::Outcome outcome = routine_.run();
    expr::Value value = missing();
    if (outcome == compiler::Outcome::failed) {
        note_stop(routine_.run_error().message, routine_.run_error().line);
    } else {
        completed_ = true;
        if (text) {
            // Copied before finish(), so the returned value does not depend on the routine's
            // storage.
            scratch.assign(routine_.text_result());
            value = expr::Value::of_text(scratch);
        } else {
            value = expr::Value::of_number(routine_.number_result());
        }
    }
    routine_.finish();
    return value;
}

}  // namespace qor::zunc
