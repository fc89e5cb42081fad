/*
 * XML parsing: the parser objects of the host extension "vnexml".
 *
 * The caller hands the parser its text in the host's wide characters and a
 * handler block of callbacks made with make_callback. While a parse runs the
 * parser calls them in document order:
 *   - start element: the element's name and attributes; `empty` is 1 for an
 *     element written as one self-closing tag (no end element follows it),
 *     `root` is 1 for the document's outermost element;
 *   - characters: one maximal run of text between two tags or CDATA
 *     sections, with every character and entity reference resolved; a CDATA
 *     section is a run of its own with `keep` 1, since white space written
 *     that way is meant;
 *   - end element: `root` is 1 for the outermost element.
 * Names, texts and values are wide characters, lengths in bytes.
 *
 * The parser never reads an external entity: a document that refers to one
 * is refused. A document whose entity references expand it far beyond its
 * own size (QOR_XML_MAX_AMPLIFICATION times, once past
 * QOR_XML_AMPLIFICATION_THRESHOLD bytes) is refused as well.
 */
#ifndef QORHOST_XML_H
#define QORHOST_XML_H

#include "qorhost/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The interface level both sides of a setup record agree on. */
#define QOR_XML_INTERFACE_LEVEL 25u
/* Setup flag: the text handed to parse is in wide characters. */
#define QOR_XML_WIDE_INPUT 0x80000000u

#define QOR_XML_MAX_AMPLIFICATION 50.0f
#define QOR_XML_AMPLIFICATION_THRESHOLD (1024u * 1024u)

typedef struct qor_xml_handlers qor_xml_handlers;

typedef struct qor_xml_attribute {
    const qor_wchar *name;
    size_t name_bytes;
    const qor_wchar *value;
    size_t value_bytes;
} qor_xml_attribute;

/* The functions behind the callbacks of a handler block. */
typedef void (*qor_xml_start_handler)(const qor_xml_handlers *handlers, const qor_wchar *name,
                                      size_t name_bytes, int32_t empty, int32_t root,
                                      size_t attribute_count,
                                      const qor_xml_attribute *attributes);
typedef void (*qor_xml_end_handler)(const qor_xml_handlers *handlers, int32_t root);
typedef void (*qor_xml_characters_handler)(const qor_xml_handlers *handlers, const qor_wchar *text,
                                           size_t bytes, int32_t keep);

struct qor_xml_handlers {
    qor_callback *characters;
    qor_callback *end_element;
    qor_callback *start_element;
    void *user_state; /* the caller's, passed through */
    qor_pool *pool;   /* the caller's pool for the parse */
};

typedef struct qor_xml_setup {
    uint32_t interface_level; /* QOR_XML_INTERFACE_LEVEL */
    uint32_t handler_level;   /* QOR_XML_INTERFACE_LEVEL */
    uint32_t flags;           /* QOR_XML_WIDE_INPUT */
    qor_pool *pool;           /* the parser's own blocks come from it */
    const qor_xml_handlers *handlers;
} qor_xml_setup;

typedef struct qor_xml_parser qor_xml_parser;

typedef struct qor_xml_parser_ops {
    /* Parses one whole document: 0 when it is well-formed and every
     * callback ran, a failure status otherwise. */
    qor_status (*parse)(qor_xml_parser *parser, const qor_wchar *text, size_t bytes,
                        uint32_t reserved1, uint32_t reserved2);
    void (*destroy)(qor_xml_parser *parser);
} qor_xml_parser_ops;

struct qor_xml_parser {
    const qor_xml_parser_ops *ops;
};

/* The extension's entry "create_parser": a parser, or null when the setup
 * record is not understood or memory runs out. */
typedef qor_xml_parser *(*qor_xml_create_parser)(qor_extension *ext, const qor_xml_setup *setup,
                                                 void *reserved1, void *reserved2);

#ifdef __cplusplus
}
#endif

#endif /* QORHOST_XML_H */
