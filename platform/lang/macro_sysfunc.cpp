/*
 * Calls a routine of the host's function library with macro texts as arguments and returns its
 * result as text. The function is looked up and its argument rules are checked before any argument
 * is converted; the arguments are then packed into the library's argument vector and the entry is
 * called. A numeric result is always written through a format, a text result when a format is
 * given. Failures come back as a message in the result, with ok left false.
 */
#include "lang/macro_sysfunc.h"

#include <cstring>

#include "kernel/names.h"
#include "lang/macro_text.h"
#include "qorhost/func.h"

namespace qor::lang {

namespace {

// Sizes the fixed argument arrays below and serves as the upper limit for a function that states a
// minimum but no maximum.
constexpr size_t kMaxArguments = 64;

SysfuncResult failure(std::string message) {
    SysfuncResult r;
    r.error = std::move(message);
    return r;
}

// Strips spaces alone, unlike trim(), so tabs and line ends in a function's result are kept.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Writes a number or a text with a format specification such as "comma10.2".
bool apply_format(const qor_func_routines *library, std::string_view spec, bool numeric,
                  double number, std::string_view text, std::string &out, std::string &error) {
    std::string copy(trim(spec));
    // The length is limited before it is narrowed to 16 bits for the request below.
    if (copy.empty() || copy.size() > QOR_FORMAT_SPEC_MAX) {
        error = "The format '" + copy + "' given to %SYSFUNC is not valid.";
        return false;
    }
    // A specification without a period gets one, so "comma10" is parsed as "comma10.".
    if (copy.find('.') == std::string::npos) copy += '.';
    qor_format_spec_request request{};
    request.length = static_cast<uint16_t>(copy.size());
    request.text = copy.c_str();
    char name[QOR_FORMAT_NAME_SIZE + 1] = {};
    int32_t width = 0, decimals = 0;
    if (library->parse_format_spec(&request, name, &width, &decimals) < 0) {
        error = "The format '" + copy + "' given to %SYSFUNC is not valid.";
        return false;
    }
    if (decimals < 0) decimals = 0;
    // The name field is read at its full size, so its padding blanks have to go before the lookup.
    std::string_view routine_name = trim_blanks(std::string_view(name, QOR_FORMAT_NAME_SIZE));
    std::string upper = kernel::upper_name(routine_name);
    if (upper.empty()) upper = " ";  // the unnamed numeric format w.d
    qor_routine_info info{};
    qor_routine_handle routine = 0;
    if (library->find_routine(nullptr, upper.data(), upper.size(), QOR_ROUTINE_FORMAT, &info,
                              &routine) < 0) {
        error = "The format " + kernel::upper_name(copy) + " given to %SYSFUNC is not known.";
        return false;
    }
    bool character_format = (request.spec_flags & QOR_FORMAT_CHARACTER) != 0;
    // Equality means a mismatch: both true is a character format for a number, both false a
    // numeric format for a text.
    if (character_format == numeric) {
        error = "The format " + kernel::upper_name(copy) + " given to %SYSFUNC is for " +
                (character_format ? "texts" : "numbers") + ", but the function's result is " +
                (numeric ? "a number." : "a text.");
        return false;
    }
    char output[QOR_FORMAT_OUTPUT_SIZE];
    std::memset(output, ' ', sizeof output);
    qor_format_request apply{};
    apply.width = width;
    apply.decimals = decimals;
    apply.output = output;
    apply.output_size = sizeof output;
    if (numeric) {
        apply.value = &number;
        apply.value_length = sizeof number;
    } else {
        apply.value = text.data();
        apply.value_length = text.size();
    }
    qor_status status = numeric ? library->apply_format_number(&apply, routine)
                                : library->apply_format_text(&apply, routine);
    if (status < 0) {
        error =
            "The format " + kernel::upper_name(copy) + " could not write the result of %SYSFUNC.";
        return false;
    }
    // The reported length is capped at the buffer size, so the view below cannot reach past the
    // buffer.
    size_t length = apply.output_length < sizeof output ? apply.output_length : sizeof output;
    out = std::string(trim_blanks(std::string_view(output, length)));
    return true;
}

}  // namespace

// The checks run from the name to the function to its argument count, so the message names the
// first thing that is wrong. The arguments are used in place, so `args` must stay alive and
// unchanged until the call returns.
SysfuncResult call_library_function(const qor_func_routines *library, std::string_view name,
                                    const std::vector<std::string> &args, std::string_view format) {
    std::string upper = kernel::upper_name(trim(name));
    if (!library) return failure("The function library is not available to %SYSFUNC.");
    if (!valid_macro_name(upper))
        return failure("%SYSFUNC needs a function call such as name(arguments), not '" +
                       std::string(trim(name)) + "'.");
    qor_routine_info info{};
    qor_routine_handle routine = 0;
    qor_routine_entry entry = nullptr;
    if (library->find_routine(nullptr, upper.data(), upper.size(), QOR_ROUTINE_FUNCTION, &info,
                              &routine) < 0 ||
        library->routine_entry(nullptr, routine, &entry) < 0 || !entry)
        return failure("The function " + upper + " referenced by %SYSFUNC is not known.");
    const qor_function_info &f = info.function;
    if (f.flags & QOR_FUNC_NOT_DYNAMIC)
        return failure("The function " + upper + " cannot be called by %SYSFUNC.");
    size_t count = args.size();
    // A limit of zero or less counts as not stated. A minimum of 1 without a maximum allows 1 to
    // 64 arguments; with neither stated the function takes none.
    size_t min = static_cast<size_t>(f.min_args > 0 ? f.min_args : 0);
    size_t max = f.max_args > 0 ? static_cast<size_t>(f.max_args) : kMaxArguments;
    if (f.max_args <= 0 && f.min_args <= 0) max = 0;
    // The separate test against kMaxArguments protects the arrays below when a function states a
    // maximum above 64.
    if (count < min || count > max || count > kMaxArguments)
        return failure("The function " + upper + " referenced by %SYSFUNC was given " +
                       std::to_string(count) + " argument" + (count == 1 ? "" : "s") +
                       "; it takes " +
                       (min == max ? std::to_string(min)
                                   : std::to_string(min) + " to " + std::to_string(max)) +
                       ".");
    // No arguments at all count as an even number, so they pass the even rule and fail the odd
    // one.
    if (((f.flags & QOR_FUNC_EVEN_ARGS) && count % 2 != 0) ||
        ((f.flags & QOR_FUNC_ODD_ARGS) && count % 2 == 0))
        return failure("The function " + upper + " referenced by %SYSFUNC takes an " +
                       ((f.flags & QOR_FUNC_EVEN_ARGS) ? "even" : "odd") + " number of arguments.");

    // The slots hold pointers into these arrays, so the arrays must live until the entry has
    // returned. The byte buffer is aligned because it is used as a qor_arg_vector.
    alignas(qor_arg_vector) unsigned char vector_bytes[QOR_ARG_VECTOR_SIZE(kMaxArguments)] = {};
    double numbers[kMaxArguments] = {};
    qor_char_arg texts[kMaxArguments] = {};
    auto *vector = reinterpret_cast<qor_arg_vector *>(vector_bytes);
    vector->mode = 1;
    vector->count = static_cast<int32_t>(count);
    qor_arg_slot *slots = qor_arg_slots(vector);
    const uint8_t mark = (f.flags & QOR_FUNC_MARK_ARGS) ? QOR_ARG_MARKED : 0;
    for (size_t i = 0; i < count; ++i) {
        // The library numbers arguments from one, the loop from zero.
        int type = qor_argument_type(f.arg_types, static_cast<int>(i + 1));
        double value = 0;
        bool is_number = read_number(args[i], value);
        // An argument of either type is passed as a number when it reads as one: "12" and "." go
        // as numbers, "abc" as text. For a numeric argument, unreadable text ends the call with an
        // error.
        if (type == QOR_ARGTYPE_NUMERIC || (type == QOR_ARGTYPE_EITHER && is_number)) {
            if (!is_number)
                return failure("Argument " + std::to_string(i + 1) + " of the function " + upper +
                               " referenced by %SYSFUNC is not a number: '" + args[i] + "'.");
            numbers[i] = value;
            slots[i] = {static_cast<uint8_t>(QOR_ARG_NUMERIC | mark), 0, 0, &numbers[i]};
        } else {
            // Points at the caller's own string without a copy. Capacity equals length, so no
            // spare room is offered to the function.
            texts[i].text = const_cast<char *>(args[i].data());
            texts[i].capacity = texts[i].length = args[i].size();
            slots[i] = {static_cast<uint8_t>(QOR_ARG_CHARACTER | mark), 0, 0, &texts[i]};
        }
    }
    const void *input = vector;
    std::string first_text;
    // Some functions take their first argument directly instead of the vector. By value passes the
    // pointer held in the first slot; by text passes a terminated copy and, being tested last,
    // wins if both flags are set. The copy is declared outside the branch so that it outlives the
    // call.
    if ((f.flags & QOR_FUNC_BY_VALUE) && count > 0) input = slots[0].value;
    if (f.flags & QOR_FUNC_BY_TEXT) {
        if (count > 0) first_text = args[0];
        input = first_text.c_str();
    }
    SysfuncResult r;
    if (f.flags & QOR_FUNC_CHAR_RESULT) {
        char buffer[QOR_FUNC_RESULT_SIZE];
        qor_char_arg result{sizeof buffer, sizeof buffer, buffer, {}};
        entry(input, &result);  // a fault in the arguments is noted by the function itself
        // The length the function leaves in the result is capped at the buffer size before the
        // text is read.
        std::string_view text(buffer,
                              result.length < sizeof buffer ? result.length : sizeof buffer);
        if (!format.empty() && !trim(format).empty())
            r.ok = apply_format(library, format, false, 0, text, r.value, r.error);
        else
            r.ok = true, r.value = std::string(trim_blanks(text));
        return r;
    }
    double number = 0;
    entry(input, &number);
    // A blank format falls back to best12. for numbers, whereas a text result without a format is
    // just trimmed.
    r.ok = apply_format(library, trim(format).empty() ? std::string_view("best12.") : format, true,
                        number, {}, r.value, r.error);
    return r;
}

}  // namespace qor::lang
