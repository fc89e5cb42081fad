// The kernel's parse family: procedure prologue, host settings, the
// statement parser and raw code blocks.

#include <cstring>

#include "lang/language.h"
#include "lang/runner.h"
#include "lang/statement_parser.h"
#include "lang/step_context.h"
#include "qorhost/parse.h"
#include "qorhost/status.h"

namespace qor::lang {

namespace {

// The kernel structure holds the pool under another type; Runner::call_procedure makes the same
// cast to release the blocks allocated here.
kernel::Pool &kernel_pool() {
    return *reinterpret_cast<kernel::Pool *>(Language::current().host().kernel().pool);
}

// A block of the kernel pool that lives until the running step ends.
void *step_block(size_t size) {
    // Null stands for no running step as well as for a failed allocation; prologue tells them
    // apart by asking for the step again.
    StepContext *step = Language::current().current_step();
    if (!step) return nullptr;
    void *block = kernel_pool().allocate(size);
    // Runner::call_procedure releases what is listed here, so freeing a block elsewhere would
    // release it twice.
    if (block) step->parse_blocks.push_back(block);
    return block;
}

qor_status prologue() {
    void *block = step_block(sizeof(qor_parse_block));
    if (!block) return Language::current().current_step() ? QOR_ERR_NO_MEMORY : QOR_ERR_NO_STEP;
    // call_procedure puts the old pointer back before it releases the block, so the task is not
    // left pointing at freed memory.
    Language::current().host().task().parse_block = block;
    return QOR_OK;
}

const char *setting(const char *name) {
    return name ? Language::current().setting(name) : nullptr;
}

void *parser_work() {
    return step_block(64);
}

qor_status parse_statements(qor_parse_descriptor *descriptor, qor_parse_block *block,
                            uint32_t trace, int32_t, int32_t, int32_t) {
    StepContext *step = Language::current().current_step();
    if (!step) return QOR_ERR_NO_STEP;
    if (!descriptor || !block) return QOR_ERR_BAD_ARGUMENT;
    // The echo of the statements goes out in one write as the parse returns.
    kernel::Log::Batch batch(Language::current().host().log(), true);
    return parse_step_statements(*step, *descriptor, *block, trace);
}

// On success the text is handed to the step to keep, and the length is taken first because the
// string is moved from. When the runner fails, the module gets null and 0 next to the status.
qor_status read_block(const char **text, size_t *length) {
    if (!text || !length) return QOR_ERR_BAD_ARGUMENT;
    Language &language = Language::current();
    StepContext *step = language.current_step();
    if (!step) return QOR_ERR_NO_STEP;
    std::string block;
    qor_status status = step->runner->read_block(block);
    if (status != QOR_OK) {
        language.set_block_failure();
        *text = nullptr;
        *length = 0;
        return status;
    }
    *length = block.size();
    *text = step->keep(std::move(block));
    return QOR_OK;
}

// A number without a stored format still leaves an error line that names it and its group.
void message(int32_t group, int32_t number) {
    kernel::Host &host = Language::current().host();
    const std::string *format = host.messages().group_message(group, number);
    if (!format) {
        host.log().error("Message " + std::to_string(number) + " of group " +
                         std::to_string(group) + ".");
        return;
    }
    host.kernel().log->message(format->c_str());
}

void upcase(char *text, size_t length) {
    if (!text) return;
    // Bytes from 0x80 up are negative where char is signed, so each is made unsigned before it
    // indexes the table.
    const unsigned char *table = Language::current().host().kernel().upcase_table;
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(table[static_cast<unsigned char>(text[i])]);
}

uint32_t nls_upcase() {
    return 0;
}

// Filled by position, so the order here must follow the fields of qor_parse_routines.
const qor_parse_routines kParse = {prologue,   setting, parser_work, parse_statements,
                                   read_block, message, upcase,      nls_upcase};

}  // namespace

const qor_parse_routines *parse_routines() {
    return &kParse;
}

}  // namespace qor::lang
