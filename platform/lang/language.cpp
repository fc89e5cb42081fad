/*
 * Ties the language services to a host: the constructor installs the routine tables, statuses,
 * option sources and note filter, and the destructor takes the filter out again. Programs and
 * submitted batches each get a Runner that stays on the runners_ stack while it runs.
 * active_scope() reads the top of that stack, which is how a nested batch finds the scope it was
 * submitted from.
 */
#include "lang/language.h"

#include "kernel/references.h"
#include "lang/runner.h"
#include "lang/step_context.h"
#include "qorhost/status.h"

namespace qor::lang {

namespace {

// Set by the constructor; current() dereferences it, so a Language must be alive by then.
Language *the_language = nullptr;

void register_statuses() {
    kernel::MessageCatalogue &m = kernel::MessageCatalogue::instance();
    using kernel::Severity;
    m.add_status(QOR_ERR_SYNTAX, Severity::error, "The statement has a syntax error.");
    m.add_status(QOR_ERR_BAD_GRAMMAR, Severity::error,
                 "The statement grammar of the procedure cannot be used.");
    m.add_status(QOR_ERR_NO_STEP, Severity::error, "No step is running.");
    m.add_status(QOR_ERR_BLOCK_NOT_ENDED, Severity::error,
                 "The code block is not ended by a line holding ENDSUBMIT;.");
    m.add_status(QOR_ERR_BAD_HANDLE, Severity::error, "The submission handle is not valid.");
    m.add_status(QOR_ERR_SUBMIT_RUNNING, Severity::error, "The submission handle is running.");
    m.add_group_message(129, 54, "%1zThe statement parser could not be set up for this procedure.");
}

}  // namespace

Language::Language(kernel::Host &host)
    : host_(host),
      macros_(host.log(), MacroHooks{[this](std::string_view name) { return options_.flag(name); },
                                     [](std::string_view fileref) {
                                         // A fileref that is not found gives an empty path.
                                         const kernel::FileRef *ref = kernel::find_fileref(fileref);
                                         return ref ? ref->path : std::string();
                                     },
                                     [&host] { return host.kernel().func; }}),
      sessions_(host.session()) {
    the_language = this;
    register_statuses();
    // These two options get functions that read the session when called, whereas SYSENCODING below
    // gets the value as it is now.
    options_.follow("WORK", [&host] { return host.session().work_directory; });
    options_.follow("ENCODING", [&host] { return host.session().encoding; });
    macros_.variables().set_automatic("SYSENCODING", kernel::lower_name(host.session().encoding));
    qor_kernel &k = host.kernel();
    k.parse = parse_routines();
    k.macro = macro_routines();
    k.option = option_routines();
    k.submit = submit_routines();
    k.library = kernel::library_routines();
    // NONOTES holds back every NOTE line, whoever writes it.
    host.log().set_note_filter([this] { return options_.flag("NOTES"); });
}

Language::~Language() {
    // The filter captures this object, and the host is only referenced here, so the filter must
    // not stay behind.
    host_.log().set_note_filter(nullptr);
    // Another instance may have taken the pointer since; it is then left alone.
    if (the_language == this) the_language = nullptr;
}

Language &Language::current() {
    return *the_language;
}

void Language::run_program(std::string name, std::string text) {
    Runner runner(*this, nullptr);
    // Declared after the runner, so it leaves the stack before the runner is destroyed.
    auto pushed = running(&runner);
    runner.run(std::move(name), std::move(text));
}

qor_status Language::run_submitted(SessionData &handle) {
    std::vector<std::string> lines = std::move(handle.queue);
    // A moved-from vector has unspecified contents; clearing it gives lines queued during the run
    // an empty queue to start from.
    handle.queue.clear();
    std::string text;
    for (const std::string &line : lines) {
        text += line;
        text += '\n';
    }
    qor_task &task = host_.task();
    // Lives in this call's stack frame, so the task must not point to it after the return.
    qor_run_level level{task.run_level, nullptr, handle.session, handle.session};
    // The task's run level and session come back however the run ends.
    struct Restore {
        qor_task &task;
        qor_run_level *level;
        qor_session *session;
        ~Restore() {
            task.run_level = level;
            task.session = session;
        }
    } restore{task, task.run_level, task.session};
    // SYSERR tells the submitter how this batch went, not how an earlier one did.
    macros_.variables().set_automatic("SYSERR", "0");
    // active_scope() is evaluated before this runner is pushed, so it gives the submitter's scope
    // and not the new runner's own.
    Runner runner(*this, active_scope());
    task.run_level = &level;
    task.session = handle.session;
    auto pushed = running(&runner);
    runner.run(handle.name, std::move(text));
    return QOR_OK;
}

Scope *Language::active_scope() const {
    // Null when nothing is running.
    return runners_.empty() ? nullptr : runners_.back()->input().scope();
}

void Language::note(std::string_view text) {
    if (options_.flag("NOTES")) host_.log().note(text);
}

const char *Language::setting(std::string_view name) {
    const OptionTable::Option *o = options_.find(name);
    if (!o || o->spec->kind != OptionKind::text) return nullptr;
    // The member keeps the characters alive for the caller; a later call that reaches this line
    // replaces them, so the pointer should not be held across calls.
    setting_text_ = options_.text(name);
    if (setting_text_.empty()) return nullptr;
    return setting_text_.c_str();
}

}  // namespace qor::lang
