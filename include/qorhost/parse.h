/*
 * The host statement parser: a procedure hands the host its grammar as
 * tables, the host reads the step's statements with it and delivers a
 * parsed statement record.
 *
 * Symbols. Terminals are keyword numbers 1 .. first_nonterminal - 1: the
 * host's generic token classes come first (QOR_TOKEN_*), then the
 * procedure's own keywords. Symbols from first_nonterminal on are
 * nonterminals. A negative symbol -n in a production is semantic action n,
 * which the host performs as the procedure's action table says.
 *
 * Keywords. `keywords` holds length-prefixed entries (a length byte, then
 * the text) in token order, ended by the entry "$$$". A keyword text ending
 * in "$" names an option keyword: the "$" is not written in programs.
 *
 * Parsing. The host parses statements of the running step, each with the
 * start symbol, until the step ends (at RUN; QUIT; the next step, or the
 * end of the program). The choice between alternatives is made on the next
 * token (the grammar must be LL(1)); a statement that does not parse is
 * reported by the host with its line and the parse status is non-zero.
 * After a statement whose action raised an event, the statement callback is
 * called; during it `read_block` may take the raw lines that follow the
 * statement.
 */
#ifndef QORHOST_PARSE_H
#define QORHOST_PARSE_H

#include <stddef.h>
#include <stdint.h>

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The host's generic token classes: terminals 1 to 19 of every grammar. */
enum qor_token_class {
    QOR_TOKEN_END = 1,      /* ";" ends the statement */
    QOR_TOKEN_NAME = 2,     /* a name that is no keyword of the grammar */
    QOR_TOKEN_QUOTED = 3,   /* a quoted string */
    QOR_TOKEN_INTEGER = 4,
    QOR_TOKEN_NUMBER = 5,
    QOR_TOKEN_COMPOUND = 6, /* a two-level name: a.b */
    QOR_TOKEN_FORMAT = 7,   /* a format name: name. or name12.3 */
    QOR_TOKEN_DATE = 8,     /* '01jan2020'd */
    QOR_TOKEN_TIME = 9,     /* '10:00't */
    QOR_TOKEN_DATETIME = 10,/* '01jan2020:10:00'dt */
    QOR_TOKEN_MISSING = 11, /* . or .A to .Z */
    QOR_TOKEN_VLITERAL = 12,/* 'name'n */
    QOR_TOKEN_CATNAME = 13, /* a three-level name */
    QOR_TOKEN_DSNAME = 14,  /* a data set name with options in parentheses */
    QOR_TOKEN_RESERVED_FIRST = 15,
    QOR_TOKEN_RESERVED_LAST = 19,
    QOR_TOKEN_CLASS_COUNT = 19
};

/* What a semantic action does. */
enum qor_action_operation {
    QOR_ACTION_NONE = 0,      /* recorded in the trace only */
    QOR_ACTION_SET_FLAG = 1,  /* flags |= argument */
    QOR_ACTION_TAKE_TEXT = 2, /* the next token's text goes to texts[argument] */
    QOR_ACTION_EVENT = 3,     /* after the statement, call the callback with event `argument` */
    QOR_ACTION_BEGIN = 4,     /* a new statement begins */
    QOR_ACTION_END = 5        /* the statement is complete */
};

typedef struct qor_parse_action {
    int32_t number;    /* the action's number n (written -n in productions) */
    uint32_t operation;/* enum qor_action_operation */
    uint32_t argument;
} qor_parse_action;

#define QOR_STATEMENT_TEXTS 8

typedef struct qor_statement_text {
    const char *text; /* zero-terminated; host-owned until the step ends; null when not given */
    size_t length;
} qor_statement_text;

/* What the parse delivers: accumulated over the step's statements. */
typedef struct qor_statement_record {
    uint32_t flags;
    uint32_t statements;  /* statements parsed */
    qor_statement_text texts[QOR_STATEMENT_TEXTS];
    char procedure_name[33]; /* as written, upper-cased, zero-terminated */
} qor_statement_record;

struct qor_parse_block;

/* Called by the parser with its block and an event code; returns 0. */
typedef int32_t (*qor_statement_callback)(struct qor_parse_block *block, int32_t event);

/* Per-step parse block: made by the prologue and attached to the task. */
typedef struct qor_parse_block {
    int16_t status;                 /* 0, or the status of a failed parse */
    int16_t ignore_callback;        /* set by the parser while a call is to be ignored */
    qor_statement_record *statement;/* null when nothing was parsed */
    qor_statement_callback callback;
    void *callback_data;            /* the procedure's own */
    uint32_t trace;                 /* trace flags of the running parse */
    uint32_t reserved;
} qor_parse_block;

/* Parse descriptor: the grammar tables of one procedure. */
typedef struct qor_parse_descriptor {
    uint32_t first_token;       /* 1 */
    uint32_t first_nonterminal; /* one past the last keyword */
    uint32_t keyword_count;     /* entries in `keywords`, the "$$$" entry included */
    uint32_t symbol_limit;      /* one past the last nonterminal */
    const int16_t *productions;         /* right-hand sides, concatenated */
    const uint16_t *production_offsets; /* production_count + 1 offsets into productions */
    const uint16_t *left_sides;         /* the nonterminal of each production */
    uint32_t production_count;
    const qor_parse_action *actions;
    uint32_t action_count;
    const unsigned char *keywords;  /* length-prefixed entries */
    uint32_t start_symbol;          /* the nonterminal every statement is parsed from */
    /* Made with make_callback before the first parse: [0] wraps the
     * statement callback, [1] a trace writer, void (*)(const char *line),
     * that receives each trace line while a trace is on. */
    qor_callback *callbacks[2];
    void *work;                     /* the parser work object */
} qor_parse_descriptor;

/* Trace flags of parse_statements. */
#define QOR_TRACE_SEMANTIC 1u
#define QOR_TRACE_SYNTAX 2u

typedef struct qor_parse_routines {
    /*
     * The standard procedure prologue: allocates a zero-filled parse block
     * from the kernel pool and attaches it to the task (task->parse_block).
     */
    qor_status (*prologue)(void);
    /* A host setting's text (such as "DEBUG"), or null when unset. */
    const char *(*setting)(const char *name);
    /* A parser work object for a descriptor; null without memory. */
    void *(*parser_work)(void);
    qor_status (*parse_statements)(qor_parse_descriptor *descriptor, qor_parse_block *block,
                                   uint32_t trace, int32_t reserved1, int32_t reserved2,
                                   int32_t reserved3);
    /*
     * Reads the raw lines after the statement just parsed up to a line that
     * holds "ENDSUBMIT;" (that line is consumed, not returned). The lines
     * never pass through the macro processor. The text stays valid until
     * the step ends. 0, or a failure status (no ENDSUBMIT before the end).
     */
    qor_status (*read_block)(const char **text, size_t *length);
    /* Writes numbered host message `number` of `group` to the log. */
    void (*message)(int32_t group, int32_t number);
    /* Upper-cases text in place by the session encoding's rules. */
    void (*upcase)(char *text, size_t length);
    /* Non-zero when national-language rules apply to upper-casing. */
    uint32_t (*nls_upcase)(void);
} qor_parse_routines;

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_PARSE_H */
