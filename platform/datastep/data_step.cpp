/*
 * Gathers one DATA step and runs it. Statements are pulled from the step's runner until it has no
 * more or a DATALINES-type statement is met, whose lines are then read raw from the same input.
 * The lines, the loop limit and the output list are given to a StepProgram before it compiles the
 * body, and its run result becomes the step's result. An error in the outputs or in compiling is
 * logged with its line, and nothing is run.
 */
#include "datastep/data_step.h"

#include "datastep/step_program.h"
#include "datastep/step_text.h"
#include "lang/input.h"
#include "lang/language.h"
#include "lang/runner.h"
#include "lang/step_context.h"
#include "lang/tokens.h"

namespace qor::datastep {

namespace {

constexpr int32_t kStepFailed = 1012;

// The lines after DATALINES; up to the line that holds a ";" (after
// DATALINES4; the line that starts with ";;;;", so that lines may hold ";").
void read_datalines(lang::Input &input, std::vector<std::string> &lines, bool four) {
    auto ends = [four](const std::string &line) {
        return four ? line.compare(0, 4, ";;;;") == 0 : line.find(';') != std::string::npos;
    };
    int c;
    // The rest of the statement's own line is not data.
    while ((c = input.get()) >= 0 && c != '\n') {
    }
    // The ending line is consumed but not stored.
    std::string line;
    while ((c = input.get()) >= 0) {
        if (c == '\n') {
            if (ends(line)) return;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
            continue;
        }
        line += static_cast<char>(c);
    }
    // Input may stop without a final line end; what was gathered then still counts as a data line.
    if (!line.empty() && !ends(line)) lines.push_back(std::move(line));
}

}  // namespace

int32_t run_data_step(const lang::ProcedureCall &call) {
    lang::Language &language = lang::Language::current();
    kernel::Log &log = language.host().log();
    lang::StepContext *step = language.current_step();
    std::vector<compiler::SourceStatement> body;
    std::vector<std::string> datalines;
    if (step && step->runner) {
        lang::Statement s;
        // One statement is dropped here if the step's first was not yet taken, so the body starts
        // after it.
        if (!step->first_taken) step->runner->next_step_statement(*step, s);
        while (step->runner->next_step_statement(*step, s)) {
            std::string word = lang::first_word(s.text);
            if (word == "DATALINES" || word == "CARDS" || word == "LINES" || word == "DATALINES4" || word == "CARDS4") {
                // The data must be read before another statement is fetched, or its lines would be
                // taken for statements.
                read_datalines(step->runner->input(), datalines, word == "DATALINES4" || word == "CARDS4");
                body.push_back({s.text, s.line});
                // The data ends the step; a RUN after it ends nothing more.
                step->ended = true;
                break;
            }
            body.push_back({s.text, s.line});
        }
    }
    // `end` is where the first word stops; the text after it lists the outputs.
    size_t end = 0;
    lang::first_word(call.statement, &end);
    StepProgram program;
    program.set_datalines(std::move(datalines));
    program.set_loop_limit(static_cast<uint64_t>(language.options().number("DSLOOPMAX")));
    std::string error;
    if (!program.set_outputs(call.statement.substr(end), error)) {
        log.error("Line " + std::to_string(call.line) + ": " + error + ".");
        log.note("The DATA step was not run because of errors.");
        return kStepFailed;
    }
    compiler::CompileError compile_error;
    if (!program.compile(std::move(body), compile_error)) {
        log.error("Line " + std::to_string(compile_error.line) + ": " + compile_error.message + ".");
        log.note("The DATA step was not run because of errors.");
        return kStepFailed;
    }
    return program.run();
}

}  // namespace qor::datastep
