// The C face of the data engine: thin adapters from the routine table to
// the engine's functions. No exception leaves a routine.
#include "data/data_routines.h"

#include <cstring>
#include <new>

#include "data/catalog.h"
#include "data/engine.h"
#include "data/member.h"
#include "data/member_info.h"
#include "data/names.h"
#include "data/option_parser.h"
#include "data/pending_message.h"
#include "data/scanner.h"
#include "data/status_texts.h"
#include "data/vardef.h"
#include "kernel/host.h"
#include "data/variables.h"
#include "qorhost/status.h"

// The caller's handle for a compiled WHERE. The clause is moved out when it is applied, after
// which the handle is of no more use.
struct qor_where {
    std::unique_ptr<qor::data::WhereClause> clause;
};

namespace qor::data {

namespace {

// Runs `body`, turning an allocation failure into a status.
template <typename F>
qor_status guarded(F &&body) {
    // Drops the text an earlier failure left, so that it is not reported with this call's status.
    // Routines that must keep that text do not go through here.
    forget_named();
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return QOR_ERR_NO_MEMORY;
    } catch (...) {
        return QOR_ERR_INTERNAL;
    }
}

// A member without a backend is read by the data engine's own functions; the same choice is made
// in the routines below. `request` may be null, as r_member_ready passes it.
qor_status member_rewind(Member &m, qor_observation_request *request) {
    return m.backend ? m.backend->rewind(m, request) : rewind_member(m, request);
}

// A member of a library with an engine of its own is that engine's to open.
qor_status open_library_member(qor_open_request &request, Member *&out) {
    std::string_view libref = field_text(request.libref, sizeof request.libref);
    // WORK never has an engine looked up. A named library without one falls through to open_member
    // at the end, just like WORK.
    if (!libref.empty() && !same_name(libref, "WORK")) {
        if (std::shared_ptr<LibraryEngine> engine = library_engine(libref)) {
            std::string_view name = name_text(request.member);
            std::string_view type = field_text(request.member_type, sizeof request.member_type);
            // The type is checked before the name, so a request wrong in both gets
            // QOR_ERR_MEMBER_TYPE.
            if (!type.empty() && !same_name(type, "DATA")) return QOR_ERR_MEMBER_TYPE;
            if (!valid_member_name(name))
                return name.size() > 32 ? QOR_ERR_NAME_TOO_LONG : QOR_ERR_BAD_NAME;
            return engine->open_member(request, upper(libref), upper(name), out);
        }
    }
    return open_member(request, out);
}

qor_status r_split_member_name(int32_t, const char *name, ptrdiff_t length, int32_t *kind,
                               int32_t, qor_member_name *libref, qor_member_name *member) {
    // Only `name` is required; each of the three results may be null when the caller does not want
    // it.
    if (!name) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] {
        // A negative length means that the name ends at its NUL.
        std::string_view text(name, length < 0 ? std::strlen(name) : static_cast<size_t>(length));
        int32_t k = 0;
        std::string lib, mem;
        qor_status status = split_member_name(text, k, lib, mem);
        // The results are stored before the status is looked at, so a caller gets whatever the
        // split left in them even when it fails.
        if (kind) *kind = k;
        if (libref) set_name(*libref, lib);
        if (member) set_name(*member, mem);
        if (status == QOR_ERR_NAME_TOO_LONG)
            return named(status, "The data set name " + std::string(text) +
                                     " is too long: library references have at most 8 "
                                     "characters, member names at most 32.");
        if (status == QOR_ERR_BAD_NAME)
            return named(status, "The data set name " + std::string(text) +
                                     " is not a valid library and member name.");
        return status;
    });
}

// The nothrow form turns a failed allocation into null, since this routine has no status to
// return.
qor_scanner *r_scanner_open(qor_session *) { return new (std::nothrow) qor_scanner(); }

qor_status r_scanner_reset(qor_scanner *s) {
    if (!s) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] { return scanner_set_text(*s, "", 0); });
}

qor_status r_scanner_set_text(qor_scanner *s, const char *text, size_t length) {
    if (!s) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] { return scanner_set_text(*s, text, length); });
}

// A null scanner reads as one at its end, so a scanning loop over it stops at once.
int32_t r_scanner_next(qor_scanner *s) { return s ? scanner_next(*s) : QOR_SCAN_END; }

const qor_token *r_scanner_current(qor_scanner *s) { return s ? &scanner_current(*s) : nullptr; }

void r_scanner_mode(qor_scanner *s, int32_t mode) {
    if (s) s->mode = mode;
}

// Puts the mode back to normal and returns the status the scanner holds. The scanner itself lives
// on until r_scanner_close.
qor_status r_scanner_finish(qor_scanner *s) {
    if (!s) return QOR_ERR_BAD_ARGUMENT;
    s->mode = QOR_SCAN_MODE_NORMAL;
    return s->status;
}

void r_scanner_close(qor_scanner *s) { delete s; }

qor_status r_parse_ds_option(int32_t, qor_scanner *s, int32_t *skip, qor_open_request *request,
                             int32_t) {
    if (!s || !skip || !request) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] { return parse_ds_option(*s, *skip, *request); });
}

void r_free_open_options(qor_open_request *request) {
    // Comes before the null test, so a pending message is flushed even when there is no request.
    flush_pending_message();
    if (!request) return;
    delete request->options;
    // Clearing the pointer makes a second release harmless, which matters because
    // r_release_open_request comes here as well.
    request->options = nullptr;
}

void r_release_open_request(qor_open_request *request, int32_t, int32_t) {
    r_free_open_options(request);
}

qor_status r_open_member(qor_member **out, qor_open_request *request) {
    if (!out || !request) return QOR_ERR_BAD_ARGUMENT;
    *out = nullptr;
    return guarded([&] {
        Member *m = nullptr;
        qor_status status = open_library_member(*request, m);
        *out = m;
        // Only negative statuses are logged, unless the caller reports them itself; a positive one
        // goes back without a line. The member is handed out before this, whatever the status.
        if (status < 0 && !(request->flags & QOR_OPEN_CALLER_REPORTS) && kernel::Host::exists())
            kernel::Host::current().kernel().log->return_code(nullptr, status);
        return status;
    });
}

// Counts the visible variables only; a null member has 0.
void r_member_nvars(qor_member *member, int32_t *count) {
    if (!count) return;
    *count = member ? static_cast<int32_t>(as_member(member)->visible.size()) : 0;
}

// Rewinds with no request to fill. The status is dropped, as the routine has no way to return one.
void r_member_ready(qor_member *member) {
    if (member) member_rewind(*as_member(member), nullptr);
}

qor_status r_member_info(qor_member *member, int32_t code, void *buffer) {
    if (!member) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] { return member_info(*as_member(member), code, buffer); });
}

qor_status r_close_member(qor_member *member, int32_t) {
    if (!member) return QOR_ERR_BAD_ARGUMENT;
    // Not `guarded`: a close after a failure (the caller's cleanup) keeps
    // the failure's named text for the report that follows it.
    try {
        Member *m = as_member(member);
        // The two paths differ in ownership: close_member is given the pointer itself, while a
        // backend gets a reference and `owned` deletes the member afterwards, even when the
        // backend throws.
        if (!m->backend) return close_member(m);
        std::unique_ptr<Member> owned(m);
        return m->backend->close(*m);
    } catch (const std::bad_alloc &) {
        return QOR_ERR_NO_MEMORY;
    } catch (...) {
        return QOR_ERR_INTERNAL;
    }
}

// Reads the next observation and keeps the status on the member. It is reached through kMemberOps
// rather than the routine table, and again from r_read_recover.
qor_status read_routine(qor_observation_request *request) {
    if (!request || !request->member) return QOR_ERR_BAD_ARGUMENT;
    Member &m = *as_member(request->member);
    m.status = guarded([&] { return m.backend ? m.backend->read_next(m, request) : read_next(m, request); });
    // Moves on only after a good read, so at the end of data or after an error the number of the
    // last observation read stays in place.
    if (m.status == QOR_OK) m.current_record = request->record;
    return m.status;
}

qor_status r_rewind(qor_observation_request *request) {
    if (!request || !request->member) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] { return member_rewind(*as_member(request->member), request); });
}

// A read cut short by an input error is tried again once per retry; end of
// data and damage are final.
qor_status r_read_recover(qor_observation_request *request, qor_status status, int32_t retries) {
    // Without a request the caller's status comes back unchanged. With QOR_ERR_IO and 2 retries
    // there are at most two more reads, and the first with another result ends the loop.
    if (!request || !request->member) return status;
    while (status == QOR_ERR_IO && retries-- > 0) status = read_routine(request);
    return status;
}

// Takes no record number: the observation meant is the member's current one, so a read has to come
// first.
qor_status r_delete_observation(qor_member *member) {
    if (!member) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] {
        Member &m = *as_member(member);
        return m.backend ? m.backend->delete_current(m) : delete_current(m);
    });
}

qor_status r_update_observation(qor_observation_request *request) {
    if (!request || !request->member) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] {
        Member &m = *as_member(request->member);
        return m.backend ? m.backend->update_current(m) : update_current(m);
    });
}

qor_status r_append_observation(qor_observation_request *request) {
    if (!request || !request->member) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] {
        Member &m = *as_member(request->member);
        return m.backend ? m.backend->append(m, request) : append_observation(m, request);
    });
}

// Nothing is left to do after the appends here; only the handle is checked.
qor_status r_append_finish(qor_member *member, int32_t) {
    return member ? QOR_OK : QOR_ERR_BAD_ARGUMENT;
}

qor_status r_compile_where(const char *text, size_t length, qor_where **out) {
    // A null text is accepted when its length is 0 and compiled as an empty one. The handle is
    // given out only on success, so after a failure there is nothing to free.
    if (!out || (!text && length)) return QOR_ERR_BAD_ARGUMENT;
    *out = nullptr;
    return guarded([&] {
        auto where = std::make_unique<qor_where>();
        qor_status status = compile_where(std::string_view(text ? text : "", length), where->clause);
        if (status == QOR_OK) *out = where.release();
        return status;
    });
}

void r_free_where(qor_where *where) { delete where; }

qor_status r_apply_where(qor_member *member, qor_where *where, int32_t how) {
    std::unique_ptr<qor_where> owned(where);  // the member takes the clause, or it is freed
    // The handle is already owned at this point, so it is used up even when the call is refused. A
    // caller must not free it or apply it again, whatever the status.
    if (!member || !where || !where->clause) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] {
        return apply_where(*as_member(member), std::move(where->clause), how != QOR_WHERE_AUGMENT);
    });
}

qor_status r_find_variable(qor_member *member, const char *name, size_t length, int32_t *number,
                           int32_t) {
    if (!member || !name || !number) return QOR_ERR_BAD_ARGUMENT;
    const Member &m = *as_member(member);
    qor_status status = find_variable(m, std::string_view(name, length), *number);
    // Only a missing variable goes on to `guarded`. A successful lookup returns here and leaves
    // the named text of an earlier failure alone.
    if (status != QOR_ERR_VARIABLE_NOT_FOUND) return status;
    return guarded([&] {
        return named(status, "The variable " + upper(std::string_view(name, length)) +
                                 " is not on the data set " + m.libref + "." + m.name + ".");
    });
}

qor_status r_variable_info(qor_member *member, int32_t number, qor_variable *out) {
    if (!member || !out) return QOR_ERR_BAD_ARGUMENT;
    return describe_variable(*as_member(member), number, *out);
}

qor_status r_get_number(qor_member *member, int32_t number, double *out) {
    if (!member || !out) return QOR_ERR_BAD_ARGUMENT;
    // The status of a character variable names it: the text may fail to allocate.
    try {
        return get_number(*as_member(member), number, *out);
    } catch (...) {
        return QOR_ERR_NO_MEMORY;
    }
}

qor_status r_get_text(qor_member *member, int32_t number, size_t size, char *buffer) {
    if (!member) return QOR_ERR_BAD_ARGUMENT;
    // Only the member is checked here; size and buffer go on to get_text as they came.
    return guarded([&] { return get_text(*as_member(member), number, size, buffer); });
}

qor_status r_get_formatted(qor_member *member, int32_t number, size_t size, char *buffer) {
    if (!member) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] { return get_formatted(*as_member(member), number, size, buffer); });
}

qor_status r_put_value(qor_member *member, int32_t number, const void *value, size_t length) {
    if (!member) return QOR_ERR_BAD_ARGUMENT;
    return put_value(*as_member(member), number, value, length);
}

// Starts a set of variable definitions. The context passes through r_vardef_add and
// r_vardef_commit and must end with r_vardef_end, which frees it; a failed add or commit does not
// do so here.
qor_status r_vardef_begin(qor_member *member, int32_t, int32_t, qor_vardef_context **out) {
    if (!member || !out) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] { return vardef_begin(*as_member(member), *out); });
}

qor_status r_vardef_init(qor_variable *descriptor) {
    if (!descriptor) return QOR_ERR_BAD_ARGUMENT;
    vardef_init(*descriptor);
    return QOR_OK;
}

qor_status r_vardef_add(qor_vardef_context *context, const qor_variable *descriptor, int32_t,
                        const char *name, int32_t, int32_t *number, int32_t) {
    if (!context || !descriptor) return QOR_ERR_BAD_ARGUMENT;
    int32_t ignored = 0;
    // `number` is optional: without it the result goes to a local that is thrown away.
    return guarded([&] { return vardef_add(*context, *descriptor, name, number ? *number : ignored); });
}

qor_status r_vardef_commit(qor_vardef_context *context) {
    if (!context) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] { return vardef_commit(*context); });
}

void r_vardef_end(qor_vardef_context *context) { delete context; }

qor_status r_member_list(qor_session *, const char *libref, const char *type, uint32_t,
                         qor_member_list **out) {
    if (!libref || !out) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] {
        // The names are fields of 8 characters, not C strings of any length. A null type becomes
        // an empty one, which selects every type.
        return list_members(field_text(libref, 8), type ? field_text(type, 8) : "", *out);
    });
}

void r_free_member_list(qor_member_list *list) { free_member_list(list); }

// An empty type is passed on as it is, since member_exists accepts it.
qor_status r_member_exists(void *, const qor_open_request *request) {
    if (!request) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] {
        return member_exists(field_text(request->libref, 8), name_text(request->member),
                             field_text(request->member_type, 8));
    });
}

qor_status r_delete_member(qor_session *, const qor_member_request *request, int32_t, double,
                           int32_t) {
    if (!request) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] {
        std::string_view type = field_text(request->member_type, 8);
        // Deletion needs a type, so an empty one is taken to mean DATA.
        return delete_member(field_text(request->libref, 8), name_text(request->member),
                             type.empty() ? "DATA" : type);
    });
}

qor_status r_lock_member(const qor_member_request *request, int32_t, int32_t, int32_t mode,
                         int32_t, void *) {
    if (!request) return QOR_ERR_BAD_ARGUMENT;
    return guarded([&] {
        return lock_member(field_text(request->libref, 8), name_text(request->member), mode);
    });
}

void r_set_message_parameter(int32_t index, int32_t, int32_t kind, const char *text,
                             size_t length) {
    // Parameters of other kinds, and null texts, are ignored without notice.
    if (kind == 4 && text) set_pending_parameter(index, std::string_view(text, length));
}

// Tells equal (0) from different (1) and gives no order. Only the letters a to z are folded,
// whatever the locale, and a null argument counts as different.
int32_t r_compare_ci(const char *constant, const char *text, size_t n) {
    if (!constant || !text) return 1;
    for (size_t i = 0; i < n; ++i) {
        char a = constant[i], b = text[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
        if (a != b) return 1;
        // Both characters are equal here, so a NUL ends both texts before `n` is reached. "Data"
        // and "DATA" with n = 8 give 0 at the fifth character.
        if (a == '\0') return 0;
    }
    return 0;
}

qor_status r_parse_integer(const char *text, size_t length, int32_t, size_t *used,
                           int64_t *value) {
    if (!text || !used || !value) return QOR_ERR_BAD_ARGUMENT;
    size_t i = 0;
    int64_t v = 0;
    // Takes leading digits only, with no sign or blanks. "12ab" gives value 12 and used 2; "ab"
    // stores 0 in both and returns an error.
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        // Tested before multiplying, because signed overflow is undefined. The bound leaves room
        // for a 9 whatever digit follows, so the largest value accepted is 9223372036854775799. On
        // refusal neither result is written.
        if (v > (INT64_MAX - 9) / 10) return QOR_ERR_BAD_ARGUMENT;
        v = v * 10 + (text[i] - '0');
        ++i;
    }
    *used = i;
    *value = v;
    return i == 0 ? QOR_ERR_BAD_ARGUMENT : QOR_OK;
}

size_t r_where_message(char *buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    const std::string &text = engine().last_where_error;
    // Leaves room for the NUL: a text of 10 characters in a buffer of 5 is cut to 4, and 4 is
    // returned.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

const qor_member_ops kMemberOps = {read_routine};

// The entries are matched by position, so their order must be that of the fields of
// qor_data_routines. Swapping two routines of the same signature would still compile and call the
// wrong one.
const qor_data_routines kRoutines = {
    r_split_member_name, r_scanner_open,       r_scanner_reset,      r_scanner_set_text,
    r_scanner_next,      r_scanner_current,    r_scanner_mode,       r_scanner_finish,
    r_scanner_close,     r_parse_ds_option,    r_free_open_options,  r_release_open_request,
    r_open_member,       r_member_nvars,       r_member_ready,       r_member_info,
    r_close_member,      r_rewind,             r_read_recover,       r_delete_observation,
    r_update_observation, r_append_observation, r_append_finish,     r_compile_where,
    r_apply_where,       r_free_where,         r_find_variable,      r_variable_info,
    r_get_number,        r_get_text,           r_get_formatted,      r_put_value,
    r_vardef_begin,      r_vardef_init,        r_vardef_add,         r_vardef_commit,
    r_vardef_end,        r_member_list,        r_free_member_list,   r_member_exists,
    r_delete_member,     r_lock_member,        r_set_message_parameter, r_compare_ci,
    r_parse_integer,     r_where_message};

}  // namespace

const qor_member_ops *member_ops() { return &kMemberOps; }

const qor_data_routines *data_routines() {
    // The static runs the registration once, on the first call, so the status texts are in place
    // before a caller has the table and can get a status from it.
    static const bool registered = (register_status_texts(), true);
    (void)registered;
    return &kRoutines;
}

}  // namespace qor::data
