/*
 * Runs a program: reads expanded statements, executes those outside steps and hands each PROC or
 * DATA step to its handler. The handler's statements come from next_step_statement, which detects
 * the end of the step, runs global statements on the way and stores a following step's start in
 * pending_ for the next read. Code after SUBMIT bypasses the expander: read_block takes it
 * character by character from the same input_. After the handler returns, run_step discards what
 * was left unread, so execution goes on at a step boundary.
 */
#include "lang/runner.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "kernel/names.h"
#include "kernel/step_control.h"
#include "lang/global_statements.h"
#include "lang/language.h"
#include "lang/macro_text.h"
#include "lang/step_context.h"
#include "lang/titles.h"
#include "lang/tokens.h"
#include "qorhost/status.h"

namespace qor::lang {

namespace {

bool is_step_start(const std::string &word) {
    return word == "PROC" || word == "DATA";
}
bool is_step_end(const std::string &word) {
    return word == "RUN" || word == "QUIT";
}

// A line that holds "ENDSUBMIT;" (blanks allowed around the word).
bool ends_block(std::string_view line) {
    std::string_view t = trim(line);
    // ENDSUBMIT; has 10 characters, so a shorter line cannot match.
    if (t.size() < 10 || t.back() != ';') return false;
    std::string_view word = trim(t.substr(0, t.size() - 1));
    return kernel::same_name(word, "ENDSUBMIT");
}

std::string shorten(std::string_view text) {
    std::string t(trim(text));
    // Line breaks and tabs become blanks to keep the message on one line.
    for (char &c : t)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    // Cuts after 40 characters, so the result has at most 43 with the dots.
    if (t.size() > 40) t = t.substr(0, 40) + "...";
    return t;
}

std::string seconds(double s) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f seconds", s);
    return buffer;
}

}  // namespace

Runner::Runner(Language &language, Scope *base_scope)
    : language_(language),
      input_(language.macros(), base_scope),
      expander_(language.macros(), input_, true) {}

void Runner::run(std::string name, std::string text) {
    input_.push_source(std::move(name), std::move(text));
    // The host's own lines go out together; a step's code gets them first.
    kernel::Log::Batch batch(language_.host().log(), true);
    Statement s;
    // A module may end the session from inside a step: nothing more runs.
    MacroProcessor &macros = language_.macros();
    // A flag left from before would stop this program at its first statement.
    macros.clear_program_abort();
    while (!kernel::session_end_requested() && read(s) && !macros.program_aborted()) execute(s);
    // Cleared again so that the abort ends with this run.
    macros.clear_program_abort();
}

bool Runner::read(Statement &out) {
    if (pending_) {
        out = std::move(*pending_);
        pending_.reset();
        return true;
    }
    MacroProcessor &macros = language_.macros();
    for (;;) {
        Expander::Statement raw;
        Expander::Result r = expander_.read_statement(raw);
        // The abort stays set while the input is still inside a macro and is cleared once it
        // stands outside.
        if (macros.aborting() && input_.macro_name().empty()) macros.clear_abort();
        if (macros.program_aborted()) return false;  // %ABORT: nothing more runs
        if (r == Expander::Result::failed) continue;
        std::string text = unquote(raw.text);
        if (r == Expander::Result::end) {
            // Blank text after the last semicolon is a normal end; anything else is reported and
            // not run.
            if (trim(text).empty()) return false;
            macros.error(raw.line, "The statement '" + shorten(text) +
                                       "' is not ended by ';' before the end of the program.");
            return false;
        }
        if (!raw.macro_name.empty() && language_.options().flag("MPRINT"))
            language_.host().log().plain("MPRINT(" + raw.macro_name +
                                         "):   " + std::string(trim(text)) + ";");
        out = Statement{std::move(text), raw.line, std::move(raw.macro_name)};
        return true;
    }
}

void Runner::execute(const Statement &s) {
    if (trim(s.text).substr(0, 2) == "//") {
        language_.macros().error(
            s.line,
            "'//' does not start a comment in this language; comments are /* ... */ and "
            "'* ... ;'. The statement '" +
                shorten(s.text) + "' is not run.");
        return;
    }
    size_t end = 0;
    std::string word = first_word(s.text, &end);
    if (word.empty() && trim(s.text).empty()) return;  // an empty statement
    // A bare RUN or QUIT with no step open is accepted silently; with more words after it, the
    // statement goes on to the checks below.
    if (is_step_end(word) && trim(std::string_view(s.text).substr(end)).empty()) return;
    if (word == "PROC") {
        std::string rest = s.text.substr(end);
        size_t name_end = 0;
        std::string name = first_word(rest, &name_end);
        if (name.empty()) {
            language_.macros().error(s.line, "The PROC statement names no procedure.");
            // An empty context that just carries the state of the skip; without skipping, the
            // statements of the nameless step would be executed as if they stood outside one.
            StepContext skipped;
            skipped.runner = this;
            skip_rest_of_step(skipped);
            return;
        }
        return run_step(s, name, rest, false);
    }
    if (word == "DATA") return run_step(s, "DATA", s.text, true);
    if (run_global_statement(s, word)) return;
    language_.macros().error(s.line, "The statement '" + shorten(s.text) +
                                         "' is not one the host knows outside a step.");
}

bool Runner::run_global_statement(const Statement &s, const std::string &word) {
    // The comma makes the result true whatever the call did, so the statement counts as handled.
    if (word == "LIBNAME") return run_libname(language_, s), true;
    if (word == "FILENAME") return run_filename(language_, s), true;
    if (word == "OPTIONS" || word == "OPTION") return run_options(language_, s), true;
    return run_heading_statement(language_, s, word);
}

void Runner::run_step(const Statement &s, std::string name, std::string rest, bool data_step) {
    StepContext step;
    step.runner = this;
    step.procedure = name;
    step.first = Statement{rest, s.line, s.macro_name};
    const ProcedureHandler *handler =
        data_step ? language_.procedures().data_step() : language_.procedures().find(name);
    MacroProcessor &macros = language_.macros();
    if (!handler) {
        if (data_step)
            macros.error(s.line, "The DATA step is not available in this host.");
        else
            macros.error(s.line, "Procedure " + name + " not found.");
        // The body of a step without a handler must be consumed too, or its statements would each
        // be reported as unknown.
        skip_rest_of_step(step);
        return;
    }
    // The clocks are read only for a step-time note.
    const bool timed = language_.options().flag("STEPTIMES");
    auto started = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    std::clock_t cpu_started = timed ? std::clock() : 0;
    macros.variables().set_automatic("SYSPROCNAME", data_step ? "DATASTEP" : name);
    int32_t code = call_procedure(*handler, step, ProcedureCall{name, s.text, s.line});
    // A handler may return before it has read its whole step; the rest is dropped here, unless the
    // session is ending and no more input is wanted.
    if (!step.ended && !kernel::session_end_requested()) skip_rest_of_step(step);
    macros.variables().set_automatic("SYSPROCNAME", "");
    macros.set_return_code(code);

    // Asked again because an OPTIONS statement inside the step may have turned the note off.
    // Turned on inside the step, it takes effect with a later one, as no start time was read.
    if (timed && language_.options().flag("STEPTIMES")) {
        double real =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        double cpu = static_cast<double>(std::clock() - cpu_started) / CLOCKS_PER_SEC;
        language_.note((data_step ? std::string("The DATA step") : "The " + name + " step") +
                       " took " + seconds(real) + " of real time and " + seconds(cpu) +
                       " of CPU time.");
    }
}

int32_t Runner::call_procedure(const ProcedureHandler &handler, StepContext &step,
                               const ProcedureCall &call) {
    kernel::Host &host = language_.host();
    // What the step changes in the task, and the parse blocks it took, are
    // given back however the procedure ends.
    struct Restore {
        kernel::Host &host;
        StepContext &step;
        // A copy of the task from before the handler runs. Just the four fields below are put
        // back, so other changes to the task outlast the step.
        qor_task saved;
        ~Restore() {
            qor_task &task = host.task();
            task.step_record = saved.step_record;
            task.parse_block = saved.parse_block;
            task.session = saved.session;
            task.run_level = saved.run_level;
            auto *pool = reinterpret_cast<kernel::Pool *>(host.kernel().pool);
            for (void *block : step.parse_blocks) pool->release(block);
            step.parse_blocks.clear();
        }
    } restore{host, step, host.task()};
    // Declared after restore, so it is destroyed before the task is put back and the blocks are
    // released.
    auto pushed = language_.running(&step);
    return handler(call);
}

bool Runner::next_step_statement(StepContext &step, Statement &out) {
    if (step.ended) return false;
    if (!step.first_taken) {
        step.first_taken = true;
        out = step.first;
        return true;
    }
    for (;;) {
        // The end of the input closes the step just as a RUN statement does.
        if (!read(out)) {
            step.ended = true;
            return false;
        }
        size_t end = 0;
        std::string word = first_word(out.text, &end);
        if (word.empty() && trim(out.text).empty()) continue;
        if (is_step_end(word) && trim(std::string_view(out.text).substr(end)).empty()) {
            step.ended = true;
            return false;
        }
        if (is_step_start(word)) {
            // In PROC A; X; DATA B; the handler gets A and X, and DATA B waits in pending_ until
            // execution is back outside the step.
            pending_ = std::move(out);
            step.ended = true;
            return false;
        }
        // Run at once and hidden from the handler, so a LIBNAME inside a step is carried out
        // before the statement after it is delivered.
        if (run_global_statement(out, word)) continue;
        return true;
    }
}

void Runner::skip_rest_of_step(StepContext &step) {
    Statement s;
    while (next_step_statement(step, s)) {
        // The block is raw code; left in the input, it would be read as statements.
        if (first_word(s.text) == "SUBMIT") {
            std::string ignored;
            read_block(ignored);
        }
    }
}

qor_status Runner::read_block(std::string &text) {
    text.clear();
    int start = input_.line();
    // The rest of the SUBMIT statement's line belongs to the statement.
    std::string rest;
    // Declared outside the loop to tell a line end from the end of the input, which is negative
    // and leads straight to the error.
    int c;
    while ((c = input_.get()) >= 0 && c != '\n') rest += static_cast<char>(c);
    // Code on the SUBMIT line itself becomes the block's first line.
    if (!trim(rest).empty()) {
        text += std::string(trim(rest));
        text += '\n';
    }
    if (c >= 0) {
        std::string line;
        for (;;) {
            c = input_.get();
            if (c < 0) break;
            if (c == '\n') {
                text += line;
                text += '\n';
                line.clear();
                continue;
            }
            line += static_cast<char>(c);
            // Tested after each character, so reading stops right at the semicolon: in ENDSUBMIT;
            // RUN; the RUN stays in the input for the next statement. The closing line is not
            // added to text.
            if (ends_block(line)) return QOR_OK;
        }
        text += line;
    }
    language_.macros().error(start,
                             "The code block after the SUBMIT statement on this line is not ended "
                             "by a line holding ENDSUBMIT;.");
    return QOR_ERR_BLOCK_NOT_ENDED;
}

}  // namespace qor::lang
