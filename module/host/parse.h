// Host statement parser wrappers: prologue, settings, parsing, raw blocks.
#pragma once

#include "host/kernel_access.h"
#include "qorhost/parse.h"

namespace qor::host {

inline qor_status host_procedure_prologue() {
    return use(QOR_FAMILY_PARSE)->parse->prologue();
}

// The name goes without a length, so it has to end with a null character.
inline const char *host_setting(const char *name) {
    return use(QOR_FAMILY_PARSE)->parse->setting(name);
}

inline void *host_parser_work() {
    return use(QOR_FAMILY_PARSE)->parse->parser_work();
}

// The last three arguments are fixed at 0, which leaves trace as the one switch open to callers.
inline qor_status host_parse_statements(qor_parse_descriptor *descriptor, qor_parse_block *block,
                                        uint32_t trace) {
    return use(QOR_FAMILY_PARSE)->parse->parse_statements(descriptor, block, trace, 0, 0, 0);
}

// The block comes back as a pointer and length with no caller buffer, so copy it if it must
// outlive later parser calls.
inline qor_status host_read_block(const char **text, size_t *length) {
    return use(QOR_FAMILY_PARSE)->parse->read_block(text, length);
}

inline void host_parse_message(int32_t group, int32_t number) {
    use(QOR_FAMILY_PARSE)->parse->message(group, number);
}

// Works in place, so the text must be writable.
inline void host_upcase(char *text, size_t length) {
    use(QOR_FAMILY_PARSE)->parse->upcase(text, length);
}

inline uint32_t host_nls_upcase() {
    return use(QOR_FAMILY_PARSE)->parse->nls_upcase();
}

}  // namespace qor::host
