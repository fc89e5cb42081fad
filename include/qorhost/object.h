/*
 * Host objects. An object is a block whose first word is its class record.
 * A class has seven fixed slots (ids 0 to 6, each a function and a context
 * value) and a method table by symbol id; a method id the class does not
 * know is looked up in its parent classes. Symbols are names known to the
 * host (matched without regard to case), each with a numeric id above the
 * fixed slots.
 *
 * Arguments travel as an array of records. Named arguments carry the
 * symbol id of their parameter, positional ones id 0. A method writes its
 * results into the records of its out and in-out parameters; a text it
 * writes stays valid until the next call on the same object.
 */
#ifndef QORHOST_OBJECT_H
#define QORHOST_OBJECT_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fixed slots of a class record. */
enum qor_object_slot {
    QOR_SLOT_DESCRIBE = 0,   /* reserved */
    QOR_SLOT_RELEASE = 1,    /* reserved */
    QOR_SLOT_ATTRIBUTES = 2, /* fills attribute requests (type QOR_ARG_ATTRIBUTE) */
    QOR_SLOT_WRITE = 3,      /* streams: one record, the bytes; writes back how many were taken */
    QOR_SLOT_OPTION = 4,     /* streams: two integer records, option code and value */
    QOR_SLOT_CLOSE = 5,      /* streams: no records */
    QOR_SLOT_RESERVED = 6,
    QOR_SLOT_COUNT = 7
};

/* Type codes of an argument record. */
enum qor_object_arg_type {
    QOR_ARG_NONE = 0,
    QOR_ARG_INTEGER = 3,
    QOR_ARG_FLOAT = 5,
    QOR_ARG_POINTER = 12,
    QOR_ARG_BOOLEAN = 13,
    QOR_ARG_FUNCTION = 14, /* a reference in the caller's registry */
    QOR_ARG_ATTRIBUTE = 15,
    QOR_ARG_USERDATA = 17,
    QOR_ARG_TEXT = 20
};

typedef struct qor_object_arg {
    uint16_t symbol; /* 0: positional */
    uint8_t type;    /* enum qor_object_arg_type */
    uint8_t reserved0[5];
    union {
        int32_t integer;   /* QOR_ARG_INTEGER */
        double number;     /* QOR_ARG_FLOAT */
        void *pointer;     /* QOR_ARG_POINTER, QOR_ARG_USERDATA */
        int32_t reference; /* QOR_ARG_FUNCTION */
    } value;
    int32_t boolean; /* QOR_ARG_BOOLEAN: 0 or 1 */
    uint32_t length; /* QOR_ARG_TEXT: bytes */
    uint32_t reserved1;
    char *text; /* QOR_ARG_TEXT: not zero-terminated */
} qor_object_arg;

typedef struct qor_object qor_object;

/* A fixed-slot function: gets the slot id as `method`. A looked-up method
 * gets the value of its method entry instead. */
typedef qor_status (*qor_object_method)(qor_object *object, void *context, intptr_t method,
                                        size_t count, qor_object_arg *args);

typedef struct qor_object_routines {
    /* The id of a symbol, or -1 for a name the host does not know. */
    int32_t (*symbol_id)(const char *name, size_t length);
    /* The name of a symbol (zero-terminated), or null. */
    const char *(*symbol_name)(int32_t id);
    /* Calls method `id` (a fixed slot or a looked-up method) of a live object;
     * QOR_ERR_UNKNOWN_OBJECT for anything else, QOR_ERR_UNKNOWN_METHOD when
     * no class in the chain has the method. */
    qor_status (*invoke)(qor_object *object, int32_t id, size_t count, qor_object_arg *args);
    /* Lower-cases a text in place in the session encoding. */
    void (*lowcase)(char *text, size_t length);
    /* Frees an object made by a host extension; the pointer is dead afterwards. */
    qor_status (*release)(qor_object *object);
} qor_object_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_OBJECT_H */
