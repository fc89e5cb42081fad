/*
 * Turns the source statements of a step into fields of its StepRecord. read_statements runs the
 * prologue, sets statement_callback in the task's parse block, builds the grammar descriptor in
 * the kernel's pool and lets the host parser run; afterwards it takes the flags and texts from the
 * statement record. The SUBMIT text comes another way: the callback stores it through
 * current_step() while the parse is under way, so the task must already point at the step record
 * when read_statements is called.
 */
#include "driver/statement_reader.h"

#include <cstring>
#include <string>

#include "driver/procedure_grammar.h"
#include "host/log.h"
#include "host/parse.h"
#include "host/pool.h"
#include "host/step.h"

namespace qor::driver {

namespace {

constexpr int32_t kNoMemoryForGrammar = 1016;
constexpr int32_t kStepFailed = 1012;

// The host parser raises event 41 at the end of a SUBMIT statement; the
// raw lines after it become the step's SUBMIT block.
int32_t statement_callback(qor_parse_block *block, int32_t event) {
    if (block->ignore_callback || event != kSubmitStatementEvent) return 0;
    StepRecord *step = current_step();
    const char *text = nullptr;
    size_t length = 0;
    qor_status status = host::host_read_block(&text, &length);
    if (status != 0 || !step) {
        host::host_log_return_code(nullptr, status);
        host::host_log_message("%1z Submit code parse failure");
        return 0;
    }
    // The copy lives in the step pool, so it lasts as long as the step. The extra byte is for the
    // terminator, which the code that runs the block relies on to find its end: a text of 10 bytes
    // takes 11.
    auto *copy = static_cast<char *>(host::host_pool_alloc(step->step_pool, length + 1));
    if (!copy) {
        host::host_log_message("%1z Submit code parse failure");
        return 0;
    }
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    step->submit_block = copy;
    step->submit_block_length = length;
    return 0;
}

// Receives each trace line of the host parser while a trace is on.
void trace_writer(const char *line) { host::host_log_message("%s", line); }

using Entry = void (*)(void);

// Frees the descriptor and its callbacks whichever way the parse ends.
struct DescriptorGuard {
    qor_parse_descriptor *descriptor;
    // The descriptor comes from the kernel's pool, which does not close with the step, so each
    // return after the allocation has to give it back. The callbacks go first because the array
    // that holds them is part of the descriptor.
    ~DescriptorGuard() {
        if (!descriptor) return;
        qor_kernel *k = host::kernel();
        for (qor_callback *cb : descriptor->callbacks)
            if (cb) host::use(QOR_FAMILY_STEP)->step->free_callback(cb);
        host::host_pool_free(k->pool, descriptor);
    }
};

}  // namespace

uint32_t trace_flags_from_setting(const char *setting) {
    if (!setting) return 0;
    // Upcasing happens on a copy, which leaves the host's own setting as it is. A null or blank
    // setting gives 0; "syn,sem" becomes "SYN,SEM" and gives both flags.
    std::string copy(setting);
    if (copy.find_first_not_of(' ') == std::string::npos) return 0;
    if (host::host_nls_upcase()) {
        host::host_upcase(copy.data(), copy.size());
    } else {
        for (char &c : copy) c = static_cast<char>(host::host_upcase_byte(static_cast<unsigned char>(c)));
    }
    uint32_t flags = 0;
    if (copy.find("SYN") != std::string::npos) flags |= QOR_TRACE_SYNTAX;
    if (copy.find("SEM") != std::string::npos) flags |= QOR_TRACE_SEMANTIC;
    return flags;
}

int32_t read_statements(StepRecord &step) {
    qor_status status = host::host_procedure_prologue();
    if (status != 0) return status;
    auto *block = static_cast<qor_parse_block *>(host::host_current_task()->parse_block);
    if (!block) return kStepFailed;
    block->callback = statement_callback;
    uint32_t trace = trace_flags_from_setting(host::host_get_setting("DEBUG"));

    qor_kernel *k = host::kernel();
    auto *descriptor = static_cast<qor_parse_descriptor *>(
        host::host_pool_alloc(k->pool, sizeof(qor_parse_descriptor)));
    if (!descriptor) return kNoMemoryForGrammar;
    DescriptorGuard guard{descriptor};
    fill_grammar(*descriptor);
    const Entry entries[2] = {reinterpret_cast<Entry>(&statement_callback),
                              reinterpret_cast<Entry>(&trace_writer)};
    for (int i = 0; i < 2; ++i) {
        if (host::host_make_callback(entries[i], &descriptor->callbacks[i],
                                     host::host_current_task()->session) != 0) {
            host::host_message(129, 54);
            return kStepFailed;
        }
    }
    descriptor->work = host::host_parser_work();

    host::host_parse_statements(descriptor, block, trace);
    if (block->status != 0) return block->status;
    const qor_statement_record *record = block->statement;
    // Without a statement record there is nothing to run: the caller takes 0 as a final code and
    // starts no Lua code.
    if (!record) return 0;

    uint32_t flags = record->flags;
    step.debug = flags & kFlagDebug;
    step.quiet = !(flags & kFlagVerbose);
    step.restart = flags & kFlagRestart;
    step.terminate = flags & kFlagTerminate;
    const qor_statement_text &script = record->texts[kTextScript];
    step.script_name = script.text;
    // A missing script name gets length 0, whatever the record says.
    step.script_name_length = script.text ? script.length : 0;
    step.assignments = record->texts[kTextAssignments].text;
    return -1;
}

}  // namespace qor::driver
