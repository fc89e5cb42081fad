/*
 * The host's function, format and informat library.
 *
 * Routines are found by name (case-insensitive) and kind. A routine handle
 * is a small positive integer the host checks on every use, so a stale or
 * made-up handle gives a failure status, never a crash.
 *
 * Functions (kind 85) and call routines (kind 66) are called through an
 * entry point. How to call one from the routine information alone:
 *
 *   1. Check the argument count against min_args and max_args. A maximum of
 *      0 or less with a minimum above 0 means "any number from min_args on".
 *      QOR_FUNC_EVEN_ARGS / QOR_FUNC_ODD_ARGS restrict the count's parity.
 *   2. Give each argument the type qor_argument_type(arg_types, i) returns:
 *      numeric, character, or "either" (numeric for a number or nil,
 *      character otherwise). Numeric values are doubles; nil is the missing
 *      value QOR_MISSING_BITS. Character values are qor_char_arg records;
 *      under QOR_FUNC_NIL_AS_EMPTY a nil character argument is an empty
 *      record (text null, length 0).
 *   3. Fill an argument vector: header, then one slot per argument with
 *      its kind (QOR_ARG_NUMERIC or QOR_ARG_CHARACTER, or-ed with
 *      QOR_ARG_MARKED when the routine has QOR_FUNC_MARK_ARGS) and the
 *      address of its value.
 *   4. Call the entry point. Its first argument is the argument vector;
 *      under QOR_FUNC_BY_VALUE the address of the first (numeric) argument's
 *      double instead; under QOR_FUNC_BY_TEXT the zero-terminated text of
 *      argument 1 instead. Its second argument is the result: a double, or,
 *      under QOR_FUNC_CHAR_RESULT, a qor_char_arg whose capacity and length
 *      are both the size of the caller's buffer (QOR_FUNC_RESULT_SIZE);
 *      the routine sets the length it wrote.
 *   5. The status: 0 success; positive a condition (the result is still
 *      valid, for example missing after an argument out of the domain);
 *      negative a failure.
 *
 * Missing values are NaN doubles. The ordinary missing value "." has the
 * bit pattern QOR_MISSING_BITS; the special missing values ._ and .A to .Z
 * differ only in the byte at bits 40 to 47 (QOR_MISSING_CODE_*), so they
 * sort ._ < . < .A < ... < .Z by that byte. Any other NaN reads as ".".
 *
 * Dates count days from 1 January 1960 (day 0), datetimes count seconds
 * from midnight of that day, times count seconds from midnight.
 */
#ifndef QORHOST_FUNC_H
#define QORHOST_FUNC_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Routine kinds. */
#define QOR_ROUTINE_CALL 66     /* call routine */
#define QOR_ROUTINE_FORMAT 70   /* format */
#define QOR_ROUTINE_INFORMAT 73 /* informat */
#define QOR_ROUTINE_FUNCTION 85 /* function */

/* Missing values. */
#define QOR_MISSING_BITS 0xFFFFD10000000000ull
#define QOR_MISSING_CODE_SHIFT 40
#define QOR_MISSING_CODE_UNDERSCORE 0xD0 /* ._ */
#define QOR_MISSING_CODE_ORDINARY 0xD1   /* .  */
#define QOR_MISSING_CODE_A 0xD2          /* .A; .B is 0xD3 ... .Z is 0xEB */

/* Function flags (qor_function_info.flags). */
#define QOR_FUNC_CHAR_RESULT 0x2u     /* the result is character; otherwise numeric */
#define QOR_FUNC_EVEN_ARGS 0x20u      /* the number of arguments must be even */
#define QOR_FUNC_ODD_ARGS 0x40u       /* the number of arguments must be odd */
#define QOR_FUNC_NIL_AS_EMPTY 0x200u  /* a nil character argument is an empty record */
#define QOR_FUNC_BY_VALUE 0x800u      /* entry gets the first numeric argument's address */
#define QOR_FUNC_BY_TEXT 0x1000u      /* entry gets the zero-terminated text of argument 1 */
#define QOR_FUNC_MARK_ARGS 0x8000u    /* every slot's kind carries QOR_ARG_MARKED */
#define QOR_FUNC_NOT_DYNAMIC 0x10000u /* needs the host's compiled code; not callable from Lua */

/* Argument type fields: three bits per argument, argument 1 lowest. */
#define QOR_ARG_TYPE_BITS 3
#define QOR_ARG_TYPE_FIELDS 10 /* fields that fit in 32 bits */
#define QOR_ARGTYPE_NUMERIC 1
#define QOR_ARGTYPE_CHARACTER 2
#define QOR_ARGTYPE_EITHER 3
#define QOR_ARGTYPE_INHERIT 0 /* this and every later argument: the type of the one before */

/* Slot kinds. */
#define QOR_ARG_NUMERIC 1
#define QOR_ARG_CHARACTER 2
/*
 * The caller is dynamic code: a character value is exact text, never a
 * blank-padded host field (so an empty text is empty, not one blank).
 */
#define QOR_ARG_MARKED 4
#define QOR_ARG_KIND_MASK 3

/* Fixed sizes callers must honour. */
#define QOR_FUNC_RESULT_SIZE 200 /* character result buffer of a function call */
#define QOR_FORMAT_OUTPUT_SIZE 256
#define QOR_FORMAT_NAME_SIZE 32 /* blank-padded routine name field */
#define QOR_FORMAT_SPEC_MAX 46  /* longest format specification text */

/* Routine information of a function or call routine. */
typedef struct qor_function_info {
    int32_t kind; /* QOR_ROUTINE_FUNCTION or QOR_ROUTINE_CALL */
    int16_t min_args;
    int16_t max_args; /* 0 or less with min_args > 0: variable */
    int32_t reserved;
    uint32_t flags; /* QOR_FUNC_* */
    uint32_t arg_types;
} qor_function_info;

/* Routine information of a format or informat. */
typedef struct qor_format_info {
    int16_t min_width;
    int16_t max_width;
    int16_t default_width; /* 0: the natural width of the value */
    int16_t reserved1;
    int16_t min_decimals;
    int16_t max_decimals;
    int16_t default_decimals;
    int16_t reserved2;
    uint32_t flags; /* QOR_FORMAT_* */
} qor_format_info;

#define QOR_FORMAT_CHARACTER 0x1u /* applies to text: the name starts with "$" */

typedef union qor_routine_info {
    qor_function_info function;
    qor_format_info format;
} qor_routine_info;

typedef int32_t qor_routine_handle;

/* A character argument or result. */
typedef struct qor_char_arg {
    size_t capacity; /* bytes available at text */
    size_t length;   /* bytes used */
    char *text;      /* arguments: read only for functions; call routines may write */
    void *reserved[2];
} qor_char_arg;

typedef struct qor_arg_slot {
    uint8_t kind; /* QOR_ARG_NUMERIC or QOR_ARG_CHARACTER, maybe | QOR_ARG_MARKED */
    uint8_t flags;
    uint16_t reserved;
    void *value; /* double *, or qor_char_arg * */
} qor_arg_slot;

/* Header of an argument vector; `count` slots follow it directly. */
typedef struct qor_arg_vector {
    void *handle; /* top-level submission handle of the caller */
    int32_t mode; /* 1 from the function bridge, 0 from a call routine caller */
    int32_t reserved1;
    void *call_site; /* per-call-site state kept by compiled code; null from Lua */
    int32_t reserved2;
    int32_t count;
} qor_arg_vector;

#define QOR_ARG_VECTOR_SIZE(count) (sizeof(qor_arg_vector) + (size_t)(count) * sizeof(qor_arg_slot))

static inline qor_arg_slot *qor_arg_slots(qor_arg_vector *vector) {
    return (qor_arg_slot *)(void *)(vector + 1);
}
static inline const qor_arg_slot *qor_arg_slots_const(const qor_arg_vector *vector) {
    return (const qor_arg_slot *)(const void *)(vector + 1);
}

/* The type of argument `index` (1-based): QOR_ARGTYPE_NUMERIC, _CHARACTER or _EITHER. */
static inline int qor_argument_type(uint32_t arg_types, int index) {
    int type = QOR_ARGTYPE_NUMERIC;
    int field_count = index < QOR_ARG_TYPE_FIELDS ? index : QOR_ARG_TYPE_FIELDS;
    for (int i = 0; i < field_count; ++i) {
        unsigned field = (arg_types >> (QOR_ARG_TYPE_BITS * i)) & 7u;
        if ((field & 3u) == 0) break; /* inherit from here on */
        type = field == 1u   ? QOR_ARGTYPE_NUMERIC
               : field == 3u ? QOR_ARGTYPE_EITHER
                             : QOR_ARGTYPE_CHARACTER;
    }
    return type;
}

/*
 * Entry point of a function or call routine. `input` is a qor_arg_vector,
 * or by flag a const double * or a zero-terminated text; `result` a double
 * or a qor_char_arg.
 */
typedef qor_status (*qor_routine_entry)(const void *input, void *result);

/*
 * Format specification request: the host splits `text` (not necessarily
 * zero-terminated, `length` bytes) into a name, width and decimals.
 */
typedef struct qor_format_spec_request {
    int32_t name_length; /* set by the host: bytes of the name before its padding */
    uint32_t spec_flags; /* set by the host: QOR_FORMAT_CHARACTER for "$" names */
    int32_t reserved[3];
    uint16_t reserved16;
    uint16_t length; /* bytes of the specification */
    const char *text;
    void *reserved_tail[12];
} qor_format_spec_request;

/*
 * Applying a format: the host writes the field of `width` bytes at the
 * start of `output` and blank-fills the rest of `output_size`. A width of
 * 0 is the format's default width.
 */
typedef struct qor_format_request {
    int32_t width;
    int32_t decimals;
    const void *value;   /* a double, or text */
    size_t value_length; /* 8 for a double */
    char *output;
    size_t output_size;
    size_t output_length; /* set by the host: bytes of the field */
    void *handle;         /* submission handle of the caller */
    void *reserved;
} qor_format_request;

/*
 * Applying an informat: the host reads the first `width` bytes of `input`
 * (all of it when width is 0 or larger than the input) into `output`: a
 * double (output_size 8), or text up to output_size bytes, its length in
 * output_length. Text that the informat cannot read gives the condition
 * QOR_INVALID_DATA and a missing value (numeric) or blanks (character).
 */
typedef struct qor_informat_request {
    int32_t width;
    int32_t decimals;
    const char *input;
    size_t input_length;
    void *output;
    size_t output_size;
    size_t output_length; /* set by the host */
    void *handle;
    void *reserved;
} qor_informat_request;

typedef struct qor_func_routines {
    /*
     * Finds a routine by name (case-insensitive; trailing blanks ignored; a
     * name of one blank is the unnamed numeric format w.d) and kind. Fills
     * *info when info is not null and *routine. Negative when not found.
     */
    qor_status (*find_routine)(void *handle, const char *name, size_t length, int32_t kind,
                               qor_routine_info *info, qor_routine_handle *routine);
    /* The entry point of a function or call routine. */
    qor_status (*routine_entry)(void *handle, qor_routine_handle routine, qor_routine_entry *entry);
    /* The routine's name as a blank-padded 32-byte field (zero after it); null when unknown. */
    const char *(*routine_name)(void *handle, qor_routine_handle routine);
    /*
     * Splits a specification such as "comma10.2", "$char12." or "best." into
     * a blank-padded 32-byte name (as written), a width and decimals. A width
     * that is not written leaves *width unchanged; a width without decimals
     * sets *decimals to -1; decimals without a width set only *decimals.
     */
    qor_status (*parse_format_spec)(qor_format_spec_request *request, char *name, int32_t *width,
                                    int32_t *decimals);
    qor_status (*apply_format_number)(qor_format_request *request, qor_routine_handle routine);
    qor_status (*apply_format_text)(qor_format_request *request, qor_routine_handle routine);
    qor_status (*apply_informat_number)(qor_informat_request *request, qor_routine_handle routine);
    qor_status (*apply_informat_text)(qor_informat_request *request, qor_routine_handle routine);
} qor_func_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_FUNC_H */
