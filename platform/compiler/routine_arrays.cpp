// Arrays of a compiled routine: array parameters, the ARRAY statement,
// element assignments and the faults of array indexes.
#include <cctype>
#include <cstdlib>

#include "compiler/frame.h"
#include "compiler/routine.h"
#include "expr/missing.h"
#include "kernel/names.h"

namespace qor::compiler {

namespace {

// Bounds the count in compile_array, which keeps frame offsets well inside int32_t: 100000
// elements of 8 bytes add 800000 bytes to the frame.
constexpr int64_t kLargestLocalArray = 100000;

// Accepts 1 to 32 letters, digits and underscores, the first not a digit. The casts to unsigned
// char are needed because isalnum and isdigit are undefined for negative char values.
bool valid_name(std::string_view s) {
    if (s.empty() || s.size() > 32 || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// "name[index]" (or braces, or parentheses when `parentheses`): the name
// and the text between the brackets; false when `text` is not of that form.
bool split_element(std::string_view text, bool parentheses, std::string_view &name,
                   std::string_view &inside, std::string_view &after) {
    // The results are views into `text`, so the string behind it must outlive them. "a[3] x y (1
    // 2)" gives name "a", inside "3" and after "x y (1 2)". The name may come out empty:
    // compile_array then refuses it through valid_name, compile_element_assignment through its
    // lookup in arrays_.
    size_t n = 0;
    while (n < text.size() && (std::isalnum(static_cast<unsigned char>(text[n])) || text[n] == '_')) ++n;
    name = text.substr(0, n);
    std::string_view rest = trim(text.substr(n));
    if (rest.empty()) return false;
    char open = rest.front();
    // A `close` of 0 means that no accepted bracket opens here. ARRAY accepts "(" as well, an
    // element assignment only "[" and "{".
    char close = open == '[' ? ']' : open == '{' ? '}' : open == '(' && parentheses ? ')' : 0;
    if (!close) return false;
    size_t end = rest.find(close);
    if (end == std::string_view::npos) return false;
    inside = trim(rest.substr(1, end - 1));
    after = trim(rest.substr(end + 1));
    return true;
}

// Initial values "(1 2 3)" or "(1, 2, 3)": numbers or "." for missing.
bool read_values(std::string_view text, std::vector<double> &out) {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
    // Copied because the commas are overwritten with blanks and strtod needs a terminated string.
    std::string list(text.substr(1, text.size() - 2));
    for (char &c : list)
        if (c == ',') c = ' ';
    const char *at = list.c_str();
    for (;;) {
        while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r') ++at;
        if (!*at) return true;
        // A "." is a missing value unless a digit follows it: ".5" goes on to strtod and reads as
        // 0.5, while ". 5" gives a missing value and then 5.
        if (*at == '.' && !std::isdigit(static_cast<unsigned char>(at[1]))) {
            out.push_back(expr::ordinary_missing());
            ++at;
            continue;
        }
        char *end = nullptr;
        double v = std::strtod(at, &end);
        // A number must end at a blank or at the end of the list, so "12abc" is refused instead of
        // being read as 12. Values read before the failure stay in `out`.
        if (end == at || (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r'))
            return false;
        out.push_back(v);
        at = end;
    }
}

}  // namespace

// Expressions are bound to the offset of the ArrayRef, not of the elements, so the same bound code
// serves local arrays and array parameters whose elements differ from call to call.
std::optional<int32_t> Routine::Layout::find_array(std::string_view name) const {
    auto it = owner_.arrays_.find(std::string(name));
    if (it == owner_.arrays_.end()) return std::nullopt;
    return it->second;
}

// The size of the image before it grows is the offset of the new reference. Its bytes stay zero
// until place_local_arrays or set_array writes a real reference.
int32_t Routine::add_array_reference(std::string_view name) {
    auto offset = static_cast<int32_t>(initial_.size());
    initial_.insert(initial_.end(), sizeof(expr::ArrayRef), 0);
    arrays_.emplace(std::string(name), offset);
    return offset;
}

// Writes only to the frame, not to the initial image, so it has to follow begin(), which resets
// the frame. The elements are not copied and must stay alive during the run. A count of zero or
// less is stored as a null pointer with count 0.
void Routine::set_array(size_t parameter, double *elements, int64_t count) {
    write_array(frame_.data() + parameters_[parameter].offset,
                expr::ArrayRef{count > 0 ? elements : nullptr, count > 0 ? count : 0});
}

// A local array's reference points at its elements in the frame; the
// frame is never moved once compiled, so the initial image can carry it.
void Routine::place_local_arrays() {
    for (const LocalArray &a : local_arrays_) {
        // Both copies of the reference point into frame_, the one in the initial image too, so
        // copying the image over the frame restores a usable reference. frame_ must have its final
        // size before this runs.
        expr::ArrayRef array{reinterpret_cast<double *>(frame_.data() + a.elements), a.count};
        write_array(initial_.data() + a.reference, array);
        write_array(frame_.data() + a.reference, array);
    }
}

// ARRAY name[n] [variables] [(values)]: a numeric array of n elements, all
// missing unless values are given. Variables named after the count are
// new numeric variables that are the array's elements; with them the
// count may be "*".
bool Routine::compile_array(const std::string &rest, int line) {
    // Every check comes before the first change to the image, arrays_ or variables_, so a refused
    // ARRAY adds nothing to them.
    std::string_view name, inside, after;
    if (!split_element(trim(rest), true, name, inside, after) || !valid_name(name))
        return fail(line, "ARRAY needs a name and the number of elements in brackets");
    std::string array_name(name);
    if (arrays_.count(array_name) || variables_.count(array_name))
        return fail(line, "The name " + array_name + " is already defined");
    if (!after.empty() && after.front() == '$')
        return fail(line, "The array " + array_name + " must be numeric: character arrays are not supported");
    std::vector<std::string> members;
    std::vector<double> values;
    // The first "(" after the count separates the element variables from the initial values.
    // Without one, find gives npos and the whole of `after` is taken as names.
    size_t paren = after.find('(');
    std::string_view names = trim(after.substr(0, paren));
    if (paren != std::string_view::npos && !read_values(trim(after.substr(paren)), values))
        return fail(line, "The initial values of the array " + array_name + " must be numbers in parentheses");
    while (!names.empty()) {
        size_t n = 0;
        while (n < names.size() && !std::isspace(static_cast<unsigned char>(names[n]))) ++n;
        std::string member(names.substr(0, n));
        if (!valid_name(member)) return fail(line, "\"" + member + "\" is not a valid variable name");
        // Element variables must be new names, because their offsets lie inside the array; a
        // variable that already has an offset elsewhere cannot become an element.
        if (variables_.count(member) || arrays_.count(member) || member == array_name)
            return fail(line, "The element variable " + member + " is already defined");
        members.push_back(member);
        names = trim(names.substr(n));
    }
    int64_t count = 0;
    if (inside == "*") {
        if (members.empty())
            return fail(line, "The array " + array_name + " needs its number of elements or its variables");
        count = static_cast<int64_t>(members.size());
    } else {
        std::string digits(inside);
        char *end = nullptr;
        long long n = std::strtoll(digits.c_str(), &end, 10);
        // The test of *end refuses counts such as "3.5" or "3x". A number too large for strtoll
        // comes back as its largest value and fails the upper bound.
        if (digits.empty() || *end || n < 1 || n > kLargestLocalArray)
            return fail(line, "The number of elements of the array " + array_name + " must be 1 to " +
                                  std::to_string(kLargestLocalArray));
        count = n;
    }
    if (!members.empty() && static_cast<int64_t>(members.size()) != count)
        return fail(line, "The array " + array_name + " has " + std::to_string(count) + " elements but " +
                              std::to_string(members.size()) + " variables");
    if (static_cast<int64_t>(values.size()) > count)
        return fail(line, "The array " + array_name + " has more initial values than elements");
    LocalArray local;
    local.count = count;
    local.reference = add_array_reference(array_name);
    // The elements are read and written as doubles: they start on a multiple of 8.
    initial_.resize((initial_.size() + 7) / 8 * 8, 0);
    // Taken after the padding: an image of 20 bytes is first resized to 24, and the elements start
    // at 24.
    local.elements = static_cast<int32_t>(initial_.size());
    for (int64_t i = 0; i < count; ++i) {
        unsigned char bytes[8];
        // Elements past the given values are missing: ARRAY a[3] (1 2) starts as 1, 2 and missing.
        write_number(bytes, i < static_cast<int64_t>(values.size()) ? values[static_cast<size_t>(i)]
                                                                  : expr::ordinary_missing());
        initial_.insert(initial_.end(), bytes, bytes + 8);
    }
    // An element variable shares its bytes with the array. In ARRAY a[2] x y, x lies at
    // local.elements and y 8 bytes further on, so assigning to either changes the element too.
    for (size_t i = 0; i < members.size(); ++i)
        variables_.emplace(members[i], expr::Column{false, local.elements + static_cast<int32_t>(8 * i), 8});
    // Recorded for place_local_arrays, which needs the address of the frame to fill in the
    // reference.
    local_arrays_.push_back(local);
    return true;
}

bool Routine::compile_element_assignment(const StatementForm &form, int line) {
    std::string_view name, inside, after;
    // Text after the closing bracket is refused, and so is an empty index.
    if (!split_element(form.target, false, name, inside, after) || !after.empty() || inside.empty())
        return fail(line, "The target of an assignment must be a variable or an array element");
    auto found = arrays_.find(std::string(name));
    if (found == arrays_.end()) return fail(line, std::string(name) + " is not an array");
    Instruction step;
    step.code = Code::assign_element;
    step.line = line;
    // Holds the offset of the array's reference. The element's own address is worked out at run
    // time in assign_element, since the index is an expression.
    step.offset = found->second;
    if ((step.index = bind(std::string(inside), line, false, "index")) < 0) return false;
    if ((step.program = bind(form.first, line, false, "value")) < 0) return false;
    emit(step);
    return true;
}

// OUTARGS a, b ...: the routine's header already marked them; each must be
// one of its arguments.
bool Routine::compile_outargs(const std::string &rest, int line) {
    // Emits no instruction. The is_output flag does the work: compile_call reads it from the
    // callee's signature to plan the copies back.
    std::string list = rest;
    for (char &c : list)
        if (c == ',') c = ' ';
    size_t at = 0;
    bool any = false;
    while ((at = list.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
        size_t end = list.find_first_of(" \t\r\n", at);
        std::string name = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? list.size() : end;
        bool known = false;
        for (const Parameter &p : signature_.parameters)
            if (kernel::same_name(p.name, name)) known = p.is_output;
        if (!known) return fail(line, "OUTARGS names " + name + ", which is not an argument of " + signature_.name);
        any = true;
    }
    if (!any) return fail(line, "OUTARGS needs the names of arguments");
    return true;
}

// Turns a fault left in a program by evaluate into the run error. The text is kept in run_message_
// because RunError holds only a pointer, which is good until run_message_ next changes. The fault
// is cleared so that it does not stop the next evaluation.
bool Routine::stopped_by(const expr::Program &program, int line) {
    if (!program.faulted()) return false;
    run_message_ = expr::describe_fault(program.fault());
    program.clear_fault();
    run_error_ = {line, run_message_.c_str()};
    return true;
}

bool Routine::assign_element(const Instruction &in, unsigned char *frame) {
    // Each program is tested for a fault right after it is evaluated, before its number is used.
    // The array is written only when index and value have both succeeded.
    const expr::Program &index_program = programs_[in.index];
    double index = index_program.evaluate(frame).number;
    if (stopped_by(index_program, in.line)) return false;
    const expr::Program &value_program = programs_[in.program];
    double value = value_program.evaluate(frame).number;
    if (stopped_by(value_program, in.line)) return false;
    expr::ArrayRef array = read_array(frame + in.offset);
    int64_t at = expr::element_at(array, index);
    // A negative position means that the index names no element.
    if (at < 0) {
        const std::string *name = nullptr;
        // The instruction carries only an offset, so the name for the message is searched for
        // here, on the failure path alone. Each array has a reference of its own, so the offset
        // identifies it.
        for (const auto &[n, offset] : arrays_)
            if (offset == in.offset) name = &n;
        run_message_ = expr::describe_fault(expr::Fault{name, index, array.count});
        run_error_ = {in.line, run_message_.c_str()};
        return false;
    }
    array.elements[at] = value;
    return true;
}

}  // namespace qor::compiler
