// A compiled routine: statements turned once into a flat list of steps over
// a frame of variables, each expression parsed and bound when compiled.
// Running it parses nothing and allocates nothing on numeric paths; a text
// result is kept in a buffer sized when compiled.
//
// The frame is a block of bytes: a numeric variable is a double at its
// offset, a character variable a blank-padded field of its length, an
// array an expr::ArrayRef (an array parameter's points at the caller's
// elements, a local array's at its elements further on in the frame).
// Every call starts from the frame's initial image (numbers missing, texts
// blank, local arrays as declared).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/statements.h"
#include "expr/functions.h"
#include "expr/program.h"
#include "kernel/names.h"

namespace qor::compiler {

inline constexpr int32_t kDefaultTextLength = 200;
inline constexpr int32_t kLongestText = 32767;

struct Parameter {
    std::string name;
    bool is_text = false;
    int32_t length = kDefaultTextLength;  // character parameters
    bool is_array = false;                // a numeric array, passed by reference
    bool is_output = false;               // named on OUTARGS: copied back to the caller
};

struct Signature {
    std::string name;
    std::vector<Parameter> parameters;
    bool returns_value = true;  // false for a routine that only runs (RETURN without a value)
    bool returns_text = false;
    int32_t result_length = kDefaultTextLength;
};

struct SourceStatement {
    std::string text;  // without its ";"
    int line = 0;
};

struct CompileError {
    int line = 0;
    std::string message;  // empty when the routine compiled
};

struct RunError {
    int line = 0;
    const char *message = nullptr;
};

// How a run ended: RETURN, the end of the body, a run-time error; or, for
// statements of an extension, a deletion (the caller writes nothing for
// this run) or a stop (the caller runs the body no more).
enum class Outcome { returned, ended, failed, deleted, stopped };

class Routine;

// Statements of a caller's own (the DATA step's SET, OUTPUT, ...), compiled
// into a routine as actions that the caller runs.
class Extension {
public:
    virtual ~Extension() = default;
    enum class Handled { no, yes, failed };
    // Offered every statement before the routine compiles it: `yes` when the
    // extension compiled it (through emit_action and the routine's variables),
    // `failed` when it set an error with fail().
    virtual Handled compile(Routine &routine, const StatementForm &form, int line) = 0;
    // Runs action `id` over the frame: Outcome::ended goes on with the next
    // instruction; any other outcome ends the run with it.
    virtual Outcome run_action(int32_t id, unsigned char *frame) = 0;
    // The length of a new character variable whose first value is `value`.
    virtual int32_t new_text_length(const expr::Expression &value) const {
        (void)value;
        return kDefaultTextLength;
    }
};

class Routine {
public:
    Routine() = default;
    Routine(const Routine &) = delete;
    Routine &operator=(const Routine &) = delete;

    // Compiles the body. `functions` resolves the calls in expressions and
    // must outlive the routine, as must `extension` when one is given.
    bool compile(const Signature &signature, const std::vector<SourceStatement> &body,
                 const expr::FunctionResolver *functions, CompileError &error,
                 Extension *extension = nullptr);

    // For an extension while it compiles: the routine's variables, bound
    // expressions and actions.
    expr::Column declare(std::string_view name, bool is_text, int32_t length) {
        return add_variable(name, is_text, length);
    }
    std::optional<expr::Column> variable(std::string_view name) const;
    // Every named variable, in the order of their offsets.
    std::vector<std::pair<std::string, expr::Column>> variables_in_order() const;
    // Binds an expression: want 0 a number, 1 a text, -1 either. -1 when it fails.
    int32_t bind_expression(const std::string &text, int line, int want, const char *what);
    const expr::Program &program(int32_t index) const { return programs_[static_cast<size_t>(index)]; }
    size_t program_count() const { return programs_.size(); }
    // The line of the statement an expression belongs to.
    int program_line(size_t index) const { return index < program_lines_.size() ? program_lines_[index] : 0; }
    void emit_action(int32_t id, int line);
    bool fail_at(int line, std::string message) { return fail(line, std::move(message)); }
    // Sets the starting value of a variable in the frame's initial image.
    void set_initial(const expr::Column &column, double number, std::string_view text);

    // The frame as it stands, and its initial image. A caller that manages
    // the frame itself runs without begin().
    unsigned char *frame() { return frame_.data(); }
    const std::vector<unsigned char> &initial_image() const { return initial_; }

    const Signature &signature() const { return signature_; }

    // A call: begin (resets the frame), set each parameter, run, read the result.
    // A routine already running (called from itself) refuses to begin.
    bool begin();
    void set_number(size_t parameter, double value);
    void set_text(size_t parameter, std::string_view value);
    // An array parameter: the routine reads and writes the caller's elements.
    void set_array(size_t parameter, double *elements, int64_t count);
    Outcome run();
    void finish() { running_ = false; }
    // Bounds the backward jumps (loop passes) one run may take; past them
    // the run fails with an error. 0: no bound.
    void set_loop_limit(uint64_t limit) { loop_limit_ = limit; }

    double number_result() const { return number_result_; }
    std::string_view text_result() const { return text_result_; }
    const RunError &run_error() const { return run_error_; }
    // The value of a parameter after the run (for output parameters).
    double number_of(size_t parameter) const;
    std::string_view text_of(size_t parameter) const;

private:
    enum class Code : uint8_t {
        assign_number,
        assign_text,
        jump,
        jump_unless,
        loop_test,
        loop_step,
        return_value,
        return_none,
        end_of_body,
        assign_element,  // array[index] = value
        call,            // CALL: run the program, then copy the callee's outputs back
        action,          // offset: the extension's action id
        no_branch        // a SELECT whose value no WHEN matched
    };
    struct Instruction {
        Code code = Code::jump;
        int32_t line = 0;
        int32_t program = -1;  // expression evaluated
        int32_t offset = 0;    // variable written or tested
        int32_t length = 0;    // its length for a text
        int32_t stop = 0;      // loop: offset of the stop value
        int32_t step = 0;      // loop: offset of the step value
        int32_t target = 0;    // jump target
        int32_t index = -1;    // assign_element: index expression; call: its entry in calls_
    };

    // A scalar output argument of a CALL, copied into the caller's variable.
    struct OutputCopy {
        int32_t parameter = 0;
        expr::Column target;
    };
    struct CallPlan {
        const class Callee *callee = nullptr;  // null: a function without outputs
        int32_t first_output = 0;
        int32_t output_count = 0;
    };
    struct LocalArray {
        int32_t reference = 0;  // offset of its ArrayRef
        int32_t elements = 0;   // offset of its first element
        int64_t count = 0;
    };

    class Layout final : public expr::RowLayout {
    public:
        explicit Layout(Routine &owner) : owner_(owner) {}
        std::optional<expr::Column> find(std::string_view name) const override;
        std::optional<int32_t> find_array(std::string_view name) const override;

    private:
        Routine &owner_;
    };

    bool compile_statement(const StatementForm &form, int line,
                           const std::vector<SourceStatement> &body, size_t &next);
    bool compile_inline(const std::string &text, int line, const std::vector<SourceStatement> &body,
                        size_t &next);
    bool compile_block(int line, const std::vector<SourceStatement> &body, size_t &next);
    bool compile_length(const std::string &rest, int line);
    // Arrays and calls (routine_arrays.cpp, routine_calls.cpp).
    bool compile_array(const std::string &rest, int line);
    bool compile_element_assignment(const StatementForm &form, int line);
    bool compile_outargs(const std::string &rest, int line);
    bool compile_call(const std::string &rest, int line);
    int32_t add_array_reference(std::string_view name);
    void place_local_arrays();
    bool assign_element(const Instruction &in, unsigned char *frame);
    void copy_outputs(const Instruction &in, unsigned char *frame);
    bool stopped_by(const expr::Program &program, int line);
    bool compile_select(const StatementForm &form, int line,
                        const std::vector<SourceStatement> &body, size_t &next);
    // Loops open while compiling, with the jumps LEAVE and CONTINUE left to patch.
    struct OpenLoop {
        std::vector<int32_t> leave_jumps;
        std::vector<int32_t> continue_jumps;
    };
    void close_loop(int32_t continue_target, int32_t leave_target);
    int32_t bind(const std::string &text, int line, bool want_text, const char *what);
    int32_t emit(Instruction instruction);
    expr::Column add_variable(std::string_view name, bool is_text, int32_t length);
    int32_t hidden_number();
    bool fail(int line, std::string message);

    Signature signature_;
    const expr::FunctionResolver *functions_ = nullptr;
    std::map<std::string, expr::Column, kernel::NameLess> variables_;
    std::vector<expr::Column> parameters_;
    std::map<std::string, int32_t, kernel::NameLess> arrays_;  // name -> offset of its ArrayRef
    std::vector<LocalArray> local_arrays_;
    std::vector<CallPlan> calls_;
    std::vector<OutputCopy> outputs_;
    std::string run_message_;
    std::deque<expr::Program> programs_;
    std::vector<int> program_lines_;
    std::vector<Instruction> code_;
    std::vector<unsigned char> initial_;
    std::vector<unsigned char> frame_;
    std::string text_result_;
    double number_result_ = 0;
    RunError run_error_;
    CompileError *error_ = nullptr;
    bool running_ = false;
    uint64_t loop_limit_ = 0;
    Extension *extension_ = nullptr;
    std::vector<OpenLoop> loops_;
};

}  // namespace qor::compiler
