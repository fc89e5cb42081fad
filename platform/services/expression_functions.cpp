/*
 * Finds host functions by name and wraps each as a callable for the expression language. A call
 * turns the expression values into the host's argument vector, picks the form of input the
 * routine's flags ask for, runs the entry point and turns the result back into an expression
 * value. Text results are built in the caller's scratch string.
 */
#include "services/expression_functions.h"

#include <bit>
#include <cstring>

#include "funcs/func_routines.h"
#include "qorhost/func.h"

namespace qor::services {

namespace {

constexpr size_t kMaxArguments = 64;

// One host function called with expression values: numbers as numbers,
// texts as character records, by the routine's argument types.
class LibraryFunction final : public expr::Callable {
public:
    LibraryFunction(qor_function_info info, qor_routine_entry entry) : info_(info), entry_(entry) {
        // A routine with required arguments but no positive maximum counts as open-ended: a
        // minimum of 1 and a maximum of 0 accept 1 to 64 arguments.
        if (info_.max_args <= 0 && info_.min_args > 0) info_.max_args = kMaxArguments;
    }

    bool returns_text() const override { return info_.flags & QOR_FUNC_CHAR_RESULT; }
    size_t min_arguments() const override { return static_cast<size_t>(info_.min_args); }
    size_t max_arguments() const override { return static_cast<size_t>(info_.max_args); }

    expr::Value call(const expr::Value *arguments, size_t count,
                     std::string &scratch) const override {
        // The arrays below have room for 64 arguments; a longer list would overrun them.
        if (count > kMaxArguments) return missing_result(scratch);
        alignas(qor_arg_vector) unsigned char vector_bytes[QOR_ARG_VECTOR_SIZE(kMaxArguments)] = {};
        double numbers[kMaxArguments];
        qor_char_arg texts[kMaxArguments] = {};
        auto *vector = reinterpret_cast<qor_arg_vector *>(vector_bytes);
        vector->mode = 1;
        vector->count = static_cast<int32_t>(count);
        qor_arg_slot *slots = qor_arg_slots(vector);
        const uint8_t mark = (info_.flags & QOR_FUNC_MARK_ARGS) ? QOR_ARG_MARKED : 0;
        for (size_t i = 0; i < count; ++i) {
            // Argument types are counted from 1, the arrays from 0.
            int type = qor_argument_type(info_.arg_types, static_cast<int>(i + 1));
            const expr::Value &v = arguments[i];
            // A type of either kind follows the value itself; what is neither numeric nor either
            // is treated as character.
            bool numeric = type == QOR_ARGTYPE_NUMERIC || (type == QOR_ARGTYPE_EITHER && !v.is_text);
            if (numeric) {
                if (v.is_text) return missing_result(scratch);  // a text where a number belongs
                numbers[i] = v.number;
                slots[i] = {static_cast<uint8_t>(QOR_ARG_NUMERIC | mark), 0, 0, &numbers[i]};
            } else {
                if (!v.is_text) return missing_result(scratch);
                // The record points at the value's own characters, not at a copy.
                texts[i].text = const_cast<char *>(v.text.data());
                texts[i].capacity = texts[i].length = v.text.size();
                slots[i] = {static_cast<uint8_t>(QOR_ARG_CHARACTER | mark), 0, 0, &texts[i]};
            }
        }
        // Zero-terminated copy of argument 1 for routines that take its text.
        const void *input = vector;
        // A by-value routine gets a pointer to its first number or character record; without
        // arguments it still gets the vector.
        if ((info_.flags & QOR_FUNC_BY_VALUE) && count > 0) input = slots[0].value;
        // Tested last, so it wins over by-value. A numeric first argument leaves texts[0].text
        // null and gives an empty string.
        if (info_.flags & QOR_FUNC_BY_TEXT) {
            scratch.assign(count > 0 && texts[0].text ? std::string_view(texts[0].text, texts[0].length)
                                                      : std::string_view());
            input = scratch.c_str();
        }
        if (returns_text()) {
            char buffer[QOR_FUNC_RESULT_SIZE];
            qor_char_arg result{sizeof buffer, sizeof buffer, buffer, {}};
            entry_(input, &result);
            // The length the routine reports is capped at the buffer size, so copying never reads
            // past the buffer. Scratch may be overwritten now, because the routine has finished
            // with its input.
            scratch.assign(buffer, result.length < sizeof buffer ? result.length : sizeof buffer);
            return expr::Value::of_text(scratch);
        }
        double number = 0;
        entry_(input, &number);
        return expr::Value::of_number(number);
    }

private:
    // Keeps the kind that returns_text announced: empty text or the missing number.
    expr::Value missing_result(std::string &scratch) const {
        if (returns_text()) {
            scratch.clear();
            return expr::Value::of_text(scratch);
        }
        return expr::Value::of_number(std::bit_cast<double>(QOR_MISSING_BITS));
    }

    qor_function_info info_;
    qor_routine_entry entry_;
};

}  // namespace

// Failed lookups are not remembered, so an unknown name is searched for again on the next call.
const expr::Callable *LibraryFunctions::find(std::string_view name) const {
    auto it = made_.find(name);
    if (it != made_.end()) return it->second.get();
    const qor_func_routines *r = funcs::func_routines();
    qor_routine_info info{};
    qor_routine_handle handle = 0;
    if (r->find_routine(nullptr, name.data(), name.size(), QOR_ROUTINE_FUNCTION, &info, &handle) < 0)
        return nullptr;
    if (info.function.flags & QOR_FUNC_NOT_DYNAMIC) return nullptr;
    qor_routine_entry entry = nullptr;
    if (r->routine_entry(nullptr, handle, &entry) < 0 || !entry) return nullptr;
    auto made = std::make_unique<LibraryFunction>(info.function, entry);
    // Taken before the move empties made; the object itself stays where it is, so the pointer
    // holds as long as this resolver lives.
    const expr::Callable *callable = made.get();
    made_.emplace(std::string(name), std::move(made));
    return callable;
}

}  // namespace qor::services
