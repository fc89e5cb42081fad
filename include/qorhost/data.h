/*
 * The data family: library members, observations, variables, where clauses
 * and the scanner that reads data set options.
 *
 * A library is a directory; a data member is one file in it. A module opens
 * a member with an open request, reads and writes observations through an
 * observation request, and reaches the variables of the member by number
 * (1 to the variable count, in the member's order) or by name.
 *
 * Values. Numbers are 8-byte doubles. Missing numbers are NaNs whose top two
 * bytes are 0xFFFF and whose third byte tells which missing value it is:
 * 0xD1 the ordinary missing ".", 0xD0 "._", 0xD2 ".A" up to 0xEB ".Z"
 * (QOR_MISSING_*_BITS below, the same codes as the function library's);
 * the remaining bytes are zero. Missing values
 * order below every number: ._ < . < .A < ... < .Z. Any other NaN counts
 * as the ordinary missing value. Character values are blank-padded to the
 * variable's length; all blanks is the missing character value.
 *
 * Open modes (the open request's mode word; only the access bits and the
 * versioned bit carry meaning, the other bits are the caller's). Output,
 * update and V are writers: a member has one writer at a time; a second
 * open for writing is refused with QOR_ERR_MEMBER_IN_USE (another handle of
 * this process) or QOR_ERR_MEMBER_LOCKED (another process).
 *   input    0x03000001   read observations.
 *   output   0x02000002   build a new member; it replaces any member of the
 *                         same name atomically when it is closed. Until then
 *                         readers see the old member.
 *   update   0x12000008   read, rewrite observations, append and delete,
 *                         on a private copy that replaces the member
 *                         atomically at close. Readers see the member as it
 *                         was until then, and a failed write or an
 *                         interrupted run leaves the old member intact.
 *                         Reads stop at the observations there were at open
 *                         or rewind.
 *   V        0x18000008   versioned update: the same as update; the open
 *                         mode word tells the two apart.
 * A writer whose write, sync or replacement fails writes one error line
 * naming the member and the system's reason; from then on its writes
 * return QOR_ERR_IO, and close returns QOR_ERR_IO and leaves the member as
 * it was before the open.
 *
 * Observation buffer. Every open member has one buffer of one observation.
 * A read fills it; put_value changes it; update writes it back over the
 * current observation; append adds a new observation holding the buffer as
 * it stands (missing values and blanks in a new output member) and makes it
 * the current one, so the usual sequence append, put_value per field,
 * update writes one new observation.
 */
#ifndef QORHOST_DATA_H
#define QORHOST_DATA_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- values ------------------------------------------------------------- */

#define QOR_MISSING_ORDINARY_BITS 0xFFFFD10000000000ull
#define QOR_MISSING_UNDERSCORE_BITS 0xFFFFD00000000000ull
/* .A to .Z: letter index 0 (A) to 25 (Z). */
#define QOR_MISSING_LETTER_BITS(index) (0xFFFFD20000000000ull + ((uint64_t)(index) << 40))

/* ---- names -------------------------------------------------------------- */

#define QOR_LIBREF_WIDTH 8
#define QOR_MEMBER_NAME_WIDTH 32
#define QOR_MEMBER_TYPE_WIDTH 8
#define QOR_LABEL_WIDTH 256

/* A member (or library) name: its length, then up to 32 characters. */
typedef struct qor_member_name {
    int16_t length;
    char text[QOR_MEMBER_NAME_WIDTH];
} qor_member_name;

/* A label record: its length, then up to 256 bytes. */
typedef struct qor_label_record {
    int16_t length;
    char text[QOR_LABEL_WIDTH];
} qor_label_record;

/* ---- open request --------------------------------------------------------- */

#define QOR_OPEN_INPUT 0x03000001u
#define QOR_OPEN_OUTPUT 0x02000002u
#define QOR_OPEN_UPDATE 0x12000008u
#define QOR_OPEN_VERSIONED 0x18000008u
#define QOR_OPEN_ACCESS_MASK 0x0000000Fu
#define QOR_OPEN_VERSIONED_BIT 0x08000000u

/* Request flags. */
/* The caller writes the messages of a failed open; without it the host
 * writes the status text of the failure to the log. */
#define QOR_OPEN_CALLER_REPORTS 0x4u

typedef struct qor_open_options qor_open_options; /* host-owned parsed options */

/*
 * What to open. Zero-fill it, then set the names, the mode, the three
 * tuning fields (-1, -1, 1: host defaults) and the submission handle.
 * host_parse_ds_option adds parsed options. A successful open_member takes
 * them over; after a failed one, host_free_open_options (or
 * host_release_open_request) frees them and writes any pending message.
 */
typedef struct qor_open_request {
    char libref[QOR_LIBREF_WIDTH]; /* blank-padded; blanks mean WORK */
    qor_member_name member;
    char member_type[QOR_MEMBER_TYPE_WIDTH]; /* blank-padded; blanks mean "DATA" */
    uint32_t mode;
    int32_t buffer_kib;    /* I/O buffer in KiB; -1 the default (64) */
    int32_t reserved;      /* -1 */
    int32_t passes;        /* 1: one sequential pass */
    void *submission;      /* the caller's submission handle; not used by the engine */
    qor_open_options *options;
    uint32_t flags;
} qor_open_request;

/* ---- open member and observation request ---------------------------------- */

struct qor_observation_request;

typedef struct qor_member_ops {
    /* Reads the next observation the member delivers into its buffer:
     * 0, QOR_END_OF_DATA, or a failure. Also stored in the member's status. */
    qor_status (*read)(struct qor_observation_request *request);
} qor_member_ops;

/* Member flags the caller may read. */
#define QOR_MEMBER_NO_READ 0x2u /* the member delivers no observations (output) */

/* The public head of an open member; the rest belongs to the host. */
typedef struct qor_member {
    const qor_member_ops *ops;
    qor_status status;              /* of the last read */
    uint32_t flags;
    int64_t observations_read;      /* counted by the caller after each read */
    const unsigned char *current_record; /* the observation buffer after a read */
} qor_member;

/* Operation codes and flags of the observation request. They record what
 * the caller is doing (1 after open and rewind, 11 before a sequential read;
 * flag 0x40 while reads are counted, 0x1 after a rewind); the host reads
 * sequentially whatever they say. */
#define QOR_OPERATION_OPEN 1
#define QOR_OPERATION_READ_NEXT 11
#define QOR_REQUEST_REWOUND 0x1u
#define QOR_REQUEST_SEQUENTIAL 0x40u

/*
 * One caller's cursor on an open member. The caller zero-fills it and sets
 * the member; the host fills the record pointer on each read.
 */
typedef struct qor_observation_request {
    qor_member *member;
    int64_t position;             /* host: 1-based number of the current observation */
    const unsigned char *record;  /* the observation buffer after a read */
    int64_t reserved1;
    uint32_t flags;
    int32_t operation;
    int64_t reserved2[2];
} qor_observation_request;

/* ---- variables ------------------------------------------------------------ */

#define QOR_TYPE_NUMERIC 1
#define QOR_TYPE_CHARACTER 2

#define QOR_VAR_NOT_NULL 0x01u
#define QOR_VAR_UNIQUE 0x02u
#define QOR_VAR_PROTECTED 0x04u
#define QOR_VAR_CONTRIBUTES 0x08u
#define QOR_VAR_CONSTRAINTS 0x20u

#define QOR_FORMAT_NAME_WIDTH 32

/*
 * A variable descriptor. From host_variable_info the texts point into the
 * host's storage and stay valid while the member is open; given to
 * host_vardef_add they are the caller's and are copied.
 */
typedef struct qor_variable {
    int32_t number;           /* 1-based, as the caller sees it */
    int32_t offset;           /* host: byte offset in the observation */
    int16_t format_width;
    int16_t format_decimals;
    int16_t informat_width;
    int16_t informat_decimals;
    int32_t reserved1;
    uint32_t flags;           /* QOR_VAR_* */
    int32_t reserved2;
    int32_t length;           /* bytes: 8 for numbers, 1..32767 for text */
    int16_t name_length;
    int16_t label_length;
    uint8_t type;             /* QOR_TYPE_*: 2 character, anything else numeric */
    const char *name;
    const char *label;
    const char *format;       /* name without width, such as "COMMA" or "$CHAR" */
    const char *informat;
    int16_t format_length;
    int16_t informat_length;
} qor_variable;

typedef struct qor_vardef_context qor_vardef_context; /* host-owned */

/* ---- member information ------------------------------------------------------ */

enum qor_member_info_code {
    QOR_INFO_SORT = 1,             /* qor_sort_info */
    QOR_INFO_NOBS = 2,             /* int64: observations, deleted ones not counted */
    QOR_INFO_LOGICAL_NOBS = 3,     /* int64: observations this open delivers before any where */
    QOR_INFO_DELETED = 5,          /* int64 */
    QOR_INFO_CREATED = 6,          /* double: seconds since 1 January 1960 */
    QOR_INFO_MODIFIED = 7,         /* double */
    QOR_INFO_RECORD_LENGTH = 8,    /* int32 */
    QOR_INFO_LIBREF = 11,          /* char[8], blank-padded */
    QOR_INFO_MEMBER = 12,          /* qor_member_name */
    QOR_INFO_TYPE = 13,            /* char[8], blank-padded */
    QOR_INFO_LABEL = 14,           /* qor_label_record */
    QOR_INFO_OPEN_MODE = 15,       /* int32: 1 input, 2 output, 0x10000008 update, 0x18000008 V */
    QOR_INFO_ENGINE = 16,          /* char[8] */
    QOR_INFO_RADIX = 17,           /* int32: 1 when observations can be read by number */
    QOR_INFO_SET_TYPE = 21,        /* sets: char[8] */
    QOR_INFO_SET_LABEL = 22,       /* sets: qor_label_record */
    QOR_INFO_ANY = 23,             /* int32: 1 observations, 0 none, -1 no variables */
    QOR_INFO_ANOBS = 28,           /* int32: 1, the observation count is known */
    QOR_INFO_ARWU = 29,            /* int32: 1 when observations can be rewritten */
    QOR_INFO_ARAND = 30,           /* int32: 1, random access by number */
    QOR_INFO_INDEX = 34,           /* int32: 0, no indexes */
    QOR_INFO_WHERE_ACTIVE = 35,    /* int32: 1 while a where clause is in force */
    QOR_INFO_TAPE = 37,            /* int32: 0, the member is on disk */
    QOR_INFO_IS_INDEX = 38,        /* int32: 0 */
    QOR_INFO_IS_SUBSET = 40,       /* int32: 1 when where, FIRSTOBS= or OBS= select */
    QOR_INFO_MEMBER_TYPE = 46,     /* char[8] */
    QOR_INFO_PROTECTION = 52,      /* int32: QOR_PROTECT_* */
    QOR_INFO_NVARS = 95            /* int32 */
};

#define QOR_PROTECT_READ 0x1000u
#define QOR_PROTECT_WRITE 0x2000u
#define QOR_PROTECT_ALTER 0x4000u

#define QOR_SORT_STRONG 0x2u
#define QOR_SORT_WEAK 0x1u

/* Sort information (code 1). `keys` holds variable numbers, negative for a
 * descending key; it stays valid while the member is open. */
typedef struct qor_sort_info {
    char sequence[8]; /* sort sequence name, blank-padded ("ASCII   ") */
    uint16_t flags;   /* QOR_SORT_* */
    int32_t key_count;
    const int32_t *keys;
} qor_sort_info;

/* ---- where clauses ---------------------------------------------------------- */

typedef struct qor_where qor_where; /* a compiled clause; host-owned */

#define QOR_WHERE_REPLACE 221 /* the clause replaces the member's clause */
#define QOR_WHERE_AUGMENT 222 /* the clause is joined to the member's clause with AND */

/* ---- scanner ---------------------------------------------------------------- */

typedef struct qor_scanner qor_scanner;

/* Token types: the classes of parse.h (QOR_TOKEN_NAME, QOR_TOKEN_QUOTED, ...),
 * QOR_SCAN_SPECIAL for punctuation and operators, QOR_SCAN_END at the end. */
#define QOR_SCAN_SPECIAL 20
#define QOR_SCAN_END (-69)
/* Scanner modes. */
#define QOR_SCAN_MODE_OPTIONS 83 /* data set options: ";" is a token like any other */
#define QOR_SCAN_MODE_NORMAL 82  /* statements: ";" ends the input */

typedef struct qor_token {
    int32_t type;
    const char *text;  /* not zero-terminated; valid until the scanner moves */
    size_t length;
    size_t offset;     /* of the token in the scanner's text */
} qor_token;

/* ---- library members ---------------------------------------------------------- */

/* Names a member without opening it. */
typedef struct qor_member_request {
    char libref[QOR_LIBREF_WIDTH];
    void *handle;
    qor_member_name member;
    char member_type[QOR_MEMBER_TYPE_WIDTH];
} qor_member_request;

typedef struct qor_member_entry {
    qor_member_name name;
    char type[QOR_MEMBER_TYPE_WIDTH]; /* "DATA    " */
    double modified;                  /* seconds since 1 January 1960 */
    int64_t size;                     /* bytes in the file */
} qor_member_entry;

typedef struct qor_member_list {
    uint32_t count;
    qor_member_entry *entries; /* in name order */
} qor_member_list;

#define QOR_LOCK_ACQUIRE 1
#define QOR_LOCK_RELEASE 2

/* ---- the family ---------------------------------------------------------------- */

typedef struct qor_data_routines {
    /* Splits "lib.member" or "member" (form 3). `length` -1 means zero-terminated.
     * kind: 1 one-level name, 2 two-level. Names are validated and upper-cased. */
    qor_status (*split_member_name)(int32_t form, const char *name, ptrdiff_t length,
                                    int32_t *kind, int32_t parts, qor_member_name *libref,
                                    qor_member_name *member);

    /* The scanner for option texts. */
    qor_scanner *(*scanner_open)(qor_session *session);
    qor_status (*scanner_reset)(qor_scanner *scanner);
    qor_status (*scanner_set_text)(qor_scanner *scanner, const char *text, size_t length);
    /* Moves to the next token and returns its type. */
    int32_t (*scanner_next)(qor_scanner *scanner);
    const qor_token *(*scanner_current)(qor_scanner *scanner);
    void (*scanner_mode)(qor_scanner *scanner, int32_t mode);
    qor_status (*scanner_finish)(qor_scanner *scanner);
    void (*scanner_close)(qor_scanner *scanner);

    /*
     * Parses the data set option at the scanner's current token into the
     * request. On success *skip is the number of scanner_next calls that
     * bring the scanner to the first token after the option. On failure the
     * scanner's current token is the offending one.
     */
    qor_status (*parse_ds_option)(int32_t context, qor_scanner *scanner, int32_t *skip,
                                  qor_open_request *request, int32_t flags);
    void (*free_open_options)(qor_open_request *request);
    void (*release_open_request)(qor_open_request *request, int32_t free_options,
                                 int32_t reserved);

    qor_status (*open_member)(qor_member **out, qor_open_request *request);
    void (*member_nvars)(qor_member *member, int32_t *count);
    void (*member_ready)(qor_member *member);
    qor_status (*member_info)(qor_member *member, int32_t code, void *buffer);
    // 0, or a negative status when a writer's member could not be written
    // or replaced (it then stays as it was before it was opened).
    qor_status (*close_member)(qor_member *member, int32_t reserved);

    qor_status (*rewind)(qor_observation_request *request);
    qor_status (*read_recover)(qor_observation_request *request, qor_status status,
                               int32_t retries);
    qor_status (*delete_observation)(qor_member *member);
    qor_status (*update_observation)(qor_observation_request *request);
    qor_status (*append_observation)(qor_observation_request *request);
    qor_status (*append_finish)(qor_member *member, int32_t reserved);

    qor_status (*compile_where)(const char *text, size_t length, qor_where **out);
    qor_status (*apply_where)(qor_member *member, qor_where *where, int32_t how);
    void (*free_where)(qor_where *where);

    qor_status (*find_variable)(qor_member *member, const char *name, size_t length,
                                int32_t *number, int32_t reserved);
    qor_status (*variable_info)(qor_member *member, int32_t number, qor_variable *out);
    qor_status (*get_number)(qor_member *member, int32_t number, double *out);
    /* Copies the value, blank-padded to the variable's length, and a zero
     * byte after it when the buffer has room. */
    qor_status (*get_text)(qor_member *member, int32_t number, size_t size, char *buffer);
    /* The value formatted with the variable's format: the format's width,
     * value first, blank-padded, zero-terminated when the buffer has room. */
    qor_status (*get_formatted)(qor_member *member, int32_t number, size_t size, char *buffer);
    /* Stores into the observation buffer: 8 bytes for a number; for text
     * the bytes (null with length 0 for blanks), cut or blank-padded. */
    qor_status (*put_value)(qor_member *member, int32_t number, const void *value,
                            size_t length);

    qor_status (*vardef_begin)(qor_member *member, int32_t count, int32_t reserved,
                               qor_vardef_context **out);
    qor_status (*vardef_init)(qor_variable *descriptor);
    qor_status (*vardef_add)(qor_vardef_context *context, const qor_variable *descriptor,
                             int32_t reserved1, const char *name, int32_t reserved2,
                             int32_t *number, int32_t reserved3);
    qor_status (*vardef_commit)(qor_vardef_context *context);
    void (*vardef_end)(qor_vardef_context *context);

    qor_status (*member_list)(qor_session *session, const char *libref, const char *type,
                              uint32_t flags, qor_member_list **out);
    void (*free_member_list)(qor_member_list *list);
    qor_status (*member_exists)(void *handle, const qor_open_request *request);
    qor_status (*delete_member)(qor_session *session, const qor_member_request *request,
                                int32_t reserved1, double reserved2, int32_t reserved3);
    /* Mode QOR_LOCK_ACQUIRE keeps other processes from opening the member
     * for output, update or V, and from deleting it, until QOR_LOCK_RELEASE.
     * Independently, every open for writing holds the member's lock while
     * it is open: a member has one writer at a time. */
    qor_status (*lock_member)(const qor_member_request *request, int32_t reserved1,
                              int32_t reserved2, int32_t mode, int32_t reserved3,
                              void *environment);

    /* Sets parameter `index` of the pending message (kind 4: text). */
    void (*set_message_parameter)(int32_t index, int32_t width, int32_t kind, const char *text,
                                  size_t length);
    /* 0 when the first n characters of the two texts agree ignoring case. */
    int32_t (*compare_ci)(const char *constant, const char *text, size_t n);
    /* Reads a decimal integer at the start of text: 0 and the count of
     * characters used, or a failure when none is there. */
    qor_status (*parse_integer)(const char *text, size_t length, int32_t flags, size_t *used,
                                int64_t *value);
    /* Why the last where clause was refused (such as "Variable height is
     * not on the data set"), zero-terminated; returns its length. */
    size_t (*where_message)(char *buffer, size_t size);
} qor_data_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_DATA_H */
