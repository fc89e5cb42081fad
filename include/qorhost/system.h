/*
 * System services: the environment, the clock, the host's release, user and
 * unique identifiers, IEEE 754 conversion, the native stack and the abort of
 * a session.
 */
#ifndef QORHOST_SYSTEM_H
#define QORHOST_SYSTEM_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Width of the host's release text (blank-padded). */
#define QOR_RELEASE_TEXT_SIZE 8
/* User identities and unique identifiers are 16 bytes; their texts are 32
 * hexadecimal digits and the 36 characters 8-4-4-4-12. */
#define QOR_IDENTITY_SIZE 16
#define QOR_IDENTITY_TEXT_SIZE 32
#define QOR_UUID_SIZE 16
#define QOR_UUID_TEXT_SIZE 36
/* The IEEE 754 form of a number: 8 bytes, most significant first. */
#define QOR_IEEE_SIZE 8

/* Receives the text of one native stack frame (not zero-terminated). */
typedef void (*qor_stack_frame_writer)(void *context, const char *text, size_t length);

typedef struct qor_system_routines {
    /*
     * Copies an environment variable's value into `buffer` and sets *length
     * to the value's full length. 0 when the value fit; QOR_ERR_BUFFER_TOO_SMALL
     * when it is longer than `size` (nothing copied: ask again with a buffer
     * of *length bytes); QOR_ERR_ENV_NOT_SET when the variable is not set.
     */
    qor_status (*getenv)(const char *name, size_t name_length, char *buffer, size_t size,
                         size_t *length);

    /* Today's local date as year, month (1-12) and day (1-31). */
    void (*date_parts)(int32_t *year, int32_t *month, int32_t *day);
    /* The local time of day in whole seconds since midnight. */
    int64_t (*time_value)(void);
    /* Today's local date as a host date value: days since 1 January 1960. */
    double (*today)(void);
    /* The host's release, blank-padded to QOR_RELEASE_TEXT_SIZE bytes. */
    void (*release_text)(char *text);

    /* The identity of the user running the session (QOR_IDENTITY_SIZE bytes). */
    void (*user_identity)(uint8_t *identity);
    /* The identity as QOR_IDENTITY_TEXT_SIZE hexadecimal digits (upper case);
     * QOR_ERR_BAD_ARGUMENT when `size` is smaller. */
    qor_status (*identity_to_text)(const uint8_t *identity, char *text, size_t size);
    /* A new random (version 4) unique identifier; QOR_ERR_NO_RANDOM_SOURCE
     * when the system's random source cannot be read. */
    qor_status (*uuid_create)(uint8_t *uuid);
    /* QOR_UUID_TEXT_SIZE characters, lower-case hexadecimal 8-4-4-4-12. */
    qor_status (*uuid_to_text)(const uint8_t *uuid, char *text);

    /*
     * A number's IEEE 754 form, most significant byte first. Sizes 1 to 8
     * keep the leading `size` bytes (a shorter form drops low mantissa
     * bits); other sizes write nothing. `flags` is reserved (0). Missing
     * values keep their bit pattern.
     */
    void (*to_ieee)(double value, uint8_t *bytes, size_t size, int32_t flags);
    /* The number `length` (1 to 8) bytes hold in that form, the missing
     * bytes taken as zero; a missing value for any other length. */
    double (*from_ieee)(const uint8_t *bytes, size_t length, int32_t flags);

    /*
     * Ends the host session at once, on the running step's request: the
     * rest of the program is not run and the qor command exits with `code`
     * (values outside 0..255 exit with 255). `flag` non-zero writes an error
     * line saying so; 0 a note. Does not return.
     */
    void (*abort)(int32_t code, int32_t flag);

    /*
     * Walks the native call stack from the innermost frame (this routine
     * itself is frame 0): skips `skip` frames, then hands at most `depth`
     * frames' texts to `writer`, innermost first. Returns the number of
     * frames handed over. Frames are named "symbol+0xOFFSET [module]", or
     * "0xOFFSET [module]" when the module exports no name for them.
     */
    int32_t (*walk_native_stack)(int32_t depth, int32_t skip, qor_stack_frame_writer writer,
                                 void *context);
} qor_system_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_SYSTEM_H */
