/*
 * Opens compiler contexts over the CMPLIB members and looks up compiled functions in them for the
 * routine table, for expressions outside a step and for checking new definitions. Opening a
 * context records CMPLIB and the library generation, adds the signatures of the definitions read,
 * and then compiles the bodies. Calls in those bodies resolve through the context's own resolver,
 * which turns to the host functions last, so these must be set before a context that needs them is
 * opened. A context is never refreshed in place: a stale one is replaced by a new one.
 */
#include "zunc/zunc_routines.h"

#include <map>
#include <memory>
#include <string>

#include "kernel/host.h"
#include "kernel/messages.h"
#include "kernel/names.h"
#include "qorhost/option.h"
#include "qorhost/status.h"
#include "zunc/compiled_function.h"
#include "zunc/library.h"

namespace qor::zunc {
namespace {
// Borrowed, never deleted here: the resolver must outlive the lookups that go through it.
const expr::FunctionResolver *g_host_functions = nullptr;
}
}  // namespace qor::zunc

// Functions of the context first, then the host's.
class ContextFunctions final : public qor::expr::FunctionResolver {
public:
    explicit ContextFunctions(qor_zunc_context &context) : context_(context) {}
    const qor::expr::Callable *find(std::string_view name) const override;

private:
    qor_zunc_context &context_;
};

// A compiler context: the functions of the CMPLIB members when it opened.
struct qor_zunc_context {
    qor_session *session = nullptr;
    // This and cmplib are the state at opening, which is_current compares with the present one.
    uint64_t generation = 0;
    std::string cmplib;
    // The first failure met while loading, other than a missing member; later ones do not replace
    // it.
    qor_status load_status = QOR_OK;
    // Held by pointer so that a function keeps its address when check_definitions moves it to
    // another context's map.
    std::map<std::string, std::unique_ptr<qor::zunc::CompiledFunction>, qor::kernel::NameLess> functions;
    // Refers back to this very object, so a context must stay where it was made.
    ContextFunctions resolver{*this};
};

// Gives out functions that are not compiled yet: while the bodies are being compiled, a call may
// lead to a function whose turn comes later, or to the caller itself.
const qor::expr::Callable *ContextFunctions::find(std::string_view name) const {
    auto it = context_.functions.find(std::string(name));
    if (it != context_.functions.end()) return it->second.get();
    const qor::expr::FunctionResolver *host = qor::zunc::host_functions();
    return host ? host->find(name) : nullptr;
}

namespace qor::zunc {

namespace {

// Empty when there is no host, no option routines or no value to be had; the context then loads no
// members.
std::string current_cmplib() {
    if (!kernel::Host::exists()) return {};
    const qor_kernel &k = kernel::Host::current().kernel();
    if (!k.option) return {};
    qor_option_record record{};
    if (k.option->get("CMPLIB", 6, 0, 0, QOR_OPTION_GET_VALUE, &record, nullptr) != QOR_OK) return {};
    std::string value = record.value.text ? record.value.text : "";
    // The text was allocated for this call, so it is copied first and then given back to the
    // option routines.
    if (record.value.text) k.option->free_text(nullptr, record.value.text);
    return value;
}

// "lib.member", "member" (WORK) or a list of them in parentheses.
std::vector<std::pair<std::string, std::string>> cmplib_members(const std::string &text) {
    // For example, "(mylib.f, g)" gives MYLIB.F and WORK.G. Quotes and brackets count as
    // separators, so they need not match.
    std::vector<std::pair<std::string, std::string>> out;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        // Only the first dot divides; further dots stay in the member name.
        size_t dot = word.find('.');
        if (dot == std::string::npos) out.emplace_back("WORK", kernel::upper_name(word));
        else out.emplace_back(kernel::upper_name(word.substr(0, dot)), kernel::upper_name(word.substr(dot + 1)));
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == ',' || c == '(' || c == ')' || c == '\t' || c == '\'' || c == '"') flush();
        else word += c;
    }
    flush();
    return out;
}

void load(qor_zunc_context &c) {
    for (const auto &[lib, member] : cmplib_members(c.cmplib)) {
        std::vector<Definition> definitions;
        qor_status status = read_definitions(lib, member, definitions);
        if (status == QOR_ERR_MEMBER_NOT_FOUND) continue;
        if (status != QOR_OK) {
            // Loading goes on with the next member, so one damaged member does not hide the
            // functions of the others.
            if (c.load_status == QOR_OK) c.load_status = status;
            continue;
        }
        for (Definition &d : definitions) {
            if (c.functions.count(d.name)) continue;  // the first member listed wins
            Header header;
            std::string error;
            if (!read_header(d, header, error)) continue;
            // The key is copied beforehand because the call below moves the definition away.
            std::string name = d.name;
            c.functions.emplace(name, std::make_unique<CompiledFunction>(std::move(d), std::move(header)));
        }
    }
    // Every signature is known before any body binds, so functions may call each other.
    for (auto &[name, f] : c.functions) {
        // The error is dropped here; a function that failed stays in the map, and the lookups for
        // callers pass it over by asking compiled().
        compiler::CompileError error;
        f->compile(&c.resolver, error);
    }
}

qor_zunc_context *context_open(qor_session *session) {
    auto *c = new (std::nothrow) qor_zunc_context;
    if (!c) return nullptr;
    c->session = session;
    // Taken before the members are read, so that a store made after this point marks the context
    // stale.
    c->generation = library_generation();
    c->cmplib = current_cmplib();
    load(*c);
    return c;
}

void context_close(qor_zunc_context *context) { delete context; }

// Unlike the resolver, this does not fall back to the host functions: null tells the caller that
// the context has no usable function of that name. The length is given, so the name needs no
// terminator.
const qor_zunc_function *find(qor_zunc_context *context, const char *name, size_t length) {
    if (!context || !name) return nullptr;
    auto it = context->functions.find(std::string(name, length));
    if (it == context->functions.end() || !it->second->compiled()) return nullptr;
    return it->second->descriptor();
}

// Loads nothing itself: it reports what context_open met, through both the result and error when
// that is given.
qor_status prepare(qor_zunc_context *context, int32_t, qor_status *error) {
    qor_status status = context ? context->load_status : QOR_ERR_BAD_ARGUMENT;
    if (error) *error = status;
    return status;
}

// Reads the option afresh at each call, so changing CMPLIB is enough to make a context stale, even
// without a store.
int32_t is_current(const qor_zunc_context *context) {
    return context && context->generation == library_generation() && context->cmplib == current_cmplib();
}

const qor_zunc_routines kZunc = {context_open, context_close, find, prepare, is_current};

class ExpressionFunctions final : public expr::FunctionResolver {
public:
    // Opens the context on first use and again after a store or a change of CMPLIB. Names it does
    // not have give null, with no search of the host functions.
    const expr::Callable *find(std::string_view name) const override {
        if (!context_ || !is_current(context_)) {
            // A where clause bound earlier keeps its callables: the old context stays until the end.
            if (context_) retired_.push_back(context_);
            context_ = context_open(nullptr);
        }
        if (!context_) return nullptr;
        auto it = context_->functions.find(std::string(name));
        if (it == context_->functions.end() || !it->second->compiled()) return nullptr;
        return it->second.get();
    }
    // Frees the callables given out so far, so no bound expression may be evaluated after this. A
    // later find simply opens a new context.
    void close() {
        for (qor_zunc_context *c : retired_) delete c;
        retired_.clear();
        delete context_;
        context_ = nullptr;
    }
    ~ExpressionFunctions() override { close(); }

private:
    mutable qor_zunc_context *context_ = nullptr;
    mutable std::vector<qor_zunc_context *> retired_;
};

ExpressionFunctions g_expression_functions;

}  // namespace

const qor_zunc_routines *zunc_routines() {
    // A static initialiser, so that the message is added once, at the first call, however often
    // the table is asked for.
    static const bool registered = (kernel::MessageCatalogue::instance().add_status(
                                        QOR_COMPILED_FUNCTION_STOPPED, kernel::Severity::note,
                                        "A compiled function stopped with a run-time error: the result is missing."),
                                    true);
    (void)registered;
    return &kZunc;
}

std::vector<DefinitionProblem> check_definitions(const std::vector<Definition> &definitions) {
    std::vector<DefinitionProblem> problems;
    // Null when memory ran out; the check then goes on without the library's functions.
    std::unique_ptr<qor_zunc_context> library(context_open(nullptr));
    // Filled by hand, not by load, so that the new definitions come before those of the library.
    qor_zunc_context trial;
    for (const Definition &d : definitions) {
        Header header;
        std::string error;
        if (!read_header(d, header, error)) {
            // A bad header is reported at the line of the definition's first statement.
            problems.push_back({d.name, {d.statements.front().line, error}});
            continue;
        }
        trial.functions[d.name] = std::make_unique<CompiledFunction>(d, std::move(header));
    }
    // Functions of the library that the new ones do not replace stay callable.
    if (library)
        for (auto &[name, f] : library->functions)
            if (!trial.functions.count(name) && f->compiled()) trial.functions.emplace(name, std::move(f));
    // Compiling waits until the trial context is complete, so a definition may call one that comes
    // after it.
    for (const Definition &d : definitions) {
        auto it = trial.functions.find(d.name);
        if (it == trial.functions.end()) continue;
        compiler::CompileError error;
        if (!it->second->compile(&trial.resolver, error)) problems.push_back({d.name, error});
    }
    return problems;
}

void set_host_functions(const expr::FunctionResolver *functions) { g_host_functions = functions; }
const expr::FunctionResolver *host_functions() { return g_host_functions; }

const expr::FunctionResolver &expression_functions() { return g_expression_functions; }
void close_expression_functions() { g_expression_functions.close(); }

}  // namespace qor::zunc
