/*
 * The Qor host kernel contract.
 *
 * A procedure module never links against the host. When the host loads a
 * module it calls the module's entry point with a pointer to one
 * `qor_kernel`; every host service the module uses is reached through the
 * routine families hanging off that object.
 *
 * Rules of the contract:
 *   - Only C types cross it. Both sides may be C++, but nothing here needs it.
 *   - A family is a struct of function pointers. New routines are appended at
 *     the end of their family struct and never reordered; a family that the
 *     host does not offer is a null pointer.
 *   - Before calling a routine, a module marks the routine's family in
 *     `family_usage` (the module-side wrappers do it for you).
 *   - Status codes are signed 32-bit values: 0 success, negative failure,
 *     positive success with a condition (compare conditions after masking
 *     with QOR_STATUS_CONDITION_MASK).
 *   - Host texts handed to the module are not owned by it unless the routine
 *     says so; texts handed to the host are copied by the host.
 */
#ifndef QORHOST_KERNEL_H
#define QORHOST_KERNEL_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QOR_KERNEL_ABI_VERSION 1u

typedef int32_t qor_status;

/* The host's wide characters: UTF-16 code units. */
typedef uint16_t qor_wchar;

#define QOR_STATUS_CONDITION_MASK 0x803FFFFF

/* Routine families, numbered; `family_usage` is indexed by these numbers. */
enum qor_family {
    QOR_FAMILY_LOG = 0,     /* log lines, printf dialect, return-code text */
    QOR_FAMILY_POOL = 1,    /* memory pools */
    QOR_FAMILY_EXT = 2,     /* extension modules */
    QOR_FAMILY_STEP = 3,    /* end of step, callbacks, math exceptions */
    QOR_FAMILY_PARSE = 4,   /* procedure prologue, statement parser, raw blocks */
    QOR_FAMILY_MACRO = 5,   /* macro variables */
    QOR_FAMILY_OPTION = 6,  /* system options */
    QOR_FAMILY_SUBMIT = 7,  /* code-submission handles */
    QOR_FAMILY_PRINT = 8,   /* the listing / print targets */
    QOR_FAMILY_MESSAGE = 9, /* message catalogue and message groups */
    QOR_FAMILY_DATA = 10,   /* library members, observations, variables, where clauses */
    QOR_FAMILY_LIBRARY = 11,/* library and file references */
    QOR_FAMILY_FILE = 12,   /* external files, directories, record files */
    QOR_FAMILY_REGISTRY = 13,
    QOR_FAMILY_OBJECT = 14,
    QOR_FAMILY_FUNC = 15,   /* host functions, formats, informats */
    QOR_FAMILY_ZUNC = 16,   /* the function compiler */
    QOR_FAMILY_STRING = 17, /* multibyte string services */
    QOR_FAMILY_SOCKET = 18,
    QOR_FAMILY_SYSTEM = 19, /* environment, dates, identities, IEEE conversion */
    QOR_FAMILY_METADATA = 20,
    QOR_FAMILY_COUNT = 21
};

/* ---- memory pools --------------------------------------------------------- */

typedef struct qor_pool qor_pool; /* opaque, host-owned */

typedef struct qor_pool_routines {
    /* Opens a pool; 0 on success and *out set. */
    qor_status (*open)(qor_pool **out, size_t initial_size, size_t extent_size, uint32_t flags,
                       void *owner);
    /* A zero-filled block of `size` bytes, or null. */
    void *(*allocate)(qor_pool *pool, size_t size, uint32_t flags);
    /* Returns a block; `size` may be the allocated size or -1. */
    void (*release)(qor_pool *pool, void *block, ptrdiff_t size, uint32_t flags);
    /* Frees the pool and every block still in it. */
    void (*close)(qor_pool *pool);
} qor_pool_routines;

/* ---- tasks, run levels and host sessions ---------------------------------- */

typedef struct qor_session qor_session; /* opaque host session object */

/*
 * A run level: one level of the host's program execution. The session's
 * outermost level offers a slot where a procedure may keep its per-session
 * record; levels created for nested runs of submitted code offer none, so
 * the slot is found by walking `parent` outward.
 */
typedef struct qor_run_level {
    struct qor_run_level *parent;
    void **session_slot; /* null when this level offers no slot */
    void *owner;         /* owner object for children made under this level */
    qor_session *session;
} qor_run_level;

/* The current task: what the host thread is running now. */
typedef struct qor_task {
    void *step_record;         /* the running procedure's own step record */
    qor_session *session;      /* the host session object of the running step */
    qor_run_level *run_level;  /* innermost run level */
    void *parse_block;         /* per-step parse block of the procedure prologue */
} qor_task;

/* ---- extension modules ---------------------------------------------------- */

typedef struct qor_extension qor_extension;

typedef struct qor_extension_ops {
    void (*release)(qor_extension *ext);
    /* Address of an entry point named in wide characters, or null. */
    void *(*lookup)(qor_extension *ext, const qor_wchar *name, size_t length, uint32_t flags);
} qor_extension_ops;

struct qor_extension {
    const qor_extension_ops *ops;
};

/* Writer of a registered logger: receives one record's text and length. */
typedef void (*qor_logger_writer)(const char *text, size_t length);

typedef struct qor_extension_loader {
    /*
     * Loads an extension module by name. `requested_by_lua` is 1 when Lua
     * code asked for the module (the module's entry points are then
     * "luaopen_" functions), 0 for the host's own extensions.
     */
    qor_extension *(*load)(const qor_wchar *name, size_t length, uint32_t requested_by_lua,
                           uint32_t flags);
    /* Converts UTF-8 text to host wide characters; returns the count written. */
    size_t (*to_wide)(const char *text, size_t length, qor_wchar *out, size_t capacity);
    /* Registers a named logger whose records go to `writer`; 0 on success. */
    qor_status (*register_logger)(const qor_wchar *name, size_t length, uint32_t kind,
                                  uint32_t level, qor_logger_writer writer, uint32_t record_kind,
                                  uint32_t reserved1, uint32_t reserved2);
    /*
     * Opens a named pool for an extension's user: `parameters` is a 32-bit
     * flags word followed by zeros (null for the defaults). The pool works
     * with the pool routines and is closed with them; null on failure.
     */
    qor_pool *(*create_pool)(const void *parameters, uint32_t reserved, const char *name);
} qor_extension_loader;

/* ---- the log -------------------------------------------------------------- */

/* One argument of an argument list built at run time (a text or an integer). */
typedef struct qor_message_item {
    int32_t is_text;
    int32_t integer;
    const char *text; /* zero-terminated */
} qor_message_item;

/*
 * A module function the log hands lines to (wrapped with make_callback):
 * it gets the owner given to make_callback and one line without its line
 * break, and returns 0, or a failure that the log reports once.
 */
typedef qor_status (*qor_log_line_writer)(void *owner, const char *text, size_t length);

/* What `set_log_handler` installs; the second field is the wrapped writer,
 * the others are zero. */
typedef struct qor_log_handler {
    uint32_t kind;
    struct qor_callback *callback;
    uint32_t reserved[7];
} qor_log_handler;

/*
 * The host's printf dialect. "%s", "%d", "%i", "%u", "%o", "%x", "%c", "%f", "%g",
 * "%e" and "%%" as in C, with flags, width and precision; "%*s" takes a
 * length and a text and writes exactly that many bytes of the text (fewer if
 * a zero byte comes first; none for a negative length). A format that begins
 * with "%1z" or "%1Z" is an error line, "%2z" a warning, "%3z" a note; the
 * blanks after the code are dropped and the host adds its prefix. Unknown
 * directives are written as they stand.
 */
typedef struct qor_log_routines {
    void (*message)(const char *format, ...);
    void (*vmessage)(const char *format, va_list args);
    /* The same, with a counted argument list: missing arguments are empty. */
    void (*items)(const char *format, const qor_message_item *items, size_t count);
    /* Writes the catalogue text of a status as a log line of its severity. */
    void (*return_code)(void *handle, qor_status status);
    /* Formats into a buffer (always zero-terminated when size > 0); returns
     * the length written, at most size - 1. A leading severity code becomes
     * its prefix ("ERROR: " and so on), as in the log. */
    size_t (*vformat)(char *buffer, size_t size, const char *format, va_list args);
    size_t (*format_items)(char *buffer, size_t size, const char *format,
                           const qor_message_item *items, size_t count);
    /*
     * Diverts the log lines written while `handle` is the task's current
     * session (submitted code run through it included) to a handler's
     * writer instead of the log; kind 2. A null handler or a null callback
     * removes the diversion. 0, or QOR_ERR_BAD_ARGUMENT.
     */
    qor_status (*set_log_handler)(qor_session *handle, int32_t kind,
                                  const qor_log_handler *handler);
} qor_log_routines;

/* ---- end of step and callbacks -------------------------------------------- */

typedef struct qor_callback qor_callback; /* opaque wrapped module function */

/* Kinds of floating-point exception reported to a math handler. */
enum qor_math_exception {
    QOR_MATH_INVALID = 1,
    QOR_MATH_DIVIDE_BY_ZERO = 2,
    QOR_MATH_OVERFLOW = 3,
    QOR_MATH_OTHER = 4
};

typedef void (*qor_math_handler)(void *data, int32_t exception_kind);

/* A point a procedure arms before running user code. */
typedef struct qor_recovery_point {
    volatile int32_t armed;
    volatile int32_t value; /* non-zero after a recovery */
} qor_recovery_point;

typedef struct qor_step_routines {
    /*
     * Ends the running procedure step with a return code and does not
     * return: control goes back to the host's call of the step function.
     * The host unwinds the module's frames as a C++ exception would, so it
     * must never be called beneath a running Lua frame.
     */
    void (*end_step)(int32_t code, int32_t reserved);
    /* Wraps a module function so the host can call it; 0 on success. */
    qor_status (*make_callback)(void (*function)(void), qor_callback **out, void *owner,
                                void *module_token);
    void (*free_callback)(qor_callback *callback);
    /*
     * Installs the handler the host calls when user code raises a
     * floating-point exception while traps are on. The host calls it from
     * its signal handler with the faulting operation already masked, so the
     * handler may only do async-signal-safe work (such as setting a Lua
     * hook); null removes it.
     */
    void (*set_math_handler)(qor_math_handler handler, void *data);
    /* Re-arms the traps after an exception and marks the recovery point
     * with `value`; returns to the caller, which unwinds to the point. */
    void (*math_recover)(qor_recovery_point *point, int32_t value);
    /*
     * Asks the host to call `function` (data) once when the host session
     * ends, after the last program ran, with the session's run level
     * current. Registering the same function and data again changes nothing.
     * Functions run in the reverse order of their registration.
     */
    qor_status (*at_session_end)(void (*function)(void *data), void *data);
    /*
     * Asks the host to end the session once the running step has ended: no
     * further statement runs, in this program or a later one; the session
     * ends as it does after the last program (the functions registered with
     * `at_session_end` run, the session's temporary files are removed), and
     * the host exits with `exit_status`, or with its failure status when
     * `exit_status` is 0 and an error was reported. Returns to the caller,
     * which ends its step.
     */
    void (*end_session)(int32_t exit_status);
    /*
     * Gives the running step its return code for when the step function
     * returns: the end of a step with nothing to unwind. A step function
     * that returns without calling it (or end_step) ends with code 0.
     */
    void (*set_step_result)(int32_t code);
} qor_step_routines;

/* ---- the message catalogue ------------------------------------------------ */

typedef struct qor_message_routines {
    /* Text of a status into `buffer` (at most `size` bytes, no zero byte
     * required); returns the length written. */
    size_t (*status_text)(void *handle, char *buffer, qor_status status, size_t size,
                          uint32_t reserved1, uint32_t reserved2);
    /* Formats a dialect format with an item list into `buffer` (at most
     * `size` bytes, zero-terminated when there is room); returns the length. */
    size_t (*format_message)(qor_session *session, char *buffer, size_t size, const char *format,
                             const qor_message_item *items, size_t count);
    /* Numbered message of a group: items[0] is the message number, the rest
     * are its arguments. Unknown numbers give a line that says so. */
    void (*log_group_message)(qor_session *session, int32_t group, const qor_message_item *items,
                              size_t count);
    size_t (*format_group_message)(qor_session *session, char *buffer, size_t size, int32_t group,
                                   const qor_message_item *items, size_t count);
    /* Sets message parameter `number` (1 to 9): status texts that name it
     * as {number} show this text until the parameter is set again. */
    qor_status (*set_message_parameter)(int32_t number, size_t field_length, int32_t kind,
                                        const char *text, size_t length);
    /* Message `number` of `group` as the catalogue holds it (a dialect format,
     * severity code included); *text is not zero-terminated and stays valid
     * for the life of the host. QOR_ERR_MESSAGE_NOT_FOUND when there is none. */
    qor_status (*group_message_text)(int32_t group, int32_t number, const char **text,
                                     size_t *length, qor_session *session);
} qor_message_routines;

/* Families built by later parts of the host; null until the host offers them. */
struct qor_parse_routines;
struct qor_macro_routines;
struct qor_option_routines;
struct qor_submit_routines;
struct qor_print_routines;
struct qor_data_routines;
struct qor_library_routines;
struct qor_file_routines;
struct qor_registry_routines;
struct qor_object_routines;
struct qor_func_routines;
struct qor_zunc_routines;
struct qor_string_routines;
struct qor_socket_routines;
struct qor_system_routines;
struct qor_metadata_routines;
struct qor_transcode_routines;

/* ---- the kernel object ---------------------------------------------------- */

typedef struct qor_kernel {
    uint32_t abi_version;  /* QOR_KERNEL_ABI_VERSION */
    uint32_t family_count; /* entries in family_usage */
    uint8_t *family_usage; /* set to 1 by a module before it calls a family */
    qor_task *task;        /* the current task; its contents change, the address does not */
    qor_pool *pool;        /* the kernel memory pool */
    const unsigned char *upcase_table; /* 256 entries for the session encoding */
    const qor_extension_loader *loader;

    const qor_log_routines *log;
    const qor_pool_routines *pools;
    const qor_step_routines *step;
    const qor_message_routines *messages;
    const struct qor_parse_routines *parse;
    const struct qor_macro_routines *macro;
    const struct qor_option_routines *option;
    const struct qor_submit_routines *submit;
    const struct qor_print_routines *print;
    const struct qor_data_routines *data;
    const struct qor_library_routines *library;
    const struct qor_file_routines *file;
    const struct qor_registry_routines *registry;
    const struct qor_object_routines *object;
    const struct qor_func_routines *func;
    const struct qor_zunc_routines *zunc;
    const struct qor_string_routines *string;
    const struct qor_socket_routines *socket;
    const struct qor_system_routines *system;
    const struct qor_metadata_routines *metadata;
    const struct qor_transcode_routines *transcode; /* marked as QOR_FAMILY_STRING */
} qor_kernel;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_KERNEL_H */
