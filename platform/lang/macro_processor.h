// The macro processor: macro variables and definitions, running macros,
// and the macro statements (%LET, %PUT, %GLOBAL, %LOCAL, %INCLUDE,
// %MACRO) shared by open code and running macros.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/log.h"
#include "kernel/names.h"
#include "lang/macro_program.h"
#include "lang/macro_variables.h"

struct qor_func_routines;

namespace qor::lang {

class Input;
class MacroProcessor;

// The files of one %INCLUDE statement, read, in order.
struct Inclusion {
    struct File {
        std::string name;
        std::string text;
    };
    std::vector<File> files;
    bool echo = false;  // SOURCE2: the included lines are written to the log
};

// One running macro: its local scope and where it is in its program.
class MacroRun {
  public:
    MacroRun(MacroProcessor &macros, std::shared_ptr<const MacroDefinition> definition,
             std::unique_ptr<Scope> scope, int line);
    ~MacroRun();
    MacroRun(const MacroRun &) = delete;
    MacroRun &operator=(const MacroRun &) = delete;

    enum class Produced { text, include, done };
    // Runs macro statements up to the next text; an %INCLUDE hands back the
    // file's text and name instead.
    Produced produce(std::string &out, Inclusion &include);

    const std::string &name() const { return definition_->name; }
    Scope &scope() { return *scope_; }

  private:
    // The text of a macro statement resolved now; nothing when resolving it
    // stopped the running macros (the statement is not run).
    std::optional<std::string> resolve(const std::string &text);
    bool condition(const std::string &text);
    bool loop_bound(const std::string &text, int64_t &value);
    void go_to(const std::string &resolved);

    MacroProcessor &macros_;
    std::shared_ptr<const MacroDefinition> definition_;
    std::unique_ptr<Scope> scope_;
    int line_;  // line of the call, for messages
    size_t pc_ = 0;
    std::vector<std::pair<int64_t, int64_t>> loops_;  // per %DO: (to, by)
};

// What the macro processor needs from the rest of the host.
struct MacroHooks {
    std::function<bool(std::string_view option)> option_on;
    // The path of a file reference, or empty when it is not assigned.
    std::function<std::string(std::string_view fileref)> fileref_path;
    // The host's function library, for %SYSFUNC; null when there is none.
    std::function<const qor_func_routines *()> function_library;
};

class MacroProcessor {
  public:
    static constexpr size_t kMaxDepth = 200;    // nested macro calls
    static constexpr size_t kMaxIncludes = 32;  // nested %INCLUDE files
    // Macro functions, macro arguments and macro statements inside the text
    // of macro statements: each level is resolved by a recursive call.
    static constexpr size_t kMaxNesting = 500;
    static constexpr int32_t kStatementFailed = 3000;

    MacroProcessor(kernel::Log &log, MacroHooks hooks);

    MacroVariables &variables() { return variables_; }
    const qor_func_routines *function_library() const {
        return hooks_.function_library ? hooks_.function_library() : nullptr;
    }
    kernel::Log &log() { return log_; }
    bool option_on(std::string_view name) const {
        return hooks_.option_on && hooks_.option_on(name);
    }

    // Errors of statements and macros: written with their line, and SYSERR set.
    void error(int line, std::string_view message);
    void warning(int line, std::string_view message);
    // SYSERR after a step or a failed statement; SYSCC keeps the highest code.
    void set_return_code(int32_t code);
    int32_t highest_code() const { return highest_code_; }

    // Session-wide line numbers and the source echo.
    int next_line_number() { return ++line_counter_; }
    void echo_source_line(int number, std::string_view line, bool always = false);

    // Macro definitions.
    std::shared_ptr<const MacroDefinition> find_macro(std::string_view name) const;
    // Compiles and stores a definition given as the text after "%MACRO".
    bool define(std::string_view definition, int line);

    // Starts a macro with its argument texts (already resolved); null after an error.
    std::unique_ptr<MacroRun> start_macro(std::shared_ptr<const MacroDefinition> definition,
                                          const std::vector<std::string> &arguments, Scope *caller,
                                          int line);
    // Set after runaway recursion: running macros stop, calls are refused.
    bool aborting() const { return aborting_; }
    void clear_abort() { aborting_ = false; }
    size_t depth() const { return depth_; }
    size_t nesting() const { return nesting_; }

    // One level of nested resolving. It is refused past kMaxNesting: the
    // error is written once and the running macros are stopped.
    class Nesting {
      public:
        Nesting(MacroProcessor &macros, int line);
        ~Nesting();
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
        bool entered() const { return entered_; }

      private:
        MacroProcessor &macros_;
        bool entered_;
    };

    // Resolves the macro references in a text now, in `scope`. Nothing is
    // resolved while the running macros are being stopped.
    std::string expand(std::string_view text, Scope *scope, int line);

    // The macro statements; `text` is the statement's text after its keyword.
    void run_let(std::string_view text, Scope *scope, int line);
    void run_put(std::string_view resolved, Scope *scope, int line = 0);
    // %SYMDEL names [/ NOWARN]: deletes global macro variables.
    void run_symdel(std::string_view resolved, int line);
    // %ABORT [CANCEL]: an error; the running macros stop and the program ends.
    void run_abort(std::string_view resolved, int line);
    bool program_aborted() const { return program_aborted_; }
    void clear_program_abort() { program_aborted_ = false; }
    void run_global(std::string_view resolved, Scope *scope, int line);
    void run_local(std::string_view resolved, Scope *scope, int line);
    // Reads the files an %INCLUDE names; false after an error (nothing is included).
    bool read_include(std::string_view resolved, int line, Inclusion &out);

  private:
    friend class MacroRun;
    void put_variables(std::string_view which, Scope *scope);
    // "&=name" in %PUT text: NAME=value.
    std::string put_named_values(std::string_view text, Scope *scope, int line);

    kernel::Log &log_;
    MacroHooks hooks_;
    MacroVariables variables_;
    std::map<std::string, std::shared_ptr<const MacroDefinition>, kernel::NameLess> macros_;
    int line_counter_ = 0;
    int32_t highest_code_ = 0;
    size_t depth_ = 0;
    size_t nesting_ = 0;
    bool aborting_ = false;
    bool program_aborted_ = false;
};

// The blank-separated words of a statement's text.
std::vector<std::string> statement_words(std::string_view text);

}  // namespace qor::lang
