// A DATA step compiled: its routine (the host's statement compiler, over a
// frame that is the program data vector) and the statements of the DATA
// step itself, compiled into the routine as actions: SET, MERGE, OUTPUT,
// DELETE, the subsetting IF, the sum statement, arrays, PUT and the rest.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/routine.h"
#include "datastep/inputs.h"
#include "datastep/outputs.h"
#include "datastep/pdv.h"
#include "datastep/step_functions.h"
#include "datastep/text_io.h"

namespace qor::datastep {

class StepProgram final : public compiler::Extension {
public:
    StepProgram();
    ~StepProgram() override;

    // The data sets of the DATA statement ("DATA a b(keep=x);" after DATA).
    bool set_outputs(std::string_view text, std::string &error);
    // Lines of DATALINES, read before the step is compiled.
    void set_datalines(std::vector<std::string> lines) { datalines_ = std::move(lines); }

    // Bounds the loop passes of one iteration (0: no bound).
    void set_loop_limit(uint64_t limit) { routine_.set_loop_limit(limit); }
    // Compiles the body; false with `error` set (line and message).
    bool compile(std::vector<compiler::SourceStatement> body, compiler::CompileError &error);

    // Opens the outputs, runs the iterations, closes everything. The
    // return code of the step.
    int32_t run();

    Handled compile(compiler::Routine &routine, const compiler::StatementForm &form, int line) override;
    compiler::Outcome run_action(int32_t id, unsigned char *frame) override;
    int32_t new_text_length(const expr::Expression &value) const override;

private:
    enum class Kind : uint8_t {
        read_input,
        output,
        delete_row,
        stop,
        subset,
        sum,
        call_missing,
        symput,
        element_assign,
        convert,  // an assignment across types
        put,
        input,
        file_select,
        infile_select
    };
    struct Action {
        explicit Action(Kind k) : kind(k) {}
        Kind kind;
        int line = 0;
        int32_t index = -1;     // input statement, put statement ...
        int32_t program = -1;   // expression
        int32_t program2 = -1;
        int32_t offset = -1;    // variable written
        int32_t length = 0;
        bool is_text = false;
        bool trim = false;
        std::vector<int32_t> list;   // outputs; arrays' columns
        std::vector<expr::Column> columns;
    };

    int32_t add_action(Action action);
    bool declare_arrays(const std::vector<compiler::SourceStatement> &body, std::string &error,
                        int &line);
    Handled compile_keyword(compiler::Routine &routine, const compiler::StatementForm &form, int line);
    Handled compile_output(const std::string &rest, int line);
    Handled compile_retain(const std::string &rest, int line);
    Handled compile_length(const std::string &rest, int line);
    Handled compile_attribute(const std::string &keyword, const std::string &rest, int line);
    Handled compile_array(int line);
    Handled compile_names(const std::string &keyword, const std::string &rest, int line);
    Handled compile_rename(const std::string &rest, int line);
    Handled compile_call(const std::string &rest, int line);
    Handled compile_converting_assignment(const compiler::StatementForm &form, int line);
    Handled compile_element_assignment(const compiler::StatementForm &form, int line);
    Handled compile_put(const std::string &rest, int line);
    Handled compile_infile(const std::string &rest, int line, bool file);
    Handled compile_input(const std::string &rest, int line);
    Handled failed(int line, std::string message);
    void run_time_error(int line, const std::string &message, unsigned char *frame);
    void write_missing_notes() const;

    compiler::Routine routine_;
    StepFunctions functions_;
    ProgramDataVector pdv_;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::vector<std::unique_ptr<InputStatement>> inputs_;
    std::vector<std::unique_ptr<PutStatement>> puts_;
    std::vector<std::unique_ptr<InputSpec>> input_specs_;
    std::vector<std::unique_ptr<TextFile>> files_;
    std::vector<std::string> datalines_;
    std::vector<Action> actions_;
    std::vector<std::pair<std::string, int>> array_sizes_;
    std::deque<ArrayDef> arrays_;
    size_t arrays_compiled_ = 0;
    bool null_output_ = false;
    bool explicit_output_ = false;
    bool reads_ = false;
    bool retain_all_ = false;
    bool read_this_iteration_ = false;
    bool infile_declared_ = false;
    int32_t n_offset_ = -1;
    int32_t error_offset_ = -1;
    TextFile *current_file_ = nullptr;    // FILE: where PUT writes (null: the log)
    TextFile *current_infile_ = nullptr;  // INFILE: where INPUT reads
    std::string run_error_;
    int run_error_line_ = 0;
    int64_t error_notes_ = 0;
};

}  // namespace qor::datastep
