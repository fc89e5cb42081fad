// The runner of Qor programs: reads statements through the macro
// processor, runs global statements, and dispatches steps to procedures.
// One runner runs one program (a file, or a batch of submitted lines);
// runners nest when a step submits code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lang/expander.h"
#include "lang/input.h"
#include "lang/procedures.h"
#include "lang/statement.h"
#include "qorhost/kernel.h"

namespace qor::lang {

class Language;
struct StepContext;

class Runner {
  public:
    Runner(Language &language, Scope *base_scope);

    // Runs a whole program.
    void run(std::string name, std::string text);

    // For the statement parser: the next statement of the running step (its
    // procedure statement first); false when the step has no more.
    bool next_step_statement(StepContext &step, Statement &out);
    // Reads and drops the remaining statements of a step.
    void skip_rest_of_step(StepContext &step);
    // Reads the raw lines after the statement just read, up to a line that
    // holds "ENDSUBMIT;".
    qor_status read_block(std::string &text);

    Input &input() { return input_; }

  private:
    bool read(Statement &out);
    void execute(const Statement &statement);
    void run_step(const Statement &statement, std::string name, std::string rest, bool data_step);
    int32_t call_procedure(const ProcedureHandler &handler, StepContext &step,
                           const ProcedureCall &call);
    // Runs LIBNAME, FILENAME and OPTIONS; false for any other statement.
    bool run_global_statement(const Statement &statement, const std::string &word);

    Language &language_;
    Input input_;
    Expander expander_;
    std::optional<Statement> pending_;
};

}  // namespace qor::lang
