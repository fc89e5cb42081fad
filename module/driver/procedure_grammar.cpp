/*
 * Describes the step's statements as constant tables for a table-driven parser. Productions mix
 * token numbers, nonterminal numbers and negated action numbers; make_tables flattens them at
 * compile time, and fill_grammar puts the addresses into the host's descriptor. The token numbers,
 * keyword order and action numbers are matched by hand, so a change to one must be carried through
 * the others.
 */
#include "driver/procedure_grammar.h"

#include <array>

namespace qor::driver {

namespace {

// Token numbers: the position of a keyword in the table, from 1.
enum Token : int16_t {
    // The gaps are keywords that no production uses, such as NAMEX at 2; they still occupy their
    // positions in the table.
    ENDJB = 1, QS = 3, EQUALS = 20, COMMAND = 21, DEBUG = 22, DEBUGACTIONS = 23, DEBUGFLOW = 24,
    DEBUGPRINT = 25, DEBUGPRINTALL = 26, DEBUGPROTOCOL = 27, INFILE = 28, LUA = 29,
    NOEXPPROCMSG = 30, PLUA = 31, RESTART = 32, RISKEXEC = 33, SRC = 34, SUBMIT = 35,
    TERMINATE = 36, VERBOSE = 37,
};

// Nonterminals, numbered from 39.
enum Nonterminal : int16_t {
    // Numbering continues after the 38 keywords. OPTION is 43 too, but action 43 appears in
    // productions as -43, so the two do not clash.
    STEP_STATEMENT = 39, PROCEDURE_STATEMENT, PROCEDURE_NAME, OPTION_LIST, OPTION,
    SCRIPT_KEYWORD, SUBMIT_STATEMENT, OPTIONAL_STRING,
};

// The length prefixes are octal: \15 before DEBUGACTIONS$ means 13 characters. A keyword inserted
// in the middle shifts the later tokens, so the enum must move with it.
constexpr unsigned char kKeywords[] =
    "\5ENDJB\5NAMEX\2QS\3INT\3NBR\10COMPOUND\3FMT\4DATE\4TIME\10DATETIME\7MISSING"
    "\10VLITERAL\7CATNAME\5QORDS\11RESERVED1\11RESERVED2\11RESERVED3\11RESERVED4\11RESERVED5"
    "\1=\7COMMAND\6DEBUG$\15DEBUGACTIONS$\12DEBUGFLOW$\13DEBUGPRINT$\16DEBUGPRINTALL$"
    "\16DEBUGPROTOCOL$\6INFILE\3LUA\15NOEXPPROCMSG$\4PLUA\7RESTART\10RISKEXEC\3SRC\6SUBMIT"
    "\11TERMINATE\10VERBOSE$\3$$$";

// Productions, each a left side and its symbols; negative numbers are actions.
struct Production {
    // The length separates real symbols from the zeros that fill the array; an empty alternative
    // has length 0.
    int16_t left;
    std::array<int16_t, 6> symbols;
    uint16_t length;
};

// OPTION_LIST recurses on its right and ends with the empty alternative, so options may come in
// any number and order. RISKEXEC shares action 45 with NOEXPPROCMSG, and DEBUGPRINTALL sets four
// debug flags but not kFlagDebug. Actions 47 and 56 stand before QS, so they are reached ahead of
// the string they concern.
constexpr Production kProductions[] = {
    {STEP_STATEMENT, {PROCEDURE_STATEMENT, ENDJB}, 2},
    {STEP_STATEMENT, {SUBMIT_STATEMENT, ENDJB}, 2},
    {PROCEDURE_STATEMENT, {-43, -44, PROCEDURE_NAME, OPTION_LIST, -46}, 5},
    {PROCEDURE_NAME, {LUA}, 1},
    {PROCEDURE_NAME, {RISKEXEC, -45}, 2},
    {PROCEDURE_NAME, {PLUA}, 1},
    {OPTION_LIST, {}, 0},
    {OPTION_LIST, {OPTION, OPTION_LIST}, 2},
    {OPTION, {SCRIPT_KEYWORD, EQUALS, -47, QS}, 4},
    {OPTION, {DEBUG, -48}, 2},
    {OPTION, {VERBOSE, -49}, 2},
    {OPTION, {DEBUGPRINT, -50}, 2},
    {OPTION, {DEBUGPROTOCOL, -51}, 2},
    {OPTION, {DEBUGFLOW, -52}, 2},
    {OPTION, {DEBUGACTIONS, -53}, 2},
    {OPTION, {NOEXPPROCMSG, -45}, 2},
    {OPTION, {RESTART, -54}, 2},
    {OPTION, {TERMINATE, -55}, 2},
    {OPTION, {DEBUGPRINTALL, -53, -52, -51, -50}, 5},
    {SCRIPT_KEYWORD, {INFILE}, 1},
    {SCRIPT_KEYWORD, {SRC}, 1},
    {SCRIPT_KEYWORD, {COMMAND}, 1},
    {SUBMIT_STATEMENT, {-11, SUBMIT, OPTIONAL_STRING, -42}, 4},
    {OPTIONAL_STRING, {}, 0},
    {OPTIONAL_STRING, {-56, QS}, 2},
};
constexpr size_t kProductionCount = sizeof kProductions / sizeof kProductions[0];

// The flattened tables the host reads.
struct Tables {
    std::array<int16_t, 64> symbols{};
    std::array<uint16_t, kProductionCount + 1> offsets{};
    std::array<uint16_t, kProductionCount> left_sides{};
};

constexpr Tables make_tables() {
    Tables t;
    uint16_t at = 0;
    for (size_t p = 0; p < kProductionCount; ++p) {
        // Production p occupies the symbols from offsets[p] up to offsets[p + 1]. The first three
        // lengths, 2, 2 and 5, give offsets 0, 2, 4 and 9; an empty production has two equal
        // offsets.
        t.offsets[p] = at;
        t.left_sides[p] = static_cast<uint16_t>(kProductions[p].left);
        for (uint16_t i = 0; i < kProductions[p].length; ++i) t.symbols[at++] = kProductions[p].symbols[i];
    }
    // The extra offset marks the end of the last production.
    t.offsets[kProductionCount] = at;
    return t;
}
constexpr Tables kTables = make_tables();
// The productions now fill 51 of the 64 places; a larger grammar needs a larger array.
static_assert(kTables.offsets[kProductionCount] <= kTables.symbols.size());

// Numbers here are the positive forms of those in the productions. An action used by a production
// needs its entry here.
constexpr qor_parse_action kActions[] = {
    {11, QOR_ACTION_BEGIN, 0},
    {42, QOR_ACTION_EVENT, kSubmitStatementEvent},
    {43, QOR_ACTION_BEGIN, 0},
    {44, QOR_ACTION_NONE, 0},
    {45, QOR_ACTION_SET_FLAG, kFlagNoExpProcMsg},
    {46, QOR_ACTION_END, 0},
    {47, QOR_ACTION_TAKE_TEXT, kTextScript},
    {48, QOR_ACTION_SET_FLAG, kFlagDebug},
    {49, QOR_ACTION_SET_FLAG, kFlagVerbose},
    {50, QOR_ACTION_SET_FLAG, kFlagDebugPrint},
    {51, QOR_ACTION_SET_FLAG, kFlagDebugProtocol},
    {52, QOR_ACTION_SET_FLAG, kFlagDebugFlow},
    {53, QOR_ACTION_SET_FLAG, kFlagDebugActions},
    {54, QOR_ACTION_SET_FLAG, kFlagRestart},
    {55, QOR_ACTION_SET_FLAG, kFlagTerminate},
    {56, QOR_ACTION_TAKE_TEXT, kTextAssignments},
};

}  // namespace

const unsigned char *keyword_table() { return kKeywords; }

// The descriptor receives pointers to static tables, so nothing is allocated or freed. The literal
// counts do not follow the tables: a new keyword changes both keyword_count and first_nonterminal,
// which is one more than it.
void fill_grammar(qor_parse_descriptor &d) {
    d.first_token = 1;
    d.first_nonterminal = 39;
    d.keyword_count = 38;
    d.symbol_limit = 59;
    d.productions = kTables.symbols.data();
    d.production_offsets = kTables.offsets.data();
    d.left_sides = kTables.left_sides.data();
    d.production_count = kProductionCount;
    d.actions = kActions;
    d.action_count = sizeof kActions / sizeof kActions[0];
    d.keywords = kKeywords;
    d.start_symbol = STEP_STATEMENT;
}

}  // namespace qor::driver
