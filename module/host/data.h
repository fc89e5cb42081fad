// Data family wrappers: members, observations, variables, where clauses,
// the option scanner and library members.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/data.h"

namespace qor::host {

// The table is fetched on each call instead of being kept, so a binding replaced by a later module
// entry takes effect at once. Neither the kernel nor its data pointer is tested for null, so the
// module must be bound before a wrapper here runs.
inline const qor_data_routines *data_family() { return use(QOR_FAMILY_DATA)->data; }

// The length is ptrdiff_t where the other wrappers here take size_t, so a negative value reaches
// the routine with its sign intact.
inline qor_status host_split_member_name(int32_t form, const char *name, ptrdiff_t length,
                                         int32_t *kind, int32_t parts, qor_member_name *libref,
                                         qor_member_name *member) {
    return data_family()->split_member_name(form, name, length, kind, parts, libref, member);
}

// The result is handed on untested and there is no status to explain a failed open. No owner
// object wraps the scanner either, so each path out of the caller has to reach host_scanner_close.
inline qor_scanner *host_scanner_open(qor_session *session) {
    return data_family()->scanner_open(session);
}
inline qor_status host_scanner_reset(qor_scanner *s) { return data_family()->scanner_reset(s); }
// The text travels as pointer plus length, so this wrapper needs no terminator and makes no copy.
inline qor_status host_scanner_set_text(qor_scanner *s, const char *text, size_t length) {
    return data_family()->scanner_set_text(s, text, length);
}
inline int32_t host_scanner_next(qor_scanner *s) { return data_family()->scanner_next(s); }
inline const qor_token *host_scanner_current(qor_scanner *s) {
    return data_family()->scanner_current(s);
}
inline void host_scanner_mode(qor_scanner *s, int32_t mode) { data_family()->scanner_mode(s, mode); }
inline qor_status host_scanner_finish(qor_scanner *s) { return data_family()->scanner_finish(s); }
inline void host_scanner_close(qor_scanner *s) { data_family()->scanner_close(s); }

// The scanner and the request are both passed writable, so a caller must not assume that either is
// unchanged after a failing status.
inline qor_status host_parse_ds_option(int32_t context, qor_scanner *s, int32_t *skip,
                                       qor_open_request *request, int32_t flags) {
    return data_family()->parse_ds_option(context, s, skip, request, flags);
}
// host/message.h declares an overload of this name that differs in the second parameter, size_t
// there and int32_t here. With both headers included, a literal such as 8 is an int and selects
// this one, while sizeof(x) selects the other. An unsigned int matches neither exactly and makes
// the call ambiguous.
inline void host_set_message_parameter(int32_t index, int32_t width, int32_t kind,
                                       const char *text, size_t length) {
    data_family()->set_message_parameter(index, width, kind, text, length);
}
inline void host_free_open_options(qor_open_request *request) {
    data_family()->free_open_options(request);
}
// What happens to the request's options is chosen per call by free_options. It sits next to
// reserved and has the same type, so swapped arguments still compile.
inline void host_release_open_request(qor_open_request *request, int32_t free_options,
                                      int32_t reserved) {
    data_family()->release_open_request(request, free_options, reserved);
}

inline qor_status host_open_member(qor_member **out, qor_open_request *request) {
    return data_family()->open_member(out, request);
}
// No status comes back, so a caller that sets *count beforehand has a known value should the
// routine leave it alone.
inline void host_member_nvars(qor_member *m, int32_t *count) { data_family()->member_nvars(m, count); }
inline void host_member_ready(qor_member *m) { data_family()->member_ready(m); }
// The buffer is untyped and its size is not passed, so the caller must match it to what the given
// code writes.
inline qor_status host_member_info(qor_member *m, int32_t code, void *buffer) {
    return data_family()->member_info(m, code, buffer);
}
inline qor_status host_close_member(qor_member *m, int32_t reserved) {
    return data_family()->close_member(m, reserved);
}
// The member's own read routine (first entry of its dispatch table).
inline qor_status host_member_read(qor_observation_request *request) {
    // This read bypasses data_family(), so the family has to be marked as used by hand; the
    // returned kernel is not needed.
    use(QOR_FAMILY_DATA);
    // The read routine is picked per member, so two open members may run different code here. The
    // request, its member and the member's table must all be set.
    return request->member->ops->read(request);
}

inline qor_status host_rewind(qor_observation_request *request) {
    return data_family()->rewind(request);
}
// The status goes in by value and a new one comes back, so the caller has to continue with the
// returned status and not the one it passed in.
inline qor_status host_read_recover(qor_observation_request *request, qor_status status,
                                    int32_t retries) {
    return data_family()->read_recover(request, status, retries);
}
// Unlike update and append, this takes no request, so which observation goes has to follow from
// the member's own state.
inline qor_status host_delete_observation(qor_member *m) {
    return data_family()->delete_observation(m);
}
inline qor_status host_update_observation(qor_observation_request *request) {
    return data_family()->update_observation(request);
}
inline qor_status host_append_observation(qor_observation_request *request) {
    return data_family()->append_observation(request);
}
inline qor_status host_append_finish(qor_member *m, int32_t reserved) {
    return data_family()->append_finish(m, reserved);
}

// A compiled clause has one of two ends: host_apply_where or host_free_where, but not both.
inline qor_status host_compile_where(const char *text, size_t length, qor_where **out) {
    return data_family()->compile_where(text, length, out);
}
// Takes the compiled clause in every case.
inline qor_status host_apply_where(qor_member *m, qor_where *where, int32_t how) {
    return data_family()->apply_where(m, where, how);
}
// Meant for a clause that was not handed to host_apply_where. After that call, even a failed one,
// the clause no longer belongs to the caller.
inline void host_free_where(qor_where *where) { data_family()->free_where(where); }

// The number stored here is what the value wrappers below take, so one lookup by name can serve
// many fetches.
inline qor_status host_find_variable(qor_member *m, const char *name, size_t length,
                                     int32_t *number, int32_t reserved) {
    return data_family()->find_variable(m, name, length, number, reserved);
}
inline qor_status host_variable_info(qor_member *m, int32_t number, qor_variable *out) {
    return data_family()->variable_info(m, number, out);
}
inline qor_status host_get_number(qor_member *m, int32_t number, double *out) {
    return data_family()->get_number(m, number, out);
}
// Size comes before the buffer, the reverse of host_where_message.
inline qor_status host_get_text(qor_member *m, int32_t number, size_t size, char *buffer) {
    return data_family()->get_text(m, number, size, buffer);
}
inline qor_status host_get_formatted(qor_member *m, int32_t number, size_t size, char *buffer) {
    return data_family()->get_formatted(m, number, size, buffer);
}
// The value is untyped, so the compiler cannot check it against the variable: the pointer and
// length must describe the same bytes.
inline qor_status host_put_value(qor_member *m, int32_t number, const void *value, size_t length) {
    return data_family()->put_value(m, number, value, length);
}

// Comes first in a definition, since it yields the context that add, commit and end take.
inline qor_status host_vardef_begin(qor_member *m, int32_t count, int32_t reserved,
                                    qor_vardef_context **out) {
    return data_family()->vardef_begin(m, count, reserved, out);
}
inline qor_status host_vardef_init(qor_variable *descriptor) {
    return data_family()->vardef_init(descriptor);
}
// The descriptor is const here but writable in host_vardef_init, so it has to be initialised and
// filled in before this call.
inline qor_status host_vardef_add(qor_vardef_context *context, const qor_variable *descriptor,
                                  int32_t reserved1, const char *name, int32_t reserved2,
                                  int32_t *number, int32_t reserved3) {
    return data_family()->vardef_add(context, descriptor, reserved1, name, reserved2, number,
                                     reserved3);
}
// Returns a status where host_vardef_end returns none, so a failed definition has to be noticed
// here, before the context is ended.
inline qor_status host_vardef_commit(qor_vardef_context *context) {
    return data_family()->vardef_commit(context);
}
inline void host_vardef_end(qor_vardef_context *context) { data_family()->vardef_end(context); }

// A list obtained here goes back through host_free_member_list.
inline qor_status host_member_list(qor_session *session, const char *libref, const char *type,
                                   uint32_t flags, qor_member_list **out) {
    return data_family()->member_list(session, libref, type, flags, out);
}
inline void host_free_member_list(qor_member_list *list) { data_family()->free_member_list(list); }
inline qor_status host_member_exists(void *handle, const qor_open_request *request) {
    return data_family()->member_exists(handle, request);
}
// reserved2 is a double between two integers, so an integer 0 in that place is converted to 0.0.
inline qor_status host_delete_member(qor_session *session, const qor_member_request *request,
                                     int32_t reserved1, double reserved2, int32_t reserved3) {
    return data_family()->delete_member(session, request, reserved1, reserved2, reserved3);
}
// mode stands among three reserved values of the same type, so a misplaced argument compiles
// without complaint.
inline qor_status host_lock_member(const qor_member_request *request, int32_t reserved1,
                                   int32_t reserved2, int32_t mode, int32_t reserved3,
                                   void *environment) {
    return data_family()->lock_member(request, reserved1, reserved2, mode, reserved3, environment);
}

// One count serves both strings, so the call cannot say that their lengths differ; a caller that
// cares compares the lengths first.
inline int32_t host_compare_ci(const char *constant, const char *text, size_t n) {
    return data_family()->compare_ci(constant, text, n);
}
// The value is 64 bits wide, so check its range before narrowing: 2147483648 fits here but not in
// an int32_t.
inline qor_status host_parse_integer(const char *text, size_t length, int32_t flags, size_t *used,
                                     int64_t *value) {
    return data_family()->parse_integer(text, length, flags, used, value);
}

inline size_t host_where_message(char *buffer, size_t size) {
    return data_family()->where_message(buffer, size);
}

}  // namespace qor::host
