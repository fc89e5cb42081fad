// The statements of a PROC LUA step as grammar tables for the host's
// statement parser, and the flags and texts the parse delivers.
#pragma once

#include <cstdint>

#include "qorhost/parse.h"

namespace qor::driver {

// Flags of the parsed statement record.
enum StatementFlag : uint32_t {
    kFlagDebug = 1u << 0,
    kFlagVerbose = 1u << 1,
    kFlagDebugPrint = 1u << 2,
    kFlagDebugProtocol = 1u << 3,
    kFlagDebugFlow = 1u << 4,
    kFlagDebugActions = 1u << 5,
    kFlagNoExpProcMsg = 1u << 6,
    kFlagRestart = 1u << 7,
    kFlagTerminate = 1u << 8,
};

// Texts of the parsed statement record.
enum StatementText : uint32_t {
    kTextScript = 0,      // INFILE=, SRC= or COMMAND=
    kTextAssignments = 1, // the SUBMIT statement's quoted string
};

// The event the parser raises at the end of a SUBMIT statement.
constexpr int32_t kSubmitStatementEvent = 41;

// Fills a descriptor with the procedure's grammar (the template values and
// the addresses of the static tables).
void fill_grammar(qor_parse_descriptor &descriptor);

// The keyword table: 38 length-prefixed entries, ended by "$$$".
const unsigned char *keyword_table();

}  // namespace qor::driver
