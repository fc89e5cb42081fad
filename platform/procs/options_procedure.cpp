// PROC OPTIONS: lists the system options (or one of them) to the listing.
// Its statement is read by the host statement parser from the grammar
// tables below, as any procedure's:
//
//   OPTIONS [OPTION = name] ;

#include <cstdio>
#include <string>

#include "kernel/names.h"
#include "lang/language.h"
#include "procs/host_procedures.h"
#include "procs/listing_page.h"
#include "qorhost/parse.h"
#include "qorhost/status.h"

namespace qor::procs {

using lang::Language;
using lang::OptionTable;

namespace {

// The terminal values 20 to 22 are the positions, counted from 1, of "=", OPTION and OPTIONS in
// kKeywords below. Adding or moving a keyword means renumbering them, together with keyword_count.
enum : int16_t {
    kEquals = 20,
    kOption = 21,
    kOptions = 22,
    kFirstNonterminal = 23,
    kStatement = 23,
    kProcedureStatement = 24,
    kOptionList = 25,
    kOptionItem = 26,
    kSymbolLimit = 27,
};

constexpr int16_t kTakeName = 1;  // action: the option name goes to texts[0]

// Each word is preceded by its length as an octal escape, so \10 is 8 for COMPOUND and \11 is 9
// for RESERVED1.
const unsigned char kKeywords[] =
    "\5ENDJB\5NAMEX\2QS\3INT\3NBR\10COMPOUND\3FMT\4DATE\4TIME\10DATETIME\7MISSING\10VLITERAL"
    "\7CATNAME\5QORDS\11RESERVED1\11RESERVED2\11RESERVED3\11RESERVED4\11RESERVED5"
    "\1=\6OPTION\7OPTIONS\3$$$";

// The right-hand sides lie end to end. The negative entry is an action number rather than a
// symbol, placed just before the name token it applies to.
const int16_t kProductions[] = {
    kProcedureStatement, QOR_TOKEN_END,  // statement
    kOptions, kOptionList,               // procedure statement
    kOptionItem, kOptionList,            // option list
    /* empty option list */
    kOption, kEquals, -kTakeName, QOR_TOKEN_NAME,  // option item
};
// Production i runs from entry i up to entry i + 1. The repeated 6 makes the fourth production
// empty, which ends the option list, and the last one covers entries 6 to 9.
const uint16_t kOffsets[] = {0, 2, 4, 6, 6, 10};
const uint16_t kLeftSides[] = {kStatement, kProcedureStatement, kOptionList, kOptionList,
                               kOptionItem};
const qor_parse_action kActions[] = {{kTakeName, QOR_ACTION_TAKE_TEXT, 0}};

}  // namespace

// Parses the statement with the tables above, then prints one option or all of them. A failed
// prologue or an unknown option returns kStepFailed; a parse failure returns the status held in
// the parse block.
int32_t run_options_procedure(const lang::ProcedureCall &call) {
    Language &language = Language::current();
    const qor_kernel &k = language.host().kernel();
    if (k.parse->prologue() != QOR_OK) return kStepFailed;
    auto *block = static_cast<qor_parse_block *>(language.host().task().parse_block);
    qor_parse_descriptor d{};
    d.first_token = 1;
    d.first_nonterminal = kFirstNonterminal;
    d.keyword_count = 23;
    d.symbol_limit = kSymbolLimit;
    d.productions = kProductions;
    d.production_offsets = kOffsets;
    d.left_sides = kLeftSides;
    d.production_count = 5;
    d.actions = kActions;
    d.action_count = 1;
    d.keywords = kKeywords;
    d.start_symbol = kStatement;
    if (k.parse->parse_statements(&d, block, 0, 0, 0, 0) != QOR_OK || block->status)
        return block->status;
    const qor_statement_text &only = block->statement->texts[0];
    OptionTable &options = language.options();
    ListingWriter writer;
    char line[512];
    // The text is null when no OPTION= was given, which selects the full listing below.
    if (only.text) {
        const OptionTable::Option *o = options.find(only.text);
        if (!o) {
            language.host().log().error("Line " + std::to_string(call.line) + ": The option " +
                                        kernel::upper_name(only.text) + " is not known.");
            return kStepFailed;
        }
        // Pads the displayed option to 32 columns so descriptions line up; snprintf cuts the line
        // at 511 characters rather than overrunning the buffer.
        std::snprintf(line, sizeof line, "%-32s %s", options.display(*o).c_str(), o->spec->description);
        writer.line(line);
        return 0;
    }
    // The full listing is gathered into one string and handed to the writer as a single block.
    std::string text = "Host system options\n\n";
    for (const OptionTable::Option &o : options.all()) {
        std::snprintf(line, sizeof line, "%-32s %s\n", options.display(o).c_str(), o.spec->description);
        text += line;
    }
    writer.text_block(text);
    return 0;
}

}  // namespace qor::procs
