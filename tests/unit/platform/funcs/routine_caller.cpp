/*
 * Calls library routines by name for the tests, guided by what the routine table reports about
 * them. call looks the routine up, checks argument count, parity and types, lays the arguments out
 * in a vector, runs the entry and copies the arguments back. number_of and text_of wrap it for
 * functions that should not refuse. Formats and informats take a shorter path: a request is filled
 * and handed to the table with a handle, and text output is cut to the length reported.
 */
#include "routine_caller.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "funcs/func_routines.h"
#include "funcs/missing.h"

namespace qor::funcs::testing {

const qor_func_routines &routines() {
    return *func_routines();
}

bool same_bits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}
uint64_t bits_of(double value) {
    return std::bit_cast<uint64_t>(value);
}

// The checks run in a fixed order, and the first that fails decides the refusal: lookup, dynamic
// use, count, parity, then the arguments from left to right. A refused call never reaches the
// entry and returns no arguments.
CallResult call(std::string_view name, std::vector<Value> arguments, int32_t kind,
                void *call_site) {
    CallResult out;
    qor_routine_info info{};
    qor_routine_handle handle = 0;
    if (routines().find_routine(nullptr, name.data(), name.size(), kind, &info, &handle) < 0) {
        out.refusal = Refusal::not_found;
        return out;
    }
    const qor_function_info &f = info.function;
    if (f.flags & QOR_FUNC_NOT_DYNAMIC) {
        out.refusal = Refusal::not_callable;
        return out;
    }
    int n = static_cast<int>(arguments.size());
    // An open-ended list, marked by a maximum of 0 or less with a positive minimum, is capped at
    // 32767.
    int max = f.max_args <= 0 && f.min_args > 0 ? 32767 : f.max_args;
    if (n < f.min_args || n > max) {
        out.refusal = Refusal::wrong_count;
        return out;
    }
    if (((f.flags & QOR_FUNC_EVEN_ARGS) && n % 2) || ((f.flags & QOR_FUNC_ODD_ARGS) && !(n % 2))) {
        out.refusal = Refusal::parity;
        return out;
    }
    qor_routine_entry entry = nullptr;
    EXPECT_EQ(routines().routine_entry(nullptr, handle, &entry), 0);

    // These three are sized once and not resized, because the slots and records hold pointers into
    // them until the entry returns.
    std::vector<double> numbers(static_cast<size_t>(n));
    std::vector<std::string> texts(static_cast<size_t>(n));
    std::vector<qor_char_arg> records(static_cast<size_t>(n));
    std::vector<unsigned char> vector_bytes(QOR_ARG_VECTOR_SIZE(n));
    auto *vector = reinterpret_cast<qor_arg_vector *>(vector_bytes.data());
    vector->mode = kind == QOR_ROUTINE_FUNCTION ? 1 : 0;
    vector->count = n;
    vector->call_site = call_site;
    qor_arg_slot *slots = qor_arg_slots(vector);
    for (int i = 0; i < n; ++i) {
        const Value &v = arguments[static_cast<size_t>(i)];
        // Argument types count from 1. For a type that may be either, only a string goes as text,
        // so Nil goes as a missing number.
        int type = qor_argument_type(f.arg_types, i + 1);
        bool numeric = type == QOR_ARGTYPE_NUMERIC ||
                       (type == QOR_ARGTYPE_EITHER && !std::holds_alternative<std::string>(v));
        qor_arg_slot &slot = slots[i];
        if (numeric) {
            if (std::holds_alternative<std::string>(v)) {
                out.refusal = Refusal::expecting_number;
                return out;
            }
            numbers[static_cast<size_t>(i)] =
                std::holds_alternative<double>(v) ? std::get<double>(v) : missing();
            slot.kind = QOR_ARG_NUMERIC;
            slot.value = &numbers[static_cast<size_t>(i)];
        } else {
            // Nil passes as text only with QOR_FUNC_NIL_AS_EMPTY; its record then keeps the zeroed
            // state the vector gave it.
            if (std::holds_alternative<double>(v) ||
                (std::holds_alternative<Nil>(v) && !(f.flags & QOR_FUNC_NIL_AS_EMPTY))) {
                out.refusal = Refusal::expecting_string;
                return out;
            }
            qor_char_arg &r = records[static_cast<size_t>(i)];
            if (auto *s = std::get_if<std::string>(&v)) {
                // The routine gets a copy it may overwrite. Capacity equals length, so "abc" gives
                // it three bytes to write and no room to grow.
                texts[static_cast<size_t>(i)] = *s;
                r.text = texts[static_cast<size_t>(i)].data();
                r.capacity = r.length = s->size();
            }
            slot.kind = QOR_ARG_CHARACTER;
            slot.value = &r;
        }
        if (f.flags & QOR_FUNC_MARK_ARGS) slot.kind |= QOR_ARG_MARKED;
    }
    const void *input = vector;
    // Routines with these flags do not take the vector: one gets the array of numbers, the other
    // the first text with its closing zero byte. Both use element 0, so they need at least one
    // argument.
    if (f.flags & QOR_FUNC_BY_VALUE) input = &numbers[0];
    if (f.flags & QOR_FUNC_BY_TEXT) input = texts[0].c_str();

    char buffer[QOR_FUNC_RESULT_SIZE];
    // The filler makes bytes that the routine left unwritten show up in the result.
    std::memset(buffer, '#', sizeof buffer);
    qor_char_arg result_record{sizeof buffer, sizeof buffer, buffer, {}};
    if (f.flags & QOR_FUNC_CHAR_RESULT) {
        out.is_text = true;
        out.status = entry(input, &result_record);
        EXPECT_LE(result_record.length, sizeof buffer);
        out.text.assign(buffer, std::min(result_record.length, sizeof buffer));
    } else {
        out.status = entry(input, &out.number);
    }
    for (int i = 0; i < n; ++i) {
        // The mask keeps a mark bit added above from hiding the kind. A text comes back at its
        // original size, whatever length the routine set in the record, and Nil comes back as
        // missing or as an empty string.
        if ((slots[i].kind & QOR_ARG_KIND_MASK) == QOR_ARG_NUMERIC)
            out.arguments.emplace_back(numbers[static_cast<size_t>(i)]);
        else
            out.arguments.emplace_back(texts[static_cast<size_t>(i)]);
    }
    return out;
}

// A refusal is recorded but does not stop the test, and the result is then 0. The status is not
// looked at, so use call where it matters.
double number_of(std::string_view name, std::vector<Value> arguments) {
    CallResult r = call(name, std::move(arguments));
    EXPECT_EQ(r.refusal, Refusal::none) << name;
    EXPECT_FALSE(r.is_text) << name;
    return r.number;
}

std::string text_of(std::string_view name, std::vector<Value> arguments) {
    CallResult r = call(name, std::move(arguments));
    EXPECT_EQ(r.refusal, Refusal::none) << name;
    EXPECT_TRUE(r.is_text) << name;
    return r.text;
}

namespace {

qor_routine_handle find(std::string_view name, int32_t kind) {
    qor_routine_handle handle = 0;
    routines().find_routine(nullptr, name.data(), name.size(), kind, nullptr, &handle);
    return handle;
}

Formatted apply(std::string_view name, const void *value, size_t length, bool number, int width,
                int decimals, size_t output_size) {
    std::string output(output_size, '#');
    qor_format_request request{};
    request.width = width;
    request.decimals = decimals;
    request.value = value;
    request.value_length = length;
    request.output = output.data();
    request.output_size = output.size();
    qor_routine_handle handle = find(name, QOR_ROUTINE_FORMAT);
    qor_status status = number ? routines().apply_format_number(&request, handle)
                               : routines().apply_format_text(&request, handle);
    // With an output area of 10 and a reported length of 4, field is the first four bytes and
    // output all ten, so tests can also see what lies past the field.
    return {status, output.substr(0, std::min(request.output_length, output.size())), output};
}

}  // namespace

Formatted format_number(std::string_view name, double value, int width, int decimals,
                        size_t output_size) {
    return apply(name, &value, sizeof value, true, width, decimals, output_size);
}

Formatted format_text(std::string_view name, std::string_view text, int width, int decimals,
                      size_t output_size) {
    return apply(name, text.data(), text.size(), false, width, decimals, output_size);
}

Read read_number(std::string_view name, std::string_view text, int width, int decimals) {
    Read out;
    qor_informat_request request{};
    request.width = width;
    request.decimals = decimals;
    request.input = text.data();
    request.input_length = text.size();
    request.output = &out.number;
    request.output_size = sizeof out.number;
    out.status = routines().apply_informat_number(&request, find(name, QOR_ROUTINE_INFORMAT));
    return out;
}

Read read_text(std::string_view name, std::string_view text, int width, size_t output_size) {
    Read out;
    std::string buffer(output_size, '#');
    qor_informat_request request{};
    request.width = width;
    request.input = text.data();
    request.input_length = text.size();
    request.output = buffer.data();
    request.output_size = buffer.size();
    out.status = routines().apply_informat_text(&request, find(name, QOR_ROUTINE_INFORMAT));
    out.text = buffer.substr(0, std::min(request.output_length, buffer.size()));
    return out;
}

}  // namespace qor::funcs::testing
