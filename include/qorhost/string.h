/*
 * Multibyte string services of the host string extension "vnstring".
 *
 * The extension's entry point "string_handle_create" makes a string handle
 * for one encoding; every other operation hangs off the handle's routine
 * table. Operations work on position records: a text and a place in it,
 * always at the first byte of a character or at the end. Invalid byte
 * sequences are characters of one byte each, so every text has a character
 * count and no operation reads past the end of a text.
 */
#ifndef QORHOST_STRING_H
#define QORHOST_STRING_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of encoding a handle reports. */
enum qor_string_kind {
    QOR_STRING_FIXED_WIDTH = 1, /* every character takes `fixed_width` bytes */
    QOR_STRING_UTF8 = 2,
    QOR_STRING_MULTI_BYTE = 3,  /* widths follow from the lead byte */
    QOR_STRING_SHIFT_STATES = 4 /* escape sequences switch the width of what follows */
};

/* The offset of a position at the end of its text (where an empty text starts). */
#define QOR_STRING_AT_END (-9)

/* Shift states of a position record: the width of the characters in force. */
#define QOR_SHIFT_ONE_BYTE 1
#define QOR_SHIFT_TWO_BYTES 4
#define QOR_SHIFT_THREE_BYTES 12
#define QOR_SHIFT_FOUR_BYTES 13

/* Character class bits; a class test is true when the character has any bit of the mask. */
#define QOR_CLASS_UPPER 0x001u
#define QOR_CLASS_LOWER 0x002u
#define QOR_CLASS_DIGIT 0x004u
#define QOR_CLASS_SPACE 0x008u
#define QOR_CLASS_PUNCT 0x010u
#define QOR_CLASS_BLANK 0x020u
#define QOR_CLASS_CONTROL 0x040u
#define QOR_CLASS_XDIGIT 0x080u
#define QOR_CLASS_ALPHA 0x100u

typedef struct qor_string_position {
    const char *text;    /* start of the text */
    size_t total_length; /* bytes of the text */
    size_t remaining;    /* bytes from the current character to the end */
    ptrdiff_t offset;    /* byte offset of the current character, or QOR_STRING_AT_END */
    size_t index;        /* characters before the current one */
    int32_t shift_state; /* QOR_SHIFT_... in force at the current character (stateful encodings) */
    int32_t shift_set;   /* the character set designated there (stateful encodings) */
} qor_string_position;

typedef struct qor_string_handle qor_string_handle;

typedef struct qor_string_routines {
    void (*release)(qor_string_handle *handle);
    /* Sets a record over `length` bytes of `text`, at its first character. */
    void (*position)(qor_string_handle *handle, qor_string_position *pos, const char *text,
                     size_t length);
    /* Characters before the first zero byte of a zero-terminated text. */
    size_t (*char_count)(qor_string_handle *handle, const char *text);
    /* Moves n characters forward, stopping at the end. */
    void (*advance)(qor_string_handle *handle, qor_string_position *pos, size_t n);
    void (*next)(qor_string_handle *handle, qor_string_position *pos);
    /*
     * Copies n characters (fewer at the end) from the source position into
     * the target record's text, which must have room for the bytes spanned
     * plus 10; the source record is advanced past them. The copy is a text
     * of its own: in stateful encodings it opens with the escape that its
     * first character needs and ends in the initial state. Returns the
     * bytes written.
     */
    size_t (*copy_chars)(qor_string_handle *handle, qor_string_position *source,
                         qor_string_position *target, size_t n);
    /* Reverses the characters of the record's text in place; the record
     * then describes the reversed text. In stateful encodings the buffer
     * needs room for four times the text's length plus 10 bytes. */
    void (*reverse)(qor_string_handle *handle, qor_string_position *pos);
    size_t (*byte_length)(qor_string_handle *handle, const qor_string_position *pos);
    /* Case conversion in place; a character whose partner has another
     * length is left as it is, so the length never changes. */
    void (*lower)(qor_string_handle *handle, char *text, size_t length, uint32_t option);
    void (*upper)(qor_string_handle *handle, char *text, size_t length, uint32_t option);
    /* Bytes of the character at the position; 0 at the end. */
    size_t (*char_width)(qor_string_handle *handle, const qor_string_position *pos);
    /* Characters from the text position to the first occurrence of the
     * pattern's text that starts on a character, or -1. */
    ptrdiff_t (*find)(qor_string_handle *handle, const qor_string_position *text,
                      const qor_string_position *pattern);
    size_t (*char_index)(qor_string_handle *handle, const qor_string_position *pos);
    /* QOR_CLASS_ bits of the character at the position; 0 at the end. */
    uint32_t (*char_classes)(qor_string_handle *handle, const qor_string_position *pos);
} qor_string_routines;

/* What every handle shows of itself. */
struct qor_string_handle {
    const qor_string_routines *ops;
    int32_t kind;        /* enum qor_string_kind */
    int32_t fixed_width; /* bytes of a character when kind is QOR_STRING_FIXED_WIDTH */
    /* At a character start a byte below this limit is a character of one
     * byte whose classes are byte_classes[byte] (0 for stateful encodings). */
    uint32_t single_byte_limit;
    const uint16_t *byte_classes; /* 256 entries */
};

/* Entry point "string_handle_create" of "vnstring": a handle for the named
 * encoding; 0 and *out set, or a failure status. */
typedef qor_status (*qor_string_handle_create)(qor_extension *extension, const char *encoding,
                                               uint32_t flags, qor_string_handle **out);

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_STRING_H */
