// The host statement parser driven by a procedure grammar of the shape the
// Lua procedure hands over: keywords, productions with semantic actions, an
// action table, and a SUBMIT statement whose raw code block a callback reads.
#include <string>
#include <vector>

#include "lang_fixture.h"
#include "qorhost/parse.h"
#include "qorhost/status.h"

namespace qor::lang::testing {

namespace {

// Keywords 1 to 19 are the host's classes, then "=" and the procedure's words.
const unsigned char kKeywords[] =
    "\5ENDJB\5NAMEX\2QS\3INT\3NBR\10COMPOUND\3FMT\4DATE\4TIME\10DATETIME\7MISSING\10VLITERAL"
    "\7CATNAME\5QORDS\11RESERVED1\11RESERVED2\11RESERVED3\11RESERVED4\11RESERVED5"
    "\1=\7COMMAND\6DEBUG$\15DEBUGACTIONS$\12DEBUGFLOW$\13DEBUGPRINT$\16DEBUGPRINTALL$"
    "\16DEBUGPROTOCOL$\6INFILE\3LUA\15NOEXPPROCMSG$\4PLUA\7RESTART\10RISKEXEC\3SRC\6SUBMIT"
    "\11TERMINATE\10VERBOSE$\3$$$";

// Symbol numbers shared by the rules, the actions and the descriptor. Values up to 37 are
// positions in kKeywords counted from 1, so = is 20 and VERBOSE$ is 37; moving a keyword means
// renumbering here. The table's last entry is number 38, which is why the nonterminals start at
// 39. LIMIT follows the last of them and is 47.
enum : int16_t {
    END = 1,
    QS = 3,
    EQ = 20,
    COMMAND = 21,
    DEBUG = 22,
    DACTIONS = 23,
    DFLOW = 24,
    DPRINT = 25,
    DPRINTALL = 26,
    DPROTOCOL = 27,
    INFILE = 28,
    LUA = 29,
    NOEXP = 30,
    PLUA = 31,
    RESTART = 32,
    RISKEXEC = 33,
    SRC = 34,
    SUBMIT = 35,
    TERMINATE = 36,
    VERBOSE = 37,
    STEP = 39,
    PROCSTMT,
    PROCNAME,
    OPTLIST,
    OPTION,
    SCRIPTKW,
    OPTQS,
    SUBMITSTMT,
    LIMIT
};

// Right-hand sides, one production per row.
const std::vector<std::vector<int16_t>> kRules = {
    /* 0 */ {PROCSTMT, END},
    /* 1 */ {SUBMITSTMT, END},
    /* 2 */ {-43, -44, PROCNAME, OPTLIST, -46},
    /* 3 */ {LUA},
    /* 4 */ {RISKEXEC, -45},
    /* 5 */ {PLUA},
    /* 6 */ {},
    /* 7 */ {OPTION, OPTLIST},
    /* 8 */ {SCRIPTKW, EQ, -47, QS},
    /* 9 */ {DEBUG, -48},
    /* 10 */ {VERBOSE, -49},
    /* 11 */ {DPRINT, -50},
    /* 12 */ {DPROTOCOL, -51},
    /* 13 */ {DFLOW, -52},
    /* 14 */ {DACTIONS, -53},
    /* 15 */ {NOEXP, -45},
    /* 16 */ {RESTART, -54},
    /* 17 */ {TERMINATE, -55},
    /* 18 */ {DPRINTALL, -53, -52, -51, -50},
    /* 19 */ {INFILE},
    /* 20 */ {SRC},
    /* 21 */ {COMMAND},
    /* 22 */ {-56, QS},
    /* 23 */ {},
    /* 24 */ {-11, SUBMIT, OPTQS, -42},
};
// The nonterminal that each row of kRules expands, in the same order, so a row added there needs
// an entry at the same place here. Rows 6 and 7 both belong to OPTLIST: one is empty and the other
// is an OPTION followed by OPTLIST again, which is how any number of options can follow the
// procedure name.
const uint16_t kLeft[] = {STEP,     STEP,   PROCSTMT, PROCNAME,  PROCNAME, PROCNAME, OPTLIST,
                          OPTLIST,  OPTION, OPTION,   OPTION,    OPTION,   OPTION,   OPTION,
                          OPTION,   OPTION, OPTION,   OPTION,    OPTION,   SCRIPTKW, SCRIPTKW,
                          SCRIPTKW, OPTQS,  OPTQS,    SUBMITSTMT};

// Each flag is a separate bit, so the options of one statement add up in a single word. The
// actions below carry these values and the test step reads the sum from the statement record.
enum Flags : uint32_t {
    F_DEBUG = 1,
    F_VERBOSE = 2,
    F_PRINT = 4,
    F_PROTOCOL = 8,
    F_FLOW = 16,
    F_ACTIONS = 32,
    F_NOEXP = 64,
    F_RESTART = 128,
    F_TERMINATE = 256
};

// A negative number in kRules runs the action with that number: -50 in row 11 is action 50, which
// sets F_PRINT. The sign keeps actions apart from tokens, since -11 is an action while 11 would be
// the keyword MISSING. For TAKE_TEXT the third value is the slot in the statement's texts: 0 for
// the script name and 1 for the string after SUBMIT. TAKE_TEXT stands before the QS whose text it
// takes.
const qor_parse_action kActions[] = {
    {43, QOR_ACTION_BEGIN, 0},
    {44, QOR_ACTION_NONE, 0},
    {45, QOR_ACTION_SET_FLAG, F_NOEXP},
    {46, QOR_ACTION_END, 0},
    {47, QOR_ACTION_TAKE_TEXT, 0},
    {48, QOR_ACTION_SET_FLAG, F_DEBUG},
    {49, QOR_ACTION_SET_FLAG, F_VERBOSE},
    {50, QOR_ACTION_SET_FLAG, F_PRINT},
    {51, QOR_ACTION_SET_FLAG, F_PROTOCOL},
    {52, QOR_ACTION_SET_FLAG, F_FLOW},
    {53, QOR_ACTION_SET_FLAG, F_ACTIONS},
    {54, QOR_ACTION_SET_FLAG, F_RESTART},
    {55, QOR_ACTION_SET_FLAG, F_TERMINATE},
    {56, QOR_ACTION_TAKE_TEXT, 1},
    {11, QOR_ACTION_BEGIN, 0},
    {42, QOR_ACTION_EVENT, 41},
};

// What one step of the test procedure saw.
struct Seen {
    // The parser's return value and the status left in the block are kept apart, because they
    // differ: a syntax error gives QOR_ERR_SYNTAX here and 3000 in block_status.
    qor_status parse_status = 0;
    int16_t block_status = 0;
    uint32_t flags = 0;
    std::string script, assignments, block, name;
    // Tells a block that was read but is empty from one that was never read.
    bool has_block = false;
    qor_status read_status = 0;
};
// One entry for each run of the test step, in order. It is global because the step and its
// callback are plain functions with no argument for test state. The callback writes into the last
// entry while the step that added it is still parsing.
std::vector<Seen> seen;

// Flattens kRules into one array of symbols plus offsets, the form the descriptor takes. Rule i
// covers offsets[i] up to but not including offsets[i + 1], so there is one offset more than there
// are rules. The first rows give 0, 2, 4, 9, 10, 12, 13, 13; the repeated 13 is the empty row 6.
struct Tables {
    std::vector<int16_t> productions;
    std::vector<uint16_t> offsets{0};
    Tables() {
        for (const auto &rule : kRules) {
            productions.insert(productions.end(), rule.begin(), rule.end());
            offsets.push_back(static_cast<uint16_t>(productions.size()));
        }
        productions.push_back(0);  // keeps the table non-empty past the last rule
    }
};

// Runs from inside parse_statements when action 42, at the end of the SUBMIT rule, raises event
// 41. The raw block has to be read at this point, because the lines after SUBMIT are not
// statements. The text is copied by its length into the current entry. The read status is recorded
// rather than returned, so a failed read reaches the host some other way than through this result.
int32_t on_statement(qor_parse_block *, int32_t event) {
    if (event != 41) return 0;
    const char *text = nullptr;
    size_t length = 0;
    Seen &s = seen.back();
    s.read_status = kernel::Host::current().kernel().parse->read_block(&text, &length);
    if (s.read_status == QOR_OK) {
        s.block.assign(text, length);
        s.has_block = true;
    }
    return 0;
}

// Plays the part of a procedure: it opens the step with prologue, fills a descriptor from the
// tables above, lets the host parse, then copies what the statement record holds into seen. The
// entry is added first, so a step that fails early still counts. The status of the block is
// returned to the host, and the tests find it again in SYSERR.
int32_t lua_like_step(const ProcedureCall &) {
    // Static, so the vectors are built once and the pointers put into the descriptor stay valid
    // after this call returns.
    static Tables tables;
    const qor_parse_routines *parse = kernel::Host::current().kernel().parse;
    seen.emplace_back();
    if (parse->prologue() != QOR_OK) return 1012;
    auto *block = static_cast<qor_parse_block *>(kernel::Host::current().task().parse_block);
    // Must be set before parse_statements, since the SUBMIT event is raised during that call.
    block->callback = on_statement;
    uint32_t trace = 0;
    // An unset DEBUG gives null and leaves trace at 0. The text is put in upper case and searched
    // by parts, so "syn,sem" turns on both traces.
    if (const char *debug = parse->setting("DEBUG")) {
        std::string upper = kernel::upper_name(debug);
        if (upper.find("SYN") != std::string::npos) trace |= QOR_TRACE_SYNTAX;
        if (upper.find("SEM") != std::string::npos) trace |= QOR_TRACE_SEMANTIC;
    }
    qor_parse_descriptor d{};
    // These four values split the symbol numbers: tokens are 1 to 38 and nonterminals are 39 to
    // 46, one below symbol_limit. They have to agree with the enum and with the number of entries
    // in kKeywords.
    d.first_token = 1;
    d.first_nonterminal = 39;
    d.keyword_count = 38;
    d.symbol_limit = LIMIT;
    d.productions = tables.productions.data();
    d.production_offsets = tables.offsets.data();
    d.left_sides = kLeft;
    d.production_count = static_cast<uint32_t>(kRules.size());
    d.actions = kActions;
    d.action_count = sizeof kActions / sizeof kActions[0];
    d.keywords = kKeywords;
    d.start_symbol = STEP;
    d.work = parse->parser_work();
    // The reference is the entry the callback also writes to through seen.back(). It stays valid
    // as long as nothing is added to seen during the parse.
    Seen &s = seen.back();
    s.parse_status = parse->parse_statements(&d, block, trace, 0, 0, 0);
    s.block_status = block->status;
    // The record is read only if the parser left one. A text slot with a null pointer leaves its
    // string empty, which is how an option that was not given shows up in the tests.
    if (block->statement) {
        s.flags = block->statement->flags;
        s.name = block->statement->procedure_name;
        const qor_statement_text &script = block->statement->texts[0];
        const qor_statement_text &assignments = block->statement->texts[1];
        if (script.text) s.script.assign(script.text, script.length);
        if (assignments.text) s.assignments.assign(assignments.text, assignments.length);
    }
    return block->status;
}

// Registers the same step under three names, so any difference between the procedures comes from
// the grammar rows that match the name. The constructor empties seen, since entries of an earlier
// test would otherwise upset the counts and indexes.
class StatementParserTest : public LangTest {
  protected:
    StatementParserTest() {
        seen.clear();
        for (const char *name : {"LUA", "PLUA", "RISKEXEC"})
            language().procedures().add(name, lua_like_step);
    }
};

}  // namespace

TEST_F(StatementParserTest, OptionsReachTheStatementRecord) {
    run("proc lua infile='my.module' restart verbose debugprintall;\nrun;\n"
        "proc plua src=\"other\" terminate debug noexpprocmsg;\nrun;\n"
        "proc riskexec command='third';\nrun;\n");
    ASSERT_EQ(seen.size(), 3u) << log_text();
    EXPECT_EQ(seen[0].parse_status, QOR_OK);
    // RESTART and VERBOSE give 128 + 2, and DEBUGPRINTALL runs four actions for 32 + 16 + 8 + 4,
    // so the word is 190. F_DEBUG stays off because row 18 does not include action 48.
    EXPECT_EQ(seen[0].flags, F_RESTART | F_VERBOSE | F_PRINT | F_PROTOCOL | F_FLOW | F_ACTIONS);
    EXPECT_EQ(seen[0].script, "my.module");
    EXPECT_EQ(seen[0].name, "LUA");
    EXPECT_EQ(seen[1].flags, F_TERMINATE | F_DEBUG | F_NOEXP);
    // SRC, INFILE and COMMAND all pass through SCRIPTKW, so whichever keyword is used, the string
    // lands in text slot 0.
    EXPECT_EQ(seen[1].script, "other");
    EXPECT_EQ(seen[1].name, "PLUA");
    EXPECT_EQ(seen[2].flags, F_NOEXP);  // the name RISKEXEC records it too
    EXPECT_EQ(seen[2].script, "third");
    EXPECT_FALSE(seen[2].has_block);
    EXPECT_EQ(macro("SYSERR"), "0");
}

TEST_F(StatementParserTest, TheSubmitBlockArrivesRawWithItsString) {
    // The block mixes macro triggers, comment marks and quotes that would have an effect in
    // ordinary code. The closing line is indented, in mixed case and has a blank before its
    // semicolon, and must still be recognised.
    run("%let x = macro value;\n"
        "proc lua;\n"
        "submit 'a = \"&x\"';\n"
        "local s = string.format(\"%d%%\", 5) -- &x %let y = 1;\n"
        "if a && b then print('%macro &&x') end\n"
        "\n"
        "  EndSubmit ;\n"
        "run;\n"
        "%put y=&y;\n");
    ASSERT_EQ(seen.size(), 1u) << log_text();
    EXPECT_EQ(seen[0].parse_status, QOR_OK) << log_text();
    EXPECT_EQ(seen[0].assignments, "a = \"&x\"");  // single quotes: not resolved
    // The block keeps its line ends and the blank line, and stops before the line that holds
    // EndSubmit.
    EXPECT_EQ(seen[0].block,
              "local s = string.format(\"%d%%\", 5) -- &x %let y = 1;\n"
              "if a && b then print('%macro &&x') end\n"
              "\n");
    EXPECT_EQ(find("Apparent symbolic reference X"), -1) << log_text();
    EXPECT_TRUE(logged("y=&y")) << log_text();  // the %let inside the block never ran
}

TEST_F(StatementParserTest, ARunOnTheEndsubmitLineEndsTheStep) {
    // What follows ENDSUBMIT on its line is read as statements again, so run ends the step there
    // and the %put after it still executes.
    run("proc lua;\nsubmit;\nprint(1)\nendsubmit; run; %put next;\nproc lua terminate; proc lua "
        "restart;\n");
    ASSERT_EQ(seen.size(), 3u) << log_text();
    EXPECT_EQ(seen[0].block, "print(1)\n");
    EXPECT_EQ(seen[1].flags, F_TERMINATE);  // ended by the next PROC, without RUN
    EXPECT_EQ(seen[2].flags, F_RESTART);
    EXPECT_LT(find("next"), find("next") + 1);
    EXPECT_TRUE(logged("next"));
}

TEST_F(StatementParserTest, ASyntaxErrorEndsTheStepAndSkipsItsBlock) {
    // Both blocks hold text that would cause trouble as statements: semicolons, macro triggers
    // and, in the second, a quote that is never closed. The host has to skip each up to its
    // ENDSUBMIT although the statement before it failed.
    run("proc lua restart bogus;\nsubmit;\nthis; is 'not a' statement %d &x;\nendsubmit;\nrun;\n"
        "proc lua;\nsubmit 'x' junk;\nraw %d &x; 'text\nendsubmit;\nrun;\n"
        "%put syserr=&syserr;\nproc lua verbose;\nrun;\n");
    ASSERT_EQ(seen.size(), 3u) << log_text();
    EXPECT_EQ(seen[0].parse_status, QOR_ERR_SYNTAX);
    EXPECT_EQ(seen[0].block_status, 3000);
    // The list is what can start another option or end the statement, in the order of the keyword
    // numbers. Names stored with a trailing $ in the table are shown without it.
    EXPECT_TRUE(
        logged("ERROR: Line 1: Syntax error in the LUA statement at 'bogus': expected ';', "
               "COMMAND, DEBUG, DEBUGACTIONS, DEBUGFLOW, DEBUGPRINT, DEBUGPRINTALL, "
               "DEBUGPROTOCOL, INFILE, NOEXPPROCMSG, RESTART, SRC, TERMINATE or VERBOSE."))
        << log_text();
    EXPECT_EQ(find("not valid"), -1) << log_text();  // the block was not read as statements
    EXPECT_EQ(find("Apparent"), -1) << log_text();
    EXPECT_EQ(seen[1].block_status, 3000);
    EXPECT_NE(find("ERROR: Line 7: Syntax error in the LUA statement at 'junk': expected ';'."), -1)
        << log_text();
    EXPECT_FALSE(seen[1].has_block);
    EXPECT_TRUE(logged("syserr=3000")) << log_text();
    // A good step after two failed ones parses normally and sets SYSERR back to 0.
    EXPECT_EQ(seen[2].flags, F_VERBOSE);
    EXPECT_EQ(macro("SYSERR"), "0");
}

TEST_F(StatementParserTest, AMacroCanGenerateAStepWithARawBlock) {
    // The parameter n appears both inside the block and in the %put after it. It must stay as &n
    // in the block, yet be resolved in the %put.
    run("%macro gen(n);\n"
        "proc lua;\n"
        "submit;\n"
        "print(string.format('%d &n', &&x))\n"
        "endsubmit;\n"
        "run;\n"
        "%put generated &n;\n"
        "%mend;\n"
        "%gen(1)\n%gen(2)\n");
    ASSERT_EQ(seen.size(), 2u) << log_text();
    EXPECT_EQ(seen[0].block, "print(string.format('%d &n', &&x))\n");
    // The two calls pass 1 and 2, so the blocks can be equal only if &n was left alone in both.
    EXPECT_EQ(seen[1].block, seen[0].block);
    EXPECT_LT(find("generated 1"), find("generated 2"));
    EXPECT_GE(find("generated 1"), 0) << log_text();
}

TEST_F(StatementParserTest, ABlockWithoutEndsubmitFails) {
    // Without ENDSUBMIT the run line is just more block text, so the reader goes on to the end of
    // the input.
    run("proc lua;\nsubmit;\nprint(1)\nrun;\n");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].read_status, QOR_ERR_BLOCK_NOT_ENDED);
    // The callback returned 0 in spite of the failed read, so the host itself put the error into
    // the block.
    EXPECT_EQ(seen[0].block_status, 3000);
    EXPECT_NE(find("ERROR: Line 2: The code block after the SUBMIT statement on this line is not "
                   "ended by a "
                   "line holding ENDSUBMIT;."),
              -1)
        << log_text();
    EXPECT_EQ(macro("SYSERR"), "3000");
}

TEST_F(StatementParserTest, TheDebugSettingTurnsOnTraces) {
    std::string error;
    language().options().set("DEBUG", "syn,sem", error);
    run("proc lua terminate;\nrun;\n");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(find("SYN: line 1: TERMINATE matched by 'terminate'"), -1) << log_text();
    // TERMINATE matches row 17, whose action 55 sets F_TERMINATE, and that is 256.
    EXPECT_NE(find("SEM: action 55 SET_FLAG 256"), -1) << log_text();
    EXPECT_EQ(seen[0].flags, F_TERMINATE);
}

TEST_F(StatementParserTest, ABrokenGrammarIsRefused) {
    // Returns the failing block status only when the parser answers QOR_ERR_BAD_GRAMMAR and 0
    // otherwise, so SYSERR 3000 below also proves which status came back.
    language().procedures().add("BROKEN", [](const ProcedureCall &) -> int32_t {
        const qor_parse_routines *parse = kernel::Host::current().kernel().parse;
        parse->prologue();
        auto *block = static_cast<qor_parse_block *>(kernel::Host::current().task().parse_block);
        qor_parse_descriptor d{};  // no tables at all
        d.first_nonterminal = 39;
        d.symbol_limit = 40;
        d.start_symbol = 39;
        return parse->parse_statements(&d, block, 0, 0, 0, 0) == QOR_ERR_BAD_GRAMMAR ? block->status
                                                                                     : 0;
    });
    // The extra statement belongs to the refused step. The %put behind it shows that the session
    // goes on.
    run("proc broken; something;\nrun;\n%put after;\n");
    EXPECT_NE(find("The statement grammar of procedure BROKEN cannot be used: a table is missing."),
              -1)
        << log_text();
    EXPECT_EQ(macro("SYSERR"), "3000");
    EXPECT_TRUE(logged("after"));
}

TEST_F(StatementParserTest, AGrammarThatIsNotLL1IsRefused) {
    // Two alternatives of the statement both begin with the keyword LUA.
    static const int16_t productions[] = {LUA, END, LUA, RESTART, END};
    // Rule 0 covers entries 0 and 1, and rule 1 covers entries 2 to 4. The arrays are static so
    // that the lambda can use them without capturing anything.
    static const uint16_t offsets[] = {0, 2, 5};
    static const uint16_t left[] = {STEP, STEP};
    language().procedures().add("AMBIGUOUS", [](const ProcedureCall &) -> int32_t {
        const qor_parse_routines *parse = kernel::Host::current().kernel().parse;
        parse->prologue();
        auto *block = static_cast<qor_parse_block *>(kernel::Host::current().task().parse_block);
        qor_parse_descriptor d{};
        d.first_token = 1;
        d.first_nonterminal = 39;
        d.keyword_count = 38;
        // STEP is the one nonterminal here, so the limit is 40. No actions are supplied, and none
        // are needed, because the rules hold no negative entries.
        d.symbol_limit = STEP + 1;
        d.productions = productions;
        d.production_offsets = offsets;
        d.left_sides = left;
        d.production_count = 2;
        d.keywords = kKeywords;
        d.start_symbol = STEP;
        return parse->parse_statements(&d, block, 0, 0, 0, 0) == QOR_ERR_BAD_GRAMMAR ? block->status : 0;
    });
    run("proc ambiguous;\nrun;\n");
    EXPECT_NE(find("The statement grammar of procedure AMBIGUOUS cannot be used: productions 0 and 1 of "
                   "nonterminal 39 both start with LUA (the grammar is not LL(1))."),
              -1)
        << log_text();
    EXPECT_EQ(macro("SYSERR"), "3000");
}

TEST_F(StatementParserTest, RoutinesOutsideAStepRefuse) {
    const qor_parse_routines *parse = kernel().parse;
    // With no procedure running, the routines that work on a step answer QOR_ERR_NO_STEP, while
    // setting and upcase can still be called.
    EXPECT_EQ(parse->prologue(), QOR_ERR_NO_STEP);
    const char *text;
    size_t length;
    EXPECT_EQ(parse->read_block(&text, &length), QOR_ERR_NO_STEP);
    EXPECT_EQ(parse->setting("DEBUG"), nullptr);
    // An unknown name gives null just as an unset one does, so a caller cannot tell the two apart.
    EXPECT_EQ(parse->setting("NOSUCH"), nullptr);
    char word[] = "abc";
    parse->upcase(word, 3);
    EXPECT_STREQ(word, "ABC");
}

}  // namespace qor::lang::testing
