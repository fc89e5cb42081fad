// The host's Qor language services: options, macro processor, procedure
// table, submission handles, and the runners running now. One per host;
// it installs the parse, macro, option, submit and library families.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/host.h"
#include "lang/macro_processor.h"
#include "lang/options.h"
#include "lang/procedures.h"
#include "lang/sessions.h"
#include "lang/titles.h"

namespace qor::lang {

class Runner;
struct StepContext;

class Language {
  public:
    explicit Language(kernel::Host &host);
    ~Language();
    Language(const Language &) = delete;
    Language &operator=(const Language &) = delete;

    static Language &current();

    kernel::Host &host() { return host_; }
    OptionTable &options() { return options_; }
    MacroProcessor &macros() { return macros_; }
    Procedures &procedures() { return procedures_; }
    Sessions &sessions() { return sessions_; }
    // The titles and footnotes of the listing, and its page count.
    Headings &headings() { return headings_; }

    // Runs a program in the session; the highest return code so far is kept.
    void run_program(std::string name, std::string text);
    // Runs the lines queued on a handle, nested in whatever runs now.
    qor_status run_submitted(SessionData &handle);
    int32_t highest_code() const { return macros_.highest_code(); }

    // The scope macro references resolve in now: the running macro's, or the global one.
    Scope *active_scope() const;
    // A note of the runner's own; dropped while NOTES is off.
    void note(std::string_view text);

    // Steps running now, innermost last.
    StepContext *current_step() { return steps_.empty() ? nullptr : steps_.back(); }
    size_t nesting() const { return runners_.size(); }

    // Keeps something on one of the stacks above for as long as it lives.
    template <typename T>
    class Pushed {
      public:
        Pushed(std::vector<T *> &stack, T *item) : stack_(stack) { stack_.push_back(item); }
        ~Pushed() { stack_.pop_back(); }
        Pushed(const Pushed &) = delete;
        Pushed &operator=(const Pushed &) = delete;

      private:
        std::vector<T *> &stack_;
    };
    Pushed<StepContext> running(StepContext *step) { return Pushed<StepContext>(steps_, step); }
    Pushed<Runner> running(Runner *runner) { return Pushed<Runner>(runners_, runner); }

    // Set when reading a SUBMIT block failed during a statement callback.
    void clear_block_failure() { block_failed_ = false; }
    void set_block_failure() { block_failed_ = true; }
    bool block_failed() const { return block_failed_; }

    // A host setting's text for the statement parser, or null when unset.
    const char *setting(std::string_view name);

  private:
    kernel::Host &host_;
    OptionTable options_;
    MacroProcessor macros_;
    Procedures procedures_;
    Sessions sessions_;
    Headings headings_;
    std::vector<Runner *> runners_;
    std::vector<StepContext *> steps_;
    bool block_failed_ = false;
    std::string setting_text_;
};

// Routine tables of the families the language services install.
const struct qor_parse_routines *parse_routines();
const struct qor_macro_routines *macro_routines();
const struct qor_option_routines *option_routines();
const struct qor_submit_routines *submit_routines();

}  // namespace qor::lang
