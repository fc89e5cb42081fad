/*
 * Plays the host for the module under test: it fills the function tables the module is handed and
 * records what the module does with them. run_step stores the input, gets the module's record from
 * mcn_main and runs its step function, which calls back through the tables to parse, log, allocate
 * and print. The step ends when end_step throws StepEnd and run_step catches it. The table
 * functions find their data through the globals the_kernel and st, which is why one Kernel exists
 * at a time. Much of the work goes to the host's real code, with switches that make chosen calls
 * fail.
 */
#include "support/fake_kernel.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <memory>

#include "ext/builtin_extensions.h"
#include "kernel/host.h"
#include "kernel/log_format.h"
#include "kernel/messages.h"
#include "funcs/best.h"
#include "funcs/func_routines.h"
#include "data/data_routines.h"
#include "qorhost/data.h"
#include "kernel/extensions.h"
#include "kernel/pool.h"
#include "objects/object_routines.h"
#include "system/system_routines.h"
#include "kernel/wide_text.h"
#include "qorhost/macro.h"
#include "qorhost/module.h"
#include "qorhost/option.h"
#include "qorhost/print.h"
#include "qorhost/status.h"
#include "qorhost/submit.h"
#include "qorhost/system.h"

extern "C" const qor_version_record *mcn_main(qor_kernel *kernel, void *module_token);

namespace fake {

namespace {

// Set by the constructor and cleared by the destructor. Table functions get no Kernel argument, so
// this is how they reach the switches and the records.
Kernel *the_kernel = nullptr;
// Thrown by end_step and caught in run_step; carries the code the module ended the step with.
struct StepEnd {
    int32_t code;
};

// Fake host objects: the module only passes their addresses around.
struct Session {
    // 0 for the top session; created handles count up from 1.
    int id;
};

// The part of a Kernel that its header does not show. It lives as long as the Kernel, across
// steps, and the kernel tables hold pointers into it.
struct State {
    qor_task task{};
    qor_run_level level{};
    // The module reaches this through level.session_slot. A value other than null when the kernel
    // is destroyed means that a Lua state is still alive.
    void *slot = nullptr;
    Session top{0};
    // Held by pointer so that addresses already given to the module stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<Session>> handles;
    // Text printed so far on the current line; print_end_line moves it to the log.
    std::string print_line;
    // A copy, because the statement record and read_block give out pointers into its strings,
    // which must last for the whole step.
    StepInput input;
    qor_statement_record record{};
    qor_parse_block *block = nullptr;
    std::unique_ptr<qor::kernel::Pool> kernel_pool;
    uint8_t usage[QOR_FAMILY_COUNT]{};
    unsigned char upcase[256];
    qor_math_handler math_handler = nullptr;
    void *math_data = nullptr;
    // Compared with the pool_open_failures_after switch. Closing a pool does not lower it.
    int successful_pool_opens = 0;
    qor_data_routines data{};
};
State *st = nullptr;

void add_line(qor::kernel::Severity severity, const std::string &text) {
    the_kernel->log.push_back(std::string(qor::kernel::severity_prefix(severity)) + text);
}

// take_severity must come first: it takes the severity mark off f, so that format_into sees just
// the message.
void log_vmessage(const char *format, va_list args) {
    std::string_view f = format;
    qor::kernel::Severity severity = qor::kernel::take_severity(f);
    qor::kernel::VaFormatArgs source(args);
    std::string text;
    qor::kernel::format_into(text, f, source);
    add_line(severity, text);
}
void log_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    log_vmessage(format, args);
    va_end(args);
}
void log_items(const char *format, const qor_message_item *items, size_t count) {
    std::string_view f = format;
    qor::kernel::Severity severity = qor::kernel::take_severity(f);
    qor::kernel::ItemFormatArgs source(items, count);
    std::string text;
    qor::kernel::format_into(text, f, source);
    add_line(severity, text);
}
void log_return_code(void *, qor_status status) {
    add_line(qor::kernel::Severity::error, "status " + std::to_string(status));
}
// Returns the number of bytes copied, not the full length. A zero is added only if there is room:
// with size 4, "abc" gets one and "abcd" does not.
size_t copy_out(const std::string &text, char *buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    size_t n = std::min(text.size(), size);
    std::memcpy(buffer, text.data(), n);
    if (n < size) buffer[n] = 0;
    return n;
}
size_t log_vformat(char *buffer, size_t size, const char *format, va_list args) {
    qor::kernel::VaFormatArgs source(args);
    std::string text;
    qor::kernel::format_into(text, format, source);
    // A size of 0 is kept at 0, since 0 - 1 would wrap round to the largest size_t.
    return copy_out(text, buffer, size ? size - 1 : 0);
}
size_t log_format_items(char *buffer, size_t size, const char *format,
                        const qor_message_item *items, size_t count) {
    qor::kernel::ItemFormatArgs source(items, count);
    std::string text;
    qor::kernel::format_into(text, format, source);
    return copy_out(text, buffer, size ? size - 1 : 0);
}
const qor_log_routines kLog = {log_message, log_vmessage, log_items, log_return_code, log_vformat,
                               log_format_items, nullptr};

// A negative limit means that no failure is asked for. A limit of 2 lets two opens succeed and
// refuses the third and later ones, even if earlier pools have been closed.
qor_status pool_open(qor_pool **out, size_t a, size_t b, uint32_t c, void *owner) {
    int limit = the_kernel->switches.pool_open_failures_after;
    if (limit >= 0 && st->successful_pool_opens >= limit) return QOR_ERR_NO_MEMORY;
    ++st->successful_pool_opens;
    // Lowered again by pool_close, so a test can tell from it whether pools were left open.
    ++the_kernel->open_pools;
    *out = reinterpret_cast<qor_pool *>(new qor::kernel::Pool(a, b, c, owner));
    return 0;
}
// Counts requests by their flags value; the flags have no effect on the allocation itself.
void *pool_allocate(qor_pool *p, size_t size, uint32_t flags) {
    ++the_kernel->pool_allocations[flags];
    return reinterpret_cast<qor::kernel::Pool *>(p)->allocate(size);
}
void pool_release(qor_pool *p, void *block, ptrdiff_t, uint32_t) {
    reinterpret_cast<qor::kernel::Pool *>(p)->release(block);
}
void pool_close(qor_pool *p) {
    --the_kernel->open_pools;
    delete reinterpret_cast<qor::kernel::Pool *>(p);
}
const qor_pool_routines kPools = {pool_open, pool_allocate, pool_release, pool_close};

// base must stay the first member: kExtOps casts the qor_extension pointer it is given back to an
// Extension.
struct Extension {
    qor_extension base;
    std::string name;
};
lua_State *new_state(int) { return the_kernel->switches.state_refused ? nullptr : luaL_newstate(); }

// The entry point of the extension module "testext".
int luaopen_testext(lua_State *L) {
    lua_newtable(L);
    lua_pushinteger(L, 42);
    lua_setfield(L, -2, "answer");
    return 1;
}
// Never reset, so it covers all kernels of the process; tests take the difference of two readings.
int released_extensions = 0;
// The first function releases an extension and deletes it, the second looks up an entry point by
// name and answers null if there is none.
const qor_extension_ops kExtOps = {
    [](qor_extension *e) {
        ++released_extensions;
        delete reinterpret_cast<Extension *>(e);
    },
    [](qor_extension *e, const qor_wchar *name, size_t length, uint32_t) -> void * {
        std::string text;
        qor::kernel::wide_to_utf8(name, length, text);
        const std::string &module = reinterpret_cast<Extension *>(e)->name;
        // Entries registered by the test replace the built-in ones as a whole: if the test
        // registers vnlua without new_state, the lookup gives null and does not fall back to the
        // function above.
        if (auto own = the_kernel->extensions.find(module); own != the_kernel->extensions.end()) {
            auto entry = own->second.find(text);
            return entry == own->second.end() ? nullptr : entry->second;
        }
        if (module == "vnlua" && text == "new_state") return reinterpret_cast<void *>(&new_state);
        if (module == "vnstring") {
            qor::kernel::EntryTable entries = qor::ext::vnstring_entries();
            auto it = entries.find(text);
            return it == entries.end() ? nullptr : it->second;
        }
        if (module == "testext" && text == "luaopen_testext")
            return reinterpret_cast<void *>(&luaopen_testext);
        // Reached for noentry, for instance, which loads but has no entry point.
        return nullptr;
    }};
// Returns a new Extension that belongs to the caller until it is released through kExtOps, or null
// if the name does not load.
qor_extension *ext_load(const qor_wchar *name, size_t length, uint32_t, uint32_t) {
    std::string text;
    qor::kernel::wide_to_utf8(name, length, text);
    // Counted before any refusal, so failed attempts are included.
    ++the_kernel->extension_loads[text];
    // The host's real object extension, with its real object system.
    if (text == "hostobjects") {
        qor::objects::register_object_extension();
        return qor::kernel::ExtensionLoader::instance().load(text, true);
    }
    // The order of these checks decides which switch wins. vnlua_missing holds even if the test
    // registered its own vnlua, while a registered vnefnc or vnstring loads whatever its switch
    // says.
    if (text == "vnlua" && the_kernel->switches.vnlua_missing) return nullptr;
    if (the_kernel->extensions.count(text)) return &(new Extension{{&kExtOps}, text})->base;
    if (text == "vnefnc" && the_kernel->switches.vnefnc_missing) return nullptr;
    if (text == "vnstring" && !the_kernel->switches.vnstring_available) return nullptr;
    if (text != "vnlua" && text != "vnefnc" && text != "testext" && text != "noentry" &&
        text != "vnstring")
        return nullptr;
    return &(new Extension{{&kExtOps}, text})->base;
}
size_t to_wide(const char *text, size_t length, qor_wchar *out, size_t capacity) {
    return qor::kernel::utf8_to_wide(std::string_view(text, length), out, capacity);
}
qor_status register_logger(const qor_wchar *, size_t, uint32_t, uint32_t, qor_logger_writer,
                           uint32_t, uint32_t, uint32_t) {
    return 0;
}
// Fails by a switch of its own and takes no part in the limit or the count kept by pool_open.
qor_pool *create_pool(const void *, uint32_t, const char *name) {
    if (the_kernel->switches.loader_pool_fails) return nullptr;
    auto *pool = new qor::kernel::Pool(0, 0, 0, nullptr);
    pool->set_name(name ? name : "");
    return reinterpret_cast<qor_pool *>(pool);
}
const qor_extension_loader kLoader = {ext_load, to_wide, register_logger, create_pool};

struct Callback {};
// Does not return: the exception unwinds the module's frames up to run_step, so nothing after the
// call runs in the module.
void end_step(int32_t code, int32_t) { throw StepEnd{code}; }
// The function is not kept or called; the module just gets an object with an address of its own,
// to be given back to free_callback.
qor_status make_callback(void (*)(void), qor_callback **out, void *, void *) {
    *out = reinterpret_cast<qor_callback *>(new Callback);
    return 0;
}
void free_callback(qor_callback *c) { delete reinterpret_cast<Callback *>(c); }
// Keeps one handler, the latest, for report_math_exception to call.
void set_math_handler(qor_math_handler h, void *data) {
    st->math_handler = h;
    st->math_data = data;
}
void math_recover(qor_recovery_point *p, int32_t v) {
    if (p) p->value = v;
}
// Accepts the request but never runs the function, so a test cannot rely on it for cleaning up.
qor_status at_session_end(void (*)(void *), void *) { return 0; }
const qor_step_routines kStep = {end_step,         make_callback, free_callback,
                                 set_math_handler, math_recover,  at_session_end,
                                 nullptr,          nullptr};  // steps end by end_step

// Status texts come from the host's own catalogue.
size_t status_text(void *, char *buffer, qor_status status, size_t size, uint32_t, uint32_t) {
    return copy_out(qor::kernel::MessageCatalogue::instance().status_text(status), buffer, size);
}
size_t format_message(qor_session *, char *buffer, size_t size, const char *format,
                      const qor_message_item *items, size_t count) {
    std::string_view f = format;
    // The result is dropped: the call is made to take the severity mark off f, so that it does not
    // show in the formatted text.
    qor::kernel::take_severity(f);
    qor::kernel::ItemFormatArgs source(items, count);
    std::string text;
    qor::kernel::format_into(text, f, source);
    return copy_out(text, buffer, size);
}
// Writes numbers instead of the real text: the message number is the integer of the first item, or
// -1 without items, as in "group 3 message -1".
void log_group(qor_session *, int32_t group, const qor_message_item *items, size_t count) {
    add_line(qor::kernel::Severity::plain,
             "group " + std::to_string(group) + " message " +
                 std::to_string(count ? items[0].integer : -1));
}
size_t format_group(qor_session *, char *buffer, size_t size, int32_t group,
                    const qor_message_item *items, size_t count) {
    return copy_out("group " + std::to_string(group) + " message " +
                        std::to_string(count ? items[0].integer : -1),
                    buffer, size);
}
qor_status set_parameter(int32_t, size_t, int32_t, const char *, size_t) { return 0; }
// Message texts come from the host's own catalogue as well.
qor_status group_text(int32_t group, int32_t number, const char **text, size_t *length,
                      qor_session *session) {
    return qor::kernel::message_routines()->group_message_text(group, number, text, length,
                                                               session);
}
const qor_message_routines kMessages = {status_text,   format_message, log_group, format_group,
                                        set_parameter, group_text};

// Must run before the statements are parsed. The block comes from the kernel pool and run_step
// gives it back when the step ends.
qor_status prologue() {
    st->block = static_cast<qor_parse_block *>(st->kernel_pool->allocate(sizeof(qor_parse_block)));
    st->task.parse_block = st->block;
    return 0;
}
// DEBUG is the one setting known here, and an empty switch counts as not set.
const char *setting(const char *name) {
    if (std::strcmp(name, "DEBUG") != 0 || the_kernel->switches.debug_setting.empty())
        return nullptr;
    return the_kernel->switches.debug_setting.c_str();
}
int parser_work_object;
void *parser_work() { return &parser_work_object; }
// Nothing is parsed: the record is filled from the StepInput. A parse status other than 0 returns
// early, with no statement set and the callback not called.
qor_status parse_statements(qor_parse_descriptor *, qor_parse_block *block, uint32_t, int32_t,
                            int32_t, int32_t) {
    const StepInput &in = st->input;
    block->status = in.parse_status;
    if (in.parse_status) return in.parse_status;
    // Clears the texts of the step before, whose pointers would otherwise remain when this step
    // has no script or assignments.
    st->record = {};
    st->record.flags = in.flags;
    if (in.has_script) st->record.texts[0] = {in.script.c_str(), in.script.size()};
    if (in.has_assignments) st->record.texts[1] = {in.assignments.c_str(), in.assignments.size()};
    block->statement = &st->record;
    // Comes after the statement is set, so that the callback can already find the record through
    // the block.
    if (in.has_block) block->callback(block, 41);
    return 0;
}
qor_status read_block(const char **text, size_t *length) {
    *text = st->input.block.c_str();
    *length = st->input.block.size();
    return 0;
}
void message(int32_t group, int32_t number) {
    add_line(qor::kernel::Severity::error,
             "host message " + std::to_string(group) + "," + std::to_string(number));
}
void upcase(char *text, size_t length) {
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(std::toupper(text[i]));
}
uint32_t nls_upcase() { return 0; }
const qor_parse_routines kParse = {prologue, setting,  parser_work, parse_statements,
                                   read_block, message, upcase,     nls_upcase};

// The id is taken before the handle is added: with an empty list the first one gets 0 + 1 = 1.
qor_status create_handle(void *, const void *, const char *, uint32_t, uint32_t,
                         qor_session **out) {
    st->handles.push_back(std::make_unique<Session>(Session{static_cast<int>(st->handles.size()) + 1}));
    *out = reinterpret_cast<qor_session *>(st->handles.back().get());
    return 0;
}
// Does nothing: handles live until the kernel is destroyed, so a freed address is not given out
// again within a test.
void free_handle(qor_session *) {}
// Returns the session that was current, which the caller needs in order to restore it later.
qor_session *set_current(int32_t, qor_session *h, qor_status *error) {
    qor_session *previous = st->task.session;
    st->task.session = h;
    if (error) *error = 0;
    return previous;
}
qor_status submit_begin(qor_session *, int32_t, int32_t, int32_t) {
    ++the_kernel->submit_begins;
    return 0;
}
qor_status submit_end(qor_session *) {
    ++the_kernel->submit_ends;
    return 0;
}
// One cell serves every buffered line. submit_buffer gives out its address and submit_stage
// records its value, so a line must be staged before the next one writes to the cell.
uint32_t line_cell;
// With the failure switch on, nothing is recorded and out is left as it was.
qor_status submit_buffer(qor_session *, const char *text, size_t length, qor_submit_buffered *out) {
    if (the_kernel->switches.buffer_fails) return -1;
    out->cell = &line_cell;
    the_kernel->submitted.emplace_back(text, length);
    return 0;
}
qor_status submit_stage(qor_session *, qor_submit_line *line) {
    if (the_kernel->switches.stage_fails) return -1;
    the_kernel->line_cells.push_back(*line->buffered.cell);
    return 0;
}
qor_status submit_run(qor_session *, int32_t) {
    ++the_kernel->submit_runs;
    return 0;
}
void *print_target_of(qor_session *s) { return s; }
const qor_submit_routines kSubmit = {create_handle, submit_begin, submit_buffer, submit_stage,
                                     submit_run,    submit_end,   free_handle,   set_current,
                                     print_target_of};

int32_t print_mode(qor_session *, int32_t) { return 0; }
// The switch raises a C++ exception in the middle of a print, to test how the module copes with
// one coming from the host.
void print_text(qor_session *, const char *text, size_t length, size_t, int32_t) {
    if (the_kernel->switches.print_throws) throw std::bad_alloc();
    st->print_line.append(text, length);
}
void print_number(qor_session *, double v, int32_t, int32_t, int32_t) {
    char text[40];
    st->print_line.append(text, qor::funcs::render_best_trimmed(v, 32, text));
}
void print_end_line(qor_session *) {
    add_line(qor::kernel::Severity::plain, st->print_line);
    // Without this the next line would begin with the text of this one.
    st->print_line.clear();
}
const qor_print_routines kPrint = {print_mode, print_text, print_number, print_end_line,
                                   nullptr,    nullptr,    nullptr};

// Macro variables: one global table of texts, enough for the module's reads.
std::map<std::string, std::string> macro_variables;
int macro_env_object;
qor_macro_env *macro_env(const void *) { return reinterpret_cast<qor_macro_env *>(&macro_env_object); }
void macro_access(qor_macro_env *, int32_t) {}
// The whole text must be a number: "12" gives 12, while "12x" gives NaN because strtod stops at
// the x. Empty text needs its own check, since there strtod stops at the final zero too.
int32_t macro_get_number(qor_macro_env *, const char *name, size_t length, double *out, int32_t,
                         char *) {
    auto it = macro_variables.find(std::string(name, length));
    if (it == macro_variables.end()) return QOR_MACRO_NO_SUCH_VARIABLE;
    char *end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    *out = (end && *end == 0 && !it->second.empty()) ? v : std::nan("");
    return 0;
}
// The text is a strdup copy that the caller owns and must return through macro_free_text, so later
// changes to the variable do not affect it.
int32_t macro_get_text(qor_macro_env *, const char *name, size_t length, char **text,
                       size_t *text_length, int32_t, char *) {
    auto it = macro_variables.find(std::string(name, length));
    if (it == macro_variables.end()) return QOR_MACRO_NO_SUCH_VARIABLE;
    *text = strdup(it->second.c_str());
    *text_length = it->second.size();
    return 0;
}
void macro_free_text(qor_macro_env *, char *text) { std::free(text); }
// NaN is stored as ".", which macro_get_number reads back as NaN. Other values get the six
// decimals of std::to_string: 2.5 becomes "2.500000".
int32_t macro_set_number(qor_macro_env *, const char *name, size_t length, double v, int32_t,
                         int32_t) {
    macro_variables[std::string(name, length)] = std::isnan(v) ? "." : std::to_string(v);
    return 0;
}
int32_t macro_set_text(qor_macro_env *, const char *name, size_t length, const char *text,
                       size_t text_length, int32_t, int32_t) {
    macro_variables[std::string(name, length)] = std::string(text, text_length);
    return 0;
}
qor_macro_env *macro_current_env() { return macro_env(nullptr); }
const qor_macro_routines kMacro = {macro_env,        macro_access,   macro_get_number,
                                   macro_get_text,   macro_free_text, macro_set_number,
                                   macro_set_text,   macro_current_env};


// The host's data engine, with the failures the switches ask for.
const qor_data_routines &real_data() { return *qor::data::data_routines(); }

// The real split runs even when a failure is asked for, so the outputs may be filled although the
// status reports an error.
qor_status data_split(int32_t form, const char *name, ptrdiff_t length, int32_t *kind,
                      int32_t parts, qor_member_name *libref, qor_member_name *member) {
    qor_status status = real_data().split_member_name(form, name, length, kind, parts, libref, member);
    return the_kernel->switches.split_fails ? QOR_ERR_BAD_NAME : status;
}
// The member is really closed before the switch replaces the status, so a simulated failure does
// not leave it open. The switch holds the status to return.
qor_status data_close(qor_member *member, int32_t reserved) {
    ++the_kernel->members_closed;
    qor_status status = real_data().close_member(member, reserved);
    return the_kernel->switches.close_fails ? the_kernel->switches.close_fails : status;
}
// Here the failure comes before the real call, so out is not written.
qor_status data_get_number(qor_member *member, int32_t number, double *out) {
    if (qor_status status = the_kernel->switches.get_number_fails) return status;
    return real_data().get_number(member, number, out);
}
qor_status data_vardef_init(qor_variable *descriptor) {
    if (the_kernel->switches.vardef_init_fails) return QOR_ERR_INTERNAL;
    return real_data().vardef_init(descriptor);
}
qor_status data_vardef_commit(qor_vardef_context *context) {
    if (qor_status status = the_kernel->switches.vardef_commit_fails) return status;
    return real_data().vardef_commit(context);
}

// A count of 0 or more replaces the real answer for QOR_INFO_NOBS, so a test can claim a huge
// number of observations without creating them. A negative count turns this off.
qor_status data_member_info(qor_member *member, int32_t code, void *buffer) {
    int64_t count = the_kernel->switches.observation_count;
    if (count >= 0 && code == QOR_INFO_NOBS && buffer) {
        std::memcpy(buffer, &count, sizeof count);
        return QOR_OK;
    }
    return real_data().member_info(member, code, buffer);
}

// The whole real table is copied first and single entries are replaced afterwards; the other way
// round the copy would wipe out the replacements.
void install_data_family(qor_data_routines &data) {
    data = real_data();
    data.split_member_name = data_split;
    data.close_member = data_close;
    data.get_number = data_get_number;
    data.vardef_init = data_vardef_init;
    data.vardef_commit = data_vardef_commit;
    data.member_info = data_member_info;
}

}  // namespace

Kernel &Kernel::current() { return *the_kernel; }

void *Kernel::math_handler_data() const { return st->math_data; }

// The qualified name is needed: inside this member function the plain name would mean the function
// itself.
int Kernel::released_extensions() const { return fake::released_extensions; }

// Plays a division by zero to the handler the module set, and does nothing if none is set.
void Kernel::report_math_exception() const {
    if (st->math_handler) st->math_handler(st->math_data, QOR_MATH_DIVIDE_BY_ZERO);
}

Kernel::Kernel() {
    if (the_kernel) std::abort();  // one fake kernel at a time
    the_kernel = this;
    st = new State;
    st->kernel_pool = std::make_unique<qor::kernel::Pool>(0, 0, 0, nullptr);
    for (int i = 0; i < 256; ++i) st->upcase[i] = static_cast<unsigned char>(std::toupper(i));
    // The task points to the level and the level to the slot and top session, all inside State, so
    // the module can follow them from kernel.task.
    st->level.session_slot = &st->slot;
    st->level.session = reinterpret_cast<qor_session *>(&st->top);
    st->task.run_level = &st->level;
    st->task.session = reinterpret_cast<qor_session *>(&st->top);
    kernel.abi_version = QOR_KERNEL_ABI_VERSION;
    kernel.family_count = QOR_FAMILY_COUNT;
    kernel.family_usage = st->usage;
    kernel.task = &st->task;
    kernel.pool = reinterpret_cast<qor_pool *>(st->kernel_pool.get());
    kernel.upcase_table = st->upcase;
    kernel.loader = &kLoader;
    kernel.log = &kLog;
    kernel.pools = &kPools;
    kernel.step = &kStep;
    kernel.messages = &kMessages;
    kernel.parse = &kParse;
    kernel.submit = &kSubmit;
    kernel.print = &kPrint;
    kernel.system = qor::system::system_routines();  // the host's real system services
    kernel.macro = &kMacro;
    // The table outlives a kernel, so variables from an earlier test would otherwise be seen here.
    macro_variables.clear();
    kernel.func = qor::funcs::func_routines();  // the host's real function library
    kernel.object = qor::objects::object_routines();  // the host's real object system
    install_data_family(st->data);
    kernel.data = &st->data;
}

Kernel::~Kernel() {
    // A state left alive by the test is ended the way a host session ends.
    if (st->slot) {
        // This step still uses st and the_kernel, so it has to run before they are torn down
        // below.
        StepInput terminate;
        terminate.flags = 1u << 8;
        run_step(terminate);
    }
    delete st;
    st = nullptr;
    the_kernel = nullptr;
}

// Returns the code given to end_step. Steps of one Kernel share its State, so a Lua state kept in
// the slot carries over to the next step.
int32_t Kernel::run_step(const StepInput &input) {
    st->input = input;
    const qor_version_record *record = mcn_main(&kernel, this);
    try {
        record->descriptors[0]->step_function();
    } catch (const StepEnd &end) {
        // The block is null if the step ended before the prologue ran. It is set back to null so
        // that such a step later on does not release an old block twice.
        if (st->block) st->kernel_pool->release(st->block);
        st->block = nullptr;
        return end.code;
    }
    return -999;  // the step function returned without ending the step
}

// Compares whole lines, severity prefix included, and returns the index of the first match at or
// after from, or -1.
int find_line(const std::vector<std::string> &log, const std::string &line, size_t from) {
    for (size_t i = from; i < log.size(); ++i)
        if (log[i] == line) return static_cast<int>(i);
    return -1;
}

}  // namespace fake
